/*
 * Arms the shared keys and a screen's own ranges, hands a pressed key to its handler, and
 * completes a screen from its current field, for loops that call alert before ACCEPT and dispatch
 * after it.
 */
#include "shared/ui/hotkeys.h"

#include "runtime/base/keys.h"

namespace kivo::ui {

void HotKeys::alert(Runtime& rt) const {
  rt.ALERT();
  rt.ALERT(key::CtrlEsc);
  rt.ALERT(key::CtrlEnter);
  for (const auto& h : keys_) rt.ALERT(h.first, h.last);
}

HotKeys::Outcome HotKeys::dispatch(Runtime& rt, int k, const std::function<bool()>& before,
                                   const std::function<void(const HotKey&)>& after) const {
  for (const auto& h : keys_) {
    // Ranges are tried in the order added, so the first alerted match wins where two overlap.
    if (k < h.first || k > h.last || !rt.alerted(k)) continue;
    if (before && !before()) return Ran;
    if (h.run(k)) return Leave;
    if (after) after(h);
    return Ran;
  }
  return NotHot;
}

void completeScreen(Window& w) {
  if (int refused = w.UPDATE()) {
    w.SELECT(refused);
    w.refuse(refused);
    return;
  }
  w.SELECT(kHere);
  w.SELECT();
}

}  // namespace kivo::ui
