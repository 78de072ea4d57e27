/*
 * Turns a CongressRecord into "name: value" text and reads such text back from a data folder.
 * congressText and readCongress must agree on the names before the colons: a name the reader
 * doesn't know is passed over without an error, and its field keeps its default.
 */
#include "shared/data/congress.h"

#include <cstdlib>
#include <sstream>

#include "runtime/base/plainfile.h"

namespace kivo::data {
namespace fs = std::filesystem;

// The last two digits are looked at first, because 11 to 13 take "th" whatever their last digit:
// 111 gives "111th", but 121 gives "121st".
std::string ordinal(int n) {
  const int t = n % 100, u = n % 10;
  const char* s = (t >= 11 && t <= 13) ? "th" : u == 1 ? "st" : u == 2 ? "nd" : u == 3 ? "rd" : "th";
  return std::to_string(n) + s;
}

std::string congressText(const CongressRecord& r) {
  std::string codes;
  for (const auto& c : r.committeeCodes) codes += (codes.empty() ? "" : " ") + c;
  return "# The roster these data files come from, written by kivodb import-legislators\n"
         "# and kivodb update.  kivo1 reads it to tell when the member list is out of date.\n"
         "congress: " + std::to_string(r.congress) + "\n" +
         "ends: " + r.ends + "\n" +
         "roster-date: " + r.rosterDate + "\n" +
         "imported: " + r.imported + "\n" +
         "source: " + r.source + "\n" +
         "committee-codes: " + codes + "\n";
}

std::optional<CongressRecord> readCongress(const fs::path& dir) {
  // A pipe put in the file's place must not hold up kivo1's start.
  const auto text = readNoFollow(dir / kCongressFile);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  CongressRecord r;
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first colon splits the line, so a source with colons of its own stays whole.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Set by unknown names too; only a text without one "name: value" line counts as no record.
    any = true;
    // Text that doesn't start with a number gives 0, the same as a missing line.
    if (name == "congress") r.congress = std::atoi(value.c_str());
    else if (name == "ends") r.ends = value;
    else if (name == "roster-date") r.rosterDate = value;
    else if (name == "imported") r.imported = value;
    else if (name == "source") r.source = value;
    else if (name == "committee-codes") {
      std::istringstream s(value);
      for (std::string c; s >> c;) r.committeeCodes.insert(c);
    }
  }
  if (!any) return std::nullopt;
  return r;
}

}  // namespace kivo::data
