#include "runtime/accept/window.h"

#include <algorithm>
#include <cctype>

#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo {

bool parseNumber(std::string_view t, int64_t& out) {
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  while (n > i && t[n - 1] == ' ') --n;
  if (i == n) { out = 0; return true; }
  bool neg = false;
  if (t[i] == '-') { neg = true; ++i; }
  if (i == n) return false;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (!std::isdigit(uint8_t(t[i]))) return false;
    v = v * 10 + (t[i] - '0');
    if (v > (int64_t(1) << 40)) return false;
  }
  out = neg ? -v : v;
  return true;
}

std::string numberRefusal(int64_t lo, int64_t hi, const Picture& p) {
  if (p.width > 0 && p.width < 18) {  // no more digits than the field shows
    int64_t most = 1;
    for (int i = 0; i < p.width; ++i) most *= 10;
    hi = std::min(hi, most - 1);
    lo = std::max(lo, -(most / 10 - 1));
  }
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  std::string why = "Enter a number from " + range;
  // A message line has 30 columns: a wide range is said more shortly.
  return why.size() <= 30 ? why : "A number, " + range;
}

// ---------------------------------------------------------------- Field

Field& Field::item(int row, int col, std::string text) {
  items_.push_back({row, col, std::move(text)});
  return *this;
}

// ---------------------------------------------------------------- Window

Window::Window(Runtime& rt, int row, int col, int rows, int cols, uint8_t hue, unsigned opts, std::string help)
    : rt_(rt), row_(row), col_(col), rows_(rows), cols_(cols), hue_(hue), help_(std::move(help)) {
  saved_ = std::make_unique<SavedArea>(rt_.screen(), row, col, rows, cols);
  if (!(opts & NoFill)) screen().blank(row, col, rows, cols, hue_);
  switch (opts & 3u) {
    case DoubleFrame: screen().frame(row, col, rows, cols, Frame::Double, hue_); break;
    case SingleFrame: screen().frame(row, col, rows, cols, Frame::Single, hue_); break;
    case BlockFrame: screen().frame(row, col, rows, cols, Frame::Block, hue_); break;
    default: break;
  }
  rt_.pushWindow(this);
  open_ = true;
}

Window::~Window() { close(); }

void Window::close() {
  if (!open_) return;
  open_ = false;
  saved_->restore();
  rt_.popWindow(this);
}

void Window::show(int r, int c, std::string_view t) { show(r, c, t, hue_); }
void Window::show(int r, int c, std::string_view t, uint8_t a) { screen().show(row_ + r - 1, col_ + c - 1, t, a); }
void Window::blank(int r, int c, int rs, int cs) { screen().blank(row_ + r - 1, col_ + c - 1, rs, cs, hue_); }
void Window::paint(int r, int c, int rs, int cs, uint8_t a) { screen().paint(row_ + r - 1, col_ + c - 1, rs, cs, a); }
void Window::frame(int r, int c, int rs, int cs, Frame f) { frame(r, c, rs, cs, f, hue_); }
void Window::frame(int r, int c, int rs, int cs, Frame f, uint8_t a) {
  screen().frame(row_ + r - 1, col_ + c - 1, rs, cs, f, a);
}
void Window::separator(int r, Frame f) { screen().separator(row_ + r - 1, col_, cols_, f, hue_); }
void Window::separator(int r, int c, int cs, Frame f) { screen().separator(row_ + r - 1, col_ + c - 1, cs, f, hue_); }
void Window::setCursor(int r, int c) {
  screen().setCursor(row_ + r - 1, col_ + c - 1);
  if (screen().cursorShape() == CursorShape::Hidden) screen().setCursorShape(CursorShape::Underline);
}
uint8_t Window::attrAt(int r, int c) const {
  int sr = row_ + r - 1, sc = col_ + c - 1;
  return Screen::inside(sr, sc) ? rt_.screen().attrAt(sr, sc) : hue_;
}

void Window::scroll(int r, int c, int rs, int cs, int n) {
  Screen& s = screen();
  uint8_t hue = s.hue();
  s.setHue(hue_);
  s.scroll(row_ + r - 1, col_ + c - 1, rs, cs, n);
  s.setHue(hue);
}

