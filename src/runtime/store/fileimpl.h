// The inside of a File, shared by its statements.  Not for use outside the
// store.  Its code, one idea a file:
//   store.cpp       OPEN, CREATE, BUILD, CLOSE
//   runner.cpp      the statement runner: lock-free reads, errors and halts
//   lock.cpp        the lock and its turnstile, holdReadLock
//   records.cpp     the data header, slots and records as they stand
//   mapped.cpp      the read-only maps and the writers' sequence word
//   cursor.cpp      positions in a key's order, entries, duplicate values
//   commit.cpp      a write statement's journal record, written in place
//   stream.cpp      the groups of STREAM
//   recovery.cpp    the journal left behind
//   statements.cpp  positioning, reading and writing statements
#pragma once
#include <chrono>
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
#include "runtime/store/stagedindex.h"
#include "runtime/store/sorter.h"
#include "runtime/store/readmode.h"
#include "runtime/store/store.h"

namespace kivo::store {

inline constexpr uint64_t kCheckpointBytes = 1u << 20;  // journal size that triggers a checkpoint
inline constexpr uint64_t kStreamCheckpointBytes = 64u << 20;  // the same under STREAM
// The bounds of one group of streamed statements: staged record bytes,
// changed key pages (over all key files) and age.  Reaching one commits it.
inline constexpr size_t kGroupBytes = 32u << 20;
inline constexpr size_t kGroupKeyPages = 4096;
inline constexpr auto kGroupAge = std::chrono::milliseconds(100);
// The stream's time between two looks for a waiting statement, as a multiple
// of what the last look took.
inline constexpr int kWaitLookShare = 20;

// A position bound: before everything, after everything, or at an entry,
// inclusive or not.
struct Bound {
  enum Kind : uint8_t { NegInf, PosInf, At } kind = NegInf;
  bool incl = true;
  std::vector<uint8_t> e;
};

// The text of kNoLocks for a lock refused on fileName.
std::string noLocksText(const std::string& fileName);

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
  File& file;
  Io* io;
  std::filesystem::path dir;
  int dataFd = -1, memoFd = -1;
  JournalFile journal;
  bool open = false;
  bool buildOnly = false;  // OPEN reported 46: only BUILD and CLOSE work
  bool readOnly = false;   // opened for reading only: nothing is written
  // Read-only: the keys OPEN found unsound (46).  The others, and record
  // order, stay usable; a key that fails later fails again at each use.
  std::vector<bool> keyUnsound;
  int readLockDepth = 0;   // holdReadLock calls not yet released
  bool streaming = false;
  // The open group of streamed write statements (stream.cpp): while it is
  // open this File holds the exclusive lock, its records' new images are
  // staged here and its key pages changed in memory only; the files in place
  // stay as the last commit left them.
  struct Group {
    bool open = false;
    uint64_t startCounter = 0;  // the change counter when it opened
    DataHeader startHeader;     // the header then: what an undone group goes back to
    int32_t statements = 0;     // the write statements staged in it
    std::chrono::steady_clock::time_point since;
    mutable uint32_t looks = 0;  // groupFull calls, to look at the clock every few
    StagedIndex imageAt;  // record number -> its place in bytes (of slotSize each)
    StagedIndex memoAt;   // record number -> its place in memos (of memoSize each)
    // The staged slots, and the memos of the records whose memo a statement
    // wrote (a PUT that keeps the memo as stored stages none).
    std::vector<uint8_t> bytes, memos;
    size_t size() const { return bytes.size() + memos.size(); }
  };
  Group group;
  // When an open group may next ask whether another process waits for the
  // lock (groupFull): asking costs a lock call, a round trip to the server on
  // a network file system, so it is asked at most so often that asking takes
  // a small share (1 / kWaitLookShare) of the stream's time.
  mutable std::chrono::steady_clock::time_point nextWaitLook{};
  // A bulk write (bulk.cpp): records appended at the end wait here, in
  // record-number order from `first`, and go out in large writes.
  struct Bulk {
    bool open = false;
    uint32_t first = 0;
    std::vector<uint8_t> slots, memos;
  };
  Bulk bulk;
  // Write statements since STREAM that were not made because of a group
  // that could not be committed: taken back with it, or refused when it was
  // told (File::undone).
  int32_t undone = 0;
  // A group taken back while the program waited for a key (commitOpenGroups)
  // or another File took the lock: its error is reported by the next write
  // statement or FLUSH of this File.
  std::optional<StoreFault> deferred;
  // A statement (or group) whose journal record is on disk but whose writes
  // in place failed part-way: the record, made good in place under the
  // exclusive lock before this File's next statement (finishRedo), and
  // whether its key pages are to be written too.
  std::vector<uint8_t> redo;
  bool redoKeys = false;
  bool wrote = false;  // a write since the last checkpoint
  DataHeader header;
  uint64_t knownCounter = 0;        // the change counter this File last took in
  std::vector<uint32_t> keyValueLen;  // value bytes of each key (its entries add 4)
  // The bytes of the record each key's components lie in: from the first
  // component's start to the last one's end, in record order.
  std::vector<std::pair<uint32_t, uint32_t>> keySpan;
  std::vector<uint64_t> keyHash;
  std::vector<std::unique_ptr<KeyFile>> keys;
  int order = 0;  // 0 record order, else key number
  Bound lo, hi;   // NEXT reads from lo, PREVIOUS from hi
  Bound savedLo, savedHi;  // the position before a lock-free try, to go back to
  int32_t pointer = 0;  // POINTER: the record number of the buffer's record
  // Read-only maps of the data and memo files for lock-free reads: a read
  // statement runs without the lock and counts only when the sequence word
  // was even and unchanged around it (no writer was at work meanwhile).
  const uint8_t* dataMap = nullptr;
  size_t dataMapLen = 0;
  const uint8_t* memoMap = nullptr;
  size_t memoMapLen = 0;
  // Locked (a network file system, or forced): no maps, every read under the
  // lock, and each lock a point where the other files' caches are dropped
  // and what this File wrote to them is sent (lock.cpp).
  ReadMode readMode = ReadMode::Mapped;
  bool lockFree = false;  // the statement now running holds no lock
  uint32_t seqWord = 0;   // the sequence word as this File last wrote it
  // A read goes to these first and into the caller's buffers only when the
  // statement counts.  pendingHasMemo: the read took the memo too.
  std::vector<uint8_t> pendingRecord, pendingMemo;
  // Scratch buffers of the statements that run once a record in a pass:
  // the entry found, a probe, an entry made to compare, the record as
  // stored; and of a rewrite, the keys whose entries move with the entries
  // as they were and as they will be.
  std::vector<uint8_t> found, probe, made, stored;
  std::vector<size_t> movedKeys;
  std::vector<uint8_t> movedEntries;
  bool readPending = false;
  bool pendingHasMemo = false;
  // The memo buffer holds the memo of the record last read (as the caller
  // may have changed it), so PUT writes it.  False after a read that left
  // the memo out (Memo::Skip): PUT then keeps the memo as stored.
  bool memoHeld = true;
  JournalRecord journalRecord;  // the journal record being built
  uint64_t journalAt = 0;       // where it goes: found before the statement changes header
  uint32_t journalLap = 0;      // the journal's current lap
  // journalAt and journalLap as this File left them, good while the change
  // counter is still journalCounter: no other writer has been at work since,
  // so the next statement need not read the journal to find its end.
  bool journalKnown = false;
  uint64_t journalCounter = 0;
  uint64_t device = 0, inode = 0;  // of the data file, to tell the same file

