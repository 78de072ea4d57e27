// Bulk writing (store.h): the records of a file that no other process uses
// written straight into its data and memo files, and its keys built by sort
// at the end, with BUILD's code.  No journal: the file is a copy in a
// change's work folder, which is thrown away unless everything was written
// (the change's journal of moves makes the folder's step atomic), and the
// change's commit syncs the files before it moves them in.
#include "runtime/store/fileimpl.h"

namespace kivo::store {

using namespace fmt;

namespace {
// Records appended at the end are written in pieces of about this size.
constexpr size_t kBulkPiece = 1u << 20;
}  // namespace

void File::beginBulk(bool fresh) {
  Impl& m = *impl_;
  clearError();
  const char* statement = fresh ? kInCreate : kInOpen;
  if (fresh) {
    if (m.open) close();
    try {
      m.createFiles(false);
    } catch (StoreFault& sf) {
      m.closeAndHalt(kInCreate, sf);
    }
  }
  if (!m.open) throw Halt(statement, "FILE NOT OPEN: " + m.datName());
  if (m.readOnly) throw Halt(statement, "FILE OPEN FOR READING ONLY: " + m.datName());
  try {
    m.commitGroup();
    m.settleOtherGroups();
    if (!m.io->lock(m.dataFd, Io::Lock::Exclusive, 0, 1, true)) m.ioFault(m.datName(), "lock");
    m.readHeader();
    // A journal left by earlier statements goes first: applied after a
    // power loss, its records would write the old header over the new.
    if (m.journal.mayHoldRecords()) m.checkpoint();
    m.bulk = {};
    m.bulk.open = true;
    m.bulk.first = m.header.slots + 1;
    m.pointer = 0;
  } catch (StoreFault& sf) {
    m.closeAndHalt(statement, sf);
  }
}

void File::bulkAdd() {
  Impl& m = *impl_;
  clearError();
  if (!m.open || !m.bulk.open) throw Halt(kInAdd, "NO BULK WRITE OPEN: " + m.datName());
  try {
    const uint32_t ss = m.slotSize(), ms = decl_.memoSize;
    const uint32_t first = m.header.slots + 1;
    const uint32_t r = m.takeRecordNumber();
    if (r < first) {
      // A deleted record's number, as ADD takes it: written in place.
      std::vector<uint8_t> slot(ss, 0);
      put32(&slot[dat::kSlotStateAt], dat::kLive);
      std::memcpy(&slot[dat::kSlotHead], record_, decl_.recordSize);
      if (!m.io->write(m.dataFd, m.slotOff(r), slot.data(), ss)) m.ioFault(m.datName(), "write");
      if (ms && !m.io->write(m.memoFd, m.memoOff(r), memo_, ms)) m.ioFault(m.memName(), "write");
    } else {
      const size_t at = m.bulk.slots.size();
      m.bulk.slots.resize(at + ss, 0);
      put32(&m.bulk.slots[at + dat::kSlotStateAt], dat::kLive);
      std::memcpy(&m.bulk.slots[at + dat::kSlotHead], record_, decl_.recordSize);
      if (ms) m.bulk.memos.insert(m.bulk.memos.end(), static_cast<const uint8_t*>(memo_),
                                  static_cast<const uint8_t*>(memo_) + ms);
      if (m.bulk.slots.size() + m.bulk.memos.size() >= kBulkPiece) m.flushBulk();
    }
    m.header.live++;
    m.pointer = int32_t(r);
  } catch (StoreFault& sf) {
    m.closeAndHalt(kInAdd, sf);
  }
}

void File::Impl::flushBulk() {
  if (!bulk.slots.empty() && !io->write(dataFd, slotOff(bulk.first), bulk.slots.data(), bulk.slots.size()))
    ioFault(datName(), "write");
  if (!bulk.memos.empty() && !io->write(memoFd, memoOff(bulk.first), bulk.memos.data(), bulk.memos.size()))
    ioFault(memName(), "write");
  bulk.first = header.slots + 1;
  bulk.slots.clear();
  bulk.memos.clear();
}

void File::endBulk(const DuplicateRun& onDuplicate) {
  Impl& m = *impl_;
  clearError();
  if (!m.open || !m.bulk.open) throw Halt(kInBuild, "NO BULK WRITE OPEN: " + m.datName());
  try {
    m.flushBulk();
    std::vector<uint8_t>().swap(m.bulk.slots);
    std::vector<uint8_t>().swap(m.bulk.memos);
    m.bulk.open = false;
    // One step of the counter for the whole write: the key files are
    // stamped with it, and the header that names it is written last.
    m.header.counter++;
    m.keysStampedNow();
    auto ent = m.collectEntries();
    m.writeKeyFiles(ent, m.header.counter, onDuplicate);
    m.writeHeaderInPlace();
    m.knownCounter = m.header.counter;
    m.remap();
    m.buildOnly = false;
    m.resetPosition(0);
    m.pointer = 0;
    m.io->lock(m.dataFd, Io::Lock::Unlock, 0, 1, true);
  } catch (StoreFault& sf) {
    m.closeAndHalt(kInBuild, sf);
  }
}

}  // namespace kivo::store
