// The editor's row model, editing commands, movement, word wrap, loading,
// saving and leaving: buffers and keys in, buffers, EDITPARMS and the
// cursor out.
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "runtime/base/error.h"

namespace kivo::test {
namespace {

using memo3::Editor;
using memo3::Pos;

// ---------------------------------------------------------------- loading

TEST(EditorLoad, SlotsBecomeLines) {
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::vector<std::string> lines;
  };
  // Fills a slot of 66 to its last byte, leaving no room for a mark.
  std::string full(66, 'a');
  // A slot without a mark gets one blank behind its text, because saving drops it. The exception
  // is a single word, with or without blanks before it, that ends exactly at the cutting width of
  // 65: it was cut inside, and a blank would split it. A slot of 65 characters with several words
  // still gets its blank. An empty slot gives one empty line and, where the text before it has no
  // mark, also ends that paragraph.
  const Case cases[] = {
      {"blank buffer is one empty line", {}, {"#"}},
      {"a line that ends a paragraph keeps its mark", {"Dear Sir,#"}, {"Dear Sir,#"}},
      {"a line that continues gets its breaking blank", {"Dear", "Sir#"}, {"Dear ", "Sir#"}},
      {"an empty slot inside the text is one empty line", {"a#", "", "b#"}, {"a#", "#", "b#"}},
      {"empty slots between marked paragraphs do not double",
       {"Dear Senator,#", "", "Thank you for your vote.#", "", "Sincerely,#"},
       {"Dear Senator,#", "#", "Thank you for your vote.#", "#", "Sincerely,#"}},
      {"without marks an empty slot ends the paragraph before it",
       {"Dear Senator,", "", "Thank you for your", "vote."}, {"Dear Senator,#", "#", "Thank you for your ", "vote. "}},
      {"a full last slot loads as 67 characters", {"x#", full}, {"x#", full + " "}},
      {"a slot as long as the cutting width was cut inside a word: no blank",
       {std::string(65, 'w'), "ww#"}, {std::string(65, 'w'), "ww#"}},
      {"a word after blanks, cut at the cutting width: no blank",
       {"   " + std::string(62, 'w'), "ww#"}, {"   " + std::string(62, 'w'), "ww#"}},
      {"a slot one shorter gets its breaking blank", {std::string(64, 'w'), "ww#"}, {std::string(64, 'w') + " ", "ww#"}},
      {"words at the cutting width lost the blank in the last column",
       {"Please support the measure when it comes before your committee so", "that it can pass.#"},
       {"Please support the measure when it comes before your committee so ", "that it can pass.#"}},
      {"tabs become blanks to the next multiple of 8", {"a\tb#"}, {"a       b#"}},
      {"a line that tabs make longer than the maximum length is not cut",
       {std::string(17, '\t') + "end#"}, {std::string(136, ' ') + "end#"}},
  };
  for (const Case& c : cases) {
    memo3::Text t;
    // The limits belong to the text and must be set before load, which checks the slots against
    // them.
    t.maxLines = 40;
    t.maxLen = 132;
    std::string b = buffer(c.slots);
    // The last two arguments are the slot width and the wrap width; a wrap width of 0 turns
    // wrapping off.
    memo3::LoadReport rep = t.load(b.data(), long(b.size()), 66, 66);
    EXPECT_EQ(linesOf(t), c.lines) << c.name;
    // No flag is raised even for 17 tabs, which give 136 blanks against a maximum of 132, since
    // wrapping can still break that line.
    EXPECT_FALSE(rep.truncated || rep.tooManyLines) << c.name;
  }
}

// Both reports leave a usable text behind: the first three lines, or the first 20 characters.
TEST(EditorLoad, TooManySlotsAndLongTabsAreReported) {
  memo3::Text t;
  t.maxLines = 3;
  t.maxLen = 20;
  std::string b = buffer({"a#", "b#", "c#", "d#"}, 5, 10);
  EXPECT_TRUE(t.load(b.data(), long(b.size()), 10, 10).tooManyLines);
  EXPECT_EQ(linesOf(t), (std::vector<std::string>{"a#", "b#", "c#"}));

  // Only without word wrap, which cannot break it again, is a line that
  // tabs make too long cut.
  std::string tabs = buffer({"\t\t\tx#"}, 1, 10);
  // Three tabs expand to 24 blanks, so with the x and the mark the line passes its maximum of 20.
  memo3::Text u;
  u.maxLines = 3;
  u.maxLen = 20;
  EXPECT_TRUE(u.load(tabs.data(), long(tabs.size()), 10, 0).truncated);
  EXPECT_EQ(u.len(0), 20);
}

// Slots are 66 bytes wide, so bytes 66 and 67 open the second slot. Taken as text they would give
// a second line.
TEST(EditorLoad, BytesZeroAndOneAtTheEndCountAsBlanks) {
  memo3::Text t;
  t.maxLines = 40;
  t.maxLen = 132;
  std::string b = buffer({"a#"});
  b[66] = 0;
  b[67] = 1;
  t.load(b.data(), long(b.size()), 66, 66);
  EXPECT_EQ(linesOf(t), (std::vector<std::string>{"a#"}));
}

// A line that goes on uses at most one column less than the width; only a line ending in a mark
// may fill it. At width 8 "aaa bbb " would put its blank in the last column, so bbb goes down,
// while "bbb ccc" with its mark takes all 8. Of the 25 blanks between a and b at width 10, one
// ends the first line, eight begin the next, and the other 16 are dropped.
TEST(EditorWrap, BreakLines) {
  struct Case {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"paragraphs end at their marks", "ab#cd#", 10, {"ab#", "cd#"}},
      {"break at the blank before the last word", "aaa bbb ccc#", 8, {"aaa ", "bbb ccc#"}},
      {"a word whose blank would fall on the last column goes down", "aaa bbb ccc#", 8, {"aaa ", "bbb ccc#"}},
      {"a word that fits with its blank stays on its line", "aaa bbb  ccc#", 9, {"aaa bbb ", " ccc#"}},
      // A line that goes on ends in exactly one blank, the one loading
      // gives back; the other blanks of the run begin the next line.
      {"a run of blanks at a break: one ends the line", "aaa bbb  ccc#", 8, {"aaa ", "bbb ", " ccc#"}},
      {"an unbreakable word is cut one before the width", "abcdefghijkl#", 5, {"abcd", "efgh", "ijkl#"}},
      // A word that fits on a line is never split: the break goes into the
      // blanks after it.
      {"a word followed by many blanks keeps its last character", "Enc:        sur#", 10, {"Enc: ", "      sur#"}},
      {"a word that fills the line goes on without its blank", "abcdefghi jk#", 10, {"abcdefghi", " jk#"}},
      {"a word one shorter ends its line with the blank", "abcdefgh jk#", 10, {"abcdefgh ", "jk#"}},
      {"blanks that would make a line of blanks only are dropped", "a" + std::string(25, ' ') + "b#", 10,
       {"a ", "        b#"}},
      {"text after the last mark is a paragraph too", "a#bc", 5, {"a#", "bc"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // The table writes the mark as #, so it is turned into the real mark for the call and back
    // again for the comparison.
    for (const std::string& l : memo3::breakLines(marks(c.text), c.width)) got.push_back(unmarks(l));
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

// ---------------------------------------------------------------- runs

std::vector<std::string> letterOfLines(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back("line " + std::to_string(i + 1) + "#");
  return v;
}

// The editor starts in insert mode here and Ins switches to replace mode. A paragraph mark is
// deleted like any character, which joins two lines: Backspace at column 0 takes the mark of the
// line above, and Ctrl-End cuts the cursor line's own mark too, so "abc" and "x" become one. After
// each change the paragraph is wrapped again and the cursor stays with its character: "bbbb" with
// two more letters no longer fits behind 60 a's, goes down whole, and takes the cursor to column 6
// of the new line.
TEST(EditorEditing, CommandsChangeTheText) {
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string keys;
    std::vector<std::string> lines;
    Pos cursor;
  };
  const Case cases[] = {
      {"typing inserts in insert mode", {"Dear Sir,#"}, "{R}{R}{R}{R}{R}{R}{R}{R}our", {"Dear Sirour,#"}, {0, 11}},
      {"typing replaces after Ins", {"Dear Sir,#"}, "{I}Ma", {"Maar Sir,#"}, {0, 2}},
      {"replace mode never overwrites a mark", {"ab#"}, "{I}{R}{R}c", {"abc#"}, {0, 3}},
      {"Enter in the middle splits the paragraph", {"Hello world.#"}, "{>}{E}", {"Hello #", "world.#"}, {1, 0}},
      {"Backspace at a paragraph's start joins it", {"Hello#", "world#"}, "{N}{B}", {"Helloworld#"}, {0, 5}},
      {"Backspace inside a line", {"abc#"}, "{R}{R}{B}", {"ac#"}, {0, 1}},
      {"Backspace at the very start does nothing", {"abc#"}, "{B}", {"abc#"}, {0, 0}},
      {"Del removes the character under the cursor", {"abc#"}, "{D}", {"bc#"}, {0, 0}},
      {"Del beyond the line's end does nothing", {"ab#"}, "{R}{R}{R}{D}", {"ab#"}, {0, 3}},
      {"Del on the mark joins the paragraphs", {"ab#", "cd#"}, "{Z}{D}", {"abcd#"}, {0, 2}},
      {"Ctrl-Home deletes the line", {"a#", "b#", "c#"}, "{N}{k}", {"a#", "c#"}, {1, 0}},
      {"Ctrl-Home on the last line goes to the new last line", {"a#", "b#", "c#"}, "{N}{N}{R}{k}", {"a#", "b#"}, {1, 0}},
      {"Ctrl-Home on a single line does nothing", {"abc#"}, "{k}", {"abc#"}, {0, 0}},
      {"Ctrl-End cuts the line at the cursor", {"abcdef#", "x#"}, "{R}{R}{R}{K}", {"abcx#"}, {0, 3}},
      {"Enter on the last mark starts a new paragraph", {"Dear#"}, "{Z}{E}x", {"Dear#", "x#"}, {1, 1}},
      {"Enter beyond the end of the text adds a line", {"Dear#"}, "{Z}{R}{E}", {"Dear#", "#", ""}, {2, 0}},
      {"a long word is cut one before the window's width",
       {},
       std::string(70, 'w'),
       {std::string(65, 'w'), std::string(5, 'w') + "#"},
       {1, 5}},
      {"typing past the width wraps the last word",
       {std::string(60, 'a') + " bbbb#"},
       "{Z}cc",
       {std::string(60, 'a') + " ", "bbbbcc#"},
       {1, 6}},
  };
  for (const Case& c : cases) {
    Live t(c.slots);
    t.keys(c.keys);
    EXPECT_EQ(t.lines(), c.lines) << c.name;
    EXPECT_EQ(t.cur(), c.cursor) << c.name << ": " << t.cur().line << "," << t.cur().col;
  }
}

TEST(EditorEditing, TypingAtTheLastColumnAndIntoAFullLine) {
  // Without word wrap a line may reach the maximum length (2 x 66).
  Live t({"abc"});
  // Set before the first keys, so that the run starts without word wrap.
  t.ep.WRAP = 0;
  std::string tabs;
  // Tab stops are 3, 7, 11 and so on, so 33 tabs reach column 131; the other seven must do
  // nothing.
  for (int i = 0; i < 40; ++i) tabs += "{T}";
  t.keys(tabs);
  EXPECT_EQ(t.cur(), (Pos{0, 131}));  // Tab stops at the last possible column
  t.keys("xy");
  EXPECT_EQ(t.cur(), (Pos{0, 131}));  // the cursor stays on the last column
  // Stops the test on a shorter line, because the next check reads character 131 directly.
  ASSERT_EQ(t.ed->text().len(0), 132);
  // The y has taken the place of the x, as the cursor could not move on.
  EXPECT_EQ(t.ed->text().at(0)[131], 'y');
  // In insert mode a full line takes nothing.
  t.keys("{H}{I}z");
  EXPECT_EQ(t.ed->text().len(0), 132);
  EXPECT_EQ(t.ed->text().at(0).substr(0, 3), "abc");
  EXPECT_EQ(t.cur(), (Pos{0, 0}));
}

// Up and Down keep the column even past a line's end, while PgDn cuts it to the length of the line
// reached, mark included. A page is 19 lines, one less than the window's 20, so one line stays in
// view. At the end the window stops with the last line at its foot: top 20 for 40 lines. Ctrl-PgDn
// instead centres the last line, top 30, and goes one column past its mark.
TEST(EditorMoving, CursorCommands) {
  struct Case {
    const char* name;
    std::vector<std::string> slots;
    std::string keys;
    Pos cursor;
    // The first line shown, counted from 0. It is checked as well because a cursor can be right in
    // a window that scrolled wrongly.
    int top;
  };
  std::vector<std::string> forty = letterOfLines(40);
  const Case cases[] = {
      {"Up and Down keep the column", {"abcdef#", "ab#", "abcdef#"}, "{Z}{N}{N}", {2, 6}, 0},
      {"Down at the last line does nothing", {"a#", "b#"}, "{N}{N}{N}", {1, 0}, 0},
      {"Left at column 0 goes to the previous line's last character", {"abc#", "d#"}, "{N}{L}", {0, 3}, 0},
      {"Left on line 0 column 0 does nothing", {"abc#"}, "{L}", {0, 0}, 0},
      {"Right at the line's end goes to the next line", {"ab#", "cd#"}, "{R}{R}{R}", {1, 0}, 0},
      {"Right at the end of the last line goes one further", {"ab#"}, "{R}{R}{R}{R}", {0, 4}, 0},
      {"End stands on the mark", {"abc#"}, "{Z}", {0, 3}, 0},
      {"Home goes to column 0", {"abc#"}, "{Z}{H}", {0, 0}, 0},
      {"Tab goes to columns 3, 7, 11", {"abc#"}, "{T}{T}{T}", {0, 11}, 0},
      {"Shift-Tab goes back to the previous stop", {"abc#"}, "{T}{T}{T}{t}", {0, 7}, 0},
      {"Shift-Tab from column 2 goes to 0", {"abc#"}, "{R}{R}{t}", {0, 0}, 0},
      {"Ctrl-Right to the next word", {"one two#"}, "{>}", {0, 4}, 0},
      {"Ctrl-Right across the line end", {"one two#", "three#"}, "{>}{>}", {1, 0}, 0},
      {"Ctrl-Right on the last word of the last line stays", {"one two#"}, "{>}{>}", {0, 4}, 0},
      {"Ctrl-Right with no word below goes to the last line's column 0", {"one#", "#"}, "{>}", {1, 0}, 0},
      {"Ctrl-Left to the start of the word", {"one two#"}, "{Z}{<}", {0, 4}, 0},
      {"Ctrl-Left across the line start", {"one two#", "three#"}, "{N}{<}", {0, 4}, 0},
      {"Ctrl-Left at the text's start", {"  one#"}, "{R}{<}", {0, 0}, 0},
      {"PgDn moves cursor and top by 19", forty, "{Q}", {19, 0}, 19},
      {"PgDn past the last window shows the last window-full", forty, "{Q}{Q}", {39, 0}, 20},
      {"PgUp after the end", forty, "{Q}{Q}{P}", {20, 0}, 1},
      {"PgUp before the first line goes to the first line", forty, "{Q}{Q}{P}{P}", {0, 0}, 0},
      {"PgDn in a short text goes to the last line", {"a#", "b#", "c#"}, "{Q}", {2, 0}, 0},
      {"PgUp in a short text goes to the first line", {"a#", "b#", "c#"}, "{N}{N}{P}", {0, 0}, 0},
      {"PgDn cuts the column to the line's length", {"abcdef#", "ab#"}, "{Z}{Q}", {1, 3}, 0},
      {"Ctrl-PgDn to the end of the last line, window centred", forty, "{^N}", {39, 8}, 30},
      {"Ctrl-PgUp to the first line", forty, "{^N}{^P}", {0, 0}, 0},
  };
  for (const Case& c : cases) {
    Live t(c.slots);
    t.keys(c.keys);
    EXPECT_EQ(t.cur(), c.cursor) << c.name << ": " << t.cur().line << "," << t.cur().col;
    EXPECT_EQ(t.ed->topLine(), c.top) << c.name;
  }
}

TEST(EditorMoving, DownAtTheWindowsEdgeScrollsByOneLine) {
  Live t(letterOfLines(40));
  std::string downs;
  for (int i = 0; i < 20; ++i) downs += "{N}";
  t.keys(downs);
  EXPECT_EQ(t.cur(), (Pos{20, 0}));
  EXPECT_EQ(t.ed->topLine(), 1);
  t.keys("{U}");
  EXPECT_EQ(t.ed->topLine(), 1);
}

// The window shows 66 columns. Column 67 lies outside 0 to 65, so the offset goes up by 33; column
// 131 lies outside 33 to 98, so it goes up by 33 again to 66, where 131 is the last column shown.
TEST(EditorMoving, HorizontalOffsetMovesByHalfTheWindow) {
  Live t({"abc"});
  t.ep.WRAP = 0;
  std::string tabs;
  for (int i = 0; i < 17; ++i) tabs += "{T}";  // column 67
  t.keys(tabs);
  EXPECT_EQ(t.cur().col, 67);
  EXPECT_EQ(t.ed->offset(), 33);
  t.keys("{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}");  // 131
  EXPECT_EQ(t.ed->offset(), 66);
  t.keys("{H}");
  EXPECT_EQ(t.ed->offset(), 0);
  // The window shows the line from the offset on: column 99 of the text is
  // the window's first column.
  t.keys("{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}{T}X");
  // With offset 66, column 131 falls on screen column 73, the window's right edge.
  EXPECT_EQ(t.host.scr.at(5, 8 + 131 - 66).ch, 'X');
}

// ---------------------------------------------------------------- leaving

TEST(EditorLeaving, EndsOfARun) {
  struct Case {
    const char* name;
    std::string keys;
    // The caller's buffer after the run, not the text in the editor: after Shift-F3 it holds the
    // change even though the user then answers N.
    std::vector<std::string> saved;
    // Line and col count from 1, unlike Pos. The flag tells only whether the run ended with the
    // text saved: an exit key writes the buffer, but leaves the flag 0 and returns its own code.
    int savedFlag, exitKey, line, col;
  };
  const std::vector<std::string> start = {"Dear Sir,#", "Thanks.#"};
  const Case cases[] = {
      {"Esc without changes", "{X}", start, 0, 0, 1, 1},
      {"Esc after changes, answered Y", "x{X}Y{E}", {"xDear Sir,#", "Thanks.#"}, 1, 0, 1, 2},
      {"Esc after changes, answered N", "x{X}N{E}", start, 0, 0, 1, 2},
      {"Esc at the question goes on editing", "x{X}{X}y{X}Y{E}", {"xyDear Sir,#", "Thanks.#"}, 1, 0, 1, 3},
      {"another answer asks again", "x{X}Q{E}N{E}", start, 0, 0, 1, 2},
      {"Ctrl-Enter saves and quits", "x{S}", {"xDear Sir,#", "Thanks.#"}, 1, 0, 1, 2},
      {"Shift-F3, Esc, N: saved in the buffer, flag 0", "x{s3}{X}N{E}", {"xDear Sir,#", "Thanks.#"}, 0, 0, 1, 2},
      {"Alt-1 saves and returns its code", "{N}{R}x{a1}", {"Dear Sir,#", "Txhanks.#"}, 0, 120, 2, 3},
  };
  for (const Case& c : cases) {
    Session r(start);
    // Gives the screen some content, so that a run that blanked it instead of restoring it would
    // fail below.
    r.host.scr.show(1, 1, "caller's screen");
    Screen before = r.host.scr;
    r.editmemo(c.keys);
    EXPECT_EQ(slotsOf(r.buf), c.saved) << c.name;
    EXPECT_EQ(int(r.ep.SAVED), c.savedFlag) << c.name;
    EXPECT_EQ(int(r.ep.EXITKEY), c.exitKey) << c.name;
    EXPECT_EQ(int(r.ep.CURLINE), c.line) << c.name;
    EXPECT_EQ(int(r.ep.CURCOL), c.col) << c.name;
    EXPECT_EQ(int(r.ep.TOPLINE), 1) << c.name;
    // The text to insert is used up by the run and must not go in again at the next one.
    EXPECT_TRUE(r.ep.INSERT.isBlank()) << c.name;
    // The screen is given back, except after an exit key.
    EXPECT_EQ(r.host.scr.cells() == before.cells(), c.exitKey == 0) << c.name;
  }
}

TEST(EditorLeaving, ExitKeyRunsChainAndTheLastRestoresTheScreen) {
  Session r({"Dear Sir,#"});
  r.host.scr.show(1, 1, "caller's screen");
  // Taken before the first run. The second run must give this screen back, not the one it found
  // itself, which still shows the editor.
  Screen before = r.host.scr;
  r.editmemo("{Z}x{a2}");
  EXPECT_EQ(int(r.ep.EXITKEY), 121);
  // End stands at column 9, the x moves the cursor to 10, and the parameter counts from 1.
  EXPECT_EQ(int(r.ep.CURCOL), 11);
  // The next run starts where the last one stopped, with the text it saved.
  r.editmemo("y{S}");
  EXPECT_EQ(slotsOf(r.buf), (std::vector<std::string>{"Dear Sir,xy#"}));
  EXPECT_EQ(int(r.ep.SAVED), 1);
  // The exit code of the first run must not outlive the second, or the caller would take a
  // finished edit for another exit key.
  EXPECT_EQ(int(r.ep.EXITKEY), 0);
  EXPECT_TRUE(r.host.scr.cells() == before.cells());
}

TEST(EditorLeaving, TheWindowsTopLineIsHandedBackAndTakenUp) {
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("l" + std::to_string(i) + "#");
  Session r(forty);
  r.editmemo("{Q}{R}{a1}");
  EXPECT_EQ(int(r.ep.TOPLINE), 20);
  EXPECT_EQ(int(r.ep.CURLINE), 20);
  EXPECT_EQ(int(r.ep.CURCOL), 2);
  // The next run shows the same window-full.
  r.editmemo("{X}");
  EXPECT_EQ(int(r.ep.TOPLINE), 20);
  EXPECT_EQ(int(r.ep.CURLINE), 20);
}

// The keys try typing, splitting, each way of deleting, and a block delete. The final Right shows
// that moving is still accepted.
TEST(EditorLeaving, ReadOnlyTextCannotBeChanged) {
  Live t({"ab#", "cd#"});
  t.ep.READONLY = 1;
  t.keys("x{E}{B}{D}{k}{K}{F8}{aD}{R}");
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"ab#", "cd#"}));
  EXPECT_EQ(t.host.scr.text(25, 72, 7), "Browse ");
  EXPECT_FALSE(t.ed->modified());
}