Field& Window::add(FieldKind k, int row, int col, unsigned flags) {
  auto f = std::make_unique<Field>();
  f->kind_ = k;
  f->number_ = int(fields_.size()) + 1;
  f->row_ = row;
  f->col_ = col;
  f->flags_ = flags;
  fields_.push_back(std::move(f));
  return *fields_.back();
}

Field& Window::hidden() { return add(FieldKind::Hidden); }

Field& Window::pause() { return add(FieldKind::Pause); }

// Position, attributes, picture and width of an entry or display field:
// the picture's width, else the variable's.
void Window::setUp(Field& f, int row, int col, unsigned flags, std::unique_ptr<Binding> b, std::string_view pic) {
  f.row_ = row;
  f.col_ = col;
  f.flags_ = flags;
  f.pic_ = Picture::parse(pic);
  if (pic.empty()) f.pic_.kind = b->numeric() ? Picture::Number : Picture::String;
  f.width_ = f.pic_.width > 0 ? f.pic_.width : b->width();
  if (f.pic_.width == 0) f.pic_.width = f.width_;
  f.bind_ = std::move(b);
}

Field& Window::addEntry(int row, int col, std::unique_ptr<Binding> b, std::string_view pic, unsigned flags) {
  Field& f = add(FieldKind::Entry);
  setUp(f, row, col, flags, std::move(b), pic);
  return f;
}

Field& Window::entry(int row, int col, std::string& v, std::string_view pic, unsigned flags) {
  Picture p = Picture::parse(pic);
  return addEntry(row, col, std::make_unique<StringBinding>(v, p.width > 0 ? p.width : 1), pic, flags);
}

Field& Window::addDisplay(int row, int col, std::unique_ptr<Binding> b, std::string_view pic) {
  auto f = std::make_unique<Field>();
  f->kind_ = FieldKind::Display;
  setUp(*f, row, col, 0, std::move(b), pic);
  displays_.push_back(std::move(f));
  return *displays_.back();
}

Field& Window::display(int row, int col, std::string& v, int width) {
  return addDisplay(row, col, std::make_unique<StringBinding>(v, width), "@s" + std::to_string(width));
}

Field& Window::menu(int row, int col, unsigned flags) {
  return add(FieldKind::Menu, row, col, flags);
}

Field& Window::pointBar(int row, int col, int width, int rows, int barAttr) {
  Field& f = add(FieldKind::PointBar, row, col);
  f.width_ = width;
  f.rows_ = rows;
  f.selAttr_ = barAttr;
  return f;
}

Field& Window::textArea(int row, int col, int rows, int cols, char* memo, size_t size, unsigned flags) {
  Field& f = add(FieldKind::TextArea, row, col, flags);
  f.rows_ = rows;
  f.width_ = cols;
  f.lineWidth_ = cols;
  f.memo_ = memo;
  f.memoSize_ = size;
  return f;
}

int Window::resolve(int n) const {
  if (n <= kHere + 1000 && n >= kHere - 1000) n = cur_ + (n - kHere);
  return n;
}

Field& Window::field(int n) {
  n = std::clamp(resolve(n), 1, std::max(1, fieldCount()));
  return *fields_.at(size_t(n - 1));
}

// ---------------------------------------------------------------- drawing

uint8_t Window::attrOf(const Field& f, bool cursor) const {
  if (cursor && f.curAttr_ >= 0) return uint8_t(f.curAttr_);
  if (f.attr_ >= 0) return uint8_t(f.attr_);
  return hue_;
}

void Window::load(Field& f) {
  if (f.kind_ == FieldKind::TextArea) {
    f.edit_.assign(f.memo_, f.memoSize_);
  } else if (f.bind_) {
    f.edit_ = f.bind_->get(f.pic_);
    f.edit_.resize(size_t(std::max(f.width_, 0)), ' ');
  }
  f.loaded_ = true;
  f.dirty_ = false;
}

