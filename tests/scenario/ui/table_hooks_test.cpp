// The table engine's hooks: range, filter, hot keys, what Ins prepares, the
// empty rule, select mode's start, a record gone behind the list, Ctrl-Esc
// and the idle procedure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/base/keys.h"
#include "shared/ui/table.h"

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Ui, RangeListsOneGroupOnly) {
  addItems(4, "A");
  addItems(7, "B");
  addItems(4, "C");
  listKey = 3;  // group, code
  tableExtra = [&](ui::Table& t) {
    t.keyRange([] { return std::string("b"); });  // the key's equality: "b" is "B"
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

}  // namespace
}  // namespace kivo::test
