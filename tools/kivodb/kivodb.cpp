#include "tools/kivodb/kivodb.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "runtime/base/cp437.h"
#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "runtime/store/store.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/office.h"
#include "tools/kivodb/roster.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using data::CsvRow;
using data::RecordText;
using store::FileDecl;

namespace {

// ---- Help ------------------------------------------------------------------

const char* const kUsage =
    "Usage: kivodb COMMAND ARGUMENTS...\n"
    "Looks after the KIVO data files (NAME.DAT with its key and memo files).\n"
    "\n"
    "Commands:\n"
    "  create DIR [--force] [--data DATA]   make the ten data files, filled from the shipped data\n"
    "  load DIR FILE CSV                    add the CSV's rows as records of FILE (all or nothing)\n"
    "  dump DIR FILE [KEY]                  write FILE's records as CSV, in record or KEY order\n"
    "  dump DIR FILE --memo RECNO           write one record's memo bytes (CP437) unchanged\n"
    "  check DIR                            read every file, record and key; report damage\n"
    "  rebuild DIR [FILE]                   rebuild the key files from the data files\n"
    "  import-legislators DIR LEGISLATORS COMMITTEES MEMBERSHIP [--dry-run] [--allow-removals]\n"
    "                                       fill or update members, committees and memberships\n"
    "                                       from the public roster of Congress (YAML)\n"
    "  make-data DATA LEGISLATORS COMMITTEES MEMBERSHIP\n"
    "                                       write the roster as the shipped CSV files in DATA\n"
    "\n"
    "FILE is one of CNAMES M2C2M MNAMES TOPICS MAST1 BUILDS DOW STATESCG LETTERS CTYPES.\n"
    "\n"
    "create, load and import-legislators are one change each: their new files are\n"
    "written in DIR/.kivo-change and moved in under a journal of the move\n"
    "(DIR/.kivo-change.jnl).  After a crash or a kill the next kivodb command on DIR\n"
    "finishes a move whose journal is there and throws away work that never got\n"
    "one, so DIR holds none or all of the change.  One change runs at a time.\n"
    "`kivodb COMMAND --help` describes a command.  Exit status: 0 when the command\n"
    "did its work, 1 when it failed (the message says why), 2 for a command or\n"
    "arguments it does not know.\n";

const std::map<std::string, std::string>& commandHelp() {
  static const std::map<std::string, std::string> h = {
      {"create",
       "Usage: kivodb create DIR [--force] [--data DATA]\n"
       "Makes the ten data files in DIR (created when missing).  A file that has a\n"
       "CSV of the same name in the shipped data folder (NAME.csv) is filled from it;\n"
       "the others start empty.  Files that already exist are left alone unless\n"
       "--force is given, which replaces them.  The shipped data are found in ../data\n"
       "beside the kivodb program (or data/ in its folder); --data names another folder.\n"
       "The files are made in a work folder inside DIR and moved in together (see\n"
       "`kivodb --help`): after a failure or a crash DIR holds the old files or the new.\n"},
      {"load",
       "Usage: kivodb load DIR FILE CSV\n"
       "Adds every row of CSV as a record of FILE in DIR.  The CSV (RFC 4180, UTF-8)\n"
       "has a header row naming the fields without prefix (LNAME,FNAME,...), in any\n"
       "order; missing fields stay blank (numbers 0); a RECNO column is ignored.  The\n"
       "memo is a column named after it (NOTES, LTEXT) holding its lines joined by |;\n"
       "each line fills its slot (50 characters for NOTES, 66 for LTEXT).  Text is\n"
       "stored in the PC character set (code page 437); its character 255, the\n"
       "paragraph mark of letter texts, is written U+00A0 (no-break space).\n"
       "A character the PC set does not have, a value too long for its field, a memo\n"
       "line too long for its slot, an unknown column or a duplicate of a unique key\n"
       "is reported with its row (the header is row 1), field and reason, and then\n"
       "nothing of the CSV is stored.  The rows go into a copy of the file, which\n"
       "replaces it when all are in: a load cut short by a crash, a kill or a full\n"
       "disk stores none of them, and the error says so.\n"},
      {"dump",
       "Usage: kivodb dump DIR FILE [KEY]\n"
       "       kivodb dump DIR FILE --memo RECNO\n"
       "Writes FILE's records to standard output as CSV (the form `load` reads):\n"
       "strings without trailing blanks, numbers in decimal, memo lines without\n"
       "trailing blanks joined by |, and a last column RECNO with the record number.\n"
       "Records come in record-number order, or in the order of KEY (e.g. NAMEK).\n"
       "With --memo, writes the memo of record RECNO as its raw bytes.\n"
       "The files are only read, never written.\n"},
      {"check",
       "Usage: kivodb check DIR\n"
       "Opens every data file of DIR, reads every record and walks every key, and\n"
       "reports per file the number of records, whether the keys are sound or stale,\n"
       "and any damage found.  The files are read in place and never written (a\n"
       "read-only folder will do); each file is read under a shared lock, so that a\n"
       "program writing it meanwhile waits.  A journal left by a program that\n"
       "stopped in the middle of a change is reported, not finished.\n"
       "Exit status 1 when anything is wrong (missing file, stale keys, damage).\n"},
      {"rebuild",
       "Usage: kivodb rebuild DIR [FILE]\n"
       "Rebuilds the key files of FILE (or of every data file in DIR) from the data\n"
       "file, as the programs do when they find a key file damaged or stale.\n"
       "A file it cannot rebuild (its data or memo file damaged, say) is named on\n"
       "standard error and the others are rebuilt; the exit status is then 1.\n"},
      {"import-legislators",
       "Usage: kivodb import-legislators DIR LEGISLATORS COMMITTEES MEMBERSHIP [--dry-run]\n"
       "                                   [--allow-removals]\n"
       "Fills or updates MNAMES, CNAMES and M2C2M in DIR from the public roster files\n"
       "legislators-current.yaml, committees-current.yaml and\n"
       "committee-membership-current.yaml (and adds BUILDS, STATESCG and CTYPES\n"
       "records for codes the roster needs that are missing).\n"
       "\n"
       "Members: LNAME, FNAME, NICK (the roster's nickname, or a nickname given in\n"
       "parentheses after the first name); BODY S or H from the current term; PARTY\n"
       "R, D or the first letter of another party; STATE; MCODE = state + SR/JR for\n"
       "senators, + the two-digit district for representatives, + AL for at-large\n"
       "seats and delegates; SEX; PHONE the last four digits; ROOM and BLDG from the\n"
       "office address; ZIP4 from its ZIP+4 (0 without); the roster id (bioguide) in\n"
       "FIELD5, which the programs do not use, so that a later import finds the\n"
       "member again.  Two members with the same last and first name get the middle\n"
       "initial (then the member code) added to the first name.\n"
       "Committees: codes of four characters.  Per chamber the main committees are\n"
       "numbered in order - those with subcommittees first, then those without,\n"
       "each group by name - and take the first two characters: Senate 1A..1Z,\n"
       "10..19 (then 4x, 7x), House 2A.. (5x, 8x), Joint 3A.. (6x, 9x); the third is\n"
       "\".\" for a main committee with subcommittees, \",\" without; subcommittees\n"
       "share the first two and take 1..9, A..Z in name order.  So 1A. is the Senate\n"
       "committee with subcommittees whose name sorts first.  Names drop the chamber\n"
       "and \"Committee on\", \"Subcommittee on\", \"the\"; a name longer than 55 is\n"
       "abbreviated, in this order and only as far as needed (United States U.S.,\n"
       "Artificial Intelligence AI, Chinese Communist Party CCP, Departments\n"
       "Depts., Department Dept., Administration Admin., Development Dev.,\n"
       "Government Govt., International Intl., Environmental and Environment Env.,\n"
       "Technology Tech., Management Mgmt., Subcommittee Subcmte., Committee\n"
       "Cmte., Related Agencies Rel. Agencies, and &) and then cut after the last\n"
       "comma or word that fits.  Names that collide get \"(Senate)\", \"(House)\"\n"
       "or \"(Joint)\", then a subcommittee its main committee's name, \"(Energy\n"
       "and Commerce)\", and last the committee code.  MAIN is M or S, BODY S, H\n"
       "or J, CTYPE S standing, L select, P special, J joint, C commission, K caucus\n"
       "(a subcommittee has its main committee's type).\n"
       "Memberships: one M2C2M record per member and committee; POS C for the chair,\n"
       "R for the ranking member.  People not in the legislators file are skipped.\n"
       "\n"
       "Importing again keeps what the office typed for the members it matches\n"
       "(TAG, NICK, OCCUP, WIFE, RACE, the staff names, NOTES and the unused fields,\n"
       "and a LNAME, FNAME or ROOM the roster has too long for its field that the\n"
       "office shortened by hand: one whose letters and digits come in order in\n"
       "the roster's value, starting with its first, and that is no other member's\n"
       "name), updates what the roster owns, adds new members and removes members who are\n"
       "no longer in the roster with their memberships; committees and memberships\n"
       "are replaced.  The summary lists what was added, changed (field by field),\n"
       "removed, cut to fit and skipped; --dry-run shows it without writing.  A bad\n"
       "YAML file, or a roster that is not whole (a file stopping in the middle of a\n"
       "line; a member whose last term ended over a year before another's began; a\n"
       "seat of a committee or a person the other files do not name; a committee\n"
       "without its list of seats), is refused with its name and line and DIR is\n"
       "left as it was.  So is an import that would remove more than a tenth of the\n"
       "members, naming them, unless --allow-removals is given.  The new files are made in\n"
       "a work folder inside DIR and moved in together, so DIR holds the old roster\n"
       "or the new, whatever happens on the way.\n"},
      {"make-data",
       "Usage: kivodb make-data DATA LEGISLATORS COMMITTEES MEMBERSHIP\n"
       "Runs the import of import-legislators on empty files, with the reference\n"
       "tables of DATA (BUILDS.csv, STATESCG.csv, CTYPES.csv), and writes the result\n"
       "as DATA/MNAMES.csv, CNAMES.csv and M2C2M.csv (and the reference tables when\n"
       "the roster needed codes they lack).  `make data` calls it.\n"},
  };
  return h;
}

struct Failure {
  std::string text;
};

[[noreturn]] void fail(const std::string& t) { throw Failure{t}; }

// Arguments a command cannot take: the reason (if any) and the command's
// usage go to standard error and the exit status is 2, as for an unknown
// command, so that a script tells a mistyped call from a failed one.
struct UsageError {
  std::string reason;
};
[[noreturn]] void usage(const std::string& reason = "") { throw UsageError{reason}; }

// ---- Files -----------------------------------------------------------------

// A store message about data file dat, led by the file it is about.  The
// store names that file after its text ("DAMAGED MEMO FILE: LETTERS.MEM",
// "DISK ERROR: MNAMES.DAT: read: ..."), which may be the memo, a key file or
// the journal rather than the data file: the line names it first, in its
// folder ("d/LETTERS.MEM: DAMAGED MEMO FILE").  A message that names none of
// the file's own is about the data file.
std::string located(const fs::path& dat, const std::string& text) {
  const std::string own = ": " + dat.stem().string() + ".";
  for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at + 1)) {
    size_t end = at + own.size();
    while (end < text.size() && end - at - own.size() < 3 && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + own.size() || (end < text.size() && text[end] != ':' && text[end] != ' ')) continue;
    const std::string name = text.substr(at + 2, end - at - 2);
    return (dat.parent_path() / name).string() + ": " + text.substr(0, at) + text.substr(end);
  }
  return dat.string() + ": " + text;
}

