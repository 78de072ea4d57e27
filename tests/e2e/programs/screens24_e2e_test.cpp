// Every screen family of kivo1 and kivol in a terminal of 80 x 24, the size
// most terminal windows open at.  The 25-row screen shows there without one
// edge row; each screen is reached by the same keys in a 25-row and a 24-row
// terminal and the two are compared: the 24 rows must be the 25 rows less
// row 1 or row 25, and the row left out must hold nothing to read but the
// main program's status line.  A terminal too small even for that shows a
// notice and takes no key.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../harness/command.h"
#include "../harness/tmux.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

using e2e::Tmux;

const std::string kBin = KIVO_BINARY_DIR;

struct ScreenCase {
  const char* family;
  const char* program;
  std::vector<std::string> keys;
  std::string shows;  // text on the screen once it is there
  bool withData = true;
};

const std::vector<ScreenCase> kCases = {
    {"main menu", "kivo1", {}, "F1 for info"},
    {"help window", "kivo1", {"F1"}, "Help: KIVOM"},
    {"member list", "kivo1", {"Enter"}, "Members alphabetically"},
    {"member form", "kivo1", {"Enter", "Enter"}, "Alt-C for member's committees"},
    {"member's committees", "kivo1", {"Enter", "Enter", "M-c"}, "Enter for other members"},
    {"committee list", "kivo1", {"Down", "Enter", "Enter"}, "Main Committees (Senate)"},
    {"committee membership", "kivo1", {"Down", "Enter", "Enter", "Enter"}, "Main:"},
    {"letters menu", "kivo1", {"Down", "Down", "Enter"}, "Tag/Untag Members"},
    {"tagging list", "kivo1", {"Down", "Down", "Enter", "Enter"}, "Untagged members are on top"},
    {"report destination", "kivo1",
     {"Down", "Down", "Enter", "Enter", "Enter", "Escape", "Down", "Down", "Enter", "Enter", "Enter"},
     "Send report to:"},
    {"report viewer", "kivo1",
     {"Down", "Down", "Enter", "Enter", "Enter", "Escape", "Down", "Down", "Enter", "Enter", "Enter", "S"},
     "Movement Keys:"},
    {"stationery form", "kivo1", {"Down", "Down", "Down", "Enter", "Enter"}, "fill master constants"},
    {"STOP at start", "kivo1", {}, "Press Esc to quit program", false},
    {"library menu", "kivol", {}, "Edit a letter"},
    {"letter table", "kivol", {"Enter"}, "Letters   (F1 for Help)"},
    {"letter form and editor", "kivol", {"Enter", "Enter", "Enter", "Enter"}, "Col: 1  Line: 1"},
};

// How a case reads in test listings and failures.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.program << ": " << c.family; }

bool hasWords(const std::string& row) {
  for (unsigned char c : row)
    if (std::isalnum(c)) return true;
  return false;
}

// A session of the program at the given height, driven by the case's keys.
struct Session {
  // A short path whatever TMPDIR is: a message that names it stays on one row.
  TempFolder dir{"kivo-24", TempFolder::shortBase()};
  std::unique_ptr<Tmux> t;
  Session(const ScreenCase& c, int rows) {
    if (c.withData) {
      EXPECT_EQ(e2e::runCommand(Tmux::quote(kBin + "/kivodb") + " create " + Tmux::quote(dir.path.string())).status, 0);
    }
    e2e::TmuxOptions o;
    o.rows = rows;
    o.cwd = dir.path.string();
    o.env = {{"LANG", "C.UTF-8"}};
    t = std::make_unique<Tmux>(Tmux::quote(kBin + "/" + c.program), o);
  }
  void type(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
      t->sendKeys({k});
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
  }
  // The screen once it has not changed for a while, with the data folder's
  // name (different in each session) written DIR.
  std::vector<std::string> settled() {
    auto last = t->capture();
    for (int i = 0; i < 50; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      auto now = t->capture();
      if (now == last) break;
      last = now;
    }
    const std::string name = dir.path.string();
    for (auto& row : last)
      for (size_t at; (at = row.find(name)) != std::string::npos;) row.replace(at, name.size(), "DIR");
    return last;
  }
};

