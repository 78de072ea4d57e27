// The four member lists in the headless terminal: their columns, the
// locator, the hot keys of the list by name and the filtered lists.
#include "fixture.h"

namespace kivo::test {
namespace {

using Lists = MemberFolder;

struct ListCase {
  const char* name;
  void (*open)(Kivo1&);
  Win win;
  int firstRow;           // window row of the first list row
  int tag, last, body, party, seat, dist;  // window columns (0: not in this list)
  int schumerRow, crenshawRow;             // list rows of a senator and a representative (0: not listed)
};

// Each list's columns on the fixture: a senator's seat under Sr./Jr. and
// " -" under Dist., a representative the reverse; the tag mark of the one
// tagged member in every list.
TEST_F(Lists, ColumnsOfEachList) {
  const ListCase cases[] = {
      // By name: Aderholt, Crenshaw, Ocasio-Cortez, Sanders, Schumer, Tuberville.
      {"BYNAMET", BYNAMET, kByName, 7, 3, 7, 38, 42, 54, 61, 5, 2},
      // By member code: AL04, ALSR, NY14, NYSR, TX02, VTJR.
      {"BYSTATET", BYSTATET, kByState, 4, 3, 10, 40, 43, 50, 58, 4, 5},
      // Senators: Sanders, Schumer, Tuberville.
      {"BYSENT", BYSENT, kSenate, 4, 3, 7, 39, 44, 55, 0, 2, 0},
      // Representatives: Aderholt, Crenshaw, Ocasio-Cortez.
      {"BYHOUSET", BYHOUSET, kHouse, 4, 3, 7, 38, 43, 0, 54, 0, 2},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    term.key(Esc);
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      c.open(k);
    });
    ASSERT_EQ(term.frames.size(), 1u) << c.name;
    const Screen& s = term.frames[0];
    const Win w = c.win;
    if (c.schumerRow) {
      const int r = c.firstRow + c.schumerRow - 1;
      EXPECT_EQ(w.text(s, r, c.tag, 3), " \x0F ") << c.name << "\n" << s.dump();
      EXPECT_EQ(w.text(s, r, c.last, 13), "Schumer      ") << c.name;
      EXPECT_EQ(w.text(s, r, c.body, 1), "S") << c.name;
      EXPECT_EQ(w.text(s, r, c.party, 1), "D") << c.name;
      EXPECT_EQ(w.text(s, r, c.seat, 2), "SR") << c.name;
      if (c.dist) {
        EXPECT_EQ(w.text(s, r, c.dist, 2), " -") << c.name;
      }
    }
    if (c.crenshawRow) {
      const int r = c.firstRow + c.crenshawRow - 1;
      EXPECT_EQ(w.text(s, r, c.tag, 3), "   ") << c.name;
      EXPECT_EQ(w.text(s, r, c.last, 8), "Crenshaw") << c.name;
      EXPECT_EQ(w.text(s, r, c.body, 1), "H") << c.name;
      EXPECT_EQ(w.text(s, r, c.party, 1), "R") << c.name;
      if (c.seat) {
        EXPECT_EQ(w.text(s, r, c.seat, 2), " -") << c.name;
      }
      EXPECT_EQ(w.text(s, r, c.dist, 2), "02") << c.name;
    }
    // The bar on the first row, 0x70.
    EXPECT_EQ(w.attr(s, c.firstRow, 3), 0x70) << c.name;
    EXPECT_EQ(w.attr(s, c.firstRow + 1, 3), 0x1E) << c.name;
  }
}

