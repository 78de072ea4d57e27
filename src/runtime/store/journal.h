// NAME.JNL, the redo journal (FORMAT.md): the record codec and the machine's
// boot id.  Writing records, replaying them and the recovery rules are the
// statements' part (store.cpp); this is the byte layout only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <filesystem>
#include <functional>
#include <vector>

#include "runtime/store/io.h"

namespace kivo::store {

namespace jnl {
// Records of the journal's present layout, which reuses its blocks lap after
// lap; each carries its lap number.
constexpr uint32_t kMagic = 0x33524A4B;    // "KJR3"
// Records of the earlier layout, appended from the file's start and the file
// cut to nothing at a checkpoint: still read, never written.
constexpr uint32_t kMagicV2 = 0x32524A4B;  // "KJR2"
constexpr uint32_t kMagicV1 = 0x31524A4B;  // "KJR1": no file id, regions at 40
constexpr uint32_t kMagicAt = 0;
constexpr uint32_t kLengthAt = 4;       // whole record, trailer included
constexpr uint32_t kCounterAt = 8;      // the change counter after the statement
constexpr uint32_t kBootIdAt = 16;      // 16 bytes
constexpr uint32_t kRegionCountAt = 32;
constexpr uint32_t kLapAt = 36;         // KJR3: the lap it was written in
constexpr uint32_t kFileIdAt = 40;      // the data file's id (8 bytes)
constexpr uint32_t kHead = 48;          // regions start here
constexpr uint32_t kHeadV1 = 40;
// A region: file, 3 spare, length (4), offset (8), then the bytes padded to 8.
constexpr uint32_t kRegionFileAt = 0;
constexpr uint32_t kRegionLengthAt = 4;
constexpr uint32_t kRegionOffsetAt = 8;
constexpr uint32_t kRegionHead = 16;
// The trailer: checksum of everything before, the length and the magic again.
constexpr uint32_t kTrailChecksumAt = 0;
constexpr uint32_t kTrailLengthAt = 8;
constexpr uint32_t kTrailMagicAt = 12;
constexpr uint32_t kTrail = 16;
enum : uint8_t { kFileData = 0, kFileMemo = 1 };
// The head block of the present layout: two slots, each naming a lap; the
// one with the higher lap number is the journal's current lap.  Records of
// that lap follow one another from kRecordsAt; whatever lies after them
// (zeros, or records of earlier laps) is no part of the journal.
constexpr uint32_t kHeadMagic = 0x31484A4B;  // "KJH1"
constexpr uint32_t kSlotSize = 512;          // slot i at i * kSlotSize
constexpr uint32_t kSlotLapAt = 4;
constexpr uint32_t kSlotCounterAt = 8;       // the data file's counter when the lap began
constexpr uint32_t kSlotFileIdAt = 16;
constexpr uint32_t kSlotChecksumAt = 24;     // of the slot's bytes 0-23
constexpr uint32_t kSlotUsed = 32;
constexpr uint32_t kRecordsAt = 4096;
// The journal grows in steps of this many bytes (a record that passes the
// end is written with zeros after it up to the next step), so that most
// records overwrite blocks the file already has and their sync need not
// write the file's size as well.
constexpr uint64_t kGrowStep = 64u << 10;
// A checkpoint cuts a journal that a long stream made larger back to this.
constexpr uint64_t kKeepBytes = 2u << 20;
}  // namespace jnl

// The machine's boot id: journal records written before a reboot mean the
// machine went down (power loss), so key pages not yet synced are suspect.
const std::array<uint8_t, 16>& bootId();

// One journal record, built region by region.
class JournalRecord {
 public:
  void begin();
  void addRegion(uint8_t file, uint64_t offset, const void* bytes, size_t n);
  // Completes the record for counter value gen of the data file fileId, in
  // journal lap `lap`: head, trailer, checksum.
  void seal(uint64_t gen, uint64_t fileId, uint32_t lap);
  const std::vector<uint8_t>& bytes() const { return buf_; }

