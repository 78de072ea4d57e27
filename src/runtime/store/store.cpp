// The file statements over a data file, its memo file, its key files and its
// journal.  Layout and recovery rules: FORMAT.md beside this file.
#include "runtime/store/store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>

#include "runtime/base/cp437.h"
#include "runtime/base/error.h"
#include "runtime/store/format.h"
#include "runtime/store/io.h"
#include "runtime/store/keyfile.h"

namespace kivo::store {

using namespace fmt;
namespace fs = std::filesystem;

namespace {

constexpr char kDatMagic[8] = {'K', 'I', 'V', 'O', 'D', 'A', 'T', 0x1A};
constexpr char kMemMagic[8] = {'K', 'I', 'V', 'O', 'M', 'E', 'M', 0x1A};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kDatHeader = 512;  // bytes before slot 1
constexpr uint32_t kMemHeader = 64;
constexpr uint32_t kHeaderUsed = 64;  // bytes of the data header that carry fields
constexpr uint32_t kSeqAt = 64;       // the writers' sequence word (odd while writing)
constexpr uint32_t kSlotHead = 8;     // state, next free
constexpr uint32_t kLive = 1, kDeleted = 2;
constexpr uint32_t kJnlMagic = 0x31524A4B;  // "KJR1"
constexpr uint32_t kJnlHead = 40, kJnlTrail = 16;
constexpr uint64_t kCheckpointBytes = 1u << 20;  // journal size that triggers a checkpoint
constexpr uint64_t kStreamCheckpointBytes = 64u << 20;  // the same under STREAM
enum : uint8_t { kFileDat = 0, kFileMem = 1 };

// The machine's boot id: journal records written before a reboot mean the
// machine went down (power loss), so key pages not yet synced are suspect.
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

uint64_t hashBytes(uint64_t h, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
  return h;
}

std::string base36(int n) {
  const char* d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {d[(n / 36) % 36], d[n % 36]};
}

std::string upperName(std::string s) {
  for (auto& c : s) c = char(cp437::upper(uint8_t(c)));
  return s;
}

void syncDir(const fs::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

struct Header {
  uint32_t recordSize = 0, memoSize = 0, flags = 0, slots = 0, live = 0, freeHead = 0;
  uint64_t gen = 0;
};

// A position bound: before everything, after everything, or at an entry,
// inclusive or not.
struct Bound {
  enum Kind : uint8_t { NegInf, PosInf, At } kind = NegInf;
  bool incl = true;
  std::vector<uint8_t> e;
};

}  // namespace

// ---------------------------------------------------------------------------

struct File::Impl {
  File& f;
  Io* io;
  fs::path dir;
  int dat = -1, mem = -1, jnl = -1;
  bool open = false;
  bool buildOnly = false;  // OPEN reported 46: only BUILD and CLOSE work
  bool streaming = false;
  bool wrote = false;  // a write since the last checkpoint
  Header hdr;
  uint64_t knownGen = 0;
  std::vector<uint32_t> keyLen;  // value bytes of each key (entry adds 4)
  std::vector<uint64_t> keyHash;
  std::vector<std::unique_ptr<KeyFile>> keys;
  int order = 0;  // 0 record order, else key number
  Bound lo, hi;   // NEXT reads from lo, PREVIOUS from hi
  int32_t ptr = 0;
  // Read-only maps of the data and memo files for lock-free reads: a read
  // statement runs without the lock and counts only when the sequence word
  // was even and unchanged around it (no writer was at work meanwhile).
  const uint8_t* dmap = nullptr;
  size_t dmapLen = 0;
  const uint8_t* mmap_ = nullptr;
  size_t mmapLen = 0;
  bool fast = false;
  uint32_t seq = 0;
  // A read goes to these first and into the caller's buffers only when the
  // statement counts.
  std::vector<uint8_t> srec, smemo;
  bool pending = false;
  std::vector<uint8_t> jbuf;  // the journal record being built
  uint32_t jregions = 0;
  uint64_t jat = 0;           // where it goes: found before the statement changes hdr

  explicit Impl(File& file) : f(file), io(&currentIo()) {}

  const FileDecl& d() const { return f.decl_; }
  uint32_t slotSize() const { return kSlotHead + d().recordSize; }
  uint64_t slotOff(uint32_t r) const { return kDatHeader + uint64_t(r - 1) * slotSize(); }
  uint64_t memoOff(uint32_t r) const { return kMemHeader + uint64_t(r - 1) * d().memoSize; }
  std::string datName() const { return d().name + ".DAT"; }
  std::string memName() const { return d().name + ".MEM"; }
  fs::path path(const std::string& ext) const { return dir / (d().name + ext); }
  fs::path keyPath(int n) const { return path(".K" + base36(n)); }

  [[noreturn]] void fault(int code, const std::string& text) { throw StoreFault{code, text}; }
  [[noreturn]] void ioFault(const std::string& file, const char* what) {
    fault(kIoError, "DISK ERROR: " + file + ": " + what + ": " + std::strerror(errno));
  }
  [[noreturn]] void damagedData(const std::string& file) { fault(kDamagedFile, "DAMAGED DATA FILE: " + file); }

  // ---- locking ------------------------------------------------------------
  struct Guard {
    Impl& m;
    Guard(Impl& mm, bool exclusive) : m(mm) {
      if (!m.io->lock(m.dat, exclusive ? Io::Lock::Exclusive : Io::Lock::Shared, 0, 1, true))
        m.ioFault(m.datName(), "lock");
    }
    ~Guard() { m.io->lock(m.dat, Io::Lock::Unlock, 0, 1, true); }
  };

  // ---- data header --------------------------------------------------------
  std::vector<uint8_t> headerBytes() const {
    std::vector<uint8_t> h(kHeaderUsed, 0);
    std::memcpy(h.data(), kDatMagic, 8);
    put32(&h[8], kVersion);
    put32(&h[12], hdr.recordSize);
    put32(&h[16], hdr.memoSize);
    put32(&h[20], hdr.flags);
    put32(&h[24], hdr.slots);
    put32(&h[28], hdr.live);
    put32(&h[32], hdr.freeHead);
    put64(&h[40], hdr.gen);
    put64(&h[56], checksum(h.data(), 56));
    return h;
  }

