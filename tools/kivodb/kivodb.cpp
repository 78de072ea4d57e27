// kivodb's dispatcher: the general help, and each command line handed to its
// command (cmd_NAME.cpp) with the failures it throws turned into messages
// and exit statuses.
#include "tools/kivodb/kivodb.h"

#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "shared/data/textform.h"
#include "tools/kivodb/command.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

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
    "kivo1 and kivol hold the folder while they run: create --force, load and\n"
    "import-legislators then refuse, naming the program (\"kivo1 (pid 4242) has\n"
    "this folder open\"), and change nothing; --wait waits until it is closed.\n"
    "`kivodb COMMAND --help` describes a command.  Exit status: 0 when the command\n"
    "did its work, 1 when it failed (the message says why), 2 for a command or\n"
    "arguments it does not know.\n";

const Command* const kCommands[] = {&kCreate, &kLoad, &kDump, &kCheck, &kRebuild, &kImportLegislators, &kMakeData};

const Command* commandNamed(const std::string& name) {
  for (const Command* c : kCommands)
    if (name == c->name) return c;
  return nullptr;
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
  const Command* command = commandNamed(cmd);
  if (!command) {
    err << "kivodb: unknown command " << data::shown(cmd, 40) << "\n" << kUsage;
    return 2;
  }
  for (const auto& s : rest)
    if (s == "--help" || s == "-h") {
      out << command->help;
      return 0;
    }
  try {
    if (command->finishesPendingChange && !rest.empty() && fs::is_directory(rest[0])) {
      std::string why;
      if (!store::finishPendingChange(rest[0], &why)) fail(why);
    }
    return command->run(Call{rest, out, err, exe});
  } catch (const UsageError& u) {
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

}  // namespace kivo::kivodb
