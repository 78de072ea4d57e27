// A folder of a test's own under the system's temporary folder (TMPDIR),
// or under a folder the test names, made with a unique name and removed with
// everything in it when the object goes, also when the test fails or throws.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kivo::test {

class TempFolder {
 public:
  // The folder's name starts with `prefix` (which test left it, should a
  // crash leave one behind).
  explicit TempFolder(const std::string& prefix = "kivo-test", const std::filesystem::path& base = {})
      : path(make(prefix, base.empty() ? std::filesystem::temp_directory_path() : base)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Removes everything in the folder, for a fresh start within a test.
  void clear() const {
    for (const auto& e : std::filesystem::directory_iterator(path)) std::filesystem::remove_all(e.path());
  }

  const std::filesystem::path path;

  // A base whose path is short whatever TMPDIR says: /tmp where it can be
  // written, else the system's temporary folder.  For tests whose file
  // names, folder included, must stay within a field's width.
  static std::filesystem::path shortBase() {
    if (::access("/tmp", W_OK | X_OK) == 0) return "/tmp";
    return std::filesystem::temp_directory_path();
  }

 private:
  static std::filesystem::path make(const std::string& prefix, const std::filesystem::path& base) {
    std::string tmpl = (base / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder from " + tmpl);
    return tmpl;
  }
};

}  // namespace kivo::test
