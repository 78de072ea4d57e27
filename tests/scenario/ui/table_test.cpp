// The table engine over a small keyed file in the headless terminal: the
// empty file, scrolling, the locator, select mode, Ins, Enter and Del through
// the form, checked on screen and in the data file afterwards.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/base/keys.h"
#include "shared/ui/table.h"

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Ui, EmptyFileOffersTheAddFormAndLeavingItReturns) {
  term.key(Esc);  // the form waits on its code field: Esc leaves it
  LISTT();
  EXPECT_EQ(formCalls, 1);
  ASSERT_EQ(term.frames.size(), 1u);  // the only key read was in the form
  EXPECT_NE(term.frames[0].dump().find("Record will be Added"), std::string::npos);
  EXPECT_EQ(ITEMS.records(), 0);
}

TEST_F(Ui, EmptyFileAddFirstRecordThenList) {
  term.type("a001").type("First").key(Enter);  // Full code, then name: stored
  term.key(Esc);                               // the list now shows it; Esc leaves
  LISTT();
  EXPECT_EQ(ITEMS.records(), 1);
  EXPECT_EQ(nameOf("A001"), "First");  // upper-cased code
  EXPECT_EQ(rows(lastWait()), (Codes{"A001", "", "", "", ""}));
}

TEST_F(Ui, DownOnTheLastAndUpOnTheFirstDoNothing) {
  addItems(7);
  term.keys({Up, CtrlPgDn, Down, Down, Esc});
  LISTT(false);
  ASSERT_EQ(term.frames.size(), 5u);
  EXPECT_EQ(rows(term.frames[0]), (Codes{"C001", "C002", "C003", "C004", "C005"}));
  EXPECT_EQ(rows(term.frames[1]), rows(term.frames[0]));  // Up on the first record
  EXPECT_EQ(barRow(term.frames[1]), 1);
  EXPECT_EQ(rows(term.frames[2]), (Codes{"C003", "C004", "C005", "C006", "C007"}));
  EXPECT_EQ(barRow(term.frames[2]), 5);  // Ctrl-PgDn: full last page, bar on the last row
  EXPECT_EQ(rows(term.frames[3]), rows(term.frames[2]));  // Down on the last record
  EXPECT_EQ(barRow(term.frames[3]), 5);
  EXPECT_EQ(rows(term.frames[4]), rows(term.frames[2]));
}

TEST_F(Ui, DownScrollsOneRecordAndUpScrollsBack) {
  addItems(7);
  term.keys({Down, Down, Down, Down, Down, Down, Up, Up, Up, Up, Up, Esc});
  LISTT(false);
  EXPECT_EQ(barRow(term.frames[4]), 5);
  EXPECT_EQ(rows(term.frames[5]), (Codes{"C002", "C003", "C004", "C005", "C006"}));
  EXPECT_EQ(rows(term.frames[6]), (Codes{"C003", "C004", "C005", "C006", "C007"}));
  EXPECT_EQ(barRow(term.frames[6]), 5);
  EXPECT_EQ(barRow(term.frames[10]), 1);
  EXPECT_EQ(rows(term.frames[11]), (Codes{"C002", "C003", "C004", "C005", "C006"}));
  EXPECT_EQ(barRow(term.frames[11]), 1);
}

TEST_F(Ui, PgDnNearTheEndScrollsInTheRest) {
  addItems(13);
  term.keys({PgDn, PgDn, PgDn, PgUp, CtrlPgUp, Esc});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[1]), (Codes{"C006", "C007", "C008", "C009", "C010"}));
  EXPECT_EQ(rows(term.frames[2]), (Codes{"C009", "C010", "C011", "C012", "C013"}));  // 3 more scrolled in
  EXPECT_EQ(rows(term.frames[3]), rows(term.frames[2]));                          // nothing further
  EXPECT_EQ(rows(term.frames[4]), (Codes{"C004", "C005", "C006", "C007", "C008"}));
  EXPECT_EQ(rows(term.frames[5]), (Codes{"C001", "C002", "C003", "C004", "C005"}));
}

