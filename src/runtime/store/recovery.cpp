// Recovery from the journal (FORMAT.md, NAME.JNL): what is newer than the
// data file's own state is applied, damage is reported, a torn tail is cut.
#include "runtime/store/fileimpl.h"

namespace kivo::store {

File::Impl::RecoveryPlan File::Impl::planRecovery() {
  RecoveryPlan p;
  p.bytes = jnl.readAll();
  p.scan = scanJournal(p.bytes.data(), p.bytes.size());
  const JournalScan& s = p.scan;
  p.first = s.records.size();
  if (p.bytes.empty()) return p;
  uint8_t h[dat::kHeaderUsed];
  long n = io->read(dat, 0, h, sizeof h);
  if (n < 0) ioFault(datName(), "read");
  DataHeader dh;
  HeaderState st = decodeDataHeader(h, n, &dh);
  // A data file that is not ours is never written by a stray journal (OPEN
  // then reports what it is).
  if (st == HeaderState::NotOurs) return p;
  bool damaged = s.end == JournalScan::End::Damaged;
  if (st == HeaderState::Damaged || s.foreignBoot) {
    // The file's own state is not known: its header was torn, or a power
    // loss may have lost writes in place in any order.  The journal holds
    // every statement since the last checkpoint: all are applied, in order.
    if (damaged) damagedJournal();
    p.first = 0;
    return p;
  }
  auto ours = [&](size_t at) { return journalRecordFileId(&p.bytes[at]) == dh.fileId; };
  for (size_t at : s.records)
    if (!ours(at)) fault(kDamagedFile, "JOURNAL OF ANOTHER DATA FILE: " + jnl.name());
  size_t i = 0;
  while (i < s.records.size() && p.counter(i) <= dh.gen) ++i;
  if (i < s.records.size() && p.counter(i) != dh.gen + 1) damagedJournal();
  if (damaged) {
    if (i < s.records.size()) damagedJournal();
    for (size_t at : s.later)
      if (!ours(at) || !journalRecordFromThisBoot(&p.bytes[at]) || journalRecordCounter(&p.bytes[at]) > dh.gen)
        damagedJournal();
    p.superseded = true;
  }
  p.first = i;
  return p;
}

void File::Impl::applyPlan(const RecoveryPlan& p) {
  if (!p.needed()) return;
  seqBegin();
  for (size_t i = p.first; i < p.scan.records.size(); ++i) applyRecord(&p.bytes[p.scan.records[i]]);
  seqEnd();
}

uint64_t File::Impl::settleJournal(const RecoveryPlan& p) {
  if (p.superseded) {
    checkpoint();
    return 0;
  }
  if (p.scan.end == JournalScan::End::TornTail) jnl.truncate(p.scan.soundEnd);
  return p.scan.soundEnd;
}

uint64_t File::Impl::journalEnd() {
  uint64_t size = jnl.size();
  if (size == 0) return 0;
  std::vector<uint8_t> last;
  if (jnl.lastRecord(last) && journalRecordFileId(last.data()) == hdr.fileId) {
    uint64_t g = journalRecordCounter(last.data());
    if (g == hdr.gen + 1) {  // committed, never applied
      seqBegin();
      applyRecord(last.data());
      seqEnd();
      readHeader();
      // Its writer never reached the key files.
      mustRebuild();
    }
    if (g <= hdr.gen) return size;
  }
  RecoveryPlan p = planRecovery();
  applyPlan(p);
  readHeader();
  uint64_t end = settleJournal(p);
  if (hdr.gen != knownGen) mustRebuild();
  return end;
}

}  // namespace kivo::store