  explicit Impl(File& f) : file(f), io(&currentIo()), journal(journalFileName(f.decl_.name)) {}

  const FileDecl& decl() const { return file.decl_; }
  uint32_t slotSize() const { return dat::kSlotHead + decl().recordSize; }
  uint64_t slotOff(uint32_t r) const { return dat::kHeaderSize + uint64_t(r - 1) * slotSize(); }
  uint64_t memoOff(uint32_t r) const { return mem::kHeaderSize + uint64_t(r - 1) * decl().memoSize; }
  std::string datName() const { return dataFileName(decl().name); }
  std::string memName() const { return memoFileName(decl().name); }
  std::filesystem::path datPath() const { return dir / datName(); }
  std::filesystem::path memPath() const { return dir / memName(); }
  std::filesystem::path keyPath(int n) const { return dir / keyFileName(decl().name, n); }
  std::filesystem::path journalPath() const { return dir / journalFileName(decl().name); }

  [[noreturn]] void fault(int code, const std::string& text) { throw StoreFault{code, text}; }
  [[noreturn]] void ioFault(const std::string& fileName, const char* what);
  [[noreturn]] void damagedData(const std::string& fileName) {
    fault(kDamagedFile, "DAMAGED DATA FILE: " + fileName);
  }
  [[noreturn]] void mustRebuild() { fault(kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt)); }
  [[noreturn]] void damagedJournal() { fault(kDamagedFile, "DAMAGED JOURNAL: " + journal.name()); }

  // The key file object of key k (0-based), not yet opened.
  std::unique_ptr<KeyFile> makeKeyFile(size_t k) const;
  // Before the first record (after the last for PREVIOUS) in the order of
  // key number newOrder, or of record numbers for 0.
  void resetPosition(int newOrder);
  // Everything let go: descriptors, maps, key files, an open group unwritten.
  void closeFds();
  // A statement that cannot go on after a fault that leaves the file unusable:
  // the file closed, the error set and the halt thrown with the statement's text.
  [[noreturn]] void closeAndHalt(const char* statement, const StoreFault& sf);

  // ---- CREATE and the key files made by sort (store.cpp) --------------------
  // A new empty data file with its key and memo files, open; synced unless
  // !sync (a bulk write, whose files the change's commit syncs).
  void createFiles(bool sync);
  // Every live record's entries, key by key, in sorters that share the sort
  // budget; the header's live count set from what was found.
  std::vector<std::unique_ptr<EntrySorter>> collectEntries();
  // Each key file written anew from its entries in order (the sorters are
  // used up), stamped with gen; runs of a unique key's equal values reported.
  void writeKeyFiles(std::vector<std::unique_ptr<EntrySorter>>& ent, uint64_t gen,
                     const File::DuplicateRun& onDuplicate);

  // ---- bulk writing (bulk.cpp) ----------------------------------------------
  // The records waiting in `bulk` written out.
  void flushBulk();

  // ---- locking (lock.cpp) ---------------------------------------------------
  // Takes the lock (byte 0), shared or exclusive, through the turnstile
  // (beyond the data), which it holds while it waits: shared for a statement,
  // exclusive for a group of streamed writes (asGroup).  False with errno set
  // when a lock call fails.
  bool lockInTurn(Io::Lock how, bool asGroup = false);
  // Whether a statement of another process waits for the lock (it holds
  // the turnstile shared).  A question to the file system, not a wait.
  bool statementWaiting() const;
  // The lock for one statement.  While holdReadLock holds the shared lock,
  // a read takes nothing more, and a write takes the exclusive lock and
  // goes back to the shared one afterwards (the process's fcntl locks do
  // not nest).
  struct Guard {
    Impl& m;
    bool took, exclusive;
    Guard(Impl& impl, bool exclusive);
    ~Guard();
  };

  // In the safe mode, a point where the client of a network file system makes
  // the memo, journal and key files coherent: what this process wrote to
  // them is sent and what it cached is dropped (taking and letting go a
  // lock does both on NFS; the data file's own lock does it for the data
  // file).  A lock that fails is a fault naming the file.  Nothing in the
  // mapped mode.
  void syncOtherFiles(bool journalToo);
  void syncJournal();

  // ---- the data header and records (records.cpp) ----------------------------
  std::vector<uint8_t> headerBytes() const { return encodeDataHeader(header); }
  size_t keysOf() const { return decl().keys.size(); }
  // The header's regions in the journal record being built: its fields and
  // its key lags.
  void addHeaderRegions();
  // The same written in place.
  void writeHeaderInPlace();
  // Every key's file stamped with the counter from now on (BUILD, a bulk write).
  void keysStampedNow() {
    header.keysLag = 0;
    if (!header.keyLags.empty()) header.keyLags.assign(header.keyLags.size(), 0);
  }
  // Reads and checks the data header: the store's own codes for a file that
  // is not ours, of another record length, truncated or damaged.  seq, when
  // given, gets the sequence word as it stands (0 when it could not be read),
  // set before the header is checked.
  void readHeader(uint32_t* seq = nullptr);
  // Before a write: the data file must still be the one in the folder.
  void checkStillInPlace();
  // At the start of every statement: take in what another process (or
  // another File on the same data) committed since this one last looked.
  // A write another process left unfinished in place is completed first
  // (completeInPlace); exclusive: the statement holds the exclusive lock.
  void refresh(bool exclusive);
  // The slot's state, and its next-free link.
  uint32_t slotState(uint32_t r, uint32_t* next = nullptr);
  // Reads live record r into buf (and the memo into mbuf, unless null);
  // false if not live.
  bool readRecord(uint32_t r, void* buf, void* mbuf);
  // Reads live record r into the pending buffers, with its memo when
  // withMemo; false if not live.
  bool readPendingRecord(uint32_t r, bool withMemo);
  // The read that counts goes into the caller's buffers.
  void commitPending();
  // The number for a new record, taken in the header: the first deleted one
  // under RECLAIM, else the next after the last slot.
  uint32_t takeRecordNumber();

  // ---- maps and the sequence word (mapped.cpp) ------------------------------
  void unmap();
  // Under the lock: maps that cover every slot the header names.
  void remap();
  uint32_t mappedSeq() const {
    return __atomic_load_n(reinterpret_cast<const uint32_t*>(dataMap + dat::kSeqAt), __ATOMIC_ACQUIRE);
  }
  // A writer marks the span in which the files are being changed in place.
  void seqBegin();
  void seqEnd();
  // The lock-free check: the mapped header is sound and what we knew.
  bool mappedHeaderCurrent() const;
  // Reads n bytes of the data (or memo) file: from the map in a lock-free
  // statement or an open group, else from the file.  Returns the count read.
  long readAt(bool memo, uint64_t off, void* buf, size_t n);
  // The n bytes at off where a map serves them (as readAt would read
  // them), else nullptr.
  const uint8_t* mappedAt(bool memo, uint64_t off, size_t n) const;

  // ---- entries and positions (cursor.cpp) -----------------------------------
  uint32_t entrySize(int k) const { return keyValueLen[size_t(k)] + 4; }
  // The comparable form of key k's value in rec, then the record number.
  void entry(int k, const uint8_t* rec, uint32_t recno, uint8_t* out) const {
    encodeEntry(decl(), decl().keys[size_t(k)], keyValueLen[size_t(k)], rec, recno, out);
  }
  // Key file k (0-based) for a statement that goes through it.
  KeyFile& keyFile(size_t k);
  // The first entry of the current order at or after b (after, when strict),
  // or with fwd false the last one at or before it (before, when strict).
  bool seek(const Bound& b, bool strict, bool fwd, std::vector<uint8_t>& out);
  bool seekFwd(const Bound& b, bool strict, std::vector<uint8_t>& out) { return seek(b, strict, true, out); }
  bool seekBack(const Bound& b, bool strict, std::vector<uint8_t>& out) { return seek(b, strict, false, out); }
  // Both bounds on entry e, exclusive (their buffers kept: a walk sets
  // them once a record).
  void setOn(const std::vector<uint8_t>& e) {
    for (Bound* b : {&lo, &hi}) {
      b->kind = Bound::At;
      b->incl = false;
      if (&b->e != &e) b->e.assign(e.begin(), e.end());
    }
  }
  uint32_t recnoOfEntry(const std::vector<uint8_t>& e) const { return entryRecno(&e[e.size() - 4]); }
  // The entry of the record now in the buffer in the current order.
  std::vector<uint8_t> currentEntry(const uint8_t* rec, uint32_t r) const;
  // Reads the record an entry names into the buffer (its memo too when
  // withMemo); it must be there.
  void readEntry(const std::vector<uint8_t>& e, bool withMemo);
  // Whether another record than `self` holds the value of unique key k that
  // the entry e (of record self) carries.
  bool valueTaken(int k, const uint8_t* e, uint32_t self);

  // ---- a write statement (commit.cpp) ---------------------------------------
  void beginTxn() { journalRecord.begin(); }
  void addRegion(uint8_t f, uint64_t off, const void* p, size_t n) { journalRecord.addRegion(f, off, p, n); }
  // Writes a sound journal record's regions in place.
  void applyRecord(const uint8_t* b);
  // Commits the record built since beginTxn: room reserved for what it
  // writes in place, appended to the journal and synced (the commit point),
  // then written in place.  A failure before the commit point throws with
  // `uncommitted` set; one after it is no failure of the statement, whose
  // record is on disk: its writes in place wait for finishRedo.
  void commitTxn();
  // Seals the record built since beginTxn, reserves room for its writes in
  // place (and, withKeys, the key pages'), and writes it at the journal's
  // end, synced unless deferred (the commit point).  A failure throws with
  // `uncommitted` set unless the record may count all the same (written
  // whole, neither synced nor cut off again).
  void writeJournalRecord(bool sync, bool withKeys);
  // The bytes of records in the journal's current lap.
  uint64_t journalBytes() const { return journalAt > jnl::kRecordsAt ? journalAt - jnl::kRecordsAt : 0; }
  // Before the commit point of the sealed journal record: room on disk for
  // its regions and (withKeys) for the key pages to be written, and a
  // refusal now when a file may not be written.  Throws with `uncommitted`.
  void reserveInPlace(bool withKeys);
  // A statement that failed before its commit point is taken back: the
  // header as it was, the key pages it changed in memory dropped.
  void undoStatement(const DataHeader& before);
  // After the commit point a write in place failed: the record is kept to
  // be written again (redo).
  void redoLater(bool withKeys);
  // Writes a committed record whose writes in place failed, unless another
  // process did (its recovery applies the journal's records).  Needs the
  // exclusive lock; throws with `uncommitted` when it fails again.
  void finishRedo();
  // The record to make good is dropped (made good, applied by BUILD, or
  // left to the journal at CLOSE).
  void forgetRedo();
  // Whether another File of this process on the same data file holds a
  // record to make good (its files in place lack a stored statement).
  bool otherRedoWaiting() const;
  // Under the exclusive lock: such a File writes its record now, with its
  // key pages (a completion from the journal has none).  Whether one did.
  bool settleOtherRedo();
  // Everything written so far on disk; the journal begins a new lap, so
  // that what it held no longer counts.
  void checkpoint();
  // A checkpoint that may fail: the journal then keeps its lap, every
  // record of it already in place, and the next checkpoint begins a new one.
  void tryCheckpoint();
  // Commits record r as live with the buffer's record and memo, and the
  // header; with withMemo false the memo stays as stored.
  void commitLive(uint32_t r, bool withMemo = true);
  // Commits record r as deleted: its slot head sh (state and free link) and
  // the header.
  void commitDeleted(uint32_t r, const uint8_t* sh);
  // The counter step of a write statement: one per statement, one per group
  // under STREAM.  A statement leaves the files of the keys whose entries it
  // does not move as they are, stamped with an older counter, and counts
  // itself in their lags; the others (every key of a group, whose key
  // headers go out at its commit) it stamps anew.  changed: a bit per key
  // (from the 64th on, one bit for the rest).
  void stepCounter(uint64_t changed = ~uint64_t(0)) {
    if (!group.open || header.counter == group.startCounter) header.counter++;
    if (header.keyLags.empty()) {
      if (changed || group.open || header.keysLag == 0xFFFFFFFFu) header.keysLag = 0;
      else header.keysLag++;
      return;
    }
    for (size_t k = 0; k < header.keyLags.size(); ++k) {
      uint32_t& lag = header.keyLags[k];
      if (group.open || (changed >> std::min<size_t>(k, 63) & 1) || lag == 0xFFFFFFFFu) lag = 0;
      else lag++;
    }
  }
  // Whether key k's file is stamped by the statement now running.
  bool keyStampedNow(size_t k) const {
    return header.keyLags.empty() ? header.keysLag == 0 : header.keyLags[k] == 0;
  }
  // The stamp key k's file must carry to match the data file.
  uint64_t keyStamp(size_t k) const {
    return header.counter - (header.keyLags.empty() ? header.keysLag : header.keyLags[k]);
  }
  // The key pages and the sequence word after a statement's records.
  void finishWrite();

  // ---- the journal left behind (recovery.cpp) -------------------------------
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
  // After applyPlan: the next record goes after the sound ones of the
  // current lap (a torn one after them never happened and is overwritten);
  // a journal that is damaged, of the earlier layout or without a sound head
  // gets a checkpoint and a new lap.  Returns where the next record goes.
  uint64_t settleJournal(const RecoveryPlan& p);
  // Under the lock, with the sequence word odd: a writer was stopped while
  // it changed the files in place (killed, or its write failed after its
  // commit point) and no writer is at work now, so records in place may be
  // half written.  Holding the exclusive lock, the journal's records the
  // files lack are applied as OPEN does and the word made even.  Holding the
  // shared one, NeedExclusive is thrown so that the statement takes the
  // exclusive lock and runs again.  A File opened for reading only writes
  // nothing: when the journal holds what the files lack, 95 RECOVERY NEEDED
  // names the journal; otherwise the records in place are whole (their
  // writer got as far as the header, which it writes after them) and
  // reading goes on.
  void completeInPlace(uint32_t seq, bool exclusive);
  // Where a File opened for reading only found the records whole although
  // the word was odd: the word and the change counter then.  Not looked at
  // again while both stay so; a writer that came since and stopped again
  // left another odd word (each stretch of writing in place steps it).
  uint32_t wholeSeq = 0;  // even: none
  uint64_t wholeCounter = 0;
  // The offset to write the next record at.  A writer that died after its
  // record reached the journal but before it was applied is finished here.
  uint64_t journalEnd();

  // ---- streamed groups (stream.cpp) -----------------------------------------
  // Takes the exclusive lock and the other processes' changes, and opens a
  // group; the statements of the group then run under that lock.
  void openGroup();
  // Commits the open group, if any: one journal record (the changed bytes of
  // its records, and the header) written and synced, then the records in
  // place, the changed key pages and each key header with the new counter;
  // then the lock is let go.  withKeys false leaves the key files as they
  // were (stamped with the old counter, so that OPEN asks for BUILD): after a
  // statement of the group failed part-way through the key pages.  A failure
  // before the commit point (no room, a file that may not be written, the
  // record not written) takes the group back whole (undoGroup) and throws
  // with `uncommitted`; one after it is made good by finishRedo.
  void commitGroup(bool withKeys = true);
  // Forgets the open group unwritten and lets the lock go.
  void dropGroup();
  // A group that could not be committed is taken back whole: the header as
  // it was when the group opened, the key pages it changed dropped, its
  // statements counted in `undone`.  The group itself is dropped by the
  // caller.
  void undoGroup();
  // Whether the open group reached one of its bounds, or another process's
  // statement waits for the lock (asked now and then: nextWaitLook).
  bool groupFull() const;
  // The staged slot of record r, made from the slot as it stands when r was
  // not staged yet (left as zeros when the caller writes it whole).
  uint8_t* stage(uint32_t r, bool whole = false);
  // The staged memo of record r (its contents are the caller's to fill).
  uint8_t* stageMemo(uint32_t r);
  const uint8_t* staged(uint32_t r) const {
    if (!group.open) return nullptr;
    const uint32_t at = group.imageAt.find(r);
    return at == StagedIndex::kNone ? nullptr : &group.bytes[size_t(at) * slotSize()];
  }
  const uint8_t* stagedMemo(uint32_t r) const {
    if (!group.open) return nullptr;
    const uint32_t at = group.memoAt.find(r);
    return at == StagedIndex::kNone ? nullptr : &group.memos[size_t(at) * decl().memoSize];
  }
  // Another File of this process on the same data file commits its open
  // group before this one takes the lock (fcntl locks are the process's, so
  // they would not keep the two apart).
  void settleOtherGroups();
  // Commits the open group for another File or a wait for a key: a group
  // taken back is reported later (deferred), one left in doubt closes the
  // file.
  void commitAside();
  void identify();  // sets device and inode from the open data file
  bool journalChanges(bool memo, uint64_t off, const uint8_t* now, size_t n);
  void writeStaged(const std::vector<uint32_t>& rs, bool memo);
};

