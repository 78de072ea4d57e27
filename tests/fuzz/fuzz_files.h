// The fuzz input format: five little-endian 32-bit lengths, then the bytes of
// LETTERS.DAT, .MEM, .K01, .K02 and .JNL laid end to end (lengths are cut to
// what the input holds).
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/store/store.h"

namespace fuzzfiles {

inline const char* const kExt[5] = {".DAT", ".MEM", ".K01", ".K02", ".JNL"};

inline kivo::store::FileDecl decl() {
  using namespace kivo::store;
  FileDecl d;
  d.name = "LETTERS";
  d.prefix = "LET";
  d.recordSize = 41;
  d.fields = {{"LCODE", FieldType::String, 0, 1}, {"LDESC", FieldType::String, 1, 40}};
  d.keys = {{"LCODEK", {0}, true}, {"LDESCK", {1}, false}};
  d.memoSize = 64;
  d.reclaim = true;
  return d;
}

inline void unpack(const uint8_t* data, size_t size, const std::filesystem::path& dir) {
  uint32_t len[5] = {};
  size_t head = std::min<size_t>(size, 20);
  std::memcpy(len, data, head);
  size_t at = 20;
  for (int i = 0; i < 5; ++i) {
    size_t n = at < size ? std::min<size_t>(len[i], size - at) : 0;
    std::ofstream out(dir / (std::string("LETTERS") + kExt[i]), std::ios::binary | std::ios::trunc);
    if (n) out.write(reinterpret_cast<const char*>(data + at), std::streamsize(n));
    at += n;
  }
}

inline std::vector<uint8_t> pack(const std::filesystem::path& dir) {
  std::vector<uint8_t> out(20);
  for (int i = 0; i < 5; ++i) {
    std::ifstream in(dir / (std::string("LETTERS") + kExt[i]), std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    uint32_t n = uint32_t(s.size());
    std::memcpy(&out[size_t(i) * 4], &n, 4);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

}  // namespace fuzzfiles
