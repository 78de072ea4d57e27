// The key legends of a screen's help lines: each key name in its own
// colours (black on white, 0x70, unless given) followed by what it does in
// the window's colours.
//
//   ui::legend(w, 19, {{3, "Enter", " for member"}, {29, "Esc", " Exits"}});
//   ui::legend(w, 21, {{3, "Alt-H", " House only"}, {22, "Alt-S", "Senate only", 28}});
#pragma once
#include <initializer_list>
#include <string_view>

#include "runtime/accept/window.h"

namespace kivo::ui {

struct KeyLegend {
  int col;                // where the key name starts (window column)
  std::string_view key;   // "Enter", "Alt-T"
  std::string_view text;  // " for member"
  int textCol = 0;        // where the text starts; 0: right after the key name
  int keyAttr = 0x70;
};

// Shows the legends on one row of the window.
void legend(Window& w, int row, std::initializer_list<KeyLegend> keys);

}  // namespace kivo::ui
