// kivodb create: the ten data files, filled from the shipped data.
#include "tools/kivodb/command.h"

#include "runtime/store/change.h"
#include "runtime/store/ondisk.h"
#include "shared/data/records.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/datafiles.h"
#include "tools/kivodb/exclusive.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

// Makes the data files of a folder inside one folder change, so they appear together or not at
// all. cmdCreate finds the shipped data, makes the folder, takes the folder lock when files may be
// replaced, and then builds each file among the change's new files, from its CSV or empty. The
// roster record is copied in the same change. The report is gathered on the way and printed once
// the change has gone through.
const char kHelp[] =
    "Usage: kivodb create DIR [--force] [--data DATA] [--wait]\n"
    "Makes the ten data files in DIR (created when missing).  A file that has a\n"
    "CSV of the same name in the shipped data folder (NAME.csv) is filled from it;\n"
    "the others start empty.  Files that already exist are left alone unless\n"
    "--force is given, which replaces them.  The shipped data are found in\n"
    "../share/kivo/data beside the kivodb program (where it is installed), ../data\n"
    "(in the source tree) or data/ in its folder; --data names another folder.\n"
    "The files are made in a work folder inside DIR and moved in together (see\n"
    "`kivodb --help`): after a failure or a crash DIR holds the old files or the new.\n"
    "With --force, a kivo1 or kivol that has DIR open makes create refuse and name\n"
    "it; --wait waits until it is closed.\n";

int cmdCreate(const Call& c) {
  if (c.args.size() > 1) usage("unexpected argument " + c.args[1]);
  if (c.args.empty()) usage();
  const std::string& dir = c.args[0];
  const std::string dataDir = c.opts.value("data");
  const bool force = c.opts.has("force"), wait = c.opts.has("wait");
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  const fs::path& exe = c.exe;
  const fs::path data = shippedData(dataDir, exe);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail("cannot make the folder " + dir + ": " + ec.message());
  // Replacing files: never under a program that has them open.
  store::FolderLock lock;
  // Without --force existing files are skipped, so there is nothing to take away from a running
  // program and no lock is asked for. An empty answer means the lock was obtained; it is held
  // until the function returns, after the files have moved in.
  if (force)
    if (std::string why = lockFolderForChange(lock, dir, "kivodb create", wait, err); !why.empty()) fail(why);
  std::string report;
  asOneChange(dir, [&](store::FolderChange& change) {
    for (const FileDecl* d : data::allDecls()) {
      // Looks in the data folder itself, not among the new files, so each file is judged by what
      // was there before.
      if (fs::exists(change.folder() / store::dataFileName(d->name)) && !force) {
        report += d->name + ": exists, left alone\n";
        continue;
      }
      change.replace(d->name);
      const fs::path csv = data / (d->name + ".csv");
      size_t added = 0;
      if (fs::exists(csv)) {
        // Read row by row and written straight into the new file.
        CsvRecords rows(*d, csv);
        Opened o(*d, change.newFiles());
        added = loadCsvInBulk(o, true, rows, csv.string());
        o.file->close();
        // Closing can report an error of its own. It must be looked at here, because failing
        // inside the change keeps an incomplete file from being moved in.
        if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
      } else {
        createWith(*d, change.newFiles(), {}, {});
      }
      report += d->name + ": created, " + std::to_string(added) + " records\n";
    }
    // The record of the roster the shipped members come from.
    if (fs::exists(data / kCongressFile) && (force || !fs::exists(change.folder() / kCongressFile))) {
      change.replace(kCongressName);
      store::copyFile(data / kCongressFile, change.newFiles() / kCongressFile);
    }
    return true;
  });
  out << report;
  return 0;
}

}  // namespace

// True marks an option that takes a value, as --data does; the other two are plain switches.
const Command kCreate{"create", kHelp, cmdCreate, false, {{"force", false}, {"data", true}, {"wait", false}}};

}  // namespace kivo::kivodb
