// What the letter printing and the report's destinations share.
#pragma once
#include <filesystem>
#include <string>

#include "main/kivo1.h"

namespace kivo::letters {

// The report file the device name stands for (a leading '+' dropped), in
// the data folder.
std::filesystem::path reportPath(Kivo1& k, const std::string& deviceName);

}  // namespace kivo::letters
