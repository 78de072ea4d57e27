/*
 * Sorts fixed-size entries by their raw bytes, spilling to disk when memory runs short. Entries
 * gather in one buffer; when the next would pass the budget, the buffer is sorted and appended to
 * a scratch file as a run. The first call for output ends the gathering: the runs and what is
 * still in memory are merged through a heap of run indexes, so an entry added later would not come
 * out.
 */
#include "runtime/store/sorter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/plainfile.h"
#include "runtime/store/entry.h"
#include "runtime/store/keyfile.h"
#include "runtime/store/store.h"

namespace kivo::store {

namespace {
constexpr size_t kStandingBudget = 16u << 20;
constexpr size_t kReadPiece = 64u << 10;  // of a run, read back at a time
size_t g_budget = 0;
}  // namespace

size_t sortBudget() { return g_budget ? g_budget : kStandingBudget; }
void setSortBudget(size_t bytes) { g_budget = bytes; }

// The budget is raised to sixteen entries if smaller, so a spill always has something to write.
EntrySorter::EntrySorter(Io& io, std::filesystem::path folder, std::string name, uint32_t entrySize, size_t budget)
    : io_(io), folder_(std::move(folder)), name_(std::move(name)), es_(entrySize),
      budget_(std::max<size_t>(budget, size_t(entrySize) * 16)) {}

EntrySorter::~EntrySorter() {
  if (fd_ >= 0) io_.close(fd_);
}

void EntrySorter::ioFault(const char* what) const {
  throw StoreFault{kIoError, "DISK ERROR: " + name_ + ": sort: " + what + ": " + systemMessage(errno)};
}

void EntrySorter::expect(size_t n) { gathered_.reserve(std::min(budget_, n * es_)); }

void EntrySorter::add(const uint8_t* e) {
  if (gathered_.size() + es_ > budget_) spill();
  gathered_.insert(gathered_.end(), e, e + es_);
}

void EntrySorter::spill() {
  // The file is made at the first spill and unlinked while open; its data lasts until the
  // descriptor is closed.
  if (fd_ < 0) {
    const std::filesystem::path p = folder_ / (".kivo-sort-" + name_ + "-" + std::to_string(::getpid()));
    fd_ = io_.open(p, true, true);
    if (fd_ < 0) ioFault("create");
    ::unlink(p.c_str());
  }
  std::vector<uint8_t> sorted = sortEntries(gathered_, es_);
  if (!io_.write(fd_, end_, sorted.data(), sorted.size())) ioFault("write");
  Run r;
  r.at = end_;
  r.left = sorted.size() / es_;
  runs_.push_back(std::move(r));
  end_ += sorted.size();
  gathered_.reserve(budget_);
}

bool EntrySorter::refill(Run& r) {
  if (r.pos < r.buf.size()) return true;
  if (r.left == 0) return false;
  // Whole entries only, and at least one: with 20-byte entries a piece is 3276 entries, 65520
  // bytes.
  const uint64_t n = std::min<uint64_t>(r.left, std::max<size_t>(1, kReadPiece / es_));
  r.buf.resize(size_t(n) * es_);
  const long got = io_.read(fd_, r.at, r.buf.data(), r.buf.size());
  if (got < 0) ioFault("read");
  if (got != long(r.buf.size())) {
    // A short read sets no errno, and ioFault builds its text from it.
    errno = EIO;
    ioFault("read");
  }
  r.at += r.buf.size();
  r.left -= n;
  r.pos = 0;
  return true;
}

void EntrySorter::startMerge() {
  merging_ = true;
  // What is still gathered is the last run, kept in memory.
  Run last;
  // Its left stays 0, so refill never goes to the file for it.
  last.buf = sortEntries(gathered_, es_);
  runs_.push_back(std::move(last));
  // Standard heaps put the largest first; the reversed comparison brings the smallest to the
  // front.
  auto greater = [&](size_t a, size_t b) {
    return std::memcmp(&runs_[a].buf[runs_[a].pos], &runs_[b].buf[runs_[b].pos], es_) > 0;
  };
  for (size_t i = 0; i < runs_.size(); ++i)
    if (refill(runs_[i])) heap_.push_back(i);
  std::make_heap(heap_.begin(), heap_.end(), greater);
}

bool EntrySorter::next(uint8_t* out) {
  if (!merging_) startMerge();
  if (heap_.empty()) return false;
  auto greater = [&](size_t a, size_t b) {
    return std::memcmp(&runs_[a].buf[runs_[a].pos], &runs_[b].buf[runs_[b].pos], es_) > 0;
  };
  // The run leaves the heap before its position moves, since the comparison reads that position.
  std::pop_heap(heap_.begin(), heap_.end(), greater);
  Run& r = runs_[heap_.back()];
  std::memcpy(out, &r.buf[r.pos], es_);
  r.pos += es_;
  if (refill(r)) std::push_heap(heap_.begin(), heap_.end(), greater);
  else heap_.pop_back();
  return true;
}

}  // namespace kivo::store
