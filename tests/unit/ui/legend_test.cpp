// The key legends of the help lines: key names in their colours, texts in the
// window's, at the columns given.
#include <gtest/gtest.h>

#include "runtime/services/runtime.h"
#include "shared/ui/legend.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

struct Legend : ::testing::Test {
  Recorder term;
  Runtime rt{term};
  Screen shown() {
    rt.present();
    return term.lastFrame();
  }
};

TEST_F(Legend, KeyNamesInBlackOnWhiteTextsAfterThemInTheWindowsColours) {
  Window w(rt, 2, 8, 22, 66, 0x1E, Window::DoubleFrame);
  ui::legend(w, 19, {{3, "Enter", " for member"}, {29, "Esc", " Exits"}});
  const Screen s = shown();
  // Window row 19 is screen row 20; window column c is screen column 7 + c.
  EXPECT_EQ(s.text(20, 10, 16), "Enter for member");
  EXPECT_EQ(s.text(20, 36, 9), "Esc Exits");
  struct Cell { int col; uint8_t attr; } cells[] = {
      {10, 0x70}, {14, 0x70}, {15, 0x1E}, {25, 0x1E}, {36, 0x70}, {38, 0x70}, {39, 0x1E}, {44, 0x1E},
  };
  for (const auto& c : cells) EXPECT_EQ(s.attrAt(20, c.col), c.attr) << c.col;
  EXPECT_EQ(s.text(20, 26, 10), std::string(10, ' '));  // nothing between the pairs
}

TEST_F(Legend, TextAtAColumnOfItsOwnAndKeyColoursOfTheirOwn) {
  Window w(rt, 2, 8, 22, 66, 0x1E, Window::DoubleFrame);
  ui::legend(w, 21, {{22, "Alt-S", "Senate only", 28}});
  ui::legend(w, 20, {{19, "Enter", " for the member's detail data", 0, 0x71}});
  const Screen s = shown();
  EXPECT_EQ(s.text(22, 29, 5), "Alt-S");
  EXPECT_EQ(s.attrAt(22, 33), 0x70);
  EXPECT_EQ(s.at(22, 34).ch, ' ');      // the gap before the text's own column
  EXPECT_EQ(s.attrAt(22, 34), 0x1E);
  EXPECT_EQ(s.text(22, 35, 11), "Senate only");
  EXPECT_EQ(s.text(21, 26, 34), "Enter for the member's detail data");
  EXPECT_EQ(s.attrAt(21, 26), 0x71);
  EXPECT_EQ(s.attrAt(21, 30), 0x71);
  EXPECT_EQ(s.attrAt(21, 31), 0x1E);
}

}  // namespace
}  // namespace kivo::test
