// The letters and utilities menus, the chamber choice, the notice for
// choices not offered, and the hand-over to the letter library program.
#include "main/kivo1.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "shared/ui/form.h"
#include "shared/ui/menu.h"
#include "shared/ui/notice.h"
#include "shared/ui/progress.h"

namespace kivo {

void LETTERSM(Kivo1& k) {
  Window w(k.rt, 11, 26, 13, 29, 0x1E, Window::DoubleFrame, "LETTERS");
  w.show(2, 13, "Letters");
  w.separator(3, Frame::Double);
  w.hideCursor();
  ui::Menu m(w, opt::FirstLetter);
  m.item(5, 7, "Tag/Untag Members", [&] { LTAGMEMB(k); })
      .item(7, 9, "Edit letters", [&] { ZCALLCL(k); })
      .item(9, 9, "Print letters", [&] { SELLT(k); })
      .quit(11, 11, "Main Menu")
      .selected(0x70);
  m.run();
}

void UMENU(Kivo1& k) {
  Window w(k.rt, 2, 25, 15, 32, 0x1E, Window::DoubleFrame, "UMENU");
  w.show(2, 10, "Edit Selections");
  w.separator(3, Frame::Double);
  w.hideCursor();
  ui::Menu m(w);
  m.item(5, 13, "User data", [&] { FILLMASTER1(k); })
      .item(7, 6, "Members and Committees", [&] { NOTOP(k); })
      .item(9, 13, "Buildings", [&] { NOTOP(k); })
      .item(11, 10, "Committee Types", [&] { NOTOP(k); })
      .quit(13, 13, "Main Menu")
      .selected(0xF0);
  m.run();
}

// The chamber choice: a form without a file.  Choosing an item stores its
// first letter in GLO.BODY; "All" opens the list of all main committees and
// comes back to the choice unless a committee was chosen there.
void SHJM(Kivo1& k) {
  Window w(k.rt, 9, 26, 5, 31, 0x1E, Window::DoubleFrame, "SHJM");
  w.hideCursor();
  ui::Form f(w, k.ui(), nullptr);                            // 1
  w.menu(3, 4, k.GLO.BODY, opt::FirstLetter).firstWhenNone()  // 2: the choice
      .item(3, 7, "Senate")
      .item(3, 14, "House")
      .item(3, 20, "Joint")
      .item(3, 26, "All")
      .selected(0x9F)
      .colors(0x1F, 0xF0);
  f.commit();                                                // 3
  // The last choice is highlighted when the window opens, else "Senate".
  f.on(2, [&] { ZFSHJS(k); });
  f.hotKey(key::Alt('Z'), [&](int) { CMAINSAT(k); });
  f.onCommit([&] {
    if (k.ACTION == ui::kDelete) {
      k.ACTION = ui::kDone;
      return ui::Form::Leave;
    }
    k.ACTION = ui::kChange;
    if (!(k.GLO.BODY == "A")) return ui::Form::Leave;
    CMAINSAT(k);
    if (k.ACTION == ui::kDone) return ui::Form::Leave;
    w.SELECT(2);
    return ui::Form::Stay;
  });
  f.run();
}

void NOTOP(Kivo1& k) {
  Window w(k.rt, 6, 21, 5, 38, 0x1E, Window::DoubleFrame);
  w.show(2, 6, "That choice is not available.");
  w.show(4, 9, "(any key to continue.)", 0x1F);
  if (ui::notice(w) != key::CtrlEsc) k.ACTION = ui::kDone;
}

void ZCALLCL(Kivo1& k) {
  Runtime& rt = k.rt;
  {
    ui::Progress wait(rt, 1, 1, 25, 80, 0x1E, Window::NoFrame);
    wait.window().frame(11, 32, 5, 18, Frame::Block);
    wait.window().show(13, 36, "Please wait");
    wait.start();
    rt.RUN("KIVOL");
  }
  // Why the letter library did not start, before the menu comes back.
  if (ERRORCODE() != 0) ui::errorNotice(rt, "The letter library cannot be started: " + ERROR());
}

}  // namespace kivo