TEST_F(Lists, HeadingsLegendsAndFramesOfTheListByName) {
  Recorder term;
  term.key(Esc);
  runWith(term, [](Kivo1& k) {
    Members f(k);
    BYNAMET(k);
  });
  const Screen& s = term.frames[0];
  const Win w = kByName;
  EXPECT_TRUE(framed(s, 2, 8, 22, 66, Frame::Double));
  EXPECT_TRUE(separated(s, 2 + 5, 8, 66, Frame::Double));
  EXPECT_TRUE(separated(s, 2 + 17, 8, 66, Frame::Double));
  struct Text { int row, col; const char* text; int attr; } texts[] = {
      {2, 19, "Members alphabetically", 0x1E}, {3, 3, "Last name locator: ", 0x1E},
      {5, 3, "Tag Last name ", 0x1E},          {5, 22, "First", 0x1E},
      {5, 36, "Body Party State Sr./Jr.", 0x1E}, {5, 61, "Dist.", 0x1E},
      {19, 3, "Enter", 0x70},                  {19, 8, " for member", 0x1E},
      {19, 20, "data", 0x1E},                  {19, 29, "Esc", 0x70},
      {19, 32, " Exits", 0x1E},                {21, 3, "Alt-H", 0x70},
      {21, 8, " House only", 0x1E},            {21, 22, "Alt-S", 0x70},
      {21, 28, "Senate only", 0x1E},           {21, 42, "Alt-T", 0x70},
      {21, 47, " by state", 0x1E},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(w.text(s, t.row, t.col, int(strlen(t.text))), t.text);
    EXPECT_EQ(w.attr(s, t.row, t.col), t.attr) << t.text;
  }
  // The locator's cells in 0x71.
  EXPECT_EQ(w.attr(s, 3, 22), 0x71);
  EXPECT_EQ(w.attr(s, 3, 34), 0x71);
}

// The locator of the list by name on the shipped roster: a prefix in small
// letters finds the member, the 14th character is ignored, a prefix beyond
// the last name shows the last page; in the list by member code "TX" goes
// to the first member of Texas.
TEST_F(Lists, LocatorOnTheShippedRoster) {
  shipped();
  struct Case { void (*open)(Kivo1&); const char* typed; Win w; int first, locCol; int locRow; int col; const char* want; } cases[] = {
      {BYNAMET, "schu", kByName, 7, 22, 3, 7, "Schumer"},
      {BYNAMET, "Gluesenkamp Pe", kByName, 7, 22, 3, 7, "Gluesenkamp P"},
      {BYSTATET, "tx", kByState, 4, 21, 2, 7, "TX"},
      {BYSENT, "schu", kSenate, 4, 23, 2, 7, "Schumer"},
  };
  for (const auto& c : cases) {
    Recorder term;
    term.type(c.typed).key(Esc).key(Esc);
    runWith(term, [&](Kivo1& k) { c.open(k); });
    const Screen& s = term.frames[std::strlen(c.typed)];
    EXPECT_EQ(c.w.text(s, c.first, c.col, int(strlen(c.want))), c.want) << c.typed << "\n" << s.dump();
    EXPECT_EQ(c.w.attr(s, c.first, 3), 0x70) << c.typed;  // the bar on the member found
    std::string shown = std::string(c.typed).substr(0, c.open == BYSTATET ? 4 : 13);
    EXPECT_EQ(c.w.text(s, c.locRow, c.locCol, int(shown.size())), shown) << c.typed;
  }
  // Beyond the last name: the last page, with the bar on its last row.
  Recorder term;
  term.type("zzz").key(Esc).key(Esc);
  runWith(term, [&](Kivo1& k) { BYNAMET(k); });
  const Screen& s = term.frames[3];
  EXPECT_EQ(kByName.text(s, 17, 7, 5), "Zinke") << s.dump();
  EXPECT_EQ(kByName.attr(s, 17, 3), 0x70);
}

