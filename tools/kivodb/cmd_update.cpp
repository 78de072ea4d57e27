// kivodb update: the current roster fetched and imported in one safe step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <sstream>

#include "runtime/base/isodate.h"
#include "runtime/base/plainfile.h"
#include "runtime/store/ownership.h"
#include "tools/kivodb/backup.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/download.h"
#include "tools/kivodb/exclusive.h"
#include "tools/kivodb/import.h"
#include "tools/kivodb/roster_records.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Where the public roster is published (the congress-legislators data set).
constexpr const char* kDefaultSource = "https://unitedstates.github.io/congress-legislators/";
// The order counts: cmdUpdate takes the entries by position as legislators, committees and
// membership.
const char* const kRosterFiles[] = {"legislators-current.yaml", "committees-current.yaml",
                                    "committee-membership-current.yaml"};

const char kHelp[] =
    "Usage: kivodb update DIR [--from URL|FOLDER] [--yes] [--dry-run] [--no-backup]\n"
    "                         [--allow-removals] [--wait]\n"
    "Brings the members, committees and memberships of DIR up to date with the\n"
    "current public roster of Congress, in one step:\n"
    "  1. takes the folder (a kivo1 or kivol that has it open makes the update\n"
    "     refuse, naming it: close it and run the update again, or give --wait);\n"
    "  2. downloads legislators-current.yaml, committees-current.yaml and\n"
    "     committee-membership-current.yaml over HTTPS from\n"
    "     https://unitedstates.github.io/congress-legislators/\n"
    "     (--from URL for another address, --from FOLDER for files already\n"
    "     downloaded);\n"
    "  3. checks them as import-legislators does (a roster cut short is refused)\n"
    "     and shows what will change: who joins, who leaves, which committees\n"
    "     change, what of the office's own is kept;\n"
    "  4. asks before it changes anything (--yes answers for scripts; --dry-run\n"
    "     only shows);\n"
    "  5. backs the folder up into DIR/backups/kivo-DATE-TIME.tar.gz (see\n"
    "     `kivodb backup`; --no-backup leaves that out) and says where;\n"
    "  6. imports the roster as import-legislators does: what the office wrote\n"
    "     about the members who leave goes to DIR/departed-YYYY-MM-DD.csv first,\n"
    "     the office's own members and committees are kept, and CONGRESS.TXT\n"
    "     records the roster's date and Congress.\n"
    "A failed or cut download, or a roster that is not whole, changes nothing.\n"
    "With --yes, an update that removes more than a tenth of the members is\n"
    "refused unless --allow-removals is given (asked, the question names them).\n";

// A folder for the downloads that goes away with the object, also when a failure is thrown. A
// folder that can't be removed is left behind silently, since a destructor must not throw.
struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "kivodb-update-XXXXXX").string();
    if (!::mkdtemp(t.data())) fail("cannot make a folder in " + fs::temp_directory_path().string());
    path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Imports the roster twice from one ImportRun: first dry, to show what would change, then for
