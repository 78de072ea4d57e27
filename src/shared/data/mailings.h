// The mailing log: mailings.csv in the data folder, one row per letter of
// every print run that reached a printer or a file, so that the office can
// tell who got which letter, when and where it went.
//
// The file is CSV (UTF-8) with a header row: WHEN (ISO 8601, local time with
// its offset), LCODE, LDESC, MCODE, NAME (as the letter printed it),
// DESTINATION (the printer queue, or the file's full name), COPIES.  A run
// appends all its rows in one write, under an exclusive lock of the file,
// and syncs it, so that two runs ending at once give both sets whole.
#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::data {

struct Mailing {
  std::string when;         // "2027-03-03T12:00:00-05:00"
  std::string letter;       // the letter's code
  std::string description;  // the letter's description
  std::string member;       // the member code
  std::string name;         // the name as printed ("Hon. Ann Adams")
  std::string destination;  // queue name or full file name
  int copies = 1;
};

// The log's header row and a row of it, as CSV lines.
std::string mailingsHeaderLine();
std::string mailingLine(const Mailing& m);

// The log's name in a data folder.
std::filesystem::path mailingsPath(const std::filesystem::path& folder);

// A moment as ISO 8601 local time with the offset: "2027-03-03T12:00:00-05:00".
std::string mailingTime(std::time_t t);

// Appends the rows (the header first when the log is new or empty) in one
// write under the log's lock, then syncs it.  Empty when done, else why not.
// The file is never written through a link in its place.
std::string appendMailings(const std::filesystem::path& folder, const std::vector<Mailing>& rows);

// Every row of the log (none when there is no log).  False with *error set
// when the log cannot be read or is not the log's CSV.
bool readMailings(const std::filesystem::path& folder, std::vector<Mailing>& rows, std::string* error);

}  // namespace kivo::data
