// The keys every menu, table and form shares: Ctrl-Esc leaves the screen,
// Ctrl-Enter completes it, and the screen's own hot keys run their handlers.
// The three engines alert and dispatch them through these routines only.
#pragma once
#include <functional>
#include <vector>

#include "runtime/accept/window.h"
#include "runtime/services/runtime.h"

namespace kivo::ui {

// A hot key range and what it does.  The handler returns true to leave the
// screen.  refill is for tables: the page is rebuilt from its first entry
// after the handler (menus and forms have no page).
struct HotKey {
  int first, last;
  std::function<bool(int key)> run;
  bool refill = true;
};

class HotKeys {
 public:
  void add(HotKey h) { keys_.push_back(std::move(h)); }

  // The start of each loop of an engine: all alerts cleared, then Ctrl-Esc,
  // Ctrl-Enter and the screen's hot keys alerted.
  void alert(Runtime& rt) const;

  // What dispatch did with the key.
  enum Outcome { NotHot, Ran, Leave };
  // Runs the hot key that KEYCODE() k is, if it is one and was alerted:
  // before() first (the engine's preparation: reading the highlighted
  // record, storing the current field; false holds the handler back), then
  // the handler, then after() unless the handler asked to leave.
  Outcome dispatch(Runtime& rt, int k, const std::function<bool()>& before = {},
                   const std::function<void(const HotKey&)>& after = {}) const;

 private:
  std::vector<HotKey> keys_;
};

// Ctrl-Enter: what was typed is stored and the screen completes from the
// current field on (each remaining field completes in turn, its checks
// running, up to the commit field).  When a field refuses its typed text the
// screen does not complete: it beeps and stays on that field, the text kept.
void completeScreen(Window& w);

}  // namespace kivo::ui
