// The notes form: the member's name, code, chamber, party, state and sex,
// and the free notes, over the member in the MNAMES buffer.
#include <string>
#include <vector>

#include "main/members/members.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "shared/data/keyrange.h"
#include "shared/ui/form.h"
#include "shared/ui/keeprecord.h"

namespace kivo {
namespace {

// The memberships of a member whose code changed follow the member to the
// new code, so that its committees stay its own.
void moveMemberships(Kivo1& k, const Str<4>& from, const Str<4>& to) {
  ui::KeepRecord membership(k.M2C2M.file);
  for (int32_t ptr : data::KeyRange(k.M2C2M.MCODEK, from.view()).records()) {
    k.M2C2M.file.get(ptr);
    if (ERRORCODE() != 0) continue;
    k.M2C.MCODE = to;
    k.M2C2M.file.put();  // a membership the new code already has stays where it was
    if (ERRORCODE() != 0 && ERRORCODE() != kCreatesDuplicateKey) k.rt.STOP(ERROR());
  }
  membership.restore();
  clearError();
}

}  // namespace

void MNOTES(Kivo1& k) {
  auto& m = k.MNA;
  Window w(k.rt, 2, 9, 21, 64, 0x1E, Window::DoubleFrame, "MNOTES");
  w.hideCursor();
  w.show(2, 27, "Member notes");
  w.show(4, 4, "Name  :");
  w.show(5, 4, "Body  :");
  w.show(5, 19, "Party  :");
  w.show(5, 35, "State :");
  w.show(6, 4, "Sex   :");
  w.show(7, 4, "Notes:");
  w.frame(8, 4, 13, 58, Frame::Single);

  const Str<4> storedCode = m.MCODE;
  const int16_t called = k.ACTION;
  ui::Form f(w, k.ui(), &k.MNAMES.file);                                                          // 1
  w.entry(4, 11, m.LNAME, "@s13", opt::Left);                                                     // 2
  w.entry(4, 27, m.FNAME, "@s14", opt::Left);                                                     // 3
  w.entry(4, 43, m.MCODE, "@s4", opt::Required | opt::Upper | opt::Left | opt::Full | opt::Overwrite);  // 4
  w.menu(5, 11, m.BODY, opt::Required | opt::FirstLetter).item(5, 14, "H").item(5, 16, "S");      // 5
  w.menu(5, 27, m.PARTY, opt::Required | opt::FirstLetter).item(5, 30, "R").item(5, 32, "D");     // 6
  w.entry(5, 42, m.STATE, "@s2", opt::Required | opt::Upper | opt::Left | opt::Full | opt::Overwrite);  // 7
  w.menu(6, 11, m.SEX, opt::Required | opt::FirstLetter).item(6, 14, "M").item(6, 16, "F");       // 8
  w.textArea(10, 8, 10, 50, reinterpret_cast<char*>(&k.MNAMES.NOTES), sizeof k.MNAMES.NOTES,
             opt::Upper | opt::Overwrite);                                                        // 9
  f.commit();                                                                                     // 10
  f.pause();                                                                                      // 11
  f.unique(3, k.MNAMES.NAMEK);
  f.unique(4, k.MNAMES.MCODEK);
  f.messageAt(3, 18);
  f.storeWith([&] {
    if (!storeMember(k, f)) return false;
    if (called == ui::kChange && !(m.MCODE == storedCode)) moveMemberships(k, storedCode, m.MCODE);
    return true;
  });
  f.run();
}

}  // namespace kivo
