// The member form, the member's committees and the notes form in the
// headless terminal, with what they leave in the files.
#include "fixture.h"

namespace kivo::test {
namespace {

using Forms = MemberFolder;

// Opens the member form on a member, as a list does.
void openForm(Kivo1& k, const char* mcode, int16_t action, void (*form)(Kivo1&) = EDITMCF) {
  ASSERT_TRUE(readMemberByCode(k, mcode)) << mcode;
  if (form == EDITMCFC) {
    k.M2C.CCODE = "1A.";
    k.M2C.MCODE = mcode;
  }
  k.ACTION = action;
  form(k);
}

TEST_F(Forms, TitleSentencesAndPartyTexts) {
  struct Case { const char* mcode; const char* title; const char* party; const char* body; } cases[] = {
      {"ALSR", "Senator Tuberville is a Republican from Alabama.", "Rep.", "Senate"},
      {"TX02", "Congressman Crenshaw is a Republican from Texas.", "Rep.", "House "},
      {"NY14", "Congressman Ocasio-Cortez is a Democrat from New York.", "Dem.", "House "},
      // An independent is called a Democrat, as the form has no other word.
      {"VTJR", "Senator Sanders is a Democrat from Vermont.", "Dem.", "Senate"},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    term.key(Esc);
    std::string global;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      openForm(k, c.mcode, ui::kChange);
      global = k.GLO.TITLE.str();
    });
    EXPECT_EQ(global, CENTER(c.title, 60));
    const Screen& s = term.frames.at(0);
    EXPECT_EQ(kForm.text(s, 2, 9, 60), CENTER(c.title, 60)) << c.mcode;
    EXPECT_EQ(kForm.text(s, 7, 57, 4), c.party) << c.mcode;
    EXPECT_EQ(kForm.text(s, 7, 41, 6), c.body) << c.mcode;
  }
}

// Every display and entry field of both layouts at its place.
TEST_F(Forms, FieldsOfBothLayouts) {
  for (auto form : {EDITMCF, EDITMCFC}) {
    fresh();
    Recorder term;
    term.key(Esc);
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      openForm(k, "NYSR", ui::kChange, form);
    });
    const bool c = form == EDITMCFC;
    const Win w = c ? kFormC : kForm;
    const int d = c ? -1 : 0;
    const Screen& s = term.frames.at(0);
    EXPECT_TRUE(framed(s, 2, c ? 4 : 3, 22, c ? 74 : 76, Frame::Double)) << s.dump();
    struct Cell { int row, col; std::string text; int attr; } cells[] = {
        {4, 4 + d, c ? "Tag for a Letter:" : "Tag for a letter:", 0x1E},
        {4, 22 + d, "T", -1},
        {4, 28 + d, "Tag", 0x70},
        {5, 11 + d, "Schumer      ", 0x1F},
        {5, 25 + d, "Charles       ", 0x1F},
        {5, 40 + d, "--", 0x1E},
        {5, 43 + d, "Chuck", -1},
        {6, 11 + d, "(Last)        (First)           (Nick name)", 0x1E},
        {7, 17 + d, "224-", -1},
        {7, 21 + d, "6542", -1},
        {7, 26 + d, "(202)   Body :", 0x1E},
        {7, 41 + d, "Senate ", -1},
        {7, 49 + d, "Party :", 0x1E},
        {7, 57 + d, "Dem.", -1},
        {7, 64 + d, "State :", 0x1E},
        {7, 72 + d, "NY", -1},
        {9, 6 + d, "Former occupation :", 0x1E},
        {9, 66 + d, "district", 0x1E},
        {10, 12 + d, "Wife's name :", 0x1E},
        {10, 66 + d, "or SR/JR", 0x1E},
        {11, 62 + d, "state", 0x1E},
        {c ? 12 : 12, c ? 8 : 5, "Sex :", 0x1E},
        {12, c ? 13 : 10, "M", -1},
        {12, c ? 24 : 25, "Race :", 0x1E},
        {13, c ? 55 : 58, c ? "Member code :" : "Member code:", 0x1E},
        {13, c ? 69 : 70, "NYSR", -1},
        {14, 5 + d, "Staff: Admin :", 0x1E},
        {17, 12 + d, "Appts :", 0x1E},
        {19, 6 + d, "Address:", 0x1E},
        {19, 15 + d, "322 ", -1},
        {19, 20 + d, "Hart Senate Office Building", -1},
        {19, 61 + d, "20510", -1},
        {19, 66 + d, "-", 0x1E},
        {19, 67 + d, "4701", -1},
        {21, 4 + d, "Alt-C", 0x70},
        {21, 9 + d, " for member's committees ", 0x1E},
        {21, 36 + d, "Alt-N", 0x70},
        {21, 41 + d, " for notes", 0x1E},
        {21, 52 + d, "on member", 0x1E},
        {21, 65 + d, "Esc", 0x70},
        {21, 68 + d, " Exits", 0x1E},
    };
    for (const auto& cell : cells) {
      EXPECT_EQ(w.text(s, cell.row, cell.col, int(cell.text.size())), cell.text) << cell.row << "," << cell.col;
      if (cell.attr >= 0) {
        EXPECT_EQ(w.attr(s, cell.row, cell.col), cell.attr) << cell.text;
      }
    }
    // The Sex and Race items: with their words in the member lists' form,
    // bare letters in the committee lists' form.
    if (c) {
      EXPECT_EQ(w.text(s, 12, 13, 26), "M M F      Race :  C N O H");
    } else {
      EXPECT_EQ(w.text(s, 12, 12, 11), "Male Female");
      EXPECT_EQ(w.text(s, 12, 33, 22), "Cauc. Negro Ori. Hisp.");
    }
  }
}

