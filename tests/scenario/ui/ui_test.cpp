// The menu, table and form engines over a small keyed file in the headless
// terminal: the edge cases of lists and forms, checked on screen and in the
// data file afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/store/store.h"
#include "runtime/term/headless.h"
#include "shared/ui/form.h"
#include "shared/ui/menu.h"
#include "shared/ui/table.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using namespace kivo::key;

#pragma pack(push, 1)
struct ItemRecord {
  Str<4> CODE;
  Str<20> NAME;
  Str<1> GRP;
};
#pragma pack(pop)
static_assert(sizeof(ItemRecord) == 25);

store::FileDecl itemsDecl() {
  store::FileDecl d;
  d.name = "ITEMS";
  d.prefix = "ITM";
  d.recordSize = sizeof(ItemRecord);
  d.fields = {{"CODE", store::FieldType::String, 0, 4},
              {"NAME", store::FieldType::String, 4, 20},
              {"GRP", store::FieldType::String, 24, 1}};
  d.keys = {{"CODEK", {0}, true}, {"NAMEK", {1}, true}, {"GRPK", {2, 0}, false}, {"GRPONLYK", {2}, false}};
  d.create = true;
  return d;
}

// The program context of these tests: a run time, one file, ACTION, MESSAGE.
struct Ui : ::testing::Test {
  TempFolder tmp{"kivo-ui"};
  const fs::path dir = tmp.path;
  Recorder term;
  Runtime rt{term};
  ItemRecord ITM;
  store::File ITEMS{itemsDecl(), &ITM};
  int16_t ACTION = 0;
  Str<30> MESSAGE;
  int formCalls = 0;
  bool fullCode = true;  // the code field completes on its 4th character
  int dupTo = 0;         // the form's field for error 40 (0: STOP)
  std::function<void(ui::Form&, Window&)> formExtra;
  std::function<void(ui::Table&)> tableExtra;
  int refreshes = 0;

  ui::Globals g() { return {ACTION, MESSAGE}; }

  void SetUp() override {
    ITEMS.setDirectory(dir);
    ITEMS.create();
  }
  void TearDown() override { ITEMS.close(); }

  void addItems(int n, const char* prefix = "C") {
    for (int i = 1; i <= n; ++i) {
      char code[32];
      std::snprintf(code, sizeof code, "%s%03d", prefix, i);
      ITM.CODE = code;
      ITM.NAME = std::string("Item ") + code;
      ITM.GRP = std::string(1, prefix[0]);
      ITEMS.add();
      ASSERT_EQ(ERRORCODE(), 0);
    }
  }
  bool exists(const char* code) {
    ITM.CODE = code;
    ITEMS.get(ITEMS.key(1));
    return ERRORCODE() == 0;
  }
  std::string nameOf(const char* code) { return exists(code) ? ITM.NAME.clip() : "?"; }

  // The form: window at row 5, col 15.  Code at window (3,10), name (4,10),
  // MESSAGE at (2,10).
  void EDITF() {
    ++formCalls;
    Window w(rt, 5, 15, 10, 50, 0x1E, Window::DoubleFrame, "EDITF");
    w.show(3, 3, "Code:");
    w.show(4, 3, "Name:");
    ui::Form f(w, g(), &ITEMS);
    w.entry(3, 10, ITM.CODE, "@s4", opt::Upper | opt::Overwrite | (fullCode ? opt::Full : 0u)).colors(0x1F, 0x70);
    w.entry(4, 10, ITM.NAME, "@s20", opt::Left).colors(0x1F, 0x70);
    f.commit();
    f.pause();
    f.unique(2, ITEMS.key(1));
    f.messageAt(2, 10);
    f.refresh([&] { ++refreshes; });
    if (dupTo) f.duplicateTo(dupTo);
    if (formExtra) formExtra(f, w);
    f.run();
  }

  // The table: window at row 2, col 10; list rows at window rows 4..8,
  // columns: code at 3, name at 9; locator at (2, 20), 4 wide.
  static constexpr int kTop = 2 + 4 - 1, kRows = 5;
  int listKey = 1;
  void LISTT(bool withLocator = true) {
    Window w(rt, 2, 10, 12, 40, 0x1E, Window::DoubleFrame, "LISTT");
    w.show(2, 3, "Code locator:");
    ui::Table t(w, g(), ITEMS, ITEMS.key(listKey), 4, 2, kRows, 38);
    t.columns([&](ui::RowText& r) { r.put(3, ITM.CODE.view()).put(9, ITM.NAME.view()); });
    t.form([&] { EDITF(); });
    if (withLocator) t.locator(2, 20, 4, [&](const std::string& s) { ITM.CODE = s; });
    if (tableExtra) tableExtra(t);
    t.run();
  }

