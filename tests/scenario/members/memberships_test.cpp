// A member's memberships in the headless terminal: the member's committees,
// the member form from a committee's list, and what deleting a member or
// changing its code does to its memberships in the files.
#include "fixture.h"

namespace kivo::test {
namespace {

using Memberships = MemberFolder;

// Del in a list asks on the form's notice line; Enter deletes the member
// and its memberships, Esc keeps both.
TEST_F(Memberships, DeleteFromTheListTakesTheMembershipsAlong) {
  for (bool confirm : {true, false}) {
    fresh();
    Recorder term;
    term.type("schu").key(Del).key(confirm ? Enter : Esc).key(Esc);
    bool member = true;
    std::vector<std::string> his, others;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      BYNAMET(k);
      member = memberOf(k, "NYSR");
      his = committeesOf(k, "NYSR");
      others = committeesOf(k, "ALSR");
    });
    EXPECT_EQ(term.pending(), 0u);
    const Screen& asked = term.frames.at(5);
    EXPECT_TRUE(has(asked, "Enter deletes the member with all committee memberships, Esc keeps them")) << asked.dump();
    EXPECT_EQ(member, !confirm);
    const std::vector<std::string> kept = {"1A.", "1A1", "2B,"};
    EXPECT_EQ(his, confirm ? std::vector<std::string>() : kept);
    EXPECT_EQ(others, std::vector<std::string>{"1A."});  // another member's stays
    if (confirm) {
      EXPECT_FALSE(has(term.frames.at(6), "Schumer"));
    }
  }
}

// The member's committees: the count, kinds, names and types; Del asks and
// removes the membership; the count goes down.
TEST_F(Memberships, MembersCommitteesWithCountAndKinds) {
  Recorder term;
  term.key(Alt('C')).keys({Down, Del, Enter}).keys({Esc, Esc});
  std::vector<std::string> his;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    openForm(k, "NYSR", ui::kChange);
    his = committeesOf(k, "NYSR");
  });
  EXPECT_EQ(term.pending(), 0u);
  const Screen& s = term.frames.at(1);
  const Win w = kCommittees;
  EXPECT_TRUE(framed(s, 2, 1, 23, 80, Frame::Double, true));
  EXPECT_EQ(w.text(s, 2, 9, 6), "Member");
  EXPECT_EQ(w.text(s, 2, 17, 7), "Schumer");
  EXPECT_EQ(w.attr(s, 2, 17), 0x71);
  EXPECT_EQ(w.text(s, 2, 32, 7), "Charles");
  EXPECT_EQ(w.text(s, 3, 9, 60), CENTER("Senator Schumer is a Democrat from New York.", 60));
  EXPECT_EQ(w.attr(s, 3, 9), 0x70);
  struct Row { const char* kind; const char* name; const char* type; } rows[] = {
      {"(Main)", "Agriculture, Nutrition, and Forestry", "Standing"},
      {"(Sub.)", "Commodities, Risk Management, and Trade", "Standing"},
      {"(Main)", "Intelligence (Senate)", "Select"},  // a main committee without subcommittees
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.text(s, 5 + i, 3, 6), rows[i].kind) << i;
    EXPECT_EQ(w.text(s, 5 + i, 10, int(strlen(rows[i].name))), rows[i].name) << i;
    EXPECT_EQ(w.text(s, 5 + i, 66, int(strlen(rows[i].type))), rows[i].type) << i;
  }
  EXPECT_EQ(w.text(s, 22, 6, 5), "Enter");
  EXPECT_EQ(w.attr(s, 22, 6), 0x70);
  EXPECT_EQ(w.text(s, 22, 11, 47), " for other members of the highlighted committee");
  EXPECT_EQ(w.text(s, 22, 63, 10), "Count:   3");
  EXPECT_EQ(w.attr(s, 22, 70), 0x70);
  // Del asks in a window of its own; Enter removes the membership.
  EXPECT_TRUE(has(term.frames.at(3), "Enter removes it, Esc keeps it"));
  EXPECT_EQ(w.text(term.frames.at(4), 22, 63, 10), "Count:   2");
  EXPECT_EQ(his, (std::vector<std::string>{"1A.", "2B,"}));
}

