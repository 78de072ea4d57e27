// Text areas: a memo edited in fixed line slots, and Esc that stores nothing.
#include <cstring>
#include <string>

#include "fixture.h"

namespace kivo::test {
namespace {

using namespace kivo::key;

TEST_F(Rt, TextAreaEditsFixedLineSlots) {
  char memo[550];
  std::memset(memo, ' ', sizeof memo);
  Window w(rt, 2, 9, 21, 64);
  w.hidden();
  w.textArea(10, 8, 10, 50, memo, sizeof memo, opt::Upper | opt::Overwrite);
  w.hidden();
  w.SELECT(2);
  term.type("ab").key(Enter).type("cd");
  for (int i = 0; i < 9; ++i) term.key(Enter);  // to the 11th line, beyond the 10 shown
  term.type("z").key(Enter);  // Enter on the last line completes the area
  EXPECT_EQ(w.ACCEPT(), 2);
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(std::string(memo, 3), "AB ");
  EXPECT_EQ(std::string(memo + 50, 3), "CD ");
  EXPECT_EQ(std::string(memo + 500, 2), "Z ");
  // The area scrolled: its first row now shows the memo's second line.
  EXPECT_EQ(at(2 + 9, 9 + 7, 3), "CD ");
}

TEST_F(Rt, TextAreaEscGoesBackWithoutStoring) {
  char memo[100];
  std::memset(memo, ' ', sizeof memo);
  Window w(rt, 1, 1, 25, 80);
  w.hidden();
  w.textArea(3, 3, 2, 50, memo, sizeof memo);
  w.SELECT(2);
  term.type("hello").key(Esc);
  EXPECT_EQ(w.ACCEPT(), 1);
  EXPECT_EQ(std::string(memo, 5), "     ");
}

}  // namespace
}  // namespace kivo::test
