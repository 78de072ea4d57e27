// RUN: starting another program and waiting for it.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/services/help.h"
#include "runtime/services/runtime.h"
#include "runtime/store/store.h"

namespace kivo {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing path plain false instead of an exception. The
// regular-file test is needed because a folder can pass the X_OK check too.
bool executable(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool sameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// A program in a folder by name, the exact name first, then ignoring case.
std::optional<fs::path> inFolder(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (executable(dir / name)) return dir / name;
  // A folder that is missing or cannot be read sets ec, which ends the loop without a match.
  // Entries come in no fixed order, so of two names differing only in case either may win.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (sameNoCase(it->path().filename().string(), name) && executable(it->path())) return it->path();
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> findProgram(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (executable(name)) return fs::path(name);
    return std::nullopt;
  }
  if (const fs::path own = programDirectory(); !own.empty())
    if (auto p = inFolder(own, name)) return p;
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // Only absolute PATH entries: a relative one ("." or an empty entry)
    // would run whatever program of that name lies in the data folder.
    if (dir.empty() || dir[0] != '/') continue;
    if (auto p = inFolder(dir, name)) return p;
  }
  return std::nullopt;
}

int Runtime::RUN(const std::string& command) {
  clearError();
  store::commitOpenGroups();  // the other program may open the same files
  std::vector<std::string> words;
  std::istringstream ss(command);
  // Splitting is on whitespace alone and quotes mean nothing: edit "a b" becomes three words,
  // edit, "a and b".
  for (std::string w; ss >> w;) words.push_back(w);
  if (words.empty()) {
    setError(kCannotRun, "PROGRAM CANNOT BE STARTED");
    return -1;
  }
  auto prog = findProgram(words[0]);
  if (!prog) {
    setError(kCannotRun, "PROGRAM CANNOT BE STARTED: " + words[0]);
    return -1;
  }
  // These pointers lead into words, which must therefore stay unchanged until the fork. The first
  // argument is the name as typed, not the path found.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string file = prog->string();

  present();
  term_.suspend();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execv(file.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid > 0) {
    // A signal may interrupt the wait; without the retry RUN would take the terminal back while
    // the child still runs.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  term_.resume();
  present();
  if (pid < 0) {
    setError(kCannotRun, std::string("PROGRAM CANNOT BE STARTED: ") + std::strerror(errno));
    return -1;
  }
  // The child exits with 127 when execv fails, so a program that itself ends with 127 is reported
  // the same way.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    setError(kCannotRun, "PROGRAM CANNOT BE STARTED: " + words[0]);
    return -1;
  }
  // A program killed by a signal also gives -1, but with no error set here.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kivo