void Window::drawTextArea(Field& f, bool cursor) {
  uint8_t a = attrOf(f, cursor);
  int lines = f.lineWidth_ > 0 ? int(f.memoSize_) / f.lineWidth_ : 0;
  for (int r = 0; r < f.rows_; ++r) {
    int line = f.top_ + r;
    std::string text(size_t(f.width_), ' ');
    if (line < lines) text = f.edit_.substr(size_t(line * f.lineWidth_), size_t(f.lineWidth_));
    show(f.row_ + r, f.col_, text, a);
  }
}

void Window::paintMenuChoice(Field& f) {
  if (f.items_.empty()) return;
  f.choice_ = std::clamp(f.choice_, 1, int(f.items_.size()));
  if (f.shownChoice_ == f.choice_) return;
  uint8_t normal = f.itemAttr_ >= 0 ? uint8_t(f.itemAttr_) : hue_;
  if (f.shownChoice_ >= 1 && f.shownChoice_ <= int(f.items_.size())) {
    const auto& it = f.items_[size_t(f.shownChoice_ - 1)];
    show(it.row, it.col, it.text, normal);
  }
  const auto& it = f.items_[size_t(f.choice_ - 1)];
  show(it.row, it.col, it.text, uint8_t(it.selAttr >= 0 ? it.selAttr : f.selAttr_));
  f.shownChoice_ = f.choice_;
  if (f.onHighlight_) f.onHighlight_(f.choice_);
}

void Window::draw(Field& f, bool cursor) {
  switch (f.kind_) {
    case FieldKind::Entry:
    case FieldKind::Display:
      if (f.view_ > 0) {
        const size_t left = cursor ? size_t(f.viewLeft_) : 0;
        std::string part = left < f.edit_.size() ? f.edit_.substr(left, size_t(f.view_)) : std::string();
        part.resize(size_t(f.view_), ' ');
        show(f.row_, f.col_, part, attrOf(f, cursor));
      } else {
        show(f.row_, f.col_, f.edit_, attrOf(f, cursor));
      }
      break;
    case FieldKind::Menu:
      if (f.bind_ && f.row_ > 0) show(f.row_, f.col_, f.bind_->get(Picture::parse("@s1")), attrOf(f, cursor));
      break;
    case FieldKind::TextArea:
      drawTextArea(f, cursor);
      break;
    default:
      break;
  }
}

void Window::DISPLAY() {
  DISPLAY(1, fieldCount());
  for (auto& d : displays_) {
    load(*d);
    draw(*d, false);
  }
}

void Window::DISPLAY(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    switch (f.kind_) {
      case FieldKind::Entry:
      case FieldKind::TextArea:
        load(f);
        f.resume_ = false;
        draw(f, false);
        break;
      case FieldKind::Menu: {
        uint8_t normal = f.itemAttr_ >= 0 ? uint8_t(f.itemAttr_) : hue_;
        for (const auto& it : f.items_) show(it.row, it.col, it.text, normal);
        f.shownChoice_ = 0;
        choiceFromValue(f);
        paintMenuChoice(f);
        draw(f, false);
        break;
      }
      default:
        break;
    }
  }
}

bool Window::store(Field& f) {
  if (f.kind_ == FieldKind::TextArea) {
    std::copy(f.edit_.begin(), f.edit_.begin() + long(std::min(f.edit_.size(), f.memoSize_)), f.memo_);
    f.dirty_ = false;
    return true;
  }
  if (f.kind_ == FieldKind::Menu) {
    f.dirty_ = false;
    if (f.bind_ && !f.items_.empty()) {
      const std::string& t = f.items_[size_t(std::clamp(f.choice_, 1, int(f.items_.size())) - 1)].text;
      f.bind_->set(t.substr(0, 1), f.pic_);
    }
    return true;
  }
  if (f.kind_ != FieldKind::Entry || !f.bind_) return true;
  const std::string text = typedValue(f);
  if ((f.flags_ & opt::Required) && text.find_first_not_of(' ') == std::string::npos) return false;
  if (!f.bind_->set(text, f.pic_)) return false;
  load(f);
  return true;
}

