// Find, change and block commands: buffer and keys in, text and cursor out.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

// One scripted run: the slots the buffer starts with, the keys, and the text and cursor they must
// leave. A # in slots and lines stands for the paragraph mark.
struct Case {
  const char* name;
  std::vector<std::string> slots;
  // Braces name a key, such as {E} for Enter, {X} for Esc and {N} for Down; other characters are
  // typed as they stand.
  std::string keys;
  std::vector<std::string> lines;
  Pos cursor;
};

// Every case gets a Live of its own, so a block or a cursor position left by one case cannot reach
// the next.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Live t(c.slots);
    t.keys(c.keys);
    // Many scripts close with Esc, which must be taken by the command's prompt. If the command had
    // already ended, that Esc would go to the editor itself and could quit it.
    EXPECT_FALSE(t.ed->ended()) << c.name;
    EXPECT_EQ(t.lines(), c.lines) << c.name;
    EXPECT_EQ(t.cur(), c.cursor) << c.name << ": " << t.cur().line << "," << t.cur().col;
  }
}

// F5 asks for the string, the case question and the direction. A match going forward leaves the
// cursor one past its first character, so going on does not find it again: the second "the" starts
// at column 12 and the cursor stands at 13. Going backward the cursor stands on the match itself,
// as with "xyz" at column 4.
TEST(EditorFind, Searches) {
  runCases({
      {"A finds the first, Enter at the next prompt the second", {"the cat and the dog#"},
       "{F5}the{E}{E}A{E}{E}{X}", {"the cat and the dog#"}, {0, 13}},
      {"A with only one occurrence stops after it", {"x#", "a dog#"}, "{F5}dog{E}{E}A{E}{X}", {"x#", "a dog#"}, {1, 3}},
      {"backward from column 0 goes on at the previous line's end", {"abc xyz#", "def#"},
       "{N}{F5}xyz{E}{E}B{E}{X}", {"abc xyz#", "def#"}, {0, 4}},
      {"backward finds the last one before the cursor", {"ab ab ab#"}, "{Z}{F5}ab{E}{E}B{E}{X}", {"ab ab ab#"}, {0, 6}},
      {"forward starts at the cursor", {"ab ab#", "ab#"}, "{R}{F5}ab{E}{E}F{E}{X}", {"ab ab#", "ab#"}, {0, 4}},
      {"case is ignored with Y", {"The end#"}, "{R}{F5}the{E}{E}A{E}{X}", {"The end#"}, {0, 1}},
      {"case counts with N", {"The the#"}, "{F5}the{E}N{E}A{E}{X}", {"The the#"}, {0, 5}},
      {"not found leaves the cursor", {"abc#"}, "{R}{F5}zzz{E}{E}A{E}", {"abc#"}, {0, 1}},
      {"another direction ends the command", {"abc#"}, "{F5}b{E}{E}Q{E}", {"abc#"}, {0, 0}},
      {"Esc at the string ends it", {"abc#"}, "{F5}b{X}", {"abc#"}, {0, 0}},
  });
}

TEST(EditorFind, ShowsTheMatchAndRemembersItsAnswers) {
  Live t({"the cat and the dog#"});
  t.keys("{F5}dog{E}{E}A{E}{X}");
  // The match stands out in the prompt colours until the next key.
  EXPECT_EQ(t.host.scr.attrAt(5, 8 + 16), 0x3F);
  EXPECT_EQ(t.host.scr.attrAt(5, 8 + 18), 0x3F);
  // Just behind the match stands the paragraph mark, which keeps the text colours.
  EXPECT_EQ(t.host.scr.attrAt(5, 8 + 19), 0x70);
  EXPECT_EQ(memo3::moduleState().findText, "dog");
  EXPECT_EQ(memo3::moduleState().findDir, 'A');
  // Home also takes the cursor back to column 0, so the forward search below has the match ahead
  // of it again.
  t.keys("{H}");
  EXPECT_EQ(t.host.scr.attrAt(5, 8 + 16), 0x70);
  // The next find starts with the remembered string; the direction shows F.
  // (The last frame is the one shown while the final Esc was awaited.)
  t.keys("{F5}{E}{E}{E}{X}");
  EXPECT_EQ(t.host.term.lastFrame().text(25, 13, 3), "dog");
  EXPECT_EQ(t.host.term.lastFrame().attrAt(25, 13), 0x07);
  EXPECT_EQ(t.host.term.lastFrame().text(25, 49, 29), "     A'll,B'ackward,F'orward:");
  // The prompt's 29 characters fill columns 49 to 77, so the answer field begins at 78.
  EXPECT_EQ(t.host.term.lastFrame().text(25, 78, 1), "F");
  // Enter alone took "dog", the case answer and F: the match at column 16 puts the cursor on 17.
  EXPECT_EQ(t.cur(), (Pos{0, 17}));
}

