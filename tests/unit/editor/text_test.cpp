// The row model on its own: re-wrapping lines and carrying the cursor along,
// without an editor or a screen.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

// The cases write the paragraph mark as #, and marks() puts in the real character. The lines are
// cleared first so that the text holds just those given.
memo3::Text textOf(const std::vector<std::string>& lines, int maxLines = 40) {
  memo3::Text t;
  t.maxLines = maxLines;
  t.maxLen = 132;
  t.lines.clear();
  for (const std::string& l : lines) t.lines.push_back(marks(l));
  return t;
}

TEST(TextRewrap, LinesAndCursor) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // Index of the line to start at. The line above can still change when it has no mark: in the
    // last case "aaaa " takes up "bb " although from is 1.
    int from;
    // With -1 the cases set no limit. With 5, "aaaa bbb cccc#" closes its paragraph, so "dd#" and
    // "ee#" are only moved down; "aa bb cc dd" has no mark, so "ee#" is gathered too and "ff#" is
    // left alone.
    long limit;
    int width;
    Pos cursor;
    // Handed to rewrap as an argument; it is not an expected result.
    bool changed;
    std::vector<std::string> after;
    Pos moved;
  };
  const Case cases[] = {
      {"the cursor stays on its character when a word moves down",
       {"aaa bbb cccX#"}, 0, -1, 10, {0, 9}, true, {"aaa bbb ", "cccX#"}, {1, 1}},
      {"a short line takes up the next line's words",
       {"aa ", "bb ", "cc#"}, 0, -1, 10, {2, 1}, true, {"aa bb cc#"}, {0, 7}},
      {"gathering stops after the limit; lines below move with their line",
       {"aaaa bbb cccc#", "dd#", "ee#"}, 0, 5, 10, {2, 1}, false, {"aaaa bbb ", "cccc#", "dd#", "ee#"}, {3, 1}},
      {"past the limit gathering goes on to the paragraph's end",
       {"aa bb cc dd", "ee#", "ff#"}, 0, 5, 10, {1, 1}, false, {"aa bb cc ", "ddee#", "ff#"}, {1, 3}},
      {"Enter at the very end: the cursor goes to a new last line",
       {"Dear##"}, 0, -1, 66, {0, 6}, true, {"Dear#", "#", ""}, {2, 0}},
      {"a text without a closing mark gets one; the cursor after the text stands on it",
       {"Dear"}, 0, -1, 66, {0, 4}, true, {"Dear#"}, {0, 4}},
      {"a blank at the text's end gives way to the mark", {"Dear "}, 0, -1, 66, {0, 5}, true, {"Dear#"}, {0, 4}},
      {"an empty text becomes what a blank buffer loads as", {""}, 0, -1, 66, {0, 0}, true, {"#"}, {0, 0}},
      {"a cursor beyond the line's end keeps its distance from the last character",
       {"ab#", "cd#"}, 0, -1, 66, {0, 7}, false, {"ab#", "cd#"}, {0, 7}},
      {"gathering starts at the given line's paragraph",
       {"aaaa bbbb#", "dd ", "ee#"}, 1, -1, 10, {2, 0}, true, {"aaaa bbbb#", "dd ee#"}, {1, 3}},
      {"the line above the given one may take up its first word",
       {"aaaa ", "bb cc#"}, 1, -1, 10, {1, 0}, true, {"aaaa bb ", "cc#"}, {0, 5}},
  };
  for (const Case& c : cases) {
    // rewrap works on the text in place, so each case builds its own.
    memo3::Text t = textOf(c.lines);
    std::optional<Pos> got = t.rewrap(c.from, c.limit, c.width, c.cursor, c.changed);
    // An empty result means a refusal, and the checks below read through it.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(linesOf(t), c.after) << c.name;
    EXPECT_EQ(*got, c.moved) << c.name << ": " << got->line << "," << got->col;
  }
}

TEST(TextRewrap, RefusedWhenTheLinesWouldPassTheLimit) {
  memo3::Text t = textOf({"aaa bbb ccc ddd#", "x#"}, 3);
  EXPECT_FALSE(t.rewrap(0, -1, 8, {0, 0}, true));
  // A refusal must be all or nothing: the lines stay as they were, not partly wrapped.
  EXPECT_EQ(linesOf(t), (std::vector<std::string>{"aaa bbb ccc ddd#", "x#"}));
}

}  // namespace
}  // namespace kivo::test
