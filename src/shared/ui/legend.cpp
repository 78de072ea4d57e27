/*
 * Draws a row of key legends; "Enter" at column 3 with textCol 0 puts its text at 8.
 */
#include "shared/ui/legend.h"

namespace kivo::ui {

void legend(Window& w, int row, std::initializer_list<KeyLegend> keys) {
  for (const auto& k : keys) {
    w.show(row, k.col, k.key, uint8_t(k.keyAttr));
    if (!k.text.empty()) w.show(row, k.textCol > 0 ? k.textCol : k.col + int(k.key.size()), k.text);
  }
}

}  // namespace kivo::ui
