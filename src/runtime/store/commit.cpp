// A write statement outside STREAM (FORMAT.md, NAME.JNL and the order of
// writing): room reserved for its writes; its journal record appended and
// synced, the commit point; its regions written in place under the odd
// sequence word; then the key pages, and a checkpoint when the journal has
// grown.  A write in place that fails after the commit point is made again
// before the File's next statement.
#include <algorithm>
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

void File::Impl::writeJournalRecord(bool sync, bool withKeys) {
  journalRecord.seal(header.counter, header.fileId, journalLap);
  reserveInPlace(withKeys);
  journal.append(journalAt, journalRecord, sync);
  journalAt += journalRecord.bytes().size();
  journalKnown = true;
  journalCounter = header.counter;
}

void File::Impl::commitTxn() {
  writeJournalRecord(!streaming, true);
  wrote = true;
  knownCounter = header.counter;
  try {
    seqBegin();
    applyRecord(journalRecord.bytes().data());
  } catch (const StoreFault&) {
    redoLater(true);
  }
}

namespace {
// Room in one file up to `end`: a reservation at its start asks whether it
// may be written at all; what lies past its end is reserved.
void roomUpTo(File::Impl& m, int fd, const std::string& name, uint64_t end) {
  const int64_t size = m.io->size(fd);
  if (size < 0) m.ioFault(name, "size");
  if (!m.io->reserve(fd, 0, 1)) m.ioFault(name, "write");
  if (end > uint64_t(size) && !m.io->reserve(fd, uint64_t(size), end - uint64_t(size))) m.ioFault(name, "write");
}
}  // namespace

void File::Impl::reserveInPlace(bool withKeys) {
  try {
    uint64_t end[2] = {0, 0};
    for (const JournalRegion& r : journalRegions(journalRecord.bytes().data()))
      end[r.file] = std::max(end[r.file], r.offset + r.size);
    if (end[jnl::kFileData]) roomUpTo(*this, dataFd, datName(), end[jnl::kFileData]);
    if (end[jnl::kFileMemo]) {
      if (memoFd < 0) damagedData(memName());
      roomUpTo(*this, memoFd, memName(), end[jnl::kFileMemo]);
    }
    if (withKeys)
      for (size_t k = 0; k < keys.size(); ++k)
        if (keyStampedNow(k)) keys[k]->reserve();
  } catch (StoreFault& sf) {
    sf.uncommitted = true;
    throw;
  }
}

void File::Impl::undoStatement(const DataHeader& before) {
  header = before;
  for (size_t k = 0; k < keys.size(); ++k)
    if (keys[k]->dirtyPages()) keys[k]->reload(keyStamp(k));
}

namespace {
// The Files of this process that may hold a record to make good in place.
std::vector<File::Impl*>& redoFiles() {
  static std::vector<File::Impl*> v;
  return v;
}
}  // namespace

void File::Impl::redoLater(bool withKeys) {
  redo = journalRecord.bytes();
  redoKeys = withKeys;
  std::vector<File::Impl*>& v = redoFiles();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void File::Impl::forgetRedo() {
  redo.clear();
  std::vector<File::Impl*>& v = redoFiles();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool File::Impl::otherRedoWaiting() const {
  for (const File::Impl* o : redoFiles())
    if (o != this && !o->redo.empty() && o->device == device && o->inode == inode) return true;
  return false;
}

bool File::Impl::settleOtherRedo() {
  const std::vector<File::Impl*> v = redoFiles();  // finishRedo takes them out
  bool made = false;
  for (File::Impl* o : v) {
    if (o == this || o->redo.empty() || o->device != device || o->inode != inode) continue;
    try {
      o->finishRedo();
      made = true;
    } catch (const StoreFault&) {
      // Still failing: its record is completed from the journal instead.
    }
  }
  return made;
}

void File::Impl::finishRedo() {
  if (redo.empty()) return;
  try {
    uint8_t h[dat::kHeaderUsed];
    const long n = io->read(dataFd, 0, h, sizeof h);
    if (n < 0) ioFault(datName(), "read");
    DataHeader onDisk;
    const bool sound = decodeDataHeader(h, n, &onDisk) == HeaderState::Sound;
    const uint64_t c = journalRecordCounter(redo.data());
    // Another process that wrote meanwhile applied the record first (it is
    // in the journal) and, when it went on after a BUILD, more after it.
    // Until then the record is written again whole: its regions are the new
    // bytes, so a part that reached the file already is written as it is.
    if (!sound || onDisk.counter <= c) {
      seqBegin();
      applyRecord(redo.data());
      if (redoKeys)
        for (size_t k = 0; k < keys.size(); ++k)
          if (keyStampedNow(k)) keys[k]->commit(c);
      seqEnd();
    }
    forgetRedo();
  } catch (StoreFault& sf) {
    sf.uncommitted = true;
    throw;
  }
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

void File::Impl::tryCheckpoint() {
  try {
    checkpoint();
  } catch (const StoreFault&) {
  }
}

void File::Impl::commitLive(uint32_t r, bool withMemo) {
  withMemo = withMemo && decl().memoSize;
  if (group.open) {
    uint8_t* img = stage(r, true);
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
  if (!redo.empty()) return;  // the writes in place wait for finishRedo
  try {
    // The keys whose entries did not move keep their files as they are.
    for (size_t k = 0; k < keys.size(); ++k)
      if (keyStampedNow(k)) keys[k]->commit(header.counter);
    seqEnd();
  } catch (const StoreFault&) {
    redoLater(true);
    return;
  }
  if (journalBytes() > (streaming ? kStreamCheckpointBytes : kCheckpointBytes)) tryCheckpoint();
}

}  // namespace kivo::store