TEST(EditorFind, NotFoundIsShownUntilTheNextKey) {
  Live t({"abc#"});
  t.keys("{F5}zzz{E}{E}A{E}");
  // The trailing blanks count: they show that nothing of the longer direction prompt is left up to
  // column 80.
  EXPECT_EQ(t.host.scr.text(25, 49, 32), "String not found.               ");
  t.keys("{R}");
  EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ");
}

TEST(EditorPrompt, FieldEditing) {
  Live t({"abc#"});
  t.start();
  memo3::moduleState().findText = "hello";
  // Replace mode over the starting value, then insert mode after Ins;
  // Del and Backspace; Enter accepts, Esc at the next question ends.
  t.keys("{F5}j{R}{R}{I}x{D}{L}{B}{E}{X}");
  // From "hello": j replaces h, two Rights reach column 3, x is inserted to give "jelxlo", Del
  // takes the l behind it, and after Left the Backspace takes the other l, leaving "jexo".
  EXPECT_EQ(memo3::moduleState().findText, "jexo");
  // A full field refuses more characters with a beep.
  int beeps = t.host.scr.beeps();
  // The field holds 30 characters. The first q's overwrite the remembered "jexo", the rest extend
  // it, and the 31st is refused with the one beep counted below.
  t.keys("{F5}" + std::string(31, 'q') + "{E}{X}");
  EXPECT_EQ(memo3::moduleState().findText, std::string(30, 'q'));
  EXPECT_EQ(t.host.scr.beeps(), beeps + 1);
}

// F6 asks for the string, the replacement and the range; Shift-F6 also asks Y or N at each match.
// Enter alone at the range means the whole text, or the block once one is marked. At Y/N it first
// means Y and then repeats the last answer, which is why one typed N refuses both matches. N moves
// the cursor behind the match, Esc leaves it on the match. The search goes on behind each
// replacement, so "abab" put in for "ab" is not changed again.
TEST(EditorChange, Replaces) {
  runCases({
      {"a replacement holding the string changes each once", {"ab ab ab#"}, "{F6}ab{E}abab{E}{E}",
       {"abab abab abab#"}, {0, 10}},
      {"an empty replacement deletes", {"xab ab#", "ab#"}, "{F6}ab{E}{E}{E}", {"x #", "#"}, {1, 0}},
      {"Shift-F6 answered N everywhere changes nothing", {"ab ab#"}, "{s6}ab{E}x{E}{E}N{E}{E}", {"ab ab#"}, {0, 5}},
      {"Shift-F6 answered Y then N", {"ab ab#"}, "{s6}ab{E}x{E}{E}{E}N{E}", {"x ab#"}, {0, 4}},
      {"Esc at Y/N ends with what was changed", {"ab ab#"}, "{s6}ab{E}x{E}{E}{E}{X}", {"x ab#"}, {0, 2}},
      {"option B limits the change to the marked lines", {"ab#", "ab#", "ab#", "ab#"},
       "{N}{F8}{N}{F8}{F6}ab{E}X{E}{E}", {"ab#", "X#", "X#", "ab#"}, {2, 0}},
      {"option B without a block changes nothing", {"ab#"}, "{F6}ab{E}X{E}B{E}", {"ab#"}, {0, 0}},
      {"Esc at A/B starts the dialog again", {"ab#"}, "{F6}ab{E}X{E}{X}{E}{E}{E}", {"X#"}, {0, 0}},
      {"not found changes nothing", {"ab#"}, "{F6}zz{E}X{E}{E}", {"ab#"}, {0, 0}},
      {"case is never ignored", {"AB ab#"}, "{F6}ab{E}X{E}{E}", {"AB X#"}, {0, 3}},
  });
}

