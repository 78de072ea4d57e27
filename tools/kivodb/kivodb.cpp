// kivodb's dispatcher: the general help, and each command line handed to its
// command (cmd_NAME.cpp) with the failures it throws turned into messages
// and exit statuses.
#include "tools/kivodb/kivodb.h"

#include <cerrno>
#include <cstring>
#include <ios>
#include <streambuf>

#include "runtime/base/error.h"
#include "runtime/base/version.h"
#include "runtime/store/change.h"
#include "shared/data/textform.h"
#include "tools/kivodb/command.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

// Goes to the output when help is asked for, and to the error stream when the command line is
// wrong. It is plain text, not built from kCommands, so a new command or a changed exit status
// must be entered here by hand.
const char* const kUsage =
    "Usage: kivodb COMMAND ARGUMENTS...\n"
    "Looks after the KIVO data files (NAME.DAT with its key and memo files).\n"
    "\n"
    "Commands:\n"
    "  create DIR [--force] [--data DATA] [--wait]\n"
    "                                       make the ten data files, filled from the shipped data\n"
    "  load DIR FILE CSV [--wait]           add the CSV's rows as records of FILE (all or nothing)\n"
    "  dump DIR FILE [KEY]                  write FILE's records as CSV, in record or KEY order\n"
    "  dump DIR FILE --memo RECNO           write one record's memo bytes (CP437) unchanged\n"
    "  check DIR                            read every file, record and key; report damage\n"
    "  rebuild DIR [FILE]                   rebuild the key files from the data files\n"
    "  import-legislators DIR LEGISLATORS COMMITTEES MEMBERSHIP [--dry-run] [--allow-removals] [--wait]\n"
    "                                       fill or update members, committees and memberships\n"
    "                                       from the public roster of Congress (YAML)\n"
    "  update DIR [--from URL|FOLDER] [--yes] [--dry-run] [--no-backup] [--allow-removals] [--wait]\n"
    "                                       download the current roster and import it, after a\n"
    "                                       backup, keeping the office's work (a new Congress)\n"
    "  info DIR                             which Congress DIR holds, counts, tags, files' health\n"
    "  mailings DIR [--member MCODE] [--letter L] [--since DATE] [--until DATE] [--csv]\n"
    "                                       who got which letter, when, where it went (kivo1's log)\n"
    "  backup DIR FILE                      every file as CSV in one archive (tar.gz)\n"
    "  restore FILE DIR [--force]           a data folder made from a backup\n"
    "  make-data DATA LEGISLATORS COMMITTEES MEMBERSHIP\n"
    "                                       write the roster as the shipped CSV files in DATA\n"
    "\n"
    "FILE is one of CNAMES M2C2M MNAMES TOPICS MAST1 BUILDS DOW STATESCG LETTERS CTYPES.\n"
    "\n"
    "create, load and import-legislators are one change each: their new files are\n"
    "written in DIR/.kivo-change and moved in under a journal of the move\n"
    "(DIR/.kivo-change.jnl).  After a crash or a kill the next change of DIR, or\n"
    "kivodb rebuild, finishes a move whose journal is there and throws away work\n"
    "that never got one, so DIR holds none or all of the change; check, dump,\n"
    "info and backup only read, and report such a move.  One change runs at a time.\n"
    "kivo1 and kivol hold the folder while they run: create --force, load and\n"
    "import-legislators then refuse, naming the program (\"kivo1 (pid 4242) has\n"
    "this folder open\"), and change nothing; --wait waits until it is closed.\n"
    "\n"
    "Options take --opt=value or --opt value, in any place after the command;\n"
    "-- ends the options.  `kivodb help COMMAND` or `kivodb COMMAND --help`\n"
    "describes a command; `kivodb --version` shows the version.\n"
    "\n"
    "Exit status: 0 when the command did its work; 1 when it failed (the message\n"
    "says why), also when its output could not be written (a full disk); 2 for a\n"
    "command, option, FILE, KEY or other argument it does not know.\n";

// The commands the dispatcher can find: one that is not listed here is answered as unknown,
// whatever else defines it.
const Command* const kCommands[] = {&kCreate, &kLoad, &kDump, &kCheck, &kRebuild, &kImportLegislators, &kMakeData,
                                    &kUpdate, &kInfo, &kBackup, &kRestore, &kMailings};

// The match is exact, with no abbreviations or change of case. Callers must handle nullptr, which
// both turn into exit status 2.
const Command* commandNamed(const std::string& name) {
  for (const Command* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
}

}  // namespace

