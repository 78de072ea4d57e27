// The letter library: start, opening LETTERS, the menu, the letter table and
// the letter form.
#include "library/kivol.h"

#include <string>

#include "library/edit_memo.h"
#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/strings.h"
#include "shared/ui/form.h"
#include "shared/ui/menu.h"
#include "shared/ui/openfile.h"
#include "shared/ui/table.h"

namespace kivo {

Kivol::Kivol(Runtime& r) : rt(r) { startEditParms(EP); }

void G_OPENFILES(Kivol& k) {
  ui::openDataFile(k.rt, k.LETTERS.file, "LETTERS", true);
  k.rt.BLANK();
}

void KIVOL(Kivol& k) {
  Runtime& rt = k.rt;
  rt.SETHUE(7, 0);
  rt.BLANK();
  rt.HELP("KIVO1.HLP");
  G_OPENFILES(k);
  rt.SETHUE();
  LMM(k);
}

void LMM(Kivol& k) {
  Window w(k.rt, 9, 27, 9, 28, 0x1E, Window::DoubleFrame, "LMM");
  w.show(2, 12, "Letters    (F1)");
  w.separator(3, Frame::Double);
  w.hideCursor();
  ui::Menu m(w, opt::FirstLetter);
  m.item(5, 9, "Edit a letter", [&] { EDITT(k); })
      .selected(0x70)
      .quit(7, 13, "Quit")
      .itemSelected(0x71);
  m.run();
}

void EDITT(Kivol& k) {
  Window w(k.rt, 3, 16, 16, 47, 0x1E, Window::DoubleFrame, "EDITT");
  w.show(2, 13, "Letters   (F1 for Help)");
  w.separator(3, Frame::Double);
  w.hideCursor();
  ui::Table t(w, k.ui(), k.LETTERS.file, k.LETTERS.LCODEK, 4, 2, 12, 44);
  k.LETTERS.file.cache(k.LETTERS.LCODEK, 25);
  t.columns([&](ui::RowText& r) { r.put(3, k.LET.LCODE.view()).put(5, k.LET.LDESC.view()); });
  t.form([&] { EDITF(k); });
  t.run();
}

void EDITF(Kivol& k) {
  Runtime& rt = k.rt;
  Window w(rt, 1, 1, 25, 80, 0x1E, Window::DoubleFrame, "EDITF");
  w.separator(3, Frame::Double);
  w.show(2, 3, "Letter code:");
  w.show(2, 19, "Description:");
  w.show(2, 73, "(F1)");
  w.paint(5, 8, 20, 66, 0x70);
  w.hideCursor();

  ui::Form f(w, k.ui(), &k.LETTERS.file);  // 1: hidden
  w.entry(2, 16, k.LET.LCODE, "@s1", opt::Upper | opt::Left | opt::Full | opt::Overwrite)
      .colors(0x1F, 0x70);                  // 2: the code
  w.entry(2, 31, k.LET.LDESC, "@s40", opt::Left).colors(0x1F, 0x70);  // 3: the description
  f.commit();                               // 4
  f.pause();                                // 5
  f.unique(2, k.LETTERS.LCODEK);
  f.duplicateTo(2);
  // Completing the description opens the editor over the text area; a
  // Ctrl-Enter completing the whole form stores it without the editor.
  f.on(3, [&] {
    if (w.completing()) return;
    EditMemoContext c{rt, w, k.MEMO_ROW, k.MEMO_COL, k.MEMO_ROWS, k.MEMO_COLS,
                      k.MEMO_FG, k.MEMO_BG, k.MEMO_WRAP, k.MEMO_SAVED, k.EP};
    EDIT_MEMO(c, int32_t(sizeof k.LTEXT), reinterpret_cast<char*>(&k.LTEXT));
  });
  // The form has no message line: a delete says on the row above the text
  // which key deletes, so that the pause does not look like a change.
  f.beforeAccept([&] {
    const std::string notice = k.ACTION == ui::kDelete ? "Press Enter to Delete, Esc keeps the letter" : "";
    w.show(4, 2, CENTER(notice, 78), 0x1F);
  });
  f.refresh([&] {
    // The text in the colours its area has now.
    const uint8_t attr = w.attrAt(5, 8);
    for (int n = 1; n <= 20; ++n) w.show(4 + n, 8, k.LETTER_LINES[n - 1].view(), attr);
    k.MEMO_ROW = 4;
    k.MEMO_COL = 7;
    k.MEMO_ROWS = 20;
    k.MEMO_COLS = 66;
  });
  f.run();
}

}  // namespace kivo