  // Reads and checks the data header: the store's own codes for a file that
  // is not ours, of another record length, truncated or damaged.
  void readHeader() {
    uint8_t h[kHeaderUsed];
    long r = io->read(dat, 0, h, sizeof h);
    if (r < 0) ioFault(datName(), "read");
    if (r < 8 || std::memcmp(h, kDatMagic, 8) != 0) fault(kNotADataFile, "NOT A DATA FILE: " + datName());
    if (r < long(kHeaderUsed) || get64(h + 56) != checksum(h, 56) || get32(h + 8) != kVersion)
      damagedData(datName());
    Header n;
    n.recordSize = get32(h + 12);
    n.memoSize = get32(h + 16);
    n.flags = get32(h + 20);
    n.slots = get32(h + 24);
    n.live = get32(h + 28);
    n.freeHead = get32(h + 32);
    n.gen = get64(h + 40);
    if (n.recordSize != d().recordSize)
      fault(kWrongRecordLength, "RECORD LENGTH DIFFERS: " + datName());
    if (n.memoSize != d().memoSize) fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + datName());
    if (n.live > n.slots || n.freeHead > n.slots) damagedData(datName());
    hdr = n;
  }

  // At the start of every statement: take in what another process (or
  // another File on the same data) committed since this one last looked.
  void refresh() {
    readHeader();
    if (hdr.gen != knownGen) {
      for (auto& k : keys) k->reload(hdr.gen);
      knownGen = hdr.gen;
    }
    remap();
  }

  // ---- journal --------------------------------------------------------------
  void beginTxn() {
    jbuf.assign(kJnlHead, 0);
    jregions = 0;
  }
  void addRegion(uint8_t file, uint64_t off, const void* p, size_t n) {
    size_t at = jbuf.size();
    size_t padded = (n + 7) & ~size_t(7);
    jbuf.resize(at + 16 + padded, 0);
    jbuf[at] = file;
    put32(&jbuf[at + 4], uint32_t(n));
    put64(&jbuf[at + 8], off);
    std::memcpy(&jbuf[at + 16], p, n);
    ++jregions;
  }

  // Checks the journal record at buf (len bytes) and applies it when apply.
  bool validRecord(const uint8_t* b, size_t len) const {
    if (len < kJnlHead + kJnlTrail || get32(b) != kJnlMagic || get32(b + 4) != len) return false;
    const uint8_t* t = b + len - kJnlTrail;
    if (get32(t + 8) != len || get32(t + 12) != kJnlMagic) return false;
    if (get64(t) != checksum(b, len - kJnlTrail)) return false;
    size_t at = kJnlHead, end = len - kJnlTrail;
    for (uint32_t i = 0, n = get32(b + 32); i < n; ++i) {
      if (at + 16 > end) return false;
      uint32_t sz = get32(b + at + 4);
      size_t padded = (size_t(sz) + 7) & ~size_t(7);
      if (b[at] > kFileMem || padded > end - at - 16) return false;
      at += 16 + padded;
    }
    return at == end;
  }
  void applyRecord(const uint8_t* b) {
    size_t at = kJnlHead;
    for (uint32_t i = 0, n = get32(b + 32); i < n; ++i) {
      uint8_t file = b[at];
      uint32_t sz = get32(b + at + 4);
      uint64_t off = get64(b + at + 8);
      int fd = file == kFileDat ? dat : mem;
      if (fd < 0) damagedData(memName());
      if (!io->write(fd, off, b + at + 16, sz)) ioFault(file == kFileDat ? datName() : memName(), "write");
      at += 16 + ((size_t(sz) + 7) & ~size_t(7));
    }
  }

  // Walks the journal from its start, applying every sound record in turn
  // (re-applying what is already in place changes nothing).  Returns the
  // end of the last sound record; foreignBoot tells whether any was written
  // before the machine last started.
  uint64_t replay(bool* foreignBoot) {
    int64_t size = io->size(jnl);
    if (size < 0) ioFault(d().name + ".JNL", "size");
    std::vector<uint8_t> all(static_cast<size_t>(size));
    if (size > 0 && io->read(jnl, 0, all.data(), all.size()) != long(size)) ioFault(d().name + ".JNL", "read");
    uint64_t at = 0, prevGen = 0;
    bool firstRec = true;
    while (at + kJnlHead + kJnlTrail <= uint64_t(size)) {
      const uint8_t* b = &all[at];
      uint32_t len = get32(b + 4);
      if (len > uint64_t(size) - at || !validRecord(b, len)) break;
      uint64_t g = get64(b + 8);
      if (!firstRec && g != prevGen + 1) break;
      if (foreignBoot && std::memcmp(b + 16, bootId().data(), 16) != 0) *foreignBoot = true;
      applyRecord(b);
      prevGen = g;
      firstRec = false;
      at += len;
    }
    return at;
  }