TEST(EditorChange, MessagesAndLongLines) {
  Live t({"ab#"});
  t.keys("{F6}ab{E}X{E}B{E}");
  EXPECT_EQ(t.host.scr.text(25, 1, 57), "Highlight a Line Block before choosing the change option.");
  t.keys("{R}{F6}zz{E}X{E}{E}");
  EXPECT_EQ(t.host.scr.text(25, 38, 17), "String not found.");
  // A replacement that makes lines longer than the window is wrapped again
  // and loses nothing.
  Live u({"a a a a a a a a a a#"});
  // Ten words of 20 characters, nine blanks and the mark make 210 characters, far more than one
  // line of the window holds.
  u.keys("{F6}a{E}" + std::string(20, 'w') + "{E}{E}");
  std::string all;
  for (const std::string& l : u.lines()) {
    EXPECT_LE(l.size(), 66u);
    all += l;
  }
  // A broken line keeps its one blank at the end, so joining the lines without a separator must
  // give the whole paragraph back.
  std::string expect;
  for (int i = 0; i < 10; ++i) expect += std::string(20, 'w') + (i < 9 ? " " : "#");
  EXPECT_EQ(all, expect);
}

TEST(EditorBlocks, MarkingAndShowing) {
  Live t({"a#", "b#", "c#", "d#", "e#"});
  t.keys("{F8}{N}{N}{N}");
  // While it is being marked the block follows the cursor, across the whole
  // window width in the block colours.
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(t.host.scr.attrAt(row, 8), 0x6E) << row;
    EXPECT_EQ(t.host.scr.attrAt(row, 73), 0x6E) << row;
  }
  EXPECT_EQ(t.host.scr.attrAt(9, 8), 0x70);
  t.keys("{F8}{N}");  // marked: it stays
  EXPECT_EQ(t.host.scr.attrAt(9, 8), 0x70);
  EXPECT_EQ(t.host.scr.attrAt(8, 8), 0x6E);
  t.keys("{F7}");  // no character block while a line block exists
  EXPECT_EQ(t.host.scr.attrAt(9, 8), 0x70);
  t.keys("{F8}");  // the third F8 clears it
  EXPECT_EQ(t.host.scr.attrAt(5, 8), 0x70);

  Live c({"abc#", "def#"});
  c.keys("{R}{F7}{N}{F7}");
  // Characters from (0,1) to (1,1); space after a line's end stays plain.
  EXPECT_EQ(c.host.scr.attrAt(5, 8), 0x70);
  EXPECT_EQ(c.host.scr.attrAt(5, 9), 0x6E);
  EXPECT_EQ(c.host.scr.attrAt(5, 11), 0x6E);  // the mark
  EXPECT_EQ(c.host.scr.attrAt(5, 12), 0x70);
  // The character under the cursor at the second F7 belongs to the block, the one after it does
  // not.
  EXPECT_EQ(c.host.scr.attrAt(6, 9), 0x6E);
  EXPECT_EQ(c.host.scr.attrAt(6, 10), 0x70);
}

TEST(EditorBlocks, EscClearsTheMarksBeforeItQuits) {
  Session r({"abc#"});
  r.host.term.keys({kivo::key::F(8)});
  r.host.term.keys({kivo::key::Esc});
  r.host.term.keys({kivo::key::Esc});
  EDITMEMO(r.ep, r.buf.data(), r.host);
  // If the first Esc had quit, the second would still be waiting here.
  EXPECT_EQ(r.host.term.pending(), 0u);
  EXPECT_EQ(int(r.ep.SAVED), 0);
}

