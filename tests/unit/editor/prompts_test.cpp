// The prompts of find, change and leaving on the status row: their texts
// and columns at each wait for a key.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

// A host that notes the status row each time the editor waits for a key.
struct RowHost : TestHost {
  std::vector<std::string> rows;
  int readKey() override {
    // The row is noted before the key is taken, so rows[n] is what the screen showed after the
    // first n keys; rows[0] is the row before the first one.
    rows.push_back(scr.rowText(25));
    return TestHost::readKey();
  }
};

// Plays the keys against a fresh editor and returns the status row seen at each wait. The loop
// stops once the queue is empty, so the row left by the last key is not noted. A case that wants
// it needs one more key: in "find, not found" the second {R} is there so that the row after the
// first is seen as wait 7.
std::vector<std::string> statusRows(const std::vector<std::string>& slots, const std::string& keys) {
  // Module state outlives an editor, so without this reset the answers remembered from one case
  // would show in the prompts of the next.
  memo3::moduleState() = memo3::ModuleState{};
  RowHost host;
  EDITPARMS ep = letterParms();
  std::string buf = buffer(slots);
  for (int k : script(keys)) host.term.key(k);
  memo3::Editor ed(ep, buf.data(), host);
  EXPECT_TRUE(ed.begin());
  while (!ed.ended() && host.term.pending() > 0) ed.key(host.readKey());
  return host.rows;
}

TEST(EditorPrompts, TextsAndColumns) {
  struct Expect {
    int wait;  // which wait for a key, counted from 0
    // Screen column counted from 1; the check takes one off to index the row.
    int col;
    // Compared over its own length only, so what follows it on the row is not checked. Blanks at
    // its end do count: the 32 blanks at column 49 in "change without asking" prove that the
    // escape hint was wiped.
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string keys;
    std::vector<Expect> expects;
  };
  const Case cases[] = {
      {"find",
       {"ab ab#"},
       "{F5}ab{E}{E}A{E}{E}Q{E}",
       {{1, 1, "Find String: "},
        {1, 49, "Hit escape to quit FIND mode.  "},
        {4, 1, "Find String:ab"},
        {4, 49, "        Ingnore case? (Y/N): Y"},
        {5, 49, "     A'll,B'ackward,F'orward:F"},  // the remembered A shows as F
        {6, 49, "     A'll,B'ackward,F'orward:A"},
        {7, 49, "     A'll,B'ackward,F'orward:F"}}},
      {"find, not found",
       {"ab#"},
       "{F5}zz{E}{E}{E}{R}{R}",
       {{6, 1, "Find String:zz"}, {6, 49, "String not found.               "}, {7, 1, "F1 Help "}}},
      {"change without asking",
       {"ab ab#"},
       "{F6}ab{E}xy{E}{E}{R}",
       {{1, 1, "Change: "},
        {1, 49, "Hit escape to quit CHANGE mode. "},
        {4, 1, "Change:ab"},
        {4, 38, "To: "},
        {4, 49, std::string(32, ' ')},
        {7, 38, "To:xy"},
        {7, 59, "A'll,B'lock:A"}}},
      {"change, not found",
       {"ab#"},
       "{F6}zz{E}x{E}{E}{R}",
       {{7, 38, "String not found.                          "}}},
      {"change asking at each place",
       {"ab ab#"},
       "{s6}ab{E}xy{E}{E}{E}{X}",
       {{8, 51, std::string(20, ' ') + "(Y/N) Y"}}},
      {"the save question",
       {"ab#"},
       "x{X}{X}{X}N{E}",
       {{2, 1, "Do You Wish to Save the Modifications?(Y/N):Y"}, {3, 1, "F1 Help "}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows = statusRows(c.slots, c.keys);
    for (const Expect& e : c.expects) {
      // A run that ends early notes fewer rows; this stops the test before the index goes past
      // them.
      ASSERT_LT(size_t(e.wait), rows.size()) << c.name;
      EXPECT_EQ(rows[size_t(e.wait)].substr(size_t(e.col - 1), e.text.size()), e.text)
          << c.name << ", wait " << e.wait << ", column " << e.col;
    }
  }
}

}  // namespace
}  // namespace kivo::test
