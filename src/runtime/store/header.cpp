#include "runtime/store/header.h"

#include <chrono>
#include <cstring>
#include <random>

#include "runtime/store/format.h"

namespace kivo::store {

using namespace fmt;

std::vector<uint8_t> encodeDataHeader(const DataHeader& hdr) {
  std::vector<uint8_t> h(dat::kHeaderUsed, 0);
  std::memcpy(&h[dat::kMagicAt], dat::kMagic, 8);
  put32(&h[dat::kVersionAt], hdr.version);
  put32(&h[dat::kRecordLengthAt], hdr.recordSize);
  put32(&h[dat::kMemoLengthAt], hdr.memoSize);
  put32(&h[dat::kFlagsAt], hdr.flags);
  put32(&h[dat::kSlotsAt], hdr.slots);
  put32(&h[dat::kLiveAt], hdr.live);
  put32(&h[dat::kFreeHeadAt], hdr.freeHead);
  put32(&h[dat::kKeysLagAt], hdr.keysLag);
  put64(&h[dat::kCounterAt], hdr.counter);
  put64(&h[dat::kFileIdAt], hdr.fileId);
  put64(&h[dat::kChecksumAt], checksum(h.data(), dat::kChecksumAt));
  return h;
}

HeaderState decodeDataHeader(const uint8_t* h, long n, DataHeader* out) {
  if (n < 8 || std::memcmp(h + dat::kMagicAt, dat::kMagic, 8) != 0) return HeaderState::NotOurs;
  if (n < long(dat::kHeaderUsed) || get64(h + dat::kChecksumAt) != checksum(h, dat::kChecksumAt))
    return HeaderState::Damaged;
  DataHeader d;
  d.version = get32(h + dat::kVersionAt);
  d.fileId = get64(h + dat::kFileIdAt);
  if (d.version != dat::kVersion && !(d.version == 1 && d.fileId == 0)) return HeaderState::Damaged;
  d.recordSize = get32(h + dat::kRecordLengthAt);
  d.memoSize = get32(h + dat::kMemoLengthAt);
  d.flags = get32(h + dat::kFlagsAt);
  d.slots = get32(h + dat::kSlotsAt);
  d.live = get32(h + dat::kLiveAt);
  d.freeHead = get32(h + dat::kFreeHeadAt);
  d.keysLag = get32(h + dat::kKeysLagAt);
  d.counter = get64(h + dat::kCounterAt);
  *out = d;
  return HeaderState::Sound;
}

std::vector<uint8_t> encodeMemoHeader(uint32_t memoSize, uint64_t fileId) {
  std::vector<uint8_t> h(mem::kHeaderSize, 0);
  std::memcpy(h.data(), mem::kMagic, 8);
  put32(&h[mem::kVersionAt], mem::kVersion);
  put32(&h[mem::kMemoLengthAt], memoSize);
  put64(&h[mem::kFileIdAt], fileId);
  put64(&h[mem::kChecksumAt], checksum(h.data(), mem::kChecksumAt));
  return h;
}

bool decodeMemoHeader(const uint8_t* h, long n, MemoHeader* out) {
  if (n != long(mem::kHeaderSize) || std::memcmp(h, mem::kMagic, 8) != 0 ||
      get64(h + mem::kChecksumAt) != checksum(h, mem::kChecksumAt))
    return false;
  uint32_t version = get32(h + mem::kVersionAt);
  out->memoSize = get32(h + mem::kMemoLengthAt);
  out->fileId = get64(h + mem::kFileIdAt);
  return version == mem::kVersion || (version == 1 && out->fileId == 0);
}

uint64_t newFileId() {
  std::random_device rd;
  uint64_t id = uint64_t(rd()) << 32 ^ rd();
  id ^= uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  return id ? id : 1;
}

}  // namespace kivo::store
