// The folder lock a kivodb command takes before it replaces data files.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "runtime/store/folderlock.h"

namespace kivo::kivodb {

// Takes the folder lock of dir exclusively.  When a program has the folder
// open: with wait, says on err whom it waits for and waits; without, returns
// the refusal ("kivo1 (pid 4242) has this folder open; close it and run the
// update again", `what` being "the update") and takes nothing.  "" when the
// lock is held.
std::string lockFolderForChange(store::FolderLock& lock, const std::filesystem::path& dir,
                                const std::string& what, bool wait, std::ostream& err);

}  // namespace kivo::kivodb