  // The offset to append the next record at.  A writer that died after its
  // record reached the journal but before it was applied is finished here;
  // one that died half-way through its record has the torn tail cut off.
  uint64_t journalEnd() {
    int64_t size = io->size(jnl);
    if (size < 0) ioFault(d().name + ".JNL", "size");
    if (size == 0) return 0;
    uint8_t t[kJnlTrail];
    if (size >= int64_t(kJnlHead + kJnlTrail) && io->read(jnl, uint64_t(size) - kJnlTrail, t, kJnlTrail) == long(kJnlTrail)) {
      uint32_t len = get32(t + 8);
      if (get32(t + 12) == kJnlMagic && len <= uint64_t(size) && len >= kJnlHead + kJnlTrail) {
        std::vector<uint8_t> b(len);
        if (io->read(jnl, uint64_t(size) - len, b.data(), len) == long(len) && validRecord(b.data(), len)) {
          if (get64(&b[8]) == hdr.gen + 1) {  // committed, never applied
            seqBegin();
            applyRecord(b.data());
            seqEnd();
            readHeader();
            // Its writer never reached the key files.
            fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt));
          }
          return uint64_t(size);
        }
      }
    }
    seqBegin();
    uint64_t end = replay(nullptr);
    seqEnd();
    readHeader();
    if (!io->truncate(jnl, end)) ioFault(d().name + ".JNL", "truncate");
    if (hdr.gen != knownGen) fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt));
    return end;
  }

  // Commits the record built since beginTxn: appended to the journal and
  // synced (the commit point), then written in place.
  void commitTxn() {
    uint64_t at = jat;
    put32(&jbuf[0], kJnlMagic);
    size_t len = jbuf.size() + kJnlTrail;
    put32(&jbuf[4], uint32_t(len));
    put64(&jbuf[8], hdr.gen);
    std::memcpy(&jbuf[16], bootId().data(), 16);
    put32(&jbuf[32], jregions);
    uint64_t sum = checksum(jbuf.data(), jbuf.size());
    jbuf.resize(len);
    uint8_t* t = &jbuf[len - kJnlTrail];
    put64(t, sum);
    put32(t + 8, uint32_t(len));
    put32(t + 12, kJnlMagic);
    if (!io->write(jnl, at, jbuf.data(), len)) ioFault(d().name + ".JNL", "write");
    if (!streaming && !io->sync(jnl)) ioFault(d().name + ".JNL", "sync");
    wrote = true;
    seqBegin();
    applyRecord(jbuf.data());
    knownGen = hdr.gen;
  }

  // Everything written so far on disk; the journal emptied.
  void checkpoint() {
    if (!io->sync(dat)) ioFault(datName(), "sync");
    if (mem >= 0 && !io->sync(mem)) ioFault(memName(), "sync");
    for (auto& k : keys) k->sync();
    if (!io->truncate(jnl, 0)) ioFault(d().name + ".JNL", "truncate");
    if (!io->fullSync(jnl)) ioFault(d().name + ".JNL", "sync");
    wrote = false;
  }

  // Commits record r as live with the buffer's record and memo, and the header.
  void commitLive(uint32_t r) {
    std::vector<uint8_t> slot(slotSize(), 0);
    put32(slot.data(), kLive);
    std::memcpy(&slot[kSlotHead], f.record_, d().recordSize);
    beginTxn();
    addRegion(kFileDat, slotOff(r), slot.data(), slot.size());
    if (d().memoSize) addRegion(kFileMem, memoOff(r), f.memo_, d().memoSize);
    std::vector<uint8_t> h = headerBytes();
    addRegion(kFileDat, 0, h.data(), h.size());
    commitTxn();
  }

  void finishWrite() {
    for (auto& k : keys) k->commit(hdr.gen);
    seqEnd();
    int64_t js = io->size(jnl);
    if (js > int64_t(streaming ? kStreamCheckpointBytes : kCheckpointBytes)) checkpoint();
  }

  // ---- maps and the sequence word ------------------------------------------
  void unmap() {
    if (dmap) ::munmap(const_cast<uint8_t*>(dmap), dmapLen);
    if (mmap_) ::munmap(const_cast<uint8_t*>(mmap_), mmapLen);
    dmap = mmap_ = nullptr;
    dmapLen = mmapLen = 0;
  }
  static const uint8_t* mapFile(Io& io, int fd, size_t* len) {
    int64_t sz = io.size(fd);
    if (sz <= 0) return nullptr;
    void* p = ::mmap(nullptr, size_t(sz), PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    *len = size_t(sz);
    return static_cast<const uint8_t*>(p);
  }
  // Under the lock: maps that cover every slot the header names.
  void remap() {
    bool datShort = !dmap || slotOff(hdr.slots + 1) > dmapLen;
    bool memShort = mem >= 0 && (!mmap_ || memoOff(hdr.slots + 1) > mmapLen);
    if (!datShort && !memShort) return;
    unmap();
    dmap = mapFile(*io, dat, &dmapLen);
    if (mem >= 0) {
      mmap_ = mapFile(*io, mem, &mmapLen);
      if (!mmap_) unmap();
    }
  }
  uint32_t mappedSeq() const { return __atomic_load_n(reinterpret_cast<const uint32_t*>(dmap + kSeqAt), __ATOMIC_ACQUIRE); }
  void writeSeq(uint32_t v) {
    if (!io->write(dat, kSeqAt, &v, 4)) ioFault(datName(), "write");
    seq = v;
  }
  // A writer marks the span in which the files are being changed in place.
  void seqBegin() {
    uint8_t b[4];
    if (io->read(dat, kSeqAt, b, 4) != 4) ioFault(datName(), "read");
    writeSeq(get32(b) | 1u);
  }
  void seqEnd() {
    if (seq & 1u) writeSeq(seq + 1);
  }
  // The lock-free check: the mapped header is sound and what we knew.
  bool mappedHeaderCurrent() const {
    if (!dmap || dmapLen < kDatHeader) return false;
    if (get64(dmap + 56) != checksum(dmap, 56) || get64(dmap + 40) != knownGen) return false;
    return slotOff(get32(dmap + 24) + 1) <= dmapLen && (mem < 0 || (mmap_ && memoOff(get32(dmap + 24) + 1) <= mmapLen));
  }
  // Reads n bytes of the data (or memo) file: from the map in a lock-free
  // statement, else from the file.  Returns the count read.
  long readAt(bool memo, uint64_t off, void* buf, size_t n) {
    if (fast) {
      const uint8_t* m = memo ? mmap_ : dmap;
      size_t len = memo ? mmapLen : dmapLen;
      if (!m || off + n > len) throw NeedLock{};
      std::memcpy(buf, m + off, n);
      return long(n);
    }
    return io->read(memo ? this->mem : dat, off, buf, n);
  }
  void commitPending() {
    if (!pending) return;
    std::memcpy(f.record_, srec.data(), d().recordSize);
    if (f.memo_ && d().memoSize) std::memcpy(f.memo_, smemo.data(), d().memoSize);
    pending = false;
  }

  // ---- records and entries --------------------------------------------------
  // The comparable form of key k's value in rec, then the record number.
  void entry(int k, const uint8_t* rec, uint32_t recno, uint8_t* out) const {
    const KeyDecl& kd = d().keys[size_t(k)];
    uint8_t* o = out;
    for (int ci : kd.components) {
      const FieldDecl& fd = d().fields[size_t(ci)];
      const uint8_t* s = rec + fd.offset;
      switch (fd.type) {
        case FieldType::String:
          for (uint32_t i = 0; i < fd.width; ++i) *o++ = cp437::upper(s[i]);
          break;
        case FieldType::Byte:
          for (uint32_t i = 0; i < fd.width; ++i) *o++ = s[i];
          break;
        case FieldType::Short:
          for (uint32_t i = 0; i + 2 <= fd.width; i += 2) {
            uint16_t v = uint16_t(get16(s + i) ^ 0x8000u);
            *o++ = uint8_t(v >> 8);
            *o++ = uint8_t(v);
          }
          break;
        case FieldType::Long:
        case FieldType::LongArray:
          for (uint32_t i = 0; i + 4 <= fd.width; i += 4) {
            uint32_t v = get32(s + i) ^ 0x80000000u;
            *o++ = uint8_t(v >> 24);
            *o++ = uint8_t(v >> 16);
            *o++ = uint8_t(v >> 8);
            *o++ = uint8_t(v);
          }
          break;
      }
    }
    setRecno(out + keyLen[size_t(k)], recno);
  }
  static void setRecno(uint8_t* p, uint32_t r) {
    p[0] = uint8_t(r >> 24); p[1] = uint8_t(r >> 16); p[2] = uint8_t(r >> 8); p[3] = uint8_t(r);
  }
  static uint32_t recnoOf(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  uint32_t esize(int k) const { return keyLen[size_t(k)] + 4; }

  // The slot's state, and its next-free link.
  uint32_t slotState(uint32_t r, uint32_t* next = nullptr) {
    uint8_t h[kSlotHead];
    long n = readAt(false, slotOff(r), h, kSlotHead);
    if (n < 0) ioFault(datName(), "read");
    if (n != long(kSlotHead)) damagedData(datName());
    if (next) *next = get32(h + 4);
    uint32_t st = get32(h);
    if (st != kLive && st != kDeleted) damagedData(datName());
    return st;
  }
  // Reads live record r into buf (and the memo into mbuf); false if not live.
  bool readRecord(uint32_t r, void* buf, void* mbuf) {
    if (r == 0 || r > hdr.slots) return false;
    thread_local std::vector<uint8_t> s;
    s.resize(slotSize());
    long n = readAt(false, slotOff(r), s.data(), s.size());
    if (n < 0) ioFault(datName(), "read");
    if (n != long(s.size())) damagedData(datName());
    uint32_t st = get32(s.data());
    if (st != kLive && st != kDeleted) damagedData(datName());
    if (st != kLive) return false;
    std::memcpy(buf, &s[kSlotHead], d().recordSize);
    if (mbuf && d().memoSize) {
      long m = readAt(true, memoOff(r), mbuf, d().memoSize);
      if (m < 0) ioFault(memName(), "read");
      if (m != long(d().memoSize)) damagedData(memName());
    }
    return true;
  }

  // ---- positions ------------------------------------------------------------
  // The first entry of the current order at or after b (after, when strict),
  // or with fwd false the last one at or before it (before, when strict).
  bool seek(const Bound& b, bool strict, bool fwd, std::vector<uint8_t>& out) {
    if (b.kind == (fwd ? Bound::PosInf : Bound::NegInf)) return false;
    bool fromEnd = b.kind != Bound::At;  // the far end in the direction of travel
    if (order == 0) {
      int64_t step = fwd ? 1 : -1;
      int64_t r = fromEnd ? (fwd ? 1 : int64_t(hdr.slots)) : int64_t(recnoOf(b.e.data())) + (strict ? step : 0);
      r = fwd ? std::max<int64_t>(r, 1) : std::min<int64_t>(r, int64_t(hdr.slots));
      for (; r >= 1 && r <= int64_t(hdr.slots); r += step)
        if (slotState(uint32_t(r)) == kLive) {
          out.resize(4);
          setRecno(out.data(), uint32_t(r));
          return true;
        }
      return false;
    }
    KeyFile& k = *keys[size_t(order - 1)];
    out.resize(k.entrySize());
    if (fromEnd) {
      std::vector<uint8_t> z(k.entrySize(), fwd ? 0x00 : 0xFF);
      return fwd ? k.first(z.data(), false, out.data()) : k.last(z.data(), false, out.data());
    }
    return fwd ? k.first(b.e.data(), strict, out.data()) : k.last(b.e.data(), strict, out.data());
  }
  bool seekFwd(const Bound& b, bool strict, std::vector<uint8_t>& out) { return seek(b, strict, true, out); }
  bool seekBack(const Bound& b, bool strict, std::vector<uint8_t>& out) { return seek(b, strict, false, out); }
  void setOn(const std::vector<uint8_t>& e) {
    lo = {Bound::At, false, e};
    hi = {Bound::At, false, e};
  }
  uint32_t recnoOfEntry(const std::vector<uint8_t>& e) const { return recnoOf(&e[e.size() - 4]); }

  // The entry of the record now in the buffer in the current order.
  std::vector<uint8_t> currentEntry(const uint8_t* rec, uint32_t r) const {
    std::vector<uint8_t> e(order == 0 ? 4 : esize(order - 1));
    if (order == 0) setRecno(e.data(), r);
    else entry(order - 1, rec, r, e.data());
    return e;
  }

  // Reads the record an entry names into the buffer; it must be there.
  void readEntry(const std::vector<uint8_t>& e) {
    uint32_t r = recnoOfEntry(e);
    srec.resize(d().recordSize);
    smemo.resize(d().memoSize);
    if (!readRecord(r, srec.data(), smemo.data())) fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt));
    pending = true;
    ptr = int32_t(r);
    setOn(e);
  }

  // Whether another record than `self` holds the value of unique key k that
  // the entry e (of record self) carries.
  bool valueTaken(int k, const uint8_t* e, uint32_t self) {
    KeyFile& kf = *keys[size_t(k)];
    uint32_t kl = keyLen[size_t(k)];
    std::vector<uint8_t> probe(e, e + kl + 4), got(kl + 4);
    setRecno(&probe[kl], 0);
    bool strict = false;
    while (kf.first(probe.data(), strict, got.data())) {
      if (std::memcmp(got.data(), e, kl) != 0) return false;
      if (recnoOf(&got[kl]) != self) return true;
      probe = got;
      strict = true;
    }
    return false;
  }

  void closeFds() {
    unmap();
    for (auto& k : keys) k->close();
    if (jnl >= 0) io->close(jnl);
    if (mem >= 0) io->close(mem);
    if (dat >= 0) io->close(dat);
    jnl = mem = dat = -1;
    open = buildOnly = streaming = wrote = false;
    ptr = 0;
  }
};