TEST(EditorLeaving, PlacesTheCursorAndInsertsText) {
  Session r({"a#", "Dear Sir,#"});
  r.ep.CURLINE = 2;
  r.ep.CURCOL = 6;
  r.ep.INSERT = "John";
  r.editmemo("{S}");
  EXPECT_EQ(slotsOf(r.buf), (std::vector<std::string>{"a#", "Dear John Sir,#"}));
  EXPECT_EQ(int(r.ep.CURCOL), 11);
}

TEST(EditorLeaving, LongLinesBelowTheWindowAreWrappedBeforeSaving) {
  // Tabs expand the last slot to more than a slot holds; the window does
  // not reach it before the save.
  std::vector<std::string> slots(30, std::string(59, 'a') + "#");
  // Seven tabs give 56 blanks, and "end of the text" with its mark brings the line to 72
  // characters. "end of" ends at 62; adding "the" would pass the cutting width of 65, so the break
  // falls there.
  slots.push_back("\t\t\t\t\t\t\tend of the text#");
  Session r(slots);
  r.editmemo("x{S}");
  std::vector<std::string> saved = slotsOf(r.buf);
  // Stops the test if there are fewer slots, since the checks below index 30 and 31.
  ASSERT_EQ(saved.size(), 32u);
  EXPECT_EQ(saved[30], std::string(56, ' ') + "end of");
  EXPECT_EQ(saved[31], "the text#");
}

