// The membership lists of a committee: CMEMBST (from the committee lists),
// SCMEMBST (from the subcommittee list), OMEMBT (from a member's committees)
// and OMEMBT2 (the main committee of the one OMEMBT shows, behind Alt-M).
#include <functional>
#include <memory>
#include <string>

#include "main/kivo1.h"
#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/data/keyrange.h"
#include "shared/ui/keeprecord.h"
#include "shared/ui/legend.h"
#include "shared/ui/table.h"

namespace kivo {
namespace {

// The memberships of one committee: the number of them in the file.
int countMemberships(Kivo1& k, const Str<4>& code) { return data::KeyRange(k.M2C2M.CCODEK, code.view()).count(); }

// Where a membership list shows the count and the main committee's name.
struct Heading {
  int countRow, countCol;
  uint8_t countAttr;
  int mainRow, mainCol;
};

std::string count3(int n) { return FORMAT(n, "@n3"); }

// What the four lists share: the range of one committee in CCODEK order,
// the member line at column lineCol, the count read at opening and read
// again after the member form stored something (so that it always tells
// how many memberships the committee has), and Alt-T / Alt-U on the
// committee the list shows.  The count and the main committee's name stand
// where the list's heading places them.  Before each ACCEPT the committee
// that was current when the list opened is made current again (a visit to
// a subcommittee or to a member's committees changes it), so that
// headings, hint and rows agree; then the count and the main committee's
// name are shown and paint() shows the rest of the list's own headings.
// A list with the member form (withForm) opens it on a new member for Ins
// and for the empty list, with nothing of the member last shown in the
// member buffer.
void membershipTable(Kivo1& k, Window& w, ui::Table& t, const Str<4>& code, int lineCol, Heading at,
                     std::function<void()> paint, bool withForm) {
  const Str<4> current = k.GLO.CCODE;
  auto count = std::make_shared<int>(0);
  t.beforeAccept([&k, &w, code, current, at, count, paint] {
    if (!(k.GLO.CCODE == current)) {
      k.GLO.CCODE = current;
      ZFILLMEM(k);
    }
    k.M2C.CCODE = code;
    w.show(at.countRow, at.countCol, count3(*count), at.countAttr);
    w.show(at.mainRow, at.mainCol, k.GLO.MAINNAME.view(), 0x70);
    paint();
  });
  t.keyRange([code] { return code.str(); });
  t.columns([&k, lineCol](ui::RowText& r) { r.put(lineCol, ZFULLDAT(k, k.M2C.MCODE, k.M2C.POS, 1)); });
  t.onStart([&k, code, count] { *count = countMemberships(k, code); });
  auto newMember = [&k, code] {
    k.M2C.CCODE = code;
    k.MNAMES.file.clear();
    k.MNAMES.file.get(0);  // no current member
  };
  t.onInsert(newMember);
  if (withForm) {
    t.form([&k] { EDITMCFC(k); });
    // An empty committee says so in its list and waits: Esc goes back, Ins
    // opens the form for a new member as in a full list and comes back to
    // the notice (the member it adds sits on no committee).
    t.emptyRule([&k, &w, newMember] {
      const int row = w.bar()->row();
      for (;;) {
        w.show(row, 3, "No members are listed for this committee. Esc goes back.");
        const int key = k.rt.ASK();
        if (key == key::Esc || key == key::CtrlEsc) break;
        if (key != key::Ins) {
          k.rt.BEEP();
          continue;
        }
        k.M2C2M.file.clear();
        k.M2C2M.file.get(0);
        newMember();
        k.ACTION = ui::kAdd;
        EDITMCFC(k);
      }
      w.show(row, 3, std::string(56, ' '));
    });
  }
  // The count is taken again from the file; the membership the form was
  // called on stays the current record, from which the list builds its page
  // again (else the list jumped to its last page).
  t.afterForm([&k, code, count](int16_t) {
    if (k.ACTION != ui::kDone) return;
    ui::KeepRecord membership(k.M2C2M.file);
    *count = countMemberships(k, code);
    membership.restore();
  });
  t.hotKey(key::Alt('T'), [&k, code](int) { ZTAGEM(k, code); return false; });
  t.hotKey(key::Alt('U'), [&k, code](int) { ZUTAGEM(k, code); return false; });
}

bool hasSubcommittees(const Str<4>& code) { return code[2] == '.'; }

// The hint of OMEMBT and OMEMBT2.
std::string mainHint(const Str<4>& code) {
  return hasSubcommittees(code) ? "Main committee" : "Alt-M for members of the Main committee";
}

}  // namespace

void CMEMBST(Kivo1& k) {
  Window w(k.rt, 2, 3, 22, 76, 0x1E, Window::DoubleFrame, "CMEMBST");
  w.hideCursor();
  // NGETCC, its only caller, has just set the headings for this committee:
  // reading them again would only repeat their stops for a committee that
  // cannot be read.
  const Str<4> code = k.GLO.CCODE;
  w.show(2, 31, "Members of");
  w.show(2, 41, ":");
  w.show(3, 6, "Main:");
  w.show(4, 7, "Sub");
  w.show(4, 10, ":");
  w.paint(20, 6, 1, 5, 0x70);
  ui::legend(w, 21, {{29, "Alt-T", " to Tag all members"}, {57, "Alt-U", " Untags"}});
  ui::Table t(w, k.ui(), k.M2C2M.file, k.M2C2M.CCODEK, 6, 2, 14, 72);
  membershipTable(k, w, t, code, 3, {21, 72, 0x71, 3, 11}, [&] {
    w.show(4, 11, k.GLO.SUBNAME.view(), 0x71);
    if (hasSubcommittees(k.GLO.CCODE)) {
      ui::legend(w, 21, {{3, "Alt-S", " for subcommittees"}});
    } else {
      w.show(21, 3, " ", 0x70);
      w.show(21, 4, std::string(22, ' '));
    }
  }, true);
  t.hotKey(key::Alt('S'), [&](int) { SUBCT(k); return false; });
  t.run();
}

void SCMEMBST(Kivo1& k) {
  Window w(k.rt, 2, 3, 22, 76, 0x1E, Window::DoubleFrame, "SCMEMBST");
  w.hideCursor();
  const Str<4> code = k.GLO.CCODE;
  w.show(2, 35, "Members of:");
  w.show(3, 4, "Main:");
  w.show(3, 67, "Listed");
  w.show(4, 4, "Sub.:");
  w.show(4, 67, "By State");
  w.show(6, 3, "Last name   First        Party Body State");
  ui::legend(w, 21, {{3, "Alt-T", "to Tag all members", 9}, {38, "Alt-U", " to Untag all"}});
  w.show(21, 61, " Count:");
  ui::Table t(w, k.ui(), k.M2C2M.file, k.M2C2M.CCODEK, 8, 2, 12, 72);
  membershipTable(k, w, t, code, 3, {21, 68, 0x70, 3, 10}, [&] { w.show(4, 10, k.GLO.SUBNAME.view(), 0x71); }, true);
  t.run();
}

void OMEMBT(Kivo1& k) {
  Window w(k.rt, 2, 3, 23, 76, 0x1E, Window::DoubleFrame, "OMEMBT");
  w.hideCursor();
  const Str<4> code = k.GLO.CCODE;
  w.show(2, 24, "Members of:          (Listed by State)");
  w.show(3, 4, "Main:");
  w.show(4, 4, "Sub.:");
  ui::legend(w, 20, {{44, "Alt-T", " to"}});
  w.show(20, 53, "Tag all members (");
  w.show(20, 73, ")");
  ui::legend(w, 22, {{44, "Alt-U", " to"}});
  w.show(22, 53, "Untag all members ");
  ui::Table t(w, k.ui(), k.M2C2M.file, k.M2C2M.CCODEK, 6, 2, 13, 72);
  membershipTable(k, w, t, code, 3, {20, 70, 0x1F, 3, 9}, [&] {
    std::string sub = hasSubcommittees(code) ? std::string() : k.GLO.SUBNAME.clip();
    w.blank(4, 9, 1, 55);
    w.show(4, 9, sub, 0x70);
    w.blank(20, 3, 1, 39);
    w.show(20, 3, mainHint(code));
  }, false);
  t.hotKey(key::Alt('M'), [&](int) { M2C2MAIN(k); return false; });
  t.run();
}

void OMEMBT2(Kivo1& k) {
  Window w(k.rt, 2, 3, 23, 76, 0x1E, Window::DoubleFrame, "OMEMBT2");
  w.hideCursor();
  const Str<4> code = k.GLO.MAINCODE;
  w.show(2, 4, "Main:");
  w.show(2, 67, "Listed");
  w.show(3, 5, "Sub:");
  w.show(3, 67, "By State");
  ui::legend(w, 20, {{45, "Alt-T", "to Tag all members ", 51}});
  ui::legend(w, 22, {{45, "Alt-U", " to Untag all membs.("}});
  w.show(22, 74, ")");
  ui::Table t(w, k.ui(), k.M2C2M.file, k.M2C2M.CCODEK, 5, 3, 14, 72);
  membershipTable(k, w, t, code, 4, {22, 71, 0x1F, 2, 10}, [&] {
    std::string sub = hasSubcommittees(code) ? "(Main committee selected)" : k.GLO.SUBNAME.clip();
    w.blank(3, 10, 1, 55);
    w.show(3, 10, sub, 0x70);
    // This list always shows a main committee, and there is no Alt-M here.
    w.show(22, 4, "Main committee");
  }, false);
  t.run();
}

void M2C2MAIN(Kivo1& k) {
  // An invisible step: nothing of it is drawn.
  Window w(k.rt, 12, 40, 1, 1, 0x1E, Window::NoFrame | Window::NoFill);
  if (k.M2C.CCODE[2] != '.') OMEMBT2(k);
}

}  // namespace kivo
