/*
 * Shows a message in a window and waits for one key. The two ready-made notices draw a local
 * window and pass it to notice(Window&), which accepts once and returns the key; the window goes
 * away as they return.
 */
#include "shared/ui/notice.h"

#include <string>
#include <vector>

#include "runtime/services/strings.h"
#include "shared/ui/hotkeys.h"

namespace kivo::ui {
namespace {

// The text cut into rows of at most `width`, at blanks where it can be.
std::vector<std::string> wrap(std::string_view text, size_t width, size_t rows) {
  std::vector<std::string> out;
  std::string rest = CLIP(text);
  while (!rest.empty() && out.size() < rows) {
    size_t cut = rest.size();
    if (cut > width) {
      // A blank at index width still counts, so with width 40 a row can hold 40 characters. With
      // no blank to cut at, the word is split at width, which keeps the loop moving forward.
      cut = rest.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
    }
    out.push_back(CLIP(rest.substr(0, cut)));
    const size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  // Text left over once the given number of rows is full is dropped.
  return out;
}

}  // namespace

int notice(Window& w) {
  Runtime& rt = w.rt();
  if (w.helpName().empty()) w.setHelp(rt.openScreenHelp());
  w.hideCursor();
  w.pause();
  HotKeys().alert(rt);  // Ctrl-Esc and Ctrl-Enter, as on every screen
  w.ACCEPT();
  return rt.KEYCODE();
}

int notice(Runtime& rt, std::string_view first, std::string_view second) {
  Window w(rt, 9, 14, 7, 53, 0x1E, Window::DoubleFrame);
  w.show(2, 2, CENTER(first, 51));
  w.show(3, 2, CENTER(second, 51));
  w.show(5, 2, CENTER("(any key to continue.)", 51), 0x1F);
  return notice(w);
}

int errorNotice(Runtime& rt, std::string_view text) {
  Window w(rt, 7, 18, 9, 45, 0x4F, Window::DoubleFrame);
  w.show(3, 17, "**", 0x4E);
  w.show(3, 20, "Error **", 0x4E);
  const auto rows = wrap(text, 40, 3);
  // One row goes on row 5; two or three start at row 4.
  const int first = rows.size() <= 1 ? 5 : 4;
  for (size_t i = 0; i < rows.size(); ++i) w.show(first + int(i), 3, CENTER(rows[i], 40));
  w.show(7, 9, "Press any key to continue...", 0x4E);
  return notice(w);
}

}  // namespace kivo::ui