TEST_F(Ui, ShortListShowsBlankRowsAndTheBarStaysInThem) {
  addItems(3);
  term.keys({Down, Down, Down, PgDn, Esc});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[0]), (Codes{"C001", "C002", "C003", "", ""}));
  EXPECT_EQ(barRow(term.frames[3]), 3);
  EXPECT_EQ(barRow(term.frames[4]), 3);
}

TEST_F(Ui, LocatorFindsThePrefixAndPastTheEndShowsTheLastPage) {
  addItems(20);
  term.type("c01").key(Esc);
  LISTT();
  const Screen& s = lastWait();
  EXPECT_EQ(s.text(3, 29, 4), "c01 ");  // locator shown as typed at window (2,20)
  EXPECT_EQ(s.attrAt(3, 29), 0x71);
  EXPECT_EQ(rows(s), (Codes{"C010", "C011", "C012", "C013", "C014"}));
  EXPECT_EQ(barRow(s), 1);
}

TEST_F(Ui, LocatorBeyondTheLastKeyShowsTheLastPage) {
  addItems(12);
  term.type("Z").key(Esc);
  LISTT();
  EXPECT_EQ(rows(lastWait()), (Codes{"C008", "C009", "C010", "C011", "C012"}));
}

TEST_F(Ui, LocatorWidthLimitAndBackspaceOnEmpty) {
  addItems(12);
  term.key(Backspace).type("C0055").key(Esc);
  LISTT();
  // The 5th character is ignored; Backspace on the empty locator did nothing.
  EXPECT_EQ(lastWait().text(3, 29, 4), "C005");
  EXPECT_EQ(rows(lastWait())[0], "C005");
}

TEST_F(Ui, LocatorTypeAheadIsCollectedBeforeSearching) {
  addItems(12);
  term.type("C00").wait(1).key(Backspace).key(Esc);
  LISTT();
  // "C00" then Backspace: "C0" — the page starts at the first C0.. record.
  EXPECT_EQ(term.frames[3].text(3, 29, 4), "C00 ");
  EXPECT_EQ(lastWait().text(3, 29, 4), "C0  ");
}

// Keys typed straight after Ins or Enter belong to the form they open: the
// locator's type-ahead does not swallow the key before them.
TEST_F(Ui, KeysTypedAheadAfterInsOrEnterGoToTheForm) {
  addItems(5);
  term.key(Ins).type("B000New").key(Enter);           // add B000 at once
  term.key(Enter).keys({Down}).type("X").key(Enter);  // change it: the bar is on it
  term.key(Esc);
  LISTT();
  EXPECT_EQ(formCalls, 2);
  EXPECT_EQ(ITEMS.records(), 6);
  EXPECT_EQ(nameOf("B000"), "XNew");
  EXPECT_EQ(nameOf("C001"), "Item C001");
  EXPECT_EQ(lastWait().text(3, 29, 4), "    ");  // nothing reached the locator
}

TEST_F(Ui, SelectModeEnterReturnsTheRecordEscKeepsAction4) {
  addItems(12);
  ITM.CODE = "C007";
  ITEMS.get(ITEMS.key(1));
  ACTION = ui::kSelect;
  term.keys({Down, Enter});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[0])[0], "C007");  // the page starts at the record in the buffer
  EXPECT_EQ(ACTION, ui::kDone);
  EXPECT_EQ(ITM.CODE.clip(), "C008");
  EXPECT_EQ(formCalls, 0);

  ACTION = ui::kSelect;
  term.key(Esc);
  LISTT(false);
  EXPECT_EQ(ACTION, ui::kSelect);
}