// A data file with its own record and memo buffers.
struct Opened {
  const FileDecl& decl;
  std::vector<uint8_t> rec, memo;
  std::unique_ptr<store::File> file;

  Opened(const FileDecl& d, const fs::path& dir) : decl(d), rec(d.recordSize), memo(d.memoSize) {
    file = std::make_unique<store::File>(d, rec.data(), d.memoSize ? memo.data() : nullptr);
    file->setDirectory(dir);
  }
  // OPEN; returns the error code (0, or 46 for stale keys when allowed).
  int open(bool allowStale = false) {
    file->open();
    int code = ERRORCODE();
    if (code == 0 || (allowStale && code == kKeyFileMustBeRebuilt)) return code;
    if (code == kKeyFileMustBeRebuilt)
      fail(file->dataPath().string() + ": the key files must be rebuilt (kivodb rebuild)");
    fail(located(file->dataPath(), ERROR()));
  }
};

// The error of a failed read-only OPEN, with what to do about it.
std::string openProblem(const store::File& f) {
  if (ERRORCODE() == store::kRecoveryNeeded)
    return located(f.dataPath(), ERROR() + " (a program stopped in the middle of a change; `kivodb rebuild` finishes it)");
  if (ERRORCODE() == kKeyFileMustBeRebuilt) return located(f.dataPath(), "the key files must be rebuilt (kivodb rebuild)");
  return located(f.dataPath(), ERROR());
}