std::string Window::typedValue(const Field& f) const {
  std::string text = f.edit_;
  if (f.flags_ & opt::Left) {
    size_t i = text.find_first_not_of(' ');
    text = i == std::string::npos ? std::string() : text.substr(i);
    text.resize(f.edit_.size(), ' ');
  }
  return text;
}

std::string Window::reasonOf(const Field& f) const {
  if (!f.why_.empty()) return f.why_;
  const std::string text = typedValue(f);
  if ((f.flags_ & opt::Required) && text.find_first_not_of(' ') == std::string::npos)
    return "This field must be filled in";
  std::string why = f.bind_ ? f.bind_->refusal(text, f.pic_) : std::string();
  return why.empty() ? "This value cannot be taken" : why;
}

void Window::refuse(Field& f) {
  rt_.BEEP();
  refusal_ = reasonOf(f);
  if (onRefusal_) {
    onRefusal_(refusal_);
    refusalShown_ = true;
  }
}

bool Window::refuses(const Field& f) const {
  return f.kind_ == FieldKind::Entry && f.bind_ && f.loaded_ && f.dirty_ && !f.bind_->accepts(typedValue(f));
}

int Window::UPDATE() { return UPDATE(1, fieldCount()); }

int Window::UPDATE(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  int refused = 0;
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    if ((f.kind_ == FieldKind::Entry || f.kind_ == FieldKind::TextArea) && f.loaded_ && f.dirty_) {
      // A blank in a required field is stored here; it is refused when the
      // field completes.  A value the variable cannot take stays typed.
      bool required = f.flags_ & opt::Required;
      f.flags_ &= ~unsigned(opt::Required);
      if (!store(f) && !refused) {
        refused = n;
        refusal_ = reasonOf(f);
      }
      if (required) f.flags_ |= opt::Required;
    }
  }
  return refused;
}

void Window::ERASE() { ERASE(1, fieldCount()); }

void Window::ERASE(int first, int last) {
  first = std::max(1, resolve(first));
  last = std::min(fieldCount(), resolve(last));
  for (int n = first; n <= last; ++n) {
    Field& f = *fields_[size_t(n - 1)];
    if (f.kind_ == FieldKind::Entry && f.bind_) {
      f.bind_->set("", f.pic_);
      load(f);
      show(f.row_, f.col_, std::string(size_t(f.width_), ' '), attrOf(f, false));
    } else if (f.kind_ == FieldKind::TextArea) {
      std::fill(f.memo_, f.memo_ + f.memoSize_, ' ');
      load(f);
      draw(f, false);
    } else if (f.kind_ == FieldKind::Menu && f.bind_) {
      f.bind_->set("", f.pic_);
      draw(f, false);
    }
  }
}

// ---------------------------------------------------------------- point bar

Field* Window::bar() {
  for (auto& f : fields_)
    if (f->kind_ == FieldKind::PointBar) return f.get();
  return nullptr;
}

int Window::ROW_INDEX() const {
  for (auto& f : fields_)
    if (f->kind_ == FieldKind::PointBar) return f->rowIndex_;
  return 0;
}

void Window::setRowIndex(int i) {
  if (Field* b = bar()) {
    b->rowIndex_ = std::max(1, i);
    if (b->barRow_) showBar();
  }
}

void Window::setRowsShown(int n) {
  if (Field* b = bar()) {
    hideBar();
    b->count_ = std::clamp(n, 0, b->rows_);
  }
}

int Window::rowsShown() const {
  for (auto& f : fields_)
    if (f->kind_ == FieldKind::PointBar) return f->count_;
  return 0;
}

void Window::hideBar() {
  Field* b = bar();
  if (!b || b->barRow_ == 0) return;
  int r = b->row_ + b->barRow_ - 1;
  for (int i = 0; i < b->width_ && i < int(b->barSaved_.size()); ++i) {
    int sr = row_ + r - 1, sc = col_ + b->col_ + i - 1;
    if (Screen::inside(sr, sc)) screen().at(sr, sc).attr = b->barSaved_[size_t(i)];
  }
  screen().touch();
  b->barRow_ = 0;
}

