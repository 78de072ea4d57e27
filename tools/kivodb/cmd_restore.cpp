// kivodb restore: a data folder made from a backup archive.
#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>

#include <fstream>

#include "runtime/store/change.h"
#include "shared/data/records.h"
#include "tools/kivodb/backup.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/kivodb.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Turns a backup archive back into a data folder in three stages. readArchive takes the whole
// archive into memory and refuses it at the first entry that doesn't belong; cmdRestore then
// writes the files to a temporary folder and has the create command build the data files from
// there; last, the files that are not data files are copied across as they are. DIR is not written
// to before the archive has been accepted. Failures are thrown, so the archive handle and the
// temporary folder are released by guard objects.
const char kHelp[] =
    "Usage: kivodb restore FILE DIR [--force]\n"
    "Makes the data folder DIR from the archive FILE that `kivodb backup` wrote:\n"
    "every data file from its CSV, as `kivodb create DIR --data` does, and the\n"
    "roster record, departed members' files and mailing log as they were.  A DIR\n"
    "that holds data files already is refused unless --force is given, which\n"
    "replaces them (in one change, as create --force does).  The archive is read\n"
    "whole and checked before DIR is touched: a damaged or cut archive, or one\n"
    "holding files of other names or in folders, changes nothing.\n";

// The archive's files by name, each a plain name that a backup writes.
std::vector<std::pair<std::string, std::string>> readArchive(const std::string& file) {
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  // fail() throws, so the handle is freed by this guard on every way out of the function.
  struct Free {
    archive* a;
    ~Free() { archive_read_free(a); }
  } freeIt{a};
  if (archive_read_open_filename(a, file.c_str(), 65536) != ARCHIVE_OK)
    fail("cannot read " + file + ": " + archive_error_string(a));
  std::vector<std::pair<std::string, std::string>> files;
  archive_entry* e = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    // Only a clean end of archive ends the loop. Any other status, a mere warning included,
    // refuses the whole archive.
    if (r != ARCHIVE_OK) fail(file + ": not a whole backup: " + archive_error_string(a));
    const std::string name = archive_entry_pathname(e);
    // A CSV must be named after a declared data file: "MNAMES.csv" is looked up as "MNAMES". The
    // length test makes sure something stands before the ending.
    const bool known = (name.size() > 4 && name.substr(name.size() - 4) == ".csv" &&
                        data::findDecl(name.substr(0, name.size() - 4))) ||
                       isBackedUpAsItIs(name);
    // The names are later joined to folder paths, so only regular files with no slash in the name
    // are accepted; links, folders and names like "x/MNAMES.csv" end the restore here.
    if (archive_entry_filetype(e) != AE_IFREG || name.find('/') != std::string::npos || !known)
      fail(file + ": holds " + name + ", which no backup holds; nothing was restored");
    std::string bytes;
    char buf[65536];
    // One read may return only part of an entry; 0 marks its end and a negative number a damaged
    // archive.
    for (;;) {
      const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
      if (n < 0) fail(file + ": not a whole backup: " + archive_error_string(a));
      if (n == 0) break;
      bytes.append(buf, size_t(n));
    }
    files.emplace_back(name, bytes);
  }
  return files;
}

int cmdRestore(const Call& c) {
  const std::vector<std::string>& a = c.args;
  const bool force = c.opts.has("force");
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  const fs::path& exe = c.exe;
  if (a.size() != 2) usage();
  const fs::path dir = a[1];
  const auto files = readArchive(a[0]);
  bool any = false;
  // At least one entry must belong to a data file. An archive with nothing but, say, the roster
  // record would otherwise lead to a folder of empty data files.
  for (const auto& [name, bytes] : files) any |= data::findDecl(name.substr(0, name.size() - 4)) != nullptr;
  if (!any) fail(a[0] + ": no data files in the archive; nothing was restored");
  std::error_code ec;
  if (!force)
    for (const store::FileDecl* d : data::allDecls())
      if (fs::exists(dir / (d->name + ".DAT"), ec))
        fail(dir.string() + " holds data files already (" + d->name + ".DAT); restore into a new folder, "
             "or give --force to replace them");
  // The CSV files in a folder of their own, from which create fills DIR.
  std::string t = (fs::temp_directory_path() / "kivodb-restore-XXXXXX").string();
  // mkdtemp writes the real name over the X's in t and makes the folder open to its owner only,
  // which matters as the members' data pass through it.
  if (!::mkdtemp(t.data())) fail("cannot make a folder in " + fs::temp_directory_path().string());
  // Uses the error_code form of remove_all, because an exception from a destructor while another
  // is on its way would end the program.
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code e;
      fs::remove_all(p, e);
    }
  } removeIt{t};
  try {
    for (const auto& [name, bytes] : files) store::writeFile(fs::path(t) / name, bytes);
  } catch (const store::ChangeError& e) {
    fail(e.what());
  }
  // A data file the archive lacks is made empty, as create makes it.
  std::vector<std::string> create = {"create", dir.string(), "--data", t};
  if (force) create.push_back("--force");
  // The output of create is held back and shown only if it succeeds; its messages go straight to
  // err, and its exit status is passed on unchanged.
  std::ostringstream made;
  if (int rc = run(create, made, err, exe); rc != 0) return rc;
  out << made.str();
  // The second pass takes only the files create has no part in. It comes after create has
  // succeeded, so a failed create leaves these files of DIR as they were.
  for (const auto& [name, bytes] : files) {
    if (data::findDecl(name.substr(0, name.size() - 4))) continue;
    try {
      store::copyFile(fs::path(t) / name, dir / name);
    } catch (const store::ChangeError& e) {
      fail(e.what());
    }
    out << name << ": restored\n";
  }
  out << "Restored " << dir.string() << " from " << a[0] << ".\n";
  return 0;
}

}  // namespace

const Command kRestore{"restore", kHelp, cmdRestore, false, {{"force", false}}};

}  // namespace kivo::kivodb
