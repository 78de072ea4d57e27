#include "tools/kivodb/exclusive.h"

namespace kivo::kivodb {

std::string lockFolderForChange(store::FolderLock& lock, const std::filesystem::path& dir,
                                const std::string& what, bool wait, std::ostream& err) {
  using Mode = store::FolderLock::Mode;
  std::string error;
  for (;;) {
    if (lock.take(dir, Mode::Exclusive, false, &error)) return "";
    if (!error.empty()) return error;
    // Another kivodb change holds it alone: changes take turns, as they
    // always have, so this one waits for that one to end.
    store::FolderLock probe;
    if (!probe.take(dir, Mode::Shared, false, &error)) {
      if (!error.empty()) return error;
      if (!probe.take(dir, Mode::Shared, true, &error)) return error;
      probe.release();
      continue;
    }
    probe.release();
    // A program has the folder open.
    const std::string who = store::FolderLock::whoHasIt(dir);
    const bool one = who.find(" has ") != std::string::npos;
    if (!wait)
      return who + "; close " + (one ? "it" : "them") + " and run " + what +
             " again (or add --wait to wait until the folder is free).  Nothing was changed.";
    err << who << "; waiting until the folder is free...\n" << std::flush;
    if (lock.take(dir, Mode::Exclusive, true, &error)) return "";
    return error;
  }
}

}  // namespace kivo::kivodb
