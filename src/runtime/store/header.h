// The headers of NAME.DAT and NAME.MEM (FORMAT.md): field offsets, the slot
// layout, and the codec that writes and checks them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kivo::store {

// NAME.DAT: a 512-byte header, then one slot per record number.
namespace dat {
constexpr char kMagic[8] = {'K', 'I', 'V', 'O', 'D', 'A', 'T', 0x1A};
constexpr uint32_t kVersion = 2;    // 1: no file id (read as 0)
constexpr uint32_t kMagicAt = 0;
constexpr uint32_t kVersionAt = 8;
constexpr uint32_t kRecordLengthAt = 12;
constexpr uint32_t kMemoLengthAt = 16;
constexpr uint32_t kFlagsAt = 20;
constexpr uint32_t kSlotsAt = 24;
constexpr uint32_t kLiveAt = 28;
constexpr uint32_t kFreeHeadAt = 32;
constexpr uint32_t kKeysLagAt = 36;    // statements since the key files were stamped
constexpr uint32_t kCounterAt = 40;
constexpr uint32_t kFileIdAt = 48;     // made at CREATE; the memo file and journal carry it
constexpr uint32_t kChecksumAt = 56;   // of bytes 0 .. kChecksumAt-1
constexpr uint32_t kHeaderUsed = 64;   // bytes that carry fields (and the checksum)
constexpr uint32_t kSeqAt = 64;        // the writers' sequence word: odd while writing
// The key lags, one per key, after the sequence word: magic, count, the
// change counter they belong to, the lags, checksum (FORMAT.md).
constexpr uint32_t kKeyLagsAt = 72;
constexpr uint32_t kKeyLagsMagic = 0x47414C4B;  // "KLAG"
constexpr uint32_t kKeyLagsCountAt = 4;
constexpr uint32_t kKeyLagsCounterAt = 8;
constexpr uint32_t kKeyLagsHead = 16;
constexpr uint32_t keyLagsSize(size_t keys) { return kKeyLagsHead + 4 * uint32_t(keys) + 8; }
constexpr uint32_t kHeaderSize = 512;  // bytes before slot 1
constexpr uint32_t kFlagReclaim = 1;
// The most keys whose lags fit before slot 1; a file with more keeps one lag
// for all of them.
constexpr uint32_t kMaxKeyLags = (kHeaderSize - kKeyLagsAt - kKeyLagsHead - 8) / 4;
// A slot: state, next-free link, then the record's bytes.
constexpr uint32_t kSlotStateAt = 0;
constexpr uint32_t kSlotLinkAt = 4;
constexpr uint32_t kSlotHead = 8;
constexpr uint32_t kLive = 1, kDeleted = 2;
}  // namespace dat

// NAME.MEM: a 64-byte header, then one memo per record number.
namespace mem {
constexpr char kMagic[8] = {'K', 'I', 'V', 'O', 'M', 'E', 'M', 0x1A};
constexpr uint32_t kVersion = 2;  // 1: no file id (read as 0)
constexpr uint32_t kVersionAt = 8;
constexpr uint32_t kMemoLengthAt = 12;
constexpr uint32_t kFileIdAt = 16;  // the id of the data file it belongs to
constexpr uint32_t kChecksumAt = 56;
constexpr uint32_t kHeaderSize = 64;
}  // namespace mem

// The fields of a data file's header.
struct DataHeader {
  uint32_t version = dat::kVersion;
  uint32_t recordSize = 0, memoSize = 0, flags = 0, slots = 0, live = 0, freeHead = 0;
  uint64_t counter = 0;  // the change counter
  // Statements since the key files were last stamped: their stamp is
  // counter - keysLag (0 in files made before statements could leave them).
  // With keyLags, the least of those.
  uint32_t keysLag = 0;
  uint64_t fileId = 0;  // 0 in a file of version 1
  // Per key: the statements since that key's file was last stamped, so that
  // a statement writes only the key files whose entries it moved.  Empty in
  // a file with more keys than fit; then keysLag holds for every key.
  std::vector<uint32_t> keyLags;
};

// The kHeaderUsed bytes of a data header, checksum included (keysLag the
// least of the key lags).
std::vector<uint8_t> encodeDataHeader(const DataHeader& h);
// The bytes at kKeyLagsAt that carry h's key lags (none without them).
std::vector<uint8_t> encodeKeyLags(const DataHeader& h);
// Fills h->keyLags for `keys` keys (when they fit) from the n bytes at
// kKeyLagsAt: the lags written there when they are sound and belong to h's
// counter, else keysLag for every key (a header written by a program that
// kept one lag for all, or by a statement whose lags were lost).
void decodeKeyLags(const uint8_t* b, long n, size_t keys, DataHeader* h);

enum class HeaderState { Sound, NotOurs, Damaged };
// Reads the n bytes of a data header at b (n may fall short): NotOurs without
// the magic, Damaged when cut short or its checksum or version is wrong.  The
// caller checks the lengths against its declaration and the counts.
HeaderState decodeDataHeader(const uint8_t* b, long n, DataHeader* out);

// The header of a memo file for memos of memoSize bytes, belonging to the
// data file fileId.
std::vector<uint8_t> encodeMemoHeader(uint32_t memoSize, uint64_t fileId);
struct MemoHeader {
  uint32_t memoSize = 0;
  uint64_t fileId = 0;  // 0 in a file of version 1
};
// Whether the memo header's magic, version and checksum hold.
bool decodeMemoHeader(const uint8_t* b, long n, MemoHeader* out);

// A new data file's id: random, never 0.
uint64_t newFileId();

}  // namespace kivo::store
