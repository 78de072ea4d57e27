// The tty renderer: frames of a Screen turned into terminal bytes, checked
// by replaying them on a small terminal model (vt.h).
#include <gtest/gtest.h>

#include "runtime/base/cp437.h"
#include "runtime/term/ttyrender.h"
#include "vt.h"

namespace kivo {
namespace {

using test::Vt;

// A typical menu screen: a status line, a framed yellow-on-blue window with
// a black-on-white bar, a tag mark and a blinking word.
Screen menuScreen() {
  Screen s;
  s.blank(1, 1, 25, 80, 0x07);
  s.show(1, 1, "Status line", 0x70);
  s.blank(5, 20, 12, 40, 0x1E);
  s.frame(5, 20, 12, 40, Frame::Double, 0x1E);
  s.show(7, 23, "Members", 0x1E);
  s.paint(7, 22, 1, 34, 0x70);  // the point bar
  s.show(8, 23, "Committees", 0x1E);
  s.show(9, 23, std::string(1, '\x0f') + " tagged", 0x1E);
  s.show(10, 23, "\xb0\xb1\xb2\xdb", 0x1E);
  s.show(20, 1, "ALERT", 0x8C);  // blinking light red on black
  return s;
}

// Every cell of the terminal at the screen's place shows the screen's
// character.
void expectShows(const Vt& vt, const Screen& s, int top = 0, int left = 0) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) {
      char32_t want = cp437::toUnicode(s.at(r, c).ch);
      ASSERT_EQ(vt.at(top + r, left + c).ch, want) << "row " << r << " col " << c;
    }
}

TEST(TtyRenderer, FirstFrameDrawsEveryCellAsUnicode) {
  TtyRenderer r;
  Vt vt(25, 80);
  Screen s = menuScreen();
  int printed = vt.feed(r.frame(s, 25, 80));
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(printed, 25 * 80);
  expectShows(vt, s);
  EXPECT_EQ(vt.at(5, 20).ch, U'\u2554');                 // the double frame's corner
  EXPECT_EQ(vt.at(9, 23).ch, U'\u263C');                 // the small sun
  EXPECT_EQ(vt.at(10, 26).ch, U'\u2588');                // full block
}

TEST(TtyRenderer, SixteenColoursFollowThePcOrder) {
  // PC colour -> the ANSI foreground code; backgrounds use bits 4-6.
  struct C { uint8_t attr; int fg, bg; bool blink; };
  const C cases[] = {
      {0x1E, 93, 44, false},  // yellow on blue
      {0x70, 30, 47, false},  // black on light grey
      {0x04, 31, 40, false},  // red
      {0x06, 33, 40, false},  // brown
      {0x03, 36, 40, false},  // cyan
      {0x05, 35, 40, false},  // magenta
      {0x08, 90, 40, false},  // dark grey
      {0x09, 94, 40, false},  // light blue
      {0x4F, 97, 41, false},  // white on red
      {0x2A, 92, 42, false},  // light green on green
      {0x8C, 91, 40, true},   // blinking light red
      {0xF1, 34, 47, true},   // bit 7 is blink, not a bright background
  };
  for (const C& c : cases) {
    Screen s;
    s.show(3, 3, "X", c.attr);
    TtyRenderer r;
    Vt vt(25, 80);
    vt.feed(r.frame(s, 25, 80));
    const auto& cell = vt.at(3, 3);
    EXPECT_EQ(cell.fg, c.fg) << "attr " << int(c.attr);
    EXPECT_EQ(cell.bg, c.bg) << "attr " << int(c.attr);
    EXPECT_EQ(cell.blink, c.blink) << "attr " << int(c.attr);
  }
}

TEST(TtyRenderer, TruecolorGivesTheExactPcColours) {
  Screen s;
  s.show(1, 1, "a", 0x16);  // brown on blue
  s.show(1, 2, "b", 0x7F);  // white on light grey
  TtyRenderer r({.utf8 = true, .truecolor = true});
  Vt vt(25, 80);
  vt.feed(r.frame(s, 25, 80));
  EXPECT_TRUE(vt.errors.empty());
  EXPECT_EQ(vt.at(1, 1).fgRgb, 0xAA5500u);
  EXPECT_EQ(vt.at(1, 1).bgRgb, 0x0000AAu);
  EXPECT_EQ(vt.at(1, 2).fgRgb, 0xFFFFFFu);
  EXPECT_EQ(vt.at(1, 2).bgRgb, 0xAAAAAAu);
}

