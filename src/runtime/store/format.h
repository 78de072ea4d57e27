// Byte-level helpers shared by the store's file formats (FORMAT.md): little-
// endian integers, the checksum every header, page and journal record carries.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kivo::store::fmt {

// The integers below are copied in the host's byte order, and the files
// hold them little-endian: the store builds only where the two agree.
static_assert(std::endian::native == std::endian::little,
              "the store's files are little-endian and it copies integers in host order");

inline uint32_t get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline uint64_t get64(const uint8_t* p) { uint64_t v; std::memcpy(&v, p, 8); return v; }
inline uint16_t get16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
inline void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
// Eight bytes read as a big-endian number: numbers that compare as the
// bytes do (key entries).
inline uint64_t getBig64(const uint8_t* p) { return __builtin_bswap64(get64(p)); }

// The first i in [from, n) where a[i] and b[i] differ, or n: eight bytes
// compared at a time, 32 while nothing differs (a record's image against
// what the file holds, where a change is mostly a byte or two).
inline size_t firstDifference(const uint8_t* a, const uint8_t* b, size_t from, size_t n) {
  size_t i = from;
  for (; i + 32 <= n; i += 32)
    if (((get64(a + i) ^ get64(b + i)) | (get64(a + i + 8) ^ get64(b + i + 8)) |
         (get64(a + i + 16) ^ get64(b + i + 16)) | (get64(a + i + 24) ^ get64(b + i + 24))) != 0)
      break;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t x = get64(a + i) ^ get64(b + i)) return i + size_t(std::countr_zero(x)) / 8;
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return n;
}

// One past the last i in [from, n) where a[i] and b[i] differ, or from
// (found the same way, from the end).
inline size_t lastDifferenceEnd(const uint8_t* a, const uint8_t* b, size_t from, size_t n) {
  size_t i = n;
  for (; i >= from + 32; i -= 32)
    if (((get64(a + i - 8) ^ get64(b + i - 8)) | (get64(a + i - 16) ^ get64(b + i - 16)) |
         (get64(a + i - 24) ^ get64(b + i - 24)) | (get64(a + i - 32) ^ get64(b + i - 32))) != 0)
      break;
  for (; i >= from + 8; i -= 8)
    if (const uint64_t x = get64(a + i - 8) ^ get64(b + i - 8)) return i - size_t(std::countl_zero(x)) / 8;
  for (; i > from; --i)
    if (a[i - 1] != b[i - 1]) return i;
  return from;
}

// A 64-bit checksum over n bytes (word-wise multiply-xor, fast enough to
// verify every key page at OPEN).  It catches damage and torn writes; it is
// not a defence against a forger.
inline uint64_t checksum(const uint8_t* p, size_t n) {
  uint64_t h = 0x243F6A8885A308D3ull ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

}  // namespace kivo::store::fmt