const FileDecl& declNamed(const std::string& name) {
  const FileDecl* d = data::findDecl(name);
  if (!d) fail("no data file named " + name + " (one of CNAMES M2C2M MNAMES TOPICS MAST1 "
                                               "BUILDS DOW STATESCG LETTERS CTYPES)");
  return *d;
}

// Every record (and memo) of a file in record order, read from a copy of
// the file in a change's work folder (so keys found stale are rebuilt there).
struct Rows {
  std::vector<std::vector<uint8_t>> recs, memos;
  std::vector<int32_t> recnos;
};

Rows readCopy(const FileDecl& d, const fs::path& copy) {
  Rows r;
  Opened o(d, copy);
  if (o.open(true) == kKeyFileMustBeRebuilt) {
    o.file->build();
    if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
  }
  o.file->setRecordOrder();
  for (;;) {
    o.file->next();
    if (ERRORCODE() == kRecordNotAvailable) break;
    if (ERRORCODE()) fail(d.name + ": " + ERROR());
    r.recs.push_back(o.rec);
    r.memos.push_back(o.memo);
    r.recnos.push_back(o.file->pointer());
  }
  return r;
}

// Runs body as one change of the folder dir: what body writes into the
// change's new files replaces the folder's files in one step when body
// returns, or nothing changes.  A failure says which of the two it was.
template <typename Body>
void asOneChange(const fs::path& dir, Body body) {
  const std::string none = "\nNothing was stored in " + dir.string() + ".";
  try {
    store::FolderChange change(dir);
    if (body(change)) change.commit();
  } catch (const store::ChangeError& e) {
    if (!e.committed) fail(e.what() + none);
    fail(std::string(e.what()) + "\nThe change is stored: its journal is on disk, and the next kivodb command on " +
         dir.string() + " finishes moving its files in.");
  } catch (const Failure& f) {
    fail(f.text + none);
  } catch (const Halt& h) {
    fail(h.what() + none);
  } catch (const fs::filesystem_error& e) {
    fail(e.what() + none);
  }
}

