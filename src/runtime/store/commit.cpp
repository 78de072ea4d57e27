// A write statement outside STREAM (FORMAT.md, NAME.JNL and the order of
// writing): its journal record appended and synced, the commit point; its
// regions written in place under the odd sequence word; then the key pages,
// and a checkpoint when the journal has grown.
#include <cstring>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

void File::Impl::applyRecord(const uint8_t* b) {
  for (const JournalRegion& r : journalRegions(b)) {
    int fd = r.file == jnl::kFileData ? dataFd : memoFd;
    if (fd < 0) damagedData(memName());
    if (!io->write(fd, r.offset, r.bytes, r.size))
      ioFault(r.file == jnl::kFileData ? datName() : memName(), "write");
  }
}

void File::Impl::addHeaderRegions() {
  std::vector<uint8_t> h = headerBytes();
  addRegion(jnl::kFileData, 0, h.data(), h.size());
  std::vector<uint8_t> lags = encodeKeyLags(header);
  if (!lags.empty()) addRegion(jnl::kFileData, dat::kKeyLagsAt, lags.data(), lags.size());
}

void File::Impl::writeHeaderInPlace() {
  std::vector<uint8_t> h = headerBytes();
  std::vector<uint8_t> lags = encodeKeyLags(header);
  if (!io->write(dataFd, 0, h.data(), h.size()) ||
      (!lags.empty() && !io->write(dataFd, dat::kKeyLagsAt, lags.data(), lags.size())))
    ioFault(datName(), "write");
}

void File::Impl::writeJournalRecord(bool sync) {
  journalRecord.seal(header.counter, header.fileId, journalLap);
  journal.append(journalAt, journalRecord, sync);
  journalAt += journalRecord.bytes().size();
  journalKnown = true;
  journalCounter = header.counter;
}

void File::Impl::commitTxn() {
  writeJournalRecord(!streaming);
  wrote = true;
  seqBegin();
  applyRecord(journalRecord.bytes().data());
  knownCounter = header.counter;
}

void File::Impl::checkpoint() {
  if (!io->sync(dataFd)) ioFault(datName(), "sync");
  if (memoFd >= 0 && !io->sync(memoFd)) ioFault(memName(), "sync");
  for (auto& k : keys) k->sync();
  journalLap = journal.beginLap(header.counter, header.fileId);
  journalAt = jnl::kRecordsAt;
  journalKnown = true;
  journalCounter = header.counter;
  wrote = false;
}

void File::Impl::commitLive(uint32_t r, bool withMemo) {
  withMemo = withMemo && decl().memoSize;
  if (group.open) {
    uint8_t* img = stage(r);
    std::memset(img, 0, dat::kSlotHead);
    fmt::put32(img + dat::kSlotStateAt, dat::kLive);
    std::memcpy(img + dat::kSlotHead, file.record_, decl().recordSize);
    if (withMemo) std::memcpy(stageMemo(r), file.memo_, decl().memoSize);
    return;
  }
  std::vector<uint8_t> slot(slotSize(), 0);
  fmt::put32(&slot[dat::kSlotStateAt], dat::kLive);
  std::memcpy(&slot[dat::kSlotHead], file.record_, decl().recordSize);
  beginTxn();
  addRegion(jnl::kFileData, slotOff(r), slot.data(), slot.size());
  if (withMemo) addRegion(jnl::kFileMemo, memoOff(r), file.memo_, decl().memoSize);
  addHeaderRegions();
  commitTxn();
}

void File::Impl::commitDeleted(uint32_t r, const uint8_t* sh) {
  if (group.open) {
    uint8_t* img = stage(r);
    std::memcpy(img, sh, dat::kSlotHead);
    return;
  }
  beginTxn();
  addRegion(jnl::kFileData, slotOff(r), sh, dat::kSlotHead);
  addHeaderRegions();
  commitTxn();
}

void File::Impl::finishWrite() {
  if (group.open) return;  // the key pages go out with the group
  // The keys whose entries did not move keep their files as they are.
  for (size_t k = 0; k < keys.size(); ++k)
    if (keyStampedNow(k)) keys[k]->commit(header.counter);
  seqEnd();
  if (journalBytes() > (streaming ? kStreamCheckpointBytes : kCheckpointBytes)) checkpoint();
}

}  // namespace kivo::store
