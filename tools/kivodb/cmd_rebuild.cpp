// kivodb rebuild: the key files made anew from the data files.
#include "tools/kivodb/command.h"

#include "runtime/base/error.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/datafiles.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

const char kHelp[] =
    "Usage: kivodb rebuild DIR [FILE]\n"
    "Rebuilds the key files of FILE (or of every data file in DIR) from the data\n"
    "file, as the programs do when they find a key file damaged or stale.\n"
    "A file it cannot rebuild (its data or memo file damaged, say) is named on\n"
    "standard error and the others are rebuilt; the exit status is then 1.\n";

// Rebuilds the keys of each data file (or of the one named), each line on
// out; a file it cannot rebuild is named on err, and the others go on.
int cmdRebuild(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  if (a.empty() || a.size() > 2) usage();
  if (!fs::is_directory(a[0])) fail("no folder " + a[0]);
  std::vector<const FileDecl*> which;
  if (a.size() == 2) which.push_back(&declNamed(a[1]));
  else which = data::allDecls();
  bool bad = false;
  int found = 0;
  for (const FileDecl* d : which) {
    Opened o(*d, a[0]);
    if (a.size() == 1 && !fs::exists(o.file->dataPath())) continue;
    ++found;
    o.file->open();
    if (ERRORCODE() == 0 || ERRORCODE() == kKeyFileMustBeRebuilt) o.file->build();
    if (ERRORCODE()) {
      err << "kivodb rebuild: " << data::shown(d->name + ": " + located(o.file->dataPath(), ERROR()), std::string::npos, true)
          << "\n";
      bad = true;
    } else {
      out << d->name << ": keys rebuilt, " << o.file->records() << " records\n";
    }
  }
  if (!found) fail("no data files in " + a[0]);
  return bad ? 1 : 0;
}

}  // namespace

const Command kRebuild{"rebuild", kHelp, [](const Call& c) { return cmdRebuild(c.args, c.out, c.err); }, true};

}  // namespace kivo::kivodb
