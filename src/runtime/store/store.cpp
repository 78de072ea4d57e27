// The statements that open, create, rebuild and close a file, and the
// statement runner with its lock-free reads.  Layout and recovery rules:
// FORMAT.md beside this file; the byte codecs are in header.*, journal.* and
// entry.*, the trees in keyfile.*, the other statements in statements.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "runtime/base/cp437.h"
#include "runtime/store/change.h"
#include "runtime/store/fileimpl.h"

namespace kivo::store {

using namespace fmt;
namespace fs = std::filesystem;

namespace {

std::string upperName(std::string s) {
  for (auto& c : s) c = char(cp437::upper(uint8_t(c)));
  return s;
}

}  // namespace

const KeyDecl& Key::decl() const { return file_->decl().keys[size_t(number_ - 1)]; }

File::File(const FileDecl& decl, void* record, void* memo)
    : decl_(decl), record_(record), memo_(memo), impl_(std::make_unique<Impl>(*this)) {
  auto bad = [&](const std::string& why) { throw Halt(kInOpen, "BAD DECLARATION: " + decl_.name + ": " + why); };
  if (decl_.name.empty() || decl_.recordSize == 0) bad("no name or record length");
  if (!record_) bad("no record buffer");
  if (decl_.memoSize && !memo_) bad("no memo buffer");
  for (auto& fd : decl_.fields)
    if (uint64_t(fd.offset) + fd.width > decl_.recordSize) bad("field " + fd.name + " beyond the record");
  for (size_t k = 0; k < decl_.keys.size(); ++k) {
    const KeyDecl& kd = decl_.keys[k];
    for (int ci : kd.components)
      if (ci < 0 || size_t(ci) >= decl_.fields.size()) bad("key " + kd.name + " names no field");
    uint32_t len = keyValueLength(decl_, kd);
    if (kd.components.empty()) bad("key " + kd.name + " has no components");
    if (len + 4 > KeyFile::maxEntrySize()) bad("key " + kd.name + " too long");
    impl_->keyLen.push_back(len);
    impl_->keyHash.push_back(keyDeclarationHash(decl_, kd));
    keys_.push_back(std::unique_ptr<Key>(new Key(this, int(k) + 1)));
  }
}

File::~File() {
  try {
    close();
  } catch (...) {
  }
}

Key& File::key(int number) {
  if (number < 1 || size_t(number) > keys_.size())
    throw Halt(kInSet, "NO SUCH KEY: " + decl_.name + " " + std::to_string(number));
  return *keys_[size_t(number - 1)];
}

Key& File::key(const std::string& name) {
  for (auto& k : keys_)
    if (upperName(k->decl().name) == upperName(name)) return *k;
  throw Halt(kInSet, "NO SUCH KEY: " + decl_.name + "." + name);
}

void File::setDirectory(const fs::path& dir) { impl_->dir = dir; }
fs::path File::dataPath() const { return impl_->datPath(); }
bool File::isOpen() const { return impl_->open; }

// Runs a statement body: error state cleared, the file checked, the lock held
// and the other processes' changes taken in; a fault the statement cannot get
// past halts with the statement's text.
//
// A read first tries without the lock; anything unusual (a writer at work, a
// change to take in, a page not in memory) runs it again locked.  The
// sequence word is read once, before anything else: even, and the same after
// the statement, means no writer touched the files meanwhile.
namespace {

// A statement that cannot go on: its error set and the halt thrown.  A key
// file found damaged leaves the file open for BUILD; after a failed write or
// a disk error the file is closed.
[[noreturn]] void halt(File::Impl& m, const char* name, bool write, const StoreFault& sf) {
  m.pending = false;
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
void runGrouped(File::Impl& m, const char* name, bool write, const std::function<void()>& body) {
  m.pending = false;
  try {
    if (!m.grp.open) m.openGroup();
    body();
    m.commitPending();
    // An error other than the end of the file or a record not found may end
    // in a STOP that waits for a key: the group does not wait with it.
    int e = ERRORCODE();
    if ((e != 0 && e != kRecordNotAvailable && e != kRecordNotFound) || m.groupFull()) m.commitGroup();
  } catch (StoreFault& sf) {
    // What the group's statements did is committed; after a fault in the
    // key pages the key files are left stale, to be rebuilt.
    try {
      m.commitGroup(sf.code != kKeyFileMustBeRebuilt);
    } catch (StoreFault& again) {
      m.closeFds();
      setError(again.code, again.text);
      throw Halt(name, again.text);
    }
    halt(m, name, write, sf);
  }
}

}  // namespace

void runBody(File::Impl& m, const char* name, bool write, const std::function<void()>& body) {
  clearError();
  if (!m.open) throw Halt(name, "FILE NOT OPEN: " + m.datName());
  if (m.buildOnly) {
    setError(kKeyFileMustBeRebuilt);
    throw Halt(name, errorText(kKeyFileMustBeRebuilt));
  }
  if (write && m.readOnly) throw Halt(name, "FILE OPEN FOR READING ONLY: " + m.datName());
  m.settleOtherGroups();
  if (m.grp.open || (write && m.streaming)) {
    runGrouped(m, name, write, body);
    return;
  }
  m.pending = false;
  uint32_t s1 = m.dmap && !write ? m.mappedSeq() : 1u;
  if (s1 % 2 == 0 && m.mappedHeaderCurrent()) {
    int order = m.order;
    Bound lo = m.lo, hi = m.hi;
    int32_t ptr = m.ptr;
    bool ok = false;
    m.fast = true;
    for (auto& k : m.keys) k->allowDisk(false);
    try {
      body();
      std::atomic_thread_fence(std::memory_order_acquire);
      ok = m.mappedSeq() == s1;
    } catch (const NeedLock&) {
    } catch (const StoreFault&) {
    }
    m.fast = false;
    for (auto& k : m.keys) k->allowDisk(true);
    if (ok) {
      m.commitPending();
      return;
    }
    m.order = order;
    m.lo = std::move(lo);
    m.hi = std::move(hi);
    m.ptr = ptr;
    m.pending = false;
    clearError();
  }
  DataHeader before;
  try {
    File::Impl::Guard g(m, write);
    m.refresh();
    if (write) {
      m.checkStillInPlace();
      m.jat = m.journalEnd();
    }
    before = m.hdr;
    body();
    m.commitPending();
  } catch (StoreFault& sf) {
    if (!write || !sf.uncommitted) halt(m, name, write, sf);
    // A write whose journal record did not reach the disk (a full disk)
    // changed nothing: the statement reports the error as an ordinary one
    // and the file stays open, so that it can be tried again.  It changed
    // no key page yet; only the header it was about to write is taken back.
    m.hdr = before;
    m.pending = false;
    setError(sf.code, sf.text);
  }
}
void File::open() { openFiles(false); }
void File::openReadOnly() { openFiles(true); }

void File::openFiles(bool readOnly) {
  Impl& m = *impl_;
  if (m.open) close();
  clearError();
  m.io = &currentIo();
  // A change of several files of the folder that a killed kivodb left half
  // moved in is finished first (or its unfinished work thrown away), so no
  // file is opened beside another's from before the change.
  if (!readOnly) {
    std::string why;
    if (!finishPendingChange(m.dir.empty() ? std::filesystem::path(".") : m.dir, &why)) {
      setError(kIoError, "DISK ERROR: " + why);
      return;
    }
  }
  m.dat = readOnly ? m.io->openReadOnly(m.datPath()) : m.io->open(m.datPath(), false, false);
  if (m.dat < 0) {
    if (errno == ENOENT) setError(kFileNotFound);
    else setError(kIoError, "DISK ERROR: " + m.datName() + ": open: " + std::strerror(errno));
    return;
  }
  try {
    // A reader only looks: it shares the lock with other readers, and a
    // journal that needs recovery is reported, not replayed.
    m.identify();
    m.settleOtherGroups();
    Impl::Guard g(m, !readOnly);
    m.readOnly = readOnly;
    bool journal = true;
    if (readOnly) journal = m.jnl.openReadOnly(*m.io, m.journalPath());
    else m.jnl.open(*m.io, m.journalPath(), false);
    if (decl_.memoSize) {
      m.mem = readOnly ? m.io->openReadOnly(m.memPath()) : m.io->open(m.memPath(), false, false);
      if (m.mem < 0) {
        if (errno == ENOENT) m.fault(kDamagedFile, "MEMO FILE MISSING: " + m.memName());
        m.ioFault(m.memName(), "open");
      }
    }
    // Finish whatever a writer that died left in the journal, then check.
    Impl::RecoveryPlan plan;
    if (journal && m.jnl.size() > 0) {
      plan = m.planRecovery();
      if (readOnly && plan.needed()) m.fault(kRecoveryNeeded, "RECOVERY NEEDED: " + m.jnl.name());
      m.applyPlan(plan);
    }
    m.readHeader();
    int64_t size = m.io->size(m.dat);
    if (size < int64_t(m.slotOff(m.hdr.slots + 1))) m.damagedData(m.datName());
    if (m.mem >= 0) {
      uint8_t h[mem::kHeaderSize];
      MemoHeader mh;
      if (!decodeMemoHeader(h, m.io->read(m.mem, 0, h, mem::kHeaderSize), &mh))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
      if (mh.memoSize != decl_.memoSize) m.fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + m.memName());
      if (mh.fileId != m.hdr.fileId) m.fault(kDamagedFile, "MEMO FILE OF ANOTHER DATA FILE: " + m.memName());
      if (m.io->size(m.mem) < int64_t(m.memoOff(m.hdr.slots + 1)))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
    }
    m.knownGen = m.hdr.gen;
    bool sound = !plan.scan.foreignBoot;
    m.keys.clear();
    m.keyUnsound.assign(keys_.size(), false);
    for (size_t k = 0; k < keys_.size(); ++k) {
      m.keys.push_back(m.makeKeyFile(k));
      if (m.keys[k]->open(m.keyPath(int(k) + 1), m.hdr.gen, readOnly) != KeyFile::State::Sound) {
        sound = false;
        m.keyUnsound[k] = true;
      }
    }
    m.open = true;
    m.resetPosition(0);
    m.ptr = 0;
    // A writer that died while changing the files in place left the word odd.
    uint8_t sb[4];
    if (!readOnly && m.io->read(m.dat, dat::kSeqAt, sb, 4) == 4 && (get32(sb) & 1u)) {
      m.seq = get32(sb);
      m.seqEnd();
    }
    m.remap();
    if (!sound) {
      if (!readOnly) m.buildOnly = true;
      setError(kKeyFileMustBeRebuilt);
      return;
    }
    if (!readOnly && m.jnl.size() > 0) m.checkpoint();
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
  }
}

bool File::isReadOnly() const { return impl_->readOnly; }
bool File::keyUsable(Key& k) const {
  return impl_->open && !impl_->buildOnly && !(impl_->readOnly && impl_->keyUnsound[size_t(k.number() - 1)]);
}

// The open group committed before the lock changes hands (the process's
// fcntl locks do not nest: taking the shared one would give up the group's).
static void commitForLock(File::Impl& m) {
  try {
    m.commitGroup();
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
    throw Halt(kInOpen, sf.text);
  }
}

void File::holdReadLock() {
  Impl& m = *impl_;
  if (!m.open) throw Halt(kInOpen, "FILE NOT OPEN: " + m.datName());
  commitForLock(m);
  if (m.held++ == 0 && !m.lockInTurn(Io::Lock::Shared)) {
    m.held = 0;
    std::string t = "DISK ERROR: " + m.datName() + ": lock: " + std::strerror(errno);
    setError(kIoError, t);
    throw Halt(kInOpen, t);
  }
}

void File::releaseReadLock() {
  Impl& m = *impl_;
  if (m.held == 0) return;
  commitForLock(m);
  if (--m.held == 0 && m.dat >= 0) m.io->lock(m.dat, Io::Lock::Unlock, 0, 1, true);
}

void File::close() {
  Impl& m = *impl_;
  clearError();
  if (!m.open) {
    m.closeFds();
    return;
  }
  try {
    m.commitGroup();
    if (m.wrote && !m.buildOnly) {
      Impl::Guard g(m, true);
      m.checkpoint();
    }
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
    throw Halt(kInClose, sf.text);
  }
  m.closeFds();
}

void File::create() {
  Impl& m = *impl_;
  if (m.open) close();
  clearError();
  m.io = &currentIo();
  try {
    m.dat = m.io->open(m.datPath(), true, false);
    if (m.dat < 0) m.ioFault(m.datName(), "create");
    m.identify();
    m.settleOtherGroups();
    Impl::Guard g(m, true);
    if (!m.io->truncate(m.dat, 0)) m.ioFault(m.datName(), "truncate");
    m.hdr = {};
    m.hdr.recordSize = decl_.recordSize;
    m.hdr.memoSize = decl_.memoSize;
    m.hdr.flags = decl_.reclaim ? dat::kFlagReclaim : 0;
    m.hdr.fileId = newFileId();
    // A fresh counter, so that a process that had the old file open notices.
    m.hdr.gen = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
    std::vector<uint8_t> h = m.headerBytes();
    h.resize(dat::kHeaderSize, 0);
    if (!m.io->write(m.dat, 0, h.data(), h.size()) || !m.io->fullSync(m.dat)) m.ioFault(m.datName(), "write");
    if (decl_.memoSize) {
      m.mem = m.io->open(m.memPath(), true, true);
      if (m.mem < 0) m.ioFault(m.memName(), "create");
      std::vector<uint8_t> mh = encodeMemoHeader(decl_.memoSize, m.hdr.fileId);
      if (!m.io->write(m.mem, 0, mh.data(), mh.size()) || !m.io->fullSync(m.mem)) m.ioFault(m.memName(), "write");
    }
    m.jnl.open(*m.io, m.journalPath(), true);
    m.keys.clear();
    for (size_t k = 0; k < keys_.size(); ++k) {
      m.keys.push_back(m.makeKeyFile(k));
      m.keys[k]->build(m.keyPath(int(k) + 1), nullptr, 0, m.hdr.gen);
      m.keys[k]->sync();
    }
    m.io->syncFolder(m.dir);  // the new names on disk (best effort, as before a rename)
    m.knownGen = m.hdr.gen;
    m.remap();
    m.open = true;
    m.buildOnly = false;
    m.resetPosition(0);
    m.ptr = 0;
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
    throw Halt(kInCreate, sf.text);
  }
}

void File::build() {
  Impl& m = *impl_;
  clearError();
  if (!m.open) throw Halt(kInBuild, "FILE NOT OPEN: " + m.datName());
  if (m.readOnly) throw Halt(kInBuild, "FILE OPEN FOR READING ONLY: " + m.datName());
  try {
    m.commitGroup();
    m.settleOtherGroups();
    Impl::Guard g(m, true);
    Impl::RecoveryPlan plan = m.planRecovery();
    m.applyPlan(plan);
    m.readHeader();
    m.jat = m.settleJournal(plan);
    // Every live record's entries, key by key.
    size_t nk = keys_.size();
    std::vector<std::vector<uint8_t>> ent(nk);
    std::vector<uint32_t> live;
    const uint32_t ss = m.slotSize();
    const uint32_t chunk = std::max<uint32_t>(1, (4u << 20) / ss);
    std::vector<uint8_t> buf;
    for (uint32_t r = 1; r <= m.hdr.slots; r += chunk) {
      uint32_t n = std::min(chunk, m.hdr.slots - r + 1);
      buf.resize(size_t(n) * ss);
      long got = m.io->read(m.dat, m.slotOff(r), buf.data(), buf.size());
      if (got < 0) m.ioFault(m.datName(), "read");
      if (got != long(buf.size())) m.damagedData(m.datName());
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* s = &buf[size_t(i) * ss];
        uint32_t st = get32(s + dat::kSlotStateAt);
        if (st != dat::kLive && st != dat::kDeleted) m.damagedData(m.datName());
        if (st != dat::kLive) continue;
        for (size_t k = 0; k < nk; ++k) {
          size_t at = ent[k].size();
          ent[k].resize(at + m.esize(int(k)));
          m.entry(int(k), s + dat::kSlotHead, r + i, &ent[k][at]);
        }
        live.push_back(r + i);
      }
    }
    if (live.size() != m.hdr.live) m.hdr.live = uint32_t(live.size());
    // A new counter value: the key files are stamped with it, and other
    // processes drop what they cached.  BUILD's journal record is also what
    // tells an OPEN after a power loss that the new key files may be lost.
    m.hdr.gen++;
    m.beginTxn();
    std::vector<uint8_t> h = m.headerBytes();
    m.addRegion(jnl::kFileData, 0, h.data(), h.size());
    m.commitTxn();
    m.keys.resize(nk);
    for (size_t k = 0; k < nk; ++k) {
      std::vector<uint8_t> sorted = sortEntries(ent[k], m.esize(int(k)));
      if (!m.keys[k]) m.keys[k] = m.makeKeyFile(k);
      m.keys[k]->build(m.keyPath(int(k) + 1), sorted.data(), sorted.size() / m.esize(int(k)), m.hdr.gen);
    }
    // The key files reach the disk at the next checkpoint; until then the
    // journal record above (with this boot's id) makes an OPEN after a power
    // loss ask for BUILD again.
    m.seqEnd();
    m.remap();
    m.buildOnly = false;
  } catch (StoreFault& sf) {
    setError(sf.code, sf.text);
    m.closeFds();
    throw Halt(kInBuild, sf.text);
  }
}

}  // namespace kivo::store
