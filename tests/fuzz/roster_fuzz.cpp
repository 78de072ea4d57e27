// libFuzzer target: the roster import's reading of its three YAML files
// (legislators, committees, memberships) and, when they are read, their
// mapping onto member, committee and membership records and the summary of
// it, on any bytes.  Every outcome must be a roster or a refusal that says
// what is wrong; a crash, a sanitizer report, an exception that escapes or a
// refusal without a reason is a fault (a hang shows as libFuzzer's timeout).
#include <unistd.h>

#include <cstdlib>

#include "roster_files.h"
#include "scratch.h"
#include "tools/kivodb/roster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivo::kivodb;
  const std::filesystem::path& dir = fuzzscratch::folder("kivo-roster-fuzz");
  fuzzroster::unpack(data, size, dir);
  const std::string l = (dir / fuzzroster::kNames[0]).string(), c = (dir / fuzzroster::kNames[1]).string(),
                    m = (dir / fuzzroster::kNames[2]).string();
  Roster roster;
  std::string error;
  if (!readRoster(l, c, m, roster, &error)) {
    if (error.empty()) std::abort();  // refused without saying why
    return 0;
  }
  const ImportPlan plan = planImport(roster, {}, Reference{});
  // A second import over the first one's members: the office's fields kept,
  // the roster's changes listed.
  const ImportPlan again = planImport(roster, plan.members, plan.ref);
  if (summaryText(plan, true).empty() || summaryText(again, false).empty()) std::abort();
  return 0;
}
