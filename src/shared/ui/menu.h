// The menu engine: a screen of two hidden fields and a menu field, and the
// menu loop.
//
//   Window w(rt, 11, 26, 13, 29, 0x1E, Window::DoubleFrame, "LETTERS");
//   w.show(2, 13, "Letters"); w.separator(3);
//   ui::Menu m(w);                       // fields 1, 2 (hidden), 3 (the menu)
//   m.item(5, 7, "Tag/Untag Members", [&] { LTAGMEMB(k); })
//    .item(7, 9, "Edit letters", [&] { ZCALLCL(k); })
//    .quit(11, 11, "Main Menu");
//   m.run();
//
// run(): clears the menu's variable and hides the cursor, then loops: alerts
// Ctrl-Esc, Ctrl-Enter and the hot keys; ACCEPT; Ctrl-Esc returns;
// Ctrl-Enter completes the screen (so it runs the highlighted item); Esc on
// field 1 returns; field 2 goes on to the menu (or back to field 1 on Esc);
// the menu runs the chosen item's action, a quit item returns.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/base/str.h"
#include "shared/ui/hotkeys.h"

namespace kivo::ui {

class Menu {
 public:
  // Declares the fields on w: 1 and 2 hidden, 3 the menu.
  explicit Menu(Window& w, unsigned menuFlags = 0);

  Menu& item(int row, int col, std::string text, std::function<void()> action);
  Menu& quit(int row, int col, std::string text);  // an item that leaves the menu
  Menu& selected(int attr);                         // colours of the highlighted item
  Menu& itemSelected(int attr);                     // the same for the last item added only
  Menu& help(int item, std::string topic);          // (help names go by screen; kept for items)
  // A hot key range; its handler returns true to leave the menu.
  Menu& hotKey(int first, int last, std::function<bool(int)> run);
  Menu& hotKey(int key, std::function<bool(int)> run) { return hotKey(key, key, std::move(run)); }

  Field& field() { return *menu_; }
  Window& window() { return w_; }
  const Str<32>& value() const { return var_; }

  void run();

 private:
  Window& w_;
  Field* menu_;
  Str<32> var_;
  std::vector<std::function<void()>> actions_;  // empty: quit
  HotKeys hot_;
};

}  // namespace kivo::ui