void Window::showBar() {
  Field* b = bar();
  if (!b || b->count_ == 0) return;
  b->rowIndex_ = std::clamp(b->rowIndex_, 1, b->count_);
  if (b->barRow_ == b->rowIndex_) return;
  hideBar();
  int r = b->row_ + b->rowIndex_ - 1;
  b->barSaved_.assign(size_t(b->width_), hue_);
  for (int i = 0; i < b->width_; ++i) {
    int sr = row_ + r - 1, sc = col_ + b->col_ + i - 1;
    if (!Screen::inside(sr, sc)) continue;
    b->barSaved_[size_t(i)] = screen().at(sr, sc).attr;
    screen().at(sr, sc).attr = uint8_t(b->selAttr_);
  }
  screen().touch();
  b->barRow_ = b->rowIndex_;
}

// ---------------------------------------------------------------- ACCEPT

int Window::CHOICE() const {
  if (lastMenu_ < 1 || lastMenu_ > fieldCount()) return 0;
  return fields_[size_t(lastMenu_ - 1)]->choice_;
}

int Window::CHOICE(int n) { return field(n).choice_; }

void Window::SELECT(int n) {
  next_ = std::clamp(resolve(n), 1, std::max(1, fieldCount()));
  completion_ = false;
}

void Window::SELECT() { completion_ = true; }

bool Window::helpKey(int k) {
  return (k == key::F(1) || k == key::ShiftF(1)) && !rt_.alerted(k);
}

int Window::key(Field& f) {
  for (;;) {
    int k = rt_.readKey();
    if (refusalShown_) {  // the reason of a refusal stays until this key
      refusalShown_ = false;
      if (onRefusal_) onRefusal_("");
    }
    if (helpKey(k)) {
      rt_.showHelp({f.help_, help_});
      continue;
    }
    return k;
  }
}

int Window::ACCEPT() {
  const int n = fieldCount();
  cur_ = std::clamp(next_, 1, std::max(1, n));
  if (n == 0) {
    rt_.readKey();
    return 0;
  }
  Window* before = rt_.activeWindow();
  rt_.setActiveWindow(this);
  struct Back {
    Runtime& rt;
    Window* w;
    ~Back() { rt.setActiveWindow(w); }
  } backGuard{rt_, before};

  for (;;) {
    Field& f = *fields_[size_t(cur_ - 1)];
    if (completion_) {
      rt_.setKeycode(0);
      bool ok = true;
      if (f.kind_ == FieldKind::Entry || f.kind_ == FieldKind::TextArea) {
        // Nothing typed: the variable's value as it is now (a handler may
        // have changed it since the field was shown).
        if (!f.loaded_ || !f.dirty_) load(f);
        ok = store(f);
        if (ok) draw(f, false);
      } else if (f.kind_ == FieldKind::Menu) {
        // As for an entry: the item the user moved the highlight to, else
        // the value the variable holds now; a menu passed over keeps it
        // (also one that none of the items has).
        if (f.dirty_ || choiceFromValue(f)) store(f);
        draw(f, false);
        lastMenu_ = cur_;
      }
      if (ok) {
        if (cur_ >= n) completion_ = false;
        next_ = std::min(cur_ + 1, n);
        return cur_;
      }
      completion_ = false;  // a refused field is edited again
      refuse(f);
    }
    Outcome o = Outcome::Complete;
    switch (f.kind_) {
      case FieldKind::Hidden:
        next_ = std::min(cur_ + 1, n);
        return cur_;
      case FieldKind::Entry: o = runEntry(f); break;
      case FieldKind::Menu: o = runMenu(f); break;
      case FieldKind::PointBar:
        if (f.count_ == 0) {  // an empty page completes at once
          next_ = cur_;
          return cur_;
        }
        o = runPointBar(f);
        break;
      case FieldKind::Pause: o = runPause(f); break;
      case FieldKind::TextArea: o = runTextArea(f); break;
      case FieldKind::Display: break;
    }
    switch (o) {
      case Outcome::Complete:
        next_ = (f.kind_ == FieldKind::PointBar) ? cur_ : std::min(cur_ + 1, n);
        return cur_;
      case Outcome::Alert:
        next_ = cur_;
        f.resume_ = true;
        return cur_;
      case Outcome::Back:
        if (cur_ == 1) {
          next_ = std::min(2, n);
          return cur_;
        }
        --cur_;
        break;
    }
  }
}

