#include "runtime/store/journal.h"

#include <algorithm>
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

void JournalRecord::seal(uint64_t gen, uint64_t fileId, uint32_t lap) {
  put32(&buf_[jnl::kMagicAt], jnl::kMagic);
  size_t len = buf_.size() + jnl::kTrail;
  put32(&buf_[jnl::kLengthAt], uint32_t(len));
  put64(&buf_[jnl::kCounterAt], gen);
  std::memcpy(&buf_[jnl::kBootIdAt], bootId().data(), 16);
  put32(&buf_[jnl::kRegionCountAt], regions_);
  put32(&buf_[jnl::kLapAt], lap);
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
  return m == jnl::kMagic || m == jnl::kMagicV2 ? jnl::kHead : m == jnl::kMagicV1 ? jnl::kHeadV1 : 0;
}
bool earlierMagic(uint32_t m) { return m == jnl::kMagicV2 || m == jnl::kMagicV1; }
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
uint32_t journalRecordLap(const uint8_t* b) {
  return get32(b + jnl::kMagicAt) == jnl::kMagic ? get32(b + jnl::kLapAt) : 0;
}

std::array<uint8_t, jnl::kSlotUsed> journalSlot(uint32_t lap, uint64_t gen, uint64_t fileId) {
  std::array<uint8_t, jnl::kSlotUsed> s{};
  put32(&s[0], jnl::kHeadMagic);
  put32(&s[jnl::kSlotLapAt], lap);
  put64(&s[jnl::kSlotCounterAt], gen);
  put64(&s[jnl::kSlotFileIdAt], fileId);
  put64(&s[jnl::kSlotChecksumAt], checksum(s.data(), jnl::kSlotChecksumAt));
  return s;
}

