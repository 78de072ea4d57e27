// A member's committees (MCBYCC) and the invisible form behind Enter and
// Del there (OMEMBERS).
#include <optional>
#include <string>

#include "main/lookups.h"
#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/data/keyrange.h"
#include "shared/ui/form.h"
#include "shared/ui/legend.h"
#include "shared/ui/notice.h"
#include "shared/ui/table.h"

namespace kivo {

void MCBYCC(Kivo1& k) {
  Runtime& rt = k.rt;
  Window w(rt, 2, 1, 23, 80, 0x1E, Window::DoubleFrame, "MCBYCC");
  w.show(2, 9, "Member");
  w.show(2, 15, ":");
  w.separator(4, Frame::Double);
  w.separator(21, Frame::Double);
  ui::legend(w, 22, {{6, "Enter", " for other members of the highlighted committee"}});
  w.show(22, 63, "Count:");
  w.hideCursor();

  const Str<4> code = k.GLO.MCODE;
  int count = 0;
  ui::Table t(w, k.ui(), k.M2C2M.file, k.M2C2M.MCODEK, 5, 2, 16, 78);
  t.keyRange([&] { return code.str(); });
  t.columns([&](ui::RowText& r) {
    k.CNA.CCODE = k.M2C.CCODE.view();
    k.CNAMES.file.get(k.CNAMES.CCODEK);
    if (ERRORCODE() != 0) k.CNAMES.file.clear();
    readCommitteeType(k);
    // "." marks a main committee with subcommittees, "," one without.
    const char third = k.M2C.CCODE[2];
    r.put(3, third == '.' || third == ',' ? "(Main)" : "(Sub.)").put(10, k.CNA.CNAME.view()).put(66, k.CTY.TNAME.view());
  });
  // The count: every membership of the member, read once at the start.
  t.onStart([&] { count = data::KeyRange(k.M2C2M.MCODEK, code.view()).count(); });
  t.beforeAccept([&] {
    k.M2C.MCODE = code;
    w.show(22, 70, FORMAT(count, "@n3"), 0x70);
    readMemberByCode(k, code.view());
    w.show(2, 17, k.MNA.LNAME.view(), 0x71);
    w.show(2, 32, k.MNA.FNAME.view(), 0x71);
    w.show(3, 9, k.GLO.TITLE.view(), 0x70);
  });
  t.form([&] { OMEMBERS(k); });
  t.afterForm([&](int16_t calledWith) {
    if (calledWith == ui::kDelete && k.ACTION == ui::kDone) --count;
  });
  // The memberships are the roster's: this list adds none.  A member
  // without any shows the count 0 and waits for Esc.
  t.allowInsert(false);
  t.emptyRule([&] {
    w.show(5, 3, "This member sits on no committee or subcommittee.  Any key goes back.");
    // The notice stands in the list itself: a window of one cell that
    // covers nothing and waits as every notice does.
    Window pause(rt, 25, 80, 1, 1, 0x1E, Window::NoFill);
    ui::notice(pause);
  });
  t.run();
}

void OMEMBERS(Kivo1& k) {
  Runtime& rt = k.rt;
  Window w(rt, 13, 40, 1, 1, 0x1E, Window::NoFrame | Window::NoFill, "OMEMBERS");
  w.hideCursor();
  k.GLO.CCODE = k.M2C.CCODE.view();
  ZFILLMEM(k);
  // A delete asks first; the pause shows what Enter will do.
  std::optional<Window> ask;
  if (k.ACTION == ui::kDelete) {
    ask.emplace(rt, 10, 15, 6, 52, 0x1E, Window::DoubleFrame, "OMEMBERS");
    ask->hideCursor();
    ask->show(2, 3, CENTER("Remove the membership in", 48));
    ask->show(3, 3, CENTER(k.CNA.CNAME.clip().substr(0, 48), 48));
    ask->show(5, 3, CENTER("Enter removes it, Esc keeps it", 48), 0x1F);
  }
  ui::Form f(w, k.ui(), &k.M2C2M.file);  // 1
  f.commit();                            // 2
  f.pause();                             // 3
  f.onCommit([&] {
    if (k.ACTION == ui::kDelete) {
      k.M2C2M.file.del();
      if (ERRORCODE() != 0) {
        rt.STOP(ERROR());
        return ui::Form::Leave;
      }
      k.ACTION = ui::kDone;
      return ui::Form::Leave;
    }
    // Enter: the membership is written back as it is and the committee's
    // members are shown; Esc there comes back to the member's committees.
    if (!f.storeRecord()) {
      if (!f.recordGone()) rt.STOP(ERROR());
      return ui::Form::Leave;
    }
    k.ACTION = ui::kChange;
    OMEMBT(k);
    k.ACTION = ui::kChange;
    return ui::Form::Leave;
  });
  f.run();
}

}  // namespace kivo