// ---------------------------------------------------------------- entries

// Forward keys complete the field when its value is taken (else beep); back
// keys leave it without completing, unless it holds a value its variable
// refuses.  True when the key left the field (`out` says how).
bool Window::entryLeaves(Field& f, int k, Outcome& out) {
  const bool forward = k == key::Enter || k == key::Tab || k == key::Down;
  const bool back = k == key::Esc || k == key::Up || k == key::ShiftTab;
  if (!forward && !back) return false;
  if (forward ? !store(f) : refuses(f)) {  // a refused value is never left behind
    refuse(f);
    return false;
  }
  draw(f, false);
  hideCursor();
  out = forward ? Outcome::Complete : Outcome::Back;
  return true;
}

// Left, Right, Home, End move the cursor (and keep the number typed so far).
bool Window::entryMoves(Field& f, EntryCursor& c, int k) {
  const int w = std::max(1, f.width_);
  switch (k) {
    case key::Left: if (c.pos > 0) --c.pos; break;
    case key::Right: if (c.pos < w - 1) ++c.pos; break;
    case key::Home: c.pos = 0; break;
    case key::End: {
      size_t last = f.edit_.find_last_not_of(' ');
      c.pos = last == std::string::npos ? 0 : std::min(int(last) + 1, w - 1);
      break;
    }
    default: return false;
  }
  c.fresh = false;
  return true;
}

// Backspace and Del remove a character (the rest moves left); Ins switches
// between inserting and overwriting.
bool Window::entryEdits(Field& f, EntryCursor& c, int k) {
  std::string& e = f.edit_;
  switch (k) {
    case key::Backspace:
      if (c.pos == 0) {
        rt_.BEEP();
        return true;
      }
      --c.pos;
      [[fallthrough]];
    case key::Del:
      e.erase(size_t(c.pos), 1);
      e.push_back(' ');
      f.dirty_ = true;
      c.fresh = false;
      return true;
    case key::Ins:
      c.insert = !c.insert;
      return true;
    default:
      return false;
  }
}

// A typed character: capitals in an Upper field, digits, '-' and blanks only
// in a number (whose first digit replaces the old value); a full field
// refuses an insert.  True when it filled the last position of a Full field
// whose value is taken: the field is complete.
bool Window::entryTypes(Field& f, EntryCursor& c, int k, bool numeric) {
  if (!key::isPrintable(k)) return false;
  const int w = std::max(1, f.width_);
  std::string& e = f.edit_;
  uint8_t ch = uint8_t(k);
  if (f.flags_ & opt::Upper) ch = cp437::upper(ch);
  if (numeric && !std::isdigit(ch) && ch != '-' && ch != ' ') {
    rt_.BEEP();
    return false;
  }
  if (c.fresh) {
    e.assign(size_t(w), ' ');
    c.pos = 0;
    c.fresh = false;
  }
  if (c.insert) {
    if (e[size_t(w - 1)] != ' ' || c.pos >= w) {
      rt_.BEEP();
      return false;
    }
    e.insert(e.begin() + c.pos, char(ch));
    e.resize(size_t(w));
  } else {
    e[size_t(c.pos)] = char(ch);
  }
  f.dirty_ = true;
  if (++c.pos < w) return false;
  c.pos = w - 1;
  if (!(f.flags_ & opt::Full)) return false;
  if (store(f)) {
    draw(f, false);
    hideCursor();
    return true;
  }
  refuse(f);
  return false;
}

