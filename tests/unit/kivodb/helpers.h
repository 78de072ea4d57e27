// Helpers for the kivodb tests: running commands, reading and writing files.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "tools/kivodb/kivodb.h"

namespace kivotest {
namespace fs = std::filesystem;

using kivo::test::TempFolder;

struct Result {
  int rc;
  std::string out, err;
};

inline Result kivodb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int rc = kivo::kivodb::run(args, out, err, KIVO_BINARY_DIR "/kivodb");
  return {rc, out.str(), err.str()};
}

inline void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream o(p, std::ios::binary);
  o << text;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of a folder with its bytes, to see that nothing changed.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) m[e.path().filename().string()] = readFile(e.path());
  return m;
}

}  // namespace kivotest
