// Drawing: the window's rows composed from the row model into one buffer
// and copied to the screen in one pass, the status line and its messages,
// and the scrolling that keeps the cursor in view.  Nothing here changes
// the text.
#include "editor/editor.h"

#include <algorithm>

namespace kivo::memo3 {

namespace {
// Text positions count from 0 and screen rows and columns from 1; composeRow bridges the two
// through topLine_, leftCol_ and the window's corner. The scrolling methods therefore have to
// settle the offsets before a row is drawn, and they raise redraw_ to Need::All when they move the
// view. The status line and messages share one screen row, where the later writer wins.
std::string fit(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
}  // namespace

// The first match wins: highlight, then line block, then character block. A line block colours the
// full window width, while a character block includes its end position but stops at the end of
// each line's text.
uint8_t Editor::cellAttr(int line, int col) const {
  if (highlightLen_ > 0 && line == highlight_.line && col >= highlight_.col &&
      col < highlight_.col + highlightLen_)
    return promptAttr_;
  if (lineBlock()) {
    int lo = std::min(lineBlockFirst_, lineBlockLast_), hi = std::max(lineBlockFirst_, lineBlockLast_);
    if (line >= lo && line <= hi) return blockAttr_;
  }
  if (charBlock()) {
    Pos a = std::min(charBlockStart_, charBlockEnd_), b = std::max(charBlockStart_, charBlockEnd_);
    Pos p{line, col};
    if (a <= p && p <= b && col < text_.len(line)) return blockAttr_;
  }
  return textAttr_;
}

void Editor::composeRow(int r) {
  int line = topLine_ + r;
  bool has = line < text_.count();
  const std::string* L = has ? &text_.at(line) : nullptr;
  Cell* out = windowBuf_.data() + size_t(r) * size_t(winCols_);
  for (int c = 0; c < winCols_; ++c) {
    int col = leftCol_ + c;
    uint8_t ch = ' ';
    uint8_t attr = textAttr_;
    if (has) {
      // A paragraph mark occupies a column but is shown as a blank, so it can still take a block's
      // colour.
      if (col < int(L->size()) && (*L)[size_t(col)] != PARA_MARK) ch = uint8_t((*L)[size_t(col)]);
      attr = cellAttr(line, col);
    }
    out[c] = Cell{ch, attr};
  }
  // Into the display memory in one pass.
  int srow = winRow_ + r;
  // Cells beyond the screen's right edge are not copied: with 80 columns and winCol_ 71, at most
  // 10 go out.
  int n = std::min(winCols_, Screen::kCols - winCol_ + 1);
  std::copy(out, out + n, &screen_.at(srow, winCol_));
}

void Editor::drawAll() {
  for (int r = 0; r < winRows_; ++r) composeRow(r);
  screen_.touch();
}

void Editor::drawCursorRow() {
  // The cursor's line must already lie inside the window, since composeRow indexes windowBuf_
  // without checking the row.
  composeRow(curLine_ - topLine_);
  screen_.touch();
}

void Editor::setCursorShape() {
  screen_.setCursorShape(insertMode_ ? CursorShape::Block : CursorShape::Underline);
}

void Editor::placeScreenCursor() {
  screen_.setCursor(winRow_ + curLine_ - topLine_, winCol_ + curCol_ - leftCol_);
  setCursorShape();
}

void Editor::drawStatus() {
  if (!hasStatusLine_) {
    restoreStatusRow();
    return;
  }
  std::string row(Screen::kCols, ' ');
  auto put = [&](int col, const std::string& s) { row.replace(size_t(col - 1), s.size(), s); };
  put(1, EP.TITLE.str());
  put(52, "Col: " + std::to_string(curCol_ + 1));
  // The line with the room the text has: "Line: 31/40", in the message
  // attribute once the text has 4 lines or fewer to spare.
  std::string line = "Line: " + std::to_string(curLine_ + 1) + "/" + std::to_string(lineLimit_);
  put(60, line);
  put(72, readOnly_ ? "Browse " : insertMode_ ? "Insert " : "Replace");
  // A field put near the right edge can lengthen the row, so it is cut back to the screen width.
  row.resize(Screen::kCols);
  screen_.show(statusRow_, 1, row, statusAttr_);
  // linesNeeded leaves out an empty last line, so the cursor's line counts too. With a limit of 40
  // the warning colour starts at 36.
  if (std::max(linesNeeded(), curLine_ + 1) >= lineLimit_ - 4) screen_.show(statusRow_, 60, line, messageAttr_);
}

void Editor::clearStatusRow() { screen_.blank(statusRow_, 1, 1, Screen::kCols, messageAttr_); }

void Editor::restoreStatusRow() {
  if (hasStatusLine_ || statusCopy_.empty()) return;
  std::copy(statusCopy_.begin(), statusCopy_.end(), &screen_.at(statusRow_, 1));
  screen_.touch();
}

void Editor::message(const std::string& text) {
  screen_.show(statusRow_, 1, fit(text, Screen::kCols), messageAttr_);
  messageShown_ = true;
}

void Editor::writeAt(int col, const std::string& text, uint8_t attr) {
  screen_.show(statusRow_, col, text, attr);
}

void Editor::adjustOffset() {
  if (curCol_ >= leftCol_ && curCol_ < leftCol_ + winCols_) return;
  int half = std::max(winCols_ / 2, 1);
  int p = std::max(curCol_ / half, 1);
  // The offset moves in half windows. With winCols_ 60 and curCol_ 100, half is 30, p is 3 and
  // leftCol_ becomes 60, which puts the cursor at window column 40.
  leftCol_ = half * (p - 1);
  redraw_ = Need::All;
}

void Editor::scrollToCursor() {
  int n = text_.count();
  if (curLine_ >= n) curLine_ = n - 1;
  int oldTop = topLine_;
  if (curLine_ < topLine_) topLine_ = curLine_;
  // The view moves only as far as needed, leaving the cursor on the last row.
  if (curLine_ >= topLine_ + winRows_) topLine_ = curLine_ - winRows_ + 1;
  topLine_ = std::clamp(topLine_, 0, n - 1);
  if (topLine_ != oldTop) redraw_ = Need::All;
}

void Editor::centreOn(int line) { topLine_ = std::max(0, line - (winRows_ - 1) / 2); }

}  // namespace kivo::memo3