 private:
  std::vector<uint8_t> buf_;
  uint32_t regions_ = 0;
};

// A region of a record: where its bytes go.
struct JournalRegion {
  uint8_t file;
  uint64_t offset;
  const uint8_t* bytes;
  uint32_t size;
};

// Whether the len bytes at b are one whole, sound record.
bool journalRecordSound(const uint8_t* b, size_t len);
// Fields of a sound record.
uint32_t journalRecordLength(const uint8_t* b);
uint64_t journalRecordCounter(const uint8_t* b);
uint64_t journalRecordFileId(const uint8_t* b);  // 0 in a record of the first format
uint32_t journalRecordLap(const uint8_t* b);     // 0 in a record of an earlier layout
bool journalRecordFromThisBoot(const uint8_t* b);

// The layout of a journal, told from its first bytes.
enum class JournalLayout {
  Empty,     // no bytes at all
  Appended,  // the earlier layout: records from the start (KJR1, KJR2)
  Laps,      // the present one, with a sound head slot
  NoHead,    // neither: a head block whose slots are both damaged
};
struct JournalHead {
  JournalLayout layout = JournalLayout::Empty;
  uint32_t lap = 0;   // Laps: the current lap
  int slot = 0;       // Laps: the slot that names it
};
// Reads the head from the first n bytes of a journal (at least two slots'
// worth when the file has them).
JournalHead journalHead(const uint8_t* b, size_t n);
// The bytes of head slot for lap `lap`, begun at counter gen of data file fileId.
std::array<uint8_t, jnl::kSlotUsed> journalSlot(uint32_t lap, uint64_t gen, uint64_t fileId);

// What a journal holds: its sound records from the start of its current lap
// (or of the file, in the earlier layout), each following its predecessor's
// counter, and what comes after them.
struct JournalScan {
  JournalHead head;
  enum class End {
    Clean,    // the records fill the journal (or, reusing its blocks, what
              // follows them is no record of this lap)
    TornTail, // earlier layout: after them, bytes of a record cut short (a
              // writer that died while appending): the statement never
              // happened.  In the present layout such bytes are simply
              // overwritten by the next record.
    Damaged,  // after them, a bad record or one out of sequence, followed by
              // more records of this lap: damage, not a torn tail
  } end = End::Clean;
  std::vector<size_t> records;  // offsets of the sound records, in order
  uint64_t soundEnd = 0;        // where the last sound record ends
  bool foreignBoot = false;     // a record was written before the machine last started
  std::vector<size_t> later;    // Damaged: offsets of sound records found after the damage
};
JournalScan scanJournal(const uint8_t* b, size_t n);
// The regions of a sound record, in order.
std::vector<JournalRegion> journalRegions(const uint8_t* b);

// The journal file of one data file.  Failures throw StoreFault 93 naming it.
class JournalFile {
 public:
  explicit JournalFile(std::string name) : name_(std::move(name)) {}
  ~JournalFile() { close(); }
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  // Opens through io, creating the file when missing.
  // fresh: empties it and begins its first lap, synced unless `sync` is
  // false (a new data file's journal, for data file fileId at counter gen).
  void open(Io& io, const std::filesystem::path& p, bool fresh, uint64_t gen = 0, uint64_t fileId = 0,
            bool sync = true);
  // Opens for reading only; false (and nothing opened) when there is no
  // journal.
  bool openReadOnly(Io& io, const std::filesystem::path& p);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }  // -1 when not open
  const std::string& name() const { return name_; }

  uint64_t size();
  // Writes a sealed record at offset at, then syncs it unless deferred
  // (STREAM): the commit point of a statement.  When the write or the sync
  // fails (a full disk) the record is cut off again and the fault says the
  // statement never happened (StoreFault::uncommitted); it does not say so
  // when a record written whole could not be cut off after its sync failed,
  // since the next OPEN may find it and complete its statement.
  // A record that passes the file's end is followed by zeros up to the next
  // growth step, in the same write.
  void append(uint64_t at, const JournalRecord& r, bool sync);
  void sync();
  void truncate(uint64_t size);
  // The head as it stands on disk.
  JournalHead readHead();
  // Begins a new lap after a checkpoint: the records so far no longer
  // count.  The head slot not naming the current lap names the next one,
  // and is synced; a journal of the earlier layout (or without a sound head)
  // is first cut to nothing and gets a head block.  Returns the new lap;
  // its records go at jnl::kRecordsAt.
  uint32_t beginLap(uint64_t gen, uint64_t fileId, bool sync = true);
  // Whether the record head at `at` (read from disk) is one of lap `lap`
  // with counter gen: a writer that died after syncing it left it there.
  bool recordAt(uint64_t at, uint32_t lap, uint64_t gen);

  // The whole journal's bytes.
  std::vector<uint8_t> readAll();
  // Whether the journal may hold records (of its current lap, or of the
  // earlier layout) or lacks a sound head: a cheap look at its first bytes.
  bool mayHoldRecords();

 private:
  [[noreturn]] void fault(const char* what) const;
  Io* io_ = nullptr;
  std::string name_;
  int fd_ = -1;
  uint64_t size_ = 0;  // as last seen: grown past only after a fresh look
};

}  // namespace kivo::store
