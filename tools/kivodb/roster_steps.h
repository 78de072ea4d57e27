// The roster import's steps as its files share them: the roster read
// (roster_parse.cpp) is mapped onto records (roster_plan.cpp, the committees'
// codes and names in roster_committees.cpp) and applied over the office's
// current members (roster_apply.cpp); and the CP437 text helpers they use.
#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/data/records.h"
#include "tools/kivodb/roster.h"

namespace kivo::kivodb::detail {

// ---- Text helpers (CP437 bytes), in roster_plan.cpp ----------------------------

// UTF-8 as CP437; a character the PC set does not have becomes "?".
std::string cp(const std::string& utf8);
std::string utf(const std::string& bytes);
std::string upper(std::string s);
// Without leading and trailing blanks.
std::string trim(std::string s);

// Stores value in field, recording a cut when it does not fit.
template <size_t N>
void putField(Str<N>& field, const std::string& value, const std::string& who,
              const char* fieldName, std::vector<std::string>& cuts) {
  field = value;
  if (value.size() > N)
    cuts.push_back(who + ": " + fieldName + " \"" + utf(value) + "\" cut to \"" +
                   utf(field.clip()) + "\" (" + std::to_string(N) + " of its " +
                   std::to_string(value.size()) + " characters)");
}

// What NAMEK compares: last and first name in upper case.
std::string nameKey(const data::MNA_RECORD& r);

// ---- The steps -----------------------------------------------------------------

// A roster member as a record, with what the import needs to know of the
// values it had to cut.
struct Mapped {
  Member m;
  struct Cut {
    size_t entry;      // in the cut list
    std::string full;  // the roster's value, CP437
  };
  std::map<std::string, Cut> cutAt;  // by field name
  std::string middle;  // CP437, for qualifying a colliding name
  std::string who;     // for the summary
};

// Cuts name to width after the last comma or word that fits (abbreviating
// first); *cut tells whether it had to.
std::string fitName(const std::string& name, size_t width, bool* cut);

// CNAMES of the roster's committees, in code order, and the committee types
// they need.  Fills codeOfId (roster id -> CCODE).
void planCommittees(const Roster& roster, ImportPlan& plan,
                    std::unordered_map<std::string, std::string>& codeOfId);

// The members of the plan: each current member the roster still names (by
// roster id) takes the roster's fields and keeps the office's; the others are
// removed; the roster's new members follow in name order.
void mergeMembers(const std::vector<Mapped>& mapped, const std::vector<Member>& current,
                  ImportPlan& plan);

}  // namespace kivo::kivodb::detail
