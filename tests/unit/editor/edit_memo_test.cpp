// EDIT_MEMO over the run time: the letter's memo in, the memo, the saved
// flag and the form's next field out.
#include <gtest/gtest.h>

#include <cstring>

#include "editor_fixture.h"
#include "library/edit_memo.h"
#include "runtime/base/error.h"

namespace kivo::test {
namespace {

struct MemoRun {
  HeadlessTerminal term;
  Runtime rt{term};
  Window form{rt, 1, 1, 25, 80, 0x1E, Window::DoubleFrame, "EDITF"};
  Str<10> desc;
  int16_t ROW = 4, COL = 7, ROWS = 20, COLS = 66, FG = 0, BG = 7, WRAP = 1, SAVED = 0;
  EDITPARMS EP;
  std::string memo = buffer({"Dear Sir,#", "Thanks.#"});
  EditMemoContext ctx{rt, form, ROW, COL, ROWS, COLS, FG, BG, WRAP, SAVED, EP};

  MemoRun() {
    memo3::moduleState() = memo3::ModuleState{};
    form.entry(2, 31, desc, "@s10");
    form.entry(3, 31, desc, "@s10");
    // The description completes with Enter; the form would go on to field 2.
    term.key(kivo::key::Enter);
    form.ACCEPT();
  }
  void edit(const std::string& keys) {
    for (int k : script(keys)) term.key(k);
    EDIT_MEMO(ctx, 2640, memo.data());
    EXPECT_EQ(term.pending(), 0u) << "keys left over";
  }
};

TEST(EditMemo, SavesOnlyWhatTheUserSaved) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> memo;
    int saved;
  };
  const std::vector<std::string> start = {"Dear Sir,#", "Thanks.#"};
  const std::vector<std::string> typed = {"xDear Sir,#", "Thanks.#"};
  const Case cases[] = {
      {"Esc without changes", "{X}", start, 0},
      {"Esc after changes, N", "x{X}N{E}", start, 0},
      {"Esc after changes, Y", "x{X}Y{E}", typed, 1},
      {"Ctrl-Enter", "x{S}", typed, 1},
      {"Alt-1, more typing, Ctrl-Enter", "x{a1}{Z}y{S}", {"xDear Sir,y#", "Thanks.#"}, 1},
      // Esc asks about changes that only reached the editor's buffer: the
      // letter takes them only when the editor hands them back as saved.
      {"Shift-F3, Esc asks: Y keeps the text", "x{s3}{X}Y{E}", typed, 1},
      {"Shift-F3, Esc asks: N leaves the letter as it was", "x{s3}{X}N{E}", start, 0},
      {"Shift-F3, more typing, Esc, Y", "x{s3}{Z}y{X}Y{E}", {"xDear Sir,y#", "Thanks.#"}, 1},
      {"Alt-1, Esc asks: Y keeps the text", "x{a1}{X}Y{E}", typed, 1},
      {"Alt-1, Esc asks: N leaves the letter as it was", "x{a1}{X}N{E}", start, 0},
      {"two exit keys, then Esc still asks", "x{a1}{a2}{X}Y{E}", typed, 1},
      {"Esc at the question goes on editing", "x{a1}{X}{X}{S}", typed, 1},
      {"Shift-F3 without changes: Esc leaves at once", "{s3}{X}", start, 0},
      {"Alt-1 without changes: Esc leaves at once", "{a1}{X}", start, 0},
  };
  for (const Case& c : cases) {
    MemoRun r;
    int following = r.form.nextField();
    r.edit(c.keys);
    EXPECT_EQ(slotsOf(r.memo), c.memo) << c.name;
    EXPECT_EQ(r.SAVED, c.saved) << c.name;
    // Left without saving: the description is edited again.
    EXPECT_EQ(r.form.nextField(), c.saved ? following : 1) << c.name;
  }
}

TEST(EditMemo, FillsTheParameterBlock) {
  MemoRun r;
  r.EP.CURLINE = 7;  // left there by an earlier letter
  for (int k : script("{N}{R}")) r.term.key(k);
  r.term.key(kivo::key::Esc);
  EDIT_MEMO(r.ctx, 2640, r.memo.data());
  EXPECT_EQ(int(r.EP.SIZE), 2640);
  EXPECT_EQ(int(r.EP.MAXLINES), 40);
  EXPECT_EQ(int(r.EP.WIDTH), 66);
  EXPECT_EQ(int(r.EP.KEYS[11]), 142);
  EXPECT_EQ(r.EP.HELPNAME.clip(), "MEMO3");
  EXPECT_EQ(r.EP.TITLE.clip(), "F1 Help");
  // Each letter opens at its start, whatever the last one left.
  EXPECT_EQ(int(r.EP.CURLINE), 2);
  EXPECT_EQ(int(r.EP.CURCOL), 2);
  // Messages and the status line black on cyan.
  EXPECT_EQ(r.term.lastFrame().attrAt(25, 1), 0x30);
  EXPECT_EQ(r.term.lastFrame().text(25, 1, 8), "F1 Help ");
}

TEST(EditMemo, CtrlEnterOnTheFormDoesNotOpenTheEditor) {
  MemoRun r;
  r.rt.setKeycode(kivo::key::CtrlEnter);
  int following = r.form.nextField();
  EDIT_MEMO(r.ctx, 2640, r.memo.data());
  EXPECT_EQ(r.term.presents(), 1);  // the form's own ACCEPT only
  EXPECT_EQ(r.form.nextField(), following);
}

TEST(EditMemo, EditorErrorsAreShownInTheErrorWindow) {
  MemoRun r;
  r.ROW = 0;  // a window the editor refuses
  int following = r.form.nextField();
  r.term.key(' ');  // the editor's own wait after it shows the values
  r.term.key(' ');  // the error window's "Press any key"
  std::string before = r.memo;
  EDIT_MEMO(r.ctx, 2640, r.memo.data());
  const Screen& f = r.term.lastFrame();
  EXPECT_EQ(f.text(9, 34, 10), "** Error *");
  EXPECT_EQ(f.attrAt(9, 34), 0x4E);
  EXPECT_NE(f.text(11, 20, 40).find("INVALID DATA"), std::string::npos);
  EXPECT_EQ(f.text(13, 26, 28), "Press any key to continue...");
  EXPECT_EQ(f.attrAt(11, 19), 0x4F);
  EXPECT_EQ(r.memo, before);
  EXPECT_EQ(r.form.nextField(), following);  // the form goes on to store the record
  EXPECT_EQ(r.term.pending(), 0u);
  clearError();
}

}  // namespace
}  // namespace kivo::test
