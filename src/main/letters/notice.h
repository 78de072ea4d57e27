// A short notice in a window of its own, closed by any key: for the letter
// screens that have nothing to show.
#pragma once
#include <string_view>

#include "main/kivo1.h"

namespace kivo {

void ZNOTICE(Kivo1& k, std::string_view first, std::string_view second);

}  // namespace kivo
