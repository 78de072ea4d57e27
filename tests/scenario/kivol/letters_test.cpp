// KIVOL's letter library in the headless terminal: the menu, the letter table
// and the letter form over a LETTERS file in a test folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/kivol.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/services/strings.h"
#include "runtime/term/headless.h"
#include "support/frames.h"
#include "support/recorder.h"
#include "support/tempdir.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;
using namespace kivo::key;

struct Letter { std::string code, desc; std::vector<std::string> lines; };

struct Library : ::testing::Test {
  TempFolder tmp{"kivol"};
  const fs::path dir = tmp.path;
  // Also run again by a test for an empty folder per case.
  void SetUp() override { tmp.clear(); }

  void store(const std::vector<Letter>& letters) {
    data::LETTERS f;
    f.file.setDirectory(dir);
    f.file.create();
    for (const auto& l : letters) {
      f.file.clear();
      f.RECORD.LCODE = l.code;
      f.RECORD.LDESC = l.desc;
      for (size_t i = 0; i < l.lines.size() && i < 40; ++i) f.LTEXT.LINE[i] = l.lines[i];
      f.file.add();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
  }
  std::vector<Letter> stored() {
    data::LETTERS f;
    f.file.setDirectory(dir);
    f.file.open();
    std::vector<Letter> out;
    f.file.set(f.LCODEK);
    while (!f.file.eof()) {
      f.file.next();
      out.push_back({f.RECORD.LCODE.clip(), f.RECORD.LDESC.clip(), {f.LTEXT.LINE[0].clip()}});
    }
    return out;
  }
  int run(Recorder& term) {
    Runtime rt(term);
    Kivol k(rt);
    k.LETTERS.file.setDirectory(dir);
    return runProgram(rt, [&] { KIVOL(k); });
  }
};

TEST_F(Library, StartCreatesAnEmptyLibraryAndAddsAFirstLetter) {
  Recorder term;
  // Edit a letter: the library is empty, so the form opens at once.  The
  // description's Enter opens the editor over the text area; Ctrl-Enter there
  // saves the text and the form stores the letter.
  term.key(Enter).type("a").type("Thank you for your vote").key(Enter);
  term.type("Dear Senator, thank you.").key(CtrlEnter);
  // Back in the list with the new letter; Esc, Esc end the program.
  term.keys({Esc, Esc});
  EXPECT_EQ(run(term), 0);
  EXPECT_EQ(term.pending(), 0u);
  auto l = stored();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].code, "A");
  EXPECT_EQ(l[0].desc, "Thank you for your vote");
  EXPECT_EQ(l[0].lines[0], "Dear Senator, thank you.\xFF");
  bool listed = false, editing = false;
  for (const Screen& s : term.frames) {
    if (s.text(3 + 3, 16 + 2, 1) == "A" && s.text(6, 20, 23) == "Thank you for your vote") listed = true;
    // The editor's status line on row 25 while the text is typed.
    if (s.text(25, 1, 8) == "F1 Help " && s.text(25, 52, 5) == "Col: " && s.text(5, 8, 4) == "Dear") editing = true;
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(editing);
}

// Opening LETTERS at start: the opening line, a key rebuild with its notice
// in black on white, creation of a missing library, and a stop that Enter
// cannot get past.
TEST_F(Library, OpeningTheLibrary) {
  enum Prep { Sound, NoKeys, NoFiles, NoMemo };
  struct Case { Prep prep; std::vector<int> keys; bool rebuild; int stops; bool menu; } cases[] = {
      {Sound, {Esc}, false, 0, true},
      {NoKeys, {Esc}, true, 0, true},
      {NoFiles, {Esc}, false, 0, true},
      {NoMemo, {Enter, Enter, Esc}, false, 3, false},
  };
  for (auto& c : cases) {
    SetUp();
    if (c.prep != NoFiles) store({{"1", "Support a bill", {"Dear friend"}}});
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if ((c.prep == NoKeys && ext.rfind(".K", 0) == 0) || (c.prep == NoMemo && ext == ".MEM"))
        fs::remove(e.path());
    }
    Filmer term;
    for (int key : c.keys) term.key(key);
    EXPECT_EQ(run(term), c.stops > 0 ? 1 : 0) << c.prep;  // a stop ends the program on its error
    EXPECT_EQ(term.pending(), 0u) << c.prep;
    bool opening = false, rebuild = false, menu = false;
    int stops = 0;
    for (const Screen& s : term.shots) {
      if (s.rowText(25) == CENTER("OPENING FILE: LETTERS", 80)) opening = true;
      if (s.rowText(25) == CENTER("REBUILDING KEY FILES FOR LETTERS", 80)) {
        rebuild = true;
        EXPECT_EQ(s.attrAt(25, 25), 0x70);
      }
    }
    for (const Screen& s : term.frames) {
      if (has(s, "LETTERS: MEMO FILE MISSING: LETTERS.MEM") &&
          has(s, "Press Esc to quit program, Enter to continue"))
        ++stops;
      if (s.text(13, 35, 13) == "Edit a letter") {
        menu = true;
        EXPECT_EQ(s.rowText(25), std::string(80, ' ')) << c.prep;
      }
    }
    EXPECT_TRUE(opening) << c.prep;
    EXPECT_EQ(rebuild, c.rebuild) << c.prep;
    EXPECT_EQ(stops, c.stops) << c.prep;
    EXPECT_EQ(menu, c.menu) << c.prep;
    if (c.menu) {
      EXPECT_EQ(stored().size(), c.prep == NoFiles ? 0u : 1u) << c.prep;
    }
  }
}

