#include "shared/ui/form.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/ui/notice.h"

namespace kivo::ui {

namespace {

Form* running = nullptr;  // the innermost form that runs (the programs have one thread)

std::vector<uint8_t> bytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return p ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

void putBytes(void* to, const std::vector<uint8_t>& from) {
  if (to && !from.empty()) std::memcpy(to, from.data(), from.size());
}

}  // namespace

Form::Form(Window& w, Globals g, store::File* file) : w_(w), g_(g), file_(file) {
  w_.hidden();
  w_.onRefusal([this](const std::string& why) { showRefusal(why); });
}

Form::~Form() { w_.onRefusal(nullptr); }

Form& Form::commit() {
  commit_ = w_.hidden().number();
  return *this;
}

Form& Form::pause() {
  pause_ = w_.pause().number();
  return *this;
}

Form& Form::unique(int field, store::Key& key) {
  unique_[field] = &key;
  return *this;
}

Form& Form::on(int field, std::function<void()> action) {
  on_[field] = std::move(action);
  return *this;
}

Form& Form::refresh(std::function<void()> computed) {
  refresh_ = std::move(computed);
  return *this;
}

Form& Form::messageAt(int row, int col, int attr) {
  msgRow_ = row;
  msgCol_ = col;
  msgAttr_ = attr;
  return *this;
}

Form& Form::duplicateTo(int field) {
  dupTo_ = field;
  return *this;
}

Form& Form::hotKey(int first, int last, std::function<void(int)> action) {
  hot_.add({first, last, [action = std::move(action)](int k) {
              action(k);
              return false;
            }});
  return *this;
}

Form& Form::storeWith(std::function<bool()> s) {
  storeWith_ = std::move(s);
  return *this;
}

Form& Form::onCommit(std::function<After()> hook) {
  onCommit_ = std::move(hook);
  return *this;
}

Form& Form::beforeAccept(std::function<void()> work) {
  before_ = std::move(work);
  return *this;
}

void Form::showMessage() {
  if (msgRow_ <= 0) return;
  std::string m = why_.empty() ? g_.MESSAGE.str() : CENTER(why_, 30);
  if (msgAttr_ >= 0) w_.show(msgRow_, msgCol_, m, uint8_t(msgAttr_));
  else w_.show(msgRow_, msgCol_, m);
}

void Form::showRefusal(const std::string& why) {
  if (msgRow_ > 0) {
    why_ = why;
    showMessage();
    return;
  }
  notice_.reset();  // puts back what the last notice covered
  if (why.empty()) return;
  // One line of the window that the field is not on; the cursor stays put.
  const int row = w_.field(w_.FIELD()).row() == w_.height() ? 1 : w_.height();
  const std::string text = " " + why + " ";
  const int cols = std::min(int(text.size()), w_.widthCols());
  const int col = 1 + (w_.widthCols() - cols) / 2;
  notice_ = w_.keepArea(row, col, 1, cols);
  w_.show(row, col, text.substr(0, size_t(cols)), 0x70);
}

// The commit field's statement by ACTION; true when the record was stored.
bool Form::store() {
  if (storeWith_) return storeWith_();
  if (!file_) return true;
  return storeRecord();
}

bool Form::storeRecord() {
  clash_ = gone_ = false;
  switch (g_.ACTION) {
    case kAdd: file_->add(); break;
    case kChange:
      // A record this form did not read (a hook read another into the
      // buffer for good) is stored whole.
      if (read_.empty() || readPtr_ != file_->pointer()) file_->put();
      else clash_ = file_->putChanges(read_.data(), readMemo_.empty() ? nullptr : readMemo_.data());
      gone_ = ERRORCODE() == kRecordNotAvailable;
      break;
    case kDelete: file_->del(); break;
    default: clearError(); return true;
  }
  if (ERRORCODE() != 0) return false;
  if (g_.ACTION != kDelete) keepAsRead();
  return true;
}

// The buffers as the record now stands for this form and for the enclosing
// forms it took its record as read from.
void Form::keepAsRead() {
  read_ = bytes(file_->record(), file_->decl().recordSize);
  readMemo_ = bytes(file_->memo(), file_->memo() ? file_->decl().memoSize : 0);
  readPtr_ = file_->pointer();
  if (sharesRead_) outer_->keepAsRead();
}

// At the start: the record as read is the record as the file holds it, or
// the enclosing form's record as read when that form works on the same
// record (what was typed there and not yet stored counts as typed here).
void Form::startRead() {
  outer_ = running;
  if (!file_) return;
  readPtr_ = file_->pointer();
  sharesRead_ = outer_ && outer_->file_ == file_ && outer_->readPtr_ == readPtr_;
  if (sharesRead_) {
    read_ = outer_->read_;
    readMemo_ = outer_->readMemo_;
    return;
  }
  // The record as the file holds it: the procedure may have changed the
  // buffer already (the tagging list's switch).
  read_.assign(file_->decl().recordSize, 0);
  readMemo_.assign(file_->memo() ? file_->decl().memoSize : 0, 0);
  if (readPtr_ <= 0 || !file_->read(readPtr_, read_.data(), readMemo_.empty() ? nullptr : readMemo_.data())) {
    read_.clear();  // nothing read: a change stores the record whole
    readMemo_.clear();
    clearError();
  }
}

void Form::takeStoredChanges() {
  if (!file_ || read_.empty() || readPtr_ <= 0 || file_->pointer() != readPtr_) return;
  const store::FileDecl& d = file_->decl();
  std::vector<uint8_t> now(d.recordSize), nowMemo(readMemo_.size());
  const auto memo = [](std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); };
  if (!file_->read(readPtr_, now.data(), memo(nowMemo))) return clearError();
  std::vector<uint8_t> mine = bytes(file_->record(), d.recordSize), mineMemo = bytes(file_->memo(), nowMemo.size());
  // What was typed over what is stored now; and as read: what was read
  // where something was typed, else what is stored now.
  std::vector<uint8_t> merged = now, mergedMemo = nowMemo;
  store::mergeEdit(d, merged.data(), memo(mergedMemo), mine.data(), memo(mineMemo), read_.data(), memo(readMemo_));
  store::mergeEdit(d, now.data(), memo(nowMemo), read_.data(), memo(readMemo_), mine.data(), memo(mineMemo));
  putBytes(file_->record(), merged);
  putBytes(file_->memo(), mergedMemo);
  read_ = std::move(now);
  readMemo_ = std::move(nowMemo);
}

