// The statements that open, create, rebuild and close a file, and the File
// itself (its declaration checked, its keys).  Layout and recovery rules:
// FORMAT.md beside this file; the byte codecs are in header.*, journal.* and
// entry.*, the trees in keyfile.*; the other parts of a File: fileimpl.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "runtime/base/cp437.h"
#include "runtime/base/plainfile.h"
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
    impl_->keyValueLen.push_back(len);
    uint32_t from = decl_.recordSize, to = 0;
    for (int ci : kd.components) {
      const FieldDecl& fd = decl_.fields[size_t(ci)];
      from = std::min(from, fd.offset);
      to = std::max(to, fd.offset + fd.width);
    }
    impl_->keySpan.push_back({from, to});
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

std::unique_ptr<KeyFile> File::Impl::makeKeyFile(size_t k) const {
  return std::make_unique<KeyFile>(*io, keyFileName(decl().name, int(k) + 1), entrySize(int(k)), keyHash[k]);
}

void File::Impl::closeFds() {
  dropGroup();  // what it staged never happened; closing releases the lock
  bulk = {};     // nor did a bulk write that did not end
  unmap();
  for (auto& k : keys) k->close();
  journal.close();
  journalKnown = false;
  journalLap = 0;
  if (memoFd >= 0) io->close(memoFd);
  if (dataFd >= 0) io->close(dataFd);
  memoFd = dataFd = -1;
  open = buildOnly = streaming = wrote = readOnly = false;
  forgetRedo();  // the journal keeps it: the next OPEN applies it
  deferred.reset();
  keyUnsound.clear();
  readLockDepth = 0;
  pointer = 0;
}

void File::Impl::closeAndHalt(const char* statement, const StoreFault& sf) {
  closeFds();
  setError(sf.code, sf.text);
  throw Halt(statement, sf.text);
}

void File::open() { openFiles(false); }
void File::openReadOnly() { openFiles(true); }

namespace {
// Thrown when the data file just locked is no longer the one in the folder.
struct Replaced {};
}  // namespace

// Another process may move a new data file in (kivodb load) between the
// opening of NAME.DAT and the lock: the memo, journal and key files opened
// by name afterwards would then be the new file's, beside the old data.  So
// once the lock is held the file the name leads to must be the one opened;
// when it is not, the opening starts again on the file now in place.
void File::openFiles(bool readOnly) {
  for (int attempt = 0; !openOnce(readOnly, attempt < 100); ++attempt) {
  }
}

bool File::openOnce(bool readOnly, bool mayRetry) {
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
      return true;
    }
  }
  m.dataFd = readOnly ? m.io->openReadOnly(m.datPath()) : m.io->open(m.datPath(), false, false);
  if (m.dataFd < 0) {
    if (errno == ENOENT) setError(kFileNotFound);
    else setError(kIoError, "DISK ERROR: " + m.datName() + ": open: " + systemMessage(errno));
    return true;
  }
  try {
    // A reader only looks: it shares the lock with other readers, and a
    // journal that needs recovery is reported, not replayed.
    m.identify();
    m.readMode = readModeOfFile(m.dataFd).mode;
    m.settleOtherGroups();
    Impl::Guard g(m, !readOnly);
    if (mayRetry) {
      struct stat named {};
      if (::stat(m.datPath().c_str(), &named) != 0 || uint64_t(named.st_dev) != m.device ||
          uint64_t(named.st_ino) != m.inode)
        throw Replaced{};
    }
    m.readOnly = readOnly;
    bool journal = true;
    if (readOnly) journal = m.journal.openReadOnly(*m.io, m.journalPath());
    else m.journal.open(*m.io, m.journalPath(), false);
    if (decl_.memoSize) {
      m.memoFd = readOnly ? m.io->openReadOnly(m.memPath()) : m.io->open(m.memPath(), false, false);
      if (m.memoFd < 0) {
        if (errno == ENOENT) m.fault(kDamagedFile, "MEMO FILE MISSING: " + m.memName());
        m.ioFault(m.memName(), "open");
      }
    }
    // Finish whatever a writer that died left in the journal, then check.
    Impl::RecoveryPlan plan;
    const bool held = journal && m.journal.mayHoldRecords();
    if (held) {
      plan = m.planRecovery();
      if (readOnly && plan.needed()) m.fault(kRecoveryNeeded, "RECOVERY NEEDED: " + m.journal.name());
      m.applyPlan(plan);
    }
    m.readHeader();
    int64_t size = m.io->size(m.dataFd);
    if (size < int64_t(m.slotOff(m.header.slots + 1))) m.damagedData(m.datName());
    if (m.memoFd >= 0) {
      uint8_t h[mem::kHeaderSize];
      MemoHeader mh;
      if (!decodeMemoHeader(h, m.io->read(m.memoFd, 0, h, mem::kHeaderSize), &mh))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
      if (mh.memoSize != decl_.memoSize) m.fault(kWrongRecordLength, "MEMO LENGTH DIFFERS: " + m.memName());
      if (mh.fileId != m.header.fileId) m.fault(kDamagedFile, "MEMO FILE OF ANOTHER DATA FILE: " + m.memName());
      if (m.io->size(m.memoFd) < int64_t(m.memoOff(m.header.slots + 1)))
        m.fault(kDamagedFile, "DAMAGED MEMO FILE: " + m.memName());
    }
    m.knownCounter = m.header.counter;
    bool sound = !plan.scan.foreignBoot;
    m.keys.clear();
    m.keyUnsound.assign(keys_.size(), false);
    for (size_t k = 0; k < keys_.size(); ++k) {
      m.keys.push_back(m.makeKeyFile(k));
      if (m.keys[k]->open(m.keyPath(int(k) + 1), m.keyStamp(k), readOnly) != KeyFile::State::Sound) {
        sound = false;
        m.keyUnsound[k] = true;
      }
    }
    m.open = true;
    m.resetPosition(0);
    m.pointer = 0;
    // A writer that died while changing the files in place left the word odd.
    uint8_t sb[4];
    if (!readOnly && m.io->read(m.dataFd, dat::kSeqAt, sb, 4) == 4 && (get32(sb) & 1u)) {
      m.seqWord = get32(sb);
      m.seqEnd();
    }
    m.remap();
    if (!sound) {
      if (!readOnly) m.buildOnly = true;
      setError(kKeyFileMustBeRebuilt);
      return true;
    }
    // A writer leaves the journal with no records, in the present layout:
    // what it held is applied and synced, and a new lap begun.
    if (!readOnly) {
      JournalHead h = held ? JournalHead{} : m.journal.readHead();
      if (h.layout != JournalLayout::Laps) {
        m.checkpoint();
      } else {
        m.journalLap = h.lap;
        m.journalAt = jnl::kRecordsAt;
        m.journalKnown = true;
        m.journalCounter = m.header.counter;
      }
    }
  } catch (const Replaced&) {
    m.closeFds();
    return false;
  } catch (StoreFault& sf) {
    m.closeFds();
    setError(sf.code, sf.text);
  }
  return true;
}

