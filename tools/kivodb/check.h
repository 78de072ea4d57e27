// What `kivodb check` finds in one data file.
#pragma once
#include <filesystem>
#include <string>

#include "runtime/store/store.h"

namespace kivo::kivodb {

// What check says (and dump, on standard error) of a folder with a change
// that a killed kivodb left half moved in.
inline constexpr const char* kChangeWaiting = "An interrupted change is waiting: kivodb rebuild finishes it";

// Reads data file d of folder dir in place under the shared lock (so that a
// writer at work elsewhere waits rather than shows half its change): every
// record, and every key walked in order.  The line says how many records
// there are, whether the keys are sound, and any damage ("12 records, keys
// sound, no damage"); bad is set when anything is wrong.  Nothing is written.
std::string checkFile(const store::FileDecl& d, const std::filesystem::path& dir, bool& bad);

}  // namespace kivo::kivodb