// The bytes a key compares: string components in upper case.
std::string keyValue(const FileDecl& d, const store::KeyDecl& k, const uint8_t* rec) {
  std::string v;
  for (int c : k.components) {
    const auto& f = d.fields[size_t(c)];
    for (uint32_t i = 0; i < f.width; ++i) {
      uint8_t b = rec[f.offset + i];
      v += char(f.type == store::FieldType::String ? cp437::upper(b) : b);
    }
  }
  return v;
}

std::string keyLabel(const FileDecl& d, const store::KeyDecl& k) {
  std::string s = k.name + " (";
  for (size_t i = 0; i < k.components.size(); ++i)
    s += (i ? "+" : "") + d.fields[size_t(k.components[i])].name;
  return s + ")";
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parses a CSV of file d into records (and memos); any error fails with the
// file name, row, field and reason.
struct Decoded {
  std::vector<std::vector<uint8_t>> recs, memos;
  std::vector<size_t> rowNumbers;
};

Decoded decodeCsv(const FileDecl& d, const std::string& text, const std::string& source) {
  std::vector<CsvRow> rows;
  std::string err;
  if (!data::parseCsv(text, rows, &err)) fail(source + ": " + err);
  Decoded out;
  if (rows.empty()) fail(source + ": the file is empty: no header row names the fields");
  RecordText rt(d);
  if (auto e = rt.bind(rows[0])) fail(source + ": " + e->message());
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].size() == 1 && rows[i][0].empty()) continue;  // an empty line
    std::vector<uint8_t> rec(d.recordSize), memo(d.memoSize);
    if (auto e = rt.decode(rows[i], i + 1, rec.data(), memo.data())) fail(source + ": " + e->message());
    out.recs.push_back(std::move(rec));
    out.memos.push_back(std::move(memo));
    out.rowNumbers.push_back(i + 1);
  }
  return out;
}

// Refuses the rows when they would duplicate a unique key, among themselves
// or with the records already in the file.
void checkUnique(const FileDecl& d, const Rows& existing, const Decoded& rows,
                 const std::string& source) {
  for (const auto& k : d.keys) {
    if (!k.unique) continue;
    std::map<std::string, std::string> seen;
    for (size_t i = 0; i < existing.recs.size(); ++i)
      seen.emplace(keyValue(d, k, existing.recs[i].data()),
                   "record " + std::to_string(existing.recnos[i]) + " of " + d.name);
    for (size_t i = 0; i < rows.recs.size(); ++i) {
      std::string v = keyValue(d, k, rows.recs[i].data());
      auto [it, fresh] = seen.emplace(v, "row " + std::to_string(rows.rowNumbers[i]));
      if (!fresh)
        fail(source + ": row " + std::to_string(rows.rowNumbers[i]) + ", " + keyLabel(d, k) +
             ": duplicate key, the same as " + it->second);
    }
  }
}

void addAll(Opened& o, const std::vector<std::vector<uint8_t>>& recs,
            const std::vector<std::vector<uint8_t>>& memos, bool stream) {
  // STREAM only on a file no one else sees yet (made anew, or a copy in a
  // change's work folder): written in one go, flushed at the end.
  if (stream) o.file->stream();
  for (size_t i = 0; i < recs.size(); ++i) {
    std::memcpy(o.rec.data(), recs[i].data(), o.rec.size());
    if (!o.memo.empty()) std::memcpy(o.memo.data(), memos[i].data(), o.memo.size());
    o.file->add();
    if (ERRORCODE()) fail(o.decl.name + ": record " + std::to_string(i + 1) + ": " + ERROR());
  }
  o.file->flush();
  if (ERRORCODE()) fail(o.decl.name + ": " + ERROR());
}

