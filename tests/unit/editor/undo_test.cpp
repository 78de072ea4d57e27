// Undo and redo: every command that changes the text is one step, undone
// with Ctrl-Z to exactly the lines and cursor before it and redone with
// Ctrl-Y to exactly the lines after it, re-wrapped paragraphs included.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

const std::vector<std::string> kLetter = {
    "Dear Senator,#",
    "#",
    "Please support the measure when it comes before your committee ",
    "so that it can pass. We count on your vote and on the votes of ",
    "your colleagues.#",
    "#",
    "Sincerely,#",
};

TEST(EditorUndo, EachCommandIsOneStep) {
  struct Case {
    const char* name;
    std::string setup;   // keys that change nothing: moves, marks
    std::string change;  // the change, one step
  };
  const Case cases[] = {
      {"a typed word with its blank", "{N}{N}", "Kindly "},
      {"a word typed into a line that wraps the paragraph", "{N}{N}{>}", "urgently "},
      {"Enter in the middle of a paragraph", "{N}{N}{>}{>}", "{E}"},
      {"Backspace that joins two paragraphs and re-wraps them", "{N}{N}", "{B}"},
      {"Del on a paragraph's mark", "{Z}", "{D}"},
      {"Ctrl-Home deletes the line", "{N}{N}{N}", "{k}"},
      {"Ctrl-End deletes to the end of the line", "{N}{N}{>}{>}", "{K}"},
      {"a line block deleted", "{N}{N}{F8}{N}{F8}", "{aD}"},
      {"a line block copied", "{F8}{F8}{^N}", "{aC}"},
      {"a character block moved", "{N}{N}{F7}{>}{>}{F7}{^N}", "{aM}"},
      {"a change everywhere", "", "{F6}the{E}a{E}A{E}"},
      {"a change asking at each place, two of them taken", "", "{F6}{D}{D}{D}the{E}a{E}A{E}"},
      {"typing over text in replace mode", "{I}{N}{N}", "Kindly"},
  };
  for (const Case& c : cases) {
    Live t(kLetter);
    t.start();
    std::vector<std::string> loaded = t.lines();
    t.keys(c.setup);
    ASSERT_EQ(t.lines(), loaded) << c.name << ": the setup changed the text";
    Pos before = t.cur();
    t.keys(c.change);
    std::vector<std::string> after = t.lines();
    Pos at = t.cur();
    ASSERT_NE(after, loaded) << c.name << ": nothing changed";
    t.keys("{^Z}");
    EXPECT_EQ(t.lines(), loaded) << c.name;
    EXPECT_EQ(t.cur(), before) << c.name;
    EXPECT_EQ(t.ed->history().undoable(), 0u) << c.name << ": more than one step";
    t.keys("{^Y}");
    EXPECT_EQ(t.lines(), after) << c.name;
    EXPECT_EQ(t.cur(), at) << c.name;
    t.keys("{^Z}");
    EXPECT_EQ(t.lines(), loaded) << c.name << ", undone again";
  }
}

TEST(EditorUndo, ManyStepsBackAndForth) {
  Live t(kLetter);
  t.start();
  std::vector<std::string> loaded = t.lines();
  std::vector<std::vector<std::string>> states;
  // 250 words typed one after the other at the start of a paragraph, some
  // with Enter between them: each word one step, each Enter one more.
  t.keys("{N}{N}");
  for (int i = 0; i < 250; ++i) {
    t.keys("w" + std::to_string(i) + (i % 25 == 24 ? "{E}" : " "));
    states.push_back(t.lines());
  }
  size_t steps = t.ed->history().undoable();
  EXPECT_EQ(steps, 260u);
  for (size_t i = 0; i < steps; ++i) t.keys("{^Z}");
  EXPECT_EQ(t.lines(), loaded);
  EXPECT_FALSE(t.ed->modified());
  t.keys("{^Z}");  // nothing left: said so
  EXPECT_EQ(t.host.scr.text(25, 1, 16), "Nothing to undo.");
  for (size_t i = 0; i < steps; ++i) t.keys("{^Y}");
  EXPECT_EQ(t.lines(), states.back());
  // A change after undoing forgets what was undone.
  t.keys("{^Z}x{^Y}");
  EXPECT_EQ(t.host.scr.text(25, 1, 16), "Nothing to redo.");
}

TEST(EditorUndo, TheHistoryGoesOnAcrossAnExitKey) {
  Session r(kLetter);
  std::string loaded = r.buf;
  r.editmemo("{N}{N}Kindly {a1}");
  EXPECT_EQ(int(r.ep.EXITKEY), 120);
  r.editmemo("{^Z}{S}");
  EXPECT_EQ(r.buf, loaded);
}

}  // namespace
}  // namespace kivo::test
