// A program run from a shell command line without a terminal, as a script or
// an administrator runs it: standard input from /dev/null, what it writes to
// standard output and standard error kept apart, and its exit status.
//
//   auto r = kivo::e2e::runCommand(kBin + "/kivo1 --help", folder);
//   EXPECT_EQ(r.status, 0);  EXPECT_EQ(r.err, "");
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tmux.h"

namespace kivo::e2e {

struct CommandResult {
  int status = -1;  // the exit status; 128 + n when signal n ended it
  std::string out, err;
};

// Runs `command` under /bin/sh in the folder `cwd` (empty: the test's own);
// `stdoutTo`, when not empty, is where standard output goes instead of being
// kept (a file such as /dev/full).
inline CommandResult runCommand(const std::string& command, const std::string& cwd = "",
                                const std::string& stdoutTo = "") {
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-cmd-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  const fs::path dir = tmpl;
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  std::string line = "(" + command + ") </dev/null >" + Tmux::quote(stdoutTo.empty() ? out : stdoutTo) +
                     " 2>" + Tmux::quote(err);
  if (!cwd.empty()) line = "cd " + Tmux::quote(cwd) + " && " + line;
  const int raw = std::system(("/bin/sh -c " + Tmux::quote(line)).c_str());
  CommandResult r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  else if (WIFSIGNALED(raw)) r.status = 128 + WTERMSIG(raw);
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return r;
}

}  // namespace kivo::e2e
