// What the office wrote into its data files that an import of the roster
// keeps: the members it typed in itself (no roster id), the committees and
// memberships it added (codes the roster does not use), and, for the
// members who leave the roster, everything it wrote about them, saved in
// departed-YYYY-MM-DD.csv before they are removed.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "shared/data/records.h"
#include "tools/kivodb/roster.h"

namespace kivo::kivodb {

// The folder's committees and memberships before the import, and the codes
// the last import gave the roster's committees (from the roster record of
// the folder; rosterCodesKnown false when the folder has none, and then
// every code the new roster does not use counts as the office's).
struct OfficeData {
  std::vector<data::CNA_RECORD> committees;
  std::vector<data::M2C_RECORD> memberships;
  std::set<std::string> rosterCodes;
  bool rosterCodesKnown = false;
};

// planImport, then what the office added put back into the plan:
// - a current member without a roster id is matched to a new roster member
//   of the same last name, first name (or nickname), state and seat (the
//   district for the House, the chamber for the Senate); one match keeps the
//   office's fields and takes the roster's fields and id; no match keeps the
//   member as it is.  A roster member whose member code or name such a kept
//   member holds is left out, and named;
// - the office's committees are kept with their memberships (a code the new
//   roster now uses moves the committee, with its subcommittees, to a free
//   code; a name a roster committee has gets " (office)");
// - memberships follow a member whose member code the roster changed.
ImportPlan planWithOfficeWork(const Roster& roster, const std::vector<Member>& current,
                              const Reference& ref, const OfficeData& office);

// The departed members as CSV: the text form of their MNAMES records (so
// `kivodb load DIR MNAMES FILE` brings one back), with MCODE, LNAME and
// FNAME first and the office's fields next.  existing is the file's text when
// one of that name is already there (an earlier import that day): its rows
// are kept ahead of the new ones.  Empty when there are no rows at all.
std::string departedCsv(const std::vector<Member>& departed, const std::string& existing);

// "departed-YYYY-MM-DD" for today (todayForChecks).
std::string departedName();

}  // namespace kivo::kivodb
