// kivodb info: which Congress a folder holds, its counts, the tagged
// members and the files' health, on one screen.
#include <cstring>
#include <sstream>

#include "runtime/base/cp437.h"
#include "runtime/base/isodate.h"
#include "runtime/store/readmode.h"
#include "shared/data/mailings.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/datafiles.h"
#include "tools/kivodb/kivodb.h"
#include "tools/kivodb/mailings_table.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Prints a report on one data folder from several readers asked in turn: the read mode, the
// Congress record, a pass over the member file, the record counts of three more files, the mailing
// log, and last the check command, run inside this process. The parts don't depend on each other's
// results. A file that can't be counted, a missing Congress record or an unreadable log gets a
// line saying so and the report goes on. Only the outcome of check sets the exit status.
const char kHelp[] =
    "Usage: kivodb info DIR\n"
    "Shows, on one screen, the Congress DIR's members are of (from CONGRESS.TXT,\n"
    "which every import writes: the roster's date, the Congress, when it ends,\n"
    "where the roster came from) and whether that Congress has ended; the number\n"
    "of members, committees, memberships and letters; the members tagged for a\n"
    "letter; the last mailing kivo1 logged; how the programs read the folder\n"
    "(through maps on a local disk; under the lock, the safe mode, on a network\n"
    "file system or with KIVO_SHARED_FOLDER=network); and each file's health as\n"
    "`kivodb check` finds it.  Only reads: a change a killed kivodb left waiting\n"
    "is reported, not finished (kivodb rebuild finishes it).\n"
    "Exit status 1 when a file is damaged or missing.\n";

// ERRORCODE() holds the outcome of the last file operation, so it is read right after the open.
// Keys that need a rebuild don't count as a failure, since only the number of records is wanted;
// other errors give -1, which the caller turns into a word.
int records(const fs::path& dir, const store::FileDecl& d) {
  Opened o(d, dir);
  o.file->openReadOnly();
  if (ERRORCODE() && ERRORCODE() != kKeyFileMustBeRebuilt) return -1;
  return o.file->records();
}

int cmdInfo(const std::vector<std::string>& a, std::ostream& out, const fs::path& exe) {
  if (a.size() != 1) usage();
  const fs::path dir = a[0];
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
  out << "Data folder " << dir.string() << "\n";
  {
    const store::ReadModeChoice mode = store::readModeOfFolder(dir);
    out << "Read mode: " << (mode.mode == store::ReadMode::Locked ? "safe" : "mapped") << ", "
        << store::describe(mode.mode) << "\n  (" << mode.why << ")\n";
    if (!mode.warning.empty()) out << "  " << mode.warning << "\n";
  }
  // A record whose Congress number is 0 is treated like no record at all and takes the else
  // branch.
  if (auto rec = readCongress(dir); rec && rec->congress) {
    out << "The " << ordinal(rec->congress) << " Congress (until " << rec->ends << "), roster of "
        << rec->rosterDate << ", imported " << rec->imported << "\n  from " << rec->source << "\n";
    // An end date that doesn't parse gives no warning. The comparison is strict: with an end of
    // 2027-01-03 the warning first shows on 2027-01-04.
    const auto ends = parseIsoDate(rec->ends);
    if (ends && todayForChecks() > *ends)
      out << "OUT OF DATE: the " << ordinal(rec->congress) << " Congress ended on " << rec->ends
          << ".  Close kivo1 and kivol and run: kivodb update " << dir.string() << "\n";
  } else {
    out << "Which Congress: not recorded (no import since CONGRESS.TXT was introduced;\n"
           "  kivodb update records it)\n";
  }
  // The members, by chamber, and the tagged ones.
  int senators = 0, others = 0;
  std::vector<std::string> tagged;
  {
    data::MNAMES m;
    m.file.setDirectory(dir);
    m.file.openReadOnly();
    // Stale keys are accepted here because the pass below runs in record order and needs no key.
    if (ERRORCODE() == 0 || ERRORCODE() == kKeyFileMustBeRebuilt) {
      m.file.setRecordOrder();
      // The loop ends when next() sets an error code, which is also how the end of the file shows.
      for (m.file.next(); ERRORCODE() == 0; m.file.next()) {
        (m.RECORD.BODY == "S" ? senators : others)++;
        // The tag counts in either case. Names are stored in code page 437 and padded with blanks,
        // so they are clipped and converted to UTF-8, giving text like "Smith, Ann (XX01)".
        if (m.RECORD.TAG.equalsNoCase("T"))
          tagged.push_back(cp437::toUtf8(m.RECORD.LNAME.clip() + ", " + m.RECORD.FNAME.clip()) + " (" +
                           m.RECORD.MCODE.clip() + ")");
      }
    }
  }
  out << "Members: " << senators + others << " (" << senators << " senators, " << others
      << " representatives and delegates)\n";
  // Turns the -1 of records() into a word, so that one damaged file doesn't hide the counts of the
  // others.
  auto count = [&](const store::FileDecl& d) {
    const int n = records(dir, d);
    return n < 0 ? std::string("unreadable") : std::to_string(n);
  };
  out << "Committees: " << count(data::cnamesDecl()) << ", memberships: " << count(data::m2c2mDecl())
      << ", letters: " << count(data::lettersDecl()) << "\n";
  out << "Tagged for a letter: " << tagged.size();
  // At most eight names are listed, to keep the report on one screen. With 10 tagged the line
  // reads "10: A; B; ...", ending in "; and 2 more".
  for (size_t i = 0; i < tagged.size() && i < 8; ++i) out << (i ? "; " : ": ") << data::shown(tagged[i]);
  if (tagged.size() > 8) out << "; and " << tagged.size() - 8 << " more";
  out << "\n";
  {
    std::vector<data::Mailing> log;
    std::string error;
    out << (data::readMailings(dir, log, &error) ? lastRunLine(log) : "Last mailing: " + error) << "\n";
  }
  std::ostringstream check, err;
  // The check goes through the dispatcher with both its streams caught, so that its lines can be
  // indented under "Files:". Its messages follow its normal output, whatever order they were
  // written in.
  const int rc = run({"check", dir.string()}, check, err, exe);
  out << "Files:\n";
  std::istringstream lines(check.str() + err.str());
  for (std::string line; std::getline(lines, line);) out << "  " << line << "\n";
  // Whatever nonzero status check gives becomes 1, the one failure status the help text promises.
  return rc == 0 ? 0 : 1;
}

}  // namespace

// info only reads: a change a killed run left waiting is reported (by
// check's lines), not finished.
const Command kInfo{"info", kHelp, [](const Call& c) { return cmdInfo(c.args, c.out, c.exe); }, false, {}};

}  // namespace kivo::kivodb