// Only three of the five slots are loaded. Saving must write back just those lines: clearing the
// rest of the buffer would lose d and e, which the user never saw.
TEST(EditorLeaving, SlotsBeyondTheLineLimitAreKept) {
  Session r({"a#", "b#", "c#", "d#", "e#"});
  r.ep.MAXLINES = 3;
  // The refusal waits for a key (here Home), then editing goes on.
  r.editmemo("{H}x{S}");
  EXPECT_EQ(slotsOf(r.buf), (std::vector<std::string>{"xa#", "b#", "c#", "d#", "e#"}));
}

TEST(EditorLeaving, LoadingMessagesAreShown) {
  Live t({"a#", "b#", "c#", "d#"}, 3);
  // Queued before the start, because the start itself waits for a key while the message is up.
  t.host.term.key(' ');  // taken by the wait after the message
  t.start();
  EXPECT_EQ(t.host.term.lastFrame().text(25, 1, 44), "MAX LINES EXCEEDED -- PRESS ANY KEY TO QUIT.");
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"a#", "b#", "c#"}));
}

TEST(EditorScreen, WithoutAStatusLineTheRowIsGivenBackAfterAMessage) {
  Live t(std::vector<std::string>(40, "l#"));
  // A negative row keeps row 25 for messages but shows no standing status line there.
  t.ep.STATROW = -25;
  // Must be on the screen before the editor starts, as this is what it has to put back.
  t.host.scr.show(25, 1, "the caller's own row");
  // Copying even one line is refused, as the text already holds 40.
  t.keys("{F8}{aC}");
  EXPECT_EQ(t.host.scr.text(25, 1, 39), "Max lines exceeded..Copy NOT excecuted.");
  // The refusal stays until the next change.
  t.keys("{X}{R}");
  EXPECT_EQ(t.host.scr.text(25, 1, 39), "Max lines exceeded..Copy NOT excecuted.");
  t.keys("x");
  EXPECT_EQ(t.host.scr.text(25, 1, 20), "the caller's own row");
}