// Makes file d in dir anew with these records.
void createWith(const FileDecl& d, const fs::path& dir, const std::vector<std::vector<uint8_t>>& recs,
                const std::vector<std::vector<uint8_t>>& memos) {
  Opened o(d, dir);
  o.file->create();
  if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
  addAll(o, recs, memos, true);
  o.file->close();
}

fs::path shippedData(const std::string& given, const fs::path& exe) {
  if (!given.empty()) {
    if (!fs::is_directory(given)) fail("no data folder " + given);
    return given;
  }
  std::error_code ec;
  fs::path self = fs::canonical(exe.empty() ? fs::path("/proc/self/exe") : exe, ec);
  if (ec) self = fs::canonical("/proc/self/exe", ec);
  fs::path dir = self.parent_path();
  for (const fs::path& p : {dir / ".." / "data", dir / "data"})
    if (fs::is_regular_file(p / "STATESCG.csv", ec)) return fs::weakly_canonical(p);
  fail("the shipped data (STATESCG.csv ...) are not in " + (dir / ".." / "data").string() +
       "; name their folder with --data");
}

// ---- Commands ----------------------------------------------------------------

int cmdCreate(const std::vector<std::string>& a, std::ostream& out, const fs::path& exe) {
  std::string dir, dataDir;
  bool force = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == "--force") force = true;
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

int cmdLoad(const std::vector<std::string>& a, std::ostream& out) {
  if (a.size() != 3) usage();
  const FileDecl& d = declNamed(a[1]);
  const fs::path dir = a[0];
  Decoded rows;
  try {
    rows = decodeCsv(d, readText(a[2]), a[2]);
  } catch (const Failure& f) {
    fail(f.text + "\nNothing was stored in " + dir.string() + ".");
  }
  if (!fs::exists(dir / (d.name + ".DAT"))) fail(Opened(d, dir).file->dataPath().string() + ": FILE NOT FOUND");
  // The rows go into a copy of the file, which replaces it when all are in.
  asOneChange(dir, [&](store::FolderChange& change) {
    change.replace(d.name);
    change.copyOut(d.name, change.newFiles());
    Rows existing = readCopy(d, change.newFiles());
    checkUnique(d, existing, rows, a[2]);
    Opened o(d, change.newFiles());
    o.open();
    addAll(o, rows.recs, rows.memos, true);
    o.file->close();
    if (ERRORCODE()) fail(located(o.file->dataPath(), ERROR()));
    return true;
  });
  out << d.name << ": " << rows.recs.size() << " records added\n";
  return 0;
}

int cmdDump(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
  if (a.size() < 2 || a.size() > 4 || (a.size() == 4 && a[2] != "--memo")) usage();
  const FileDecl& d = declNamed(a[1]);
  Opened o(d, a[0]);
  // Read-only: a dump never writes the folder.  Stale keys still allow the
  // dump in record order.
  o.file->openReadOnly();
  if (ERRORCODE() && ERRORCODE() != kKeyFileMustBeRebuilt) fail(openProblem(*o.file));
  if (a.size() == 4) {
    if (!d.memoSize) fail(d.name + " has no memo");
    int32_t recno = 0;
    try {
      recno = std::stoi(a[3]);
    } catch (...) {
      fail("not a record number: " + a[3]);
    }
    o.file->get(recno);
    if (ERRORCODE() || recno <= 0) fail(d.name + ": record " + a[3] + ": " + (ERRORCODE() ? ERROR() : "RECORD NOT FOUND"));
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
      fail(d.name + " has no key " + a[2] + (names.empty() ? " (it has no keys)" : " (keys:" + names + ")"));
    }
    if (!o.file->keyUsable(*k))
      fail(o.file->dataPath().string() + ": the key files must be rebuilt (kivodb rebuild)");
    o.file->set(*k);
  } else {
    o.file->setRecordOrder();
  }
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