// ---------------------------------------------------------------------------

namespace {
// How each statement names itself when it halts.
const char* const kInOpen = "ERROR IN OPEN";
const char* const kInCreate = "ERROR IN CREATE";
const char* const kInBuild = "ERROR IN BUILD";
const char* const kInClose = "ERROR IN CLOSE";
const char* const kInSet = "ERROR IN SET";
const char* const kInNext = "ERROR IN NEXT";
const char* const kInPrevious = "ERROR IN PREVIOUS";
const char* const kInSkip = "ERROR IN SKIP";
const char* const kInEof = "ERROR IN EOF";
const char* const kInBof = "ERROR IN BOF";
const char* const kFromGet = "ERROR FROM GET";
const char* const kInAdd = "ERROR IN ADD";
const char* const kInPut = "ERROR IN PUT";
const char* const kInDelete = "ERROR IN DELETE";
const char* const kInDuplicate = "ERROR IN DUPLICATE";
const char* const kInRecords = "ERROR IN RECORDS";
const char* const kInFlush = "ERROR IN FLUSH";
}  // namespace

const KeyDecl& Key::decl() const { return file_->decl().keys[size_t(number_ - 1)]; }

File::File(const FileDecl& decl, void* record, void* memo)
    : decl_(decl), record_(record), memo_(memo), impl_(std::make_unique<Impl>(*this)) {
  auto bad = [&](const std::string& why) { throw Halt(kInOpen, "BAD DECLARATION: " + decl_.name + ": " + why); };
  if (decl_.name.empty() || decl_.recordSize == 0) bad("no name or record length");
  if (!record_) bad("no record buffer");
  if (decl_.memoSize && !memo_) bad("no memo buffer");
  for (auto& fd : decl_.fields)
    if (uint64_t(fd.offset) + fd.width > decl_.recordSize) bad("field " + fd.name + " beyond the record");
  for (size_t k = 0; k < decl_.keys.size(); ++k) {
    const KeyDecl& kd = decl_.keys[k];
    uint32_t len = 0;
    uint64_t h = hashBytes(0xCBF29CE484222325ull, &decl_.recordSize, 4);
    h = hashBytes(h, &kd.unique, 1);
    for (int ci : kd.components) {
      if (ci < 0 || size_t(ci) >= decl_.fields.size()) bad("key " + kd.name + " names no field");
      const FieldDecl& fd = decl_.fields[size_t(ci)];
      len += fd.type == FieldType::Short ? fd.width / 2 * 2 : (fd.type == FieldType::Long || fd.type == FieldType::LongArray) ? fd.width / 4 * 4 : fd.width;
      uint8_t t = uint8_t(fd.type);
      h = hashBytes(h, &t, 1);
      h = hashBytes(h, &fd.offset, 4);
      h = hashBytes(h, &fd.width, 4);
    }
    if (kd.components.empty()) bad("key " + kd.name + " has no components");
    if (len + 4 > KeyFile::maxEntrySize()) bad("key " + kd.name + " too long");
    impl_->keyLen.push_back(len);
    impl_->keyHash.push_back(h);
    keys_.push_back(std::unique_ptr<Key>(new Key(this, int(k) + 1)));
  }
}