JournalHead journalHead(const uint8_t* b, size_t n) {
  JournalHead h;
  if (n == 0) return h;
  if (n >= 4 && earlierMagic(get32(b))) {
    h.layout = JournalLayout::Appended;
    return h;
  }
  h.layout = JournalLayout::NoHead;
  for (int i = 0; i < 2; ++i) {
    const uint8_t* s = b + size_t(i) * jnl::kSlotSize;
    if (n < size_t(i) * jnl::kSlotSize + jnl::kSlotUsed || get32(s) != jnl::kHeadMagic ||
        get64(s + jnl::kSlotChecksumAt) != checksum(s, jnl::kSlotChecksumAt))
      continue;
    uint32_t lap = get32(s + jnl::kSlotLapAt);
    if (h.layout == JournalLayout::Laps && lap <= h.lap) continue;
    h.layout = JournalLayout::Laps;
    h.lap = lap;
    h.slot = i;
  }
  return h;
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
  s.head = journalHead(b, n);
  const bool laps = s.head.layout != JournalLayout::Appended;
  const size_t start = laps ? jnl::kRecordsAt : 0;
  // A record that counts: sound, of the layout's kind, and in the present
  // layout of the current lap (none counts when no slot names one).
  auto counts = [&](size_t at) {
    if (at > n || n - at < jnl::kHeadV1 + jnl::kTrail) return false;
    uint32_t m = get32(b + at + jnl::kMagicAt);
    if (laps ? (m != jnl::kMagic || s.head.layout != JournalLayout::Laps ||
                get32(b + at + jnl::kLapAt) != s.head.lap)
             : !earlierMagic(m))
      return false;
    uint32_t len = journalRecordLength(b + at);
    return len <= n - at && journalRecordSound(b + at, len);
  };
  size_t at = start;
  uint64_t prevGen = 0;
  while (counts(at)) {
    uint64_t g = journalRecordCounter(b + at);
    if (!s.records.empty() && g != prevGen + 1) break;
    if (!journalRecordFromThisBoot(b + at)) s.foreignBoot = true;
    s.records.push_back(at);
    prevGen = g;
    at += journalRecordLength(b + at);
  }
  s.soundEnd = at;
  if (at >= n) return s;
  // What follows is a torn tail (or, reusing blocks, zeros and older laps)
  // only when no record that counts comes after it: records are written
  // whole one after the other, each a multiple of 8 bytes long.  One there
  // (or this one, sound but out of sequence) means damage in the middle.
  // Without a sound head slot every sound record of the present kind is
  // taken for such a one: nothing tells its lap.
  auto later = [&](size_t q) {
    if (s.head.layout != JournalLayout::NoHead) return counts(q);
    if (n - q < jnl::kHeadV1 + jnl::kTrail || get32(b + q) != jnl::kMagic) return false;
    uint32_t len = journalRecordLength(b + q);
    return len <= n - q && journalRecordSound(b + q, len);
  };
  s.end = laps ? JournalScan::End::Clean : JournalScan::End::TornTail;
  for (size_t q = at; q + 8 <= n;) {
    if (!later(q)) {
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

void JournalFile::open(Io& io, const std::filesystem::path& p, bool fresh, uint64_t gen, uint64_t fileId,
                       bool sync) {
  close();
  io_ = &io;
  fd_ = io_->open(p, true, fresh);
  if (fd_ < 0) fault(fresh ? "create" : "open");
  size_ = size();
  if (fresh) beginLap(gen, fileId, sync);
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
  if (at + b.size() > size_) size_ = size();
  bool written;
  if (at + b.size() > size_) {
    // Past the end: the zeros up to the next step go with it, so that the
    // next records overwrite blocks the file has.
    std::vector<uint8_t> grown(b);
    grown.resize(size_t((at + b.size() + jnl::kGrowStep - 1) / jnl::kGrowStep * jnl::kGrowStep - at), 0);
    written = io_->write(fd_, at, grown.data(), grown.size());
    if (written) size_ = at + grown.size();
  } else {
    written = io_->write(fd_, at, b.data(), b.size());
  }
  if (written && (!sync || io_->sync(fd_))) return;
  const char* what = written ? "sync" : "write";
  int e = errno;
  // A write that failed left its record without its last bytes: at worst a
  // torn record, which never counts, and which the next writer overwrites
  // when it cannot be cut off here.  A record written whole whose sync
  // failed counts as not written only once the cut is on disk.  The cut
  // takes what lies after the record too (zeros, older laps: no part of the
  // journal), and so frees that room.
  const bool cut = io_->truncate(fd_, at) && io_->fullSync(fd_);
  size_ = at;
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
  size_ = n;
}

JournalHead JournalFile::readHead() {
  uint8_t h[jnl::kSlotSize + jnl::kSlotUsed];
  long n = io_->read(fd_, 0, h, sizeof h);
  if (n < 0) fault("read");
  return journalHead(h, size_t(n));
}

uint32_t JournalFile::beginLap(uint64_t gen, uint64_t fileId, bool sync) {
  JournalHead h = readHead();
  if (h.layout != JournalLayout::Laps) {
    // Its records are applied and synced: cut to nothing first, so that no
    // crash can leave them beside a head block that half covers them.
    if (size() > 0) {
      truncate(0);
      if (!io_->fullSync(fd_)) fault("sync");
    }
    std::vector<uint8_t> block(jnl::kRecordsAt, 0);
    std::array<uint8_t, jnl::kSlotUsed> s = journalSlot(1, gen, fileId);
    std::memcpy(block.data(), s.data(), s.size());
    if (!io_->write(fd_, 0, block.data(), block.size())) fault("write");
    if (sync && !io_->fullSync(fd_)) fault("sync");
    size_ = block.size();
    return 1;
  }
  const uint32_t lap = h.lap + 1;
  std::array<uint8_t, jnl::kSlotUsed> s = journalSlot(lap, gen, fileId);
  const bool cut = size() > jnl::kKeepBytes;
  if (cut) truncate(jnl::kKeepBytes);
  if (!io_->write(fd_, uint64_t(1 - h.slot) * jnl::kSlotSize, s.data(), s.size())) fault("write");
  if (!(cut ? io_->fullSync(fd_) : io_->sync(fd_))) fault("sync");
  return lap;
}

bool JournalFile::recordAt(uint64_t at, uint32_t lap, uint64_t gen) {
  uint8_t h[jnl::kHead];
  if (io_->read(fd_, at, h, sizeof h) != long(sizeof h)) return false;
  return get32(h + jnl::kMagicAt) == jnl::kMagic && get32(h + jnl::kLapAt) == lap &&
         get64(h + jnl::kCounterAt) == gen;
}

std::vector<uint8_t> JournalFile::readAll() {
  uint64_t n = size();
  std::vector<uint8_t> all(static_cast<size_t>(n));
  if (n > 0 && io_->read(fd_, 0, all.data(), all.size()) != long(n)) fault("read");
  return all;
}

bool JournalFile::mayHoldRecords() {
  JournalHead h = readHead();
  if (h.layout != JournalLayout::Laps) return h.layout != JournalLayout::Empty;
  uint8_t r[jnl::kHead];
  long n = io_->read(fd_, jnl::kRecordsAt, r, sizeof r);
  if (n < 0) fault("read");
  return n == long(sizeof r) && get32(r + jnl::kMagicAt) == jnl::kMagic && get32(r + jnl::kLapAt) == h.lap;
}

}  // namespace kivo::store
