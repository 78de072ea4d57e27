/*
 * Builds key entries, each an encoded key value followed by its record number, and sorts packed
 * arrays of them by their bytes. It also condenses a key's declaration into one hash and tells
 * whether two record images differ in a key's fields. No state is kept between calls.
 */
#include "runtime/store/entry.h"

#include <algorithm>
#include <cstring>

#include "runtime/store/format.h"

namespace kivo::store {

using namespace fmt;

namespace {
uint64_t hashBytes(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}
}  // namespace

uint64_t keyDeclarationHash(const FileDecl& d, const KeyDecl& kd) {
  // Each call continues from the last hash, so the order of the components counts too; numbers are
  // hashed as they lie in memory.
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
  // out needs room for valueLength + 4 bytes.
  encodeKeyValue(d, kd, rec, out);
  putEntryRecno(out + valueLength, recno);
}

bool componentsDiffer(const FileDecl& d, const KeyDecl& kd, const uint8_t* a, const uint8_t* b) {
  return componentsDiffer(d, kd, a, b, 0, d.recordSize);
}

bool componentsDiffer(const FileDecl& d, const KeyDecl& kd, const uint8_t* a, const uint8_t* b, size_t from,
                      size_t to) {
  for (int ci : kd.components) {
    const FieldDecl& fd = d.fields[size_t(ci)];
    // The range is half-open: a field at 10 of width 4 is skipped for to = 10 or from = 14, but
    // from = 13 compares all four bytes.
    if (fd.offset >= to || fd.offset + fd.width <= from) continue;
    if (std::memcmp(a + fd.offset, b + fd.offset, fd.width) != 0) return true;
  }
  return false;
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
    // First byte highest, so number order is byte order; entries under eight bytes are zero-padded
    // and leave rest 0.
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
  // Empties the caller's array; base points into it, so this follows the last copy.
  std::vector<uint8_t>().swap(entries);
  return sorted;
}

}  // namespace kivo::store
