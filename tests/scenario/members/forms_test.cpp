// The member form and the notes form in the headless terminal, with what
// they leave in the files (a member's memberships: memberships_test.cpp).
#include "fixture.h"

namespace kivo::test {
namespace {

using Forms = MemberFolder;

// The title sentence and the party text for each party (Republican,
// Democrat, Independent, a value none of them) in each chamber, for a man
// and a woman.
TEST_F(Forms, TitleSentencesAndPartyTexts) {
  struct Party { const char* code; const char* words; const char* text; } parties[] = {
      {"R", "a Republican from", "Rep."}, {"D", "a Democrat from", "Dem."},
      {"I", "an Independent from", "Ind."}, {"L", "a L from", "L   "}, {" ", "from", "    "},
  };
  for (const auto& p : parties)
    for (const char* body : {"S", "H"})
      for (const char* sex : {"M", "F"}) {
        fresh();
        Recorder term;
        term.key(Esc);
        std::string global;
        runWith(term, [&](Kivo1& k) {
          Members f(k);
          f.change("VTJR", [&](data::MNA_RECORD& m) {
            m.PARTY = p.code;
            m.BODY = body;
            m.SEX = sex;
          });
          openForm(k, "VTJR", ui::kChange);
          global = k.GLO.TITLE.str();
        });
        const std::string title = std::string(*body == 'S' ? "Senator" : *sex == 'F' ? "Congresswoman" : "Congressman") +
                                  " Sanders is " + p.words + " Vermont.";
        const std::string where = std::string(p.code) + body + sex;
        EXPECT_EQ(global, CENTER(title, 60)) << where;
        const Screen& s = term.frames.at(0);
        EXPECT_EQ(kForm.text(s, 2, 9, 60), CENTER(title, 60)) << where;
        EXPECT_EQ(kForm.text(s, 7, 57, 4), p.text) << where;
        EXPECT_EQ(kForm.text(s, 7, 41, 6), *body == 'S' ? "Senate" : "House ") << where;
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
    // The cursor stands after the refused text (on the code's last
    // position), to correct it or type another over it.
    const int col = c.field == 3 ? 27 + 7 : 43 + 3;
    EXPECT_EQ(s.cursorRow(), kNotes.row + 4 - 1) << c.what;
    EXPECT_EQ(s.cursorCol(), kNotes.col + col - 1) << c.what;
    EXPECT_EQ(last, "Crenshaw") << c.what;  // nothing stored
  }
}

// After the refusal the staffer types another first name: it replaces the
// refused one ("Carlcharles" was stored before), and the member is stored.
TEST_F(Forms, NotesTakeTheNameTypedAfterADuplicate) {
  fresh();
  Recorder term;
  term.key(Alt('N'));
  clearEntry(term, 13);
  term.type("SCHUMER").key(Enter);
  clearEntry(term, 14);
  term.type("charles").key(Enter);  // refused: Charles Schumer is there
  term.type("Carl").key(Enter);
  term.key(CtrlEnter).key(CtrlEnter);  // the notes form stores, then the member form
  std::string first;
  runWith(term, [&](Kivo1& k) {
    Members f(k);
    openForm(k, "TX02", ui::kChange);
    ASSERT_TRUE(memberOf(k, "TX02"));
    first = k.MNA.FNAME.clip();
  });
  EXPECT_EQ(first, "Carl");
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

