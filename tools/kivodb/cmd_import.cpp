// kivodb import-legislators: members, committees and memberships filled or
// updated from the public roster of Congress, as one change of the folder.
#include "tools/kivodb/command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <tuple>
#include <functional>

#include "runtime/base/isodate.h"

#include "runtime/store/change.h"
#include "runtime/store/ondisk.h"
#include "shared/data/records.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/datafiles.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/exclusive.h"
#include "tools/kivodb/import.h"
#include "tools/kivodb/office.h"
#include "tools/kivodb/roster.h"
#include "tools/kivodb/roster_records.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using store::FileDecl;

namespace {

// Brings a folder's members, committees and memberships into line with a parsed roster. Both ways
// through runImport read the current files from copies, through readCurrent, and plan the import
// with planChecked. A dry run copies into a temporary folder, prints the summary and stops there.
// A real import takes the folder lock and does its reading, planning and writing inside one folder
// change, so a refusal or failure at any step leaves the old files in place. The committee codes
// saved in the roster record by one import are read back by the next.
const char kHelp[] =
    "Usage: kivodb import-legislators DIR LEGISLATORS COMMITTEES MEMBERSHIP [--dry-run]\n"
    "                                   [--allow-removals] [--wait]\n"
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
    "no longer in the roster with their memberships; the roster's committees and\n"
    "memberships are replaced.  What the office added is kept: everything it wrote\n"
    "about a member who leaves is first saved in DIR/departed-YYYY-MM-DD.csv (one\n"
    "row per member, which `kivodb load DIR MNAMES` takes back); a member it typed\n"
    "in (no roster id) is matched to the roster by name, state and seat, or kept\n"
    "as it is; committees with codes the roster does not use are kept with their\n"
    "memberships.  The roster's date, its Congress (from the members' terms) and\n"
    "its committee codes go into DIR/CONGRESS.TXT (see `kivodb info`).\n"
    "The summary lists what was added, changed (field by field),\n"
    "removed, cut to fit and skipped; --dry-run shows it without writing.  A bad\n"
    "YAML file, or a roster that is not whole (a file stopping in the middle of a\n"
    "line; a member whose last term ended over a year before another's began; a\n"
    "seat of a committee or a person the other files do not name; a committee\n"
    "without its list of seats), is refused with its name and line and DIR is\n"
    "left as it was.  So is an import that would remove more than a tenth of the\n"
    "members, naming them, unless --allow-removals is given.  The new files are made in\n"
    "a work folder inside DIR and moved in together, so DIR holds the old roster\n"
    "or the new, whatever happens on the way.  A kivo1 or kivol that has DIR open\n"
    "makes the import refuse and name it; --wait waits until it is closed.\n";

// The shipped reference tables, or none when the shipped data are not found.
Reference shippedReference(const fs::path& exe) {
  // Missing shipped data is no reason to refuse an import: the tables then start out empty. Only
  // Failure is caught, so other errors still get through.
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
  // Set when the folder has no file for the table. The table is then written even if the plan
  // changes nothing in it.
  bool missingBuilds = false, missingStates = false, missingTypes = false;
};

// copyOut(NAME) puts the folder's files of NAME into copy.
Current readCurrent(const std::function<void(const std::string&)>& copyOut, const fs::path& copy,
                    const fs::path& exe) {
  // Each table is copied first and then read from the copy, so the reading opens nothing in the
  // data folder itself. A file that is not there leaves its part of the result empty, which is how
  // an import into a new folder begins.
  Current c;
  // Does the copying as well as the test, so it has to run for a file before readCopy is called on
  // it.
  auto present = [&](const FileDecl& d) {
    copyOut(d.name);
    return fs::exists(copy / store::dataFileName(d.name));
  };
  if (present(data::mnamesDecl())) {
    Rows rows = readCopy(data::mnamesDecl(), copy);
    for (size_t i = 0; i < rows.recs.size(); ++i) {
      Member m;
      // Records and memos are parallel lists: entry i of both belongs to the same member. The raw
      // bytes are laid straight over the structs, so each entry must hold at least as many bytes
      // as its struct.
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
  // The shipped tables are read only if at least one is needed. The three tests above are separate
  // statements so that every table present gets copied, even when an earlier one is missing.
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
    // mkdtemp writes the final name over the X's, so it needs a string it may change, and path is
    // taken from it only after success. If it fails, the constructor throws and the destructor
    // does not run, which is right as there is no folder to remove.
    std::string t = (fs::temp_directory_path() / "kivodb-read-XXXXXX").string();
    if (!::mkdtemp(t.data())) fail("cannot make a folder for copies in " + fs::temp_directory_path().string());
    path = t;
  }
  ~ReadCopies() {
    // The form of remove_all with an error code is used because an exception must not leave a
    // destructor; copies that cannot be removed are left behind quietly.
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
  // Multiplying avoids the rounding of a division. Of 535 members, 53 may go (530 is not above
  // 535) but 54 may not (540 is). Exactly a tenth passes, and so does an empty folder, where 0 is
  // not above 0.
  const bool tooMany = plan.removed.size() * 10 > cur.members.size() && !allowRemovals;
  // Printed before the refusal below, so that whoever is refused can still see what the roster
  // would have done.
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

int cmdImport(const Call& c) {
  const std::vector<std::string>& a = c.args;
  ImportRun run;
  run.dry = c.opts.has("dry-run");
  run.allowRemovals = c.opts.has("allow-removals");
  run.wait = c.opts.has("wait");
  if (a.size() != 4) usage();
  run.dir = a[0];
  run.legislators = a[1];
  run.committees = a[2];
  run.membership = a[3];
  // Made absolute first: a bare file name has an empty parent path, whereas this way the source is
  // the working folder.
  run.source = fs::absolute(fs::path(a[1])).parent_path().string();
  return runImport(run, c.out, c.err, c.exe);
}

}  // namespace

int runImport(const ImportRun& run, std::ostream& out, std::ostream& err, const fs::path& exe) {
  const fs::path& dir = run.dir;
  const bool dry = run.dry, allowRemovals = run.allowRemovals;
  // A caller that has already parsed the roster hands it over; otherwise it is loaded here, before
  // the folder is created or locked, so a roster that is refused touches nothing.
  const Roster roster = run.parsed ? *run.parsed : loadRoster({run.legislators, run.committees, run.membership}, 0);
  // Read before the change begins, because the import replaces this record at its end. Its codes
  // tell which committees came from the earlier roster.
  const std::optional<CongressRecord> before = readCongress(dir);
  auto withCodes = [&](Current c) {
    // With no record, or one without codes, the office data is passed on unchanged and
    // rosterCodesKnown is not set here, so that an empty list is not taken for a known one.
    if (before && !before->committeeCodes.empty()) {
      c.office.rosterCodes = before->committeeCodes;
      c.office.rosterCodesKnown = true;
    }
    return c;
  };
  if (dry) {
    ReadCopies copies;
    std::error_code ec;
    auto copyOut = [&](const std::string& name) {
      // A dry run does not create the folder. When there is none, nothing is copied, every table
      // counts as missing, and the plan is that of an import into an empty folder.
      if (fs::is_directory(dir, ec)) store::copyDataFiles(name, dir, copies.path);
    };
    try {
      planChecked(roster, withCodes(readCurrent(copyOut, copies.path, exe)), true, allowRemovals,
                  (dir / (departedName() + ".csv")).string(), out);
    } catch (const store::ChangeError& e) {
      // The copying here happens outside asOneChange, so its ChangeError is turned into an
      // ordinary command failure on the spot.
      fail(e.what());
    }
    return 0;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) fail("cannot make the folder " + dir.string() + ": " + ec.message());
  store::FolderLock lock;
  // With folderHeld set the caller answers for the lock and the local one stays unused. Otherwise
  // it is declared outside the change so that it lasts until the files have been moved in.
  if (!run.folderHeld)
    if (std::string why = lockFolderForChange(lock, dir, "the import", run.wait, err); !why.empty()) fail(why);
  asOneChange(dir, [&](store::FolderChange& change) {
    // The files the import replaces are held from here to the move, so no
    // one changes them in between.
    for (const FileDecl* d : {&data::mnamesDecl(), &data::cnamesDecl(), &data::m2c2mDecl()}) change.replace(d->name);
    const fs::path copy = change.scratch("read");
    // The current state is read only after the three files have been named to the change above.
    // Reading it earlier would let another program alter a file between the plan and the move, and
    // that work would be lost.
    Current cur = withCodes(readCurrent([&](const std::string& name) { change.copyOut(name, copy); }, copy, exe));
    // The name carries the day, so it is asked for once and used for both the summary and the
    // file; asking twice around midnight could give two different names.
    const std::string departed = departedName();
    ImportPlan plan = planChecked(roster, cur, false, allowRemovals, (dir / (departed + ".csv")).string(), out);
    // What the office wrote about the members who leave, saved beside the
    // data files in the same change (added to an earlier file of the day).
    if (!plan.departed.empty()) {
      change.replace(departed);
      const fs::path old = dir / (departed + ".csv");
      // The new file takes the place of the old one, so the rows of an earlier import on the same
      // day are passed in to be kept. Without them a second import would wipe out the first one's
      // departed members.
      const std::string csv = departedCsv(plan.departed, fs::exists(old) ? readText(old) : "");
      store::writeFile(change.newFiles() / (departed + ".csv"), csv);
    }

    // The new files, made in the work folder and moved in when all are written.
    const fs::path fresh = change.newFiles();
    std::vector<std::vector<uint8_t>> recs, memos;
    // Fills both lists in step, one memo for each record, as createWith is given them side by
    // side. The committee and membership files below are written without memos.
    memberBytes(plan, recs, memos);
    createWith(data::mnamesDecl(), fresh, recs, memos);
    createWith(data::cnamesDecl(), fresh, asBytes(plan.committees), {});
    createWith(data::m2c2mDecl(), fresh, asBytes(plan.memberships), {});
    // Names a table to the change only when it is to be written, so an unchanged table that the
    // folder already has stays as it is.
    auto reference = [&](const FileDecl& d, bool write, const auto& records) {
      if (!write) return;
      change.replace(d.name);
      createWith(d, fresh, asBytes(records), {});
    };
    reference(data::buildsDecl(), plan.buildsChanged || cur.missingBuilds, plan.ref.builds);
    reference(data::statescgDecl(), plan.statesChanged || cur.missingStates, plan.ref.states);
    reference(data::ctypesDecl(), plan.ctypesChanged || cur.missingTypes, plan.ref.ctypes);

    // The record of the roster: its date, Congress and committee codes.
    const CongressRecord rec =
        congressRecord(roster, plan, {run.legislators, run.committees, run.membership}, run.source);
    // Goes into the same change as the data files, so the codes recorded always belong to the
    // committees beside them. The next import relies on that to tell roster committees from those
    // the office added.
    change.replace(kCongressName);
    store::writeFile(fresh / kCongressFile, congressText(rec));
    return true;
  });
  // Reached only after the change has returned, so a failed import never claims to have written
  // anything.
  out << "Written to " << dir.string() << ".\n";
  return 0;
}

// None of the three options takes a value; the four paths are plain arguments, counted in
// cmdImport.
const Command kImportLegislators{"import-legislators", kHelp, cmdImport, false,
                                 {{"dry-run", false}, {"allow-removals", false}, {"wait", false}}};

}  // namespace kivo::kivodb