// The text on the message line (a form without one: in the notice on its
// frame) over the fields as the buffer now holds them, until a key.
void Form::tell(std::string_view text) {
  Runtime& rt = w_.rt();
  w_.DISPLAY();
  if (refresh_) refresh_();
  if (msgRow_ > 0) {
    why_.clear();
    g_.MESSAGE = CENTER(text, 30);
    showMessage();
  } else if (w_.widthCols() < int(text.size()) + 2) {
    g_.MESSAGE = text;
    const int last = rt.KEYCODE();
    notice(rt, text);  // a form too small to show it (an invisible one)
    rt.setKeycode(last);
    return;
  } else {
    g_.MESSAGE = text;
    showRefusal(std::string(text));
  }
  const int last = rt.KEYCODE();
  rt.ASK();
  rt.setKeycode(last);
  showRefusal("");
}

bool Form::waitsForKey() {
  for (int n = 2; n < commit_; ++n)
    if (w_.field(n).kind() != FieldKind::Hidden) return true;
  return g_.ACTION == kDelete && pause_;
}

bool Form::runCommit() {
  if (onCommit_) {
    const int next = w_.nextField();
    clash_ = gone_ = false;
    if (onCommit_() == Leave) {
      if (gone_) tell(kDeletedMeanwhile);
      else if (clash_) tell(kChangedMeanwhile);
      return true;
    }
    if (w_.nextField() != next || w_.completing()) return false;  // the hook chose where to go on
    if (!waitsForKey()) return true;
    w_.SELECT(1);
    return false;
  }
  clash_ = gone_ = false;
  if (store()) {
    g_.ACTION = kDone;
    if (clash_) tell(kChangedMeanwhile);
    return true;
  }
  if (gone_) {
    tell(kDeletedMeanwhile);
    return true;
  }
  if (ERRORCODE() == kCreatesDuplicateKey && dupTo_) {
    g_.MESSAGE = ERROR();
    w_.SELECT(dupTo_);
    return false;
  }
  w_.rt().STOP(ERROR());
  // On Enter the form goes on from its first field with the values kept; a
  // form with nothing to wait for would only store again: it returns, ACTION
  // unchanged.
  if (!waitsForKey()) return true;
  w_.SELECT(1);
  return false;
}

void Form::run() {
  startRead();
  struct Running {
    Form* was = running;
    explicit Running(Form* f) { running = f; }
    ~Running() { running = was; }
  } inner(this);
  Runtime& rt = w_.rt();
  w_.hideCursor();
  w_.DISPLAY();
  for (;;) {
    g_.MESSAGE = CENTER(g_.MESSAGE.view(), 30);
    const bool selfCompleting = w_.completing() && w_.FIELD() > 1 && rt.KEYCODE() == 0;
    if (before_) before_();
    if (!selfCompleting) {
      if (refresh_) refresh_();
      showMessage();
    }
    hot_.alert(rt);
    const int field = w_.ACCEPT();
    const int k = rt.KEYCODE();
    if (k == key::CtrlEsc) return;
    switch (g_.ACTION) {
      case kAdd: g_.MESSAGE = "Record will be Added"; break;
      case kChange: g_.MESSAGE = "Record will be Changed"; break;
      case kDelete: g_.MESSAGE = "Press Enter to Delete"; break;
      default: break;
    }
    // A hot key stores the current field first; a value the field refuses
    // holds it back (beep), the typed text staying in the field.
    const auto storeCurrent = [&] {
      if (w_.UPDATE(kHere) == 0) return true;
      w_.refuse(kHere);
      return false;
    };
    if (hot_.dispatch(rt, k, storeCurrent, [&](const HotKey&) { w_.SELECT(kHere); }) == HotKeys::Ran) continue;
    if (k == key::CtrlEnter) {
      if (field == pause_ && pause_) {
        w_.SELECT(commit_);
        continue;
      }
      completeScreen(w_);
      continue;
    }
    if (field == 1) {
      if (k == key::Esc) return;
      if (g_.ACTION == kDelete && pause_) w_.SELECT(pause_);
      continue;
    }
    if (auto u = unique_.find(field); u != unique_.end() && file_) {
      if (file_->duplicate(*u->second)) {
        g_.MESSAGE = "CREATES DUPLICATE ENTRY";
        w_.SELECT(field);
        w_.RETYPE(field);  // what is typed next replaces the refused value, never goes in front of it
        rt.BEEP();
        continue;
      }
    }
    if (auto o = on_.find(field); o != on_.end()) {
      o->second();
      continue;
    }
    if (field == commit_ && commit_) {
      if (runCommit()) return;
      continue;
    }
    if (field == pause_ && pause_) {
      if (k == key::Enter || k == key::CtrlEnter) w_.SELECT(commit_);
      else if (k == key::Esc) return;
      else rt.BEEP();
      continue;
    }
  }
}

}  // namespace kivo::ui