// ---------------------------------------------------------------- window check

TEST(EditorWindow, BadWindowsAndColoursAreRefusedWithError13) {
  // The text begins one row below ROW and one column right of COL, so ROW plus ROWS may reach 25
  // and COL plus COLS may reach 80: 5 + 20 and 14 + 66 pass, 6 + 20 and 15 + 66 do not.
  // Backgrounds end at 7 and foregrounds at 15.
  struct Case {
    const char* name;
    int row, col, rows, cols, fg, bg;
    bool ok;
  };
  const Case cases[] = {
      {"the letter's window", 4, 7, 20, 66, 0, 7, true},
      {"last row on screen row 25", 5, 7, 20, 66, 0, 7, true},
      {"row 0", 0, 7, 20, 66, 0, 7, false},
      {"column 0", 4, 0, 20, 66, 0, 7, false},
      {"two rows", 4, 7, 2, 66, 0, 7, false},
      {"two columns", 4, 7, 20, 2, 0, 7, false},
      {"below the screen", 6, 7, 20, 66, 0, 7, false},
      {"last column on screen column 80", 4, 14, 20, 66, 0, 7, true},
      {"right of the screen", 4, 15, 20, 66, 0, 7, false},
      {"background 8", 4, 7, 20, 66, 0, 8, false},
      {"foreground 16", 4, 7, 20, 66, 16, 7, false},
  };
  for (const Case& c : cases) {
    Session r({"Dear Sir,#"});
    r.ep.ROW = int16_t(c.row);
    r.ep.COL = int16_t(c.col);
    r.ep.ROWS = int16_t(c.rows);
    r.ep.COLS = int16_t(c.cols);
    r.ep.TEXTFG = int16_t(c.fg);
    r.ep.TEXTBG = int16_t(c.bg);
    // An error left from earlier must not survive: an accepted window sets the code to 0, a
    // refused one to 13.
    setError(2);
    Screen before = r.host.scr;
    std::string buf = r.buf;
    // A refused window waits for one key; an accepted one is left with Esc.
    r.editmemo(c.ok ? "{X}" : " ");
    EXPECT_EQ(ERRORCODE(), c.ok ? 0 : 13) << c.name;
    EXPECT_EQ(r.buf, buf) << c.name;
    // A refusal paints its values on the screen, so it too has to clean up before it returns.
    EXPECT_TRUE(r.host.scr.cells() == before.cells()) << c.name;
  }
}

