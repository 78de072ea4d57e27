// Pasted text through the headless terminal: inserted as text at the
// cursor (tabs as blanks to the next tab stop, line ends as paragraph
// marks), in either mode, as one change that Ctrl-Z takes back; what the
// character set lacks is named, and a paste that needs more lines than the
// letter has is refused whole.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "library/edit_memo.h"

namespace kivo::test {
namespace {

using memo3::Pos;

const std::vector<std::string> kLetter = {"Dear Senator,#", "Thank you for your vote.#", "Sincerely,#"};

TEST(EditorPaste, PastedTextIsInsertedAsText) {
  struct Case {
    const char* name;
    std::string before;  // keys before the paste
    std::string bytes;   // as the terminal sends them between the marks
    std::vector<std::string> lines;
    Pos cursor;
  };
  const Case cases[] = {
      {"tabs and a line end at the start of a line", "{N}", "Name\tPhone\tRoom\r",
       {"Dear Senator,#", "Name   Phone   Room#", "Thank you for your vote.#", "Sincerely,#"}, {2, 0}},
      {"replace mode still inserts", "{N}{I}", "Name\tPhone\r",
       {"Dear Senator,#", "Name   Phone#", "Thank you for your vote.#", "Sincerely,#"}, {2, 0}},
      {"a tab stop counts from where the text goes", "{N}{Z}", " (\tsee\tnotes)",
       {"Dear Senator,#", "Thank you for your vote. ( see notes)#", "Sincerely,#"}, {1, 37}},
      {"lines of a paste become paragraphs", "{Z}", "\r\nOne.\r\nTwo.",
       {"Dear Senator,#", "One.#", "Two.#", "Thank you for your vote.#", "Sincerely,#"}, {2, 4}},
      {"a long paragraph is wrapped", "{^N}{Z}{E}",
       "We ask you to support the rural broadband survey bill when it comes to the floor next week.",
       {"Dear Senator,#", "Thank you for your vote.#", "Sincerely,#",
        "We ask you to support the rural broadband survey bill when it ", "comes to the floor next week.#"},
       {4, 29}},
      {"beyond a line's end the text goes before its mark", "{N}{Z}{T}{T}", "x",
       {"Dear Senator,#", "Thank you for your vote.       x#", "Sincerely,#"}, {1, 32}},
      {"UTF-8 in the code page", "", "Se\xc3\xb1ora ", {"Se\xa4ora Dear Senator,#", "Thank you for your vote.#", "Sincerely,#"},
       {0, 7}},
  };
  for (const Case& c : cases) {
    Live t(kLetter);
    t.keys(c.before);
    std::vector<std::string> before = t.lines();
    int into = t.cur().line;
    t.host.term.paste(c.bytes);
    t.keys("");
    EXPECT_LE(t.ed->topLine(), into) << c.name << ": the line pasted into scrolled out of view";
    EXPECT_EQ(t.lines(), c.lines) << c.name;
    EXPECT_EQ(t.cur(), c.cursor) << c.name << ": " << t.cur().line << "," << t.cur().col;
    // One change: one Ctrl-Z gives back the text before it.
    t.keys("{^Z}");
    EXPECT_EQ(t.lines(), before) << c.name;
  }
}

TEST(EditorPaste, TypedTabStillOnlyMovesTheCursor) {
  Live t(kLetter);
  t.keys("{N}{T}{T}");
  EXPECT_EQ(t.lines(), shown(kLetter));
  EXPECT_EQ(t.cur(), (Pos{1, 7}));
}

TEST(EditorPaste, CharactersTheTextCannotHoldAreNamed) {
  Live t(kLetter);
  t.start();
  t.host.term.paste("snow \xe2\x98\x83 and \xf0\x9f\x98\x80 ");
  t.keys("");
  EXPECT_EQ(t.lines()[0], "snow  and  Dear Senator,#");
  const std::string said = "Not in the character set, left out: U+2603 U+1F600";
  EXPECT_EQ(t.host.scr.text(25, 1, int(said.size())), said);
  EXPECT_GT(t.host.scr.beeps(), 0);
}

TEST(EditorPaste, APasteThatNeedsTooManyLinesIsRefusedWhole) {
  std::vector<std::string> slots;
  for (int i = 0; i < 38; ++i) slots.push_back("line " + std::to_string(i + 1) + "#");
  Live t(slots);
  t.start();
  t.host.term.paste("one\rtwo\rthree\r");
  t.keys("");
  EXPECT_EQ(t.lines(), slots);
  EXPECT_EQ(t.host.scr.text(25, 1, 22), "Max lines exceeded....");
}

TEST(EditorPaste, APasteIntoAPromptIsTyped) {
  Live t({"the committee and the bill#"});
  t.start();
  t.host.term.key(kivo::key::F(5));
  t.host.term.paste("bill");
  t.keys("{E}{E}A{E}{X}");
  EXPECT_EQ(t.cur(), (Pos{0, 23}));  // found at 22; the next search starts after it
}

// Through the letter library's host over the run time: the paste reaches
// the editor whole; a form field gets it as typed keys.
TEST(EditorPaste, TheRunTimeHandsAPasteToTheEditorAndTypesItElsewhere) {
  HeadlessTerminal term;
  Runtime rt(term);
  term.paste("ab\tc\rd");
  std::vector<int> keys;
  for (int i = 0; i < 6; ++i) keys.push_back(rt.readKey());
  EXPECT_EQ(keys, (std::vector<int>{'a', 'b', kivo::key::Tab, 'c', kivo::key::Enter, 'd'}));
  term.paste("x\ty");
  PastedText p;
  EXPECT_EQ(rt.readKeyQuiet(&p), kivo::key::Paste);
  EXPECT_EQ(p.text, "x\ty");
}

}  // namespace
}  // namespace kivo::test
