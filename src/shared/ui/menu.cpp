/*
 * Runs a menu screen over two hidden fields and a menu field. Adding an item also adds its action
 * at the same position in actions_, which is how the loop gets from CHOICE() to the work to do.
 * Hot keys are dispatched before the field is looked at, so a key they take never reaches the
 * switch.
 */
#include "shared/ui/menu.h"

#include "runtime/base/keys.h"

namespace kivo::ui {

Menu::Menu(Window& w, unsigned flags) : w_(w) {
  w_.hidden();
  w_.hidden();
  menu_ = &w_.menu(0, 0, var_, flags).firstWhenNone();
}

Menu& Menu::item(int row, int col, std::string text, std::function<void()> action) {
  menu_->item(row, col, std::move(text));
  // An item without an action gets one that does nothing, because an empty entry makes run()
  // return.
  actions_.push_back(action ? std::move(action) : [] {});
  return *this;
}

Menu& Menu::quit(int row, int col, std::string text) {
  menu_->item(row, col, std::move(text));
  actions_.push_back(nullptr);
  return *this;
}

Menu& Menu::selected(int attr) {
  menu_->selected(attr);
  return *this;
}

Menu& Menu::itemSelected(int attr) {
  menu_->itemSelected(attr);
  return *this;
}

Menu& Menu::help(int, std::string topic) {
  menu_->help(std::move(topic));
  return *this;
}

Menu& Menu::hotKey(int first, int last, std::function<bool(int)> run) {
  hot_.add({first, last, std::move(run)});
  return *this;
}

void Menu::run() {
  Runtime& rt = w_.rt();
  w_.hideCursor();
  var_.blank();
  w_.DISPLAY();
  for (;;) {
    hot_.alert(rt);
    w_.ACCEPT();
    const int k = rt.KEYCODE();
    if (k == key::CtrlEsc) return;
    if (k == key::CtrlEnter) {
      completeScreen(w_);
      continue;
    }
    const auto hot = hot_.dispatch(rt, k);
    if (hot == HotKeys::Leave) return;
    if (hot == HotKeys::Ran) continue;
    switch (w_.FIELD()) {
      case 1:
        if (k == key::Esc) return;
        break;
      case 2:
        if (k == key::Esc) w_.SELECT(kHere - 1);
        else w_.SELECT(kHere + 1);
        break;
      case 3: {
        int c = w_.CHOICE();
        // The choice counts from 1, so the third item is actions_[2]; a number outside the list
        // runs nothing and the loop accepts again.
        if (c < 1 || c > int(actions_.size())) break;
        if (!actions_[size_t(c - 1)]) return;
        actions_[size_t(c - 1)]();
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace kivo::ui