TEST(EditorWindow, RefusalShowsTheValuesWhileWaiting) {
  Session r({});
  r.ep.ROW = 0;
  r.host.term.key(' ');
  EDITMEMO(r.ep, r.buf.data(), r.host);
  // The values are gone once the call returns, so the frame shown during the wait is examined.
  EXPECT_NE(r.host.term.lastFrame().rowText(2).find(" r=0, c=7, rs=20, cs=66 "), std::string::npos);
}

// ---------------------------------------------------------------- max lines

TEST(EditorMaxLines, AChangeThatWouldNeedTooManyLinesIsRefused) {
  std::vector<std::string> full;
  for (int i = 0; i < 40; ++i) full.push_back("word " + std::to_string(i) + " of a paragraph#");
  Live t(full);
  t.keys("{N}{N}{>}{E}");
  EXPECT_EQ(t.lines(), full);
  EXPECT_EQ(t.cur(), (Pos{2, 5}));
  EXPECT_EQ(t.host.scr.text(25, 1, 22), "Max lines exceeded....");
  // Typing that makes a line wrap onto a new line is refused the same way.
  t.keys("{Z}" + std::string(50, 'z'));
  EXPECT_EQ(t.ed->text().count(), 40);
  // The text has 21 characters; 44 z's bring it to 65, and the mark fills column 66. The 45th z
  // would need another line, so it and the five after it are refused.
  EXPECT_EQ(t.lines()[2], "word 2 of a paragraph" + std::string(44, 'z') + "#");  // what fitted stays
  // Each line must still carry its own number, so no neighbour was overwritten or pushed out by
  // the refused wrap.
  for (int i = 0; i < 40; ++i) EXPECT_NE(t.lines()[size_t(i)].find("word " + std::to_string(i) + " "), std::string::npos);
}

