// The scratch folder a fuzz target unpacks its inputs into: made once under
// the temporary folder, removed when the run ends.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

inline const std::filesystem::path& folder(const char* prefix) {
  static const std::filesystem::path* d = [&] {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(t.data())) std::abort();
    return new std::filesystem::path(t);
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(*d, ec);
  }) == 0;
  (void)removedAtExit;
  return *d;
}

}  // namespace fuzzscratch