File::~File() {
  try {
    close();
  } catch (...) {
  }
}

Key& File::key(int number) {
  if (number < 1 || size_t(number) > keys_.size())
    throw Halt(kInSet, "NO SUCH KEY: " + decl_.name + " " + std::to_string(number));
  return *keys_[size_t(number - 1)];
}

Key& File::key(const std::string& name) {
  for (auto& k : keys_)
    if (upperName(k->decl().name) == upperName(name)) return *k;
  throw Halt(kInSet, "NO SUCH KEY: " + decl_.name + "." + name);
}

void File::setDirectory(const fs::path& dir) { impl_->dir = dir; }
fs::path File::dataPath() const { return impl_->path(".DAT"); }
bool File::isOpen() const { return impl_->open; }

// Runs a statement: error state cleared, the file checked, the lock held and
// the other processes' changes taken in; a fault the statement cannot get
// past halts with the statement's text.
template <class Fn>
static auto runStatement(File::Impl& m, const char* name, bool write, Fn fn) -> decltype(fn()) {
  using R = decltype(fn());
  clearError();
  if (!m.open) throw Halt(name, "FILE NOT OPEN: " + m.datName());
  if (m.buildOnly) {
    setError(kKeyFileMustBeRebuilt);
    throw Halt(name, errorText(kKeyFileMustBeRebuilt));
  }
  m.pending = false;
  // A read first tries without the lock; anything unusual (a writer at
  // work, a change to take in, a page not in memory) runs it again locked.
  // The sequence word is read once, before anything else: even, and the
  // same after the statement, means no writer touched the files meanwhile.
  uint32_t s1 = m.dmap && !write ? m.mappedSeq() : 1u;
  if (s1 % 2 == 0 && m.mappedHeaderCurrent()) {
    int order = m.order;
    Bound lo = m.lo, hi = m.hi;
    int32_t ptr = m.ptr;
    bool ok = false;
    m.fast = true;
    for (auto& k : m.keys) k->allowDisk(false);
    auto done = [&] {
      m.fast = false;
      for (auto& k : m.keys) k->allowDisk(true);
    };
    if constexpr (std::is_void_v<R>) {
      try {
        fn();
        std::atomic_thread_fence(std::memory_order_acquire);
        ok = m.mappedSeq() == s1;
      } catch (const NeedLock&) {
      } catch (const StoreFault&) {
      }
      done();
      if (ok) {
        m.commitPending();
        return;
      }
    } else {
      R r{};
      try {
        r = fn();
        std::atomic_thread_fence(std::memory_order_acquire);
        ok = m.mappedSeq() == s1;
      } catch (const NeedLock&) {
      } catch (const StoreFault&) {
      }
      done();
      if (ok) {
        m.commitPending();
        return r;
      }
    }
    m.order = order;
    m.lo = std::move(lo);
    m.hi = std::move(hi);
    m.ptr = ptr;
    m.pending = false;
    clearError();
  }
  try {
    File::Impl::Guard g(m, write);
    m.refresh();
    if (write) m.jat = m.journalEnd();
    if constexpr (std::is_void_v<R>) {
      fn();
      m.commitPending();
    } else {
      R r = fn();
      m.commitPending();
      return r;
    }
  } catch (StoreFault& sf) {
    m.pending = false;
    setError(sf.code, sf.text);
    if (sf.code == kKeyFileMustBeRebuilt) m.buildOnly = true;
    else if (write || sf.code == kIoError) m.closeFds();
    throw Halt(name, sf.text);
  }
}

