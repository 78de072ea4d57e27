// The 25 x 80 text screen: cells of a CP437 character and a PC attribute
// (foreground in the low four bits, background in bits 4-6, bit 7 blink).
// Drawing is writing cells; a terminal back end turns them into output.
// Positions count from 1 (row 1..25, column 1..80).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : uint8_t { Hidden, Underline, Block };

// Frame styles: double line, single line, full block.
enum class Frame : uint8_t { Double, Single, Block };

constexpr uint8_t attrOf(int fg, int bg) { return uint8_t(((bg & 0x0F) << 4) | (fg & 0x0F)); }

class Screen {
 public:
  static constexpr int kRows = 25, kCols = 80;
  static constexpr uint8_t kDefaultHue = 0x07;

  Screen();

  Cell& at(int row, int col) { return cells_[index(row, col)]; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  static bool inside(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

  // The current colours (SETHUE): new text is written in them.
  uint8_t hue() const { return hue_; }
  void setHue(uint8_t attr) { hue_ = attr; }
  void setHue(int fg, int bg) { hue_ = attrOf(fg, bg); }
  void resetHue() { hue_ = kDefaultHue; }  // SETHUE(): the defaults

  // SHOW: CP437 bytes from (row, col), in the current colours or in attr;
  // cut at the right edge of the screen.
  void show(int row, int col, std::string_view text);
  void show(int row, int col, std::string_view text, uint8_t attr);
  // BLANK: a rectangle of blanks in the current colours (or attr).
  void blank(int row, int col, int rows, int cols);
  void blank(int row, int col, int rows, int cols, uint8_t attr);
  void blankAll() { blank(1, 1, kRows, kCols); }
  // Colour a rectangle without changing its characters.
  void paint(int row, int col, int rows, int cols, uint8_t attr);
  // SCROLL a rectangle by n rows: n > 0 up, n < 0 down; the rows that come
  // free are blanked in the current colours.
  void scroll(int row, int col, int rows, int cols, int n);
  // A frame around a rectangle (its outermost rows and columns).
  void frame(int row, int col, int rows, int cols, Frame style, uint8_t attr);
  // A separator across a framed window at one of its rows: 199, 196 ... 182
  // for a double frame (a single frame gives 195, 196 ... 180).
  void separator(int row, int col, int cols, Frame style, uint8_t attr);

  // The cursor: position and shape.  Hidden until placed.
  void setCursor(int row, int col) { curRow_ = row; curCol_ = col; }
  void setCursorShape(CursorShape s) { shape_ = s; }
  void hideCursor() { shape_ = CursorShape::Hidden; }
  int cursorRow() const { return curRow_; }
  int cursorCol() const { return curCol_; }
  CursorShape cursorShape() const { return shape_; }

  // BEEP: counted here; the terminal back end rings the bell at its next present().
  void beep() { ++beeps_; }
  int beeps() const { return beeps_; }

  // Any change since the counter was last read (for back ends and tests).
  uint64_t generation() const { return gen_; }
  void touch() { ++gen_; }

  // For tests and tools: the characters of a row (CP437 bytes), a piece of it.
  std::string rowText(int row) const;
  std::string text(int row, int col, int len) const;
  uint8_t attrAt(int row, int col) const { return at(row, col).attr; }
  // The whole screen as UTF-8 text, one line per row (for failure messages).
  std::string dump() const;

  const std::vector<Cell>& cells() const { return cells_; }
  void setCells(const std::vector<Cell>& c) { cells_ = c; ++gen_; }

 private:
  static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  std::vector<Cell> cells_;
  uint8_t hue_ = kDefaultHue;
  int curRow_ = 1, curCol_ = 1;
  CursorShape shape_ = CursorShape::Hidden;
  int beeps_ = 0;
  uint64_t gen_ = 0;
};

// An area of the screen saved when a screen or window opens and put back when
// it closes (in reverse order of opening).  Also saves the cursor and colours.
class SavedArea {
 public:
  SavedArea(Screen& s, int row, int col, int rows, int cols);
  ~SavedArea();  // restores, unless restore() already ran
  void restore();
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;
 private:
  Screen& s_;
  int row_, col_, rows_, cols_;
  std::vector<Cell> saved_;
  int curRow_, curCol_;
  CursorShape shape_;
  uint8_t hue_;
  bool done_ = false;
};

}  // namespace kivo