  // Codes shown in the list rows of a frame (blank rows give "").
  std::vector<std::string> rows(const Screen& s) {
    std::vector<std::string> out;
    for (int r = 0; r < kRows; ++r) {
      std::string c = s.text(kTop + r, 10 + 2, 4);
      while (!c.empty() && c.back() == ' ') c.pop_back();
      out.push_back(c);
    }
    return out;
  }
  // The highlighted row of a frame (1-based; 0 when none).
  int barRow(const Screen& s) {
    for (int r = 0; r < kRows; ++r)
      if (s.attrAt(kTop + r, 12) == 0x70) return r + 1;
    return 0;
  }
  const Screen& lastWait() { return term.frames.back(); }
};

using Codes = std::vector<std::string>;

// ---- tables -------------------------------------------------------------------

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
  EXPECT_EQ(inForm.cursorRow(), 5 + 3 - 1);
  EXPECT_EQ(inForm.cursorCol(), 15 + 10 - 1);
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

INSTANTIATE_TEST_SUITE_P(
    Table, DeleteCases,
    ::testing::Values(
        DeleteCase{"TopRowOfTheFirstPage", 8, {}, "C001", {"C002", "C003", "C004", "C005", "C006"}, 1},
        DeleteCase{"LastRowOfTheLastPage", 8, {CtrlPgDn}, "C008", {"C003", "C004", "C005", "C006", "C007"}, 5},
        DeleteCase{"MiddleOfTheLastPage", 8, {CtrlPgDn, Up, Up}, "C006", {"C003", "C004", "C005", "C007", "C008"}, 3},
        DeleteCase{"LastRowOfAShortList", 3, {Down, Down}, "C003", {"C001", "C002", "", "", ""}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- table hooks ---------------------------------------------------------------

TEST_F(Ui, RangeListsOneGroupOnly) {
  addItems(4, "A");
  addItems(7, "B");
  addItems(4, "C");
  listKey = 3;  // group, code
  tableExtra = [&](ui::Table& t) {
    t.rangeKey([&] { ITM.GRP = "B"; });
    t.range([&] { return ITM.GRP == "B"; });
  };
  term.keys({PgDn, PgDn, Down, CtrlPgDn, CtrlPgUp, Up, Esc});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[0]), (Codes{"B001", "B002", "B003", "B004", "B005"}));
  EXPECT_EQ(rows(term.frames[1]), (Codes{"B003", "B004", "B005", "B006", "B007"}));
  EXPECT_EQ(rows(term.frames[2]), rows(term.frames[1]));  // the range ends like the file
  EXPECT_EQ(rows(term.frames[4]), (Codes{"B003", "B004", "B005", "B006", "B007"}));
  EXPECT_EQ(barRow(term.frames[4]), 5);
  EXPECT_EQ(rows(term.frames[5]), (Codes{"B001", "B002", "B003", "B004", "B005"}));
  EXPECT_EQ(rows(term.frames[6]), rows(term.frames[5]));  // Up on the range's first record
}

TEST_F(Ui, FilterSkipsRecordsBothWays) {
  addItems(20);
  tableExtra = [&](ui::Table& t) {
    t.filter([&] { return (ITM.CODE[3] - '0') % 2 == 1; });  // odd last digit only
  };
  term.keys({PgDn, PgUp, CtrlPgDn, Esc});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[0]), (Codes{"C001", "C003", "C005", "C007", "C009"}));
  EXPECT_EQ(rows(term.frames[1]), (Codes{"C011", "C013", "C015", "C017", "C019"}));
  EXPECT_EQ(rows(term.frames[2]), rows(term.frames[0]));
  EXPECT_EQ(rows(term.frames[3]), rows(term.frames[1]));
}

TEST_F(Ui, FilterThatMatchesNothingIsAnEmptyList) {
  addItems(5);
  tableExtra = [&](ui::Table& t) { t.filter([] { return false; }); };
  term.key(Esc);  // leaves the add form that the empty list offers
  LISTT(false);
  EXPECT_EQ(formCalls, 1);
}

