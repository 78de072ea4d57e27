// kivodb check: every file, record and key read; damage reported.
#include "tools/kivodb/check.h"

#include "tools/kivodb/command.h"

#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "runtime/store/ondisk.h"
#include "shared/data/records.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/datafiles.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

// Reads the data files of a folder in place and gives each one line of findings. cmdCheck first
// looks for a waiting change, then calls checkFile for every declared file. checkFile opens the
// file read-only, sorts out which keys can be used, counts the records in record order, and then
// walks each usable key against that count. The flag bad is shared by all of this: it is set but
// never cleared, and it decides the last line and the exit status.
const char kHelp[] =
    "Usage: kivodb check DIR\n"
    "Opens every data file of DIR, reads every record and walks every key, and\n"
    "reports per file the number of records, whether the keys are sound or stale,\n"
    "and any damage found.  The files are read in place and never written (a\n"
    "read-only folder will do); each file is read under a shared lock, so that a\n"
    "program writing it meanwhile waits.  A journal left by a program that\n"
    "stopped in the middle of a change is reported, not finished, and so is a\n"
    "change of the folder that a killed kivodb left half moved in (the files are\n"
    "then read as they stand; kivodb rebuild finishes the change).\n"
    "Exit status 1 when anything is wrong (missing file, stale keys, damage).\n";

}  // namespace

std::string checkFile(const FileDecl& d, const fs::path& dir, bool& bad) {
  Opened o(d, dir);
  o.file->openReadOnly();
  int code = ERRORCODE();
  // Keys that need a rebuild do not stop the check, since the records can still be read without
  // them; any other error ends it here.
  if (code && code != kKeyFileMustBeRebuilt) {
    bad = true;
    return openProblem(*o.file);
  }
  std::string keys = d.keys.empty() ? "no keys" : "keys sound", report;
  std::vector<size_t> walk;
  for (size_t k = 0; k < d.keys.size(); ++k) {
    if (o.file->keyUsable(o.file->key(int(k) + 1))) {
      walk.push_back(k);
    } else {
      // The first bad key replaces the whole text and later ones are appended, so two of them give
      // "keys stale or damaged (A, B; kivodb rebuild)". Keys count from 1 in the store but from 0
      // in the declaration.
      keys = keys == "keys sound" ? "keys stale or damaged (" : keys + ", ";
      keys += store::keyFileName(d.name, int(k) + 1);
    }
  }
  if (walk.size() != d.keys.size()) {
    keys += "; kivodb rebuild)";
    bad = true;
  }
  // Releases the shared lock on every way out, the early return from the catch below included.
  // Declared after o, it is destroyed first, while the file object still exists.
  struct Hold {
    store::File& f;
    explicit Hold(store::File& file) : f(file) { f.holdReadLock(); }
    ~Hold() { f.releaseReadLock(); }
  } hold(*o.file);
  int32_t n = 0;
  try {
    o.file->setRecordOrder();
    for (;;) {
      o.file->next();
      if (ERRORCODE() == kRecordNotAvailable) break;
      ++n;
    }
  } catch (const Halt& h) {
    bad = true;
    return std::to_string(n) + " records read, then " + located(o.file->dataPath(), h.text);
  }
  if (n != o.file->records()) {
    report += "; " + std::to_string(o.file->records()) + " records counted by the header";
    bad = true;
  }
  for (size_t k : walk) {
    const store::KeyDecl& kd = d.keys[k];
    int32_t m = 0;
    std::pair<std::string, int32_t> prev;
    bool ordered = true;
    std::string fault;
    try {
      o.file->set(o.file->key(int(k) + 1));
      for (;;) {
        o.file->next();
        if (ERRORCODE() == kRecordNotAvailable) break;
        std::pair<std::string, int32_t> now{store::keyValue(d, kd, o.rec.data()), o.file->pointer()};
        // Entries must rise strictly by value and then by record number: the same value at records
        // 4 and 9 is in order, at 9 and 4 it is not, and an entry met twice is caught too. In a
        // unique key a repeated value is wrong in either order.
        if (m > 0 && (now <= prev || (kd.unique && now.first == prev.first))) ordered = false;
        prev = now;
        ++m;
      }
    } catch (const Halt& h) {
      fault = " " + located(o.file->dataPath(), h.text);
    }
    // The number of entries is reported only for a walk that reached its end; after a fault the
    // count just shows where it stopped.
    if (m != n || !ordered || !fault.empty()) {
      report += "; key " + kd.name + (ordered ? "" : " out of order") +
                (fault.empty() ? "" : " damaged:" + fault) +
                (fault.empty() && m != n ? " holds " + std::to_string(m) + " entries" : "");
      bad = true;
    }
  }
  return std::to_string(n) + " records, " + keys + (report.empty() ? ", no damage" : report);
}

namespace {

int cmdCheck(const std::vector<std::string>& a, std::ostream& out) {
  if (a.size() != 1) usage();
  const fs::path dir = a[0];
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
  bool bad = false;
  if (store::changeWaiting(dir)) {
    out << kChangeWaiting << "\n";
    bad = true;
  }
  for (const FileDecl* d : data::allDecls()) {
    std::string line;
    try {
      line = checkFile(*d, dir, bad);
    } catch (const Halt& h) {
      line = located(dir / store::dataFileName(d->name), h.text);
      bad = true;
    }
    out << d->name << ": " << line << "\n";
  }
  out << (bad ? "Problems found.\n" : "All files sound.\n");
  return bad ? 1 : 0;
}

}  // namespace

const Command kCheck{"check", kHelp, [](const Call& c) { return cmdCheck(c.args, c.out); }, false};

}  // namespace kivo::kivodb