TEST(EditorMaxLines, TheRefusalStaysUntilTheNextChange) {
  Live t(letterOfLines(40));
  t.keys("{Z}{E}");
  EXPECT_EQ(t.host.scr.text(25, 1, 22), "Max lines exceeded....");
  t.keys("{N}{U}{R}");  // moves change nothing: the message stays
  EXPECT_EQ(t.host.scr.text(25, 1, 22), "Max lines exceeded....");
  t.keys("x");
  EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ");
  EXPECT_EQ(t.lines()[1], "xline 2#");
}

TEST(EditorScreen, TheLineGaugeShowsTheRoomLeft) {
  struct Case {
    int lines;
    std::string shown;
    bool warned;  // in the message attribute
  };
  // The warning begins when four lines are left: 35 of 40 is still plain, 36 is not.
  const Case cases[] = {{35, "Line: 1/40", false}, {36, "Line: 1/40", true}, {40, "Line: 1/40", true}};
  for (const Case& c : cases) {
    Live t(letterOfLines(c.lines));
    t.ep.MSGBG = 4;  // messages in a colour of their own, to tell the attributes apart
    t.start();
    EXPECT_EQ(t.host.scr.text(25, 60, 11), c.shown + " ") << c.lines;
    EXPECT_EQ(t.host.scr.attrAt(25, 60), c.warned ? 0x40 : 0x30) << c.lines;
    // Only the line count changes colour; the column display beside it stays in the status
    // colours.
    EXPECT_EQ(t.host.scr.attrAt(25, 52), 0x30) << c.lines;
  }
  // The gauge follows the cursor and the text's length.
  Live t(letterOfLines(35));
  t.ep.MSGBG = 4;
  // Ctrl-PgDn stops one past the mark, where Enter would close a further empty paragraph and add
  // two lines. End steps back onto the mark, so Enter adds just one and the count becomes 36.
  t.keys("{^N}{Z}{E}");
  EXPECT_EQ(t.host.scr.text(25, 60, 11), "Line: 36/40");
  EXPECT_EQ(t.host.scr.attrAt(25, 60), 0x40);
}

