// Opening one data file as both programs' G_OPENFILES do: the opening line
// on row 25, a key rebuild when the keys must be rebuilt (its notice in black
// on white), creation of a file that may be created, and a STOP that cannot
// be got past for any other error.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "runtime/services/runtime.h"
#include "runtime/store/store.h"

namespace kivo::ui {

// tick runs after each step (the progress window's clock); it may be empty.
// missingHint, when not empty, is the STOP's second line for a file that is
// not there (see noDataHint).  A file the folder cannot lock (store::kNoLocks)
// has kNoLocksHint as its second line.
inline constexpr const char* kNoLocksHint = "File locks do not work in this folder (see Sharing a folder in the README)";
void openDataFile(Runtime& rt, store::File& file, const std::string& name, bool createWhenMissing,
                  const std::function<void()>& tick = {}, const std::string& missingHint = "");

// "No KIVO data in /path. Make it with: kivodb create /path" when none of the
// files' data files is in their folder (a program started in the wrong
// folder); empty when some are there.
std::string noDataHint(const std::vector<const store::File*>& files);

}  // namespace kivo::ui