TEST_F(Ui, HotKeyReadsTheHighlightedRecordAndRebuildsThePage) {
  addItems(8);
  std::string seen;
  tableExtra = [&](ui::Table& t) {
    t.hotKey(key::Alt('R'), [&](int) {
      seen = ITM.CODE.clip();
      ITM.NAME = "Renamed";  // change the record under the page
      ITEMS.put();
      return false;
    });
    t.hotKey(key::Alt('Q'), [&](int) { return true; });
  };
  term.keys({Down, Down, key::Alt('R'), key::Alt('Q')});
  LISTT(false);
  EXPECT_EQ(seen, "C003");
  EXPECT_EQ(nameOf("C003"), "Renamed");
  EXPECT_NE(term.frames[3].dump().find("Renamed"), std::string::npos);  // rebuilt from its first entry
  EXPECT_EQ(rows(term.frames[3])[0], "C001");
  EXPECT_EQ(term.pending(), 0u);  // Alt-Q left the table
}

TEST_F(Ui, InsertPreparesTheRecordAndCanBeSwitchedOff) {
  addItems(3);
  tableExtra = [&](ui::Table& t) { t.onInsert([&] { ITM.CODE = "P"; }); };
  std::string seenCode;
  formExtra = [&](ui::Form&, Window&) { seenCode = ITM.CODE.clip(); };
  term.keys({Ins, CtrlEsc, Esc});
  LISTT(false);
  EXPECT_EQ(seenCode, "P");

  tableExtra = [&](ui::Table& t) { t.allowInsert(false).allowDelete(false); };
  formCalls = 0;
  term.keys({Ins, Del, Esc});
  LISTT(false);
  EXPECT_EQ(formCalls, 0);
}

TEST_F(Ui, EmptyRuleReplacesTheAddOffer) {
  int notices = 0;
  tableExtra = [&](ui::Table& t) { t.emptyRule([&] { ++notices; }); };
  LISTT(false);  // no key at all: the list returns at once
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(formCalls, 0);
}

TEST_F(Ui, SelectModeWithoutACurrentRecordStartsAtTheBuffersKey) {
  addItems(12);
  ITEMS.clear();
  ITEMS.get(0);  // no current record
  ITM.CODE = "C009";
  ACTION = ui::kSelect;
  term.keys({Enter});
  LISTT(false);
  EXPECT_EQ(rows(term.frames[0]), (Codes{"C008", "C009", "C010", "C011", "C012"}));
  EXPECT_EQ(barRow(term.frames[0]), 2);
  EXPECT_EQ(ITM.CODE.clip(), "C009");
  EXPECT_EQ(ACTION, ui::kDone);
}

// Enter on a row whose record has gone (deleted behind the list): nothing is
// chosen or changed, the page is rebuilt without it.
struct GoneCases : Ui, ::testing::WithParamInterface<int16_t> {};