// What `check` finds in one file, read in place under the shared lock (so
// that a writer at work elsewhere waits rather than shows half its change).
// bad is set when anything is wrong.
std::string checkFile(const FileDecl& d, const fs::path& dir, bool& bad) {
  Opened o(d, dir);
  o.file->openReadOnly();
  int code = ERRORCODE();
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
      keys = keys == "keys sound" ? "keys stale or damaged (" : keys + ", ";
      const char* digit = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // key numbers in base 36
      keys += d.name + ".K" + digit[(k + 1) / 36 % 36] + digit[(k + 1) % 36];
    }
  }
  if (walk.size() != d.keys.size()) {
    keys += "; kivodb rebuild)";
    bad = true;
  }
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
        std::pair<std::string, int32_t> now{keyValue(d, kd, o.rec.data()), o.file->pointer()};
        if (m > 0 && (now <= prev || (kd.unique && now.first == prev.first))) ordered = false;
        prev = now;
        ++m;
      }
    } catch (const Halt& h) {
      fault = " " + located(o.file->dataPath(), h.text);
    }
    if (m != n || !ordered || !fault.empty()) {
      report += "; key " + kd.name + (ordered ? "" : " out of order") +
                (fault.empty() ? "" : " damaged:" + fault) +
                (fault.empty() && m != n ? " holds " + std::to_string(m) + " entries" : "");
      bad = true;
    }
  }
  return std::to_string(n) + " records, " + keys + (report.empty() ? ", no damage" : report);
}

int cmdCheck(const std::vector<std::string>& a, std::ostream& out) {
  if (a.size() != 1) usage();
  const fs::path dir = a[0];
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
  bool bad = false;
  for (const FileDecl* d : data::allDecls()) {
    std::string line;
    try {
      line = checkFile(*d, dir, bad);
    } catch (const Halt& h) {
      line = located(dir / (d->name + ".DAT"), h.text);
      bad = true;
    }
    out << d->name << ": " << line << "\n";
  }
  out << (bad ? "Problems found.\n" : "All files sound.\n");
  return bad ? 1 : 0;
}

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

template <typename T>
std::vector<T> asRecords(const std::vector<std::vector<uint8_t>>& raw) {
  std::vector<T> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) std::memcpy(&out[i], raw[i].data(), sizeof(T));
  return out;
}

template <typename T>
std::vector<std::vector<uint8_t>> asBytes(const std::vector<T>& recs) {
  std::vector<std::vector<uint8_t>> out;
  for (const T& r : recs) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    out.emplace_back(p, p + sizeof(T));
  }
  return out;
}

void memberBytes(const ImportPlan& plan, std::vector<std::vector<uint8_t>>& recs,
                 std::vector<std::vector<uint8_t>>& memos) {
  for (const Member& m : plan.members) {
    const auto* r = reinterpret_cast<const uint8_t*>(&m.rec);
    const auto* n = reinterpret_cast<const uint8_t*>(&m.notes);
    recs.emplace_back(r, r + sizeof m.rec);
    memos.emplace_back(n, n + sizeof m.notes);
  }
}

Roster loadRoster(const std::vector<std::string>& a, size_t from) {
  Roster roster;
  std::string err;
  if (!readRoster(a[from], a[from + 1], a[from + 2], roster, &err)) fail(err + "\nNothing was changed.");
  return roster;
}

Reference referenceFromCsv(const fs::path& data) {
  Reference ref;
  auto table = [&](const FileDecl& d) -> Decoded {
    fs::path p = data / (d.name + ".csv");
    if (!fs::exists(p)) return {};
    return decodeCsv(d, readText(p), p.string());
  };
  ref.builds = asRecords<data::BLD_RECORD>(table(data::buildsDecl()).recs);
  ref.states = asRecords<data::STA_RECORD>(table(data::statescgDecl()).recs);
  ref.ctypes = asRecords<data::CTY_RECORD>(table(data::ctypesDecl()).recs);
  return ref;
}

// The shipped reference tables, or none when the shipped data are not found.
Reference shippedReference(const fs::path& exe) {
  try {
    return referenceFromCsv(shippedData("", exe));
  } catch (const Failure&) {
    return {};
  }
}

// The current members and reference tables of the folder, read from copies
// in the change's work folder.  A reference table the folder lacks is taken
// from the shipped data, and is then written with the import.
struct Current {
  std::vector<Member> members;
  OfficeData office;  // committees and memberships, for what the office added
  Reference ref;
  bool missingBuilds = false, missingStates = false, missingTypes = false;
};