TEST_F(Library, LeavingTheEditorUnchangedGoesBackToTheDescription) {
  store({{"1", "Support a bill", {"Dear friend"}}});
  Recorder term;
  // Change the description, open the editor, leave it with Esc (nothing was
  // changed there, so no question): the cursor is back on the description,
  // and Ctrl-Esc leaves the form storing nothing.
  term.key(Enter).key(Enter).key(Enter).type(" now").key(Enter).key(Esc).key(CtrlEsc).keys({Esc, Esc});
  EXPECT_EQ(run(term), 0);
  EXPECT_EQ(term.pending(), 0u);
  auto l = stored();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].desc, "Support a bill");
  EXPECT_EQ(l[0].lines[0], "Dear friend");
  // After the editor's Esc the cursor waits on the description again.
  const Screen& back = term.frames[term.frames.size() - 3];
  EXPECT_EQ(back.cursorRow(), 2);
  EXPECT_GE(back.cursorCol(), 31);
  EXPECT_EQ(back.attrAt(2, 31), 0x70);
}

TEST_F(Library, LeavingTheFirstFormWithoutStoringReturnsToTheMenu) {
  Recorder term;
  term.key(Enter).key(Esc).key(Esc);
  EXPECT_EQ(run(term), 0);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(fs::exists(dir / "LETTERS.DAT"));
}

TEST_F(Library, MenuTableAndFormLayout) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("Line " + std::to_string(i));
  store({{"1", "Support a bill", lines}, {"2", "Oppose a bill", {}}});
  Recorder term;
  term.key(Enter).key(Enter).key(CtrlEsc).key(Esc).key(Down).key(Enter);
  EXPECT_EQ(run(term), 0);
  EXPECT_EQ(term.pending(), 0u);
  // "Quit" highlighted in black on blue-grey (0x71), the menu's last frame.
  EXPECT_EQ(term.frames.back().attrAt(9 + 6, 27 + 12), 0x71);
  EXPECT_EQ(term.frames.back().attrAt(9 + 4, 27 + 8), 0x1E);
  ASSERT_GE(term.frames.size(), 3u);
  const Screen& menu = term.frames[0];
  EXPECT_EQ(menu.text(9 + 1, 27 + 11, 15), "Letters    (F1)");
  EXPECT_EQ(menu.text(9 + 4, 27 + 8, 13), "Edit a letter");
  EXPECT_EQ(menu.attrAt(13, 35), 0x70);
  EXPECT_EQ(menu.text(9 + 6, 27 + 12, 4), "Quit");
  const Screen& table = term.frames[1];
  EXPECT_EQ(table.text(3 + 1, 16 + 12, 23), "Letters   (F1 for Help)");
  EXPECT_EQ(table.text(6, 18, 1), "1");
  EXPECT_EQ(table.text(6, 20, 14), "Support a bill");
  EXPECT_EQ(table.text(7, 20, 13), "Oppose a bill");
  EXPECT_EQ(table.attrAt(6, 17), 0x70);  // the bar on the first row
  EXPECT_EQ(table.attrAt(7, 17), 0x1E);
  const Screen& form = term.frames[2];
  EXPECT_EQ(form.text(2, 3, 12), "Letter code:");
  EXPECT_EQ(form.text(2, 16, 1), "1");
  EXPECT_EQ(form.text(2, 19, 12), "Description:");
  EXPECT_EQ(form.text(2, 31, 14), "Support a bill");
  EXPECT_EQ(form.text(2, 73, 4), "(F1)");
  EXPECT_TRUE(framed(form, 1, 1, 25, 80, Frame::Double, true));
  EXPECT_TRUE(separated(form, 3, 1, 80, Frame::Double));
  // The text area shows lines 1 to 20, black on white.
  EXPECT_EQ(form.text(5, 8, 6), "Line 1");
  EXPECT_EQ(form.text(24, 8, 7), "Line 20");
  EXPECT_EQ(form.attrAt(5, 8), 0x70);
  EXPECT_EQ(form.attrAt(24, 73), 0x70);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(form.rowText(r).find("Line 21"), std::string::npos);
}