// Mend: the member's committees add no membership.  A member without any
// shows the count 0 and waits for Esc; Ins and Enter change nothing.
TEST_F(Memberships, MemberWithoutCommitteesAddsNone) {
  Recorder term;
  // Alt-C: the empty list with its notice; Ins closes the notice as any
  // key does, and adds nothing; Esc leaves the member form.
  term.key(Alt('C')).key(Ins).key(Esc);
  int32_t before = 0, after = 0;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    before = membershipCount(k);
    openForm(k, "TX02", ui::kChange);
    after = membershipCount(k);
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(after, before);
  ASSERT_EQ(term.frames.size(), 3u);
  const Screen& s = term.frames[1];
  EXPECT_EQ(kCommittees.text(s, 22, 63, 10), "Count:   0");
  EXPECT_EQ(kCommittees.text(s, 2, 17, 8), "Crenshaw");
  // The empty list says why it is empty and how to leave it.
  EXPECT_NE(kCommittees.text(s, 5, 3, 76).find("sits on no committee"), std::string::npos);
  EXPECT_NE(kCommittees.text(s, 5, 3, 76).find("Any key goes back."), std::string::npos);
  EXPECT_FALSE(has(term.frames[2], "sits on no committee"));  // back in the member form
}

// Mend: a membership whose member record is missing.  The member form from
// a committee list says so and stores nothing; a failed read by code leaves
// nothing of the member read before, so no write can land on it.
TEST_F(Memberships, MissingMemberOfAMembership) {
  Recorder term;
  term.key(Enter);
  int16_t action = -1;
  std::string title, lastAfterRead;
  int putError = 0;
  data::MNA_RECORD schumer{}, after{};
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    ASSERT_TRUE(memberOf(k, "NYSR"));
    schumer = k.MNA;
    k.M2C.CCODE = "1A.";
    k.M2C.MCODE = "ZZ99";
    k.ACTION = ui::kChange;
    EDITMCFC(k);
    action = k.ACTION;
    EXPECT_FALSE(readMemberByCode(k, "ZZ99"));
    lastAfterRead = k.MNA.LNAME.clip();
    k.MNAMES.file.put();
    putError = ERRORCODE();
    memberOf(k, "NYSR");
    after = k.MNA;
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_TRUE(has(term.frames.at(0), "No member has the code ZZ99.")) << term.frames.at(0).dump();
  EXPECT_EQ(action, ui::kChange);  // not stored
  EXPECT_EQ(lastAfterRead, "");
  EXPECT_NE(putError, 0);
  EXPECT_EQ(std::memcmp(&schumer, &after, sizeof schumer), 0);
  EXPECT_EQ(missingMemberText("ZZ99"), "ZZ99  (no member record for this code)");
}

// Fault found: the member's committees, and the committee's members behind
// Enter there, read other members and memberships into the buffers the
// member form edits.  What was typed before Alt-C is still there afterwards
// and is stored on the member's own record, not on the member read last.
TEST_F(Memberships, TypedValuesSurviveTheCommitteesList) {
  Recorder term;
  term.key(Enter);  // the tag menu
  clearEntry(term, 9);
  term.type("Chas").key(Alt('C')).key(Enter);  // the members of the first committee
  term.keys({Esc, Esc}).key(CtrlEnter);        // back in the member form: store
  std::string nick, other;
  int16_t action = -1;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    f.seat("1A.", "TX02");  // read after Schumer in that committee's list
    openForm(k, "NYSR", ui::kChange);
    action = k.ACTION;
    memberOf(k, "NYSR");
    nick = k.MNA.NICK.clip();
    memberOf(k, "ALSR");
    other = k.MNA.LNAME.clip();
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(action, ui::kDone);
  EXPECT_EQ(nick, "Chas");
  EXPECT_EQ(other, "Tuberville");
  for (const Screen& s : term.frames) EXPECT_FALSE(has(s, "Press Esc to quit program")) << s.dump();
  // The committee's members were shown, Schumer among them.
  const Screen& members = term.frames.at(size_t(term.frames.size() - 3));
  EXPECT_TRUE(has(members, "Members of:")) << members.dump();
  EXPECT_TRUE(has(members, "Schumer")) << members.dump();
  EXPECT_TRUE(has(members, "Crenshaw")) << members.dump();
}