// A block whose second mark is not set yet ends at the cursor. Copied lines go below the cursor
// line, or below the block if the cursor is in it; copied characters go in at the cursor. Moving
// takes the source away, and the cursor follows its text: with "abc " moved from the front of its
// line, column 7 becomes 3. A character block that takes in a paragraph mark joins the lines
// around it, so moving "def" to "ghi" lowers the cursor's line from 2 to 1.
TEST(EditorBlocks, DeleteCopyMove) {
  runCases({
      // The one empty line left is re-wrapped into the text of a blank
      // letter, as a blank buffer loads.
      {"deleting a block of the whole text leaves a blank letter", {"a#", "b#", "c#"}, "{F8}{^N}{aD}", {"#"}, {0, 0}},
      {"Alt-D in a one-line text only clears the marks", {"abc#"}, "{F8}{aD}{R}", {"abc#"}, {0, 1}},
      {"deleting a line block", {"a#", "b#", "c#", "d#"}, "{N}{F8}{N}{aD}", {"a#", "d#"}, {1, 0}},
      {"deleting characters in one line", {"abcdef#", "x#"}, "{R}{F7}{R}{R}{aD}", {"aef#", "x#"}, {0, 1}},
      {"deleting characters across lines", {"abc#", "def#", "ghi#"}, "{R}{F7}{N}{N}{aD}", {"ai#"}, {0, 1}},
      {"copying a line block after the cursor line", {"a#", "b#", "c#"}, "{F8}{F8}{N}{N}{aC}",
       {"a#", "b#", "c#", "a#"}, {3, 0}},
      {"copying with the cursor inside goes after the block", {"a#", "b#", "c#"}, "{F8}{N}{aC}",
       {"a#", "b#", "a#", "b#", "c#"}, {2, 0}},
      {"moving a line block down", {"a#", "b#", "c#"}, "{F8}{F8}{N}{N}{aM}", {"b#", "c#", "a#"}, {2, 0}},
      {"moving a line block up", {"a#", "b#", "c#"}, "{N}{N}{F8}{F8}{^P}{aM}", {"a#", "c#", "b#"}, {1, 0}},
      {"Alt-C inside a character block only clears the marks", {"abcdef#"}, "{F7}{R}{R}{F7}{L}{aC}", {"abcdef#"},
       {0, 1}},
      {"copying characters within a line", {"abc def#"}, "{F7}{R}{R}{F7}{Z}{aC}", {"abc defabc#"}, {0, 7}},
      {"copying characters across lines", {"abc def#", "ghi jkl#", "xyz#"},
       "{R}{R}{R}{R}{F7}{N}{L}{L}{F7}{N}{L}{aC}", {"abc def#", "ghi jkl#", "xdef#", "ghiyz#"}, {2, 1}},
      {"moving characters across lines", {"abc def#", "ghi jkl#", "xyz#"},
       "{R}{R}{R}{R}{F7}{N}{L}{L}{F7}{N}{L}{aM}", {"abc  jkl#", "xdef#", "ghiyz#"}, {1, 1}},
      {"moving characters within the cursor's line", {"abc def#"}, "{F7}{R}{R}{R}{F7}{Z}{aM}", {"defabc #"}, {0, 3}},
  });
}

// Deleting lines after marking leaves fewer lines than the marks were set on. The block must still
// name existing text: the first run copies the one line left, the second moves the b at column 1
// of the remaining "ab" before the a.
TEST(EditorBlocks, MarksOnLinesThatWentAreKeptInTheText) {
  Live t({"a#", "b#", "c#"});
  t.keys("{^N}{F8}{F8}{^P}{k}{k}{aC}");  // the marked last line is deleted
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"c#", "c#"}));
  Live c({"ab#", "cd#"});
  c.keys("{N}{R}{F7}{F7}{k}{^P}{aM}");
  EXPECT_EQ(c.lines(), (std::vector<std::string>{"ba#"}));
}

