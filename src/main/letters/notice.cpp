/*
 * Draws two centred lines and a prompt in a framed window, then waits in ACCEPT on its one pause
 * field.
 */
#include "main/letters/notice.h"

#include "runtime/accept/window.h"
#include "runtime/services/strings.h"
#include "shared/ui/hotkeys.h"

namespace kivo {

void ZNOTICE(Kivo1& k, std::string_view first, std::string_view second) {
  Runtime& rt = k.rt;
  Window w(rt, 9, 14, 7, 53, 0x1E, Window::DoubleFrame);
  w.hideCursor();
  // 51 is the window's 53 columns less one for the frame on each side.
  w.show(2, 2, CENTER(first, 51));
  w.show(3, 2, CENTER(second, 51));
  w.show(5, 2, CENTER("(any key to continue.)", 51), 0x1F);
  w.pause();
  ui::HotKeys().alert(rt);  // Ctrl-Esc and Ctrl-Enter, as on every screen
  w.ACCEPT();
}

}  // namespace kivo