TEST(TtyRenderer, LaterFramesSendOnlyWhatChanged) {
  TtyRenderer r;
  Vt vt(25, 80);
  Screen s = menuScreen();
  vt.feed(r.frame(s, 25, 80));

  // Nothing changed: nothing sent.
  EXPECT_EQ(r.frame(s, 25, 80), "");

  // One character.
  s.show(8, 24, "X", 0x1E);
  std::string one = r.frame(s, 25, 80);
  EXPECT_EQ(vt.feed(one), 1);
  EXPECT_LE(one.size(), std::string("\x1b[8;24H\x1b[93;44mX").size());  // move, colours, the cell
  expectShows(vt, s);

  // A point-bar move: two rows change colour over 34 cells each.
  s.paint(7, 22, 1, 34, 0x1E);
  s.paint(8, 22, 1, 34, 0x70);
  std::string bar = r.frame(s, 25, 80);
  EXPECT_EQ(vt.feed(bar), 2 * 34);
  EXPECT_TRUE(vt.errors.empty());
  EXPECT_EQ(vt.at(8, 22).fg, 30);
  EXPECT_EQ(vt.at(8, 22).bg, 47);
  EXPECT_EQ(vt.at(7, 22).bg, 44);

  // Two changes a few cells apart are sent as one run; far apart as two.
  s.show(12, 22, "A", 0x1E);
  s.show(12, 25, "B", 0x1E);
  s.show(12, 50, "C", 0x1E);
  int n = vt.feed(r.frame(s, 25, 80));
  EXPECT_EQ(n, 4 + 1);
  expectShows(vt, s);
}

TEST(TtyRenderer, ALargerTerminalShowsTheScreenCentred) {
  TtyRenderer r;
  Vt vt(30, 100);
  Screen s = menuScreen();
  vt.feed(r.frame(s, 30, 100));
  EXPECT_TRUE(vt.errors.empty());
  expectShows(vt, s, 2, 10);
  EXPECT_EQ(vt.at(1, 1).ch, U' ');
  EXPECT_EQ(vt.at(30, 100).ch, U' ');
  // Changes land at the offset too.
  s.show(25, 80, "Z", 0x07);
  vt.feed(r.frame(s, 30, 100));
  EXPECT_EQ(vt.at(27, 90).ch, U'Z');
}

TEST(TtyRenderer, ASmallTerminalGetsANoticeUntilItGrows) {
  TtyRenderer r;
  Screen s = menuScreen();
  std::string small = r.frame(s, 23, 80);
  EXPECT_NE(small.find("This window is 80 x 23. Please make it at least 80 columns by 24 rows."),
            std::string::npos);
  EXPECT_EQ(small.find("Committees"), std::string::npos);
  // The same small size again: nothing new to say.
  EXPECT_EQ(r.frame(s, 23, 80), "");
  EXPECT_FALSE(TtyRenderer::fits(24, 79));
  // A narrow one: the notice is wrapped into its width.
  Vt narrow(10, 26);
  narrow.feed(r.frame(s, 10, 26));
  EXPECT_TRUE(narrow.errors.empty()) << narrow.errors.front();
  EXPECT_NE(narrow.rowUtf8(1).find("This window is 26 x 10."), std::string::npos);
  EXPECT_NE(narrow.rowUtf8(2).find("Please"), std::string::npos);
  // Big enough again: the whole screen comes back.
  Vt vt(25, 80);
  EXPECT_EQ(vt.feed(r.frame(s, 25, 80)), 25 * 80);
  expectShows(vt, s);
}

// A terminal of 24 rows shows 24 of the screen's rows: the one left out is
// row 25 when only row 1 holds text, else row 1 (frame lines do not count as
// text), and never the row with the cursor.  Each terminal row then shows
// its screen row exactly, also after the layout turns from one to the other.
TEST(TtyRenderer, TwentyFourRowsLeaveOutOneEdgeRow) {
  struct Case {
    const char* what;
    std::string row1, row25;
    int cursorRow;  // 0: hidden
    int leftOut;
  };
  const std::string frameLine = "\xC8" + std::string(78, '\xCD') + "\xBC";
  const std::vector<Case> cases = {
      {"a status line over an empty row 25", "Welcome", "", 0, 25},
      {"a frame's top line over a status row", frameLine, "Line 1  Col 1  Insert", 0, 1},
      {"a status line and the keys of a viewer", "Welcome", "PGUP Page up", 0, 1},
      {"both empty", "", "", 0, 1},
      {"frame lines on both", frameLine, frameLine, 0, 1},
      {"the cursor on row 1", "Find:", "keys", 1, 25},
      {"the cursor on row 25", "Welcome", "", 25, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = menuScreen();
    s.blank(1, 1, 1, 80, 0x07);
    s.show(1, 1, c.row1, 0x70);
    s.show(25, 1, c.row25, 0x30);
    if (c.cursorRow) s.setCursor(c.cursorRow, 3), s.setCursorShape(CursorShape::Underline);
    EXPECT_EQ(TtyRenderer::leftOutRow(s, 24), c.leftOut);
    TtyRenderer r;
    Vt vt(24, 80);
    vt.feed(r.frame(s, 24, 80));
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    const int shift = c.leftOut == 1 ? 1 : 0;
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col)
        ASSERT_EQ(vt.at(row, col).ch, cp437::toUnicode(s.at(row + shift, col).ch)) << "row " << row;
    if (c.cursorRow) {
      EXPECT_EQ(vt.row, c.cursorRow - shift);
      EXPECT_TRUE(vt.cursorVisible);
    }
  }
  EXPECT_EQ(TtyRenderer::leftOutRow(menuScreen(), 25), 0);
}