// The member form opened from a committee's membership list: deleting the
// member there takes its memberships along, so its line leaves the list and
// the count goes down; after a visit to the member's committees and back,
// storing the form comes back to the same membership line.
TEST_F(Memberships, MemberFormFromACommitteeList) {
  struct Case { const char* what; std::vector<int> keys; int count; bool schumer; } cases[] = {
      {"delete", {Down, Del, Enter}, 1, false},
      {"committees and store", {Down, Enter, Alt('C'), Esc, CtrlEnter}, 2, true},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    for (int key : c.keys) term.key(key);
    term.key(Esc);
    std::vector<std::string> his;
    bool member = false;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      k.GLO.CCODE = "1A.";
      ZFILLMEM(k);
      CMEMBST(k);
      member = memberOf(k, "NYSR");
      his = committeesOf(k, "NYSR");
    });
    EXPECT_EQ(term.pending(), 0u) << c.what;
    EXPECT_EQ(member, c.schumer) << c.what;
    EXPECT_EQ(his.empty(), !c.schumer) << c.what;
    const Screen& s = term.frames.back();  // the list again, at the last Esc
    EXPECT_EQ(s.text(2 + 20, 3 + 71, 3), FORMAT(c.count, "@n3")) << c.what << s.dump();
    EXPECT_EQ(has(s, "Schumer"), c.schumer) << c.what;
    if (c.schumer) {
      EXPECT_EQ(s.attrAt(2 + 6, 3 + 2), 0x70) << c.what << s.dump();  // the bar on Schumer's line, the second
    }
    for (const Screen& f : term.frames) EXPECT_FALSE(has(f, "Press Esc to quit program")) << c.what << f.dump();
  }
}

// From the member form to the member's committees and a committee's
// members, where Alt-T tags the whole committee: back in the member form
// the member's new tag is kept along with what was typed, unless the tag
// was itself changed in the form before.
TEST_F(Memberships, TagFromTheCommitteeListSurvivesTheMemberForm) {
  struct Case { const char* what; int tagKey; int massKey; const char* tag; } cases[] = {
      {"tagged through the committee", Enter, Alt('T'), "T"},
      {"tag chosen in the form wins", 't', Alt('U'), "T"},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    term.key(c.tagKey);  // the tag menu: kept, or "Tag" chosen
    term.type("Tom").key(Alt('C')).key(Enter);  // the nickname; the members of the first committee
    term.key(c.massKey).keys({Esc, Esc}).key(CtrlEnter);
    std::string tag, nick, other;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      openForm(k, "ALSR", ui::kChange);
      memberOf(k, "ALSR");
      tag = k.MNA.TAG.str();
      nick = k.MNA.NICK.clip();
      memberOf(k, "NYSR");
      other = k.MNA.TAG.str();
    });
    EXPECT_EQ(term.pending(), 0u) << c.what;
    EXPECT_EQ(tag, c.tag) << c.what;
    EXPECT_EQ(nick, "Tom") << c.what;
    EXPECT_EQ(other, c.massKey == Alt('T') ? "T" : "N") << c.what;  // the committee's other member
  }
}

