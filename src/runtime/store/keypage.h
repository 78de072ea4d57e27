// The layout of a key file's node pages (FORMAT.md, NAME.Knn), shared by the
// tree's code: keyfile.cpp (one change at a time, reads), keybatch.cpp (a
// group's changes page by page) and keybuild.cpp (a whole tree, for BUILD).  Not for use elsewhere.
#pragma once
#include <cstdint>

#include "runtime/store/format.h"
#include "runtime/store/keyfile.h"

namespace kivo::store::keypage {

constexpr uint32_t PS = KeyFile::kPageSize;
constexpr uint32_t kData = 16;  // node contents start here
constexpr uint8_t kFree = 0, kLeaf = 1, kInner = 2, kHeader = 'H';
// Every page: its type at kTypeAt.  Node pages: the entry or child count,
// and (free pages) the next free page.
constexpr uint32_t kTypeAt = 8;
constexpr uint32_t kCountOfNodeAt = 10, kNextFreeAt = 12;

inline uint16_t cnt(const uint8_t* pg) { return fmt::get16(pg + kCountOfNodeAt); }
inline void setCnt(uint8_t* pg, uint32_t n) { fmt::put16(pg + kCountOfNodeAt, uint16_t(n)); }
// Every page starts with the checksum of the rest of it.
constexpr uint32_t kSummedFrom = 8;
inline void seal(uint8_t* pg) { fmt::put64(pg, fmt::checksum(pg + kSummedFrom, PS - kSummedFrom)); }
inline bool sealed(const uint8_t* pg) { return fmt::get64(pg) == fmt::checksum(pg + kSummedFrom, PS - kSummedFrom); }

// Number of the first n entries (at base, stride es) that are <= x.
uint32_t countLe(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x);
// Number of the first n entries that are < x.
uint32_t countLt(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x);
// The same for an x expected near the start: entries 1, 2, 4, 8 ... are
// looked at until one is not below x, then the last stretch is halved (a
// leaf merged with a batch of changes meets them a few entries apart).
uint32_t countLtNear(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x);

}  // namespace kivo::store::keypage

// Node layout, inside KeyFile's members (they use esize_ and innerCap_): a
// leaf holds cnt entries from kData; an inner node holds cnt child page
// numbers from kData and cnt-1 separators after innerCap_ slots for
// children.  Separator i is a lower bound of child i+1's entries and above
// every entry of child i.
#define LEAF(pg, i) ((pg) + kData + size_t(i) * esize_)
#define CHILD(pg, i) fmt::get32((pg) + kData + size_t(i) * 4)
#define SETCHILD(pg, i, v) fmt::put32((pg) + kData + size_t(i) * 4, (v))
#define SEP(pg, i) ((pg) + kData + size_t(innerCap_) * 4 + size_t(i) * esize_)
