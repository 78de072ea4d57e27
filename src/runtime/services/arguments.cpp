/*
 * Handles the command line before a program starts its real work. takeArguments reads from left to
 * right, and the first argument that asks for a text or breaks a rule decides the exit status: 0
 * for a text written, 1 when it could not be written, 2 for a refusal. The folder is checked and
 * entered only after the whole line has been accepted.
 */
#include "runtime/services/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/base/version.h"

namespace kivo {
namespace {

std::string usageLine(const ProgramUsage& u) { return std::string("Usage: ") + u.name + " [DIR]\n"; }

// Writes all of text to a stream; false when it could not (a full disk, a
// closed pipe), so that the program can say so in its exit status.
bool writeOut(FILE* f, const std::string& text) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fwrite may only fill the buffer, so a full disk can first show up in the flush.
  return std::fflush(f) == 0 && ok && !std::ferror(f);
}

int answer(const ProgramUsage& u, const std::string& text) {
  if (writeOut(stdout, text)) return 0;
  std::fprintf(stderr, "%s: cannot write to standard output: %s\n", u.name, std::strerror(errno));
  return 1;
}

// The status is 2 whether or not the message could be written.
int refuse(const ProgramUsage& u, const std::string& why) {
  std::string text = std::string(u.name) + ": " + why + "\n" + usageLine(u) + "Try '" + u.name +
                     " --help' for more information.\n";
  writeOut(stderr, text);
  return 2;
}

}  // namespace

std::string helpText(const ProgramUsage& u) {
  return usageLine(u) + u.title + "\n\n" + u.about +
         "\nOptions:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\nExit status: 0 when the program was left from its menu, 1 when it ended\n"
         "at an error, 2 for arguments it cannot take.\n\nSee " + u.name + "(1) for more.\n";
}

std::string versionText(const ProgramUsage& u) {
  return std::string(u.name) + " (KIVO) " + kivoVersion() + "\n";
}

std::optional<int> takeArguments(const ProgramUsage& u, int argc, char** argv) {
  // An empty argument still counts as a folder given; stat then fails on it and it is refused.
  std::optional<std::string> dir;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (options && (a == "--help" || a == "-h")) return answer(u, helpText(u));
    if (options && (a == "--version" || a == "-V")) return answer(u, versionText(u));
    // A lone "-" is not an option here but a folder name.
    if (options && a.size() > 1 && a[0] == '-') return refuse(u, "unknown option '" + std::string(a) + "'");
    if (dir) return refuse(u, "one data folder at most ('" + *dir + "' and '" + std::string(a) + "' were given)");
    dir = std::string(a);
  }
  if (!dir) return std::nullopt;
  struct stat st{};
  // stat follows symbolic links, so a link to a folder is accepted.
  if (::stat(dir->c_str(), &st) != 0)
    return refuse(u, "cannot use the folder '" + *dir + "': " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return refuse(u, "'" + *dir + "' is not a folder");
  // A folder that exists may still not be open to this user, so chdir has its own refusal.
  if (::chdir(dir->c_str()) != 0)
    return refuse(u, "cannot work in the folder '" + *dir + "': " + std::strerror(errno));
  return std::nullopt;
}

}  // namespace kivo
