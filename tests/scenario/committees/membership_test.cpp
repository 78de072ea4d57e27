// The membership lists of a committee, Alt-M, the subcommittee list's Ins
// and Del, and tagging a whole committee.
#include "support/kivo1_fixture.h"

#include "runtime/base/keys.h"
#include "shared/ui/globals.h"

namespace kivo::test {
namespace {

using namespace kivo::key;
using Membership = CommitteeFolder;

// Committees 1A. (with subcommittee 1A1), 1B, (no subcommittees), 1C. with
// 1C1; 1C. itself has no members.  VTJR and NY01 start tagged.
void committees(Kivo1& k) {
  Fixture f(k);
  f.member("ALSR", "Tuberville", "Tommy", "R");
  f.member("NY12", "Nadler", "Jerrold", "D");
  f.member("VTJR", "Sanders", "Bernard", "I", "T");
  f.member("TX07", "Fletcher", "Elizabeth Pannill", "D");
  f.member("NY01", "LaLota", "Nick", "R", "T");
  f.committee("1A.", "Agriculture", "S");
  f.committee("1A1", "Rural Development", "S");
  f.committee("1B,", "Budget", "S");
  f.committee("1C.", "Commerce", "S");
  f.committee("1C1", "Consumer Protection", "S");
  f.seat("1A.", "ALSR", "C");
  f.seat("1A.", "NY12", "R");
  f.seat("1A.", "VTJR");
  f.seat("1A.", "TX07");
  f.seat("1A1", "ALSR");
  f.seat("1A1", "NY12");
  f.seat("1B,", "NY01", "C");
  f.seat("1B,", "TX07");
  f.seat("1C1", "NY12");
}

// Makes the committee current as the committee lists do, and opens a list
// with the key that opened it still the last key.
void open(Kivo1& k, const char* code, void (*list)(Kivo1&)) {
  k.GLO.CCODE = code;
  ZFILLMEM(k);
  k.rt.setKeycode(Enter);
  list(k);
}

std::string tagsOf(Kivo1& k) {
  std::string out;
  for (const char* m : {"ALSR", "NY12", "VTJR", "TX07", "NY01"}) {
    k.MNA.MCODE = m;
    k.MNAMES.file.get(k.MNAMES.MCODEK);
    out += k.MNA.TAG.clip();
  }
  return out;
}

// The first line of each fixture member's notes, " | " between them.
std::string notesOf(Kivo1& k) {
  std::string out;
  for (const char* m : {"ALSR", "NY12", "VTJR", "TX07", "NY01"}) {
    k.MNA.MCODE = m;
    k.MNAMES.file.get(k.MNAMES.MCODEK);
    out += (out.empty() ? "" : " | ") + k.MNAMES.NOTES.LINE[0].clip();
  }
  return out;
}

// The fixture's committees, and how many members and memberships they
// start with.
struct Counts {
  int32_t members = 0, memberships = 0;
  void fill(Kivo1& k) {
    committees(k);
    members = k.MNAMES.file.records();
    memberships = k.M2C2M.file.records();
  }
};

// CMEMBST's window is at row 2, column 3; its member lines start on screen
// row 7 at column 5.
std::string line(const Screen& s, int screenRow, int col = 5) { return CLIP(s.text(screenRow, col, 70)); }

TEST_F(Membership, CommitteeListLinesHeadingsAndCount) {
  Recorder term;
  term.key(Esc);
  run(term, [](Kivo1& k) {
    committees(k);
    open(k, "1A.", CMEMBST);
  });
  const Screen& s = frameAt(term, 0);
  EXPECT_EQ(textAt(s, 3, 33, 10), "Members of");
  EXPECT_EQ(textAt(s, 3, 43, 1), ":");
  EXPECT_EQ(textAt(s, 4, 8, 5), "Main:");
  EXPECT_EQ(s.text(4, 13, 55), CENTER("Agriculture", 55));
  EXPECT_EQ(s.attrAt(4, 13), 0x70);
  EXPECT_EQ(textAt(s, 5, 9, 3), "Sub");
  EXPECT_EQ(s.text(5, 13, 55), CENTER("A subcommittee is not selected", 55));
  EXPECT_EQ(s.attrAt(5, 13), 0x71);
  EXPECT_EQ(line(s, 7), "Chairman    Tuberville     Tommy      a Republican from Alabama");
  EXPECT_EQ(line(s, 8), " Ranking    Nadler         Jerrold    a Democrat from New York");
  EXPECT_EQ(line(s, 9), "            Fletcher       Elizabeth  a Democrat from Texas");
  EXPECT_EQ(line(s, 10), "          \x0F Sanders        Bernard    an Independent from Vermont");
  EXPECT_EQ(line(s, 11), "");
  EXPECT_EQ(s.attrAt(7, 4), 0x70);  // the bar, 72 wide from column 2
  EXPECT_EQ(s.attrAt(7, 75), 0x70);
  EXPECT_EQ(textAt(s, 22, 5, 23), "Alt-S for subcommittees");
  EXPECT_EQ(s.attrAt(22, 5), 0x70);
  EXPECT_EQ(textAt(s, 22, 31, 24), "Alt-T to Tag all members");
  EXPECT_EQ(s.attrAt(22, 31), 0x70);
  EXPECT_EQ(s.attrAt(22, 36), 0x1E);
  EXPECT_EQ(textAt(s, 22, 59, 12), "Alt-U Untags");
  EXPECT_EQ(textAt(s, 22, 74, 3), "  4");
  EXPECT_EQ(s.attrAt(22, 74), 0x71);
  for (int c = 8; c <= 12; ++c) EXPECT_EQ(s.attrAt(21, c), 0x70) << c;
}

TEST_F(Membership, SubcommitteeAndMemberCommitteeListsLayout) {
  Recorder term;
  term.key(Esc).key(Esc).key(Esc);
  run(term, [](Kivo1& k) {
    committees(k);
    open(k, "1A1", SCMEMBST);
    open(k, "1A1", OMEMBT);
    open(k, "1B,", OMEMBT);
  });
  const Screen& sc = frameAt(term, 0);
  EXPECT_EQ(textAt(sc, 3, 37, 11), "Members of:");
  EXPECT_EQ(textAt(sc, 4, 69, 6), "Listed");
  EXPECT_EQ(textAt(sc, 5, 6, 5), "Sub.:");
  EXPECT_EQ(sc.text(5, 12, 55), CENTER("Rural Development", 55));
  EXPECT_EQ(textAt(sc, 7, 5, 41), "Last name   First        Party Body State");
  EXPECT_EQ(line(sc, 9), "            Tuberville     Tommy      a Republican from Alabama");
  EXPECT_EQ(line(sc, 10), "            Nadler         Jerrold    a Democrat from New York");
  EXPECT_EQ(textAt(sc, 22, 63, 10), " Count:  2");
  EXPECT_EQ(sc.attrAt(22, 70), 0x70);

  const Screen& om = frameAt(term, 1);
  EXPECT_EQ(textAt(om, 3, 26, 38), "Members of:          (Listed by State)");
  EXPECT_EQ(CLIP(om.text(5, 11, 60)), CLIP(CENTER("Rural Development", 55)));
  EXPECT_EQ(line(om, 7), "            Tuberville     Tommy      a Republican from Alabama");
  EXPECT_EQ(textAt(om, 21, 5, 39), "Alt-M for members of the Main committee");
  EXPECT_EQ(textAt(om, 21, 46, 30), "Alt-T to Tag all members (  2)");
  EXPECT_EQ(om.attrAt(21, 74), 0x1F);
  EXPECT_EQ(textAt(om, 23, 46, 26), "Alt-U to Untag all members");

  const Screen& ob = frameAt(term, 2);
  EXPECT_EQ(textAt(ob, 21, 5, 39), "Alt-M for members of the Main committee");
  EXPECT_EQ(line(ob, 7), "Chairman  \x0F LaLota         Nick       a Republican from New York");
}

TEST_F(Membership, AltTThenAltTAgainThenAltUActOnThisCommitteeOnly) {
  Filmer term;
  term.key(Alt('T')).key(Alt('T')).key(Alt('U')).key(Esc);
  std::vector<std::string> tags;
  std::string notes;
  run(term, [&](Kivo1& k) {
    committees(k);
    // Each member with notes of its own, which the tagging keeps.
    for (const char* m : {"ALSR", "NY12", "VTJR", "TX07", "NY01"}) {
      k.MNA.MCODE = m;
      k.MNAMES.file.get(k.MNAMES.MCODEK);
      k.MNAMES.NOTES.LINE[0] = std::string("notes of ") + m;
      k.MNAMES.file.put();
    }
    tags.push_back(tagsOf(k));
    open(k, "1A.", CMEMBST);
    tags.push_back(tagsOf(k));
    notes = notesOf(k);
  });
  // ALSR NY12 VTJR TX07 NY01: NY01 sits on 1B, only and keeps its tag.
  EXPECT_EQ(tags[0], "NNTNT");
  EXPECT_EQ(tags[1], "NNNNT");
  EXPECT_EQ(notes, "notes of ALSR | notes of NY12 | notes of VTJR | notes of TX07 | notes of NY01");
  // The mass-tag window (row 10, column 28) with its counter at column 19
  // (where the count's leading blank covers the last dot of the untagging
  // text): 3 members tagged, then 0, then 4 untagged.
  std::vector<std::string> counts;
  for (const Screen& s : term.shots)
    if (textAt(s, 12, 32, 14).find("agging all..") != std::string::npos)
      counts.push_back(textAt(s, 12, 32, 14) + "|" + textAt(s, 12, 46, 4) + "|" + textAt(s, 13, 46, 4));
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(counts.back(), "UNagging all..|   4|1A. ");
  EXPECT_NE(std::find(counts.begin(), counts.end(), "tagging all...|   3|1A. "), counts.end());
  EXPECT_NE(std::find(counts.begin(), counts.end(), "tagging all...|   0|1A. "), counts.end());
  // The list shows the new marks: after the first Alt-T every line has one.
  const Screen& tagged = frameAt(term, 1);
  for (int r = 7; r <= 10; ++r) EXPECT_EQ(uint8_t(tagged.at(r, 15).ch), 0x0F) << r;
  for (const Screen& s : term.shots) {
    if (has(s, "UNagging all..")) {
      EXPECT_TRUE(framed(s, 10, 28, 7, 27, Frame::Block));
    }
  }
}

// Alt-S opens the subcommittees; a visit to one makes it the current
// committee, yet the list's Alt-T still tags the committee it shows, and
// its headings are its own again.
TEST_F(Membership, TaggingAfterAVisitToASubcommitteeTagsTheListedCommittee) {
  Filmer term;
  term.key(Alt('S'));            // SUBCT: 1A., 1A1
  term.key(Down).key(Enter);     // the members of 1A1
  term.key(Esc).key(Esc);        // back to SUBCT, back to CMEMBST
  term.key(Alt('T')).key(Esc);
  std::string after;
  run(term, [&](Kivo1& k) {
    committees(k);
    open(k, "1A.", CMEMBST);
    after = tagsOf(k);
  });
  EXPECT_EQ(after, "TTTTT");  // ALSR NY12 VTJR TX07 (NY01 was tagged already)
  const Screen& back = frameAt(term, -2);  // waiting for Alt-T
  EXPECT_EQ(back.text(5, 13, 55), CENTER("A subcommittee is not selected", 55));
  EXPECT_EQ(textAt(back, 22, 5, 23), "Alt-S for subcommittees");
  const Screen* win = nullptr;
  for (const Screen& s : term.shots)
    if (has(s, "tagging all...")) win = &s;
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(textAt(*win, 13, 46, 4), "1A. ");
  EXPECT_EQ(textAt(*win, 12, 46, 4), "   3");
}

TEST_F(Membership, AltMOpensTheMainCommitteeOfASubcommitteeOnly) {
  Recorder term;
  term.key(Alt('M')).key(Esc).key(Esc);  // 1A1: the members of 1A.
  term.key(Alt('M')).key(Esc);           // 1A.: nothing new
  term.key(Alt('M')).key(Esc).key(Esc);  // 1B,: the same committee again
  term.key(Alt('M')).key(Esc);           // 1C1: 1C. has no members
  int32_t memberships = 0, members = 0;
  std::string tags;
  run(term, [&](Kivo1& k) {
    committees(k);
    memberships = k.M2C2M.file.records();
    members = k.MNAMES.file.records();
    tags = tagsOf(k);
    open(k, "1A1", OMEMBT);
    open(k, "1A.", OMEMBT);
    open(k, "1B,", OMEMBT);
    open(k, "1C1", OMEMBT);
    EXPECT_EQ(k.M2C2M.file.records(), memberships);
    EXPECT_EQ(k.MNAMES.file.records(), members);
    EXPECT_EQ(tagsOf(k), tags);
  });
  ASSERT_EQ(term.frames.size(), 10u);
  // OMEMBT2: row 2 "Main:", row 3 "Sub:" with the text, lines at column 4.
  const Screen& main = frameAt(term, 1);
  EXPECT_EQ(textAt(main, 3, 6, 5), "Main:");
  EXPECT_EQ(main.text(3, 12, 55), CENTER("Agriculture", 55));
  EXPECT_EQ(textAt(main, 4, 7, 4), "Sub:");
  EXPECT_EQ(textAt(main, 4, 12, 25), "(Main committee selected)");
  EXPECT_EQ(textAt(main, 3, 69, 6), "Listed");
  EXPECT_EQ(line(main, 6, 6), "Chairman    Tuberville     Tommy      a Republican from Alabama");
  EXPECT_EQ(line(main, 9, 6), "          \x0F Sanders        Bernard    an Independent from Vermont");
  EXPECT_EQ(textAt(main, 23, 47, 30), "Alt-U to Untag all membs.(  4)");
  EXPECT_EQ(textAt(main, 21, 47, 24), "Alt-T to Tag all members");
  // Back in OMEMBT of 1A1.
  EXPECT_EQ(line(frameAt(term, 2), 7), "            Tuberville     Tommy      a Republican from Alabama");
  EXPECT_EQ(textAt(frameAt(term, 2), 21, 46, 30), "Alt-T to Tag all members (  2)");
  // 1A.: Alt-M shows nothing new, the next key goes to the same list.
  EXPECT_EQ(textAt(frameAt(term, 4), 21, 5, 14), "Main committee");
  EXPECT_EQ(frameAt(term, 4).rowText(7), frameAt(term, 3).rowText(7));
  // 1B,: OMEMBT2 on the same committee.
  EXPECT_EQ(line(frameAt(term, 6), 6, 6), "Chairman  \x0F LaLota         Nick       a Republican from New York");
  EXPECT_EQ(textAt(frameAt(term, 6), 3, 12, 55), CENTER("Budget", 55));
  // 1C1: the main committee's list closes at once, OMEMBT stays.
  EXPECT_EQ(line(frameAt(term, 9), 7), "            Nadler         Jerrold    a Democrat from New York");
}

// A membership whose member is gone shows its code; tagging passes it over.
TEST_F(Membership, MissingMemberLineAndTaggingPassesItOver) {
  Filmer term;
  term.key(Alt('T')).key(Esc);
  run(term, [&](Kivo1& k) {
    committees(k);
    Fixture f(k);
    f.seat("1B,", "ZZ99", "R");
    open(k, "1B,", CMEMBST);
  });
  const Screen& s = frameAt(term, 0);
  EXPECT_EQ(line(s, 8), "            Fletcher       Elizabeth  a Democrat from Texas");
  EXPECT_EQ(line(s, 9), " Ranking    ZZ99           (no member record for this code)");
  EXPECT_EQ(textAt(s, 22, 74, 3), "  3");
  const Screen* win = nullptr;
  for (const Screen& sh : term.shots)
    if (has(sh, "tagging all...")) win = &sh;
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(textAt(*win, 12, 46, 4), "   1");  // TX07 only: NY01 was tagged
}

// Ins adds nothing to the subcommittee list; Del asks, and Enter deletes the
// subcommittee with its memberships; Esc keeps it; the main committee at the
// head of the list is not deleted.
// A committee without members shows a notice in its list instead of a
// blank member form; a key other than Esc and Ins beeps, Ins opens the form
// for a new member and comes back to the notice, Esc goes back.  Nothing
// is added.
TEST_F(Membership, EmptyCommitteeSaysSoAndEscGoesBack) {
  for (auto list : {CMEMBST, SCMEMBST}) {
    folder.clear();
    Recorder term;
    term.key('x').key(Ins).key(Esc).key(Esc);  // a beep; the form, left; the list, left
    Counts at;
    run(term, [&](Kivo1& k) {
      at.fill(k);
      open(k, "1C.", list);
      EXPECT_EQ(k.MNAMES.file.records(), at.members);
      EXPECT_EQ(k.M2C2M.file.records(), at.memberships);
    });
    EXPECT_EQ(term.pending(), 0u);
    ASSERT_GE(term.frames.size(), 3u);
    const Screen& notice = term.frames[0];
    EXPECT_TRUE(has(notice, "No members are listed for this committee. Esc goes back.")) << notice.dump();
    EXPECT_FALSE(has(notice, "Tag for a Letter:"));
    EXPECT_EQ(term.frames[1].beeps(), 1);
    EXPECT_TRUE(has(term.frames[2], "Tag for a Letter:")) << term.frames[2].dump();  // Ins: the member form
    EXPECT_TRUE(has(term.frames[3], "No members are listed for this committee."));   // back to the notice
  }
}

TEST_F(Membership, SubcommitteeListInsAndDel) {
  Recorder term;
  term.key(Ins);
  term.key(Down).key(Del).key(Esc);    // asked, kept
  term.key(Del).key(Enter);            // asked, deleted
  term.key(Up).key(Del);               // the main committee: a beep
  term.key(Esc);
  int32_t committeesBefore = 0;
  run(term, [&](Kivo1& k) {
    committees(k);
    committeesBefore = k.CNAMES.file.records();
    open(k, "1A.", SUBCT);
    EXPECT_EQ(k.CNAMES.file.records(), committeesBefore - 1);
    k.CNA.CCODE = "1A1";
    k.CNAMES.file.get(k.CNAMES.CCODEK);
    EXPECT_NE(ERRORCODE(), 0);
    k.CNA.CCODE = "1A.";
    k.CNAMES.file.get(k.CNAMES.CCODEK);
    EXPECT_EQ(ERRORCODE(), 0);
    // No membership of 1A1 is left; those of 1A. are all there.
    int sub = 0, main = 0;
    k.M2C2M.file.set(k.M2C2M.CCODEK);
    for (k.M2C2M.file.next(); ERRORCODE() == 0; k.M2C2M.file.next()) {
      if (k.M2C.CCODE == "1A1") ++sub;
      if (k.M2C.CCODE == "1A.") ++main;
    }
    EXPECT_EQ(sub, 0);
    EXPECT_EQ(main, 4);
    EXPECT_EQ(k.GLO.CCODE.clip(), "1A.");  // the main committee is current again
  });
  const Screen* ask = firstFrameWith(term.frames, 11, "Delete this subcommittee");
  ASSERT_NE(ask, nullptr);
  EXPECT_TRUE(has(*ask, "Rural Development"));
  EXPECT_TRUE(has(*ask, "Enter deletes it"));
  EXPECT_TRUE(has(*ask, "Esc keeps it"));
  // After the delete the list holds the main committee alone.
  const Screen& after = frameAt(term, -2);
  EXPECT_EQ(CLIP(after.text(5, 4, 55)), "Agriculture");
  EXPECT_EQ(CLIP(after.text(6, 4, 55)), "");
  EXPECT_EQ(term.pending(), 0u);
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// Keys that store a new member from the member form: its name, code, body,
// party, state and sex are given in the notes form (Alt-N), which stores
// it; the member form then stores what it shows.
void addMember(Recorder& term, const char* last, const char* code) {
  term.key(Alt('N'));
  term.type(last).key(Enter).type("Ann").key(Enter);
  term.type(code);                                   // completes when full
  term.key('H').key('D').type(std::string(code, 2)).key('F');
  term.key(CtrlEnter);                               // the notes form stores
  term.key(CtrlEnter);                               // the member form stores
}

// The member form from the committee list: after a change the count stays;
// a delete takes the member with its memberships, so the line goes and the
// count goes down; a member added here sits on no committee, so the count
// does not go up.
TEST_F(Membership, CountFollowsTheMembershipsThroughTheMemberForm) {
  Recorder term;
  term.key(Enter).key(CtrlEnter);          // change Tuberville, unchanged
  term.key(Down).key(Del).key(Enter);      // delete Nadler
  term.key(Ins);                           // a new member
  addMember(term, "Newman", "NY05");
  term.key(Esc);
  int32_t members = 0, memberships = 0;
  run(term, [&](Kivo1& k) {
    committees(k);
    members = k.MNAMES.file.records();
    memberships = k.M2C2M.file.records();
    open(k, "1A.", CMEMBST);
    EXPECT_EQ(k.MNAMES.file.records(), members);          // one gone, one added
    k.MNA.MCODE = "NY05";
    k.MNAMES.file.get(k.MNAMES.MCODEK);
    EXPECT_EQ(k.MNA.LNAME.clip(), "Newman");
    EXPECT_EQ(k.M2C2M.file.records(), memberships - 3);   // Nadler sat on three
  });
  const Screen& changed = frameAt(term, 2);  // waiting for Down
  EXPECT_EQ(textAt(changed, 22, 74, 3), "  4");
  const Screen& deleted = frameAt(term, 5);  // waiting for Ins
  EXPECT_EQ(textAt(deleted, 22, 74, 3), "  3");
  EXPECT_EQ(line(deleted, 8), "            Fletcher       Elizabeth  a Democrat from Texas");
  const Screen& added = frameAt(term, -1);
  EXPECT_EQ(textAt(added, 22, 74, 3), "  3");
  EXPECT_EQ(line(added, 10), "");
  EXPECT_EQ(term.pending(), 0u);
}

// A member stored unchanged from a committee of more members than a page
// holds: the page is built again from that member, which is the top row and
// highlighted, as before the form (the count of the committee's members,
// taken again after the form, must not move the list to another member).
TEST_F(Membership, AStoredMemberKeepsItsPlaceInALongCommittee) {
  struct Case {
    int downs;
    const char* top;
  } cases[] = {{0, "Member01"}, {3, "Member04"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    Recorder term;
    for (int i = 0; i < c.downs; ++i) term.key(Down);
    term.key(Enter).key(CtrlEnter).key(Esc);
    run(term, [&](Kivo1& k) {
      if (k.MNAMES.file.records() == 0) {  // the folder is the test's: the second case finds them there
        Fixture f(k);
        f.committee("1A.", "Agriculture", "S");
        f.committee("1B,", "Budget", "S");
        f.committee("1C.", "Commerce", "S");
        for (int i = 1; i <= 20; ++i) {
          const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
          f.member(("TX" + n).c_str(), ("Member" + n).c_str(), "Ann", "D");
          f.seat("1A.", ("TX" + n).c_str());  // another committee's memberships on either side in the key
          f.seat("1B,", ("TX" + n).c_str());
          f.seat("1C.", ("TX" + n).c_str());
        }
      }
      open(k, "1B,", CMEMBST);
    });
    const Screen& before = frameAt(term, c.downs);  // waiting for Enter
    const Screen& after = frameAt(term, c.downs + 2);  // waiting for Esc
    EXPECT_NE(line(before, 7 + c.downs).find(c.top), std::string::npos) << line(before, 7 + c.downs);
    EXPECT_EQ(before.attrAt(7 + c.downs, 4), 0x70);
    EXPECT_NE(line(after, 7).find(c.top), std::string::npos) << line(after, 7);
    EXPECT_EQ(after.attrAt(7, 4), 0x70) << "the bar is on the stored member";
    EXPECT_EQ(textAt(after, 22, 74, 3), " 20");
  }
}

// A committee without members, opened from the committee list: the notice,
// then Ins stores a member from the form (who sits on no committee), the
// notice comes back, not another blank form, and Esc ends it.
TEST_F(Membership, EmptyCommitteeInsAddsAMemberAndEscEndsTheNotice) {
  Recorder term;
  term.key(Ins);
  addMember(term, "Newman", "NY05");  // stored from the form
  term.key(Esc);                      // the notice again: leave
  int32_t members = 0, memberships = 0;
  run(term, [&](Kivo1& k) {
    committees(k);
    members = k.MNAMES.file.records();
    memberships = k.M2C2M.file.records();
    k.CNA.CCODE = "1C.";
    k.CNAMES.file.get(k.CNAMES.CCODEK);
    k.ACTION = ui::kChange;
    k.rt.setKeycode(Enter);
    NGETCC(k);
    EXPECT_EQ(k.ACTION, ui::kChange);
    EXPECT_EQ(k.GLO.CCODE.clip(), "1C.");
    EXPECT_EQ(k.MNAMES.file.records(), members + 1);
    EXPECT_EQ(k.M2C2M.file.records(), memberships);
  });
  int forms = 0;
  for (const Screen& s : term.frames) forms += has(s, "Tag for a Letter:") && !has(s, "Member notes");
  EXPECT_GE(forms, 1);
  EXPECT_TRUE(has(frameAt(term, -1), "No members are listed for this committee.")) << frameAt(term, -1).dump();
  EXPECT_EQ(term.pending(), 0u);
}

}  // namespace
}  // namespace kivo::test