// copyOut(NAME) puts the folder's files of NAME into copy.
Current readCurrent(const std::function<void(const std::string&)>& copyOut, const fs::path& copy,
                    const fs::path& exe) {
  Current c;
  auto present = [&](const FileDecl& d) {
    copyOut(d.name);
    return fs::exists(copy / (d.name + ".DAT"));
  };
  if (present(data::mnamesDecl())) {
    Rows rows = readCopy(data::mnamesDecl(), copy);
    for (size_t i = 0; i < rows.recs.size(); ++i) {
      Member m;
      std::memcpy(&m.rec, rows.recs[i].data(), sizeof m.rec);
      std::memcpy(&m.notes, rows.memos[i].data(), sizeof m.notes);
      c.members.push_back(m);
    }
  }
  if (present(data::cnamesDecl())) c.office.committees = asRecords<data::CNA_RECORD>(readCopy(data::cnamesDecl(), copy).recs);
  if (present(data::m2c2mDecl())) c.office.memberships = asRecords<data::M2C_RECORD>(readCopy(data::m2c2mDecl(), copy).recs);
  c.missingBuilds = !present(data::buildsDecl());
  c.missingStates = !present(data::statescgDecl());
  c.missingTypes = !present(data::ctypesDecl());
  const Reference shipped =
      c.missingBuilds || c.missingStates || c.missingTypes ? shippedReference(exe) : Reference{};
  c.ref.builds = c.missingBuilds ? shipped.builds : asRecords<data::BLD_RECORD>(readCopy(data::buildsDecl(), copy).recs);
  c.ref.states = c.missingStates ? shipped.states : asRecords<data::STA_RECORD>(readCopy(data::statescgDecl(), copy).recs);
  c.ref.ctypes = c.missingTypes ? shipped.ctypes : asRecords<data::CTY_RECORD>(readCopy(data::ctypesDecl(), copy).recs);
  return c;
}

