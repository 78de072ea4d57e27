// The lock on byte 0 of NAME.DAT and its turnstile far beyond the data
// (FORMAT.md, Two processes): each statement's Guard, and holdReadLock,
// which keeps the shared lock across statements.
#include <cerrno>
#include <cstring>

#include "runtime/base/plainfile.h"
#include "runtime/store/fileimpl.h"

namespace kivo::store {

namespace {
// The locks that are held while their holder waits (the turnstile) or that
// only make a file coherent lie far beyond any byte of the files: where
// byte-range locks are mandatory (SMB), a lock over data another program
// reads or writes would make that read or write fail instead of wait.  The
// statement lock itself, on byte 0, is only ever held by those who may read
// and write: a writer alone, or readers who only read.
constexpr uint64_t kBeyondData = uint64_t(1) << 40;
constexpr uint64_t kTurnstileByte = kBeyondData;
constexpr uint64_t kCoherenceByte = kBeyondData;
}  // namespace

// A statement holds the turnstile (shared) while it waits for the lock, so a
// stream that lets the lock go at a commit and takes it again at once for
// its next group waits until the statements that were waiting had their
// turn; and the stream, which looks at the turnstile now and then
// (statementWaiting), commits its group early to let them in.  A group
// waiting holds the turnstile exclusive: statements that come after it wait
// for it to have its turn.
bool File::Impl::lockInTurn(Io::Lock how, bool asGroup) {
  const Io::Lock turn = asGroup ? Io::Lock::Exclusive : Io::Lock::Shared;
  if (!io->lock(dataFd, turn, kTurnstileByte, 1, true)) return false;
  bool ok = io->lock(dataFd, how, 0, 1, true);
  int e = errno;
  io->lock(dataFd, Io::Lock::Unlock, kTurnstileByte, 1, true);
  errno = e;
  return ok;
}

bool File::Impl::statementWaiting() const {
  // A group of another stream waiting holds the turnstile exclusive: it
  // waits for this group's bound, so that two streams take turns by whole
  // groups rather than by a few statements each, with a commit between.
  return io->heldByOther(dataFd, Io::Lock::Exclusive, kTurnstileByte, 1) == Io::Lock::Shared;
}

// A write while holdReadLock holds the shared lock changes that lock to the
// exclusive one directly: waiting at the turnstile while holding byte 0
// could wait for a group that waits for this process.
File::Impl::Guard::Guard(Impl& impl, bool excl)
    : m(impl), took(excl || m.readLockDepth == 0), exclusive(excl) {
  if (!took) return;
  const bool ok = exclusive && m.readLockDepth ? m.io->lock(m.dataFd, Io::Lock::Exclusive, 0, 1, true)
                                               : m.lockInTurn(exclusive ? Io::Lock::Exclusive : Io::Lock::Shared);
  if (!ok) m.ioFault(m.datName(), "lock");
}

File::Impl::Guard::~Guard() {
  if (!took) return;
  // What the statement wrote to the memo and key files reaches the server
  // before another process may read them.  The journal was synced at the
  // commit point; an error here shows at the next sync of a checkpoint.
  if (exclusive) try {
      m.syncOtherFiles(false);
    } catch (const StoreFault&) {
    }
  m.io->lock(m.dataFd, m.readLockDepth ? Io::Lock::Shared : Io::Lock::Unlock, 0, 1, true);
}

namespace {
void coherencePoint(File::Impl& m, int fd, const std::string& name) {
  if (fd < 0) return;
  if (!m.io->lock(fd, Io::Lock::Shared, kCoherenceByte, 1, true)) m.ioFault(name, "lock");
  m.io->lock(fd, Io::Lock::Unlock, kCoherenceByte, 1, true);
}
}  // namespace

void File::Impl::syncOtherFiles(bool journalToo) {
  if (readMode != ReadMode::Locked) return;
  coherencePoint(*this, memoFd, memName());
  for (size_t k = 0; k < keys.size(); ++k)
    if (keys[k]) coherencePoint(*this, keys[k]->descriptor(), keyFileName(decl().name, int(k) + 1));
  if (journalToo) syncJournal();
}

void File::Impl::syncJournal() {
  if (readMode == ReadMode::Locked) coherencePoint(*this, journal.descriptor(), journal.name());
}

// The open group committed before the lock changes hands (the process's
// fcntl locks do not nest: taking the shared one would give up the group's).
// One that cannot be is taken back and told by the next write or FLUSH.
static void commitForLock(File::Impl& m) {
  m.commitAside();
  if (!m.open) throw Halt(kInOpen, "FILE NOT OPEN: " + m.datName());
}

void File::holdReadLock() {
  Impl& m = *impl_;
  if (!m.open) throw Halt(kInOpen, "FILE NOT OPEN: " + m.datName());
  commitForLock(m);
  if (m.readLockDepth++ == 0 && !m.lockInTurn(Io::Lock::Shared)) {
    m.readLockDepth = 0;
    const bool none = errno == ENOLCK;
    std::string t = none ? noLocksText(m.datName()) : "DISK ERROR: " + m.datName() + ": lock: " + systemMessage(errno);
    setError(none ? kNoLocks : kIoError, t);
    throw Halt(kInOpen, t);
  }
}

void File::releaseReadLock() {
  Impl& m = *impl_;
  if (m.readLockDepth == 0) return;
  commitForLock(m);
  if (--m.readLockDepth == 0 && m.dataFd >= 0) m.io->lock(m.dataFd, Io::Lock::Unlock, 0, 1, true);
}

}  // namespace kivo::store
