/*
 * Works out which Congress a roster belongs to by a vote among its members' term ends, and builds
 * the record an import leaves behind. congressRecord asks congressOf for the number and end date,
 * and dates the roster by the newest modification time among the files it is given.
 */
#include "tools/kivodb/congress.h"

#include <cstdlib>
#include <fstream>
#include <ctime>
#include <map>
#include <tuple>
#include <sstream>

#include <sys/stat.h>

#include "runtime/base/isodate.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

std::optional<std::pair<int, std::string>> congressOf(const Roster& roster) {
  std::map<std::string, int> reps, all;
  for (const auto& m : roster.members) {
    if (m.termEnd.size() != 10) continue;
    ++all[m.termEnd];
    if (m.type == "rep") ++reps[m.termEnd];
  }
  const auto& count = reps.empty() ? all : reps;
  std::string best;
  int most = 0;
  // The map runs in date order and only a strictly greater count replaces the best, so a tie goes
  // to the earliest date.
  for (const auto& [end, n] : count)
    if (n > most) {
      best = end;
      most = n;
    }
  if (best.empty()) return std::nullopt;
  // A best date of 2027-01-03 gives (2027 - 1789) / 2 = 119. A year that is no number reads as 0,
  // which makes n negative and ends in nullopt.
  const int year = std::atoi(best.substr(0, 4).c_str());
  // Representatives serve from 3 January of an odd year to the next but one:
  // the Congress whose term ends in `year`.
  const int n = (year - 1789) / 2;
  if (n < 1) return std::nullopt;
  return std::make_pair(n, std::to_string(1789 + 2 * n) + "-01-03");
}



CongressRecord congressRecord(const Roster& roster, const ImportPlan& plan, const std::vector<std::string>& files,
                              const std::string& source) {
  CongressRecord rec;
  std::time_t newest = 0;
  for (const std::string& f : files) {
    struct stat st{};
    if (::stat(f.c_str(), &st) == 0 && st.st_mtime > newest) newest = st.st_mtime;
  }
  std::tm tm{};
  localtime_r(&newest, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  rec.rosterDate = buf;
  if (auto c = congressOf(roster)) std::tie(rec.congress, rec.ends) = *c;
  rec.imported = isoDate(todayForChecks());
  rec.source = source;
  for (const auto& c : plan.committees) rec.committeeCodes.insert(c.CCODE.clip());
  // The office's own are listed by code first ("2Z, Office Advisory Group ...").
  for (const auto& line : plan.officeCommittees) rec.committeeCodes.erase(line.substr(0, line.find(' ')));
  return rec;
}


}  // namespace kivo::kivodb
