// A window: opened over the screen (what lay beneath saved), closed again,
// drawn in window coordinates, and its fields declared.
#include "runtime/accept/window.h"

#include <algorithm>

namespace kivo {

Window::Window(Runtime& rt, int row, int col, int rows, int cols, uint8_t hue, unsigned opts, std::string help)
    : rt_(rt), row_(row), col_(col), rows_(rows), cols_(cols), hue_(hue), help_(std::move(help)) {
  // Saved before the first blank or frame call; taken any later, the copy would hold the window's
  // own drawing and close() would put that back.
  saved_ = std::make_unique<SavedArea>(rt_.screen(), row, col, rows, cols);
  if (!(opts & NoFill)) screen().blank(row, col, rows, cols, hue_);
  // The low two bits pick the frame and NoFill is a separate bit: DoubleFrame | NoFill is 9, 9 & 3
  // is 1, so the double frame is drawn although the blanking was skipped.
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
  // Cleared before the work, so a second call, such as the destructor's after an explicit close(),
  // returns at once and neither restores nor pops twice.
  open_ = false;
  saved_->restore();
  rt_.popWindow(this);
}

void Window::show(int r, int c, std::string_view t) { show(r, c, t, hue_); }
// Window positions count from 1, hence the - 1: in a window opened at row 5, row 1 is screen row 5
// + 1 - 1 = 5.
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
  // Placing the cursor also makes a hidden one visible; a shape that is already showing is kept.
  if (screen().cursorShape() == CursorShape::Hidden) screen().setCursorShape(CursorShape::Underline);
}
uint8_t Window::attrAt(int r, int c) const {
  int sr = row_ + r - 1, sc = col_ + c - 1;
  // A position off the screen answers with the window's own colours instead of being read.
  return Screen::inside(sr, sc) ? rt_.screen().attrAt(sr, sc) : hue_;
}

std::unique_ptr<SavedArea> Window::keepArea(int r, int c, int rs, int cs) {
  return std::make_unique<SavedArea>(rt_.screen(), row_ + r - 1, col_ + c - 1, rs, cs);
}

void Window::scroll(int r, int c, int rs, int cs, int n) {
  Screen& s = screen();
  // The scroll call takes no colour, so the window's hue is made the screen's for its duration and
  // the former one put back for whoever draws next.
  uint8_t hue = s.hue();
  s.setHue(hue_);
  s.scroll(row_ + r - 1, col_ + c - 1, rs, cs, n);
  s.setHue(hue);
}

Field& Window::add(FieldKind k, int row, int col, unsigned flags) {
  auto f = std::make_unique<Field>();
  f->kind_ = k;
  // Counted before the push, so the first field gets 1 and field n sits at index n - 1, which
  // field() relies on. Removing or reordering entries would break that.
  f->number_ = int(fields_.size()) + 1;
  f->row_ = row;
  f->col_ = col;
  f->flags_ = flags;
  fields_.push_back(std::move(f));
  // The vector holds pointers, so this reference stays good when later fields make it grow.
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
  // With no picture the variable decides the kind. This and the width below must be read before b
  // is moved away at the end.
  if (pic.empty()) f.pic_.kind = b->numeric() ? Picture::Number : Picture::String;
  f.width_ = f.pic_.width > 0 ? f.pic_.width : b->width();
  // Written back so that picture and field agree on the width whichever of the two sources gave
  // it.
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
  // A std::string has no fixed width of its own, so the picture supplies it, with 1 as the least.
  return addEntry(row, col, std::make_unique<StringBinding>(v, p.width > 0 ? p.width : 1), pic, flags);
}

Field& Window::addDisplay(int row, int col, std::unique_ptr<Binding> b, std::string_view pic) {
  // Built here rather than through add(), since it belongs in displays_: it takes no number, and
  // fieldCount() and field() do not see it.
  auto f = std::make_unique<Field>();
  f->kind_ = FieldKind::Display;
  setUp(*f, row, col, 0, std::move(b), pic);
  displays_.push_back(std::move(f));
  return *displays_.back();
}

Field& Window::display(int row, int col, std::string& v, int width) {
  // The width goes in twice, to the binding and as a picture: 12 gives "@s12".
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
  // Numbers within 1000 of kHere are relative to the current field: with cur_ at 3, kHere + 1
  // becomes 3 + 1 = 4. Others pass through as absolute numbers.
  if (n <= kHere + 1000 && n >= kHere - 1000) n = cur_ + (n - kHere);
  return n;
}

Field& Window::field(int n) {
  // Numbers out of range go to the nearest field: 0 gives the first, 99 the last of fewer. The
  // inner max keeps the upper bound from falling below the lower when no field is declared; at()
  // then throws.
  n = std::clamp(resolve(n), 1, std::max(1, fieldCount()));
  return *fields_.at(size_t(n - 1));
}

}  // namespace kivo
