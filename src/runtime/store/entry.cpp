#include "runtime/store/entry.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/cp437.h"
#include "runtime/store/format.h"

namespace kivo::store {

using namespace fmt;

namespace {
uint64_t hashBytes(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}
// Bytes a field gives its key: SHORT and LONG elements whole.
uint32_t componentLength(const FieldDecl& fd) {
  switch (fd.type) {
    case FieldType::Short: return fd.width / 2 * 2;
    case FieldType::Long:
    case FieldType::LongArray: return fd.width / 4 * 4;
    default: return fd.width;
  }
}
}  // namespace

uint32_t keyValueLength(const FileDecl& d, const KeyDecl& kd) {
  uint32_t len = 0;
  for (int ci : kd.components) len += componentLength(d.fields[size_t(ci)]);
  return len;
}

uint64_t keyDeclarationHash(const FileDecl& d, const KeyDecl& kd) {
  uint64_t h = hashBytes(0xCBF29CE484222325ull, &d.recordSize, 4);
  h = hashBytes(h, &kd.unique, 1);
  for (int ci : kd.components) {
    const FieldDecl& fd = d.fields[size_t(ci)];
    uint8_t t = uint8_t(fd.type);
    h = hashBytes(h, &t, 1);
    h = hashBytes(h, &fd.offset, 4);
    h = hashBytes(h, &fd.width, 4);
  }
  return h;
}

void encodeEntry(const FileDecl& d, const KeyDecl& kd, uint32_t valueLength, const uint8_t* rec,
                 uint32_t recno, uint8_t* out) {
  uint8_t* o = out;
  for (int ci : kd.components) {
    const FieldDecl& fd = d.fields[size_t(ci)];
    const uint8_t* s = rec + fd.offset;
    switch (fd.type) {
      case FieldType::String:
        for (uint32_t i = 0; i < fd.width; ++i) *o++ = cp437::upper(s[i]);
        break;
      case FieldType::Byte:
        for (uint32_t i = 0; i < fd.width; ++i) *o++ = s[i];
        break;
      case FieldType::Short:
        for (uint32_t i = 0; i + 2 <= fd.width; i += 2) {
          uint16_t v = uint16_t(get16(s + i) ^ 0x8000u);
          *o++ = uint8_t(v >> 8);
          *o++ = uint8_t(v);
        }
        break;
      case FieldType::Long:
      case FieldType::LongArray:
        for (uint32_t i = 0; i + 4 <= fd.width; i += 4) {
          uint32_t v = get32(s + i) ^ 0x80000000u;
          *o++ = uint8_t(v >> 24);
          *o++ = uint8_t(v >> 16);
          *o++ = uint8_t(v >> 8);
          *o++ = uint8_t(v);
        }
        break;
    }
  }
  putEntryRecno(out + valueLength, recno);
}

std::vector<uint8_t> sortEntries(std::vector<uint8_t>& entries, uint32_t es) {
  size_t n = entries.size() / es;
  // Sort on the first eight bytes as a number, the rest only on ties.
  struct Item {
    uint64_t pre;
    uint32_t idx;
  };
  const uint8_t* base = entries.data();
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b[8] = {};
    std::memcpy(b, base + i * es, std::min<uint32_t>(8, es));
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v = v << 8 | b[j];
    items[i] = {v, uint32_t(i)};
  }
  const uint32_t restAt = std::min<uint32_t>(8, es), rest = es - restAt;
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.pre != b.pre) return a.pre < b.pre;
    return std::memcmp(base + size_t(a.idx) * es + restAt, base + size_t(b.idx) * es + restAt, rest) < 0;
  });
  std::vector<uint8_t> sorted(entries.size());
  for (size_t i = 0; i < n; ++i) std::memcpy(&sorted[i * es], base + size_t(items[i].idx) * es, es);
  std::vector<uint8_t>().swap(entries);
  return sorted;
}

}  // namespace kivo::store
