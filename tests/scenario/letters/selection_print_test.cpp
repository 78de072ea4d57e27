// Enter on a letter in the selection list prints it for every tagged member
// and comes back to the list, however the destination menu was left.
#include "fixture.h"

namespace kivo::test {
namespace {

using SelectionPrint = LettersFixture;

TEST_F(SelectionPrint, EnterPrintsTheLetterAndReturnsToTheList) {
  addMember("Adams", "Ann", "S", 11);
  addMember("Baker", "Bob", "H", 22, "N");
  struct Case { std::string what; std::vector<int> menuKeys; bool saved; } cases[] = {
      {"saved to disk, then Esc", {'D', 's', '.', 'p', 'r', 'n', Enter, Enter, Esc}, true},
      {"viewed, then Esc", {'S', Esc, Esc}, false},
      {"Ctrl-Esc on the menu", {CtrlEsc}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "s.prn");
    term.frames.clear();
    rt.setKeycode(Enter);           // the key that opened the list
    term.key(CtrlPgDn).key(Enter);  // the last letter: "Z"
    for (int key : c.menuKeys) term.later.push_back(key);
    term.keysLater({Esc});          // leaves the list
    SELLT(k);
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_TRUE(term.later.empty());
    EXPECT_EQ(k.SEL_LCODE.clip(), "Z");
    ASSERT_GE(term.frames.size(), 2u);
    EXPECT_TRUE(has(term.frames.back(), "Letter Select"));  // the list waits for the last Esc
    EXPECT_FALSE(has(term.frames.back(), "Send report to:"));
    EXPECT_EQ(fs::exists(dir / "s.prn"), c.saved);
    if (c.saved) {
      EXPECT_EQ(report::layOutPages(slurp(dir / "s.prn")).size(), 1u);  // the tagged member only
    }
    EXPECT_FALSE(fs::exists(dir / "device.prn"));
  }
}

}  // namespace
}  // namespace kivo::test
