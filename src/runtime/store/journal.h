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
constexpr uint32_t kMagic = 0x32524A4B;    // "KJR2"
constexpr uint32_t kMagicV1 = 0x31524A4B;  // "KJR1": no file id, regions at 40
constexpr uint32_t kMagicAt = 0;
constexpr uint32_t kLengthAt = 4;       // whole record, trailer included
constexpr uint32_t kCounterAt = 8;      // the change counter after the statement
constexpr uint32_t kBootIdAt = 16;      // 16 bytes
constexpr uint32_t kRegionCountAt = 32;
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
}  // namespace jnl

// The machine's boot id: journal records written before a reboot mean the
// machine went down (power loss), so key pages not yet synced are suspect.
const std::array<uint8_t, 16>& bootId();

// One journal record, built region by region.
class JournalRecord {
 public:
  void begin();
  void addRegion(uint8_t file, uint64_t offset, const void* bytes, size_t n);
  // Completes the record for counter value gen of the data file fileId:
  // head, trailer, checksum.
  void seal(uint64_t gen, uint64_t fileId);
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
bool journalRecordFromThisBoot(const uint8_t* b);

// What a journal holds: its sound records from the start, each following its
// predecessor's counter, and what comes after them.
struct JournalScan {
  enum class End {
    Clean,    // the records fill the journal
    TornTail, // after them, bytes of a record cut short (a writer that died
              // while appending): the statement never happened
    Damaged,  // after them, a bad record or one out of sequence, followed by
              // more journal data: damage, not a torn tail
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

  // Opens through io, creating the file when missing.  fresh: empties it
  // and syncs that (a new data file's journal).
  void open(Io& io, const std::filesystem::path& p, bool fresh);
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
  void append(uint64_t at, const JournalRecord& r, bool sync);
  void sync();
  void truncate(uint64_t size);
  // Empties the journal for good: cut to nothing and the size synced.
  void empty();

  // The whole journal's bytes.
  std::vector<uint8_t> readAll();
  // The journal's last record when it ends in a sound one.
  bool lastRecord(std::vector<uint8_t>& out);

 private:
  [[noreturn]] void fault(const char* what) const;
  Io* io_ = nullptr;
  std::string name_;
  int fd_ = -1;
};

}  // namespace kivo::store
