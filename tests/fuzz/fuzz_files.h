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

#include "runtime/store/format.h"
#include "runtime/store/store.h"

namespace fuzzfiles {

inline const char* const kExt[5] = {".DAT", ".MEM", ".K01", ".K02", ".JNL"};

inline kivo::store::FileDecl decl() {
  using namespace kivo::store;
  FileDecl d;
  d.name = "LETTERS";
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

// Puts right every checksum of the unpacked files (header words and key
// pages), so that mutations reach the structure behind them.
inline void fixChecksums(const std::filesystem::path& dir) {
  auto fix = [&](const char* ext, size_t unit, size_t sumAt, size_t from) {
    std::filesystem::path p = dir / (std::string("LETTERS") + ext);
    std::ifstream in(p, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), {});
    in.close();
    for (size_t at = 0; at + unit <= s.size(); at += unit) {
      auto* b = reinterpret_cast<uint8_t*>(&s[at]);
      uint64_t sum = kivo::store::fmt::checksum(b + from, (unit == 64 ? 56 : unit) - from);
      std::memcpy(b + sumAt, &sum, 8);
      if (unit == 64) break;  // a header only
    }
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(s.data(), std::streamsize(s.size()));
  };
  fix(".DAT", 64, 56, 0);
  fix(".MEM", 64, 56, 0);
  fix(".K01", 4096, 0, 8);
  fix(".K02", 4096, 0, 8);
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
