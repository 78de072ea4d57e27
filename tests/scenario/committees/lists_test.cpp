// The committee lists: main committees of a chamber, all main committees,
// a main committee with its subcommittees, and the chamber switch.
#include "support/kivo1_fixture.h"

#include "runtime/base/keys.h"

namespace kivo::test {
namespace {

using namespace kivo::key;
using CommitteeLists = CommitteeFolder;

// CMAINST's window is at row 2, column 3: its row r, column c is screen row
// r + 1, column c + 2.  Names stand at column 4, types at 60.
std::string nameRow(const Screen& s, int listRow) { return CLIP(s.text(4 + listRow, 6, 55)); }

TEST_F(CommitteeLists, SenateMainCommitteesInCodeOrder) {
  shipped();
  Recorder term;
  term.key(Enter);   // "Senate" is offered first
  term.key(PgDn);
  term.key(Esc);
  run(term, [](Kivo1& k) { CMAINST(k); });
  const Screen& first = frameAt(term, 1);  // the list, waiting for PgDn
  EXPECT_EQ(textAt(first, 3, 7, 15), "Main Committees");
  EXPECT_EQ(textAt(first, 3, 23, 8), "(Senate)");
  const char* names[16] = {"Agriculture, Nutrition, and Forestry", "Appropriations (Senate)",
                           "Armed Services (Senate)", "Banking, Housing, and Urban Affairs",
                           "Commerce, Science, and Transportation", "Energy and Natural Resources",
                           "Environment and Public Works", "Finance", "Foreign Relations",
                           "Health, Education, Labor, and Pensions",
                           "Homeland Security and Governmental Affairs", "Judiciary (Senate)",
                           // the main committees without subcommittees follow: "," sorts after "."
                           // only within one first pair of characters, so by code they come here
                           "Aging", "Budget (Senate)", "Caucus on International Narcotics Control",
                           "Ethics (Senate)"};
  for (int r = 1; r <= 16; ++r) EXPECT_EQ(nameRow(first, r), names[r - 1]) << r;
  EXPECT_EQ(CLIP(first.text(5, 62, 13)), "Standing");
  EXPECT_EQ(CLIP(first.text(17, 62, 13)), "Special");   // Aging
  EXPECT_EQ(first.attrAt(5, 5), 0x70);                   // the bar on the first row
  EXPECT_EQ(textAt(first, 22, 6, 5), "Enter");
  EXPECT_EQ(first.attrAt(22, 6), 0x70);
  EXPECT_EQ(textAt(first, 22, 11, 22), " for committee members");
  EXPECT_EQ(textAt(first, 22, 34, 4), "(and");
  EXPECT_EQ(textAt(first, 22, 39, 14), "sub-committees");
  EXPECT_EQ(textAt(first, 22, 54, 21), "and their membership)");
  // No subcommittee and no House committee anywhere in the chamber's list.
  const Screen& last = frameAt(term, 2);
  EXPECT_EQ(nameRow(last, 16), "Veterans' Affairs (Senate)");
  for (const Screen* s : {&first, &last})
    for (int r = 1; r <= 16; ++r) {
      EXPECT_EQ(nameRow(*s, r).find("Subcommittee"), std::string::npos);
      EXPECT_EQ(nameRow(*s, r).find("(House)"), std::string::npos);
    }
}

TEST_F(CommitteeLists, AllMainCommitteesByName) {
  shipped();
  Recorder term;
  term.keys({Right, Right, Right, Enter});  // "All"
  term.key(Esc);                            // leaves the list: back at the choice
  term.key(Home).key(Enter);                // Senate
  term.key(Esc);
  run(term, [](Kivo1& k) { CMAINST(k); });
  const Screen* all = firstFrameWith(term.frames, 3, "All Main Committees");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(textAt(*all, 3, 31, 19), "All Main Committees");
  const char* names[] = {"Aging", "Agriculture", "Agriculture, Nutrition, and Forestry",
                         "Appropriations (House)", "Appropriations (Senate)", "Armed Services (House)"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(nameRow(*all, r), names[r - 1]) << r;
  EXPECT_EQ(textAt(*all, 22, 7, 5), "Enter");  // one column to the right
  EXPECT_EQ(textAt(*all, 22, 35, 4), "(and");
  // After "All" the choice comes back, and Senate still lists the Senate.
  const Screen& senate = frameAt(term, -1);
  EXPECT_EQ(textAt(senate, 3, 23, 8), "(Senate)");
  EXPECT_EQ(nameRow(senate, 1), "Agriculture, Nutrition, and Forestry");
}

// Alt-Y picks another chamber: rows and heading follow it; leaving the
// choice without picking keeps the list as it was.
TEST_F(CommitteeLists, AltYSwitchesTheRowsWithTheHeading) {
  shipped();
  Recorder term;
  term.key(Enter);                            // Senate
  term.key(Alt('Y')).key(Right).key(Enter);   // House
  term.key(Alt('Y')).key(Esc);                // no choice
  term.key(Esc);
  run(term, [](Kivo1& k) {
    CMAINST(k);
    EXPECT_EQ(k.GLO.BODY.clip(), "H");
  });
  const Screen& house = frameAt(term, 4);     // waiting for the second Alt-Y
  EXPECT_EQ(textAt(house, 3, 23, 8), "(House) ");
  EXPECT_EQ(nameRow(house, 1), "Agriculture");
  EXPECT_EQ(nameRow(house, 2), "Appropriations (House)");
  const Screen& after = frameAt(term, -1);
  EXPECT_EQ(textAt(after, 3, 23, 8), "(House) ");
  EXPECT_EQ(nameRow(after, 1), "Agriculture");
}

// A chamber without committees: the list is empty, so the step that opens a
// committee runs at once for a blank code, whose headings cannot be read
// (two stops), and the membership list of that code opens, empty too: it
// offers the member form, and Esc there leaves the lists.
TEST_F(CommitteeLists, ChamberWithoutCommittees) {
  Recorder term;
  term.key(Right).key(Enter);  // House
  term.key(Enter).key(Enter);  // the two stops: go on
  term.key(Esc);               // the member form offered for the empty list
  run(term, [](Kivo1& k) {
    Fixture f(k);
    f.committee("1A.", "Agriculture", "S");
    const int32_t members = k.MNAMES.file.records();
    CMAINST(k);
    EXPECT_EQ(k.MNAMES.file.records(), members);
    EXPECT_EQ(k.CNAMES.file.records(), 1);
  });
  int stops = 0;
  for (const Screen& s : term.frames)
    if (has(s, "Press Esc to quit program, Enter to continue") && has(s, "RECORD NOT FOUND")) ++stops;
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(term.pending(), 0u);
}

// Committees come with the roster: Ins in the lists of main committees adds
// none, asks nothing and opens no membership list of a blank code (whose
// headings cannot be read, so it stopped twice and offered to end KIVO).
TEST_F(CommitteeLists, InsAddsNoMainCommittee) {
  shipped();
  const std::vector<std::vector<int>> cases = {
      {Enter, Ins, Esc},                                      // Senate, Ins, leave the list
      {Right, Right, Right, Enter, Ins, Esc, Home, Enter, Esc}  // "All", Ins there, back; Senate, leave
  };
  for (const auto& keys : cases) {
    Recorder term;
    for (int key : keys) term.key(key);
    run(term, [](Kivo1& k) {
      const int32_t committees = k.CNAMES.file.records(), memberships = k.M2C2M.file.records();
      CMAINST(k);
      EXPECT_EQ(k.CNAMES.file.records(), committees);
      EXPECT_EQ(k.M2C2M.file.records(), memberships);
    });
    for (const Screen& s : term.frames) {
      EXPECT_FALSE(has(s, "Press Esc to quit program")) << s.dump();
      EXPECT_FALSE(has(s, "Members of")) << s.dump();
      EXPECT_FALSE(has(s, "Tag for a Letter:")) << s.dump();
    }
    EXPECT_EQ(term.pending(), 0u) << keys.size() << " keys";
  }
}

TEST_F(CommitteeLists, SubcommitteesFollowTheirMainCommitteeNeverACommaCommittee) {
  Recorder term;
  term.key(Esc);  // 1A. and its subcommittees
  term.key(Esc);  // the stray one
  run(term, [](Kivo1& k) {
    Fixture f(k);
    f.committee("1A2", "Second sub", "S");
    f.committee("1A.", "Agriculture", "S");
    f.committee("1A1", "First sub", "S", "L");
    f.committee("1B,", "Budget", "S");
    f.committee("1B1", "Stray", "S");
    k.GLO.CCODE = "1A.";
    ZFILLMEM(k);
    SUBCT(k);
    // A main committee coded with "," is not listed, not even first: the
    // list of its family holds only what else shares its first two letters.
    k.GLO.CCODE = "1B,";
    ZFILLMEM(k);
    k.rt.setKeycode(Alt('S'));  // as the key that opens it leaves it
    SUBCT(k);
  });
  // SUBCT's window: row 2, column 2; name at 3, kind at 59, type at 64.
  const Screen& s = frameAt(term, 0);
  EXPECT_EQ(textAt(s, 3, 9, 5), "Main:");
  EXPECT_EQ(CLIP(s.text(3, 15, 55)), CLIP(CENTER("Agriculture", 55)));
  EXPECT_EQ(s.attrAt(3, 15), 0x70);
  struct Row { const char* name; const char* kind; const char* type; } rows[] = {
      {"Agriculture", "Main", "Standing"}, {"First sub", "Sub.", "Select"}, {"Second sub", "Sub.", "Standing"}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(CLIP(s.text(5 + r, 4, 55)), rows[r].name);
    EXPECT_EQ(s.text(5 + r, 60, 4), rows[r].kind);
    EXPECT_EQ(CLIP(s.text(5 + r, 65, 13)), rows[r].type);
  }
  EXPECT_EQ(CLIP(s.text(8, 4, 55)), "");
  EXPECT_EQ(textAt(s, 22, 9, 17), "Enter for Members");
  EXPECT_EQ(s.attrAt(22, 9), 0x71);
  EXPECT_EQ(textAt(s, 22, 48, 6), "Count:");
  EXPECT_EQ(CLIP(s.text(22, 54, 24)), "");  // no number
  // The "1B," family shows its stray subcommittee only.
  const Screen& b = frameAt(term, 1);
  EXPECT_EQ(CLIP(b.text(5, 4, 55)), "Stray");
  EXPECT_EQ(CLIP(b.text(6, 4, 55)), "");
}

}  // namespace
}  // namespace kivo::test