// real. Between the two come the question and the backup, so up to the second call the member data
// are as they were and a refusal can say that nothing was changed. The roster is parsed once and
// used by both runs, so what is imported is what was shown.
int cmdUpdate(const Call& c) {
  if (c.args.size() != 1) usage(c.args.empty() ? "" : "unexpected argument " + c.args[1]);
  const std::string from = c.opts.value("from");
  const bool yes = c.opts.has("yes"), dry = c.opts.has("dry-run"), noBackup = c.opts.has("no-backup");
  const bool allowRemovals = c.opts.has("allow-removals"), wait = c.opts.has("wait");
  std::ostream& out = c.out;
  std::ostream& err = c.err;
  const fs::path& exe = c.exe;
  const fs::path dir = c.args[0];
  if (!fs::exists(dir / "MNAMES.DAT"))
    fail(dir.string() + " holds no member file (MNAMES.DAT); make the data files with kivodb create " + dir.string());
  // Held to the end of the function, from before the summary until after the import, so that what
  // the user agreed to still fits the folder. A dry run takes no lock and so works while a program
  // has the folder open.
  store::FolderLock lock;
  if (!dry)
    if (std::string why = lockFolderForChange(lock, dir, "the update", wait, err); !why.empty()) fail(why);

  // The three files: from the folder named, or downloaded.
  TempFolder fetched;
  // The temporary folder is where downloads go; it stays empty when --from names a folder, whose
  // files are read where they lie.
  fs::path files = fetched.path;
  std::string source = from.empty() ? kDefaultSource : from;
  std::error_code ec;
  // With an error_code the test doesn't throw, so a URL simply counts as not a folder and goes to
  // the download branch.
  if (!from.empty() && fs::is_directory(from, ec)) {
    files = from;
    // Made absolute so that the source still means something when it is read later from another
    // working directory.
    source = fs::absolute(from).string();
    for (const char* f : kRosterFiles)
      if (!fs::is_regular_file(files / f)) fail("no " + std::string(f) + " in " + from + "; nothing was changed");
  } else {
    // A text without "://" is taken for a mistyped folder name and refused here, rather than tried
    // as an address.
    if (source.find("://") == std::string::npos) fail("no folder " + source + " (and not a URL); nothing was changed");
    // The file names are joined straight on to the address, so one ending in "/data" must first
    // become "/data/".
    if (source.back() != '/') source += '/';
    // The files go to the temporary folder, so a failure at the second or third leaves nothing
    // half fetched in DIR.
    for (const char* f : kRosterFiles) {
      out << "Downloading " << source << f << " ...\n" << std::flush;
      std::string why;
      if (!download(source + f, files / f, &why)) fail(why + "\nNothing was changed.");
    }
  }

  ImportRun run;
  run.dir = dir;
  run.legislators = (files / kRosterFiles[0]).string();
  run.committees = (files / kRosterFiles[1]).string();
  run.membership = (files / kRosterFiles[2]).string();
  run.source = source;
  run.folderHeld = true;
  const Roster roster = loadRoster({run.legislators, run.committees, run.membership}, 0);
  // The run keeps only a pointer, so roster must live until the second runImport has returned.
  run.parsed = &roster;
  // Asked, the user weighs the removals the summary names; a script's --yes
  // keeps the guard against a roster that lost members.
  run.allowRemovals = allowRemovals || !yes;
  run.dry = true;
  // The summary is collected first and printed once the dry run has succeeded. A roster the import
  // refuses throws here, before the question is asked.
  std::ostringstream summary;
  runImport(run, summary, err, exe);
  out << summary.str();
  // Just after a new Congress meets, the public roster may not have caught
  // up yet: an update from it still leaves the member list out of date, and
  // the office should know why and what to do.
  if (const auto served = congressOf(roster)) {
    const auto ends = parseIsoDate(served->second);
    if (ends && todayForChecks() > *ends)
      out << "The roster is still that of the " << ordinal(served->first) << " Congress, which ended on "
          << served->second << ":\n  the public roster has not caught up with the new Congress yet.  Run "
          << "kivodb update again in a few days.\n";
  }
  if (dry) {
    out << "Nothing was changed (--dry-run).\n";
    return 0;
  }
  // Only y, Y, yes and YES go ahead; an empty line or "Yes" counts as no. At the end of input, as
  // in a script without a terminal, std::cin has failed and the message adds the hint about --yes.
  if (!yes) {
    out << "Update " << dir.string() << " as above? [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer) || (answer != "y" && answer != "Y" && answer != "yes" && answer != "YES"))
      fail("not updated: nothing was changed" +
           std::string(std::cin ? "" : " (no answer; give --yes to update without a question)"));
  }
  // The backup is made after the answer and before the import, so a declined update leaves no
  // archive behind and a failed backup stops the update.
  if (!noBackup) {
    const fs::path file = backupPath(dir);
    // The backups' folder is a folder of DIR itself.  DIR is shared: a link
    // someone put in its place is not followed (as root the owner and mode
    // given below would go to whatever folder it leads to).
    const fs::path folder = file.parent_path();
    // A folder left by an earlier update is fine, hence EEXIST is let through. It also covers a
    // link or a plain file of that name, which the open below sorts out.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
      fail("cannot make " + folder.string() + ": " + systemMessage(errno) + "\nNothing was changed.");
    // O_NOFOLLOW refuses a link and O_DIRECTORY all else that is not a folder. Owner and mode are
    // then set through this descriptor rather than by name, so they reach the very folder that was
    // opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      fail("cannot use " + folder.string() + ": " +
           (errno == ELOOP || errno == ENOTDIR ? std::string("it is a link or not a folder, and the backup is never written through one")
                                               : systemMessage(errno)) +
           "\nNothing was changed.");
    // Without an owner to copy, the folder keeps what mkdir gave it. The result of fchown is
    // dropped on purpose: an ordinary user may not be allowed to give the folder away, and the
    // backup can go on without that.
    if (auto like = store::folderOwnership(dir)) {
      // The backups' folder is the office's too (and reachable to those who may read it).
      (void)!::fchown(fd, like->uid, like->gid);
      ::fchmod(fd, 0700 | (like->mode & 0060 ? 02070 : like->mode & 0040 ? 0050 : 0) | (like->mode & 0004 ? 0005 : 0));
    }
    ::close(fd);
    // The failure is caught only to add that nothing was changed and how to go on without a
    // backup; it is then thrown again as a failure of this command.
    try {
      writeBackup(dir, file, exe);
    } catch (const Failure& f) {
      fail(f.text + "\nNothing was changed (--no-backup updates without a backup).");
    }
    out << "Backup of the folder as it was: " << file.string() << "\n";
  }
  run.dry = false;
  run.allowRemovals = allowRemovals || !yes;
  // Takes the summary of the real run, which the user has already seen; messages still go to err.
  std::ostringstream quiet;
  runImport(run, quiet, err, exe);
  // Read back from the folder, so the closing line tells what is now recorded there. Without a
  // record, or with Congress number 0, it names the folder alone.
  const auto rec = readCongress(dir);
  out << "Updated " << dir.string();
  if (rec && rec->congress) out << ": the " << ordinal(rec->congress) << " Congress (until " << rec->ends << ")";
  out << ".\n";
  return 0;
}

}  // namespace

// The options marked true are the ones read with value(), here only --from; the others are plain
// switches asked for with has().
const Command kUpdate{"update", kHelp, cmdUpdate, false,
                      {{"from", true}, {"yes", false}, {"dry-run", false}, {"no-backup", false},
                       {"allow-removals", false}, {"wait", false}}};

}  // namespace kivo::kivodb