// Thrown by a statement under the shared lock that found a write left
// unfinished in place: it runs again under the exclusive lock, which lets
// it complete that write (completeInPlace).
struct NeedExclusive {};

// A statement's body as the runner calls it: a reference to the caller's
// callable, neither copied nor allocated (a statement runs one for each
// record a pass reads).
class BodyRef {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, BodyRef>)
  BodyRef(F& f) : obj_(&f), call_([](void* o) { (*static_cast<F*>(o))(); }) {}
  void operator()() const { call_(obj_); }

 private:
  void* obj_;
  void (*call_)(void*);
};

// Runs a statement body: error state cleared, the file checked, the lock held
// and the other processes' changes taken in; a fault the statement cannot get
// past halts with the statement's text.  Reads run without the lock first
// (runner.cpp).
void runBody(File::Impl& m, const char* name, bool write, BodyRef body);

// runBody for a statement with or without a result.  A body that is run
// again under the lock gives the result of that run.
template <class Fn>
auto runStatement(File::Impl& m, const char* name, bool write, Fn fn) -> decltype(fn()) {
  using R = decltype(fn());
  if constexpr (std::is_void_v<R>) {
    runBody(m, name, write, BodyRef(fn));
  } else {
    std::optional<R> r;
    auto wrap = [&] { r = fn(); };
    runBody(m, name, write, BodyRef(wrap));
    return *r;
  }
}

}  // namespace kivo::store
