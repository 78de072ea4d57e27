// Streamed writes: the write statements between STREAM and FLUSH run in
// groups.  A group opens at the first write statement after STREAM (or after
// the last group's commit) and holds the exclusive lock until it commits; its
// statements stage their records' new images in memory and change key pages
// in the cache only.  It commits when it reaches a bound (kGroupBytes,
// kGroupKeyPages, kGroupAge), when another process's statement waits for
// the file, when a statement of the file ends in an error
// that a procedure may stop on, at FLUSH, CLOSE, BUILD and holdReadLock,
// before another File of this process works on the same data file, and when
// the run time is about to wait (commitOpenGroups).  The order
// of writing at a commit, and what a crash leaves: FORMAT.md.
#include <sys/stat.h>

#include <algorithm>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

namespace {

// The Files of this process with an open group.
std::vector<File::Impl*>& openGroups() {
  static std::vector<File::Impl*> v;
  return v;
}

// Regions shorter apart than this are journalled as one (a region's head is
// as long).
constexpr size_t kRegionGap = jnl::kRegionHead;

}  // namespace

void File::Impl::identify() {
  struct stat st {};
  if (dataFd >= 0 && ::fstat(dataFd, &st) == 0) {
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
  }
}

void File::Impl::settleOtherGroups() {
  std::vector<File::Impl*>& v = openGroups();
  for (size_t i = 0; i < v.size();) {
    File::Impl* o = v[i];
    if (o == this || o->device != device || o->inode != inode) {
      ++i;
      continue;
    }
    o->commitAside();  // takes o out of the list
  }
}

void File::Impl::commitAside() {
  try {
    commitGroup();
  } catch (const StoreFault& sf) {
    if (sf.uncommitted) deferred = sf;
    else closeFds();
  }
}

void commitOpenGroups() {
  std::vector<File::Impl*>& v = openGroups();
  while (!v.empty()) v.back()->commitAside();  // takes it out of the list
}

void File::Impl::openGroup() {
  if (!lockInTurn(Io::Lock::Exclusive, true)) ioFault(datName(), "lock");
  group.open = true;
  group.imageAt.clear();
  group.memoAt.clear();
  group.bytes.clear();
  group.memos.clear();
  group.statements = 0;
  openGroups().push_back(this);
  try {
    finishRedo();
    refresh(true);
    checkStillInPlace();
    journalAt = journalEnd();
  } catch (...) {
    dropGroup();
    throw;
  }
  group.startCounter = header.counter;
  group.startHeader = header;
  group.since = io->now();
  group.looks = 0;
  for (auto& k : keys) k->deferChanges(true);
}

void File::Impl::dropGroup() {
  if (!group.open) return;
  group.open = false;
  group.imageAt.clear();
  group.memoAt.clear();
  group.bytes.clear();
  group.memos.clear();
  for (auto& k : keys) k->deferChanges(false);
  std::vector<File::Impl*>& v = openGroups();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  try {
    syncOtherFiles(false);  // the group's memo and key pages sent before the lock goes
  } catch (const StoreFault&) {
  }
  if (dataFd >= 0) io->lock(dataFd, readLockDepth ? Io::Lock::Shared : Io::Lock::Unlock, 0, 1, true);
}

bool File::Impl::groupFull() const {
  if (group.size() >= kGroupBytes) return true;
  // The key pages and the clock are looked at every 16th statement only:
  // adding up every key's pages, and reading the clock, took longer than a
  // statement that changes a tag (the page bound is passed by at most what
  // 15 statements change).
  if (++group.looks % 16 != 0) return false;
  size_t pages = 0;
  for (const auto& k : keys) pages += k->dirtyPages();
  if (pages >= kGroupKeyPages) return true;
  const auto now = io->now();
  if (now - group.since >= kGroupAge) return true;
  // Another process's statement waiting for the lock (a list drawn on
  // another workstation, a form stored there) gets its turn now, not at the
  // group's age: in the safe read mode every read waits for the lock.
  if (now < nextWaitLook) return false;
  const bool waiting = statementWaiting();
  const auto after = io->now();
  nextWaitLook = after + (after - now) * kWaitLookShare;
  return waiting;
}

uint8_t* File::Impl::stage(uint32_t r, bool whole) {
  bool fresh = false;
  const size_t at = size_t(group.imageAt.add(r, &fresh)) * slotSize();
  if (fresh) {
    group.bytes.resize(group.bytes.size() + slotSize(), 0);
    uint8_t* img = &group.bytes[at];
    // The slot as it stands; one beyond the end of the file is zeros.
    if (!whole && readAt(false, slotOff(r), img, slotSize()) < 0) ioFault(datName(), "read");
  }
  return &group.bytes[at];
}

uint8_t* File::Impl::stageMemo(uint32_t r) {
  bool fresh = false;
  const size_t at = size_t(group.memoAt.add(r, &fresh)) * decl().memoSize;
  if (fresh) group.memos.resize(group.memos.size() + decl().memoSize);
  return &group.memos[at];
}

