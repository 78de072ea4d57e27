// The statement runner.  Every statement runs its body through runBody:
// error state cleared, the file checked, the lock readLockDepth and the other
// processes' changes taken in; a fault the statement cannot get past halts
// with the statement's text.
#include <atomic>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

namespace {

// A statement that cannot go on: its error set and the halt thrown.  A key
// file found damaged leaves the file open for BUILD; after a failed write or
// a disk error the file is closed.
[[noreturn]] void halt(File::Impl& m, const char* name, bool write, const StoreFault& sf) {
  m.readPending = false;
  setError(sf.code, sf.text);
  if (sf.code == kKeyFileMustBeRebuilt) {
    if (!m.readOnly) m.buildOnly = true;
  } else if (write || sf.code == kIoError) {
    m.closeFds();
  }
  throw Halt(name, sf.text);
}

// A statement under STREAM: a write opens a group when none is open; the
// statements of an open group run under its lock, over what it staged.
void runGrouped(File::Impl& m, const char* name, bool write, BodyRef body) {
  m.readPending = false;
  try {
    if (!m.group.open) m.openGroup();
    body();
    m.commitPending();
    int e = ERRORCODE();
    if (write && e == 0) ++m.group.statements;
    // An error other than the end of the file or a record not found may end
    // in a STOP that waits for a key: the group does not wait with it.
    if ((e != 0 && e != kRecordNotAvailable && e != kRecordNotFound) || m.groupFull()) m.commitGroup();
  } catch (StoreFault& sf) {
    // The group could not be committed and was taken back whole (this
    // statement with it), or a write the group was waiting for failed
    // before it opened: an ordinary error, the file open as it was.
    if (sf.uncommitted) {
      m.readPending = false;
      setError(sf.code, sf.text);
      return;
    }
    // What the group's statements did is committed; after a fault in the
    // key pages the key files are left stale, to be rebuilt.
    try {
      m.commitGroup(sf.code != kKeyFileMustBeRebuilt);
    } catch (StoreFault& again) {
      if (!again.uncommitted) m.closeAndHalt(name, again);
    }
    halt(m, name, write, sf);
  }
}

}  // namespace

// A read first tries without the lock; anything unusual (a writer at work, a
// change to take in, a page not in memory) runs it again locked.  The
// sequence word is read once, before anything else: even, and the same after
// the statement, means no writer touched the files meanwhile.
void runBody(File::Impl& m, const char* name, bool write, BodyRef body) {
  clearError();
  if (!m.open) throw Halt(name, "FILE NOT OPEN: " + m.datName());
  if (m.buildOnly) {
    setError(kKeyFileMustBeRebuilt);
    throw Halt(name, errorText(kKeyFileMustBeRebuilt));
  }
  if (write && m.readOnly) throw Halt(name, "FILE OPEN FOR READING ONLY: " + m.datName());
  // Between beginBulk and endBulk the files are not yet what the header
  // and keys say.
  if (m.bulk.open) throw Halt(name, "BULK WRITE OPEN: " + m.datName());
  // A group taken back while the program waited: the next write tells it,
  // and is not made (the procedure stops on the error, as on its own).
  if (write && m.deferred) {
    setError(m.deferred->code, m.deferred->text);
    m.deferred.reset();
    ++m.undone;
    return;
  }
  m.settleOtherGroups();
  if (m.group.open || (write && m.streaming)) {
    runGrouped(m, name, write, body);
    return;
  }
  m.readPending = false;
  // After a write in place that failed, nothing is read from the files in
  // place until it is made good.
  const bool redo = !m.redo.empty();
  uint32_t s1 = m.dataMap && !write && !redo && !m.otherRedoWaiting() ? m.mappedSeq() : 1u;
  if (s1 % 2 == 0 && m.mappedHeaderCurrent()) {
    int order = m.order;
    m.savedLo = m.lo;
    m.savedHi = m.hi;
    int32_t pointer = m.pointer;
    bool ok = false;
    m.lockFree = true;
    for (auto& k : m.keys) k->allowDisk(false);
    try {
      body();
      std::atomic_thread_fence(std::memory_order_acquire);
      ok = m.mappedSeq() == s1;
    } catch (const NeedLock&) {
    } catch (const StoreFault&) {
    }
    m.lockFree = false;
    for (auto& k : m.keys) k->allowDisk(true);
    if (ok) {
      m.commitPending();
      return;
    }
    m.order = order;
    m.lo = m.savedLo;
    m.hi = m.savedHi;
    m.pointer = pointer;
    m.readPending = false;
    clearError();
  }
  // Under the lock.  A read that finds a write another process left
  // unfinished in place runs again under the exclusive lock, to complete it
  // before reading (refresh).
  DataHeader before;
  for (bool exclusive = write || redo;;) {
    try {
      File::Impl::Guard g(m, exclusive);
      try {
        m.finishRedo();
      } catch (const StoreFault& sf) {
        // Still not written in place: this statement is not made (the one
        // before it is in the journal, and the next OPEN completes it).
        setError(sf.code, sf.text);
        return;
      }
      m.refresh(exclusive);
      if (write) {
        m.checkStillInPlace();
        m.journalAt = m.journalEnd();
      }
      before = m.header;
      body();
      m.commitPending();
      return;
    } catch (const NeedExclusive&) {
      exclusive = true;
    } catch (StoreFault& sf) {
      if (!write || !sf.uncommitted) halt(m, name, write, sf);
      // A write that failed before its commit point (no room for its journal
      // record or its writes in place, a file that may not be written)
      // changed nothing on disk: the statement reports the error as an
      // ordinary one and the file stays open, so that it can be tried again.
      // The header and the key pages it changed in memory are taken back.
      try {
        m.undoStatement(before);
      } catch (StoreFault& again) {
        halt(m, name, write, again);
      }
      m.readPending = false;
      setError(sf.code, sf.text);
      return;
    }
  }
}

}  // namespace kivo::store
