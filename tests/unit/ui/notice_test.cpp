// Notices and progress windows: every notice closes on the first key but the
// help keys, which show the help of the screen beneath it; a progress
// window reaches the terminal when its work starts and ends, and in between
// at most every 50 ms of the terminal's clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/services/strings.h"
#include "shared/ui/notice.h"
#include "shared/ui/progress.h"
#include "support/recorder.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

const std::string kHelp = std::string(KIVO_SOURCE_DIR) + "/tests/unit/accept/data/test.hlp";

struct Notice : ::testing::Test {
  Recorder term;
  Runtime rt{term};
  Notice() { rt.HELP(kHelp); }
};

TEST_F(Notice, AnyKeyClosesItAndStaysTheKeyCode) {
  for (int closer : std::vector<int>{'x', Enter, Esc, CtrlEsc, CtrlEnter, Down, F(5), Alt('C')}) {
    Recorder term;
    Runtime rt{term};
    Window beneath(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, "KIVOM");
    beneath.show(10, 20, "the screen beneath");
    term.key(closer);
    EXPECT_EQ(ui::notice(rt, "There are no letters to print yet.", "Write one first."), closer);
    EXPECT_EQ(rt.KEYCODE(), closer);
    EXPECT_EQ(term.pending(), 0u) << closer;
    ASSERT_EQ(term.frames.size(), 1u) << closer;
    const Screen& s = term.frames[0];
    EXPECT_EQ(s.text(10, 15, 51), CENTER("There are no letters to print yet.", 51));
    EXPECT_EQ(s.text(11, 15, 51), CENTER("Write one first.", 51));
    EXPECT_EQ(s.text(13, 15, 51), CENTER("(any key to continue.)", 51));
    EXPECT_EQ(s.attrAt(13, 33), 0x1F);
    rt.present();
    EXPECT_TRUE(has(term.lastFrame(), "the screen beneath")) << closer;  // put back
    EXPECT_FALSE(has(term.lastFrame(), "letters to print")) << closer;
  }
}

TEST_F(Notice, HelpKeysShowTheHelpOfTheScreenBeneathAndTheNoticeStays) {
  Window beneath(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame, "KIVOM");
  Window between(rt, 5, 5, 3, 10, 0x1E, Window::DoubleFrame);  // no help of its own
  term.key(F(1)).key(Esc).key(ShiftF(1)).key(Esc).key('x');
  EXPECT_EQ(ui::errorNotice(rt, "FILE NOT FOUND"), 'x');
  ASSERT_EQ(term.frames.size(), 5u);
  for (int i : {0, 2, 4}) EXPECT_TRUE(has(term.frames[size_t(i)], "Error **")) << i;
  for (int i : {1, 3}) EXPECT_TRUE(has(term.frames[size_t(i)], "The main menu.")) << i;
}

TEST_F(Notice, AWindowOfItsOwnKeepsItsHelpAndWaitsTheSameWay) {
  Window w(rt, 6, 21, 5, 38, 0x1E, Window::DoubleFrame, "NOSUCH");
  w.show(2, 6, "That choice is not available.");
  term.key(F(1)).key(Esc).key(CtrlEsc);
  EXPECT_EQ(ui::notice(w), CtrlEsc);
  ASSERT_EQ(term.frames.size(), 3u);
  EXPECT_TRUE(has(term.frames[1], "No help for this topic can be found"));
  EXPECT_TRUE(has(term.frames[2], "That choice is not available."));
}

// The error window: the stars and the word in yellow, the text centred in
// 40 columns on row 5, or cut at blanks onto rows 4 to 6 when longer.
TEST_F(Notice, ErrorWindowCentresShortTextsAndCutsLongOnesAtBlanks) {
  struct Case { std::string text; std::vector<std::string> rows; } cases[] = {
      {"FILE NOT FOUND", {"", "FILE NOT FOUND", ""}},
      {"The letter library cannot be started: PROGRAM CANNOT BE STARTED: KIVOL",
       {"The letter library cannot be started:", "PROGRAM CANNOT BE STARTED: KIVOL", ""}},
      {std::string(50, 'A'), {std::string(40, 'A'), std::string(10, 'A'), ""}},
  };
  for (const auto& c : cases) {
    Recorder term;
    Runtime rt{term};
    term.key(' ');
    ui::errorNotice(rt, c.text);
    ASSERT_EQ(term.frames.size(), 1u);
    const Screen& s = term.frames[0];
    EXPECT_EQ(s.text(9, 34, 11), "** Error **");
    EXPECT_EQ(s.attrAt(9, 34), 0x4E);
    EXPECT_EQ(s.attrAt(9, 37), 0x4E);
    EXPECT_EQ(s.text(13, 26, 28), "Press any key to continue...");
    EXPECT_EQ(s.attrAt(13, 26), 0x4E);
    const bool one = c.rows[0].empty() && c.rows[2].empty();
    for (int r = 0; r < 3; ++r) {
      const std::string& want = one ? (r == 1 ? c.rows[1] : "") : c.rows[size_t(r)];
      EXPECT_EQ(s.text(10 + r, 20, 40), CENTER(want, 40)) << c.text << " row " << r;
    }
    EXPECT_EQ(s.attrAt(11, 20), 0x4F);
  }
}

// A terminal whose clock the test moves.
struct Clocked : Filmer {
  double t = 1000.0;
  double now() override { return t; }
};

// The counter's value in each screen that reached the terminal.
std::vector<std::string> countsShown(const Clocked& term) {
  std::vector<std::string> out;
  for (const Screen& s : term.shots) out.push_back(s.text(13, 46, 4));
  return out;
}

TEST(Progress, ReachesTheTerminalAtStartAtMostEvery50msAndAtTheEnd) {
  Clocked term;
  Runtime rt{term};
  ui::Progress p(rt, 11, 27, 5, 27, 0x1E, Window::BlockFrame);
  p.window().show(3, 5, "Untaging all...");
  p.counter(3, 20, 4, 0x70).start();
  // 1/64 s a step (exact in binary): steps 4, 8, 12 and 16 are the first
  // at 50 ms or more after the screen last shown.
  for (long n = 1; n <= 17; ++n) {
    term.t += 1.0 / 64;
    p.count(n);
  }
  p.finish();
  EXPECT_EQ(countsShown(term), (std::vector<std::string>{"   0", "   4", "   8", "  12", "  16", "  17"}));
  EXPECT_EQ(term.shots.back().attrAt(13, 46), 0x70);
}

TEST(Progress, AStoppedClockShowsOnlyTheStartAndTheEndAndWideCountsWhole) {
  Clocked term;
  Runtime rt{term};
  ui::Progress p(rt, 11, 27, 5, 27, 0x1E, Window::BlockFrame);
  p.counter(3, 20, 4, 0x70).start();
  for (long n = 1; n <= 12345; ++n) p.count(n);
  p.finish();
  ASSERT_EQ(term.shots.size(), 2u);
  EXPECT_EQ(term.shots[0].text(13, 46, 5), "   0 ");
  EXPECT_EQ(term.shots[1].text(13, 46, 5), "12345");
}

}  // namespace
}  // namespace kivo::test
