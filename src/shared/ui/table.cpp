#include "shared/ui/table.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/keys.h"

namespace kivo::ui {

// In the safe read mode of a network folder every statement takes the lock
// on its own, and beside another process's streamed writes each waits for
// that stream to commit: the statements that read a page run under one
// shared lock instead, so that the page waits once and holds one state of
// the file.  The lock goes before the rows are drawn: a row may read other
// files, and holding this one meanwhile could wait in a circle with a
// process that writes those files while it has this one.  In the mapped mode
// reads go on without the lock, beside a writer too, and nothing is held.
class Table::PageRead {
 public:
  explicit PageRead(Table& t) : t_(t) {
    if (t_.pageReads_++ != 0 || !t_.file_.isOpen() || t_.file_.readMode() != store::ReadMode::Locked) return;
    try {
      t_.file_.holdReadLock();
    } catch (...) {
      --t_.pageReads_;
      throw;
    }
    t_.pageLocked_ = true;
  }
  ~PageRead() {
    if (--t_.pageReads_ == 0) t_.endPageRead();
  }
  PageRead(const PageRead&) = delete;
  PageRead& operator=(const PageRead&) = delete;

 private:
  Table& t_;
};

void Table::endPageRead() {
  if (!pageLocked_) return;
  pageLocked_ = false;
  try {
    file_.releaseReadLock();
  } catch (const Halt&) {
    // The file was closed by a fault meanwhile: its statement halted already.
  }
}

Table::Table(Window& w, Globals g, store::File& file, store::Key& key, int row, int col, int rows, int width,
             int barAttr)
    : w_(w), g_(g), file_(file), key_(key), top_(row), left_(col), rows_(rows), width_(width) {
  w_.hidden();
  w_.hidden();
  w_.pointBar(row, col, width, rows, barAttr);
}

Table& Table::columns(std::function<void(RowText&)> f) { format_ = std::move(f); return *this; }
Table& Table::form(std::function<void()> f) { form_ = std::move(f); return *this; }
Table& Table::keyRange(std::function<std::string()> f) { rangeValue_ = std::move(f); return *this; }
Table& Table::filter(std::function<bool()> f) { filter_ = std::move(f); return *this; }
Table& Table::onInsert(std::function<void()> f) { onInsert_ = std::move(f); return *this; }
Table& Table::beforeAccept(std::function<void()> f) { before_ = std::move(f); return *this; }
Table& Table::afterForm(std::function<void(int16_t)> f) { afterForm_ = std::move(f); return *this; }
Table& Table::onStart(std::function<void()> f) { onStart_ = std::move(f); return *this; }
Table& Table::emptyRule(std::function<void()> f) { emptyRule_ = std::move(f); return *this; }

Table& Table::locator(int row, int col, int width, std::function<void(const std::string&)> set, int attr) {
  locRow_ = row;
  locCol_ = col;
  locWidth_ = width;
  setLocator_ = std::move(set);
  locAttr_ = attr;
  // Every key but a typed character and Backspace empties the locator, also
  // the keys the bar handles itself ("war", Right, "sch" looks for "sch").
  w_.bar()->locator(true).onOtherKey([this] {
    if (LOCATOR.empty()) return;
    LOCATOR.clear();
    showLocator();
  });
  return *this;
}

Table& Table::hotKey(int first, int last, std::function<bool(int)> run, bool refill) {
  hot_.add({first, last, std::move(run), refill});
  return *this;
}

// ---------------------------------------------------------------- entries

Table::Entry Table::makeEntry() {
  Entry e;
  const auto& d = file_.decl();
  const char* rec = static_cast<const char*>(file_.record());
  e.image.assign(rec, d.recordSize);
  for (int c : key_.decl().components) {
    const auto& fd = d.fields[size_t(c)];
    e.key.append(rec + fd.offset, fd.width);
  }
  e.ptr = file_.pointer();
  return e;
}

void Table::putKey(const Entry& e) {
  const auto& d = file_.decl();
  char* rec = static_cast<char*>(file_.record());
  size_t at = 0;
  for (int c : key_.decl().components) {
    const auto& fd = d.fields[size_t(c)];
    if (at + fd.width <= e.key.size()) std::memcpy(rec + fd.offset, e.key.data() + at, fd.width);
    at += fd.width;
  }
}

void Table::formatRows() {
  endPageRead();
  bool any = false;
  for (const Entry& e : page_) any |= !e.image.empty();
  if (!any) return;
  // The buffer lends itself to each record in turn, as when it was read.
  std::string buffer(static_cast<const char*>(file_.record()), file_.decl().recordSize);
  for (Entry& e : page_) {
    if (e.image.empty()) continue;
    std::memcpy(file_.record(), e.image.data(), e.image.size());
    if (format_) format_(e.row);
    e.image.clear();
  }
  std::memcpy(file_.record(), buffer.data(), buffer.size());
}

void Table::showRow(int row, const Entry& e) {
  formatRows();
  w_.blank(top_ + row - 1, left_, 1, width_);
  for (const auto& p : e.row.parts) {
    int room = left_ + width_ - p.col;
    if (room <= 0) continue;
    std::string t = p.text.substr(0, size_t(room));
    if (p.attr >= 0) w_.show(top_ + row - 1, p.col, t, uint8_t(p.attr));
    else w_.show(top_ + row - 1, p.col, t);
  }
}

// ---------------------------------------------------------------- routines

const data::KeyRange* Table::range() {
  if (!rangeValue_) return nullptr;
  std::string value = rangeValue_();
  if (!range_ || range_->value() != value) range_.emplace(key_, value);
  return &*range_;
}

// Reads on in one direction past filtered records; stops at the end of the
// file or of the range.  A record read becomes an entry at that end of the
// page, and the page is trimmed to its rows at the other end.
void Table::fetch(bool forward) {
  GOT_RECORD = false;
  for (;;) {
    if (forward ? file_.eof() : file_.bof()) return;
    if (forward) file_.next();
    else file_.previous();
    if (ERRORCODE()) return;
    if (const data::KeyRange* r = range(); r && !r->holds()) return;
    if (filter_ && !filter_()) continue;
    break;
  }
  GOT_RECORD = true;
  if (forward) {
    page_.push_back(makeEntry());
    if (int(page_.size()) > rows_) page_.erase(page_.begin());
  } else {
    page_.insert(page_.begin(), makeEntry());
    if (int(page_.size()) > rows_) page_.pop_back();
  }
}

// The first (last) page: from before the first record (after the last) of
// the key or of the range.
void Table::edgePage(bool last) {
  PageRead read(*this);
  int keep = w_.ROW_INDEX();
  w_.hideBar();
  w_.blank(top_, left_, rows_, width_);
  page_.clear();
  if (const data::KeyRange* r = range()) {
    if (last) r->setAfter();
    else r->setBefore();
  } else {
    file_.clear(last ? store::Fill::Highest : store::Fill::Lowest);
    file_.set(key_);
  }
  for (int i = 0; i < rows_; ++i) {
    fetch(!last);
    if (!GOT_RECORD) break;
  }
  w_.setRowIndex(last ? keep : 1);
  showPage();
}

void Table::pageFromFocus() {
  PageRead read(*this);
  file_.setAt(key_, FOCUS_PTR);
  if (FOCUS_PTR == 0) {
    file_.next();
    FOCUS_PTR = file_.pointer();
    file_.skip(-1);
  }
  page_.clear();
  fillForward();
}

void Table::fillForward() {
  PageRead read(*this);
  const bool wasEmpty = page_.empty();
  for (int i = 0; i < rows_; ++i) {
    fetchNext();
    if (!GOT_RECORD) {
      if (wasEmpty) {  // nothing after the start: the last page instead
        lastPage();
        return;
      }
      break;
    }
  }
  showPage();
}

void Table::fillBackward() {
  PageRead read(*this);
  for (int i = 0; i < rows_; ++i) {
    fetchPrevious();
    if (!GOT_RECORD) break;
  }
  showPage();
}

void Table::positionAfterLast() {
  if (page_.empty()) {
    file_.set(key_);
    return;
  }
  putKey(page_.back());
  file_.setAt(key_, page_.back().ptr + 1);
}

void Table::positionBeforeFirst() {
  if (page_.empty()) {
    file_.set(key_);
    return;
  }
  putKey(page_.front());
  file_.setAt(key_, page_.front().ptr - 1);
}

void Table::showPage() {
  formatRows();
  w_.hideBar();
  int row = w_.ROW_INDEX();
  for (int i = 0; i < rows_; ++i) {
    if (i < int(page_.size())) {
      showRow(i + 1, page_[size_t(i)]);
      if (FOCUS_PTR != 0 && page_[size_t(i)].ptr == FOCUS_PTR) row = i + 1;
    } else {
      w_.blank(top_ + i, left_, 1, width_);
    }
  }
  w_.setRowsShown(int(page_.size()));
  w_.setRowIndex(std::clamp(row, 1, std::max(1, int(page_.size()))));
  FOCUS_PTR = 0;
  file_.clear();
}

bool Table::getHighlighted() {
  clearError();
  int i = w_.ROW_INDEX();
  if (i < 1 || i > int(page_.size())) {
    setError(kRecordNotFound);
    return false;
  }
  file_.get(page_[size_t(i - 1)].ptr);
  return ERRORCODE() == 0;
}

void Table::refillAfterDelete() {
  PageRead read(*this);
  if (page_.empty()) {
    firstPage();
    return;
  }
  putKey(page_.front());
  file_.setAt(key_, page_.front().ptr);
  page_.clear();
  fillForward();
}

void Table::callForm(int16_t action) {
  g_.ACTION = action;
  if (form_) form_();
  if (afterForm_) afterForm_(action);
}

void Table::showLocator() {
  if (locWidth_ <= 0) return;
  std::string t = LOCATOR;
  t.resize(size_t(locWidth_), ' ');
  w_.show(locRow_, locCol_, t, uint8_t(locAttr_));
  w_.setCursor(locRow_, locCol_ + std::min(int(LOCATOR.size()), locWidth_ - 1));
}

// ---------------------------------------------------------------- the loop

// Start: ACTION saved, the key cached, the first page, or in select mode the
// page from the record in the buffer (or from the buffer's key value).
void Table::start() {
  SAVED_ACTION = g_.ACTION;
  w_.hideCursor();
  w_.setRowIndex(1);
  HAS_RECORDS = 1;
  LOCATOR.clear();
  file_.cache(key_, 25);
  if (onStart_) onStart_();
  if (g_.ACTION == kSelect) {
    FOCUS_PTR = file_.pointer();
    if (FOCUS_PTR == 0) {
      file_.setAt(key_);
      file_.next();
      FOCUS_PTR = file_.pointer();
    }
    pageFromFocus();
  } else {
    firstPage();
  }
  HAS_RECORDS = 1;
}

// Field 2, the way into the list and out of it: Esc goes back to field 1,
// any other key on to the point bar (with the locator emptied).
void Table::enterOrLeave(int k) {
  if (k == key::Esc) {
    w_.SELECT(kHere - 1);
    if (locWidth_ > 0) {
      LOCATOR.clear();
      w_.hideCursor();
    }
    return;
  }
  w_.SELECT(3);
  if (locWidth_ > 0) {
    LOCATOR.clear();
    showLocator();
  }
}

// An empty page: the form is offered for a first record (or the screen's
// own rule runs); still empty, the table leaves through field 1.
void Table::emptyPage() {
  if (emptyRule_) {
    emptyRule_();
  } else {
    file_.clear();
    file_.get(0);  // no current record
    callForm(kAdd);
  }
  FOCUS_PTR = file_.pointer();
  firstPage();
  if (page_.empty()) {
    HAS_RECORDS = 0;
    w_.SELECT(1);
  }
}

// The locator takes the key: typed characters and Backspace edit it, any
// other key empties it.  Returns false while more typed keys wait (they are
// collected before searching); otherwise the page moves to the prefix.
bool Table::locate(int k) {
  if (key::isPrintable(k)) {
    if (int(LOCATOR.size()) < locWidth_) LOCATOR.push_back(char(k));
  } else if (k == key::Backspace) {
    if (!LOCATOR.empty()) LOCATOR.pop_back();
  } else {
    LOCATOR.clear();
  }
  showLocator();
  // Type-ahead: characters that wait are collected before searching.  A
  // key of its own (Ins, Enter, ...) is never dropped for the keys that
  // follow it: those go to whatever it opens.
  const bool typed = key::isPrintable(k) || k == key::Backspace;
  const int next = w_.rt().KEYBOARD();
  if (typed && (key::isPrintable(next) || next == key::Backspace)) return false;
  if (LOCATOR.empty() || !typed) return true;
  PageRead read(*this);
  file_.clear(store::Fill::Lowest);
  if (setLocator_) setLocator_(LOCATOR);
  file_.setAt(key_);
  file_.next();
  if (ERRORCODE()) {  // past the last key value: the last record
    file_.set(key_);
    file_.previous();
  }
  FOCUS_PTR = file_.pointer();
  file_.skip(-1);
  page_.clear();
  fillForward();
  return true;
}

// Ins: the form adds a record prepared by the screen; the page is then
// built from the record stored.
void Table::insert() {
  if (!allowIns_) return;
  file_.clear();
  if (onInsert_) onInsert_();
  file_.get(0);
  callForm(kAdd);
  if (g_.ACTION == kDone) {
    FOCUS_PTR = file_.pointer();
    pageFromFocus();
  }
}

// Enter and Ctrl-Enter: in select mode Enter chooses the highlighted record
// (true: leave); otherwise the form changes it.  A record that can no longer
// be read is neither chosen nor changed: the page is rebuilt.
bool Table::chooseOrChange(int k) {
  const bool ok = getHighlighted();
  if (SAVED_ACTION == kSelect && k == key::Enter && ok) {
    g_.ACTION = kDone;
    return true;
  }
  if (ok) {
    callForm(kChange);
    if (g_.ACTION != kDone) return false;
  }
  FOCUS_PTR = file_.pointer();
  pageFromFocus();
  return false;
}

// Del: the form deletes the highlighted record; the page is refilled from
// its first entry with the bar on the same row.
void Table::remove() {
  if (!allowDel_ || !getHighlighted()) return;
  callForm(kDelete);
  if (g_.ACTION != kDone) return;
  const int keep = w_.ROW_INDEX();
  refillAfterDelete();
  w_.setRowIndex(std::min(keep, std::max(1, int(page_.size()))));
}

// Down on the last row: the next record scrolls in at the bottom (a page
// that is not full gets it as a new row).
void Table::scrollDown() {
  PageRead read(*this);
  const size_t before = page_.size();
  positionAfterLast();
  fetchNext();
  if (GOT_RECORD) {
    w_.hideBar();
    if (page_.size() > before) {
      showPage();
      w_.setRowIndex(int(page_.size()));
    } else {
      w_.scroll(top_, left_, rows_, width_, 1);
      showRow(rows_, page_.back());
    }
  }
  file_.clear();
}

// Up on the first row: the previous record scrolls in at the top.
void Table::scrollUp() {
  PageRead read(*this);
  positionBeforeFirst();
  fetchPrevious();
  if (GOT_RECORD) {
    w_.hideBar();
    w_.scroll(top_, left_, rows_, width_, -1);
    showRow(1, page_.front());
    w_.setRowsShown(int(page_.size()));
    w_.setRowIndex(1);
  }
  file_.clear();
}

// A key the point bar returned; true when the table is to leave.
bool Table::rowKey(int k) {
  switch (k) {
    case key::Ins: insert(); break;
    case key::Enter:
    case key::CtrlEnter: return chooseOrChange(k);
    case key::Del: remove(); break;
    case key::Down: scrollDown(); break;
    case key::PgDn: {
      PageRead read(*this);
      positionAfterLast();
      fillForward();
      break;
    }
    case key::CtrlPgDn:
      lastPage();
      w_.setRowIndex(int(page_.size()));
      break;
    case key::Up: scrollUp(); break;
    case key::PgUp: {
      PageRead read(*this);
      positionBeforeFirst();
      fillBackward();
      break;
    }
    case key::CtrlPgUp:
      firstPage();
      w_.setRowIndex(1);
      break;
    default: break;
  }
  return false;
}

void Table::run() {
  Runtime& rt = w_.rt();
  start();
  for (;;) {
    g_.ACTION = SAVED_ACTION;
    if (before_) before_();
    hot_.alert(rt);
    const int field = w_.ACCEPT();
    const int k = rt.KEYCODE();
    if (k == key::CtrlEsc) return leave();
    if (k == key::CtrlEnter && field != 3) {
      completeScreen(w_);
      continue;
    }
    const auto hot = hot_.dispatch(
        rt, k,
        [&] {
          if (field == 3 && !page_.empty()) getHighlighted();
          return true;
        },
        [&](const HotKey& h) { if (h.refill) refillFromFirst(); });
    if (hot == HotKeys::Leave) return leave();
    if (hot == HotKeys::Ran) continue;

    switch (field) {
      case 1:
        if (k == key::Esc || HAS_RECORDS == 0) return leave();
        break;
      case 2: enterOrLeave(k); break;
      case 3:
        if (page_.empty()) {
          emptyPage();
          break;
        }
        if (locWidth_ > 0 && !locate(k)) break;
        if (rowKey(k)) return leave();
        break;
      default: break;
    }
  }
}

}  // namespace kivo::ui
