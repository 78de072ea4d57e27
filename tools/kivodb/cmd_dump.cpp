// kivodb dump: a data file's records as CSV, or one record's memo bytes.
#include "tools/kivodb/command.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "shared/data/textform.h"
#include "tools/kivodb/check.h"
#include "tools/kivodb/datafiles.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using data::CsvRow;
using data::RecordText;
using store::FileDecl;

namespace {

const char kHelp[] =
    "Usage: kivodb dump DIR FILE [KEY]\n"
    "       kivodb dump DIR FILE --memo RECNO\n"
    "Writes FILE's records to standard output as CSV (the form `load` reads):\n"
    "strings without trailing blanks, numbers in decimal, memo lines without\n"
    "trailing blanks joined by |, and a last column RECNO with the record number.\n"
    "Records come in record-number order, or in the order of KEY (e.g. NAMEK).\n"
    "With --memo, writes the memo of record RECNO as its raw bytes.\n"
    "The records are of one moment: programs that write FILE meanwhile wait\n"
    "until the dump is done.\n"
    "The files are only read, never written: a change of the folder that a\n"
    "killed kivodb left half moved in is reported and the files are read as\n"
    "they stand (kivodb rebuild finishes the change).\n";

int cmdDump(const Call& c) {
  const std::vector<std::string>& a = c.args;
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  const bool memo = c.opts.has("memo");
  if (a.size() < 2 || a.size() > (memo ? 2 : 3)) usage();
  // The record number is read before anything is opened: "1x" is refused
  // as an argument, whatever the folder holds.
  const int32_t recno = memo ? int32_t(c.opts.number("memo", 1, INT32_MAX)) : 0;
  const FileDecl& d = declNamed(a[1]);
  if (store::changeWaiting(a[0])) err << "kivodb dump: " << kChangeWaiting << "\n";
  Opened o(d, a[0]);
  // Read-only: a dump never writes the folder.  Stale keys still allow the
  // dump in record order.
  o.file->openReadOnly();
  if (ERRORCODE() && ERRORCODE() != kKeyFileMustBeRebuilt) fail(openProblem(*o.file));
  if (memo) {
    if (!d.memoSize) usage(d.name + " has no memo");
    o.file->get(recno);
    if (ERRORCODE()) fail(d.name + ": record " + std::to_string(recno) + ": " + ERROR());
    out.write(reinterpret_cast<const char*>(o.memo.data()), std::streamsize(o.memo.size()));
    return 0;
  }
  RecordText rt(d);
  if (a.size() == 3) {
    store::Key* k = nullptr;
    for (size_t i = 0; i < d.keys.size(); ++i) {
      std::string n = d.keys[i].name;
      if (n.size() == a[2].size() && strcasecmp(n.c_str(), a[2].c_str()) == 0) k = &o.file->key(int(i) + 1);
    }
    if (!k) {
      std::string names;
      for (const auto& kd : d.keys) names += " " + kd.name;
      usage(d.name + " has no key " + a[2] + (names.empty() ? " (it has no keys)" : " (keys:" + names + ")"));
    }
    if (!o.file->keyUsable(*k))
      fail(o.file->dataPath().string() + ": the key files must be rebuilt (kivodb rebuild)");
    o.file->set(*k);
  } else {
    o.file->setRecordOrder();
  }
  // One state of the file from the first row to the last (a backup is made
  // of dumps): writers wait until the walk is done.
  o.file->holdReadLock();
  CsvRow header = rt.header();
  header.push_back("RECNO");
  out << data::csvLine(header);
  int bars = 0;
  for (;;) {
    o.file->next();
    if (ERRORCODE() == kRecordNotAvailable) break;
    if (ERRORCODE()) fail(d.name + ": " + ERROR());
    CsvRow row = rt.encode(o.rec.data(), d.memoSize ? o.memo.data() : nullptr);
    if (d.memoSize && std::memchr(o.memo.data(), '|', o.memo.size())) ++bars;
    row.push_back(std::to_string(o.file->pointer()));
    out << data::csvLine(row);
  }
  if (bars)
    err << "kivodb: warning: " << bars << " memo(s) hold the character |, which the text form "
        << "reads as a line break\n";
  return 0;
}

}  // namespace

const Command kDump{"dump", kHelp, cmdDump, false, {{"memo", true}}};

}  // namespace kivo::kivodb
