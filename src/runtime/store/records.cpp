// The data file as it stands: its header, checked; its slots and records,
// read through the staged images of an open group first.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/plainfile.h"
#include "runtime/store/change.h"
#include "runtime/store/fileimpl.h"

namespace kivo::store {

void File::Impl::ioFault(const std::string& fileName, const char* what) {
  if (errno == ENOLCK) fault(kNoLocks, noLocksText(fileName));
  fault(kIoError, "DISK ERROR: " + fileName + ": " + what + ": " + systemMessage(errno));
}

std::string noLocksText(const std::string& fileName) {
  return "NO FILE LOCKS: " + fileName + ": " + systemMessage(ENOLCK);
}

void File::Impl::readHeader(uint32_t* seq) {
  uint8_t h[dat::kHeaderSize];
  long r = io->read(dataFd, 0, h, dat::kKeyLagsAt + dat::keyLagsSize(std::min<size_t>(keysOf(), dat::kMaxKeyLags)));
  if (r < 0) ioFault(datName(), "read");
  if (seq) *seq = r >= long(dat::kSeqAt + 4) ? fmt::get32(h + dat::kSeqAt) : 0;
  DataHeader n;
  switch (decodeDataHeader(h, r, &n)) {
    case HeaderState::NotOurs: fault(kNotADataFile, "NOT A DATA FILE: " + datName());
    case HeaderState::Damaged: damagedData(datName());
    case HeaderState::Sound: break;
  }
  if (n.recordSize != decl().recordSize)
    fault(kWrongRecordLength, "RECORD LENGTH DIFFERS: " + datName());
  if (n.memoSize != decl().memoSize) fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + datName());
  if (n.live > n.slots || n.freeHead > n.slots) damagedData(datName());
  decodeKeyLags(h + dat::kKeyLagsAt, r - long(dat::kKeyLagsAt), keysOf(), &n);
  header = n;
}

// A file another process replaced by a rename (kivodb load, import, create)
// is gone from the folder, and what is written to it would be lost.  So is a
// file that a change committed but not yet finished (its run was killed
// half-way through the moves) is about to replace: the change is finished
// first, and a writer that cannot finish it writes nothing.
void File::Impl::checkStillInPlace() {
  std::string why;
  if (!finishChangeBeforeWrite(dir.empty() ? std::filesystem::path(".") : dir, &why))
    fault(kFileReplaced, "DATA FILE REPLACED: " + datName() + " (open it again; " + why + ")");
  // Gone from the folder: no name left, or the name now leads to another
  // file.  The second is what a client of NFS sees when a program on the
  // same machine moved a new file over the one it has open (the old one is
  // kept under a hidden name, with its link count unchanged).
  struct stat st, named;
  if ((::fstat(dataFd, &st) == 0 && st.st_nlink == 0) ||
      (::stat(datPath().c_str(), &named) != 0 ? errno == ENOENT
                                                : uint64_t(named.st_dev) != device || uint64_t(named.st_ino) != inode))
    fault(kFileReplaced, "DATA FILE REPLACED: " + datName() + " (open it again)");
}

void File::Impl::refresh(bool exclusive) {
  // A write of another File of this process that waits to be made good in
  // place is made good first (it may not even have marked the word).
  if (!readOnly && otherRedoWaiting()) {
    if (!exclusive) throw NeedExclusive{};
    settleOtherRedo();
  }
  // No writer is at work while this statement holds the lock, so an odd
  // sequence word is a write stopped part-way (a torn header among it).
  uint32_t seq = 0;
  bool sound = true;
  try {
    readHeader(&seq);
  } catch (const StoreFault&) {
    if (!(seq & 1u)) throw;
    sound = false;
  }
  if ((seq & 1u) && !(sound && seq == wholeSeq && header.counter == wholeCounter)) {
    completeInPlace(seq, exclusive);
    if (readOnly && sound) {
      wholeSeq = seq;
      wholeCounter = header.counter;
    }
    readHeader();
  }
  if (header.counter != knownCounter) {
    syncOtherFiles(false);  // another process wrote: what is cached of them is old
    for (size_t k = 0; k < keys.size(); ++k)
      if (!readOnly || !keyUnsound[k]) keys[k]->reload(keyStamp(k));
    knownCounter = header.counter;
  }
  remap();
}

uint32_t File::Impl::slotState(uint32_t r, uint32_t* next) {
  uint8_t h[dat::kSlotHead];
  if (const uint8_t* img = staged(r)) {
    std::memcpy(h, img, dat::kSlotHead);
  } else if (const uint8_t* mapped = mappedAt(false, slotOff(r), dat::kSlotHead)) {
    std::memcpy(h, mapped, dat::kSlotHead);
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

bool File::Impl::readRecord(uint32_t r, void* buf, void* mbuf) {
  if (r == 0 || r > header.slots) return false;
  // The staged image, else the slot where the map holds it, else a copy.
  const uint8_t* img = staged(r);
  if (!img) img = mappedAt(false, slotOff(r), slotSize());
  thread_local std::vector<uint8_t> s;
  if (!img) {
    s.resize(slotSize());
    long n = readAt(false, slotOff(r), s.data(), s.size());
    if (n < 0) ioFault(datName(), "read");
    if (n != long(s.size())) damagedData(datName());
    img = s.data();
  }
  uint32_t st = fmt::get32(img + dat::kSlotStateAt);
  if (st != dat::kLive && st != dat::kDeleted) damagedData(datName());
  if (st != dat::kLive) return false;
  std::memcpy(buf, img + dat::kSlotHead, decl().recordSize);
  if (!mbuf || !decl().memoSize) return true;
  if (const uint8_t* memo = stagedMemo(r)) {
    std::memcpy(mbuf, memo, decl().memoSize);
  } else {
    long m = readAt(true, memoOff(r), mbuf, decl().memoSize);
    if (m < 0) ioFault(memName(), "read");
    if (m != long(decl().memoSize)) damagedData(memName());
  }
  return true;
}

bool File::Impl::readPendingRecord(uint32_t r, bool withMemo) {
  pendingRecord.resize(decl().recordSize);
  pendingHasMemo = withMemo && file.memo_ && decl().memoSize;
  if (pendingHasMemo) pendingMemo.resize(decl().memoSize);
  return readRecord(r, pendingRecord.data(), pendingHasMemo ? pendingMemo.data() : nullptr);
}

void File::Impl::commitPending() {
  if (!readPending) return;
  std::memcpy(file.record_, pendingRecord.data(), decl().recordSize);
  if (pendingHasMemo) std::memcpy(file.memo_, pendingMemo.data(), decl().memoSize);
  memoHeld = pendingHasMemo || !decl().memoSize;
  readPending = false;
}

uint32_t File::Impl::takeRecordNumber() {
  if (decl().reclaim && header.freeHead) {
    const uint32_t r = header.freeHead;
    uint32_t next = 0;
    if (slotState(r, &next) != dat::kDeleted || next > header.slots) damagedData(datName());
    header.freeHead = next;
    return r;
  }
  return ++header.slots;
}

}  // namespace kivo::store