// Adds to the journal record the bytes of [off, off+n) of the data (or memo)
// file that `now` changes against what the file holds: each changed stretch
// a region, stretches close together one region.  Whether anything changed.
bool File::Impl::journalChanges(bool memo, uint64_t off, const uint8_t* now, size_t n) {
  // What the file holds there, from the map where it reaches (the files in
  // place do not change while the group holds the lock).
  const uint8_t* was = mappedAt(memo, off, n);
  size_t known = n;  // bytes past the end of the file count as changed
  if (!was) {
    thread_local std::vector<uint8_t> read;
    read.resize(n);
    long got = readAt(memo, off, read.data(), n);
    if (got < 0) ioFault(memo ? memName() : datName(), "read");
    was = read.data();
    known = size_t(got);
  }
  // The next byte at or after i that differs, or n.
  auto nextChange = [&](size_t i) { return std::min(fmt::firstDifference(was, now, i, known), n); };
  size_t i = nextChange(0);
  if (i >= n) return false;
  const uint8_t file = memo ? jnl::kFileMemo : jnl::kFileData;
  while (i < n) {
    // The stretch ends where kRegionGap bytes in a row are unchanged; the
    // next one starts at the change after them.
    size_t end = i + 1, next;
    for (;;) {
      next = end < known && was[end] == now[end] ? nextChange(end) : end;
      if (next >= n || next - end >= kRegionGap) break;
      end = next + 1;
    }
    addRegion(file, off + i, now + i, end - i);
    i = next;
  }
  return true;
}

// Writes the staged slots (or the staged memos) of the records rs (in
// rising order) in place, each run of consecutive record numbers in one
// write: straight from the staging buffer when the run was staged in the
// same order (a pass in record order stages so), else gathered first.
void File::Impl::writeStaged(const std::vector<uint32_t>& rs, bool memo) {
  const size_t size = memo ? decl().memoSize : slotSize();
  const StagedIndex& places = memo ? group.memoAt : group.imageAt;
  const uint8_t* staging = memo ? group.memos.data() : group.bytes.data();
  auto image = [&](uint32_t r) { return staging + size_t(places.find(r)) * size; };
  std::vector<uint8_t> run;
  for (size_t i = 0; i < rs.size();) {
    const uint32_t first = rs[i];
    const uint8_t* start = image(first);
    size_t j = i + 1;
    bool together = true;
    for (; j < rs.size() && rs[j] == first + (j - i); ++j) together = together && image(rs[j]) == start + (j - i) * size;
    if (!together) {
      run.clear();
      for (size_t k = i; k < j; ++k) run.insert(run.end(), image(rs[k]), image(rs[k]) + size);
      start = run.data();
    }
    int fd = memo ? memoFd : dataFd;
    if (!io->write(fd, memo ? memoOff(first) : slotOff(first), start, (j - i) * size))
      ioFault(memo ? memName() : datName(), "write");
    i = j;
  }
}

void File::Impl::undoGroup() {
  undone += group.statements;
  header = group.startHeader;
  try {
    for (size_t k = 0; k < keys.size(); ++k) keys[k]->reload(keyStamp(k));  // changes noted and applied alike
  } catch (const StoreFault&) {
    closeFds();  // the key files cannot be read back: the file is not usable
  }
}

void File::Impl::commitGroup(bool withKeys) {
  if (!group.open) return;
  struct Release {
    Impl& m;
    ~Release() { m.dropGroup(); }
  } release{*this};
  if (header.counter == group.startCounter) return;  // nothing was written
  std::vector<uint32_t> rs = group.imageAt.records(), ms = group.memoAt.records();
  std::sort(rs.begin(), rs.end());
  std::sort(ms.begin(), ms.end());
  std::optional<StoreFault> keyFault;
  // Up to the commit point a failure takes the group back whole: nothing in
  // place was written yet.
  bool appending = false;
  try {
    // A data file replaced while the group was open: what it holds would be
    // written to a file gone from the folder.
    checkStillInPlace();
    // The key changes the statements noted, into the cached pages.  When
    // they cannot be (a key file found not to match the data), the records
    // are committed all the same and the key files left as they were, with
    // their old stamps, for BUILD; the fault is told afterwards.
    if (withKeys) {
      try {
        for (auto& k : keys) k->applyChanges();
      } catch (const StoreFault& sf) {
        if (sf.code != kKeyFileMustBeRebuilt) throw;  // a read that failed: taken back
        keyFault = sf;
        withKeys = false;
      }
    }
    // The journal record: what changed, the header last.  Room for its
    // writes in place reserved, then written and synced: the commit point
    // of the whole group.
    beginTxn();
    for (uint32_t r : rs) journalChanges(false, slotOff(r), staged(r), slotSize());
    // A memo written as it stood is not written again.
    ms.erase(std::remove_if(ms.begin(), ms.end(),
                            [&](uint32_t r) { return !journalChanges(true, memoOff(r), stagedMemo(r), decl().memoSize); }),
             ms.end());
    addHeaderRegions();
    appending = true;
    writeJournalRecord(true, withKeys);
  } catch (StoreFault& sf) {
    // A record written whole whose sync failed and that could not be cut
    // off may still count (the next OPEN finds it): that group is in doubt.
    if (appending && !sf.uncommitted) throw;
    undoGroup();
    // A replaced file is no disk error: its statements halt as before.
    sf.uncommitted = sf.code != kFileReplaced;
    throw;
  }
  wrote = true;
  knownCounter = header.counter;
  // In place, marked by the sequence word: the records, the header, then
  // the key pages and each key header with the new counter.  The group is
  // committed: a failure here is made good by finishRedo.
  try {
    seqBegin();
    writeStaged(rs, false);
    writeStaged(ms, true);
    writeHeaderInPlace();
    if (withKeys)
      for (auto& k : keys) k->commit(header.counter);
    seqEnd();
  } catch (const StoreFault&) {
    redoLater(withKeys);
  }
  remap();
  if (redo.empty() && journalBytes() > kStreamCheckpointBytes) tryCheckpoint();
  if (keyFault) throw *keyFault;
}

}  // namespace kivo::store
