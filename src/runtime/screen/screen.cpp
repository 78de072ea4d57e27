/*
 * Holds the screen as an array of cells in memory and draws by overwriting them, cut to the 25 by
 * 80 grid. Calls that draw raise a generation counter, by which a reader can tell that something
 * changed. Where no attribute is given, the current hue is used. SavedArea copies a rectangle of
 * cells with the cursor and hue and writes them back later, so overlapping areas have to be
 * restored in reverse order.
 */
#include "runtime/screen/screen.h"

#include <algorithm>

#include "runtime/base/cp437.h"

namespace kivo {

Screen::Screen() : cells_(kRows * kCols) {}

void Screen::show(int row, int col, std::string_view text) { show(row, col, text, hue_); }

void Screen::show(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 1 || row > kRows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + int(i);
    // Characters left of column 1 are skipped, not shifted: "HELLO" at column -1 shows "LLO" from
    // column 1.
    if (c < 1) continue;
    if (c > kCols) break;
    at(row, c) = Cell{uint8_t(text[i]), attr};
  }
  ++gen_;
}

void Screen::blank(int row, int col, int rows, int cols) { blank(row, col, rows, cols, hue_); }

void Screen::blank(int row, int col, int rows, int cols, uint8_t attr) {
  // Both ends are clipped: row 0 with 3 rows covers rows 1 and 2.
  for (int r = std::max(row, 1); r < row + rows && r <= kRows; ++r)
    for (int c = std::max(col, 1); c < col + cols && c <= kCols; ++c) at(r, c) = Cell{' ', attr};
  ++gen_;
}

void Screen::paint(int row, int col, int rows, int cols, uint8_t attr) {
  for (int r = std::max(row, 1); r < row + rows && r <= kRows; ++r)
    for (int c = std::max(col, 1); c < col + cols && c <= kCols; ++c) at(r, c).attr = attr;
  ++gen_;
}

void Screen::scroll(int row, int col, int rows, int cols, int n) {
  if (n == 0 || rows <= 0 || cols <= 0) return;
  // The rectangle is clipped first, so only cells on the screen move and nothing comes in from
  // outside it.
  int r0 = std::max(row, 1), r1 = std::min(row + rows - 1, kRows);
  int c0 = std::max(col, 1), c1 = std::min(col + cols - 1, kCols);
  int h = r1 - r0 + 1;
  if (h <= 0 || c1 < c0) return;
  auto copyRow = [&](int to, int from) {
    for (int c = c0; c <= c1; ++c) at(to, c) = at(from, c);
  };
  auto blankRow = [&](int r) {
    for (int c = c0; c <= c1; ++c) at(r, c) = Cell{' ', hue_};
  };
  if (n > 0) {
    // Goes from the top down, so each row is read before it is overwritten. With rows 5 to 8 and n
    // = 1, row 5 takes row 6 and row 8 is blanked; an n of 4 or more blanks all four.
    for (int r = r0; r <= r1; ++r) {
      if (r + n <= r1) copyRow(r, r + n); else blankRow(r);
    }
  } else {
    int m = -n;
    // Moving down needs the opposite order, from the bottom up, for the same reason.
    for (int r = r1; r >= r0; --r) {
      if (r - m >= r0) copyRow(r, r - m); else blankRow(r);
    }
  }
  ++gen_;
}

void Screen::frame(int row, int col, int rows, int cols, Frame style, uint8_t attr) {
  // Anything smaller than 2 by 2 has no room for four corners.
  if (rows < 2 || cols < 2) return;
  uint8_t tl, tr, bl, br, h, v;
  switch (style) {
    case Frame::Double: tl = 201; tr = 187; bl = 200; br = 188; h = 205; v = 186; break;
    case Frame::Single: tl = 218; tr = 191; bl = 192; br = 217; h = 196; v = 179; break;
    default: tl = tr = bl = br = h = v = 219; break;
  }
  // Tests each cell by itself, so a frame partly off the screen still shows the part that is on
  // it.
  auto put = [&](int r, int c, uint8_t ch) {
    if (inside(r, c)) at(r, c) = Cell{ch, attr};
  };
  int r2 = row + rows - 1, c2 = col + cols - 1;
  put(row, col, tl); put(row, c2, tr); put(r2, col, bl); put(r2, c2, br);
  for (int c = col + 1; c < c2; ++c) { put(row, c, h); put(r2, c, h); }
  for (int r = row + 1; r < r2; ++r) { put(r, col, v); put(r, c2, v); }
  ++gen_;
}

void Screen::separator(int row, int col, int cols, Frame style, uint8_t attr) {
  // 199 and 182 join the single rule to double sides, 195 and 180 to single ones.
  uint8_t l = style == Frame::Double ? 199 : 195, r = style == Frame::Double ? 182 : 180;
  if (style == Frame::Block) l = r = 219;
  uint8_t h = style == Frame::Block ? 219 : 196;
  for (int c = col; c < col + cols; ++c)
    if (inside(row, c)) at(row, c) = Cell{c == col ? l : (c == col + cols - 1 ? r : h), attr};
  ++gen_;
}

std::string Screen::rowText(int row) const { return text(row, 1, kCols); }

// Only the right end is cut here: the row must be 1 to 25 and the column at least 1.
std::string Screen::text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len && c <= kCols; ++c) s += char(at(row, c).ch);
  return s;
}

std::string Screen::dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += cp437::toUtf8(rowText(r));
    out += '\n';
  }
  return out;
}

// Cells off the screen are saved as defaults, which keeps saved_ in step with the loops in
// restore. The Screen must outlive this object.
SavedArea::SavedArea(Screen& s, int row, int col, int rows, int cols)
    : s_(s), row_(row), col_(col), rows_(rows), cols_(cols),
      curRow_(s.cursorRow()), curCol_(s.cursorCol()), shape_(s.cursorShape()), hue_(s.hue()) {
  for (int r = row; r < row + rows; ++r)
    for (int c = col; c < col + cols; ++c)
      saved_.push_back(Screen::inside(r, c) ? s.at(r, c) : Cell{});
}

SavedArea::~SavedArea() { restore(); }

void SavedArea::restore() {
  if (done_) return;
  // Set so that the destructor, after an explicit restore, does not overwrite what has been drawn
  // since.
  done_ = true;
  size_t i = 0;
  for (int r = row_; r < row_ + rows_; ++r)
    for (int c = col_; c < col_ + cols_; ++c, ++i)
      if (Screen::inside(r, c)) s_.at(r, c) = saved_[i];
  s_.setCursor(curRow_, curCol_);
  s_.setCursorShape(shape_);
  s_.setHue(hue_);
  // Writing through at() does not raise the counter, so it is raised here.
  s_.touch();
}

}  // namespace kivo