void File::open() {
  Impl& m = *impl_;
  if (m.open) close();
  clearError();
  m.io = &currentIo();
  m.dat = m.io->open(m.path(".DAT"), false, false);
  if (m.dat < 0) {
    if (errno == ENOENT) setError(kFileNotFound);
    else setError(kIoError, "DISK ERROR: " + m.datName() + ": open: " + std::strerror(errno));
    return;
  }
  try {
    Impl::Guard g(m, true);
    m.jnl = m.io->open(m.path(".JNL"), true, false);
    if (m.jnl < 0) m.ioFault(decl_.name + ".JNL", "open");
    if (decl_.memoSize) {
      m.mem = m.io->open(m.path(".MEM"), false, false);
      if (m.mem < 0) {
        if (errno == ENOENT) m.fault(kDamagedFile, "MEMO FILE MISSING: " + m.memName());
        m.ioFault(m.memName(), "open");
      }
    }
    // Finish whatever a writer that died left in the journal, then check.
    bool foreignBoot = false;
    uint64_t jend = 0;
    if (m.io->size(m.jnl) > 0) {
      // A data file that is not ours must not be written by a stray journal.
      uint8_t magic[8];
      if (m.io->read(m.dat, 0, magic, 8) == 8 && std::memcmp(magic, kDatMagic, 8) == 0)
        jend = m.replay(&foreignBoot);
    }
    m.readHeader();
    int64_t size = m.io->size(m.dat);
    if (size < int64_t(m.slotOff(m.hdr.slots + 1))) m.damagedData(m.datName());
    if (m.mem >= 0) {
      uint8_t h[kMemHeader];
      if (m.io->read(m.mem, 0, h, kMemHeader) != long(kMemHeader) || std::memcmp(h, kMemMagic, 8) != 0 ||
          get64(h + 56) != checksum(h, 56))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
      if (get32(h + 12) != decl_.memoSize) m.fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + m.memName());
      if (m.io->size(m.mem) < int64_t(m.memoOff(m.hdr.slots + 1)))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
    }
    m.knownGen = m.hdr.gen;
    bool sound = !foreignBoot;
    for (size_t k = 0; k < keys_.size(); ++k) {
      m.keys.resize(keys_.size());
      m.keys[k] = std::make_unique<KeyFile>(*m.io, decl_.name + ".K" + base36(int(k) + 1), m.esize(int(k)), m.keyHash[k]);
      if (m.keys[k]->open(m.keyPath(int(k) + 1), m.hdr.gen) != KeyFile::State::Sound) sound = false;
    }
    if (m.keys.size() != keys_.size()) m.keys.resize(keys_.size());
    m.open = true;
    m.order = 0;
    m.lo = {};
    m.hi = {Bound::PosInf, true, {}};
    m.ptr = 0;
    // A writer that died while changing the files in place left the word odd.
    uint8_t sb[4];
    if (m.io->read(m.dat, kSeqAt, sb, 4) == 4 && (get32(sb) & 1u)) {
      m.seq = get32(sb);
      m.seqEnd();
    }
    m.remap();
    if (!sound) {
      m.buildOnly = true;
      setError(kKeyFileMustBeRebuilt);
      return;
    }
    if (jend > 0) m.checkpoint();
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
  }
}

void File::close() {
  Impl& m = *impl_;
  clearError();
  if (!m.open) {
    m.closeFds();
    return;
  }
  try {
    if (m.wrote && !m.buildOnly) {
      Impl::Guard g(m, true);
      m.checkpoint();
    }
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
    throw Halt(kInClose, sf.text);
  }
  m.closeFds();
}

void File::create() {
  Impl& m = *impl_;
  if (m.open) close();
  clearError();
  m.io = &currentIo();
  try {
    m.dat = m.io->open(m.path(".DAT"), true, false);
    if (m.dat < 0) m.ioFault(m.datName(), "create");
    Impl::Guard g(m, true);
    if (!m.io->truncate(m.dat, 0)) m.ioFault(m.datName(), "truncate");
    m.hdr = {};
    m.hdr.recordSize = decl_.recordSize;
    m.hdr.memoSize = decl_.memoSize;
    m.hdr.flags = decl_.reclaim ? 1 : 0;
    // A fresh counter, so that a process that had the old file open notices.
    m.hdr.gen = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    std::vector<uint8_t> h = m.headerBytes();
    h.resize(kDatHeader, 0);
    if (!m.io->write(m.dat, 0, h.data(), h.size()) || !m.io->fullSync(m.dat)) m.ioFault(m.datName(), "write");
    if (decl_.memoSize) {
      m.mem = m.io->open(m.path(".MEM"), true, true);
      if (m.mem < 0) m.ioFault(m.memName(), "create");
      std::vector<uint8_t> mh(kMemHeader, 0);
      std::memcpy(mh.data(), kMemMagic, 8);
      put32(&mh[8], kVersion);
      put32(&mh[12], decl_.memoSize);
      put64(&mh[56], checksum(mh.data(), 56));
      if (!m.io->write(m.mem, 0, mh.data(), mh.size()) || !m.io->fullSync(m.mem)) m.ioFault(m.memName(), "write");
    }
    m.jnl = m.io->open(m.path(".JNL"), true, true);
    if (m.jnl < 0 || !m.io->fullSync(m.jnl)) m.ioFault(decl_.name + ".JNL", "create");
    m.keys.clear();
    for (size_t k = 0; k < keys_.size(); ++k) {
      m.keys.push_back(std::make_unique<KeyFile>(*m.io, decl_.name + ".K" + base36(int(k) + 1), m.esize(int(k)), m.keyHash[k]));
      m.keys[k]->build(m.keyPath(int(k) + 1), nullptr, 0, m.hdr.gen);
      m.keys[k]->sync();
    }
    syncDir(m.dir);
    m.knownGen = m.hdr.gen;
    m.remap();
    m.open = true;
    m.buildOnly = false;
    m.order = 0;
    m.lo = {};
    m.hi = {Bound::PosInf, true, {}};
    m.ptr = 0;
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
    throw Halt(kInCreate, sf.text);
  }
}

void File::build() {
  Impl& m = *impl_;
  clearError();
  if (!m.open) throw Halt(kInBuild, "FILE NOT OPEN: " + m.datName());
  try {
    Impl::Guard g(m, true);
    m.jat = m.replay(nullptr);
    if (!m.io->truncate(m.jnl, m.jat)) m.ioFault(decl_.name + ".JNL", "truncate");
    m.readHeader();
    // Every live record's entries, key by key.
    size_t nk = keys_.size();
    std::vector<std::vector<uint8_t>> ent(nk);
    std::vector<uint32_t> live;
    const uint32_t ss = m.slotSize();
    const uint32_t chunk = std::max<uint32_t>(1, (4u << 20) / ss);
    std::vector<uint8_t> buf;
    for (uint32_t r = 1; r <= m.hdr.slots; r += chunk) {
      uint32_t n = std::min(chunk, m.hdr.slots - r + 1);
      buf.resize(size_t(n) * ss);
      long got = m.io->read(m.dat, m.slotOff(r), buf.data(), buf.size());
      if (got < 0) m.ioFault(m.datName(), "read");
      if (got != long(buf.size())) m.damagedData(m.datName());
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = &buf[size_t(i) * ss];
        uint32_t st = get32(s);
        if (st != kLive && st != kDeleted) m.damagedData(m.datName());
        if (st != kLive) continue;
        for (size_t k = 0; k < nk; ++k) {
          size_t at = ent[k].size();
          ent[k].resize(at + m.esize(int(k)));
          m.entry(int(k), s + kSlotHead, r + i, &ent[k][at]);
        }
        live.push_back(r + i);
      }
    }
    if (live.size() != m.hdr.live) m.hdr.live = uint32_t(live.size());
    // A new counter value: the key files are stamped with it, and other
    // processes drop what they cached.  BUILD's journal record is also what
    // tells an OPEN after a power loss that the new key files may be lost.
    m.hdr.gen++;
    m.beginTxn();
    std::vector<uint8_t> h = m.headerBytes();
    m.addRegion(kFileDat, 0, h.data(), h.size());
    m.commitTxn();
    m.keys.resize(nk);
    for (size_t k = 0; k < nk; ++k) {
      uint32_t es = m.esize(int(k));
      size_t n = ent[k].size() / es;
      // Sort on the first eight bytes as a number, the rest only on ties.
      struct Item {
        uint64_t pre;
        uint32_t idx;
      };
      const uint8_t* base = ent[k].data();
      std::vector<Item> items(n);
      for (size_t i = 0; i < n; ++i) {
        uint8_t b[8] = {};
        std::memcpy(b, base + i * es, std::min<uint32_t>(8, es));
        uint64_t v = 0;
        for (int j = 0; j < 8; ++j) v = v << 8 | b[j];
        items[i] = {v, uint32_t(i)};
      }
      const uint32_t restAt = std::min<uint32_t>(8, es), rest = es - restAt;
      std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.pre != b.pre) return a.pre < b.pre;
        return std::memcmp(base + size_t(a.idx) * es + restAt, base + size_t(b.idx) * es + restAt, rest) < 0;
      });
      std::vector<uint8_t> sorted(ent[k].size());
      for (size_t i = 0; i < n; ++i) std::memcpy(&sorted[i * es], base + size_t(items[i].idx) * es, es);
      std::vector<uint8_t>().swap(ent[k]);
      if (!m.keys[k]) m.keys[k] = std::make_unique<KeyFile>(*m.io, decl_.name + ".K" + base36(int(k) + 1), es, m.keyHash[k]);
      m.keys[k]->build(m.keyPath(int(k) + 1), sorted.data(), n, m.hdr.gen);
    }
    // The key files reach the disk at the next checkpoint; until then the
    // journal record above (with this boot's id) makes an OPEN after a power
    // loss ask for BUILD again.
    m.seqEnd();
    m.remap();
    m.buildOnly = false;
  } catch (StoreFault& sf) {
    setError(sf.code, sf.text);
    m.closeFds();
    throw Halt(kInBuild, sf.text);
  }
}

