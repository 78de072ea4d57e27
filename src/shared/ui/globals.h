// What the menu, table and form engines share with the program: ACTION and
// MESSAGE live in the program's context; the engines work on references.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/base/keys.h"
#include "runtime/base/str.h"
#include "runtime/services/runtime.h"

namespace kivo::ui {

// ACTION values.
enum : int16_t { kDone = 0, kAdd = 1, kChange = 2, kDelete = 3, kSelect = 4 };

struct Globals {
  int16_t& ACTION;
  Str<30>& MESSAGE;
};

// A hot key range and what it does.  For menus and tables the handler
// returns true to leave the procedure.
struct HotKey {
  int first, last;
  std::function<bool(int key)> run;
};

// Each loop of a menu, table or form starts so: all alerts cleared, then
// Ctrl-Esc, Ctrl-Enter and the procedure's hot keys alerted.
template <class Hot>
void alertKeys(Runtime& rt, const std::vector<Hot>& hot) {
  rt.ALERT();
  rt.ALERT(key::CtrlEsc);
  rt.ALERT(key::CtrlEnter);
  for (const auto& h : hot) rt.ALERT(h.first, h.last);
}

}  // namespace kivo::ui
