// What a shell command prints, for end-to-end tests that look at the data
// files with kivodb afterwards.
#pragma once
#include <array>
#include <cstdio>
#include <string>

namespace kivo::e2e {

inline std::string output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

}  // namespace kivo::e2e