TEST_P(GoneCases, EnterOnARecordThatIsGoneRebuildsThePage) {
  const int16_t called = GetParam();
  addItems(8);
  ITM.CODE = "C001";
  ITEMS.get(ITEMS.key(1));  // select mode starts at the record in the buffer
  tableExtra = [&](ui::Table& t) {
    t.hotKey(key::Alt('D'), [&](int) { ITEMS.del(); return false; }, false);
  };
  ACTION = called;
  term.keys({Down, key::Alt('D'), Enter, Esc});
  LISTT(false);
  EXPECT_FALSE(exists("C002"));
  EXPECT_EQ(formCalls, 0);
  EXPECT_EQ(ACTION, called);  // left with Esc: nothing was chosen
  ASSERT_EQ(term.frames.size(), 4u);
  EXPECT_EQ(rows(term.frames[2])[1], "C002");  // still shown when Enter was pressed
  const Codes after = rows(lastWait());
  EXPECT_EQ(std::count(after.begin(), after.end(), "C002"), 0);
  EXPECT_EQ(std::count(after.begin(), after.end(), "C003"), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, GoneCases, ::testing::Values(int16_t(ui::kSelect), int16_t(0)),
                         [](const auto& info) { return info.param == ui::kSelect ? "Select" : "Browse"; });

TEST_F(Ui, CtrlEscLeavesTheTableFromTheBar) {
  addItems(3);
  term.keys({Down, CtrlEsc});
  LISTT(false);
  EXPECT_EQ(term.pending(), 0u);
}

TEST_F(Ui, IdleProcedureRunsWhileTheListWaits) {
  addItems(3);
  int calls = 0;
  rt.setIdle([&] { ++calls; rt.SHOW(1, 1, "status " + std::to_string(calls)); }, 20);
  term.wait(45).key(Down).wait(19).key(Esc);
  LISTT(false);
  EXPECT_EQ(calls, 3);  // at 20 and 40 seconds, then at 60 during the second wait
  EXPECT_EQ(rt.screen().text(1, 1, 8), "status 3");
  EXPECT_EQ(rows(lastWait()), (Codes{"C001", "C002", "C003", "", ""}));  // the list is untouched
}

// ---- form details -----------------------------------------------------------------

TEST_F(Ui, StoreErrorOtherThanADuplicateCodeEndsInStop) {
  addItems(3);
  // A new record whose name is already taken: the NAMEK key refuses it (40),
  // and without a field for it the form shows the error in STOP.
  term.key(Ins).type("D001").type("Item C002").key(Enter);
  term.key(Enter);               // STOP: Enter goes on, the form starts again at field 1
  term.key(CtrlEsc).key(Esc);    // leave form and list
  LISTT(false);
  bool shown = false;
  for (const auto& f : term.frames)
    if (f.dump().find("CREATES DUPLICATE KEY") != std::string::npos &&
        f.dump().find("Press Esc to quit program, Enter to continue") != std::string::npos)
      shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(ITEMS.records(), 3);
}

TEST_F(Ui, StoreErrorFortyGoesBackToTheNamedField) {
  addItems(3);
  dupTo = 2;
  term.key(Ins).type("D001").type("Item C002").key(Enter);
  term.key(CtrlEsc).key(Esc);
  LISTT(false);
  const Screen& s = term.frames[term.frames.size() - 2];  // waiting in the form again
  EXPECT_NE(s.dump().find("CREATES DUPLICATE KEY"), std::string::npos);
  EXPECT_EQ(s.cursorRow(), 5 + 3 - 1);  // on the code field
  EXPECT_EQ(ITEMS.records(), 3);
}

TEST_F(Ui, MessageIsCentredInThirty) {
  addItems(3);
  term.keys({Enter, CtrlEsc, Esc});
  LISTT(false);
  const Screen& s = term.frames[1];
  EXPECT_EQ(s.text(5 + 2 - 1, 15 + 10 - 1, 30), "    Record will be Changed    ");
}

TEST_F(Ui, RefreshIsSkippedWhileTheFormCompletesItself) {
  addItems(3);
  term.keys({Enter, CtrlEnter, Esc});
  LISTT(false);
  // Refreshes: before field 1, before the code waits, after Ctrl-Enter (a
  // key), then none for the fields completed with KEYCODE() 0.
  EXPECT_EQ(refreshes, 3);
}

TEST_F(Ui, FormHotKeyUpdatesTheFieldAndComesBackToIt) {
  addItems(3);
  std::string during;
  formExtra = [&](ui::Form& f, Window&) {
    f.hotKey(key::Alt('N'), [&](int) { during = ITM.NAME.clip(); });
  };
  term.keys({Enter, Down}).type("X").key(key::Alt('N')).type("Y").key(Enter);
  term.key(Esc);
  LISTT(false);
  EXPECT_EQ(during, "XItem C001");
  EXPECT_EQ(nameOf("C001"), "XYItem C001");
}

TEST_F(Ui, FormWithoutAFileStoresItsOwnWay) {
  Str<1> choice("S");
  int stores = 0;
  term.keys({Right, Enter});
  {
    Window w(rt, 9, 26, 5, 31, 0x1E, Window::DoubleFrame, "SHJM");
    ui::Form f(w, g(), nullptr);
    w.menu(3, 4, choice, opt::FirstLetter | opt::Required)
        .item(3, 7, "Senate").item(3, 14, "House").item(3, 20, "Joint").item(3, 26, "All");
    f.commit();
    f.storeWith([&] { ++stores; return true; });
    ACTION = 0;
    f.run();
  }
  EXPECT_EQ(choice.str(), "H");
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(ACTION, ui::kDone);
}

// A commit hook decides whether the form stays: Leave returns with ACTION as
// the hook left it; Stay goes on at the field the hook selected, else from
// field 1 again; a form with nothing that waits for a key returns instead of
// running its hook again and again.
TEST_F(Ui, CommitHookStaysOrLeaves) {
  struct Case {
    bool entry;             // the form has an entry field (else hidden fields only)
    std::vector<int> keys;
    int staysFor;           // the hook returns Stay this many times, then Leave
    bool selectsEntry;      // the hook selects the entry field when it stays
    int commits;            // expected hook calls
    const char* name;       // expected ITM.NAME
  } cases[] = {
      {true, {Enter}, 0, false, 1, "A"},
      {true, {Enter, 'B', Enter}, 1, true, 2, "BA"},   // back at the entry, cursor at its start
      {true, {Enter, 'C', Enter}, 1, false, 2, "CA"},  // from field 1 again: the entry waits
      {true, {Enter, Esc}, 1, false, 1, "A"},          // Esc there leaves the form
      {false, {}, 1, false, 1, "A"},                   // nothing waits: returns at once
  };
  for (const auto& c : cases) {
    for (int key : c.keys) term.key(key);
    rt.setKeycode(0);  // not the Esc of the case before
    ITM.NAME = "A";
    ACTION = ui::kChange;
    int commits = 0;
    {
      Window w(rt, 5, 15, 10, 50, 0x1E, Window::DoubleFrame, "DIALOG");
      ui::Form f(w, g(), nullptr);
      if (c.entry) w.entry(3, 10, ITM.NAME, "@s20");
      f.commit();
      f.onCommit([&] {
        if (++commits > c.staysFor) return ui::Form::Leave;
        if (c.selectsEntry) w.SELECT(2);
        return ui::Form::Stay;
      });
      f.run();
    }
    EXPECT_EQ(commits, c.commits) << c.keys.size() << c.entry;
    EXPECT_EQ(ITM.NAME.clip(), c.name) << c.keys.size() << c.entry;
    EXPECT_EQ(ACTION, ui::kChange);  // the hook left it as it was
    EXPECT_EQ(term.pending(), 0u);
  }
}

// A form whose only fields are hidden runs to its commit without a key.
TEST_F(Ui, FormOfHiddenFieldsStoresWithoutAKey) {
  ITM.CODE = "H001";
  ITM.NAME = "Hidden";
  ACTION = ui::kAdd;
  {
    Window w(rt, 12, 40, 1, 1, 0x1E, Window::NoFrame);
    ui::Form f(w, g(), &ITEMS);
    f.commit();
    f.run();
  }
  EXPECT_EQ(ACTION, ui::kDone);
  EXPECT_EQ(nameOf("H001"), "Hidden");
  EXPECT_TRUE(term.frames.empty());  // no key was read
}

// The hidden first field selected again after a list returns completes with
// the Esc that closed the list, so the invisible form returns at once.
TEST_F(Ui, InvisibleFormReturnsWithTheEscThatClosedItsList) {
  addItems(3);
  int lists = 0;
  term.keys({Down, Esc});  // in the list: move, then leave it
  ACTION = ui::kChange;
  {
    Window w(rt, 12, 40, 1, 1, 0x1E, Window::NoFrame);
    ui::Form f(w, g(), &ITEMS);
    f.commit();
    f.pause();
    f.on(2, [&] {
      ++lists;
      LISTT(false);
      w.SELECT(1);
    });
    f.run();
  }
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(rt.KEYCODE(), Esc);
  EXPECT_EQ(term.pending(), 0u);
}

// ---- menus -----------------------------------------------------------------------

struct MenuTest : Ui {
  std::vector<int> ran;
  void MENU() {
    Window w(rt, 5, 20, 10, 30, 0x1E, Window::DoubleFrame, "MENU");
    ui::Menu m(w);
    m.item(3, 5, "First", [&] {
       ran.push_back(1);
       Window inner(rt, 8, 25, 3, 10);  // a callee that ends on Esc
       inner.pause();
       inner.ACCEPT();
     })
        .item(5, 5, "Second", [&] { ran.push_back(2); })
        .quit(7, 5, "Quit")
        .selected(0x70);
    m.run();
  }
};

TEST_F(MenuTest, EnterRunsTheItemAndTheMenuWaitsAgainAfterItsEsc) {
  rt.setKeycode(Enter);
  term.keys({Enter, Esc, Down, Enter, Esc});
  MENU();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(term.pending(), 0u);
}

TEST_F(MenuTest, QuitItemAndCtrlEscLeave) {
  term.keys({End, Enter});
  MENU();
  EXPECT_TRUE(ran.empty());
  term.keys({CtrlEsc});
  MENU();
  EXPECT_TRUE(ran.empty());
}

TEST_F(MenuTest, CtrlEnterRunsTheHighlightedItem) {
  term.keys({Down, CtrlEnter, Esc});
  MENU();
  EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(MenuTest, HighlightFollowsTheChoice) {
  term.keys({Down, Esc});
  MENU();
  EXPECT_EQ(term.frames[0].attrAt(5 + 3 - 1, 20 + 5 - 1), 0x70);
  EXPECT_EQ(term.frames[1].attrAt(5 + 5 - 1, 20 + 5 - 1), 0x70);
  EXPECT_EQ(term.frames[1].attrAt(5 + 3 - 1, 20 + 5 - 1), 0x1E);
  EXPECT_EQ(rt.screen().text(7, 24, 5), std::string(5, ' '));  // the window is gone
}

}  // namespace
}  // namespace kivo::test