// Every key but a typed character and Backspace empties the locator, also
// the keys the bar handles itself: "war", that key, "sch" looks for "sch"
// (Schakowsky ... Schumer), never "warsch" (past Warren).
TEST_F(Lists, KeysThatTypeNothingEmptyTheLocator) {
  shipped();
  for (int other : {Right, Left, Home, End, Tab, Down, Up}) {
    Recorder term;
    term.type("war").key(other).type("sch").key(Esc).key(Esc);
    runWith(term, [&](Kivo1& k) { BYNAMET(k); });
    const Screen& s = term.frames[7];  // after the last "h"
    EXPECT_EQ(kByName.text(s, 3, 22, 13), "sch          ") << other << "\n" << s.dump();
    EXPECT_EQ(kByName.text(s, 7, 7, 3), "Sch") << other;
    EXPECT_EQ(kByName.attr(s, 7, 3), 0x70) << other;
  }
  // Backspace edits it: "warx", Backspace, "d" looks for "ward".
  Recorder term;
  term.type("warx").key(Backspace).type("d").key(Esc).key(Esc);
  runWith(term, [&](Kivo1& k) { BYNAMET(k); });
  EXPECT_EQ(kByName.text(term.frames[6], 3, 22, 4), "ward");
}

// Alt-S from the list by name after a page down, Esc there: the list by
// name shows the same page again.  Alt-H and Alt-T likewise.
TEST_F(Lists, HotKeysComeBackToTheSamePage) {
  shipped();
  for (int hot : {Alt('S'), Alt('H'), Alt('T')}) {
    Recorder term;
    term.keys({PgDn, Down, hot, Esc, Esc});
    runWith(term, [&](Kivo1& k) { BYNAMET(k); });
    const Screen& paged = term.frames[2];
    const Screen& called = term.frames[3];
    const Screen& back = term.frames[4];
    for (int r = 7; r <= 17; ++r) EXPECT_EQ(kByName.text(back, r, 2, 62), kByName.text(paged, r, 2, 62)) << r;
    EXPECT_NE(kByName.text(paged, 7, 7, 13), "Adams        ");
    // The called list started on its own first page.
    const std::string heading = hot == Alt('S') ? kSenate.text(called, 2, 7, 13)
                                : hot == Alt('H') ? kHouse.text(called, 2, 7, 12)
                                                  : kByState.text(called, 4, 7, 2);
    EXPECT_EQ(heading, hot == Alt('S') ? "Senate member" : hot == Alt('H') ? "House member" : "AK");
  }
}

// A list of senators over a file without any: the empty-table rule offers
// the member form for a new member at once; leaving it closes the list.
TEST_F(Lists, SenateListWithoutSenatorsOffersTheFormAndCloses) {
  Recorder term;
  term.key(Esc);
  int32_t members = 0;
  runWith(term, [&](Kivo1& k) {
    Fixture f(k);
    f.member("TX02", "Crenshaw", "Dan", "R");
    BYSENT(k);
    members = k.MNAMES.file.records();
  });
  EXPECT_EQ(term.pending(), 0u);
  ASSERT_EQ(term.frames.size(), 1u);
  const Screen& s = term.frames[0];
  EXPECT_TRUE(has(s, "Tag for a letter:")) << s.dump();  // the member form, for a new member
  EXPECT_TRUE(has(s, "Alt-N for notes"));
  EXPECT_EQ(members, 1);  // nothing was added
}

// BYSENT's locator is not filtered: a name that lands on a representative
// fills the page from the next senator, and the bar stays on its row.
TEST_F(Lists, SenateLocatorOnARepresentativeKeepsTheBar) {
  shipped();
  Recorder term;
  term.keys({Down, Down}).type("ocasio").keys({Esc, Esc});
  runWith(term, [&](Kivo1& k) { BYSENT(k); });
  const Screen& s = term.frames[8];
  // Ocasio-Cortez sits in the House: the page starts at the next senator
  // by name, and the bar stays on the third row.
  EXPECT_EQ(kSenate.text(s, 4, 7, 7), "Ossoff ") << s.dump();
  EXPECT_EQ(kSenate.attr(s, 6, 3), 0x70);
  EXPECT_EQ(kSenate.attr(s, 4, 3), 0x1E);
}

}  // namespace
}  // namespace kivo::test
