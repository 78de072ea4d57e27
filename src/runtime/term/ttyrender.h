// Turns Screen frames into the bytes an ANSI terminal needs to show them:
// only the cells that changed since the previous frame, the colours, the
// cursor and the bell.  Pure (no file descriptors), so that tests and the
// benchmark can look at exactly what would be sent.
//
// The 80 x 25 screen sits centred in a larger terminal.  A terminal of 24
// rows (the default of most terminal windows) shows 24 of the 25 rows: one
// edge row is left out, chosen frame by frame (leftOutRow).  A terminal
// smaller than 80 x 24 gets a short notice instead until it grows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"

namespace kivo {

struct TtyCaps {
  bool utf8 = true;        // CP437 drawn as Unicode; else ASCII stand-ins
  bool truecolor = false;  // the exact PC colours; else the 16 ANSI colours
};

class TtyRenderer {
 public:
  explicit TtyRenderer(TtyCaps caps = {}) : caps_(caps) {}

  // The bytes that bring a terminal of rows x cols from the previous frame
  // to this one.  Rings the bell once for every beep since the last frame.
  std::string frame(const Screen& s, int rows, int cols);

  // The terminal's contents are unknown (start, after another program ran):
  // the next frame clears it and draws every cell.
  void invalidate();

  const TtyCaps& caps() const { return caps_; }

  // The minimum terminal size for the screen: 80 columns by 24 rows.
  static constexpr int kMinRows = Screen::kRows - 1;
  static bool fits(int rows, int cols) { return rows >= kMinRows && cols >= Screen::kCols; }
  // On a terminal of `rows` rows, the screen row that is not shown: 0 when
  // all 25 fit.  On 24 rows it is row 25 when that row holds no text and
  // row 1 does (the main program's status line over an empty bottom row);
  // in every other case row 1 (a frame's top line, or a status line when
  // row 25 holds prompts or keys).  The row with a visible cursor is always
  // shown.  Text is any character but blanks and the line, block and shade
  // characters of frames.
  static int leftOutRow(const Screen& s, int rows);
  // Whether a screen row holds text in that sense.
  static bool rowHasText(const Screen& s, int row);
  // The text shown on a terminal that is too small.
  static std::string smallNotice(int rows, int cols);
  // The character drawn for a CP437 byte where only ASCII can be shown.
  static char asciiFor(uint8_t ch);

 private:
  void moveTo(std::string& out, int row, int col);  // terminal coordinates, from 1
  void setAttr(std::string& out, uint8_t attr);
  void putChar(std::string& out, uint8_t ch);
  void drawRun(std::string& out, const Screen& s, int row, int from, int to);
  void notice(std::string& out, int rows, int cols);
  void cursor(std::string& out, const Screen& s);

  TtyCaps caps_;
  std::vector<Cell> last_;    // what the terminal shows now (when drawn_)
  bool drawn_ = false;
  int rows_ = 0, cols_ = 0;   // terminal size of the last frame
  int top_ = 0, left_ = 0;    // offset of screen cell (1,1) - 1
  int hidden_ = 0;            // the screen row left out of the last frame; 0 = none
  int curRow_ = 0, curCol_ = 0;  // the terminal's cursor; 0 = unknown
  int attr_ = -1;             // the current SGR state; -1 = unknown
  int visible_ = -1;          // cursor shown (1) or hidden (0); -1 = unknown
  int shape_ = -1;            // the cursor shape last set; -1 = unknown
  int beeps_ = 0;             // Screen::beeps() at the last frame
  bool noticeShown_ = false;
};

}  // namespace kivo