// A member whose building code has no building record, or none at all,
// shows a blank building name.
TEST_F(Forms, MissingBuildingShowsBlank) {
  for (const char* bldg : {"Q", " "}) {
    fresh();
    Recorder term;
    term.key(Esc);
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      f.change("NYSR", [&](data::MNA_RECORD& m) { m.BLDG = bldg; });
      openForm(k, "NYSR", ui::kChange);
    });
    EXPECT_EQ(kForm.text(term.frames.at(0), 19, 20, 40), std::string(40, ' ')) << bldg;
  }
}

// From the list by name: change a nickname, delete a member, add one.
TEST_F(Forms, ChangeFromTheList) {
  Recorder term;
  term.type("schu").key(Enter);       // the list on Schumer; the form
  term.key(Enter);                    // the tag menu keeps "Tag"
  clearEntry(term, 9);
  term.type("Chas").key(CtrlEnter);   // stored; back in the list
  term.key(Esc);
  std::string nick, tag;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    BYNAMET(k);
    ASSERT_TRUE(memberOf(k, "NYSR"));
    nick = k.MNA.NICK.clip();
    tag = k.MNA.TAG.clip();
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(nick, "Chas");
  EXPECT_EQ(tag, "T");
}

// Del in a list asks on the form's notice line; Enter deletes the member
// and its memberships, Esc keeps both.
TEST_F(Forms, DeleteFromTheListTakesTheMembershipsAlong) {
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

// Ins, then Alt-N: the notes form takes the new member's name, code,
// chamber, party, state, sex and notes and adds the member; the member form
// goes on as a change of that record and stores the nickname typed after.
TEST_F(Forms, AddThroughTheNotesFormThenTheMemberForm) {
  Recorder term;
  term.key(Ins).key(Alt('N'));
  term.type("Welch").key(Enter).type("Peter").key(Enter).type("vtsr");  // the code completes when full
  term.type("S").type("D").type("vt").type("M");                       // menus by first letter; the state when full
  term.type("met in march").key(CtrlEnter);                             // the notes in capitals; stored
  term.type("N");                                                       // back on the tag menu: "No"
  term.type("Pete").key(CtrlEnter);                                     // the nickname; stored
  term.key(Esc);
  data::MNA_RECORD m{};
  std::string notes;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    BYNAMET(k);
    ASSERT_TRUE(memberOf(k, "VTSR"));
    m = k.MNA;
    notes = k.MNAMES.NOTES.LINE[0].clip();
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(m.LNAME.clip(), "Welch");
  EXPECT_EQ(m.FNAME.clip(), "Peter");
  EXPECT_EQ(m.BODY.clip(), "S");
  EXPECT_EQ(m.PARTY.clip(), "D");
  EXPECT_EQ(m.STATE.clip(), "VT");
  EXPECT_EQ(m.SEX.clip(), "M");
  EXPECT_EQ(m.TAG.clip(), "N");
  EXPECT_EQ(m.NICK.clip(), "Pete");  // typed after the notes form had stored the member
  EXPECT_EQ(notes, "MET IN MARCH");
}

// A new member without name or member code is not stored: the notice says
// how to give them, and the form stays.
TEST_F(Forms, NewMemberNeedsNameAndCode) {
  Recorder term;
  term.key(Ins).key(CtrlEnter).key(Esc).key(Esc);
  int32_t before = 0, after = 0;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    before = k.MNAMES.file.records();
    BYNAMET(k);
    after = k.MNAMES.file.records();
  });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(has(term.frames.at(2), "Alt-N: give the new member's name and member code first"));
  EXPECT_EQ(term.frames.at(2).beeps(), 1);
}