TEST_F(Library, DuplicateCodeIsRefusedWithTheCursorOnTheCode) {
  store({{"A", "Invitation", {}}});
  Recorder term;
  // Ins: a new letter coded "a", the same code as "A".
  term.key(Enter).key(Ins).type("a");
  term.key(CtrlEsc).keys({Esc, Esc});
  Runtime rt(term);
  Kivol k(rt);
  k.LETTERS.file.setDirectory(dir);
  int beeps = 0;
  runProgram(rt, [&] { KIVOL(k); beeps = rt.screen().beeps(); });
  EXPECT_GE(beeps, 1);
  // At the key after "a": still on the code field, cursor at its place.
  bool onCode = false;
  for (const Screen& s : term.frames)
    if (s.text(2, 3, 12) == "Letter code:" && s.cursorRow() == 2 && s.cursorCol() == 16 &&
        s.attrAt(2, 16) == 0x70 && s.text(2, 16, 1) == "A")
      onCode = true;
  EXPECT_TRUE(onCode);
  auto l = stored();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].desc, "Invitation");
}

TEST_F(Library, ChangeAndDelete) {
  store({{"1", "Support a bill", {"Dear friend"}}, {"2", "Oppose a bill", {}}});
  {
    Recorder term;
    // Enter on the first letter, on to the description, retype it; Enter
    // opens the editor, whose Ctrl-Enter saves and so stores the letter.
    term.key(Enter).key(Enter).key(Enter);
    term.key(End);
    for (int i = 0; i < 14; ++i) term.key(Backspace);
    term.type("Support HR 1").key(Enter).key(CtrlEnter);
    term.keys({Esc, Esc});
    EXPECT_EQ(run(term), 0);
    EXPECT_EQ(term.pending(), 0u);
    auto l = stored();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].desc, "Support HR 1");
    // The text is kept; the editor ends its last paragraph with a mark.
    EXPECT_EQ(l[0].lines[0], "Dear friend\xFF");
  }
  {
    Recorder term;
    // Del on the second row; Enter at the pause deletes.
    term.key(Enter).key(Down).key(Del).key(Enter).keys({Esc, Esc});
    EXPECT_EQ(run(term), 0);
    auto l = stored();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].code, "1");
  }
  {
    Recorder term;
    // Del then Esc at the pause: nothing is deleted.
    term.key(Enter).key(Del).key(Esc).keys({Esc, Esc});
    EXPECT_EQ(run(term), 0);
    EXPECT_EQ(stored().size(), 1u);
  }
}

TEST_F(Library, TheDeletePauseSaysWhichKeyDeletes) {
  // The letter form has no message line, so without a notice of its own a
  // delete would wait on a form that looks like a change.
  store({{"1", "Support a bill", {"Dear friend"}}});
  Recorder term;
  // Enter then Esc: a change, left; Del then Esc: the pause, left.
  term.key(Enter).key(Enter).key(Esc).key(Del).key(Esc).keys({Esc, Esc});
  EXPECT_EQ(run(term), 0);
  ASSERT_EQ(term.frames.size(), 7u);
  const Screen& change = term.frames[2];  // the code field of a change
  const Screen& pause = term.frames[4];   // the pause of a delete
  EXPECT_TRUE(has(change, "Letter code:"));
  EXPECT_FALSE(has(change, "Press Enter to Delete"));
  EXPECT_TRUE(has(pause, "Letter code:"));
  EXPECT_NE(pause.rowText(4).find("Press Enter to Delete"), std::string::npos) << pause.rowText(4);
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Library, CtrlEnterStoresTheFormFromTheCode) {
  store({{"1", "Support a bill", {}}});
  Recorder term;
  term.key(Enter).key(Ins).type("7").key(CtrlEnter).keys({Esc, Esc});
  EXPECT_EQ(run(term), 0);
  auto l = stored();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].code, "7");
}

}  // namespace
}  // namespace kivo::test