// A member code changed in the notes form takes the member's memberships
// along, so that the member's committees stay the member's.
TEST_F(Memberships, ChangedMemberCodeKeepsTheCommittees) {
  Recorder term;
  term.key(Alt('N')).keys({Enter, Enter});
  clearEntry(term, 4);
  term.type("ny99").key(CtrlEnter).key(Esc);
  std::vector<std::string> now, before;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    openForm(k, "NYSR", ui::kChange);
    now = committeesOf(k, "NY99");
    before = committeesOf(k, "NYSR");
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(now, (std::vector<std::string>{"1A.", "1A1", "2B,"}));
  EXPECT_TRUE(before.empty());
}

// Keys ignore case, and so does every walk over one member's or one
// committee's memberships: Schumer's membership of 1A. stored with the code
// in small letters ("nysr", as a hand-typed or loaded record may have it)
// is his like the others.  It is the first of his in key order, where a
// walk that compared the code byte for byte stopped at once.
void smallLetters(Kivo1& k) {
  k.M2C2M.file.clear();
  k.M2C.CCODE = "1A.";
  k.M2C.MCODE = "NYSR";
  k.M2C2M.file.get(k.M2C2M.CCODEK);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  k.M2C.MCODE = "nysr";
  k.M2C2M.file.put();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

TEST_F(Memberships, OneInSmallLettersIsListedAndCountedAmongTheMembersCommittees) {
  Recorder term;
  term.key(Alt('C')).keys({Esc, Esc});
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    smallLetters(k);
    openForm(k, "NYSR", ui::kChange);
  });
  EXPECT_EQ(term.pending(), 0u);
  const Screen& s = term.frames.at(1);
  EXPECT_EQ(kCommittees.text(s, 22, 63, 10), "Count:   3") << s.dump();
  EXPECT_FALSE(has(s, "sits on no committee")) << s.dump();
  EXPECT_EQ(kCommittees.text(s, 5, 10, 11), "Agriculture") << s.dump();
  EXPECT_EQ(kCommittees.text(s, 7, 10, 12), "Intelligence") << s.dump();
}

TEST_F(Memberships, OneInSmallLettersGoesWithTheDeletedMember) {
  Recorder term;
  term.type("schu").key(Del).key(Enter).key(Esc);
  int before = 0, after = 0;
  std::vector<std::string> others;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    smallLetters(k);
    before = membershipCount(k);
    BYNAMET(k);
    after = membershipCount(k);
    others = committeesOf(k, "ALSR");
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(before, 4);
  EXPECT_EQ(after, 1) << "all three of Schumer's memberships are deleted with him";
  EXPECT_EQ(others, std::vector<std::string>{"1A."});
}

TEST_F(Memberships, OneInSmallLettersFollowsAChangedMemberCode) {
  Recorder term;
  term.key(Alt('N')).keys({Enter, Enter});
  clearEntry(term, 4);
  term.type("ny99").key(CtrlEnter).key(Esc);
  std::vector<std::string> now;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    smallLetters(k);
    openForm(k, "NYSR", ui::kChange);
    now = committeesOf(k, "NY99");
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(now, (std::vector<std::string>{"1A.", "1A1", "2B,"}));
}

// The committee's side: the membership list counts and shows it, and
// untagging the committee untags Schumer through it.
TEST_F(Memberships, OneInSmallLettersIsCountedAndRetaggedWithItsCommittee) {
  Recorder term;
  term.key(Esc);
  int untagged = -1;
  std::string tag;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    smallLetters(k);
    k.GLO.CCODE = "1A.";
    ZFILLMEM(k);
    CMEMBST(k);
    untagged = ZUTAGEM(k, Str<4>("1A."));
    memberOf(k, "NYSR");
    tag = k.MNA.TAG.clip();
  });
  EXPECT_EQ(term.pending(), 0u);
  const Screen& s = term.frames.at(0);
  EXPECT_EQ(s.text(2 + 20, 3 + 71, 3), "  2") << s.dump();
  EXPECT_TRUE(has(s, "Schumer")) << s.dump();
  EXPECT_EQ(untagged, 1);
  EXPECT_EQ(tag, "N");
}

}  // namespace
}  // namespace kivo::test