TEST_F(Ui, DeleteAsksForEnterAndEscLeavesTheRecord) {
  addItems(8);
  term.keys({Down, Down, Del, 'x', Esc});  // refuse, then leave the form
  term.keys({Del, Enter});                 // confirm
  term.key(Esc);
  LISTT(false);
  // While the pause waited: the message is shown; 'x' beeps.
  EXPECT_NE(term.frames[3].dump().find("Press Enter to Delete"), std::string::npos);
  EXPECT_GE(rt.screen().beeps(), 1);
  EXPECT_EQ(ITEMS.records(), 7);
  EXPECT_FALSE(exists("C003"));
  EXPECT_TRUE(exists("C004"));
  // The page was refilled from the same first record; the bar stayed on row 3.
  EXPECT_EQ(rows(lastWait()), (Codes{"C001", "C002", "C004", "C005", "C006"}));
  EXPECT_EQ(barRow(lastWait()), 3);
}

TEST_F(Ui, AddThatSortsBeforeThePageRebuildsThePageAtIt) {
  addItems(12);
  term.keys({PgDn, Ins}).type("B000").type("Before").key(Enter).key(Esc);
  LISTT(false);
  EXPECT_EQ(ITEMS.records(), 13);
  EXPECT_EQ(nameOf("B000"), "Before");
  EXPECT_EQ(rows(lastWait()), (Codes{"B000", "C001", "C002", "C003", "C004"}));
  EXPECT_EQ(barRow(lastWait()), 1);
}

TEST_F(Ui, DuplicateKeyIsRefusedAndNothingIsStored) {
  addItems(5);
  term.key(Ins).type("C003");  // Full: completes; duplicate
  term.key(CtrlEsc);           // leave the form
  term.key(Esc);
  LISTT(false);
  const Screen& inForm = term.frames[5];  // waiting on the code again
  EXPECT_NE(inForm.dump().find("CREATES DUPLICATE ENTRY"), std::string::npos);
  // The cursor stands after the refused code (on the last position of the
  // full field), where what is typed next replaces it.
  EXPECT_EQ(inForm.cursorRow(), 5 + 3 - 1);
  EXPECT_EQ(inForm.cursorCol(), 15 + 10 - 1 + 3);
  EXPECT_GE(rt.screen().beeps(), 1);
  EXPECT_EQ(ITEMS.records(), 5);
}

TEST_F(Ui, CtrlEnterStoresFromAnyField) {
  addItems(12);
  term.keys({Down, Enter});  // change C002
  term.keys({Down}).type("Changed ").key(CtrlEnter);  // to the name field, insert text, Ctrl-Enter
  term.key(Esc);
  LISTT(false);
  EXPECT_EQ(nameOf("C002"), "Changed Item C002");
  EXPECT_EQ(ITEMS.records(), 12);
  EXPECT_EQ(rows(lastWait()), (Codes{"C002", "C003", "C004", "C005", "C006"}));  // the record on top
  EXPECT_EQ(barRow(lastWait()), 1);
}

TEST_F(Ui, ChangeNearTheEndShowsAFullLastPageWithTheRecordHighlighted) {
  addItems(6);
  term.keys({CtrlPgDn, Up, Enter, CtrlEnter, Esc});  // change C005 unchanged
  LISTT(false);
  EXPECT_EQ(rows(lastWait()), (Codes{"C002", "C003", "C004", "C005", "C006"}));
  EXPECT_EQ(barRow(lastWait()), 4);
}

TEST_F(Ui, CtrlEnterWithADuplicateStopsAtTheCode) {
  addItems(5);
  fullCode = false;
  term.key(Ins).type("c001").key(CtrlEnter);  // the duplicate check runs in completion mode
  term.key(CtrlEsc).key(Esc);
  LISTT(false);
  EXPECT_EQ(ITEMS.records(), 5);
  ASSERT_EQ(term.frames.size(), 8u);
  const Screen& s = term.frames[6];  // the code field waits again
  EXPECT_NE(s.dump().find("CREATES DUPLICATE ENTRY"), std::string::npos);
  EXPECT_EQ(s.cursorRow(), 5 + 3 - 1);
  EXPECT_EQ(s.text(7, 24, 4), "C001");
}

