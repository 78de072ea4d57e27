/*
 * Turns the headers of the data and memo files into bytes and back, each block closed by a
 * checksum over the bytes before it. A data header and its key lags are separate blocks tied by
 * the change counter, so order matters in reading: decodeDataHeader supplies the counter and
 * keysLag, and decodeKeyLags then judges the lag block against them. The functions work on buffers
 * alone and leave the file I/O to the caller.
 */
#include "runtime/store/header.h"

#include <algorithm>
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
  uint32_t lag = hdr.keysLag;
  if (!hdr.keyLags.empty()) lag = *std::min_element(hdr.keyLags.begin(), hdr.keyLags.end());
  put32(&h[dat::kKeysLagAt], lag);
  put64(&h[dat::kCounterAt], hdr.counter);
  put64(&h[dat::kFileIdAt], hdr.fileId);
  // Comes last: the sum covers bytes 0 to 55, so a field set after it would make the header read
  // as Damaged.
  put64(&h[dat::kChecksumAt], checksum(h.data(), dat::kChecksumAt));
  return h;
}

std::vector<uint8_t> encodeKeyLags(const DataHeader& hdr) {
  if (hdr.keyLags.empty()) return {};
  std::vector<uint8_t> b(dat::keyLagsSize(hdr.keyLags.size()), 0);
  put32(&b[0], dat::kKeyLagsMagic);
  put32(&b[dat::kKeyLagsCountAt], uint32_t(hdr.keyLags.size()));
  put64(&b[dat::kKeyLagsCounterAt], hdr.counter);
  for (size_t k = 0; k < hdr.keyLags.size(); ++k) put32(&b[dat::kKeyLagsHead + 4 * k], hdr.keyLags[k]);
  // For 3 keys the block is 16 + 4 * 3 + 8 = 36 bytes, the last 8 holding the sum of the first 28.
  put64(&b[b.size() - 8], checksum(b.data(), b.size() - 8));
  return b;
}

void decodeKeyLags(const uint8_t* b, long n, size_t keys, DataHeader* h) {
  h->keyLags.clear();
  // The limit is (512 - 72 - 16 - 8) / 4 = 104 keys; beyond it keyLags stays empty.
  if (keys > dat::kMaxKeyLags) return;
  const uint32_t size = dat::keyLagsSize(keys);
  // The length is tested first, so nothing past n is read. The counter test turns down a block
  // left from another statement, whose own checksum still holds.
  if (n >= long(size) && get32(b) == dat::kKeyLagsMagic && get32(b + dat::kKeyLagsCountAt) == keys &&
      get64(b + dat::kKeyLagsCounterAt) == h->counter && get64(b + size - 8) == checksum(b, size - 8)) {
    for (size_t k = 0; k < keys; ++k) h->keyLags.push_back(get32(b + dat::kKeyLagsHead + 4 * k));
    return;
  }
  h->keyLags.assign(keys, h->keysLag);
}

HeaderState decodeDataHeader(const uint8_t* h, long n, DataHeader* out) {
  if (n < 8 || std::memcmp(h + dat::kMagicAt, dat::kMagic, 8) != 0) return HeaderState::NotOurs;
  if (n < long(dat::kHeaderUsed) || get64(h + dat::kChecksumAt) != checksum(h, dat::kChecksumAt))
    return HeaderState::Damaged;
  // Filled apart from *out, which changes only on Sound; its keyLags are then empty until
  // decodeKeyLags runs.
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
  // Both fields are stored before the version is judged, so *out may have changed even when the
  // result is false.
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