Window::Outcome Window::runEntry(Field& f) {
  // Typed text is kept when the field is resumed after an alerted key, and
  // whenever its variable refused it.
  const bool resumed = f.loaded_ && (f.resume_ || refuses(f));
  if (!resumed) load(f);
  f.resume_ = false;
  const int w = std::max(1, f.width_);
  const bool numeric = f.bind_ && f.bind_->numeric();
  EntryCursor c;
  c.insert = !(f.flags_ & opt::Overwrite);
  c.fresh = numeric && !resumed;  // the first digit typed replaces a number
  c.pos = resumed ? std::clamp(f.curCol_, 0, w - 1) : 0;
  for (;;) {
    if (f.view_ > 0) {  // keep the cursor inside the columns shown
      if (c.pos < f.viewLeft_) f.viewLeft_ = c.pos;
      if (c.pos >= f.viewLeft_ + f.view_) f.viewLeft_ = c.pos - f.view_ + 1;
    } else {
      f.viewLeft_ = 0;
    }
    draw(f, true);
    setCursor(f.row_, f.col_ + std::min(c.pos, w - 1) - f.viewLeft_);
    screen().setCursorShape(c.insert ? CursorShape::Underline : CursorShape::Block);
    const int k = key(f);
    if (rt_.alerted(k)) {
      f.curCol_ = c.pos;
      draw(f, false);
      return Outcome::Alert;
    }
    Outcome out;
    if (entryLeaves(f, k, out)) return out;
    if (entryMoves(f, c, k) || entryEdits(f, c, k)) continue;
    if (entryTypes(f, c, k, numeric)) return Outcome::Complete;
  }
}

bool Window::choiceFromValue(Field& f) {
  if (!f.bind_) return true;
  std::string v = f.bind_->get(Picture::parse("@s1"));
  if (v.empty() || v[0] == ' ') return false;
  for (size_t i = 0; i < f.items_.size(); ++i)
    if (!f.items_[i].text.empty() && cp437::upper(uint8_t(f.items_[i].text[0])) == cp437::upper(uint8_t(v[0]))) {
      f.choice_ = int(i) + 1;
      return true;
    }
  return false;
}

Window::Outcome Window::runMenu(Field& f) {
  hideCursor();
  choiceFromValue(f);
  const int count = int(f.items_.size());
  for (;;) {
    paintMenuChoice(f);
    draw(f, true);
    int k = key(f);
    if (rt_.alerted(k)) {
      draw(f, false);
      return Outcome::Alert;
    }
    auto choose = [&] {
      store(f);
      draw(f, false);
      lastMenu_ = f.number_;
      return Outcome::Complete;
    };
    switch (k) {
      case key::Up:
      case key::Left:
        if (count) f.choice_ = f.choice_ > 1 ? f.choice_ - 1 : count;
        f.dirty_ = true;
        break;
      case key::Down:
      case key::Right:
        if (count) f.choice_ = f.choice_ < count ? f.choice_ + 1 : 1;
        f.dirty_ = true;
        break;
      case key::Home: f.choice_ = 1; f.dirty_ = true; break;
      case key::End: f.choice_ = std::max(1, count); f.dirty_ = true; break;
      case key::Enter:
      case key::Tab:
        return choose();
      case key::Esc:
      case key::ShiftTab:
        f.dirty_ = false;  // moving back chooses nothing
        draw(f, false);
        return Outcome::Back;
      default:
        if (key::isPrintable(k)) {
          if (f.flags_ & opt::FirstLetter) {
            uint8_t c = cp437::upper(uint8_t(k));
            for (int i = 0; i < count; ++i)
              if (!f.items_[size_t(i)].text.empty() && cp437::upper(uint8_t(f.items_[size_t(i)].text[0])) == c) {
                f.choice_ = i + 1;
                paintMenuChoice(f);
                return choose();
              }
          }
          rt_.BEEP();
        }
        break;
    }
  }
}

Window::Outcome Window::runPointBar(Field& f) {
  if (!f.locator_) hideCursor();
  for (;;) {
    showBar();
    int k = key(f);
    if (rt_.alerted(k)) return Outcome::Alert;
    switch (k) {
      case key::Up:
        if (f.rowIndex_ > 1) { --f.rowIndex_; break; }
        return Outcome::Complete;
      case key::Down:
        if (f.rowIndex_ < f.count_) { ++f.rowIndex_; break; }
        return Outcome::Complete;
      case key::PgUp: case key::PgDn: case key::CtrlPgUp: case key::CtrlPgDn:
      case key::Enter: case key::CtrlEnter: case key::Ins: case key::Del:
        return Outcome::Complete;
      case key::Esc:
      case key::ShiftTab:
        return Outcome::Back;
      default:
        if (f.locator_ && (key::isPrintable(k) || k == key::Backspace)) return Outcome::Complete;
        break;
    }
  }
}

