#include "runtime/store/journal.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "runtime/base/plainfile.h"
#include "runtime/store/format.h"
#include "runtime/store/keyfile.h"
#include "runtime/store/store.h"

namespace kivo::store {

using namespace fmt;

namespace {
size_t padded(size_t n) { return (n + 7) & ~size_t(7); }
}  // namespace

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

void JournalRecord::seal(uint64_t gen, uint64_t fileId) {
  put32(&buf_[jnl::kMagicAt], jnl::kMagic);
  size_t len = buf_.size() + jnl::kTrail;
  put32(&buf_[jnl::kLengthAt], uint32_t(len));
  put64(&buf_[jnl::kCounterAt], gen);
  std::memcpy(&buf_[jnl::kBootIdAt], bootId().data(), 16);
  put32(&buf_[jnl::kRegionCountAt], regions_);
  put64(&buf_[jnl::kFileIdAt], fileId);
  uint64_t sum = checksum(buf_.data(), buf_.size());
  buf_.resize(len);
  uint8_t* t = &buf_[len - jnl::kTrail];
  put64(t + jnl::kTrailChecksumAt, sum);
  put32(t + jnl::kTrailLengthAt, uint32_t(len));
  put32(t + jnl::kTrailMagicAt, jnl::kMagic);
}

namespace {
// Where the regions of a record start: 0 when its magic is not a journal's.
uint32_t headOf(const uint8_t* b) {
  uint32_t m = get32(b + jnl::kMagicAt);
  return m == jnl::kMagic ? jnl::kHead : m == jnl::kMagicV1 ? jnl::kHeadV1 : 0;
}
}  // namespace

bool journalRecordSound(const uint8_t* b, size_t len) {
  if (len < jnl::kHeadV1 + jnl::kTrail) return false;
  uint32_t head = headOf(b);
  if (head == 0 || len < head + jnl::kTrail || get32(b + jnl::kLengthAt) != len) return false;
  const uint8_t* t = b + len - jnl::kTrail;
  if (get32(t + jnl::kTrailLengthAt) != len || get32(t + jnl::kTrailMagicAt) != get32(b + jnl::kMagicAt))
    return false;
  if (get64(t + jnl::kTrailChecksumAt) != checksum(b, len - jnl::kTrail)) return false;
  size_t at = head, end = len - jnl::kTrail;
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
uint64_t journalRecordFileId(const uint8_t* b) {
  return headOf(b) == jnl::kHead ? get64(b + jnl::kFileIdAt) : 0;
}
bool journalRecordFromThisBoot(const uint8_t* b) {
  return std::memcmp(b + jnl::kBootIdAt, bootId().data(), 16) == 0;
}

std::vector<JournalRegion> journalRegions(const uint8_t* b) {
  std::vector<JournalRegion> out;
  size_t at = headOf(b);
  for (uint32_t i = 0, n = get32(b + jnl::kRegionCountAt); i < n; ++i) {
    uint32_t sz = get32(b + at + jnl::kRegionLengthAt);
    out.push_back({b[at + jnl::kRegionFileAt], get64(b + at + jnl::kRegionOffsetAt), b + at + jnl::kRegionHead, sz});
    at += jnl::kRegionHead + padded(sz);
  }
  return out;
}

JournalScan scanJournal(const uint8_t* b, size_t n) {
  JournalScan s;
  auto soundAt = [&](size_t at) {
    if (n - at < jnl::kHeadV1 + jnl::kTrail) return false;
    uint32_t len = journalRecordLength(b + at);
    return len <= n - at && journalRecordSound(b + at, len);
  };
  size_t at = 0;
  uint64_t prevGen = 0;
  while (at < n && soundAt(at)) {
    uint64_t g = journalRecordCounter(b + at);
    if (!s.records.empty() && g != prevGen + 1) break;
    if (!journalRecordFromThisBoot(b + at)) s.foreignBoot = true;
    s.records.push_back(at);
    prevGen = g;
    at += journalRecordLength(b + at);
  }
  s.soundEnd = at;
  if (at == n) return s;
  // What follows is a torn tail only when no sound record comes after it:
  // records are appended whole at the end, each a multiple of 8 bytes long.
  // A sound record there (or this one, sound but out of sequence) means
  // damage in the middle.
  s.end = JournalScan::End::TornTail;
  for (size_t q = at; q + 8 <= n;) {
    if (!soundAt(q)) {
      q += 8;
      continue;
    }
    s.end = JournalScan::End::Damaged;
    s.later.push_back(q);
    q += journalRecordLength(b + q);
  }
  return s;
}

// ---- the file ----------------------------------------------------------------

void JournalFile::fault(const char* what) const {
  throw StoreFault{kIoError, "DISK ERROR: " + name_ + ": " + what + ": " + systemMessage(errno)};
}

void JournalFile::open(Io& io, const std::filesystem::path& p, bool fresh) {
  close();
  io_ = &io;
  fd_ = io_->open(p, true, fresh);
  if (fd_ < 0 || (fresh && !io_->fullSync(fd_))) fault(fresh ? "create" : "open");
}

bool JournalFile::openReadOnly(Io& io, const std::filesystem::path& p) {
  close();
  io_ = &io;
  fd_ = io_->openReadOnly(p);
  if (fd_ >= 0) return true;
  if (errno != ENOENT) fault("open");
  return false;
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
  const bool written = io_->write(fd_, at, b.data(), b.size());
  if (written && (!sync || io_->sync(fd_))) return;
  const char* what = written ? "sync" : "write";
  int e = errno;
  // A write that failed left its record without its last bytes: at worst a
  // torn tail, which never counts, and which the next writer cuts off when
  // it cannot be cut here.  A record written whole whose sync failed counts
  // as not written only once the cut is on disk.
  const bool cut = io_->truncate(fd_, at) && io_->fullSync(fd_);
  errno = e;
  StoreFault sf{kIoError, "DISK ERROR: " + name_ + ": " + what + ": " + systemMessage(errno)};
  sf.uncommitted = !written || cut;
  throw sf;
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

std::vector<uint8_t> JournalFile::readAll() {
  uint64_t n = size();
  std::vector<uint8_t> all(static_cast<size_t>(n));
  if (n > 0 && io_->read(fd_, 0, all.data(), all.size()) != long(n)) fault("read");
  return all;
}

bool JournalFile::lastRecord(std::vector<uint8_t>& out) {
  uint64_t n = size();
  if (n < jnl::kHead + jnl::kTrail) return false;
  uint8_t t[jnl::kTrail];
  if (io_->read(fd_, n - jnl::kTrail, t, jnl::kTrail) != long(jnl::kTrail)) return false;
  uint32_t len = fmt::get32(t + jnl::kTrailLengthAt);
  uint32_t magic = fmt::get32(t + jnl::kTrailMagicAt);
  if ((magic != jnl::kMagic && magic != jnl::kMagicV1) || len > n || len < jnl::kHeadV1 + jnl::kTrail) return false;
  out.resize(len);
  return io_->read(fd_, n - len, out.data(), len) == long(len) && journalRecordSound(out.data(), len);
}

}  // namespace kivo::store
