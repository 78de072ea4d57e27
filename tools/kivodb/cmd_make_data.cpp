// kivodb make-data: the roster written as the shipped CSV files.
#include "tools/kivodb/command.h"
#include "tools/kivodb/congress.h"

#include <fstream>

#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/roster.h"
#include "tools/kivodb/roster_records.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using data::RecordText;
using store::FileDecl;

namespace {

// Builds the CSV files of a data set from the roster alone. cmdMakeData loads the roster, plans an
// import with no existing data against the reference tables in the folder, and writes the planned
// records out as CSV through writeCsv. The record of which Congress the roster is of goes beside
// them, for create to pick up. Nothing here opens a data file; the records exist only in memory
// and as text.
const char kHelp[] =
    "Usage: kivodb make-data DATA LEGISLATORS COMMITTEES MEMBERSHIP\n"
    "Runs the import of import-legislators on empty files, with the reference\n"
    "tables of DATA (BUILDS.csv, STATESCG.csv, CTYPES.csv), and writes the result\n"
    "as DATA/MNAMES.csv, CNAMES.csv and M2C2M.csv (and the reference tables when\n"
    "the roster needed codes they lack).  `make data` calls it.\n";

// Encodes each record as one CSV line under a header of field names. The memos are read only when
// the file is declared with a memo; then there must be one for each record, in the same order.
// Files without a memo can therefore pass an empty list.
void writeCsv(const FileDecl& d, const fs::path& path, const std::vector<std::vector<uint8_t>>& recs,
              const std::vector<std::vector<uint8_t>>& memos) {
  RecordText rt(d);
  std::string text = data::csvLine(rt.header());
  for (size_t i = 0; i < recs.size(); ++i)
    text += data::csvLine(rt.encode(recs[i].data(), d.memoSize ? memos[i].data() : nullptr));
  // The text goes to a file beside the target and is renamed over it, which keeps the rename
  // within one file system. The flush is tested first, so a full disk leaves the old CSV in place.
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    o << text;
    if (!o.flush()) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

int cmdMakeData(const std::vector<std::string>& a, std::ostream& out) {
  if (a.size() != 4) usage();
  const fs::path data = a[0];
  // The 1 is where the roster's paths start: a[0] is the data folder and a[1] to a[3] are the
  // three files.
  Roster roster = loadRoster(a, 1);
  ImportPlan plan = planImport(roster, {}, referenceFromCsv(data));
  out << summaryText(plan, false);
  std::vector<std::vector<uint8_t>> recs, memos;
  // Fills both lists in step, one memo for each member record, as writeCsv needs them.
  memberBytes(plan, recs, memos);
  writeCsv(data::mnamesDecl(), data / "MNAMES.csv", recs, memos);
  writeCsv(data::cnamesDecl(), data / "CNAMES.csv", asBytes(plan.committees), {});
  writeCsv(data::m2c2mDecl(), data / "M2C2M.csv", asBytes(plan.memberships), {});
  // A reference table is rewritten only when the plan had to change it; otherwise its CSV is left
  // untouched.
  if (plan.buildsChanged) writeCsv(data::buildsDecl(), data / "BUILDS.csv", asBytes(plan.ref.builds), {});
  if (plan.statesChanged) writeCsv(data::statescgDecl(), data / "STATESCG.csv", asBytes(plan.ref.states), {});
  if (plan.ctypesChanged) writeCsv(data::ctypesDecl(), data / "CTYPES.csv", asBytes(plan.ref.ctypes), {});
  // The roster's record, which create puts beside the data files it makes.
  CongressRecord rec = congressRecord(roster, plan, {a[1], a[2], a[3]},
                                      "https://unitedstates.github.io/congress-legislators/ (the shipped data)");
  // The roster's own date stands in for the day of import, so that the file doesn't change with
  // the day the command is run.
  rec.imported = rec.rosterDate;
  {
    std::ofstream o(data / kCongressFile, std::ios::binary | std::ios::trunc);
    o << congressText(rec);
    if (!o.flush()) fail("cannot write " + (data / kCongressFile).string());
  }
  out << "Written to " << data.string() << ".\n";
  return 0;
}

}  // namespace

const Command kMakeData{"make-data", kHelp, [](const Call& c) { return cmdMakeData(c.args, c.out); }, false};

}  // namespace kivo::kivodb
