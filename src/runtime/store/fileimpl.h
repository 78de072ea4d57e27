// The inside of a File, shared by its statements (store.cpp: OPEN, CREATE,
// BUILD, CLOSE and the statement runner; statements.cpp: positioning,
// reading and writing; recovery.cpp: the journal left behind).  Not for use
// outside the store.
#pragma once
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/entry.h"
#include "runtime/store/format.h"
#include "runtime/store/header.h"
#include "runtime/store/io.h"
#include "runtime/store/journal.h"
#include "runtime/store/keyfile.h"
#include "runtime/store/ondisk.h"
#include "runtime/store/store.h"

namespace kivo::store {

inline constexpr uint64_t kCheckpointBytes = 1u << 20;  // journal size that triggers a checkpoint
inline constexpr uint64_t kStreamCheckpointBytes = 64u << 20;  // the same under STREAM
// The bounds of one group of streamed statements: staged record bytes,
// changed key pages (over all key files) and age.  Reaching one commits it.
inline constexpr size_t kGroupBytes = 8u << 20;
inline constexpr size_t kGroupKeyPages = 4096;
inline constexpr auto kGroupAge = std::chrono::milliseconds(100);

// A position bound: before everything, after everything, or at an entry,
// inclusive or not.
struct Bound {
  enum Kind : uint8_t { NegInf, PosInf, At } kind = NegInf;
  bool incl = true;
  std::vector<uint8_t> e;
};

// How each statement names itself when it halts.
// How each statement names itself when it halts.
inline constexpr const char* kInOpen = "ERROR IN OPEN";
inline constexpr const char* kInCreate = "ERROR IN CREATE";
inline constexpr const char* kInBuild = "ERROR IN BUILD";
inline constexpr const char* kInClose = "ERROR IN CLOSE";
inline constexpr const char* kInSet = "ERROR IN SET";
inline constexpr const char* kInNext = "ERROR IN NEXT";
inline constexpr const char* kInPrevious = "ERROR IN PREVIOUS";
inline constexpr const char* kInSkip = "ERROR IN SKIP";
inline constexpr const char* kInEof = "ERROR IN EOF";
inline constexpr const char* kInBof = "ERROR IN BOF";
inline constexpr const char* kFromGet = "ERROR FROM GET";
inline constexpr const char* kInAdd = "ERROR IN ADD";
inline constexpr const char* kInPut = "ERROR IN PUT";
inline constexpr const char* kInDelete = "ERROR IN DELETE";
inline constexpr const char* kInDuplicate = "ERROR IN DUPLICATE";
inline constexpr const char* kInRecords = "ERROR IN RECORDS";
inline constexpr const char* kInFlush = "ERROR IN FLUSH";

struct File::Impl {
  File& f;
  Io* io;
  std::filesystem::path dir;
  int dat = -1, mem = -1;
  JournalFile jnl;
  bool open = false;
  bool buildOnly = false;  // OPEN reported 46: only BUILD and CLOSE work
  bool readOnly = false;   // opened for reading only: nothing is written
  // Read-only: the keys OPEN found unsound (46).  The others, and record
  // order, stay usable; a key that fails later fails again at each use.
  std::vector<bool> keyUnsound;
  int held = 0;            // holdReadLock depth
  bool streaming = false;
  // The open group of streamed write statements (stream.cpp): while it is
  // open this File holds the exclusive lock, its records' new images are
  // staged here and its key pages changed in memory only; the files in place
  // stay as the last commit left them.
  struct Group {
    bool open = false;
    uint64_t gen = 0;  // the change counter when it opened
    std::chrono::steady_clock::time_point since;
    std::unordered_map<uint32_t, size_t> at;  // record number -> its image in bytes
    // Per staged record: a byte telling whether its memo was written, the
    // slot, then the memo.
    std::vector<uint8_t> bytes;
  };
  Group grp;
  bool wrote = false;  // a write since the last checkpoint
  DataHeader hdr;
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
  JournalRecord jrec;  // the journal record being built
  uint64_t jat = 0;    // where it goes: found before the statement changes hdr