// ---------------------------------------------------------------- screen

TEST(EditorScreen, StatusLineMarksAndMessages) {
  Live t({"ab#", "cd#"});
  t.start();
  // A reference, so the checks after the second batch of keys see the screen as it is then.
  const Screen& s = t.host.scr;
  EXPECT_EQ(s.text(25, 1, 8), "F1 Help ");
  EXPECT_EQ(s.text(25, 52, 6), "Col: 1");
  EXPECT_EQ(s.text(25, 60, 7), "Line: 1");
  EXPECT_EQ(s.text(25, 72, 7), "Insert ");
  EXPECT_EQ(s.attrAt(25, 1), 0x30);
  // The text in its window, the mark shown as a blank, in the text colours.
  EXPECT_EQ(s.text(5, 8, 3), "ab ");
  // The mark of "ab" is at text column 2, screen column 10.
  EXPECT_EQ(s.at(5, 10).ch, ' ');
  EXPECT_EQ(s.attrAt(5, 10), 0x70);
  EXPECT_EQ(s.text(6, 8, 2), "cd");
  EXPECT_EQ(s.cursorRow(), 5);
  EXPECT_EQ(s.cursorCol(), 8);
  // The cursor's shape goes with the mode: a block while inserting, an underline while replacing.
  EXPECT_EQ(s.cursorShape(), CursorShape::Block);
  t.keys("{N}{R}{I}");
  EXPECT_EQ(s.text(25, 52, 6), "Col: 2");
  EXPECT_EQ(s.text(25, 60, 7), "Line: 2");
  EXPECT_EQ(s.text(25, 72, 7), "Replace");
  EXPECT_EQ(s.cursorShape(), CursorShape::Underline);
  EXPECT_EQ(s.cursorRow(), 6);
  EXPECT_EQ(s.cursorCol(), 9);
}

