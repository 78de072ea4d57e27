// Which terminal types can show the screen, by their terminfo entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/term/terminfo.h"

namespace kivo {
namespace {

TEST(TerminalProblem, TypesThatCannotMoveTheCursorAreRefused) {
  struct Case {
    const char* term;  // null: TERM not set
    std::string says;  // empty: the type will do
  };
  const std::vector<Case> cases = {
      {"xterm-256color", ""},
      {"tmux-256color", ""},
      {"linux", ""},
      {"vt100", ""},
      // Unknown here, as a newer terminal's type often is on a remote
      // machine: taken as the ANSI terminal it nearly always is.
      {"no-such-terminal-type", ""},
      {"dumb", "the terminal (TERM=dumb) cannot move its cursor"},
      {"", "TERM is not set"},
      {nullptr, "TERM is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(not set)");
    const std::string problem = terminalProblem(c.term);
    if (c.says.empty()) EXPECT_EQ(problem, "");
    else EXPECT_EQ(problem.rfind(c.says, 0), 0u) << problem;
  }
}

}  // namespace
}  // namespace kivo
