// The point bar: moving within the page, the keys it returns for, and the
// colours of the row it paints.
#include <ostream>
#include <string>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

struct BarCase {
  const char* name;
  std::vector<int> keys;
  int returnsWith;
  int rowIndex;
  bool locator;
};

class BarCases : public Rt, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarCases, MovesWithinThePageAndReturnsForItsKeys) {
  const BarCase& c = GetParam();
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.pointBar(5, 2, 30, 5).locator(c.locator);
  w.setRowsShown(4);
  w.SELECT(3);
  for (int k : c.keys) term.key(k);
  int f = w.ACCEPT();
  EXPECT_EQ(rt.KEYCODE(), c.returnsWith);
  EXPECT_EQ(w.ROW_INDEX(), c.rowIndex);
  EXPECT_EQ(f, c.returnsWith == Esc ? 2 : 3);
  EXPECT_EQ(term.pending(), 0u);
}

// A case reads by its name in test listings and failures.
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Bar, BarCases,
    ::testing::Values(BarCase{"UpOnFirstRow", {Up}, Up, 1, false},
                      BarCase{"DownMovesThenDownOnLastRow", {Down, Down, Down, Down}, Down, 4, false},
                      BarCase{"DownThenUp", {Down, Down, Up, Enter}, Enter, 2, false},
                      BarCase{"PgDn", {Down, PgDn}, PgDn, 2, false},
                      BarCase{"PgUp", {PgUp}, PgUp, 1, false},
                      BarCase{"CtrlPgDn", {CtrlPgDn}, CtrlPgDn, 1, false},
                      BarCase{"CtrlPgUp", {CtrlPgUp}, CtrlPgUp, 1, false},
                      BarCase{"Ins", {Ins}, Ins, 1, false},
                      BarCase{"Del", {Down, Del}, Del, 2, false},
                      BarCase{"CtrlEnter", {CtrlEnter}, CtrlEnter, 1, false},
                      BarCase{"EscBackToField2", {Esc}, Esc, 1, false},
                      BarCase{"LettersIgnoredWithoutLocator", {'a', Backspace, Enter}, Enter, 1, false},
                      BarCase{"LetterWithLocator", {Down, 'a'}, 'a', 2, true},
                      BarCase{"BackspaceWithLocator", {Backspace}, Backspace, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rt, BarPaintsItsRowAndRestoresTheRowColours) {
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.hidden();
  w.pointBar(5, 2, 10, 3, 0x70);
  w.show(6, 2, "row two", 0x1B);
  w.setRowsShown(3);
  w.SELECT(3);
  term.keys({Down, Down, Enter});
  w.ACCEPT();
  EXPECT_EQ(w.ROW_INDEX(), 3);
  EXPECT_EQ(attr(7, 2), 0x70);
  EXPECT_EQ(attr(5, 2), 0x1E);
  EXPECT_EQ(attr(6, 2), 0x1B);  // row 2's own colours came back
  EXPECT_EQ(term.frames[1].attrAt(6, 2), 0x70);  // the bar was on row 2 for the second key
}

}  // namespace
}  // namespace kivo::test