TEST(TtyRenderer, TwentyFourRowsRedrawWhenTheLeftOutRowChanges) {
  TtyRenderer r;
  Vt vt(24, 80);
  Screen s = menuScreen();  // a status line on row 1, nothing on row 25
  vt.feed(r.frame(s, 24, 80));
  EXPECT_EQ(vt.rowUtf8(1).substr(0, 11), "Status line");
  // A prompt comes up on row 25: the screen moves up by one row, whole.
  s.show(25, 1, "OPENING FILE: MNAMES", 0x07);
  vt.feed(r.frame(s, 24, 80));
  EXPECT_TRUE(vt.errors.empty());
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(vt.at(row, col).ch, cp437::toUnicode(s.at(row + 1, col).ch)) << "row " << row;
  // A change on the row left out sends nothing; one elsewhere lands a row up.
  s.show(1, 1, "Other status", 0x70);
  EXPECT_EQ(r.frame(s, 24, 80), "");
  s.show(10, 23, "X", 0x1E);
  vt.feed(r.frame(s, 24, 80));
  EXPECT_EQ(vt.at(9, 23).ch, U'X');
}

TEST(TtyRenderer, CursorShapeVisibilityAndPosition) {
  TtyRenderer r;
  Vt vt(27, 82);  // centred with a one-cell margin
  Screen s;
  vt.feed(r.frame(s, 27, 82));
  EXPECT_FALSE(vt.cursorVisible);

  s.setCursor(10, 20);
  s.setCursorShape(CursorShape::Underline);
  vt.feed(r.frame(s, 27, 82));
  EXPECT_TRUE(vt.cursorVisible);
  EXPECT_EQ(vt.cursorShape, 4);  // steady underline
  EXPECT_EQ(vt.row, 11);
  EXPECT_EQ(vt.col, 21);

  // Drawing leaves the cursor where the screen has it.
  s.show(2, 2, "text", 0x07);
  vt.feed(r.frame(s, 27, 82));
  EXPECT_TRUE(vt.cursorVisible);
  EXPECT_EQ(vt.row, 11);
  EXPECT_EQ(vt.col, 21);

  s.setCursorShape(CursorShape::Block);
  vt.feed(r.frame(s, 27, 82));
  EXPECT_EQ(vt.cursorShape, 2);  // steady block

  s.hideCursor();
  vt.feed(r.frame(s, 27, 82));
  EXPECT_FALSE(vt.cursorVisible);
  EXPECT_TRUE(vt.errors.empty());
}

TEST(TtyRenderer, RingsTheBellOncePerNewBeep) {
  TtyRenderer r;
  Vt vt(25, 80);
  Screen s;
  vt.feed(r.frame(s, 25, 80));
  s.beep();
  s.beep();
  vt.feed(r.frame(s, 25, 80));
  EXPECT_EQ(vt.bells, 2);
  vt.feed(r.frame(s, 25, 80));
  EXPECT_EQ(vt.bells, 2);
  s.beep();
  vt.feed(r.frame(s, 25, 80));
  EXPECT_EQ(vt.bells, 3);
}

TEST(TtyRenderer, InvalidateRedrawsEverything) {
  TtyRenderer r;
  Screen s = menuScreen();
  r.frame(s, 25, 80);
  r.invalidate();
  Vt vt(25, 80);
  EXPECT_EQ(vt.feed(r.frame(s, 25, 80)), 25 * 80);
  expectShows(vt, s);
}

TEST(TtyRenderer, AsciiStandInsWithoutUtf8) {
  TtyRenderer r({.utf8 = false, .truecolor = false});
  Screen s = menuScreen();
  std::string out = r.frame(s, 25, 80);
  for (unsigned char c : out) ASSERT_LT(c, 0x80);
  Vt vt(25, 80);
  vt.feed(out);
  EXPECT_EQ(vt.at(5, 20).ch, U'+');   // corner
  EXPECT_EQ(vt.at(5, 21).ch, U'-');   // top line
  EXPECT_EQ(vt.at(6, 20).ch, U'|');   // side
  EXPECT_EQ(vt.at(9, 23).ch, U'*');   // the tag mark
  EXPECT_EQ(vt.at(10, 23).ch, U'#');  // shades and blocks
  EXPECT_EQ(vt.at(10, 26).ch, U'#');
  EXPECT_EQ(TtyRenderer::asciiFor(0x82), 'e');  // e acute
  EXPECT_EQ(TtyRenderer::asciiFor(0xC5), '+');  // single crossing
}

}  // namespace
}  // namespace kivo
