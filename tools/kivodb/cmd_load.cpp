// kivodb load: the rows of a CSV added to a data file, all or none.
#include "tools/kivodb/command.h"

#include "runtime/store/change.h"
#include "runtime/store/ondisk.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/datafiles.h"
#include "tools/kivodb/exclusive.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

// Adds the rows of a CSV to one data file by way of a copy. cmdLoad checks its arguments, takes
// the folder's lock and then runs the whole load as one change: the present file is copied aside,
// the rows are added to the copy, and the copy takes the file's place when all are in. A failure
// is thrown out of the change by fail(), so the closing message with the count is reached only
// after a complete load.
const char kHelp[] =
    "Usage: kivodb load DIR FILE CSV [--wait]\n"
    "Adds every row of CSV as a record of FILE in DIR.  The CSV (RFC 4180, UTF-8)\n"
    "has a header row naming the fields without prefix (LNAME,FNAME,...), in any\n"
    "order; missing fields stay blank (numbers 0); a RECNO column is ignored.  The\n"
    "memo is a column named after it (NOTES, LTEXT) holding its lines joined by |;\n"
    "each line fills its slot (50 characters for NOTES, 66 for LTEXT).  Text is\n"
    "stored in the PC character set (code page 437); its character 255, the\n"
    "paragraph mark of letter texts, is written U+00A0 (no-break space).  A number\n"
    "is digits after at most one sign, nothing around them; a LONG DIM(4) field is\n"
    "its 4 numbers joined by ; (1;0;0;-7).  In a file of one column (DOW) an empty\n"
    "value is written \"\" (an empty line there is refused).\n"
    "Text that is not UTF-8 is reported with its line and column.  A character the\n"
    "PC set does not have, a value too long for its field or not a number, a memo\n"
    "line too long for its slot, an unknown column or a duplicate of a unique key\n"
    "is reported with its row (the header is row 1), field and reason.  Then\n"
    "nothing of the CSV is stored.  The rows go into a copy of the file, which\n"
    "replaces it when all are in: a load cut short by a crash, a kill or a full\n"
    "disk stores none of them, and the error says so.  A kivo1 or kivol that has\n"
    "DIR open makes load refuse and name it; --wait waits until it is closed.\n";

int cmdLoad(const Call& c) {
  const std::vector<std::string>& a = c.args;
  const bool wait = c.opts.has("wait");
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  if (a.size() != 3) usage();
  const FileDecl& d = declNamed(a[1]);
  const fs::path dir = a[0];
  // Both files are looked for before the lock is taken, so that a mistyped name fails at once
  // instead of after a wait under --wait.
  if (!fs::exists(a[2])) fail("cannot read " + a[2]);
  if (!fs::exists(dir / store::dataFileName(d.name))) fail(Opened(d, dir).file->dataPath().string() + ": FILE NOT FOUND");
  // Declared at function level so that the lock outlives the change below. lockFolderForChange
  // returns the reason it could not get the lock; an empty string means the folder is held.
  store::FolderLock lock;
  if (std::string why = lockFolderForChange(lock, dir, "the load", wait, err); !why.empty()) fail(why);
  // The rows go into a copy of the file, which replaces it when all are in;
  // they are read one at a time and written straight into the copy.
  size_t added = 0;
  asOneChange(dir, [&](store::FolderChange& change) {
    // The file is named as one to be replaced, then copied to the folder of new files, so the
    // records it already holds are kept and the rows are added to them.
    change.replace(d.name);
    change.copyOut(d.name, change.newFiles());
    CsvRecords rows(d, fs::path(a[2]));
    // Opened in the change's folder, not in DIR: the writes go to the copy.
    Opened o(d, change.newFiles());
    o.open(true);
    added = loadCsvInBulk(o, false, rows, a[2]);
    // The copy must be closed before the change puts it in place. Closing can itself fail, for
    // instance when the last writes don't fit on the disk, so the error code is tested once more
    // afterwards.
    o.file->close();
    if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
    return true;
  });
  out << d.name << ": " << added << " records added\n";
  return 0;
}

}  // namespace

const Command kLoad{"load", kHelp, cmdLoad, false, {{"wait", false}}};

}  // namespace kivo::kivodb