// A folder of the system's temporary folder for the copies a dry run
// reads, so that it never writes the data folder; removed when it goes.
struct ReadCopies {
  fs::path path;
  ReadCopies() {
    std::string t = (fs::temp_directory_path() / "kivodb-read-XXXXXX").string();
    if (!::mkdtemp(t.data())) fail("cannot make a folder for copies in " + fs::temp_directory_path().string());
    path = t;
  }
  ~ReadCopies() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The plan of the import over the current files, with its summary on out.
// One that would remove more than a tenth of the members, which is more
// likely a roster cut short than right, is refused unless allowed (a dry
// run says it would be).
ImportPlan planChecked(const Roster& roster, const Current& cur, bool dry, bool allowRemovals,
                       const std::string& departedFile, std::ostream& out) {
  ImportPlan plan = planWithOfficeWork(roster, cur.members, cur.ref, cur.office);
  if (!plan.departed.empty()) plan.departedFile = departedFile;
  const bool tooMany = plan.removed.size() * 10 > cur.members.size() && !allowRemovals;
  out << summaryText(plan, dry);
  if (tooMany && dry)
    out << "The import would be refused: it removes more than a tenth of the members "
           "(--allow-removals takes it).\n";
  if (tooMany && !dry) {
    std::string who;
    for (const auto& r : plan.removed) who += "\n  " + r;
    fail("refused: the roster would remove " + std::to_string(plan.removed.size()) + " of the " +
         std::to_string(cur.members.size()) + " members, more than a tenth:" + who +
         "\nA roster cut short loses members.  If they have left, import again with --allow-removals.");
  }
  return plan;
}

int cmdImport(const std::vector<std::string>& args, std::ostream& out, const fs::path& exe) {
  std::vector<std::string> a;
  bool dry = false, allowRemovals = false;
  for (const auto& s : args) {
    if (s == "--dry-run") dry = true;
    else if (s == "--allow-removals") allowRemovals = true;
    else a.push_back(s);
  }
  if (a.size() != 4) usage();
  const fs::path dir = a[0];
  Roster roster = loadRoster(a, 1);
  if (dry) {
    ReadCopies copies;
    std::error_code ec;
    auto copyOut = [&](const std::string& name) {
      if (fs::is_directory(dir, ec)) store::copyDataFiles(name, dir, copies.path);
    };
    try {
      planChecked(roster, readCurrent(copyOut, copies.path, exe), true, allowRemovals,
                  (dir / (departedName() + ".csv")).string(), out);
    } catch (const store::ChangeError& e) {
      fail(e.what());
    }
    return 0;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail("cannot make the folder " + dir.string() + ": " + ec.message());
  asOneChange(dir, [&](store::FolderChange& change) {
    // The files the import replaces are held from here to the move, so no
    // one changes them in between.
    for (const FileDecl* d : {&data::mnamesDecl(), &data::cnamesDecl(), &data::m2c2mDecl()}) change.replace(d->name);
    const fs::path copy = change.scratch("read");
    Current cur = readCurrent([&](const std::string& name) { change.copyOut(name, copy); }, copy, exe);
    const std::string departed = departedName();
    ImportPlan plan = planChecked(roster, cur, false, allowRemovals, (dir / (departed + ".csv")).string(), out);
    // What the office wrote about the members who leave, saved beside the
    // data files in the same change (added to an earlier file of the day).
    if (!plan.departed.empty()) {
      change.replace(departed);
      const fs::path old = dir / (departed + ".csv");
      const std::string csv = departedCsv(plan.departed, fs::exists(old) ? readText(old) : "");
      std::ofstream o(change.newFiles() / (departed + ".csv"), std::ios::binary);
      o << csv;
      if (!o.flush()) fail("cannot write " + (change.newFiles() / (departed + ".csv")).string());
    }

    // The new files, made in the work folder and moved in when all are written.
    const fs::path fresh = change.newFiles();
    std::vector<std::vector<uint8_t>> recs, memos;
    memberBytes(plan, recs, memos);
    createWith(data::mnamesDecl(), fresh, recs, memos);
    createWith(data::cnamesDecl(), fresh, asBytes(plan.committees), {});
    createWith(data::m2c2mDecl(), fresh, asBytes(plan.memberships), {});
    auto reference = [&](const FileDecl& d, bool write, const auto& records) {
      if (!write) return;
      change.replace(d.name);
      createWith(d, fresh, asBytes(records), {});
    };
    reference(data::buildsDecl(), plan.buildsChanged || cur.missingBuilds, plan.ref.builds);
    reference(data::statescgDecl(), plan.statesChanged || cur.missingStates, plan.ref.states);
    reference(data::ctypesDecl(), plan.ctypesChanged || cur.missingTypes, plan.ref.ctypes);
    return true;
  });
  out << "Written to " << dir.string() << ".\n";
  return 0;
}

void writeCsv(const FileDecl& d, const fs::path& path, const std::vector<std::vector<uint8_t>>& recs,
              const std::vector<std::vector<uint8_t>>& memos) {
  RecordText rt(d);
  std::string text = data::csvLine(rt.header());
  for (size_t i = 0; i < recs.size(); ++i)
    text += data::csvLine(rt.encode(recs[i].data(), d.memoSize ? memos[i].data() : nullptr));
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
  Roster roster = loadRoster(a, 1);
  ImportPlan plan = planImport(roster, {}, referenceFromCsv(data));
  out << summaryText(plan, false);
  std::vector<std::vector<uint8_t>> recs, memos;
  memberBytes(plan, recs, memos);
  writeCsv(data::mnamesDecl(), data / "MNAMES.csv", recs, memos);
  writeCsv(data::cnamesDecl(), data / "CNAMES.csv", asBytes(plan.committees), {});
  writeCsv(data::m2c2mDecl(), data / "M2C2M.csv", asBytes(plan.memberships), {});
  if (plan.buildsChanged) writeCsv(data::buildsDecl(), data / "BUILDS.csv", asBytes(plan.ref.builds), {});
  if (plan.statesChanged) writeCsv(data::statescgDecl(), data / "STATESCG.csv", asBytes(plan.ref.states), {});
  if (plan.ctypesChanged) writeCsv(data::ctypesDecl(), data / "CTYPES.csv", asBytes(plan.ref.ctypes), {});
  out << "Written to " << data.string() << ".\n";
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const fs::path& exe) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  auto help = commandHelp().find(cmd);
  if (help == commandHelp().end()) {
    err << "kivodb: unknown command " << data::shown(cmd, 40) << "\n" << kUsage;
    return 2;
  }
  for (const auto& s : rest)
    if (s == "--help" || s == "-h") {
      out << help->second;
      return 0;
    }
  try {
    // A command that only reads or mends keys first finishes a change of
    // the folder that a killed run left half done.
    if ((cmd == "dump" || cmd == "check" || cmd == "rebuild") && !rest.empty() && fs::is_directory(rest[0])) {
      std::string why;
      if (!store::finishPendingChange(rest[0], &why)) fail(why);
    }
    if (cmd == "create") return cmdCreate(rest, out, exe);
    if (cmd == "load") return cmdLoad(rest, out);
    if (cmd == "dump") return cmdDump(rest, out, err);
    if (cmd == "check") return cmdCheck(rest, out);
    if (cmd == "rebuild") return cmdRebuild(rest, out, err);
    if (cmd == "import-legislators") return cmdImport(rest, out, exe);
    if (cmd == "make-data") return cmdMakeData(rest, out);
  } catch (const UsageError& u) {
    if (!u.reason.empty()) err << "kivodb " << cmd << ": " << data::shown(u.reason, 80, true) << "\n";
    err << help->second;
    return 2;
  } catch (const Failure& f) {
    // Messages quote input: what they show of it never reaches the terminal raw.
    err << "kivodb " << cmd << ": " << data::shown(f.text, std::string::npos, true)
        << (f.text.empty() || f.text.back() != '\n' ? "\n" : "");
    return 1;
  } catch (const Halt& h) {
    err << "kivodb " << cmd << ": " << data::shown(h.what(), std::string::npos, true) << "\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    err << "kivodb " << cmd << ": " << data::shown(e.what(), std::string::npos, true) << "\n";
    return 1;
  }
  return 2;
}

}  // namespace kivo::kivodb
