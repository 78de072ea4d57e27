// An entry that shows fewer columns than its value holds: it scrolls
// sideways with the cursor while edited and shows its start otherwise.
#include <string>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Rt, EntryWithAViewScrollsWithTheCursor) {
  Window w(rt, 1, 1, 5, 40);
  std::string name;
  w.entry(2, 3, name, "@s20").view(8);
  w.hidden();
  const std::string typed = "abcdefghijklmnop";  // 16: twice the view
  term.type(typed).keys({Home, Right, End, Enter});
  w.ACCEPT();
  EXPECT_EQ(name, typed);
  ASSERT_EQ(term.frames.size(), typed.size() + 4);
  // While typing, the last eight characters typed and the cursor after them.
  const Screen& typing = term.frames[typed.size()];
  EXPECT_EQ(typing.text(2, 3, 9), "jklmnop  ");  // eight columns, then the frame's space
  EXPECT_EQ(typing.cursorCol(), 3 + 7);
  // Home: the start again; Right moves inside the view without scrolling.
  EXPECT_EQ(term.frames[typed.size() + 2].text(2, 3, 8), "abcdefgh");
  EXPECT_EQ(term.frames[typed.size() + 2].cursorCol(), 4);
  // End: past the last character, the view at the end.
  EXPECT_EQ(term.frames[typed.size() + 3].text(2, 3, 8), "jklmnop ");
  // Completed: the start of the value, eight columns, nothing beyond.
  EXPECT_EQ(at(2, 3, 9), "abcdefgh ");
}

}  // namespace
}  // namespace kivo::test
