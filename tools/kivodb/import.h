// The roster import as kivodb import-legislators and kivodb update run it.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

#include "tools/kivodb/roster.h"

namespace kivo::kivodb {

struct ImportRun {
  std::filesystem::path dir;
  std::string legislators, committees, membership;  // the three roster files
  std::string source;       // where they came from, for the folder's CONGRESS.TXT
  bool dry = false;         // plan and show the summary only
  bool allowRemovals = false;
  bool wait = false;        // wait for programs that have the folder open
  bool folderHeld = false;  // the caller holds the folder lock already
  // The three files read already (readRoster), when the caller has them:
  // reading is most of an import's time, and update plans twice.
  const Roster* parsed = nullptr;
};

// Reads the roster, plans the import over the folder's files with the
// summary on out, and (unless dry) writes it as one change.  Failures throw
// (command.h).  Returns the exit status.
int runImport(const ImportRun& run, std::ostream& out, std::ostream& err, const std::filesystem::path& exe);

}  // namespace kivo::kivodb
