// What the menu, table and form engines share with the program: ACTION and
// MESSAGE live in the program's context; the engines work on references.
#pragma once
#include <cstdint>
#include "runtime/base/str.h"

namespace kivo::ui {

// ACTION values.
enum : int16_t { kDone = 0, kAdd = 1, kChange = 2, kDelete = 3, kSelect = 4 };

struct Globals {
  int16_t& ACTION;
  Str<30>& MESSAGE;
};

}  // namespace kivo::ui
