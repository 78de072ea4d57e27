// A tiny terminal for the renderer's tests: it understands exactly the
// sequences the tty back end may send (cursor moves, clear, colours, cursor
// shape and visibility, the modes it sets) and records anything else as an
// error, so that the tests see both what a frame shows and what it cost.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::test {

// One grid cell, and also the pen: the same struct carries the current colours and blink, so
// printing or clearing can copy it whole into a cell.
struct VtCell {
  char32_t ch = ' ';
  int fg = -1, bg = -1;  // SGR colour code (30..37, 90..97 / 40..47), -1 default
  uint32_t fgRgb = 0xFFFFFFFF, bgRgb = 0xFFFFFFFF;  // truecolor, when set
  bool blink = false;
};

// The grid, pen and cursor live on between feed() calls, so a test can feed one frame, then the
// next, and see what the second changed. Positions are 1-based, as in the escape sequences. A
// sequence or UTF-8 character has to arrive whole within one feed(), as no partial input is kept.
class Vt {
 public:
  Vt(int rows, int cols) : rows_(rows), cols_(cols), grid_(size_t(rows * cols)) {}

  // Applies the bytes; returns the number of characters printed.
  int feed(std::string_view s) {
    int printed = 0;
    size_t i = 0;
    while (i < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      if (b == 0x1b) {
        i = escape(s, i);
        continue;
      }
      if (b == '\a') { ++bells; ++i; continue; }
      if (b < 0x20) { errors.push_back("control byte " + std::to_string(b)); ++i; continue; }
      char32_t cp = b;
      size_t len = 1;
      if (b >= 0xF0) { cp = b & 0x07; len = 4; }
      else if (b >= 0xE0) { cp = b & 0x0F; len = 3; }
      else if (b >= 0xC0) { cp = b & 0x1F; len = 2; }
      else if (b >= 0x80) { errors.push_back("bad UTF-8"); ++i; continue; }
      // Each continuation byte adds six bits: E2 94 80 starts as 2, becomes 0x94 and ends as
      // 0x2500.
      for (size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      i += len;
      put(cp);
      ++printed;
    }
    return printed;
  }

  // With 80 columns, at(2, 1) is grid index 80.
  const VtCell& at(int row, int col) const { return grid_[size_t((row - 1) * cols_ + col - 1)]; }
  // Offsets into the result are bytes, which match columns only as long as the row holds ASCII.
  std::string rowUtf8(int row) const {
    std::string out;
    for (int c = 1; c <= cols_; ++c) append(out, at(row, c).ch);
    return out;
  }
  int row = 1, col = 1;
  bool cursorVisible = true;
  int cursorShape = -1;
  int bells = 0;
  bool altScreen = false;
  std::vector<std::string> errors;

 private:
  static void append(std::string& out, char32_t u) {
    if (u < 0x80) out += char(u);
    else if (u < 0x800) { out += char(0xC0 | (u >> 6)); out += char(0x80 | (u & 0x3F)); }
    else { out += char(0xE0 | (u >> 12)); out += char(0x80 | ((u >> 6) & 0x3F)); out += char(0x80 | (u & 0x3F)); }
  }

  void put(char32_t cp) {
    if (row >= 1 && row <= rows_ && col >= 1 && col <= cols_) {
      VtCell& c = grid_[size_t((row - 1) * cols_ + col - 1)];
      // The pen brings the colours and blink; its own ch is replaced on the next line.
      c = pen_;
      c.ch = cp;
    } else {
      errors.push_back("print outside the terminal");
    }
    if (col < cols_) ++col;  // autowrap off: stays in the last column
  }

  // An omitted number becomes -1 and characters other than digits and semicolons are skipped:
  // "?25" gives {25}, "1;;3" gives {1, -1, 3}. An empty body gives {-1}, so callers can rely on
  // p[0].
  std::vector<int> params(std::string_view p) {
    std::vector<int> out;
    int cur = -1;
    for (char c : p) {
      if (c == ';') { out.push_back(cur); cur = -1; }
      else if (c >= '0' && c <= '9') cur = (cur < 0 ? 0 : cur) * 10 + (c - '0');
    }
    out.push_back(cur);
    return out;
  }

  void sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      // An omitted parameter counts as 0, so a bare ESC[m resets the pen.
      int v = p[i] < 0 ? 0 : p[i];
      if (v == 0) pen_ = VtCell{};
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) { pen_.fg = v; pen_.fgRgb = 0xFFFFFFFF; }
      else if (v >= 40 && v <= 47) { pen_.bg = v; pen_.bgRgb = 0xFFFFFFFF; }
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        // 38;2;255;128;0 gives 0xFF8000. The four extra parameters are then skipped, or they would
        // be read as SGR codes themselves.
        uint32_t rgb = uint32_t(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
        if (v == 38) { pen_.fgRgb = rgb; pen_.fg = -1; } else { pen_.bgRgb = rgb; pen_.bg = -1; }
        i += 4;
      } else errors.push_back("SGR " + std::to_string(v));
    }
  }

  // Returns the index at which feed() goes on. After a non-CSI escape that is the very next byte,
  // which is then treated as ordinary input; after a cut CSI it is the end of the input.
  size_t escape(std::string_view s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') { errors.push_back("non-CSI escape"); return i + 1; }
    size_t j = i + 2;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) < 0x40) ++j;
    if (j >= s.size()) { errors.push_back("cut CSI"); return j; }
    std::string_view body = s.substr(i + 2, j - i - 2);
    char fin = s[j];
    std::string seq(s.substr(i, j - i + 1));
    auto p = params(body);
    if (fin == 'H' && (body.empty() || body[0] != '?')) {
      // The position isn't held to the grid here; put() records an error if something is printed
      // outside it.
      row = p[0] < 1 ? 1 : p[0];
      col = p.size() > 1 && p[1] >= 1 ? p[1] : 1;
    } else if (fin == 'G') {
      col = p[0] < 1 ? 1 : p[0];
    } else if (fin == 'J' && p[0] == 2) {
      // Cleared cells take the pen's current colours, not the defaults.
      for (auto& c : grid_) { c = pen_; c.ch = ' '; }
    } else if (fin == 'm' && (body.empty() || (body[0] != '>'))) {
      sgr(p);
    } else if (fin == 'q' && !body.empty() && body.back() == ' ') {
      cursorShape = p[0];
    } else if (seq == "\x1b[?25h") { cursorVisible = true;
    } else if (seq == "\x1b[?25l") { cursorVisible = false;
    } else if (seq == "\x1b[?1049h") { altScreen = true;
    } else if (seq == "\x1b[?1049l") { altScreen = false;
    } else if (seq == "\x1b[?7l" || seq == "\x1b[?7h" || seq == "\x1b[>1u" || seq == "\x1b[<u" ||
               seq == "\x1b[>4;2m" || seq == "\x1b[>4m" || seq == "\x1b[?2004h" || seq == "\x1b[?2004l") {
      // modes the back end sets and resets; nothing to show
    } else {
      errors.push_back("unknown sequence ESC" + seq.substr(1));
    }
    return j + 1;
  }

  int rows_, cols_;
  std::vector<VtCell> grid_;
  VtCell pen_;
};

}  // namespace kivo::test
