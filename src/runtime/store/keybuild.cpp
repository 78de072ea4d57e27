// A whole key file written from its entries in order (BUILD, and the end of
// a bulk write): leaves filled to the brim, the inner levels over them, the
// header last.
#include <algorithm>
#include <cstring>

#include "runtime/store/keyfile.h"
#include "runtime/store/keypage.h"

namespace kivo::store {

using namespace keypage;

namespace {
constexpr size_t kBatchPages = 64;  // pages written together
}  // namespace

void KeyFile::build(const std::filesystem::path& p, const uint8_t* sorted, size_t n, uint64_t gen) {
  size_t at = 0;
  build(p, [&](uint8_t* out) {
    if (at == n) return false;
    std::memcpy(out, sorted + at++ * esize_, esize_);
    return true;
  }, gen);
}

void KeyFile::build(const std::filesystem::path& p, const EntrySource& next, uint64_t gen) {
  close();
  // Rewritten in place and cut to size afterwards (emptying it first would
  // make the file system flush it at once).
  fd_ = io_.open(p, true, false);
  if (fd_ < 0) ioFault("create");
  // Pages go out in order, a batch at a time, from page 1.
  std::vector<uint8_t> batch;
  uint32_t batchFirst = 1, pages = 1;
  auto flushBatch = [&] {
    if (!batch.empty() && !io_.write(fd_, uint64_t(batchFirst) * PS, batch.data(), batch.size())) ioFault("write");
    batch.clear();
    batchFirst = pages;
  };
  auto emit = [&](std::vector<uint8_t>& pg) {
    seal(pg.data());
    batch.insert(batch.end(), pg.begin(), pg.end());
    ++pages;
    if (batch.size() >= kBatchPages * PS) flushBatch();
  };
  // The nodes of the level being made: their pages and first entries.
  std::vector<uint32_t> level;
  std::vector<uint8_t> firsts;
  std::vector<uint8_t> pg(PS);
  size_t count = 0;
  for (bool more = true; more;) {
    std::fill(pg.begin(), pg.end(), 0);
    pg[kTypeAt] = kLeaf;
    uint32_t take = 0;
    while (take < leafCap_ && (more = next(LEAF(pg.data(), take)))) ++take;
    if (take == 0 && !level.empty()) break;  // an empty file has one empty leaf
    setCnt(pg.data(), take);
    level.push_back(pages);
    firsts.insert(firsts.end(), LEAF(pg.data(), 0), LEAF(pg.data(), 0) + esize_);
    count += take;
    emit(pg);
  }
  while (level.size() > 1) {
    std::vector<uint32_t> up;
    std::vector<uint8_t> upFirsts;
    for (size_t i = 0; i < level.size();) {
      size_t take = std::min<size_t>(innerCap_, level.size() - i);
      if (level.size() - i - take == 1) --take;  // never leave a lone child for the last node
      std::fill(pg.begin(), pg.end(), 0);
      pg[kTypeAt] = kInner;
      setCnt(pg.data(), uint32_t(take));
      for (size_t j = 0; j < take; ++j) {
        SETCHILD(pg.data(), j, level[i + j]);
        if (j > 0) std::memcpy(SEP(pg.data(), j - 1), &firsts[(i + j) * esize_], esize_);
      }
      up.push_back(pages);
      upFirsts.insert(upFirsts.end(), &firsts[i * esize_], &firsts[i * esize_] + esize_);
      emit(pg);
      i += take;
    }
    level.swap(up);
    firsts.swap(upFirsts);
  }
  flushBatch();
  root_ = level[0];
  pages_ = pages;
  freeHead_ = 0;
  count_ = uint32_t(count);
  stamp_ = gen;
  // Pages are read again when a statement needs them.
  cache_.clear();
  ++changes_;
  cache_.resize(pages_);
  dirtyFlag_.assign(pages_, 0);
  dirty_.clear();
  headerDirty_ = false;
  std::vector<uint8_t> h = headerPage();
  if (!io_.write(fd_, 0, h.data(), PS)) ioFault("write");
  const uint64_t size = uint64_t(pages_) * PS;
  if (io_.size(fd_) > int64_t(size) && !io_.truncate(fd_, size)) ioFault("truncate");
}

}  // namespace kivo::store
