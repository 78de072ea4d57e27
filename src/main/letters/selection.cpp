// Choosing the letter to print: the letter list with the last choice in its
// header; Enter records the choice and starts the print run.
#include "main/kivo1.h"
#include "runtime/accept/window.h"
#include "runtime/services/strings.h"
#include "shared/ui/form.h"
#include "shared/ui/notice.h"
#include "shared/ui/table.h"

namespace kivo {

void SELLT(Kivo1& k) {
  Window w(k.rt, 2, 17, 16, 47, 0x1E, Window::DoubleFrame, "SELLT");
  w.show(2, 18, "Letter Select");
  w.separator(3, Frame::Double);
  w.separator(6, Frame::Double);
  w.show(4, 7, "The currently selected letter is:");
  w.hideCursor();

  ui::Table t(w, k.ui(), k.LETTERS.file, k.LETTERS.LCODEK, 7, 2, 9, 44);
  t.columns([&](ui::RowText& r) { r.put(3, k.LET.LCODE.view()).put(5, k.LET.LDESC.view()); });
  t.form([&] { SELLNUL(k); });
  // Letters are written in the letter library; here they are only chosen.
  t.allowInsert(false).allowDelete(false);
  t.emptyRule([&] {
    ui::notice(k.rt, "There are no letters to print yet.", "Write one first: Letters, Edit letters.");
  });
  t.beforeAccept([&] {
    w.show(4, 41, k.SEL_LCODE.view(), 0x9F);
    w.show(5, 4, k.SEL_LDESC.view());
  });
  t.run();
}

// Records the letter in the buffer as the selection and prints it for every
// tagged member.  All its fields are hidden: it runs through to its commit
// field without a key.
void SELLNUL(Kivo1& k) {
  Window w(k.rt, 25, 80, 1, 1, 0x1E, Window::NoFill, "SELLNUL");
  w.hideCursor();
  k.SEL_LCODE = k.LET.LCODE.view();
  k.SEL_LDESC = CENTER(k.LET.LDESC.view(), 40);
  ui::Form f(w, k.ui(), nullptr);  // 1: hidden
  f.commit();                      // 2: print
  f.onCommit([&] {
    if (k.ACTION == ui::kDelete) {
      k.ACTION = ui::kDone;
      return ui::Form::Leave;
    }
    k.ACTION = ui::kChange;
    LPRINT(k);
    if (k.ACTION == ui::kDone) return ui::Form::Leave;
    // Field 1 completes with the key that ended the printing: Esc goes back
    // to the list, Ctrl-Esc leaves at once.
    w.SELECT(1);
    return ui::Form::Stay;
  });
  f.run();
}

}  // namespace kivo