// With 40 lines the text is full. Two more lines are refused, and so are two characters taken from
// inside a line; both leave the text as it was.
TEST(EditorBlocks, CopyPastTheLineLimitIsRefused) {
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("l" + std::to_string(i) + "#");
  Live t(forty);
  t.keys("{F8}{N}{F8}{aC}");
  EXPECT_EQ(t.lines(), forty);
  EXPECT_EQ(t.host.scr.text(25, 1, 39), "Max lines exceeded..Copy NOT excecuted.");
  EXPECT_EQ(t.host.scr.attrAt(5, 8), 0x6E);  // the block stays marked
  Live c(forty);
  c.keys("{F7}{R}{F7}{N}{aC}");
  EXPECT_EQ(c.lines(), forty);
  EXPECT_EQ(c.host.scr.text(25, 1, 39), "Max lines exceeded..Copy NOT excecuted.");
}

// Lower case letters get 132 plus their character, so z gives 254, and the { that follows it gets
// 0.
TEST(EditorKeys, EditorCodesAndReplacements) {
  using namespace kivo::key;
  struct K { int keycode, code; };
  const K table[] = {
      {Enter, 145}, {CtrlEnter, 142}, {Esc, 159}, {Backspace, 140}, {Tab, 141}, {ShiftTab, 15},
      {F(1), 59}, {F(10), 68}, {ShiftF(1), 84}, {ShiftF(10), 93}, {CtrlF(1), 94}, {CtrlF(10), 103},
      {Alt('1'), 120}, {Alt('5'), 124}, {Home, 71}, {Up, 72}, {PgUp, 73}, {Left, 75}, {Right, 77},
      {End, 79}, {Down, 80}, {PgDn, 81}, {Ins, 82}, {Del, 83}, {CtrlLeft, 115}, {CtrlRight, 116},
      {CtrlEnd, 117}, {CtrlPgDn, 118}, {CtrlHome, 119}, {CtrlPgUp, 132}, {Alt('S'), 31},
      {Alt('D'), 32}, {Alt('J'), 36}, {Alt('C'), 46}, {Alt('M'), 50}, {Alt('Q'), 16}, {Alt('Z'), 44},
      {'a', 132 + 'a'}, {'z', 254}, {'{', 0},
  };
  for (const K& k : table) EXPECT_EQ(memo3::editorKey(k.keycode).code, k.code) << k.keycode;
  EXPECT_EQ(memo3::editorKey('{').ch, '{');  // no command, still typed

  // The key table in these parameters moves commands to other keys: memory information is on 90,
  // Shift-F7, and 88, Shift-F5, is left without a command.
  EDITPARMS lib = letterParms();
  memo3::CommandTable t(lib);
  EXPECT_EQ(t[142], memo3::Cmd::SaveQuit);
  EXPECT_EQ(t[61], memo3::Cmd::None);  // F3 gave its command to Ctrl-Enter
  EXPECT_EQ(t[117], memo3::Cmd::DeleteToEol);
  EXPECT_EQ(t[90], memo3::Cmd::MemoryInfo);
  EXPECT_EQ(t[88], memo3::Cmd::None);
  EXPECT_EQ(t[98], memo3::Cmd::Reserved);
  EDITPARMS def = letterParms();
  // A key entry of 0 leaves the command on its standard key, so F3, code 61, saves and quits again
  // and Ctrl-Enter does nothing.
  for (int16_t& k : def.KEYS) k = 0;
  memo3::CommandTable d(def);
  EXPECT_EQ(d[61], memo3::Cmd::SaveQuit);
  EXPECT_EQ(d[99], memo3::Cmd::DeleteToEol);
  EXPECT_EQ(d[88], memo3::Cmd::MemoryInfo);
  EXPECT_EQ(d[142], memo3::Cmd::None);
}

}  // namespace
}  // namespace kivo::test
