// What an import writes into the folder's record of its roster (the record
// itself: shared/data/congress.h).
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/data/congress.h"
#include "tools/kivodb/roster.h"

namespace kivo::kivodb {

using data::congressText;
using data::CongressRecord;
using data::kCongressFile;
using data::kCongressName;
using data::ordinal;
using data::readCongress;

// The Congress a roster serves: the one whose House terms its members'
// current terms end with (the most common end of a representative's last
// term; for a roster without representatives, of any member's), a Congress
// n ending on 3 January of 1789 + 2n.  Nothing when no term says.
std::optional<std::pair<int, std::string>> congressOf(const Roster& roster);

// The record of an import of roster whose files are these three (their
// newest modification date is the roster's), from source, with the roster's
// committee codes: the plan's committees but the office's own.
CongressRecord congressRecord(const Roster& roster, const ImportPlan& plan, const std::vector<std::string>& files,
                              const std::string& source);

}  // namespace kivo::kivodb
