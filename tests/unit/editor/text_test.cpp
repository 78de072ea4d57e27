// The row model on its own: re-wrapping lines and carrying the cursor along,
// without an editor or a screen.
#include <gtest/gtest.h>

#include "editor_fixture.h"

namespace kivo::test {
namespace {

using memo3::Pos;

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
    int from;
    long limit;
    int width;
    Pos cursor;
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
       {"aaaa bbb cccc ", "dd#", "ee#", "ff#"}, 0, 5, 10, {3, 1}, false,
       {"aaaa bbb ", "cccc ", "dd#", "ee#", "ff#"}, {4, 1}},
      {"Enter at the very end: the cursor goes to a new last line",
       {"Dear##"}, 0, -1, 66, {0, 6}, true, {"Dear#", "#", ""}, {2, 0}},
      {"typing at the end of a text without a closing mark stays behind it",
       {"Dear"}, 0, -1, 66, {0, 4}, true, {"Dear"}, {0, 4}},
      {"a cursor beyond the line's end keeps its distance from the last character",
       {"ab#", "cd#"}, 0, -1, 66, {0, 7}, false, {"ab#", "cd#"}, {0, 7}},
      {"gathering starts at the given line",
       {"aaaa bbbb cccc ", "dd ", "ee#"}, 1, -1, 10, {2, 0}, true,
       {"aaaa bbbb cccc ", "dd ee#"}, {1, 3}},
  };
  for (const Case& c : cases) {
    memo3::Text t = textOf(c.lines);
    std::optional<Pos> got = t.rewrap(c.from, c.limit, c.width, c.cursor, c.changed);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(linesOf(t), c.after) << c.name;
    EXPECT_EQ(*got, c.moved) << c.name << ": " << got->line << "," << got->col;
  }
}

TEST(TextRewrap, RefusedWhenTheLinesWouldPassTheLimit) {
  memo3::Text t = textOf({"aaa bbb ccc ddd#", "x#"}, 3);
  EXPECT_FALSE(t.rewrap(0, -1, 8, {0, 0}, true));
  EXPECT_EQ(linesOf(t), (std::vector<std::string>{"aaa bbb ccc ddd#", "x#"}));
}

}  // namespace
}  // namespace kivo::test