Window::Outcome Window::runPause(Field& f) {
  hideCursor();
  int k = key(f);
  return rt_.alerted(k) ? Outcome::Alert : Outcome::Complete;
}

Window::Outcome Window::runTextArea(Field& f) {
  if (!f.resume_ || !f.loaded_) load(f);
  f.resume_ = false;
  const int lw = std::max(1, f.lineWidth_);
  const int lines = std::max(1, int(f.memoSize_) / lw);
  bool insert = !(f.flags_ & opt::Overwrite);
  std::string& e = f.edit_;
  for (;;) {
    f.curLine_ = std::clamp(f.curLine_, 0, lines - 1);
    f.curCol_ = std::clamp(f.curCol_, 0, lw - 1);
    if (f.curLine_ < f.top_) f.top_ = f.curLine_;
    if (f.curLine_ >= f.top_ + f.rows_) f.top_ = f.curLine_ - f.rows_ + 1;
    drawTextArea(f, true);
    setCursor(f.row_ + f.curLine_ - f.top_, f.col_ + f.curCol_);
    screen().setCursorShape(insert ? CursorShape::Underline : CursorShape::Block);
    int k = key(f);
    if (rt_.alerted(k)) {
      drawTextArea(f, false);
      return Outcome::Alert;
    }
    size_t base = size_t(f.curLine_ * lw);
    auto done = [&] {
      store(f);
      drawTextArea(f, false);
      hideCursor();
      return Outcome::Complete;
    };
    switch (k) {
      case key::Enter:
        if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; break; }
        return done();
      case key::Tab: return done();
      case key::Esc:
      case key::ShiftTab:
        drawTextArea(f, false);
        hideCursor();
        return Outcome::Back;
      case key::Up: --f.curLine_; break;
      case key::Down: ++f.curLine_; break;
      case key::PgUp: f.curLine_ -= f.rows_; break;
      case key::PgDn: f.curLine_ += f.rows_; break;
      case key::CtrlHome: f.curLine_ = 0; f.curCol_ = 0; break;
      case key::CtrlEnd: f.curLine_ = lines - 1; f.curCol_ = 0; break;
      case key::Left:
        if (f.curCol_ > 0) --f.curCol_;
        else if (f.curLine_ > 0) { --f.curLine_; f.curCol_ = lw - 1; }
        break;
      case key::Right:
        if (f.curCol_ < lw - 1) ++f.curCol_;
        else if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; }
        break;
      case key::Home: f.curCol_ = 0; break;
      case key::End: {
        std::string_view line(e.data() + base, size_t(lw));
        size_t last = line.find_last_not_of(' ');
        f.curCol_ = last == std::string::npos ? 0 : std::min(int(last) + 1, lw - 1);
        break;
      }
      case key::Ins: insert = !insert; break;
      case key::Backspace:
        if (f.curCol_ == 0) { rt_.BEEP(); break; }
        --f.curCol_;
        [[fallthrough]];
      case key::Del:
        e.erase(base + size_t(f.curCol_), 1);
        e.insert(e.begin() + long(base) + lw - 1, ' ');
        f.dirty_ = true;
        break;
      default: {
        if (!key::isPrintable(k)) break;
        uint8_t c = uint8_t(k);
        if (f.flags_ & opt::Upper) c = cp437::upper(c);
        if (insert) {
          if (e[base + size_t(lw - 1)] != ' ') { rt_.BEEP(); break; }
          e.erase(base + size_t(lw - 1), 1);
          e.insert(e.begin() + long(base) + f.curCol_, char(c));
        } else {
          e[base + size_t(f.curCol_)] = char(c);
        }
        f.dirty_ = true;
        if (f.curCol_ < lw - 1) ++f.curCol_;
        else if (f.curLine_ < lines - 1) { ++f.curLine_; f.curCol_ = 0; }
        break;
      }
    }
  }
}

}  // namespace kivo