TEST_F(Ui, EnterThenEscOnTheFormChangesNothing) {
  addItems(3);
  term.keys({Enter}).type("X").key(Esc).key(Esc);  // code field: overwrite 'X', back out
  term.key(Esc);
  LISTT(false);
  EXPECT_EQ(formCalls, 1);
  EXPECT_TRUE(exists("C001"));
  EXPECT_EQ(ITEMS.records(), 3);
}

// Records equal under a key that allows duplicates follow in record-number
// order; the page steps over them one by one in both directions.
TEST_F(Ui, EqualKeyValuesScrollInRecordOrderBothWays) {
  addItems(8, "G");  // all in group G: equal under GRPONLYK
  listKey = 4;
  term.keys({CtrlPgDn, Up, Up, Up, Up, Up, Up, Up, Up, PgDn, PgUp, Down, Down, Down, Down, Down, Esc});
  LISTT(false);
  ASSERT_EQ(term.frames.size(), 17u);
  const Codes first{"G001", "G002", "G003", "G004", "G005"};
  const Codes last{"G004", "G005", "G006", "G007", "G008"};
  EXPECT_EQ(rows(term.frames[1]), last);
  EXPECT_EQ(barRow(term.frames[1]), 5);
  EXPECT_EQ(barRow(term.frames[5]), 1);  // four Ups moved the bar to the top row
  EXPECT_EQ(rows(term.frames[6]), (Codes{"G003", "G004", "G005", "G006", "G007"}));
  EXPECT_EQ(rows(term.frames[7]), (Codes{"G002", "G003", "G004", "G005", "G006"}));
  EXPECT_EQ(rows(term.frames[8]), first);
  EXPECT_EQ(rows(term.frames[9]), first);  // Up on the first record
  EXPECT_EQ(rows(term.frames[10]), last);  // PgDn: the remaining three scrolled in
  EXPECT_EQ(rows(term.frames[11]), first);
  EXPECT_EQ(rows(term.frames[15]), first);
  EXPECT_EQ(barRow(term.frames[15]), 5);
  EXPECT_EQ(rows(term.frames[16]), (Codes{"G002", "G003", "G004", "G005", "G006"}));
}

// After a delete the page is refilled from its first record and the bar
// stays on its row; a page that runs short becomes the full last page.
struct DeleteCase {
  const char* name;
  int records;
  std::vector<int> before;  // keys that place the bar
  const char* gone;
  Codes rowsAfter;
  int barAfter;
};
struct DeleteCases : Ui, ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteCases, RefillKeepsTheBarRow) {
  const DeleteCase& c = GetParam();
  addItems(c.records);
  for (int k : c.before) term.key(k);
  term.keys({Del, Enter, Esc});
  LISTT(false);
  EXPECT_FALSE(exists(c.gone));
  EXPECT_EQ(ITEMS.records(), c.records - 1);
  EXPECT_EQ(rows(lastWait()), c.rowsAfter);
  EXPECT_EQ(barRow(lastWait()), c.barAfter);
}

// A case reads by its name in test listings and failures.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Table, DeleteCases,
    ::testing::Values(
        DeleteCase{"TopRowOfTheFirstPage", 8, {}, "C001", {"C002", "C003", "C004", "C005", "C006"}, 1},
        DeleteCase{"LastRowOfTheLastPage", 8, {CtrlPgDn}, "C008", {"C003", "C004", "C005", "C006", "C007"}, 5},
        DeleteCase{"MiddleOfTheLastPage", 8, {CtrlPgDn, Up, Up}, "C006", {"C003", "C004", "C005", "C007", "C008"}, 3},
        DeleteCase{"LastRowOfAShortList", 3, {Down, Down}, "C003", {"C001", "C002", "", "", ""}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::test
