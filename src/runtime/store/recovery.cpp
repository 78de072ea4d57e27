// Recovery from the journal (FORMAT.md, NAME.JNL): what is newer than the
// data file's own state is applied, damage is reported, a torn tail is cut.
#include "runtime/store/fileimpl.h"

namespace kivo::store {

File::Impl::RecoveryPlan File::Impl::planRecovery() {
  RecoveryPlan p;
  syncJournal();
  p.bytes = journal.readAll();
  p.scan = scanJournal(p.bytes.data(), p.bytes.size());
  const JournalScan& s = p.scan;
  if (p.bytes.empty()) return p;
  uint8_t h[dat::kHeaderUsed];
  long n = io->read(dataFd, 0, h, sizeof h);
  if (n < 0) ioFault(datName(), "read");
  DataHeader dh;
  HeaderState st = decodeDataHeader(h, n, &dh);
  // A data file that is not ours is never written by a stray journal (OPEN
  // then reports what it is).
  if (st == HeaderState::NotOurs) return p;
  p.damaged = s.end == JournalScan::End::Damaged;
  if (st == HeaderState::Damaged || s.foreignBoot) {
    // The file's own state is not known: its header was torn, or a power
    // loss may have lost writes in place in any order.  The journal holds
    // every statement since the last checkpoint: all are applied, in order.
    if (p.damaged) damagedJournal();
    p.apply = s.records;
    return p;
  }
  // Every sound record, those after damage included, in the journal's order.
  std::vector<size_t> all = s.records;
  all.insert(all.end(), s.later.begin(), s.later.end());
  for (size_t at : all) {
    if (journalRecordFileId(&p.bytes[at]) != dh.fileId)
      fault(kDamagedFile, "JOURNAL OF ANOTHER DATA FILE: " + journal.name());
    if (p.damaged && !journalRecordFromThisBoot(&p.bytes[at])) damagedJournal();
  }
  // The statements the data file lacks must all be there, one after the
  // other from its counter on; damage among those it already has hides
  // nothing.
  for (size_t at : all)
    if (p.counter(at) > dh.counter) {
      if (p.counter(at) != dh.counter + 1 + p.apply.size()) damagedJournal();
      p.apply.push_back(at);
    }
  return p;
}

void File::Impl::applyPlan(const RecoveryPlan& p) {
  if (!p.needed()) return;
  seqBegin();
  for (size_t at : p.apply) applyRecord(&p.bytes[at]);
  seqEnd();
}

void File::Impl::completeInPlace(uint32_t seq, bool exclusive) {
  if (readOnly) {
    // Without a journal there is nothing to complete from.
    if (journal.isOpen() && planRecovery().needed()) fault(kRecoveryNeeded, "RECOVERY NEEDED: " + journal.name());
    return;
  }
  if (!exclusive) throw NeedExclusive{};
  // The stopped writer may be a File of this process, whose next statement
  // would make its write good: it does so now, key pages and all.
  if (settleOtherRedo()) {
    uint8_t b[4];
    if (io->read(dataFd, dat::kSeqAt, b, 4) == 4 && !(fmt::get32(b) & 1u)) return;
  }
  RecoveryPlan p = planRecovery();
  if (p.needed()) {
    applyPlan(p);  // the word made even after the records
  } else {
    seqWord = seq;  // the records are in place; only the word was left
    seqEnd();
  }
  journalKnown = false;
}

uint64_t File::Impl::settleJournal(const RecoveryPlan& p) {
  if (p.damaged || p.scan.head.layout != JournalLayout::Laps) {
    checkpoint();
    return journalAt;
  }
  journalLap = p.scan.head.lap;
  journalAt = p.scan.soundEnd;
  journalKnown = true;
  journalCounter = header.counter;
  return journalAt;
}

uint64_t File::Impl::journalEnd() {
  // Another process may have written the journal or begun a new lap, which
  // leaves the change counter as it was.
  syncJournal();
  // Nobody committed since this File's last record or checkpoint: the end is
  // where it left it, unless another writer began a new lap meanwhile or
  // died after syncing a record there.
  if (journalKnown && journalCounter == header.counter) {
    JournalHead h = journal.readHead();
    if (h.layout == JournalLayout::Laps && h.lap == journalLap &&
        !journal.recordAt(journalAt, journalLap, header.counter + 1))
      return journalAt;
  }
  // Otherwise the journal is read: what a writer that died after its commit
  // point left is applied (it never reached the key files).
  RecoveryPlan p = planRecovery();
  applyPlan(p);
  readHeader();
  uint64_t end = settleJournal(p);
  if (header.counter != knownCounter) mustRebuild();
  return end;
}

}  // namespace kivo::store