// Mend: after the notes form stored the member, what is typed into the
// member form afterwards is stored too; after a delete through the notes
// form the member form returns at once; a notes form left with Esc leaves
// nothing of what was typed there.
TEST_F(Forms, NotesFormThenMemberForm) {
  struct Case { const char* what; int16_t action; std::vector<int> keys; bool exists; const char* nick; const char* last; int16_t result; } cases[] = {
      {"change after notes", ui::kChange, {Alt('N'), CtrlEnter, Enter, Del, Del, Del, Del, Del, 'C', 'h', 'a', 's', CtrlEnter},
       true, "Chas", "Schumer", ui::kDone},
      {"notes stored, member form left", ui::kChange, {Alt('N'), CtrlEnter, Esc}, true, "Chuck", "Schumer", ui::kDone},
      {"notes left with Esc", ui::kChange, {Alt('N'), Del, Del, 'X', Enter, CtrlEsc, CtrlEnter},
       true, "Chuck", "Schumer", ui::kDone},
      {"delete through notes", ui::kDelete, {Alt('N'), Enter}, false, "", "", ui::kDone},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    for (int key : c.keys) term.key(key);
    bool exists = false;
    int16_t result = -1;
    std::string nick, last;
    std::vector<std::string> his;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      openForm(k, "NYSR", c.action);
      result = k.ACTION;
      exists = memberOf(k, "NYSR");
      nick = k.MNA.NICK.clip();
      last = k.MNA.LNAME.clip();
      his = committeesOf(k, "NYSR");
    });
    EXPECT_EQ(term.pending(), 0u) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(exists, c.exists) << c.what;
    if (c.exists) {
      EXPECT_EQ(nick, c.nick) << c.what;
      EXPECT_EQ(last, c.last) << c.what;
    } else {
      EXPECT_TRUE(his.empty()) << c.what;
    }
  }
}

// The notes form refuses a name or a member code another member has, also
// in other capitals: the message, a beep, the cursor back on the field.
TEST_F(Forms, NotesRefuseDuplicates) {
  struct Case { const char* what; std::vector<std::string> typed; int field; } cases[] = {
      {"name", {"SCHUMER", "charles"}, 3},
      {"member code", {"", "", "nysr"}, 4},
  };
  for (const auto& c : cases) {
    fresh();
    Recorder term;
    term.key(Alt('N'));
    const int widths[] = {13, 14, 4};
    for (size_t i = 0; i < c.typed.size(); ++i) {
      if (c.typed[i].empty()) {
        term.key(Enter);
        continue;
      }
      clearEntry(term, widths[i]);
      term.type(c.typed[i]);
      if (i < 2) term.key(Enter);  // the code completes when full
    }
    term.key(CtrlEsc).key(Esc);
    std::string last;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      openForm(k, "TX02", ui::kChange);
      ASSERT_TRUE(memberOf(k, "TX02"));
      last = k.MNA.LNAME.clip();
    });
    const Screen& s = term.frames.at(term.frames.size() - 2);  // at the Ctrl-Esc
    EXPECT_EQ(kNotes.text(s, 3, 18, 30), CENTER("CREATES DUPLICATE ENTRY", 30)) << c.what << s.dump();
    EXPECT_EQ(s.beeps(), 1) << c.what;
    const int col = c.field == 3 ? 27 : 43;
    EXPECT_EQ(s.cursorRow(), kNotes.row + 4 - 1) << c.what;
    EXPECT_EQ(s.cursorCol(), kNotes.col + col - 1) << c.what;
    EXPECT_EQ(last, "Crenshaw") << c.what;  // nothing stored
  }
}

// The tag rule: the member lists' form stores any tag but "T" as "N"; the
// committee lists' form stores the menu's value.  A menu passed over by
// Ctrl-Enter keeps a blank race.
TEST_F(Forms, TagRuleOfTheTwoForms) {
  for (auto form : {EDITMCF, EDITMCFC}) {
    fresh();
    Recorder term;
    term.key(CtrlEnter);
    std::string tag, race;
    runWith(term, [&](Kivo1& k) {
      Members f(k);
      f.change("TX02", [](data::MNA_RECORD& m) { m.TAG = " "; });
      openForm(k, "TX02", ui::kChange, form);
      memberOf(k, "TX02");
      tag = k.MNA.TAG.str();
      race = k.MNA.RACE.str();
    });
    EXPECT_EQ(tag, form == EDITMCF ? "N" : " ");
    EXPECT_EQ(race, " ");
  }
}

