// The member form: EDITMCF from the member lists, EDITMCFC from a committee's
// membership lists, with their set-up (ZMFSUPM, ZMFSUPC and the title
// sentence), and the member's deletion together with its memberships.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "main/lookups.h"
#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/data/keyrange.h"
#include "shared/ui/form.h"
#include "shared/ui/keeprecord.h"
#include "shared/ui/legend.h"
#include "shared/ui/notice.h"

namespace kivo {

// ---------------------------------------------------------------- members by code

bool readMemberByCode(Kivo1& k, std::string_view code, store::Memo memo) {
  k.MNA.MCODE = code;
  k.MNAMES.file.get(k.MNAMES.MCODEK, memo);
  if (ERRORCODE() == 0) return true;
  const int err = ERRORCODE();
  const std::string text = ERROR();
  k.MNAMES.file.clear();
  k.MNA.MCODE = code;
  k.MNAMES.file.get(0);  // no current record: nothing can be written over another member
  setError(err, text);
  return false;
}

std::string missingMemberText(std::string_view code) {
  return CLIP(code) + "  " + std::string(kNoMemberRecord);
}

std::string memberTitle(Kivo1& k) {
  const auto& m = k.MNA;
  const std::string state = readMemberState(k).clip();
  const char* title = m.BODY == "S" ? "Senator" : m.SEX == "F" ? "Congresswoman" : "Congressman";
  // The party as words; a party that is none of the three is named as
  // stored, never as another party.
  std::string party;
  if (m.PARTY == "R") party = "a Republican from";
  else if (m.PARTY == "D") party = "a Democrat from";
  else if (m.PARTY == "I") party = "an Independent from";
  else if (m.PARTY.clip().empty()) party = "from";
  else party = "a " + m.PARTY.clip() + " from";
  return CENTER(std::string(title) + " " + m.LNAME.clip() + " is " + party + " " + state + ".", 60);
}

static std::string partyText(const data::MNA_RECORD& m) {
  if (m.PARTY == "R") return "Rep.";
  if (m.PARTY == "D") return "Dem.";
  if (m.PARTY == "I") return "Ind.";
  return m.PARTY.clip();
}

namespace {

// The member of a code into the buffer, GLO.MCODE and GLO.TITLE.  A form
// that adds a member starts from the cleared record: there is no member to
// read yet.
bool setUpMember(Kivo1& k, std::string code) {
  k.GLO.MCODE = code;
  if (k.ACTION == ui::kAdd) {
    k.MNA.MCODE = code;
    if (k.MNA.TAG.clip().empty()) k.MNA.TAG = "N";  // a new member is not tagged
    k.GLO.TITLE.blank();
    return true;
  }
  const bool found = readMemberByCode(k, code);
  k.GLO.TITLE = found ? memberTitle(k) : CENTER(missingMemberText(code), 60);
  return found;
}

}  // namespace

bool ZMFSUPM(Kivo1& k) { return setUpMember(k, k.MNA.MCODE.str()); }
bool ZMFSUPC(Kivo1& k) { return setUpMember(k, k.M2C.MCODE.str()); }

// ---------------------------------------------------------------- deleting and storing

bool deleteMember(Kivo1& k) {
  const Str<4> code = k.MNA.MCODE;
  k.MNAMES.file.del();
  if (ERRORCODE() != 0) return false;
  // The membership list that called the form keeps its own record buffer.
  ui::KeepRecord membership(k.M2C2M.file);
  // A membership the disk has no room to delete stays, and is told.
  if (!data::KeyRange(k.M2C2M.MCODEK, code.view()).deleteAll()) k.rt.STOP(ERROR());
  membership.restore();
  clearError();
  return true;
}

bool storeMember(Kivo1& k, ui::Form& f) {
  if (k.ACTION == ui::kDelete) return deleteMember(k);
  return f.storeRecord();
}

// ---------------------------------------------------------------- the form

namespace {

// The two layouts of the member form: EDITMCFC stands one column further
// left (d = -1), with a Sex/Race line of its own.
struct Layout {
  bool committee;
  int d;
  explicit Layout(bool fromCommittee) : committee(fromCommittee), d(fromCommittee ? -1 : 0) {}
};

// What the notes form did to the member while the member form was open.
struct NotesVisit {
  bool stored = false;  // the member as typed so far is stored
  bool gone = false;    // the member was deleted there
};

// Layout: the fixed texts, the box that explains the member code and the
// key legend.
void showMemberTexts(Window& w, const Layout& l) {
  const int d = l.d;
  w.show(4, 4 + d, l.committee ? "Tag for a Letter:" : "Tag for a letter:");
  w.show(5, 4 + d, "Name");
  w.show(5, 9 + d, ":");
  w.show(5, 40 + d, "--");
  w.show(6, 11 + d, "(Last)        (First)           (Nick name)");
  w.show(7, 5 + d, "Office tel:");
  w.show(7, 26 + d, "(202)   Body :");
  w.show(7, 49 + d, "Party :");
  w.show(7, 64 + d, "State :");
  w.show(9, 6 + d, "Former occupation :");
  w.show(10, 12 + d, "Wife's name :");
  // The box that explains the member code: "state" and "district or SR/JR"
  // with lines down to the two halves of the code.
  w.frame(8, 54 + d, 7, l.committee ? 21 : 22, Frame::Single);
  w.show(9, 66 + d, "district");
  w.show(10, 66 + d, "or SR/JR");
  w.show(11, 62 + d, "state\xC4\xC4\xC4\xBF");
  w.show(11, 72 + d, "\xB3");
  w.show(12, 70 + d, "\xB3");
  w.show(12, 72 + d, "\xB3");
  if (l.committee) {
    w.show(12, 8, "Sex :");
    w.show(12, 24, "Race :");
    w.show(13, 55, "Member code :");
  } else {
    w.show(12, 5, "Sex :");
    w.show(12, 13, "ale");
    w.show(12, 18, "emale");
    w.show(12, 25, "Race :");
    w.show(12, 34, "auc.");
    w.show(12, 40, "egro");
    w.show(12, 46, "ri.");
    w.show(12, 51, "isp.");
    w.show(13, 58, "Member code:");
  }
  w.show(14, 5 + d, "Staff: Admin :");
  w.show(15, 12 + d, "Legis :");
  w.show(16, 12 + d, "Press :");
  w.show(17, 12 + d, "Appts :");
  w.show(19, 6 + d, "Address:");
  w.show(19, 66 + d, "-");
  ui::legend(w, 21, {{4 + d, "Alt-C", " for member's committees "}, {36 + d, "Alt-N", " for notes"},
                     {65 + d, "Esc", " Exits"}});
  w.show(21, 52 + d, "on member");
}

// Layout: fields 2 to 16 over the member's record (field 1 is the form's).
void addMemberFields(ui::Form& f, Window& w, data::MNA_RECORD& m, const Layout& l) {
  const int d = l.d;
  w.menu(4, 22 + d, m.TAG, opt::Required | opt::FirstLetter).item(4, 25 + d, "No").item(4, 28 + d, "Tag");  // 2
  w.entry(5, 43 + d, m.NICK, "@s9", opt::Left);                                                // 3
  w.entry(7, 21 + d, m.PHONE, "@s4", opt::Upper | opt::Overwrite);                             // 4
  w.entry(9, 26 + d, m.OCCUP, "@s20", opt::Left);                                              // 5
  w.entry(10, 26 + d, m.WIFE, "@s20", opt::Left);                                              // 6
  if (l.committee) {
    w.menu(12, 13, m.SEX, opt::Required | opt::FirstLetter).item(12, 15, "M").item(12, 17, "F");  // 7
    w.menu(12, 30, m.RACE, opt::Required | opt::FirstLetter)                                       // 8
        .item(12, 32, "C").item(12, 34, "N").item(12, 36, "O").item(12, 38, "H");
  } else {
    w.menu(12, 10, m.SEX, opt::Required | opt::FirstLetter).item(12, 12, "M").item(12, 17, "F");
    w.menu(12, 31, m.RACE, opt::Required | opt::FirstLetter)
        .item(12, 33, "C").item(12, 39, "N").item(12, 45, "O").item(12, 50, "H");
  }
  w.entry(14, 19 + d, m.ADMIN, "@s30", opt::Left);                                             // 9
  w.entry(15, 19 + d, m.LEGIS, "@s30", opt::Left);                                             // 10
  w.entry(16, 19 + d, m.PRESS, "@s30", opt::Left);                                             // 11
  w.entry(17, 19 + d, m.APPTS, "@s30", opt::Left);                                             // 12
  w.entry(19, 15 + d, m.ROOM, "@s4", opt::Upper | opt::Full | opt::Overwrite);                 // 13
  w.entry(19, 67 + d, m.ZIP4, "@n04", opt::Full | opt::Overwrite);                             // 14
  f.commit();                                                                                  // 15
  f.pause();                                                                                   // 16
  if (!l.committee)
    f.on(2, [&m] {
      if (!(m.TAG == "T")) m.TAG = "N";
    });
}

// Layout: the computed display fields (title, names, telephone prefix,
// chamber, party, code, building and ZIP code) and the notice line under
// the title: what a delete asks, else why an add cannot be stored yet.
void showMemberData(Kivo1& k, Window& w, const Layout& l, const std::string& notice) {
  const auto& m = k.MNA;
  const int d = l.d;
  w.UPDATE();
  readMemberBuilding(k);
  const bool senator = m.BODY == "S";
  w.show(2, 9 + d, CENTER(CLIP(k.GLO.TITLE.view()), 60));
  w.show(5, 11 + d, m.LNAME.view(), 0x1F);
  w.show(5, 25 + d, m.FNAME.view(), 0x1F);
  w.show(7, 17 + d, FORMAT(std::atoi((senator ? k.GLO.STEL : k.GLO.HTEL).str().c_str()), "@n03") + "-");
  w.show(7, 41 + d, std::string(senator ? "Senate " : "House  "));
  w.show(7, 57 + d, SUB(partyText(m) + "    ", 1, 4));
  w.show(7, 72 + d, m.STATE.view());
  w.show(13, l.committee ? 69 : 70, m.MCODE.view());
  w.show(19, 20 + d, k.BLD.BNAME.view());
  w.show(19, 61 + d, FORMAT(std::atoi((m.BODY == "H" ? k.GLO.HZIP : k.GLO.SZIP).str().c_str()), "@n05"));
  const std::string text = k.ACTION == ui::kDelete
                               ? "Enter deletes the member with all committee memberships, Esc keeps them"
                               : notice;
  w.show(3, 2, CENTER(text, w.widthCols() - 2), 0x1F);
}

// Hot keys: Alt-C, the member's committees, and Alt-N, the notes.
void memberHotKeys(Kivo1& k, ui::Form& f, Window& w, NotesVisit& notes) {
  // That list and the lists it opens read other members and memberships
  // into the same buffers; what was typed here and the record this form
  // stores come back afterwards, together with what the committee lists
  // stored in the fields not typed in meanwhile (a tag).
  f.hotKey(key::Alt('C'), [&k, &w, &f](int) {
    ui::KeepRecord member(k.MNAMES.file), membership(k.M2C2M.file);
    MCBYCC(k);
    membership.restore();
    member.restore();
    f.takeStoredChanges();
    w.DISPLAY();
  });

  // The notes form stores the member with everything typed so far.  After a
  // change or an add the member form goes on as a change of the stored
  // record, so that what is typed here afterwards is stored too; after a
  // delete it returns at once.  Left without storing, the notes form
  // changes nothing here either.
  f.hotKey(key::Alt('N'), [&k, &w, &notes](int) {
    const int16_t called = k.ACTION;
    ui::KeepRecord member(k.MNAMES.file);
    MNOTES(k);
    if (k.ACTION != ui::kDone) {
      member.restore();
      k.ACTION = called;
    } else if (called == ui::kDelete) {
      notes.gone = true;
    } else {
      notes.stored = true;
      k.ACTION = ui::kChange;
      k.GLO.MCODE = k.MNA.MCODE.view();
      k.GLO.TITLE = memberTitle(k);
    }
    w.DISPLAY();
  });
  f.beforeAccept([&w, &f, &notes] {
    if (notes.gone) w.SELECT(f.commitField());
  });
}

// The commit field: the member stored by ACTION; an add without a name or
// a code is refused with the notice that says so.
ui::Form::After commitMember(Kivo1& k, ui::Form& f, Window& w, const NotesVisit& notes, std::string& notice) {
  const auto& m = k.MNA;
  if (notes.gone) {
    k.ACTION = ui::kDone;
    return ui::Form::Leave;
  }
  if (k.ACTION == ui::kAdd && (m.LNAME.isBlank() || m.MCODE.isBlank())) {
    notice = "Alt-N: give the new member's name and member code first";
    k.rt.BEEP();
    w.SELECT(2);
    return ui::Form::Stay;
  }
  if (storeMember(k, f)) {
    k.ACTION = ui::kDone;
    return ui::Form::Leave;
  }
  if (f.recordGone()) return ui::Form::Leave;  // the form tells it
  k.rt.STOP(ERROR());
  w.SELECT(1);
  return ui::Form::Stay;
}

void memberForm(Kivo1& k, bool fromCommittee) {
  const Layout l(fromCommittee);
  Window w(k.rt, 2, l.committee ? 4 : 3, 22, l.committee ? 74 : 76, 0x1E, Window::DoubleFrame,
           l.committee ? "EDITMCFC" : "EDITMCF");
  w.hideCursor();
  const bool found = l.committee ? ZMFSUPC(k) : ZMFSUPM(k);
  if (!found) {
    // A membership whose member is gone: there is nothing to show or store.
    ui::notice(k.rt, "No member has the code " + k.GLO.MCODE.clip() + ".");
    return;
  }
  showMemberTexts(w, l);
  ui::Form f(w, k.ui(), &k.MNAMES.file);
  addMemberFields(f, w, k.MNA, l);
  std::string notice;
  f.refresh([&] { showMemberData(k, w, l, notice); });
  NotesVisit notes;
  memberHotKeys(k, f, w, notes);
  f.onCommit([&] { return commitMember(k, f, w, notes, notice); });
  f.run();
  // The record the notes form stored is the member as the file has it now,
  // even when this form was then left without storing again.
  if (notes.stored) k.ACTION = ui::kDone;
}

}  // namespace

void EDITMCF(Kivo1& k) { memberForm(k, false); }
void EDITMCFC(Kivo1& k) { memberForm(k, true); }

}  // namespace kivo
