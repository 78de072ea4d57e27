/*
 * Loads one terminfo entry, tests two of its capabilities and frees it, answering with an empty
 * string or an error message.
 */
#include "runtime/term/terminfo.h"

#include <curses.h>
#include <term.h>

namespace kivo {

std::string terminalProblem(const char* term) {
  const std::string name = term ? term : "";
  if (name.empty())
    return "TERM is not set, so the terminal's type is unknown; set it to the "
           "terminal's type (for example TERM=xterm-256color)";
  // Given a status pointer, setupterm returns an error instead of printing one and exiting.
  int status = 0;
  // Any descriptor will do: only the entry is wanted, not the terminal.
  if (setupterm(name.c_str(), 2, &status) != OK) return "";  // unknown: taken as ANSI
  char cup[] = "cup", hc[] = "hc";
  const char* move = tigetstr(cup);
  // tigetstr gives null for an absent capability, -1 for a non-string one.
  const bool canMove = move != nullptr && move != reinterpret_cast<char*>(-1);
  const bool hardcopy = tigetflag(hc) > 0;
  // Frees the loaded entry, so both lookups must come first.
  del_curterm(cur_term);
  if (canMove && !hardcopy) return "";
  return "the terminal (TERM=" + name + ") cannot move its cursor, so the screen cannot be "
         "drawn on it; run the program in a terminal that can, such as xterm, GNOME "
         "Terminal, the Linux console or tmux";
}

}  // namespace kivo
