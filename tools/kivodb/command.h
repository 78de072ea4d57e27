// What every kivodb command shares: what it is given, how it fails, and its
// entry in the dispatcher (kivodb.cpp).  Each command lives in a file of its
// own, cmd_NAME.cpp, with its help text; the dispatcher finds it by name.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/kivodb/options.h"

namespace kivo::kivodb {

// A command that failed on its data: the text goes to standard error after
// "kivodb COMMAND: " and the exit status is 1.
struct Failure {
  std::string text;
};

[[noreturn]] inline void fail(const std::string& t) { throw Failure{t}; }

// Arguments a command cannot take: the reason (if any) and the command's
// usage go to standard error and the exit status is 2, as for an unknown
// command, so that a script tells a mistyped call from a failed one.
struct UsageError {
  std::string reason;
};
[[noreturn]] inline void usage(const std::string& reason = "") { throw UsageError{reason}; }

// One command line: the arguments after the command's name that are not
// options, where output and messages go, the path of the running program
// (the shipped data are looked for beside it), and the options given.
struct Call {
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;
  const std::filesystem::path& exe;
  const Options& opts;
};

struct Command {
  const char* name;
  const char* help;         // what `kivodb NAME --help` and `kivodb help NAME` print
  int (*run)(const Call&);  // the exit status; failures are thrown
  // A command that only reads or mends keys first finishes a change of its
  // folder (the first argument) that a killed run left half done; the others
  // are changes themselves, and a change finishes such a one when it starts.
  bool finishesPendingChange;
  // The options it takes (options.h); any other is a usage error.
  std::vector<OptionSpec> options = {};
};

extern const Command kCreate, kLoad, kDump, kCheck, kRebuild, kImportLegislators, kMakeData, kUpdate, kInfo,
    kBackup, kRestore, kMailings;

}  // namespace kivo::kivodb
