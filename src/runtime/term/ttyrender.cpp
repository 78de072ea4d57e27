#include "runtime/term/ttyrender.h"

#include <algorithm>
#include <cstdio>

#include "runtime/base/cp437.h"

namespace kivo {
namespace {

// The PC's 16 text colours.
constexpr uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
constexpr int ansiOf(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// Cells of unchanged text between two changed runs that are cheaper to
// send again than to jump over with a cursor move.
constexpr int kMaxGap = 4;

void appendInt(std::string& out, int n) {
  char buf[12];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  out.append(buf, size_t(len));
}

void appendRgb(std::string& out, const char* lead, uint32_t rgb) {
  out += lead;
  appendInt(out, int(rgb >> 16));
  out += ';';
  appendInt(out, int((rgb >> 8) & 0xFF));
  out += ';';
  appendInt(out, int(rgb & 0xFF));
}

}  // namespace

char TtyRenderer::asciiFor(uint8_t ch) {
  if (ch >= 32 && ch < 127) return char(ch);
  if (ch == 0 || ch == 255) return ' ';
  if (ch < 32) {
    switch (ch) {
      case 0x10: case 0x1A: return '>';
      case 0x11: case 0x1B: return '<';
      case 0x18: case 0x1E: return '^';
      case 0x19: case 0x1F: return 'v';
      case 0x12: case 0x17: case 0x1D: return '|';
      case 0x07: case 0x09: case 0x01: case 0x02: return 'o';
      default: return '*';  // the small sun 0x0F and the other symbols
    }
  }
  if (ch == 127) return '^';
  static const char kLatin[] =  // 0x80 .. 0xAF
      "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--?\?!<>";
  if (ch < 0xB0) return kLatin[ch - 0x80];
  if (ch <= 0xB2 || (ch >= 0xDB && ch <= 0xDF)) return '#';  // shades and blocks
  if (ch < 0xE0) {
    if (ch == 0xB3 || ch == 0xBA) return '|';
    if (ch == 0xC4 || ch == 0xCD) return '-';
    return '+';  // corners, tees and crossings
  }
  static const char kGreek[] =  // 0xE0 .. 0xFE
      "aBGpSsutFTOd8fen=+><||/~o..vn2#";
  return kGreek[ch - 0xE0];
}

std::string TtyRenderer::smallNotice(int rows, int cols) {
  return "This window is " + std::to_string(cols) + " x " + std::to_string(rows) +
         ". Please make it at least " + std::to_string(Screen::kCols) + " columns by " +
         std::to_string(kMinRows) + " rows.";
}

bool TtyRenderer::rowHasText(const Screen& s, int row) {
  for (int c = 1; c <= Screen::kCols; ++c) {
    const uint8_t ch = s.at(row, c).ch;
    const bool drawing = ch >= 0xB0 && ch <= 0xDF;  // shades, lines, corners, blocks
    if (ch != ' ' && ch != 0 && ch != 255 && !drawing) return true;
  }
  return false;
}

int TtyRenderer::leftOutRow(const Screen& s, int rows) {
  if (rows >= Screen::kRows) return 0;
  if (s.cursorShape() != CursorShape::Hidden) {
    if (s.cursorRow() <= 1) return Screen::kRows;
    if (s.cursorRow() >= Screen::kRows) return 1;
  }
  return rowHasText(s, 1) && !rowHasText(s, Screen::kRows) ? Screen::kRows : 1;
}

void TtyRenderer::invalidate() {
  drawn_ = false;
  noticeShown_ = false;
  curRow_ = curCol_ = 0;
  attr_ = -1;
  visible_ = -1;
  shape_ = -1;
}

void TtyRenderer::moveTo(std::string& out, int row, int col) {
  if (row == curRow_ && col == curCol_) return;
  out += "\x1b[";
  if (row == curRow_) {  // same row: the column alone
    appendInt(out, col);
    out += 'G';
  } else {
    appendInt(out, row);
    if (col != 1) {
      out += ';';
      appendInt(out, col);
    }
    out += 'H';
  }
  curRow_ = row;
  curCol_ = col;
}

void TtyRenderer::setAttr(std::string& out, uint8_t attr) {
  if (attr_ == attr) return;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  const bool blink = attr & 0x80;
  const bool all = attr_ < 0;
  const int oldFg = attr_ & 0x0F, oldBg = (attr_ >> 4) & 0x07;
  const bool oldBlink = attr_ & 0x80;
  out += "\x1b[";
  bool sep = false;
  auto next = [&] { if (sep) out += ';'; sep = true; };
  if (all) {
    out += '0';
    sep = true;
  }
  if (all ? blink : blink != oldBlink) {
    next();
    out += blink ? "5" : "25";
  }
  if (all || fg != oldFg) {
    next();
    if (caps_.truecolor) appendRgb(out, "38;2;", kPcRgb[fg]);
    else appendInt(out, (fg & 8 ? 90 : 30) + ansiOf(fg & 7));
  }
  if (all || bg != oldBg) {
    next();
    if (caps_.truecolor) appendRgb(out, "48;2;", kPcRgb[bg]);
    else appendInt(out, 40 + ansiOf(bg));
  }
  out += 'm';
  attr_ = attr;
}

void TtyRenderer::putChar(std::string& out, uint8_t ch) {
  if (ch >= 32 && ch < 127) out += char(ch);
  else if (caps_.utf8) cp437::appendUtf8(out, cp437::toUnicode(ch));
  else out += asciiFor(ch);
}

// Cells from..to (screen columns) of one screen row, as they are in s.
void TtyRenderer::drawRun(std::string& out, const Screen& s, int row, int from, int to) {
  moveTo(out, top_ + row, left_ + from);
  for (int c = from; c <= to; ++c) {
    const Cell& cell = s.at(row, c);
    setAttr(out, cell.attr);
    putChar(out, cell.ch);
  }
  // Autowrap is off, so the cursor stops at the terminal's last column.
  int after = left_ + to + 1;
  curCol_ = after > cols_ ? 0 : after;
  if (curCol_ == 0) curRow_ = 0;
}

void TtyRenderer::notice(std::string& out, int rows, int cols) {
  out += "\x1b[0m\x1b[2J\x1b[?25l";
  // Word-wrapped into the width there is, from the top left corner.
  std::string text = smallNotice(rows, cols);
  int width = std::max(cols, 1);
  int row = 1;
  size_t pos = 0;
  while (pos < text.size() && row <= std::max(rows, 1)) {
    size_t len = std::min(text.size() - pos, size_t(width));
    if (pos + len < text.size()) {
      size_t sp = text.rfind(' ', pos + len);
      if (sp != std::string::npos && sp > pos) len = sp - pos;
    }
    out += "\x1b[";
    appendInt(out, row);
    out += "H";
    out.append(text, pos, len);
    pos += len;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    ++row;
  }
  noticeShown_ = true;
  drawn_ = false;
  attr_ = -1;  // after SGR 0: the terminal's own colours, not a PC one
  curRow_ = curCol_ = 0;
  visible_ = 0;
}

void TtyRenderer::cursor(std::string& out, const Screen& s) {
  if (s.cursorShape() == CursorShape::Hidden) {
    if (visible_ != 0) out += "\x1b[?25l";
    visible_ = 0;
    return;
  }
  int row = std::clamp(s.cursorRow(), hidden_ == 1 ? 2 : 1, hidden_ == Screen::kRows ? Screen::kRows - 1 : Screen::kRows);
  int col = std::clamp(s.cursorCol(), 1, Screen::kCols);
  moveTo(out, top_ + row, left_ + col);
  int shape = s.cursorShape() == CursorShape::Block ? 2 : 4;  // steady block / underline
  if (shape_ != shape) {
    out += "\x1b[";
    appendInt(out, shape);
    out += " q";
    shape_ = shape;
  }
  if (visible_ != 1) out += "\x1b[?25h";
  visible_ = 1;
}

std::string TtyRenderer::frame(const Screen& s, int rows, int cols) {
  std::string out;
  int newBeeps = s.beeps() - beeps_;
  if (newBeeps < 0) newBeeps = 0;  // another screen: its count starts anew
  beeps_ = s.beeps();

  if (!fits(rows, cols)) {
    if (!noticeShown_ || rows != rows_ || cols != cols_) notice(out, rows, cols);
    rows_ = rows;
    cols_ = cols;
  } else {
    const int hidden = leftOutRow(s, rows);
    bool full = !drawn_ || rows != rows_ || cols != cols_ || hidden != hidden_;
    rows_ = rows;
    cols_ = cols;
    hidden_ = hidden;
    // Without row 1 the screen starts a row above the terminal's first.
    top_ = hidden == 1 ? -1 : hidden ? 0 : (rows - Screen::kRows) / 2;
    left_ = (cols - Screen::kCols) / 2;
    std::string cells;
    if (full) {
      last_ = s.cells();
      drawn_ = true;
      noticeShown_ = false;
      attr_ = -1;
      curRow_ = curCol_ = 0;
      cells += "\x1b[0m\x1b[2J";
      for (int r = 1; r <= Screen::kRows; ++r)
        if (r != hidden) drawRun(cells, s, r, 1, Screen::kCols);
    } else {
      const auto& now = s.cells();
      for (int r = 1; r <= Screen::kRows; ++r) {
        if (r == hidden) continue;
        const Cell* was = &last_[size_t((r - 1) * Screen::kCols)];
        const Cell* is = &now[size_t((r - 1) * Screen::kCols)];
        int c = 0;
        while (c < Screen::kCols) {
          if (was[c] == is[c]) { ++c; continue; }
          int from = c, to = c;
          // Extend over small gaps of unchanged cells to the next change.
          for (int k = c + 1; k < Screen::kCols && k - to - 1 <= kMaxGap; ++k)
            if (!(was[k] == is[k])) to = k;
          drawRun(cells, s, r, from + 1, to + 1);
          c = to + 1;
        }
      }
      if (!cells.empty()) last_ = now;
    }
    bool changed = !cells.empty();
    if (changed && visible_ == 1) {
      out += "\x1b[?25l";  // no cursor wandering over the screen while it is drawn
      visible_ = 0;
    }
    out += cells;
    cursor(out, s);
  }
  for (int i = 0; i < std::min(newBeeps, 8); ++i) out += '\a';
  return out;
}

}  // namespace kivo
