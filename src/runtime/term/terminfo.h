// Whether a terminal type can show the screen at all, by its terminfo entry
// (libtinfo): the screen is drawn by moving the cursor, which a dumb
// terminal, a printing one or a pipe's idea of a terminal cannot do.
#pragma once
#include <string>

namespace kivo {

// Empty when a terminal of type `term` (the value of TERM; null when it is
// not set) can show the screen; otherwise what is wrong, for the message the
// program ends with.  A type the terminfo database does not know is taken as
// the ANSI terminal nearly every terminal is (a remote machine often lacks
// the entry of a newer terminal), rather than refused.
std::string terminalProblem(const char* term);

}  // namespace kivo
