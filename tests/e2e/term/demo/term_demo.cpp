// A small program for the terminal's end-to-end test: a framed window with
// CP437 lines, colours and the small sun, and the code of every key pressed.
//   Esc Esc  quit (exit status 0)
//   F2       give the terminal back, read a line in cooked mode, take it again
//   F3       beep
//   Ctrl-X   crash (SIGSEGV), to see the terminal given back anyway
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "runtime/screen/screen.h"
#include "runtime/term/tty.h"

using namespace kivo;

namespace {

void draw(Screen& s, int count, int code, int prev) {
  s.blank(1, 1, 25, 80, 0x07);
  s.show(1, 1, std::string(80, ' '), 0x70);
  s.show(1, 2, "KIVO terminal check", 0x70);
  s.blank(3, 5, 19, 71, 0x1E);
  s.frame(3, 5, 19, 71, Frame::Double, 0x1E);
  s.separator(5, 5, 71, Frame::Double, 0x1E);
  s.show(4, 7, "Keys and screen", 0x1E);
  s.show(7, 7, std::string(1, '\x0f') + " tagged member", 0x1E);
  s.show(8, 7, "Shades \xb0\xb1\xb2\xdb single \xda\xc4\xbf", 0x1E);
  for (int c = 0; c < 16; ++c) s.show(10, 7 + 2 * c, std::string(1, "0123456789ABCDEF"[c]), uint8_t(c == 0 ? 0x70 : c));
  s.show(11, 7, "Blinking", 0x9E);
  char line[80];
  std::snprintf(line, sizeof line, "#%d key %d", count, code);
  s.show(13, 7, line, 0x1E);
  std::snprintf(line, sizeof line, "previous %d", prev);
  s.show(14, 7, line, 0x1E);
  std::snprintf(line, sizeof line, "pid %d", int(getpid()));
  s.show(19, 7, line, 0x1E);
  s.show(20, 7, "Esc Esc quits", 0x1E);
  s.setCursor(13, 40);
  s.setCursorShape(CursorShape::Underline);
}

}  // namespace

int main() {
  std::unique_ptr<Terminal> term;
  try {
    term = openTty();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 2;
  }
  Screen s;
  int count = 0, code = 0, prev = 0;
  draw(s, count, code, prev);
  term->present(s);
  for (;;) {
    int k = term->readKey(-1);
    if (k == 0) continue;
    if (k == 256 && code == 256) break;  // Esc Esc
    prev = code;
    code = k;
    ++count;
    if (k == 0x800 + 2) {  // F2
      term->suspend();
      std::cout << "Outside the program. Type a line and press Enter: " << std::flush;
      std::string text;
      std::getline(std::cin, text);
      std::cout << "got " << text << std::endl;
      term->resume();
    } else if (k == 0x800 + 3) {  // F3
      s.beep();
    } else if (k == 512 + 'X') {
      std::raise(SIGSEGV);
    }
    draw(s, count, code, prev);
    term->present(s);
  }
  return 0;
}
