/*
 * Shows a window with a right-aligned count that is redrawn as work goes on. start() notes the
 * clock that finish() measures its least time from, so it has to come first.
 */
#include "shared/ui/progress.h"

#include <string>

namespace kivo::ui {

Progress::Progress(Runtime& rt, int row, int col, int rows, int cols, uint8_t hue, unsigned opts)
    : w_(rt, row, col, rows, cols, hue, opts) {
  w_.hideCursor();
}

Progress& Progress::counter(int row, int col, int width, uint8_t attr) {
  row_ = row;
  col_ = col;
  width_ = width;
  attr_ = attr;
  showCount();
  return *this;
}

void Progress::start() {
  w_.rt().present();
  started_ = w_.rt().clock();
}

void Progress::count(long n) {
  n_ = n;
  showCount();
  w_.rt().presentThrottled();
}

void Progress::finish(double atLeast) { w_.rt().holdUntilKey(started_, atLeast); }

void Progress::showCount() {
  if (width_ <= 0) return;
  std::string text = std::to_string(n_);
  // With width 5, 42 gets three blanks in front; a number wider than the field is shown whole.
  if (text.size() < size_t(width_)) text.insert(0, size_t(width_) - text.size(), ' ');
  w_.show(row_, col_, text, attr_);
}

}  // namespace kivo::ui