std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const auto& r : rows) s += r + "\n";
  return s;
}

struct Screens80x24 : ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens80x24, ShowAllButOneEmptyEdgeRow) {
  {
    const ScreenCase& c = GetParam();
    Session tall(c, 25), short24(c, 24);
    // The keys go to a program that has come up.
    const std::string started = std::string(c.program) == "kivol" ? "Quit" : c.withData ? "Choices" : "";
    ASSERT_TRUE(tall.t->waitFor(started)) << tall.t->captureText();
    ASSERT_TRUE(short24.t->waitFor(started)) << short24.t->captureText();
    tall.type(c.keys);
    short24.type(c.keys);
    ASSERT_TRUE(tall.t->waitFor(c.shows)) << tall.t->captureText();
    ASSERT_TRUE(short24.t->waitFor(c.shows)) << short24.t->captureText();
    const auto rows25 = tall.settled(), rows24 = short24.settled();
    ASSERT_EQ(rows25.size(), 25u);
    ASSERT_EQ(rows24.size(), 24u);
    const std::vector<std::string> withoutLast(rows25.begin(), rows25.end() - 1);
    const std::vector<std::string> withoutFirst(rows25.begin() + 1, rows25.end());
    if (rows24 == withoutLast) {
      EXPECT_FALSE(hasWords(rows25[24])) << "row 25 left out: " << rows25[24];
    } else if (rows24 == withoutFirst) {
      const bool status = rows25[0].find("Welcome to the KIVO System") != std::string::npos;
      EXPECT_TRUE(!hasWords(rows25[0]) || status) << "row 1 left out: " << rows25[0];
    } else {
      ADD_FAILURE() << "80 x 25:\n" << joined(rows25) << "80 x 24:\n" << joined(rows24);
    }
  }
}

// Test names: the program and the screen family ("kivo1_member_form").
std::string caseName(const ::testing::TestParamInfo<ScreenCase>& info) {
  std::string name = std::string(info.param.program) + "_" + info.param.family;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Family, Screens80x24, ::testing::ValuesIn(kCases), caseName);

// Below 80 x 24 the window shows what size it needs; keys typed meanwhile
// ring the bell and do nothing, so nothing happens unseen; grown again, the
// screen is as it was.
TEST(SmallWindow, TakesNoKeys) {
  TempFolder dir{"kivo-24"};
  ASSERT_EQ(e2e::runCommand(Tmux::quote(kBin + "/kivodb") + " create " + Tmux::quote(dir.path.string())).status, 0);
  e2e::TmuxOptions o;
  o.cwd = dir.path.string();
  o.env = {{"LANG", "C.UTF-8"}};
  Tmux t(Tmux::quote(kBin + "/kivo1"), o);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  t.resize(80, 20);
  ASSERT_TRUE(t.waitFor("This window is 80 x 20. Please make it at least 80 columns by 24 rows."))
      << t.captureText();
  EXPECT_FALSE(t.bellRung());
  t.sendKeys({"Down"});
  t.sendKeys({"Enter"});
  EXPECT_TRUE(Tmux::waitUntil(5.0, [&] { return t.bellRung(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.resize(80, 24);
  ASSERT_TRUE(t.waitFor("Choices")) << t.captureText();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(t.captureText().find("Main Committees"), std::string::npos) << t.captureText();
  EXPECT_EQ(t.captureText().find("Senate"), std::string::npos) << t.captureText();
  // The keys were not kept for later either: Enter now opens the first item.
  t.sendKeys({"Enter"});
  EXPECT_TRUE(t.waitFor("Members alphabetically")) << t.captureText();
}

}  // namespace
}  // namespace kivo::test
