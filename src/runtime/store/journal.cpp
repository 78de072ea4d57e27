#include "runtime/store/journal.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "runtime/store/format.h"
#include "runtime/store/keyfile.h"
#include "runtime/store/store.h"

namespace kivo::store {

using namespace fmt;

namespace {
size_t padded(size_t n) { return (n + 7) & ~size_t(7); }
}  // namespace

std::string journalName(const std::string& fileName) { return fileName + ".JNL"; }

const std::array<uint8_t, 16>& bootId() {
  static std::array<uint8_t, 16> id = [] {
    std::array<uint8_t, 16> a{};
    std::ifstream f("/proc/sys/kernel/random/boot_id");
    std::string s;
    std::getline(f, s);
    for (size_t i = 0; i < s.size() && i < 16 * 2 + 4; ++i) a[i % 16] ^= uint8_t(s[i] + i);
    return a;
  }();
  return id;
}

void JournalRecord::begin() {
  buf_.assign(jnl::kHead, 0);
  regions_ = 0;
}

void JournalRecord::addRegion(uint8_t file, uint64_t offset, const void* p, size_t n) {
  size_t at = buf_.size();
  buf_.resize(at + jnl::kRegionHead + padded(n), 0);
  buf_[at + jnl::kRegionFileAt] = file;
  put32(&buf_[at + jnl::kRegionLengthAt], uint32_t(n));
  put64(&buf_[at + jnl::kRegionOffsetAt], offset);
  std::memcpy(&buf_[at + jnl::kRegionHead], p, n);
  ++regions_;
}

void JournalRecord::seal(uint64_t gen) {
  put32(&buf_[jnl::kMagicAt], jnl::kMagic);
  size_t len = buf_.size() + jnl::kTrail;
  put32(&buf_[jnl::kLengthAt], uint32_t(len));
  put64(&buf_[jnl::kCounterAt], gen);
  std::memcpy(&buf_[jnl::kBootIdAt], bootId().data(), 16);
  put32(&buf_[jnl::kRegionCountAt], regions_);
  uint64_t sum = checksum(buf_.data(), buf_.size());
  buf_.resize(len);
  uint8_t* t = &buf_[len - jnl::kTrail];
  put64(t + jnl::kTrailChecksumAt, sum);
  put32(t + jnl::kTrailLengthAt, uint32_t(len));
  put32(t + jnl::kTrailMagicAt, jnl::kMagic);
}

bool journalRecordSound(const uint8_t* b, size_t len) {
  if (len < jnl::kHead + jnl::kTrail || get32(b + jnl::kMagicAt) != jnl::kMagic ||
      get32(b + jnl::kLengthAt) != len)
    return false;
  const uint8_t* t = b + len - jnl::kTrail;
  if (get32(t + jnl::kTrailLengthAt) != len || get32(t + jnl::kTrailMagicAt) != jnl::kMagic) return false;
  if (get64(t + jnl::kTrailChecksumAt) != checksum(b, len - jnl::kTrail)) return false;
  size_t at = jnl::kHead, end = len - jnl::kTrail;
  for (uint32_t i = 0, n = get32(b + jnl::kRegionCountAt); i < n; ++i) {
    if (at + jnl::kRegionHead > end) return false;
    size_t sz = padded(get32(b + at + jnl::kRegionLengthAt));
    if (b[at + jnl::kRegionFileAt] > jnl::kFileMemo || sz > end - at - jnl::kRegionHead) return false;
    at += jnl::kRegionHead + sz;
  }
  return at == end;
}

uint32_t journalRecordLength(const uint8_t* b) { return get32(b + jnl::kLengthAt); }
uint64_t journalRecordCounter(const uint8_t* b) { return get64(b + jnl::kCounterAt); }
bool journalRecordFromThisBoot(const uint8_t* b) {
  return std::memcmp(b + jnl::kBootIdAt, bootId().data(), 16) == 0;
}

std::vector<JournalRegion> journalRegions(const uint8_t* b) {
  std::vector<JournalRegion> out;
  size_t at = jnl::kHead;
  for (uint32_t i = 0, n = get32(b + jnl::kRegionCountAt); i < n; ++i) {
    uint32_t sz = get32(b + at + jnl::kRegionLengthAt);
    out.push_back({b[at + jnl::kRegionFileAt], get64(b + at + jnl::kRegionOffsetAt), b + at + jnl::kRegionHead, sz});
    at += jnl::kRegionHead + padded(sz);
  }
  return out;
}

// ---- the file ----------------------------------------------------------------

void JournalFile::fault(const char* what) const {
  throw StoreFault{kIoError, "DISK ERROR: " + name_ + ": " + what + ": " + std::strerror(errno)};
}

void JournalFile::open(Io& io, const std::filesystem::path& p, bool fresh) {
  close();
  io_ = &io;
  fd_ = io_->open(p, true, fresh);
  if (fd_ < 0 || (fresh && !io_->fullSync(fd_))) fault(fresh ? "create" : "open");
}

void JournalFile::close() {
  if (fd_ >= 0) io_->close(fd_);
  fd_ = -1;
}

uint64_t JournalFile::size() {
  int64_t n = io_->size(fd_);
  if (n < 0) fault("size");
  return uint64_t(n);
}

void JournalFile::append(uint64_t at, const JournalRecord& r, bool sync) {
  const std::vector<uint8_t>& b = r.bytes();
  if (!io_->write(fd_, at, b.data(), b.size())) fault("write");
  if (sync) this->sync();
}

void JournalFile::sync() {
  if (!io_->sync(fd_)) fault("sync");
}

void JournalFile::truncate(uint64_t n) {
  if (!io_->truncate(fd_, n)) fault("truncate");
}

void JournalFile::empty() {
  truncate(0);
  if (!io_->fullSync(fd_)) fault("sync");
}

uint64_t JournalFile::forEachRecord(const std::function<void(const uint8_t*)>& fn) {
  uint64_t n = size();
  std::vector<uint8_t> all(static_cast<size_t>(n));
  if (n > 0 && io_->read(fd_, 0, all.data(), all.size()) != long(n)) fault("read");
  uint64_t at = 0, prevGen = 0;
  bool firstRec = true;
  while (at + jnl::kHead + jnl::kTrail <= n) {
    const uint8_t* b = &all[at];
    uint32_t len = journalRecordLength(b);
    if (len > n - at || !journalRecordSound(b, len)) break;
    uint64_t g = journalRecordCounter(b);
    if (!firstRec && g != prevGen + 1) break;
    fn(b);
    prevGen = g;
    firstRec = false;
    at += len;
  }
  return at;
}

bool JournalFile::lastRecord(std::vector<uint8_t>& out) {
  uint64_t n = size();
  if (n < jnl::kHead + jnl::kTrail) return false;
  uint8_t t[jnl::kTrail];
  if (io_->read(fd_, n - jnl::kTrail, t, jnl::kTrail) != long(jnl::kTrail)) return false;
  uint32_t len = fmt::get32(t + jnl::kTrailLengthAt);
  if (fmt::get32(t + jnl::kTrailMagicAt) != jnl::kMagic || len > n || len < jnl::kHead + jnl::kTrail) return false;
  out.resize(len);
  return io_->read(fd_, n - len, out.data(), len) == long(len) && journalRecordSound(out.data(), len);
}

}  // namespace kivo::store
