// The records a streamed group staged, by record number: an open-addressing
// table over a power of two (record number 0, which no record has, marks a
// free place) giving each record its place in the order of staging, and
// the record numbers in that order, and a bit per record number telling
// whether it was staged at all: most look-ups are of records a pass is
// about to read, not staged, and the bits answer them from a few cache
// lines.  A group stages a record for each statement; a general hash map
// cost more than the statement's own work.
#pragma once
#include <cstdint>
#include <vector>

namespace kivo::store {

class StagedIndex {
 public:
  static constexpr uint32_t kNone = ~0u;

  // The place (0, 1, ... in the order of staging) of record r, or kNone.
  uint32_t find(uint32_t r) const {
    if (r / 64 >= staged_.size() || !((staged_[r / 64] >> (r % 64)) & 1)) return kNone;
    for (size_t i = home(r);; i = (i + 1) & mask()) {
      if (table_[i].r == r) return table_[i].place;
      if (table_[i].r == 0) return kNone;
    }
  }
  // The place of record r (not 0); a record not staged yet takes the next
  // place, and *fresh says so.
  uint32_t add(uint32_t r, bool* fresh) {
    if ((records_.size() + 1) * 2 > table_.size()) grow();
    for (size_t i = home(r);; i = (i + 1) & mask()) {
      Slot& s = table_[i];
      *fresh = s.r == 0;
      if (s.r == 0) {
        s = {r, uint32_t(records_.size())};
        records_.push_back(r);
        if (r / 64 >= staged_.size()) staged_.resize(r / 64 + 1, 0);
        staged_[r / 64] |= uint64_t(1) << (r % 64);
      }
      if (s.r == r) return s.place;
    }
  }
  // The record numbers in the order they were staged.
  const std::vector<uint32_t>& records() const { return records_; }
  size_t size() const { return records_.size(); }
  void clear() {
    table_.clear();
    records_.clear();
    staged_.clear();
  }

 private:
  struct Slot {
    uint32_t r = 0, place = 0;
  };
  size_t mask() const { return table_.size() - 1; }
  // Sixteen neighbouring record numbers share a home stretch, in order (a
  // pass stages and a commit looks up records in rising order: the same
  // cache lines); the stretches are scattered over the table.
  size_t home(uint32_t r) const {
    const uint64_t stretch = (uint64_t(r >> 4) * 0x9E3779B97F4A7C15ull) >> 32;
    return size_t((stretch << 4) | (r & 15u)) & mask();
  }
  void grow() {
    std::vector<Slot> old(table_.empty() ? 64 : table_.size() * 2);
    old.swap(table_);
    for (const Slot& s : old) {
      if (s.r == 0) continue;
      size_t i = home(s.r);
      while (table_[i].r != 0) i = (i + 1) & mask();
      table_[i] = s;
    }
  }
  std::vector<Slot> table_;
  std::vector<uint32_t> records_;
  std::vector<uint64_t> staged_;
};

}  // namespace kivo::store
