// A folder of a test's own under the system's temporary folder (TMPDIR),
// made with a unique name and removed with everything in it when the object
// goes, also when the test fails or throws.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kivo::test {

class TempFolder {
 public:
  // The folder's name starts with `prefix` (which test left it, should a
  // crash leave one behind).
  explicit TempFolder(const std::string& prefix = "kivo-test") : path(make(prefix)) {}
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

 private:
  static std::filesystem::path make(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder from " + tmpl);
    return tmpl;
  }
};

}  // namespace kivo::test