// ---- positioning ------------------------------------------------------------

static void checkKey(File& f, Key& k, const char* st) {
  if (&k.file() != &f) throw Halt(st, "KEY OF ANOTHER FILE: " + k.file().decl().name + "." + k.decl().name);
}

void File::set(Key& k) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] {
    impl_->order = k.number();
    impl_->lo = {};
    impl_->hi = {Bound::PosInf, true, {}};
  });
}

void File::setAt(Key& k) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = k.number();
    std::vector<uint8_t> e(m.esize(k.number() - 1));
    m.entry(k.number() - 1, static_cast<uint8_t*>(record_), 0, e.data());
    m.lo = {Bound::At, true, e};
    Impl::setRecno(&e[e.size() - 4], 0xFFFFFFFFu);
    m.hi = {Bound::At, true, e};
  });
}

void File::setAt(Key& k, int32_t recno) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = k.number();
    std::vector<uint8_t> e(m.esize(k.number() - 1));
    m.entry(k.number() - 1, static_cast<uint8_t*>(record_), recno < 0 ? 0 : uint32_t(recno), e.data());
    m.lo = {Bound::At, true, e};
    m.hi = {Bound::At, true, e};
  });
}

void File::setRecordOrder() {
  runStatement(*impl_, kInSet, false, [&] {
    impl_->order = 0;
    impl_->lo = {};
    impl_->hi = {Bound::PosInf, true, {}};
  });
}

void File::setRecordOrder(int32_t recno) {
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = 0;
    std::vector<uint8_t> e(4);
    Impl::setRecno(e.data(), recno < 0 ? 0 : uint32_t(recno));
    m.lo = {Bound::At, true, e};
    m.hi = {Bound::At, true, e};
  });
}

// NEXT and PREVIOUS: the record after (before) the position; 33 if none.
static void readStep(File::Impl& m, const char* name, bool fwd) {
  runStatement(m, name, false, [&] {
    std::vector<uint8_t> e;
    const Bound& b = fwd ? m.lo : m.hi;
    if (!m.seek(b, !b.incl, fwd, e)) {
      setError(kRecordNotAvailable);
      return;
    }
    m.readEntry(e);
  });
}

void File::next() { readStep(*impl_, kInNext, true); }
void File::previous() { readStep(*impl_, kInPrevious, false); }

void File::skip(int n) {
  runStatement(*impl_, kInSkip, false, [&] {
    Impl& m = *impl_;
    std::vector<uint8_t> e;
    for (; n > 0; --n) {
      if (!m.seekFwd(m.lo, !m.lo.incl, e)) {
        m.lo = m.hi = {Bound::PosInf, true, {}};
        return;
      }
      m.lo = {Bound::At, false, e};
      m.hi = {Bound::At, true, e};
    }
    for (; n < 0; ++n) {
      if (!m.seekBack(m.lo, m.lo.incl, e)) {
        m.lo = m.hi = {};
        return;
      }
      m.lo = {Bound::At, true, e};
      m.hi = {Bound::At, false, e};
    }
  });
}

bool File::eof() {
  return runStatement(*impl_, kInEof, false, [&] {
    std::vector<uint8_t> e;
    return !impl_->seekFwd(impl_->lo, !impl_->lo.incl, e);
  });
}

bool File::bof() {
  return runStatement(*impl_, kInBof, false, [&] {
    std::vector<uint8_t> e;
    return !impl_->seekBack(impl_->hi, !impl_->hi.incl, e);
  });
}

// ---- reading and writing ---------------------------------------------------

void File::get(Key& k) {
  checkKey(*this, k, kFromGet);
  runStatement(*impl_, kFromGet, false, [&] {
    Impl& m = *impl_;
    int ki = k.number() - 1;
    uint32_t kl = m.keyLen[size_t(ki)];
    std::vector<uint8_t> probe(m.esize(ki)), e(m.esize(ki));
    m.entry(ki, static_cast<uint8_t*>(record_), 0, probe.data());
    if (!m.keys[size_t(ki)]->first(probe.data(), false, e.data()) || std::memcmp(e.data(), probe.data(), kl) != 0) {
      setError(kRecordNotFound);
      return;
    }
    m.order = k.number();
    m.readEntry(e);
  });
}

void File::get(int32_t recno) {
  runStatement(*impl_, kFromGet, false, [&] {
    Impl& m = *impl_;
    if (recno <= 0) {
      m.ptr = 0;
      setError(kRecordNotFound);
      return;
    }
    m.srec.resize(decl_.recordSize);
    m.smemo.resize(decl_.memoSize);
    if (!m.readRecord(uint32_t(recno), m.srec.data(), m.smemo.data())) {
      setError(kRecordNotFound);
      return;
    }
    m.pending = true;
    m.ptr = recno;
    m.setOn(m.currentEntry(m.srec.data(), uint32_t(recno)));
  });
}