namespace {

// A help that names a command: its own help; any other: the general one.
int showHelp(const std::vector<std::string>& names, std::ostream& out, std::ostream& err) {
  if (names.empty()) {
    out << kUsage;
    return 0;
  }
  // Two or more names take the same path as an unknown one; only the message tells them apart.
  const Command* c = names.size() == 1 ? commandNamed(names[0]) : nullptr;
  if (!c) {
    err << "kivodb help: " << (names.size() == 1 ? "no command " + data::shown(names[0], 40) : std::string("one command at most"))
        << "\n" << kUsage;
    return 2;
  }
  out << c->help;
  return 0;
}

// --help or -h before the options end.
bool asksForHelp(const std::vector<std::string>& args) {
  for (const auto& s : args) {
    // What follows -- is an argument, so in `dump -- --help` the last word goes to the command.
    if (s == "--") return false;
    if (s == "--help" || s == "-h") return true;
  }
  return false;
}

// Settles the words that need no command first (help and version), then looks up the command, and
// only then parses its options. Returns the exit status; a failed write to out is not handled here
// but passes through to run.
int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const fs::path& exe) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") return showHelp({}, out, err);
  if (args[0] == "--version" || args[0] == "-V") {
    out << "kivodb (KIVO) " << kivoVersion() << "\n";
    return 0;
  }
  // `kivodb help load` passes on the one name load; `kivodb help` alone passes an empty list and
  // so gets the general help.
  if (args[0] == "help") return showHelp({args.begin() + 1, args.end()}, out, err);
  const std::string& cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  const Command* command = commandNamed(cmd);
  if (!command) {
    err << "kivodb: unknown command " << data::shown(cmd, 40) << "\n" << kUsage;
    return 2;
  }
  // Asked before the options are parsed, so that --help is answered even beside an option the
  // command does not know.
  if (asksForHelp(rest)) {
    out << command->help;
    return 0;
  }
  try {
    // Parsed inside the try, so that a UsageError from a bad option meets the same handlers as one
    // thrown by the command itself.
    const Options opts(rest, command->options);
    const std::vector<std::string>& a = opts.arguments();
    // Finished before the command runs, so that it starts from the folder's settled files and not
    // from a half-moved set. Commands without the flag skip this, as does a first argument that is
    // no existing folder, which is left for the command to judge. If the finishing fails, the
    // command is not run.
    if (command->finishesPendingChange && !a.empty() && fs::is_directory(a[0])) {
      std::string why;
      if (!store::finishPendingChange(a[0], &why)) fail(why);
    }
    return command->run(Call{a, out, err, exe, opts});
  } catch (const UsageError& u) {
    // A usage error may come without a reason; then the command's help alone is shown.
    if (!u.reason.empty()) err << "kivodb " << cmd << ": " << data::shown(u.reason, 80, true) << "\n";
    err << command->help;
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
}

}  // namespace

namespace {

// Passes the output on to the real stream and keeps the reason of the first
// write that failed (errno at that moment, before anything else can change
// it).
class RecordingBuf : public std::streambuf {
 public:
  // The target buffer is borrowed, not owned, and must outlive this one.
  explicit RecordingBuf(std::streambuf* to) : to_(to) {}
  // Stays 0 until a write fails, and then keeps that first errno.
  int error = 0;

 protected:
  // This class sets up no buffer of its own, so single characters come here and blocks go to
  // xsputn, and both are passed on at once. An eof argument carries nothing to write and is
  // answered as success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::eq_int_type(to_->sputc(traits_type::to_char_type(c)), traits_type::eof())) return failed();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize w = to_->sputn(s, n);
    // A partly written block is a failure too; the short count returned makes the stream set
    // badbit.
    if (w < n) failed();
    return w;
  }
  // The target may hold bytes it accepted earlier, so a full disk can show only at this flush.
  int sync() override { return to_->pubsync() == -1 ? (failed(), -1) : 0; }

 private:
  int_type failed() {
    // Later failures do not replace the first. A failure that left errno at 0 is recorded as EIO,
    // so that error is nonzero after any failed write.
    if (!error) error = errno ? errno : EIO;
    return traits_type::eof();
  }
  std::streambuf* to_;
};

}  // namespace

// Wraps only out: writes to err are not checked. The wrapper lives for this call alone, and out
// keeps its own buffer throughout.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const fs::path& exe) {
  // Output that cannot be written (a full disk, /dev/full) is an error, found
  // at the first write that fails rather than after the command has gone on
  // writing into nothing.
  RecordingBuf recorded(out.rdbuf());
  std::ostream checked(&recorded);
  // With badbit throwing, a failed write leaves the command at once as std::ios_base::failure,
  // which the commands need not test for.
  checked.exceptions(std::ios::badbit);
  // Cleared so that an errno left from earlier work is not taken for the reason of a failed write.
  errno = 0;
  try {
    const int status = dispatch(args, checked, err, exe);
    // Must stay inside the try and before the return: output still buffered could fail here, and
    // the command's status 0 would otherwise hide it.
    checked.flush();
    return status;
  } catch (const std::ios_base::failure&) {
    // A reader that has gone (`kivodb dump ... | head`) wanted no more: not
    // an error of ours.
    if (recorded.error == EPIPE) return 0;
    // The recorded error is 0 when the exception did not come through this buffer, and EIO then
    // serves for the message. The command's name is left out when there were no arguments.
    err << "kivodb" << (args.empty() ? "" : " " + data::shown(args[0], 40))
        << ": cannot write the output: " << std::strerror(recorded.error ? recorded.error : EIO) << "\n";
    return 1;
  }
}

}  // namespace kivo::kivodb
