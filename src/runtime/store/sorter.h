// Key entries sorted in a bounded amount of memory (BUILD and the end of a
// bulk write): they are gathered up to a budget, sorted, and each full
// gathering written as a sorted run to a scratch file beside the data file;
// reading them back merges the runs.  A file whose entries fit in the budget
// is sorted in memory and writes nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/store/io.h"

namespace kivo::store {

class EntrySorter {
 public:
  // name: the key file's, for messages; folder: where the scratch file goes
  // (removed from the folder as soon as it is made, so that nothing is left
  // after a crash).  Throws StoreFault on I/O error.
  EntrySorter(Io& io, std::filesystem::path folder, std::string name, uint32_t entrySize, size_t budget);
  ~EntrySorter();
  EntrySorter(const EntrySorter&) = delete;
  EntrySorter& operator=(const EntrySorter&) = delete;

  // Room for about n entries (within the budget), before the first add.
  void expect(size_t n);
  void add(const uint8_t* entry);
  // After the last add: the entries in rising order, one at a time (true
  // with the next at out; false after the last).
  bool next(uint8_t* out);
  uint32_t entrySize() const { return es_; }

 private:
  struct Run {
    uint64_t at = 0;       // in the scratch file
    uint64_t left = 0;     // entries not yet read into buf
    std::vector<uint8_t> buf;
    size_t pos = 0;        // of the next entry in buf
  };
  void spill();
  void startMerge();
  bool refill(Run& r);
  [[noreturn]] void ioFault(const char* what) const;

  Io& io_;
  std::filesystem::path folder_;
  std::string name_;
  uint32_t es_;
  size_t budget_;
  std::vector<uint8_t> gathered_;
  int fd_ = -1;
  uint64_t end_ = 0;  // of the scratch file
  std::vector<Run> runs_;
  bool merging_ = false;
  std::vector<size_t> heap_;  // runs with entries left, smallest first
};

// The memory the entries of one BUILD may take while sorted (all its keys
// together).  Tests only: a small budget makes every sort go through runs;
// 0 restores the standing one.
size_t sortBudget();
void setSortBudget(size_t bytes);

}  // namespace kivo::store
