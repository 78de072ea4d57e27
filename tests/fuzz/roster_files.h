// The roster fuzz input format: two little-endian 32-bit lengths, then the
// bytes of the legislators file and of the committees file, and the rest of
// the input is the membership file (lengths are cut to what the input holds).
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzzroster {

inline const char* const kNames[3] = {"legislators-current.yaml", "committees-current.yaml",
                                      "committee-membership-current.yaml"};

inline void unpack(const uint8_t* data, size_t size, const std::filesystem::path& dir) {
  uint32_t len[2] = {};
  std::memcpy(len, data, std::min<size_t>(size, 8));
  size_t at = 8;
  for (int i = 0; i < 3; ++i) {
    const size_t left = at < size ? size - at : 0;
    const size_t n = i < 2 ? std::min<size_t>(len[i], left) : left;
    std::ofstream out(dir / kNames[i], std::ios::binary | std::ios::trunc);
    if (n) out.write(reinterpret_cast<const char*>(data + at), std::streamsize(n));
    at += n;
  }
}

inline std::vector<uint8_t> pack(const std::string files[3]) {
  std::vector<uint8_t> out(8);
  for (int i = 0; i < 2; ++i) {
    const uint32_t n = uint32_t(files[i].size());
    std::memcpy(&out[size_t(i) * 4], &n, 4);
  }
  for (int i = 0; i < 3; ++i) out.insert(out.end(), files[i].begin(), files[i].end());
  return out;
}

}  // namespace fuzzroster