TEST(EditorScreen, HelpAndMemoryInformation) {
  Live t({"ab#"});
  // The amount available is what is free less what the text uses: 300 less 2 gives the 298 shown
  // below.
  t.host.freeK = 300;
  t.keys("{F1}");
  EXPECT_EQ(t.host.helpTopics, (std::vector<std::string>{"MEMO3"}));
  // The information waits for a key; that key is not executed.
  t.keys("{s7}x");
  EXPECT_EQ(t.host.term.lastFrame().text(25, 1, 70),
            "Memory used for text: 2 K bytes, memory available: 298 K bytes.       ");
  // The x ended the wait and was dropped; typed as text it would have changed the line.
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"ab#"}));
  EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ");
}

TEST(EditorScreen, LowMemoryIsAWarning) {
  Live t({"ab#"});
  // Low enough for the warning, which must not block the change: the x still goes into the text.
  t.host.freeK = 3;
  t.keys("x");
  EXPECT_EQ(t.host.scr.text(25, 1, 17), "MEMORY TOO LOW!!!");
  EXPECT_EQ(t.lines(), (std::vector<std::string>{"xab#"}));
  t.keys("{R}");  // the message goes with the next key
  EXPECT_EQ(t.host.scr.text(25, 1, 8), "F1 Help ");
}

}  // namespace
}  // namespace kivo::test
