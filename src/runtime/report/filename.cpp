/*
 * Turns a typed name into a full path or a refusal, and compares paths that may spell one file
 * differently. The check makes the name absolute, tidies it, resolves its folder through the file
 * system, and only then asks the caller's test, which therefore sees the real folder. A refusal
 * leaves its reason in the error state and returns an empty string.
 */
#include "runtime/report/filename.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "runtime/base/error.h"

namespace kivo::report {
namespace fs = std::filesystem;
namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

}  // namespace

bool sameFileAnyCase(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true;
  if (upper(a.filename().string()) != upper(b.filename().string())) return false;
  // A bare name has no parent path; "." stands for the current folder so that the two folders can
  // be compared on disk.
  const fs::path pa = a.parent_path().empty() ? fs::path(".") : a.parent_path();
  const fs::path pb = b.parent_path().empty() ? fs::path(".") : b.parent_path();
  return fs::equivalent(pa, pb, ec);
}

std::string checkFileName(std::string_view typed, const fs::path& folder, const RefuseTest& refuse) {
  // Clears what an earlier statement left, so an error found afterwards belongs to this check.
  clearError();
  const std::string name = trim(typed);
  auto refused = [](const std::string& why) {
    setError(kBadFileName, why);
    return std::string();
  };
  if (name.empty()) return refused("TYPE A FILE NAME");
  std::error_code ec;
  fs::path p(name);
  // "~/" is the user's home folder, as in the shell.
  const char* home = std::getenv("HOME");
  // The min covers "~" alone, where cutting at 2 would be out of range; "~/a.txt" leaves "a.txt".
  if ((name == "~" || name.rfind("~/", 0) == 0) && home && *home) p = fs::path(home) / name.substr(std::min<size_t>(2, name.size()));
  if (!p.is_absolute()) p = (folder.empty() ? fs::current_path(ec) : fs::absolute(folder, ec)) / p;
  p = p.lexically_normal();
  if (p.filename().empty() || name.back() == '/') return refused("THAT IS A FOLDER");
  const fs::path dir = p.parent_path();
  if (!fs::is_directory(dir, ec)) return refused("FOLDER NOT FOUND");
  // Only the folder is resolved, since the target itself may not exist yet.
  const fs::path full = fs::canonical(dir, ec) / p.filename();
  if (ec) return refused("FOLDER NOT FOUND");
  if (fs::is_directory(full, ec)) return refused("THAT IS A FOLDER");
  if (refuse) {
    std::string why = refuse(full);
    // The test passed the link's own name, so it is asked again about the file the link leads to.
    if (why.empty() && fs::is_symlink(full, ec)) why = refuse(fs::canonical(full, ec));
    if (!why.empty()) return refused(why);
  }
  return full.string();
}

}  // namespace kivo::report