// The member's committees: the count, kinds, names and types; Del asks and
// removes the membership; the count goes down.
TEST_F(Forms, MembersCommitteesWithCountAndKinds) {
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
TEST_F(Forms, MemberWithoutCommitteesAddsNone) {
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
TEST_F(Forms, MissingMemberOfAMembership) {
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
TEST_F(Forms, TypedValuesSurviveTheCommitteesList) {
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

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// The member form opened from a committee's membership list: deleting the
// member there takes its memberships along, so its line leaves the list and
// the count goes down; after a visit to the member's committees and back,
// storing the form comes back to the same membership line.
TEST_F(Forms, MemberFormFromACommitteeList) {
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

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// The entry attributes of the member form, field by field: leading blanks
// removed, capitals, overwrite, the room and ZIP+4 fields complete when
// full, and the form stores when the last field completes.
TEST_F(Forms, EntryAttributesOfTheMemberForm) {
  Recorder term;
  term.key(Enter);                                  // 2: tag "No"
  term.type("  Danny").key(Enter);                  // 3: nickname, left
  term.type("ab12").key(Enter);                     // 4: extension, upper, overwrite
  term.type("  farmer").key(Enter);                 // 5: occupation, left
  term.key(Enter);                                  // 6: wife's name
  term.type("m").type("h");                         // 7, 8: sex and race by first letter
  term.type(" Ann Lee").key(Enter);                 // 9: admin, left
  term.keys({Enter, Enter, Enter});                 // 10 to 12
  term.type("12b4");                                // 13: room, upper, full
  term.type("0042");                                // 14: ZIP+4, full: the form stores
  data::MNA_RECORD m{};
  int16_t action = -1;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    openForm(k, "TX02", ui::kChange);
    action = k.ACTION;
    memberOf(k, "TX02");
    m = k.MNA;
  });
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(action, ui::kDone);
  EXPECT_EQ(m.TAG.str(), "N");
  EXPECT_EQ(m.NICK.clip(), "Danny");
  EXPECT_EQ(m.PHONE.clip(), "AB12");
  EXPECT_EQ(m.OCCUP.clip(), "farmer");
  EXPECT_EQ(m.SEX.str(), "M");
  EXPECT_EQ(m.RACE.str(), "H");
  EXPECT_EQ(m.ADMIN.clip(), "Ann Lee");
  EXPECT_EQ(m.ROOM.clip(), "12B4");
  EXPECT_EQ(m.ZIP4, 42);
  EXPECT_EQ(m.LNAME.clip(), "Crenshaw");  // shown only, unchanged
  EXPECT_EQ(m.MCODE.clip(), "TX02");
}

// The notes form's member code and state are required: a blank one is
// refused with a beep and the field is edited again.
TEST_F(Forms, NotesRequireCodeAndState) {
  Recorder term;
  term.key(Alt('N')).keys({Enter, Enter});  // last and first name as they are
  clearEntry(term, 4);
  term.key(Enter);                           // a blank code: refused
  term.type("tx03");                         // the code, full
  term.key(CtrlEsc).key(Esc);
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    openForm(k, "TX02", ui::kChange);
  });
  EXPECT_EQ(term.pending(), 0u);
  const Screen& refused = term.frames.at(8);  // the wait after the refused Enter
  EXPECT_EQ(refused.beeps(), 1) << refused.dump();
  EXPECT_EQ(refused.cursorRow(), kNotes.row + 4 - 1);
  EXPECT_EQ(refused.cursorCol(), kNotes.col + 43 - 1);
  // The code typed after it went into the same field, in capitals.
  EXPECT_EQ(kNotes.text(term.frames.at(12), 4, 43, 4), "TX03");
}

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// From the member form to the member's committees and a committee's
// members, where Alt-T tags the whole committee: back in the member form
// the member's new tag is kept along with what was typed, unless the tag
// was itself changed in the form before.
TEST_F(Forms, TagFromTheCommitteeListSurvivesTheMemberForm) {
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

}  // namespace
}  // namespace kivo::test

namespace kivo::test {
namespace {

// A member code changed in the notes form takes the member's memberships
// along, so that the member's committees stay the member's.
TEST_F(Forms, ChangedMemberCodeKeepsTheCommittees) {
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

}  // namespace
}  // namespace kivo::test