void File::add() {
  runStatement(*impl_, kInAdd, true, [&] {
    Impl& m = *impl_;
    size_t nk = keys_.size();
    const uint8_t* rec = static_cast<const uint8_t*>(record_);
    std::vector<std::vector<uint8_t>> ent(nk);
    for (size_t k = 0; k < nk; ++k) {
      ent[k].resize(m.esize(int(k)));
      m.entry(int(k), rec, 0, ent[k].data());
      if (decl_.keys[k].unique && m.valueTaken(int(k), ent[k].data(), 0)) {
        setError(kCreatesDuplicateKey);
        return;
      }
    }
    uint32_t r;
    if (decl_.reclaim && m.hdr.freeHead) {
      r = m.hdr.freeHead;
      uint32_t next = 0;
      if (m.slotState(r, &next) != kDeleted || next > m.hdr.slots) m.damagedData(m.datName());
      m.hdr.freeHead = next;
    } else {
      r = ++m.hdr.slots;
    }
    m.hdr.live++;
    m.hdr.gen++;
    m.commitLive(r);
    for (size_t k = 0; k < nk; ++k) {
      Impl::setRecno(&ent[k][m.keyLen[k]], r);
      m.keys[k]->insert(ent[k].data());
    }
    m.finishWrite();
    m.ptr = int32_t(r);
  });
}

// The record last read, as it stands in the file now, for PUT and DELETE;
// 33 when no record was read or it is gone.
static bool readLastRead(File::Impl& m, std::vector<uint8_t>& old) {
  if (m.ptr <= 0 || !m.readRecord(uint32_t(m.ptr), old.data(), nullptr)) {
    setError(kRecordNotAvailable);
    return false;
  }
  return true;
}

void File::put() {
  runStatement(*impl_, kInPut, true, [&] {
    Impl& m = *impl_;
    std::vector<uint8_t> old(decl_.recordSize);
    if (!readLastRead(m, old)) return;
    uint32_t r = uint32_t(m.ptr);
    size_t nk = keys_.size();
    const uint8_t* rec = static_cast<const uint8_t*>(record_);
    std::vector<std::vector<uint8_t>> was(nk), now(nk);
    for (size_t k = 0; k < nk; ++k) {
      was[k].resize(m.esize(int(k)));
      now[k].resize(m.esize(int(k)));
      m.entry(int(k), old.data(), r, was[k].data());
      m.entry(int(k), rec, r, now[k].data());
      if (decl_.keys[k].unique && was[k] != now[k] && m.valueTaken(int(k), now[k].data(), r)) {
        setError(kCreatesDuplicateKey);
        return;
      }
    }
    m.hdr.gen++;
    m.commitLive(r);
    for (size_t k = 0; k < nk; ++k) {
      if (was[k] == now[k]) continue;
      if (!m.keys[k]->erase(was[k].data())) m.fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt));
      m.keys[k]->insert(now[k].data());
    }
    m.finishWrite();
  });
}

void File::del() {
  runStatement(*impl_, kInDelete, true, [&] {
    Impl& m = *impl_;
    std::vector<uint8_t> old(decl_.recordSize);
    if (!readLastRead(m, old)) return;
    uint32_t r = uint32_t(m.ptr);
    uint8_t sh[kSlotHead];
    put32(sh, kDeleted);
    put32(sh + 4, decl_.reclaim ? m.hdr.freeHead : 0);
    if (decl_.reclaim) m.hdr.freeHead = r;
    m.hdr.live--;
    m.hdr.gen++;
    m.beginTxn();
    m.addRegion(kFileDat, m.slotOff(r), sh, kSlotHead);
    std::vector<uint8_t> h = m.headerBytes();
    m.addRegion(kFileDat, 0, h.data(), h.size());
    m.commitTxn();
    for (size_t k = 0; k < keys_.size(); ++k) {
      std::vector<uint8_t> e(m.esize(int(k)));
      m.entry(int(k), old.data(), r, e.data());
      if (!m.keys[k]->erase(e.data())) m.fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt));
    }
    m.finishWrite();
    m.ptr = 0;
  });
}

int32_t File::pointer() const { return impl_->ptr; }

bool File::duplicate(Key& k) {
  checkKey(*this, k, kInDuplicate);
  return runStatement(*impl_, kInDuplicate, false, [&] {
    Impl& m = *impl_;
    if (!k.decl().unique) return false;
    int ki = k.number() - 1;
    std::vector<uint8_t> e(m.esize(ki));
    m.entry(ki, static_cast<uint8_t*>(record_), 0, e.data());
    return m.valueTaken(ki, e.data(), uint32_t(std::max(0, m.ptr)));
  });
}

int32_t File::records() {
  return runStatement(*impl_, kInRecords, false, [&] { return int32_t(impl_->hdr.live); });
}

void File::clear(Fill how) {
  uint8_t* rec = static_cast<uint8_t*>(record_);
  uint8_t fill = how == Fill::Blank ? ' ' : how == Fill::Lowest ? 0x00 : 0xFF;
  std::memset(rec, fill, decl_.recordSize);
  for (auto& fd : decl_.fields) {
    uint8_t* p = rec + fd.offset;
    switch (fd.type) {
      case FieldType::String: break;
      case FieldType::Byte: std::memset(p, how == Fill::Highest ? 0xFF : 0, fd.width); break;
      case FieldType::Short:
        for (uint32_t i = 0; i + 2 <= fd.width; i += 2)
          put16(p + i, how == Fill::Blank ? 0 : how == Fill::Lowest ? 0x8000 : 0x7FFF);
        break;
      case FieldType::Long:
      case FieldType::LongArray:
        for (uint32_t i = 0; i + 4 <= fd.width; i += 4)
          put32(p + i, how == Fill::Blank ? 0 : how == Fill::Lowest ? 0x80000000u : 0x7FFFFFFFu);
        break;
    }
  }
  if (memo_ && decl_.memoSize) std::memset(memo_, ' ', decl_.memoSize);
}

void File::cache(Key& k, int) { checkKey(*this, k, kInSet); clearError(); }
void File::buffer(int) { clearError(); }
void File::stream() {
  clearError();
  impl_->streaming = true;
}
void File::flush() {
  Impl& m = *impl_;
  clearError();
  if (!m.streaming) return;
  m.streaming = false;
  if (!m.open) return;
  if (m.jnl >= 0 && !m.io->sync(m.jnl)) {
    std::string t = "DISK ERROR: " + decl_.name + ".JNL: sync: " + std::strerror(errno);
    setError(kIoError, t);
    throw Halt(kInFlush, t);
  }
}

}  // namespace kivo::store
