// The command line of a full-screen program (kivo1, kivol): `NAME [DIR]`.
//
// --help and --version are answered on standard output before anything else
// is done (no terminal needed, no file looked at or made); any other option,
// a second folder or a folder that cannot be entered is refused on standard
// error with the usage line, exit status 2.  `--` ends the options, so that a
// folder whose name starts with "-" can be named.  With a folder the program
// works in it as if started there.
#pragma once
#include <optional>
#include <string>

namespace kivo {

struct ProgramUsage {
  const char* name;   // "kivo1"
  const char* title;  // one line: what the program is
  const char* about;  // the paragraphs of --help after the usage line
};

// What to do after reading the arguments: go on (no value) or end at once
// with the returned exit status.
std::optional<int> takeArguments(const ProgramUsage& usage, int argc, char** argv);

// The help text and the version text as --help and --version print them.
std::string helpText(const ProgramUsage& usage);
std::string versionText(const ProgramUsage& usage);

}  // namespace kivo