bool File::isReadOnly() const { return impl_->readOnly; }
ReadMode File::readMode() const { return impl_->readMode; }
bool File::keyUsable(Key& k) const {
  return impl_->open && !impl_->buildOnly && !(impl_->readOnly && impl_->keyUnsound[size_t(k.number() - 1)]);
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
  } catch (StoreFault& sf) {
    if (!sf.uncommitted) m.closeAndHalt(kInClose, sf);
    setError(sf.code, sf.text);  // the group was taken back; the file closes as it was
  }
  if (m.wrote && !m.buildOnly) {
    // What the files in place lack is in the journal, which the next OPEN
    // applies: a close that cannot finish it or sync loses nothing.
    try {
      Impl::Guard g(m, true);
      m.finishRedo();
      // Another writer may have stopped after its commit point since this
      // File's last statement: the checkpoint's new lap would drop its
      // record, so it is completed first (as the next writer would).
      m.refresh(true);
      m.journalEnd();
      m.checkpoint();
    } catch (const StoreFault&) {
    }
  }
  m.closeFds();
}

void File::create() {
  Impl& m = *impl_;
  if (m.open) close();
  clearError();
  try {
    m.createFiles(true);
  } catch (StoreFault& sf) {
    m.closeAndHalt(kInCreate, sf);
  }
}

