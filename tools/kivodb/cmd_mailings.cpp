// kivodb mailings: who got which letter, when, and where it went, from the
// mailing log kivo1 keeps in the data folder.
#include <algorithm>
#include <cctype>

#include "runtime/base/isodate.h"
#include "shared/data/mailings.h"
#include "shared/data/textform.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/mailings_table.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Lists the letters in a folder's mailing log that pass the filters given. The whole log is read
// into memory, each row must pass every filter that was set, and the chosen rows keep the log's
// order. They go out either as plain CSV or as a table followed by a count. Dates are checked
// before the log is read, so a mistyped one is a usage error even if the log can't be read.
const char kHelp[] =
    "Usage: kivodb mailings DIR [--member MCODE] [--letter L] [--since DATE] [--until DATE] [--csv]\n"
    "Lists the letters kivo1 sent from DIR, one row per letter, from its mailing\n"
    "log DIR/mailings.csv: when (local time), the letter, the member's code and\n"
    "name as printed, where it went (the printer queue or the file's full name)\n"
    "and the copies.  kivo1 adds a run's letters when they reach a printer or a\n"
    "file (Disk), never for Screen or a cancelled run.\n"
    "\n"
    "  --member MCODE   only the letters to that member (\"ILSR\", \"CA12\")\n"
    "  --letter L       only that letter: its code, or words of its description\n"
    "  --since DATE     only from that day on (YYYY-MM-DD)\n"
    "  --until DATE     only up to and including that day (YYYY-MM-DD)\n"
    "  --csv            the rows as CSV, with the log's header, instead of a table\n"
    "\n"
    "Example: did the senator get our letter on the farm bill, and when?\n"
    "  kivodb mailings DIR --member ILSR --letter \"farm bill\"\n"
    "Only reads.  Exit status 0 also when no row matches.\n";

// The lambda takes an unsigned char because toupper is undefined for negative values, which bytes
// above 127 can be in a plain char. It works byte by byte, so in the C locale only ASCII letters
// change and accented letters must match exactly.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// A day given to --since or --until, checked.
std::string dayOption(const Options& o, const char* name) {
  const std::string v = o.value(name);
  // Asks has() rather than testing for an empty text, so that an option given with an empty value
  // is checked too. An option not given returns an empty string, which the caller takes as no
  // limit.
  if (o.has(name) && !parseIsoDate(v)) usage(std::string("--") + name + " takes a date as YYYY-MM-DD, not \"" + v + "\"");
  return v;
}

// The letter's code must match whole; longer texts are also looked for inside the description, so
// "farm bill" finds "Farm Bill vote". A single character is compared with the code alone, since
// "F" would otherwise pick every description with an f in it.
bool letterMatches(const data::Mailing& m, const std::string& wanted) {
  if (upper(m.letter) == upper(wanted)) return true;
  return wanted.size() > 1 && upper(m.description).find(upper(wanted)) != std::string::npos;
}

int cmdMailings(const Call& c) {
  if (c.args.size() != 1) usage();
  const fs::path dir = c.args[0];
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
  const std::string member = c.opts.value("member"), letter = c.opts.value("letter");
  const std::string since = dayOption(c.opts, "since"), until = dayOption(c.opts, "until");
  std::vector<data::Mailing> rows;
  std::string error;
  if (!data::readMailings(dir, rows, &error)) fail(error);
  std::vector<data::Mailing> chosen;
  for (const auto& m : rows) {
    // The first ten characters are the day. Dates as YYYY-MM-DD sort as text in calendar order, so
    // plain string comparison is enough. Cutting off the time is what makes --until include its
    // day: 2024-05-31 with any time becomes 2024-05-31, which is not greater than the limit.
    const std::string day = m.when.substr(0, 10);
    if (c.opts.has("member") && upper(m.member) != upper(member)) continue;
    if (c.opts.has("letter") && !letterMatches(m, letter)) continue;
    if (!since.empty() && day < since) continue;
    if (!until.empty() && day > until) continue;
    chosen.push_back(m);
  }
  // Comes before the message about an empty log, so that a script asking for CSV never gets a
  // sentence instead of rows.
  if (c.opts.has("csv")) {
    writeMailingsCsv(chosen, c.out);
    return 0;
  }
  // Tests the whole log, not the chosen rows: a log with 12 rows of which none match falls through
  // to "0 letters of 12 logged".
  if (rows.empty()) {
    c.out << "No mailings logged in " << dir.string() << " (kivo1 writes " << data::mailingsPath(dir).string()
          << " when a run reaches a printer or a file)\n";
    return 0;
  }
  writeMailingsTable(chosen, c.out);
  c.out << chosen.size() << (chosen.size() == 1 ? " letter" : " letters") << " of " << rows.size() << " logged\n";
  return 0;
}

}  // namespace

// mailings reads only the log: a change waiting in the folder is none of its business.
const Command kMailings{"mailings", kHelp, cmdMailings, false,
                        {{"member", true}, {"letter", true}, {"since", true}, {"until", true}, {"csv", false}}};

}  // namespace kivo::kivodb