  explicit Impl(File& file) : f(file), io(&currentIo()), jnl(journalFileName(file.decl_.name)) {}

  const FileDecl& d() const { return f.decl_; }
  uint32_t slotSize() const { return dat::kSlotHead + d().recordSize; }
  uint64_t slotOff(uint32_t r) const { return dat::kHeaderSize + uint64_t(r - 1) * slotSize(); }
  uint64_t memoOff(uint32_t r) const { return mem::kHeaderSize + uint64_t(r - 1) * d().memoSize; }
  std::string datName() const { return dataFileName(d().name); }
  std::string memName() const { return memoFileName(d().name); }
  std::filesystem::path datPath() const { return dir / datName(); }
  std::filesystem::path memPath() const { return dir / memName(); }
  std::filesystem::path keyPath(int n) const { return dir / keyFileName(d().name, n); }
  std::filesystem::path journalPath() const { return dir / journalFileName(d().name); }

  [[noreturn]] void fault(int code, const std::string& text) { throw StoreFault{code, text}; }
  [[noreturn]] void ioFault(const std::string& file, const char* what) {
    fault(kIoError, "DISK ERROR: " + file + ": " + what + ": " + std::strerror(errno));
  }
  [[noreturn]] void damagedData(const std::string& file) { fault(kDamagedFile, "DAMAGED DATA FILE: " + file); }
  [[noreturn]] void mustRebuild() { fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt)); }

  // The key file object of key k (0-based), not yet opened.
  std::unique_ptr<KeyFile> makeKeyFile(size_t k) const {
    return std::make_unique<KeyFile>(*io, keyFileName(d().name, int(k) + 1), esize(int(k)), keyHash[k]);
  }
  // Before the first record (after the last for PREVIOUS) in the order of
  // key number newOrder, or of record numbers for 0.
  void resetPosition(int newOrder) {
    order = newOrder;
    lo = {};
    hi = {Bound::PosInf, true, {}};
  }

  // ---- locking ------------------------------------------------------------
  // Takes the lock (byte 0) through the turnstile (byte 1): shared for a
  // reader, which holds it while it waits; exclusive for a group of streamed
  // writes.  A stream that lets the lock go at a commit and takes it again at
  // once for its next group therefore waits until the readers that were
  // waiting had their turn.  False with errno set when a lock call fails.
  bool lockInTurn(Io::Lock how) {
    if (!io->lock(dat, how, 1, 1, true)) return false;
    bool ok = io->lock(dat, how, 0, 1, true);
    int e = errno;
    io->lock(dat, Io::Lock::Unlock, 1, 1, true);
    errno = e;
    return ok;
  }
  // The lock for one statement.  While holdReadLock holds the shared lock,
  // a read takes nothing more, and a write takes the exclusive lock and
  // goes back to the shared one afterwards (the process's fcntl locks do
  // not nest).
  struct Guard {
    Impl& m;
    bool took;
    Guard(Impl& mm, bool exclusive) : m(mm), took(exclusive || m.held == 0) {
      if (took && !(exclusive ? m.io->lock(m.dat, Io::Lock::Exclusive, 0, 1, true) : m.lockInTurn(Io::Lock::Shared)))
        m.ioFault(m.datName(), "lock");
    }
    ~Guard() {
      if (took) m.io->lock(m.dat, m.held ? Io::Lock::Shared : Io::Lock::Unlock, 0, 1, true);
    }
  };

  // ---- data header --------------------------------------------------------
  std::vector<uint8_t> headerBytes() const { return encodeDataHeader(hdr); }

  // Reads and checks the data header: the store's own codes for a file that
  // is not ours, of another record length, truncated or damaged.
  void readHeader() {
    uint8_t h[dat::kHeaderUsed];
    long r = io->read(dat, 0, h, sizeof h);
    if (r < 0) ioFault(datName(), "read");
    DataHeader n;
    switch (decodeDataHeader(h, r, &n)) {
      case HeaderState::NotOurs: fault(kNotADataFile, "NOT A DATA FILE: " + datName());
      case HeaderState::Damaged: damagedData(datName());
      case HeaderState::Sound: break;
    }
    if (n.recordSize != d().recordSize)
      fault(kWrongRecordLength, "RECORD LENGTH DIFFERS: " + datName());
    if (n.memoSize != d().memoSize) fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + datName());
    if (n.live > n.slots || n.freeHead > n.slots) damagedData(datName());
    hdr = n;
  }

  // Before a write: the data file must still be the one in the folder.  A
  // file another process replaced by a rename (kivodb load, import, create)
  // is gone from the folder, and what is written to it would be lost.
  void checkStillInPlace() {
    struct stat st;
    if (::fstat(dat, &st) == 0 && st.st_nlink == 0)
      fault(kFileReplaced, "DATA FILE REPLACED: " + datName() + " (open it again)");
  }

  // At the start of every statement: take in what another process (or
  // another File on the same data) committed since this one last looked.
  void refresh() {
    readHeader();
    if (hdr.gen != knownGen) {
      for (size_t k = 0; k < keys.size(); ++k)
        if (!readOnly || !keyUnsound[k]) keys[k]->reload(hdr.gen);
      knownGen = hdr.gen;
    }
    remap();
  }

  // ---- journal --------------------------------------------------------------
  void beginTxn() { jrec.begin(); }
  void addRegion(uint8_t file, uint64_t off, const void* p, size_t n) { jrec.addRegion(file, off, p, n); }

  // Writes a sound journal record's regions in place.
  void applyRecord(const uint8_t* b) {
    for (const JournalRegion& r : journalRegions(b)) {
      int fd = r.file == jnl::kFileData ? dat : mem;
      if (fd < 0) damagedData(memName());
      if (!io->write(fd, r.offset, r.bytes, r.size))
        ioFault(r.file == jnl::kFileData ? datName() : memName(), "write");
    }
  }

  [[noreturn]] void damagedJournal() { fault(kDamagedFile, "DAMAGED JOURNAL: " + jnl.name()); }

  // What recovery does with the journal: the records at `apply` (offsets)
  // are newer than the data file and are applied in order.  `damaged`: the
  // journal is damaged in the middle, but every statement newer than the
  // data file is among its sound records, so nothing is lost; after they are
  // applied it is emptied (after a checkpoint).
  struct RecoveryPlan {
    std::vector<uint8_t> bytes;
    JournalScan scan;
    std::vector<size_t> apply;
    bool damaged = false;
    bool needed() const { return !apply.empty(); }
    uint64_t counter(size_t at) const { return journalRecordCounter(&bytes[at]); }
  };

  // Reads the journal against the data file's own state; writes nothing.
  // Throws 92 naming the journal when it cannot be trusted: damage that may
  // hide statements the data file lacks, records of another data file, or
  // records that do not follow the file's counter.
  RecoveryPlan planRecovery();

  // Writes the plan's newer records in place.
  void applyPlan(const RecoveryPlan& p);

  // After applyPlan: the journal cut back to its sound records (a torn tail
  // never happened), or emptied after a checkpoint when damaged.  Returns
  // where the next record goes.
  uint64_t settleJournal(const RecoveryPlan& p);

  // The offset to append the next record at.  A writer that died after its
  // record reached the journal but before it was applied is finished here;
  // one that died half-way through its record has the torn tail cut off.
  uint64_t journalEnd();

  // Commits the record built since beginTxn: appended to the journal and
  // synced (the commit point), then written in place.
  void commitTxn() {
    jrec.seal(hdr.gen, hdr.fileId);
    jnl.append(jat, jrec, !streaming);
    wrote = true;
    seqBegin();
    applyRecord(jrec.bytes().data());
    knownGen = hdr.gen;
  }

  // Everything written so far on disk; the journal emptied.
  void checkpoint() {
    if (!io->sync(dat)) ioFault(datName(), "sync");
    if (mem >= 0 && !io->sync(mem)) ioFault(memName(), "sync");
    for (auto& k : keys) k->sync();
    jnl.empty();
    wrote = false;
  }

  // Commits record r as live with the buffer's record and memo, and the header.
  void commitLive(uint32_t r) {
    if (grp.open) {
      uint8_t* img = stage(r);
      img[0] = 1;
      std::memset(img + 1, 0, dat::kSlotHead);
      fmt::put32(img + 1 + dat::kSlotStateAt, dat::kLive);
      std::memcpy(img + 1 + dat::kSlotHead, f.record_, d().recordSize);
      if (d().memoSize) std::memcpy(img + 1 + slotSize(), f.memo_, d().memoSize);
      return;
    }
    std::vector<uint8_t> slot(slotSize(), 0);
    fmt::put32(&slot[dat::kSlotStateAt], dat::kLive);
    std::memcpy(&slot[dat::kSlotHead], f.record_, d().recordSize);
    beginTxn();
    addRegion(jnl::kFileData, slotOff(r), slot.data(), slot.size());
    if (d().memoSize) addRegion(jnl::kFileMemo, memoOff(r), f.memo_, d().memoSize);
    std::vector<uint8_t> h = headerBytes();
    addRegion(jnl::kFileData, 0, h.data(), h.size());
    commitTxn();
  }

  // Commits record r as deleted: its slot head sh (state and free link) and
  // the header.
  void commitDeleted(uint32_t r, const uint8_t* sh) {
    if (grp.open) {
      uint8_t* img = stage(r);
      std::memcpy(img + 1, sh, dat::kSlotHead);
      return;
    }
    beginTxn();
    addRegion(jnl::kFileData, slotOff(r), sh, dat::kSlotHead);
    std::vector<uint8_t> h = headerBytes();
    addRegion(jnl::kFileData, 0, h.data(), h.size());
    commitTxn();
  }

  // The counter step of a write statement: one per statement, one per group
  // under STREAM.
  void nextGen() {
    if (!grp.open || hdr.gen == grp.gen) hdr.gen++;
  }

  void finishWrite() {
    if (grp.open) return;  // the key pages go out with the group
    for (auto& k : keys) k->commit(hdr.gen);
    seqEnd();
    if (jnl.size() > (streaming ? kStreamCheckpointBytes : kCheckpointBytes)) checkpoint();
  }

  // ---- streamed groups (stream.cpp) ---------------------------------------
  // Takes the exclusive lock and the other processes' changes, and opens a
  // group; the statements of the group then run under that lock.
  void openGroup();
  // Commits the open group, if any: one journal record (the changed bytes of
  // its records, and the header) written and synced, then the records in
  // place, the changed key pages and each key header with the new counter;
  // then the lock is let go.  withKeys false leaves the key files as they
  // were (stamped with the old counter, so that OPEN asks for BUILD): after a
  // statement of the group failed part-way through the key pages.
  void commitGroup(bool withKeys = true);
  // Forgets the open group unwritten and lets the lock go.
  void dropGroup();
  // Whether the open group reached one of its bounds.
  bool groupFull() const;
  // The staged image of record r (memo flag, slot, memo), made from the
  // record as it stands when r was not staged yet.
  uint8_t* stage(uint32_t r);
  const uint8_t* staged(uint32_t r) const {
    if (!grp.open) return nullptr;
    auto it = grp.at.find(r);
    return it == grp.at.end() ? nullptr : &grp.bytes[it->second];
  }
  size_t stagedSize() const { return 1 + slotSize() + d().memoSize; }
  // Another File of this process on the same data file commits its open
  // group before this one takes the lock (fcntl locks are the process's, so
  // they would not keep the two apart).
  void settleOtherGroups();
  uint64_t dev = 0, ino = 0;  // of the data file, to tell the same file
  void identify();            // sets them from the open data file
  bool journalChanges(bool memo, uint64_t off, const uint8_t* now, size_t n);
  void writeStaged(const std::vector<uint32_t>& rs, bool memo);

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
  uint32_t mappedSeq() const {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(dmap + dat::kSeqAt), __ATOMIC_ACQUIRE);
  }
  void writeSeq(uint32_t v) {
    if (!io->write(dat, dat::kSeqAt, &v, 4)) ioFault(datName(), "write");
    seq = v;
  }
  // A writer marks the span in which the files are being changed in place.
  void seqBegin() {
    uint8_t b[4];
    if (io->read(dat, dat::kSeqAt, b, 4) != 4) ioFault(datName(), "read");
    writeSeq(fmt::get32(b) | 1u);
  }
  void seqEnd() {
    if (seq & 1u) writeSeq(seq + 1);
  }
  // The lock-free check: the mapped header is sound and what we knew.
  bool mappedHeaderCurrent() const {
    if (!dmap || dmapLen < dat::kHeaderSize) return false;
    if (fmt::get64(dmap + dat::kChecksumAt) != fmt::checksum(dmap, dat::kChecksumAt) || fmt::get64(dmap + dat::kCounterAt) != knownGen)
      return false;
    uint32_t slots = fmt::get32(dmap + dat::kSlotsAt);
    return slotOff(slots + 1) <= dmapLen && (mem < 0 || (mmap_ && memoOff(slots + 1) <= mmapLen));
  }
  // Reads n bytes of the data (or memo) file: from the map in a lock-free
  // statement, else from the file.  Returns the count read.
  // In an open group the files in place do not change (this File holds the
  // lock and writes nothing in place until the group commits), so the maps
  // serve as well.
  long readAt(bool memo, uint64_t off, void* buf, size_t n) {
    if (fast || grp.open) {
      const uint8_t* m = memo ? mmap_ : dmap;
      size_t len = memo ? mmapLen : dmapLen;
      if (m && off + n <= len) {
        std::memcpy(buf, m + off, n);
        return long(n);
      }
      if (fast) throw NeedLock{};
    }
    return io->read(memo ? this->mem : dat, off, buf, n);
  }
  void commitPending() {
    if (!pending) return;
    std::memcpy(f.record_, srec.data(), d().recordSize);
    if (f.memo_ && d().memoSize) std::memcpy(f.memo_, smemo.data(), d().memoSize);
    pending = false;
  }

  // Key file k (0-based) for a statement that goes through it.
  KeyFile& keyFile(size_t k) {
    if (readOnly && keyUnsound[k]) keys[k]->damaged();
    return *keys[k];
  }

  // ---- records and entries --------------------------------------------------
  // The comparable form of key k's value in rec, then the record number.
  void entry(int k, const uint8_t* rec, uint32_t recno, uint8_t* out) const {
    encodeEntry(d(), d().keys[size_t(k)], keyLen[size_t(k)], rec, recno, out);
  }
  uint32_t esize(int k) const { return keyLen[size_t(k)] + 4; }

  // The slot's state, and its next-free link.
  uint32_t slotState(uint32_t r, uint32_t* next = nullptr) {
    uint8_t h[dat::kSlotHead];
    if (const uint8_t* img = staged(r)) {
      std::memcpy(h, img + 1, dat::kSlotHead);
    } else {
      long n = readAt(false, slotOff(r), h, dat::kSlotHead);
      if (n < 0) ioFault(datName(), "read");
      if (n != long(dat::kSlotHead)) damagedData(datName());
    }
    if (next) *next = fmt::get32(h + dat::kSlotLinkAt);
    uint32_t st = fmt::get32(h + dat::kSlotStateAt);
    if (st != dat::kLive && st != dat::kDeleted) damagedData(datName());
    return st;
  }
  // Reads live record r into buf (and the memo into mbuf); false if not live.
  bool readRecord(uint32_t r, void* buf, void* mbuf) {
    if (r == 0 || r > hdr.slots) return false;
    const uint8_t* img = staged(r);
    thread_local std::vector<uint8_t> s;
    s.resize(slotSize());
    if (img) {
      std::memcpy(s.data(), img + 1, s.size());
    } else {
      long n = readAt(false, slotOff(r), s.data(), s.size());
      if (n < 0) ioFault(datName(), "read");
      if (n != long(s.size())) damagedData(datName());
    }
    uint32_t st = fmt::get32(&s[dat::kSlotStateAt]);
    if (st != dat::kLive && st != dat::kDeleted) damagedData(datName());
    if (st != dat::kLive) return false;
    std::memcpy(buf, &s[dat::kSlotHead], d().recordSize);
    if (mbuf && d().memoSize && img && img[0]) {
      std::memcpy(mbuf, img + 1 + slotSize(), d().memoSize);
    } else if (mbuf && d().memoSize) {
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
      int64_t r = fromEnd ? (fwd ? 1 : int64_t(hdr.slots)) : int64_t(entryRecno(b.e.data())) + (strict ? step : 0);
      r = fwd ? std::max<int64_t>(r, 1) : std::min<int64_t>(r, int64_t(hdr.slots));
      for (; r >= 1 && r <= int64_t(hdr.slots); r += step)
        if (slotState(uint32_t(r)) == dat::kLive) {
          out.resize(4);
          putEntryRecno(out.data(), uint32_t(r));
          return true;
        }
      return false;
    }
    KeyFile& k = keyFile(size_t(order - 1));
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
  uint32_t recnoOfEntry(const std::vector<uint8_t>& e) const { return entryRecno(&e[e.size() - 4]); }

  // The entry of the record now in the buffer in the current order.
  std::vector<uint8_t> currentEntry(const uint8_t* rec, uint32_t r) const {
    std::vector<uint8_t> e(order == 0 ? 4 : esize(order - 1));
    if (order == 0) putEntryRecno(e.data(), r);
    else entry(order - 1, rec, r, e.data());
    return e;
  }

  // Reads the record an entry names into the buffer; it must be there.
  // A key entry whose record is gone, or holds another value, means the key
  // file does not match the data: 46 naming it.
  void readEntry(const std::vector<uint8_t>& e) {
    uint32_t r = recnoOfEntry(e);
    srec.resize(d().recordSize);
    smemo.resize(d().memoSize);
    bool live = readRecord(r, srec.data(), smemo.data());
    if (order == 0 && !live) mustRebuild();
    if (order != 0 && (!live || currentEntry(srec.data(), r) != e)) keys[size_t(order - 1)]->markDamaged();
    pending = true;
    ptr = int32_t(r);
    setOn(e);
  }

  // Whether another record than `self` holds the value of unique key k that
  // the entry e (of record self) carries.
  bool valueTaken(int k, const uint8_t* e, uint32_t self) {
    KeyFile& kf = keyFile(size_t(k));
    uint32_t kl = keyLen[size_t(k)];
    std::vector<uint8_t> probe(e, e + kl + 4), got(kl + 4);
    putEntryRecno(&probe[kl], 0);
    bool strict = false;
    while (kf.first(probe.data(), strict, got.data())) {
      if (std::memcmp(got.data(), e, kl) != 0) return false;
      if (entryRecno(&got[kl]) != self) return true;
      probe = got;
      strict = true;
    }
    return false;
  }

  void closeFds() {
    dropGroup();  // what it staged never happened; closing releases the lock
    unmap();
    for (auto& k : keys) k->close();
    jnl.close();
    if (mem >= 0) io->close(mem);
    if (dat >= 0) io->close(dat);
    mem = dat = -1;
    open = buildOnly = streaming = wrote = readOnly = false;
    keyUnsound.clear();
    held = 0;
    ptr = 0;
  }
};

// Runs a statement body: error state cleared, the file checked, the lock held
// and the other processes' changes taken in; a fault the statement cannot get
// past halts with the statement's text.  Reads run without the lock first
// (see store.cpp).
void runBody(File::Impl& m, const char* name, bool write, const std::function<void()>& body);


// runBody for a statement with or without a result.  A body that is run
// again under the lock gives the result of that run.
template <class Fn>
auto runStatement(File::Impl& m, const char* name, bool write, Fn fn) -> decltype(fn()) {
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    runBody(m, name, write, fn);
  } else {
    std::optional<R> r;
    runBody(m, name, write, [&] { r = fn(); });
    return *r;
  }
}

}  // namespace kivo::store
