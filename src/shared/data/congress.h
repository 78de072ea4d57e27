// The data folder's record of the roster its members and committees come
// from: the roster's date, the Congress it serves and when that Congress
// ends, where it came from, and the codes the import gave the roster's
// committees (so that a later import tells the office's own committees from
// the roster's).  It is the text file CONGRESS.TXT beside the data files, one
// "name: value" line each, written by kivodb with every import and read by
// kivo1 to tell when the member list is out of date; the ten data files are
// not changed for it.
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace kivo::data {

struct CongressRecord {
  std::string rosterDate;  // YYYY-MM-DD: the newest of the roster files' dates
  int congress = 0;        // 119
  std::string ends;        // YYYY-MM-DD: 2027-01-03
  std::string imported;    // YYYY-MM-DD: the day of the import
  std::string source;      // the URL or folder the roster came from
  std::set<std::string> committeeCodes;
};

inline constexpr const char* kCongressFile = "CONGRESS.TXT";
inline constexpr const char* kCongressName = "CONGRESS";  // as a folder change names it

std::string congressText(const CongressRecord& r);
// The record of folder dir; nothing when it has none or it cannot be read.
std::optional<CongressRecord> readCongress(const std::filesystem::path& dir);

// "119th"
std::string ordinal(int n);

}  // namespace kivo::data
