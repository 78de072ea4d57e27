// kivodb create: the ten data files, filled from the shipped data.
#include "tools/kivodb/command.h"

#include <map>

#include "runtime/store/change.h"
#include "shared/data/records.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/datafiles.h"
#include "tools/kivodb/exclusive.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

const char kHelp[] =
    "Usage: kivodb create DIR [--force] [--data DATA] [--wait]\n"
    "Makes the ten data files in DIR (created when missing).  A file that has a\n"
    "CSV of the same name in the shipped data folder (NAME.csv) is filled from it;\n"
    "the others start empty.  Files that already exist are left alone unless\n"
    "--force is given, which replaces them.  The shipped data are found in ../data\n"
    "beside the kivodb program (or data/ in its folder); --data names another folder.\n"
    "The files are made in a work folder inside DIR and moved in together (see\n"
    "`kivodb --help`): after a failure or a crash DIR holds the old files or the new.\n"
    "With --force, a kivo1 or kivol that has DIR open makes create refuse and name\n"
    "it; --wait waits until it is closed.\n";

int cmdCreate(const std::vector<std::string>& a, std::ostream& out, std::ostream& err, const fs::path& exe) {
  std::string dir, dataDir;
  bool force = false, wait = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--force") force = true;
    else if (a[i] == "--wait") wait = true;
    else if (a[i] == "--data" && i + 1 < a.size()) dataDir = a[++i];
    else if (dir.empty() && a[i].rfind("--", 0) != 0) dir = a[i];
    else usage("unexpected argument " + a[i]);
  }
  if (dir.empty()) usage();
  const fs::path data = shippedData(dataDir, exe);
  // Read and check every shipped table before anything is written.
  std::map<std::string, Decoded> tables;
  for (const FileDecl* d : data::allDecls()) {
    fs::path csv = data / (d->name + ".csv");
    if (fs::exists(csv)) {
      Decoded rows = decodeCsv(*d, readText(csv), csv.string());
      checkUnique(*d, Rows{}, rows, csv.string());
      tables[d->name] = std::move(rows);
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail("cannot make the folder " + dir + ": " + ec.message());
  // Replacing files: never under a program that has them open.
  store::FolderLock lock;
  if (force)
    if (std::string why = lockFolderForChange(lock, dir, "kivodb create", wait, err); !why.empty()) fail(why);
  std::string report;
  asOneChange(dir, [&](store::FolderChange& change) {
    for (const FileDecl* d : data::allDecls()) {
      if (fs::exists(change.folder() / (d->name + ".DAT")) && !force) {
        report += d->name + ": exists, left alone\n";
        continue;
      }
      auto t = tables.find(d->name);
      static const Decoded none;
      const Decoded& rows = t == tables.end() ? none : t->second;
      change.replace(d->name);
      createWith(*d, change.newFiles(), rows.recs, rows.memos);
      report += d->name + ": created, " + std::to_string(rows.recs.size()) + " records\n";
    }
    return true;
  });
  out << report;
  return 0;
}

}  // namespace

const Command kCreate{"create", kHelp, [](const Call& c) { return cmdCreate(c.args, c.out, c.err, c.exe); }, false};

}  // namespace kivo::kivodb
