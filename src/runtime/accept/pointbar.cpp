// The point bar of a table: the rows shown, the bar painted over them, and
// the keys it handles itself or gives back to the table.
#include "runtime/accept/window.h"

#include <algorithm>

#include "runtime/base/keys.h"

namespace kivo {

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

// Only the lower limit is applied here; showBar() clamps to the rows shown. A bar that is not
// painted stays so and takes the new index when next shown.
void Window::setRowIndex(int i) {
  if (Field* b = bar()) {
    b->rowIndex_ = std::max(1, i);
    if (b->barRow_) showBar();
  }
}

void Window::setRowsShown(int n) {
  if (Field* b = bar()) {
    // The bar comes off first and stays off until the next showBar().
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
  // Both rows count from 1: a bar field at window row 3, painted on its 2nd row, lies on window
  // row 4.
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
  // barSaved_ holds one row, so the old row gets its colours back before the new row's are saved
  // over them.
  hideBar();
  int r = b->row_ + b->rowIndex_ - 1;
  // Cells off the screen keep this filler, so index i stays column i for hideBar().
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

Window::Outcome Window::runPointBar(Field& f) {
  if (!f.locator_) hideCursor();
  for (;;) {
    showBar();
    int k = key(f);
    if (rt_.alerted(k)) return Outcome::Alert;
    const bool types = f.locator_ && (key::isPrintable(k) || k == key::Backspace);
    // Runs even for keys that then end the run, such as Enter or Esc; without a locator no key
    // counts as typing.
    if (!types && f.onOtherKey_) f.onOtherKey_();
    switch (k) {
      case key::Up:
        if (f.rowIndex_ > 1) { --f.rowIndex_; break; }
        // On the first row the index stays as it is and the key goes back to the table.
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

}  // namespace kivo
