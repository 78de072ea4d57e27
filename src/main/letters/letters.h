// What the letter printing and the report's destinations share.
#pragma once
#include <filesystem>
#include <string>

#include "main/kivo1.h"

namespace kivo::letters {

// The report file the device name stands for (a leading '+' dropped), in
// the data folder.
std::filesystem::path reportPath(Kivo1& k, const std::string& deviceName);

// A message the user must acknowledge: the error window (bright white on
// red, "** Error **", the text centred in 40 columns on up to three rows,
// "Press any key to continue...").
void showError(Kivo1& k, const std::string& text);

}  // namespace kivo::letters