void File::Impl::createFiles(bool sync) {
  const FileDecl& d = decl();
  io = &currentIo();
  dataFd = io->open(datPath(), true, false);
  if (dataFd < 0) ioFault(datName(), "create");
  identify();
  readMode = readModeOfFile(dataFd).mode;
  settleOtherGroups();
  Guard g(*this, true);
  if (!io->truncate(dataFd, 0)) ioFault(datName(), "truncate");
  header = {};
  header.recordSize = d.recordSize;
  header.memoSize = d.memoSize;
  header.flags = d.reclaim ? dat::kFlagReclaim : 0;
  header.fileId = newFileId();
  // A fresh counter, so that a process that had the old file open notices.
  header.counter = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
  if (d.keys.size() <= dat::kMaxKeyLags) header.keyLags.assign(d.keys.size(), 0);
  std::vector<uint8_t> h = headerBytes();
  h.resize(dat::kHeaderSize, 0);
  std::vector<uint8_t> lags = encodeKeyLags(header);
  std::copy(lags.begin(), lags.end(), h.begin() + dat::kKeyLagsAt);
  if (!io->write(dataFd, 0, h.data(), h.size()) || (sync && !io->fullSync(dataFd))) ioFault(datName(), "write");
  if (d.memoSize) {
    memoFd = io->open(memPath(), true, true);
    if (memoFd < 0) ioFault(memName(), "create");
    std::vector<uint8_t> mh = encodeMemoHeader(d.memoSize, header.fileId);
    if (!io->write(memoFd, 0, mh.data(), mh.size()) || (sync && !io->fullSync(memoFd))) ioFault(memName(), "write");
  }
  journal.open(*io, journalPath(), true, header.counter, header.fileId, sync);
  journalLap = 1;
  journalAt = jnl::kRecordsAt;
  journalKnown = true;
  journalCounter = header.counter;
  keys.clear();
  for (size_t k = 0; k < d.keys.size(); ++k) {
    keys.push_back(makeKeyFile(k));
    keys[k]->build(keyPath(int(k) + 1), nullptr, 0, header.counter);
    if (sync) keys[k]->sync();
  }
  if (sync) io->syncFolder(dir);  // the new names on disk (best effort, as before a rename)
  knownCounter = header.counter;
  remap();
  open = true;
  buildOnly = false;
  resetPosition(0);
  pointer = 0;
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
    m.forgetRedo();  // a record whose writes in place failed is among those applied
    m.readHeader();
    m.journalAt = m.settleJournal(plan);
    auto ent = m.collectEntries();
    // A new counter value: the key files are stamped with it, and other
    // processes drop what they cached.  BUILD's journal record is also what
    // tells an OPEN after a power loss that the new key files may be lost.
    m.header.counter++;
    m.keysStampedNow();
    m.beginTxn();
    m.addHeaderRegions();
    m.commitTxn();
    m.writeKeyFiles(ent, m.header.counter, {});
    // The key files reach the disk at the next checkpoint; until then the
    // journal record above (with this boot's id) makes an OPEN after a power
    // loss ask for BUILD again.
    m.seqEnd();
    m.remap();
    m.buildOnly = false;
  } catch (StoreFault& sf) {
    m.closeAndHalt(kInBuild, sf);
  }
}

std::vector<std::unique_ptr<EntrySorter>> File::Impl::collectEntries() {
  const size_t nk = decl().keys.size();
  // The sort's memory shared among the keys by the size of their entries.
  size_t all = 0;
  for (size_t k = 0; k < nk; ++k) all += entrySize(int(k));
  std::vector<std::unique_ptr<EntrySorter>> ent;
  for (size_t k = 0; k < nk; ++k) {
    const uint32_t es = entrySize(int(k));
    ent.push_back(std::make_unique<EntrySorter>(*io, dir.empty() ? std::filesystem::path(".") : dir,
                                                keyFileName(decl().name, int(k) + 1), es,
                                                sortBudget() / all * es));
    ent[k]->expect(header.live);
  }
  uint32_t live = 0;
  const uint32_t ss = slotSize();
  const uint32_t chunk = std::max<uint32_t>(1, (4u << 20) / ss);
  std::vector<uint8_t> buf, e;
  for (uint32_t r = 1; r <= header.slots; r += chunk) {
    uint32_t n = std::min(chunk, header.slots - r + 1);
    buf.resize(size_t(n) * ss);
    long got = io->read(dataFd, slotOff(r), buf.data(), buf.size());
    if (got < 0) ioFault(datName(), "read");
    if (got != long(buf.size())) damagedData(datName());
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* s = &buf[size_t(i) * ss];
      uint32_t st = get32(s + dat::kSlotStateAt);
      if (st != dat::kLive && st != dat::kDeleted) damagedData(datName());
      if (st != dat::kLive) continue;
      for (size_t k = 0; k < nk; ++k) {
        e.resize(entrySize(int(k)));
        entry(int(k), s + dat::kSlotHead, r + i, e.data());
        ent[k]->add(e.data());
      }
      ++live;
    }
  }
  header.live = live;
  return ent;
}

void File::Impl::writeKeyFiles(std::vector<std::unique_ptr<EntrySorter>>& ent, uint64_t gen,
                               const File::DuplicateRun& onDuplicate) {
  const size_t nk = ent.size();
  keys.resize(nk);
  for (size_t k = 0; k < nk; ++k) {
    const uint32_t es = entrySize(int(k)), vl = keyValueLen[k];
    const bool check = onDuplicate && decl().keys[k].unique;
    // Equal values come one after the other in order: their records are
    // gathered into a run as they pass.
    std::vector<uint8_t> prev(es);
    bool any = false;
    std::vector<uint32_t> run;
    auto endRun = [&] {
      if (run.size() > 1) onDuplicate(int(k) + 1, run);
      run.clear();
    };
    if (!keys[k]) keys[k] = makeKeyFile(k);
    keys[k]->build(keyPath(int(k) + 1), [&](uint8_t* out) {
      if (!ent[k]->next(out)) {
        if (check) endRun();
        return false;
      }
      if (check) {
        if (any && std::memcmp(prev.data(), out, vl) == 0) {
          if (run.empty()) run.push_back(entryRecno(&prev[vl]));
          run.push_back(entryRecno(out + vl));
        } else {
          endRun();
        }
        std::memcpy(prev.data(), out, es);
        any = true;
      }
      return true;
    }, gen);
    ent[k].reset();  // its memory and scratch file let go before the next key's
  }
}

}  // namespace kivo::store
