// Key entries (FORMAT.md, NAME.Knn): a key's value in comparable form
// (ondisk.h) followed by the record number, big-endian, so that comparing
// whole entries byte by byte gives the order (key value, record number).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/store/ondisk.h"

namespace kivo::store {

// A hash of what the key's entries depend on: record length, uniqueness and
// each component's type, offset and width.  A key file made for another
// declaration carries another hash.
uint64_t keyDeclarationHash(const FileDecl& d, const KeyDecl& kd);

// Writes the entry of key kd for record rec (number recno) at out: the
// valueLength = keyValueLength(d, kd) bytes of its value, then the record
// number.
void encodeEntry(const FileDecl& d, const KeyDecl& kd, uint32_t valueLength, const uint8_t* rec,
                 uint32_t recno, uint8_t* out);

// Whether records a and b differ in any byte of key kd's components: only
// then can their entries differ, so a write that changes none of them leaves
// the key alone without encoding either entry.
bool componentsDiffer(const FileDecl& d, const KeyDecl& kd, const uint8_t* a, const uint8_t* b);
// The same for records known to agree outside bytes [from, to): only the
// components that reach into that stretch are compared.
bool componentsDiffer(const FileDecl& d, const KeyDecl& kd, const uint8_t* a, const uint8_t* b, size_t from,
                      size_t to);

inline void putEntryRecno(uint8_t* p, uint32_t r) {
  p[0] = uint8_t(r >> 24); p[1] = uint8_t(r >> 16); p[2] = uint8_t(r >> 8); p[3] = uint8_t(r);
}
inline uint32_t entryRecno(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Sorts n entries of entrySize bytes laid end to end; the result replaces
// `entries` (which is emptied).
std::vector<uint8_t> sortEntries(std::vector<uint8_t>& entries, uint32_t entrySize);

}  // namespace kivo::store
