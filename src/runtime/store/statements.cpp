// The statements that position, read and write records.
#include <algorithm>
#include <cstring>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

using namespace fmt;

// ---- positioning ------------------------------------------------------------

static void checkKey(File& f, Key& k, const char* st) {
  if (&k.file() != &f) throw Halt(st, "KEY OF ANOTHER FILE: " + k.file().decl().name + "." + k.decl().name);
}

void File::set(Key& k) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] { impl_->resetPosition(k.number()); });
}

void File::setAt(Key& k) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = k.number();
    std::vector<uint8_t> e(m.entrySize(k.number() - 1));
    m.entry(k.number() - 1, static_cast<uint8_t*>(record_), 0, e.data());
    m.lo = {Bound::At, true, e};
    putEntryRecno(&e[e.size() - 4], 0xFFFFFFFFu);
    m.hi = {Bound::At, true, e};
  });
}

void File::setAt(Key& k, int32_t recno) {
  checkKey(*this, k, kInSet);
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = k.number();
    std::vector<uint8_t> e(m.entrySize(k.number() - 1));
    m.entry(k.number() - 1, static_cast<uint8_t*>(record_), recno < 0 ? 0 : uint32_t(recno), e.data());
    m.lo = {Bound::At, true, e};
    m.hi = {Bound::At, true, e};
  });
}

void File::setRecordOrder() {
  runStatement(*impl_, kInSet, false, [&] { impl_->resetPosition(0); });
}

void File::setRecordOrder(int32_t recno) {
  runStatement(*impl_, kInSet, false, [&] {
    Impl& m = *impl_;
    m.order = 0;
    std::vector<uint8_t> e(4);
    putEntryRecno(e.data(), recno < 0 ? 0 : uint32_t(recno));
    m.lo = {Bound::At, true, e};
    m.hi = {Bound::At, true, e};
  });
}

// NEXT and PREVIOUS: the record after (before) the position; 33 if none.
static void readStep(File::Impl& m, const char* name, bool fwd, Memo memo) {
  runStatement(m, name, false, [&] {
    const Bound& b = fwd ? m.lo : m.hi;
    if (!m.seek(b, !b.incl, fwd, m.found)) {
      setError(kRecordNotAvailable);
      return;
    }
    m.readEntry(m.found, memo == Memo::Read);
  });
}

void File::next(Memo memo) { readStep(*impl_, kInNext, true, memo); }
void File::previous(Memo memo) { readStep(*impl_, kInPrevious, false, memo); }

void File::skip(int n) {
  runStatement(*impl_, kInSkip, false, [&] {
    Impl& m = *impl_;
    std::vector<uint8_t> e;
    for (; n > 0; --n) {
      if (!m.seekFwd(m.lo, !m.lo.incl, e)) {
        m.lo = m.hi = {Bound::PosInf, true, {}};
        return;
      }
      m.lo = {Bound::At, false, e};
      m.hi = {Bound::At, true, e};
    }
    for (; n < 0; ++n) {
      if (!m.seekBack(m.lo, m.lo.incl, e)) {
        m.lo = m.hi = {};
        return;
      }
      m.lo = {Bound::At, true, e};
      m.hi = {Bound::At, false, e};
    }
  });
}

bool File::eof() {
  return runStatement(*impl_, kInEof, false,
                      [&] { return !impl_->seekFwd(impl_->lo, !impl_->lo.incl, impl_->probe); });
}

bool File::bof() {
  return runStatement(*impl_, kInBof, false,
                      [&] { return !impl_->seekBack(impl_->hi, !impl_->hi.incl, impl_->probe); });
}

// ---- reading and writing ---------------------------------------------------

void File::get(Key& k, Memo memo) {
  checkKey(*this, k, kFromGet);
  runStatement(*impl_, kFromGet, false, [&] {
    Impl& m = *impl_;
    int ki = k.number() - 1;
    uint32_t kl = m.keyValueLen[size_t(ki)];
    std::vector<uint8_t>& probe = m.probe;
    std::vector<uint8_t>& e = m.found;
    probe.resize(m.entrySize(ki));
    e.resize(m.entrySize(ki));
    m.entry(ki, static_cast<uint8_t*>(record_), 0, probe.data());
    if (!m.keyFile(size_t(ki)).first(probe.data(), false, e.data()) || std::memcmp(e.data(), probe.data(), kl) != 0) {
      setError(kRecordNotFound);
      return;
    }
    m.order = k.number();
    m.readEntry(e, memo == Memo::Read);
  });
}

void File::get(int32_t recno, Memo memo) {
  runStatement(*impl_, kFromGet, false, [&] {
    Impl& m = *impl_;
    if (recno <= 0) {
      m.pointer = 0;
      setError(kRecordNotFound);
      return;
    }
    if (!m.readPendingRecord(uint32_t(recno), memo == Memo::Read)) {
      setError(kRecordNotFound);
      return;
    }
    m.readPending = true;
    m.pointer = recno;
    m.setOn(m.currentEntry(m.pendingRecord.data(), uint32_t(recno)));
  });
}

bool File::read(int32_t recno, void* record, void* memo) {
  bool found = false;
  runStatement(*impl_, kFromGet, false, [&] {
    found = recno > 0 && impl_->readRecord(uint32_t(recno), record, memo_ ? memo : nullptr);
    if (!found) setError(kRecordNotFound);
  });
  return found;
}

void File::add() {
  runStatement(*impl_, kInAdd, true, [&] {
    Impl& m = *impl_;
    size_t nk = keys_.size();
    const uint8_t* rec = static_cast<const uint8_t*>(record_);
    std::vector<std::vector<uint8_t>> ent(nk);
    for (size_t k = 0; k < nk; ++k) {
      ent[k].resize(m.entrySize(int(k)));
      m.entry(int(k), rec, 0, ent[k].data());
      if (decl_.keys[k].unique && m.valueTaken(int(k), ent[k].data(), 0)) {
        setError(kCreatesDuplicateKey);
        return;
      }
    }
    const uint32_t r = m.takeRecordNumber();
    m.header.live++;
    m.stepCounter();
    // The key pages are changed in memory first, so that room for them is
    // reserved before the commit point.
    for (size_t k = 0; k < nk; ++k) {
      putEntryRecno(&ent[k][m.keyValueLen[k]], r);
      m.keys[k]->insert(ent[k].data());
    }
    m.commitLive(r);
    m.finishWrite();
    m.pointer = int32_t(r);
    m.memoHeld = true;
  });
}

// The record last read, as it stands in the file now, into `old` (and its
// memo into oldMemo, when given) for PUT and DELETE, and its number; 0 and
// error 33 when no record was read or it is gone.
static uint32_t readLastRead(File::Impl& m, std::vector<uint8_t>& old, void* oldMemo = nullptr) {
  old.resize(m.decl().recordSize);
  if (m.pointer <= 0 || !m.readRecord(uint32_t(m.pointer), old.data(), oldMemo)) {
    setError(kRecordNotAvailable);
    return 0;
  }
  return uint32_t(m.pointer);
}

// Record r, which holds `old` in the file, rewritten with the record buffer
// (and the memo buffer when `memo`; else the memo stays as stored).
void File::rewrite(uint32_t r, const std::vector<uint8_t>& old, bool memo) {
  Impl& m = *impl_;
  const uint8_t* rec = static_cast<const uint8_t*>(record_);
  // Only the keys with a component in the stretch of bytes that changed
  // are encoded, and of those only the ones whose entry moved are touched
  // (a change of case alone leaves a string key's entry as it was).  Each
  // moved key's entries, as they were and as they will be, lie end to end
  // in movedEntries.
  const size_t from = fmt::firstDifference(old.data(), rec, 0, decl_.recordSize);
  const size_t to = fmt::lastDifferenceEnd(old.data(), rec, from, decl_.recordSize);
  std::vector<size_t>& moved = m.movedKeys;
  std::vector<uint8_t>& ents = m.movedEntries;
  moved.clear();
  ents.clear();
  for (size_t k = 0; from < to && k < keys_.size(); ++k) {
    const auto [spanFrom, spanTo] = m.keySpan[k];
    if (spanFrom >= to || spanTo <= from) continue;
    if (!componentsDiffer(decl_, decl_.keys[k], old.data(), rec, from, to)) continue;
    const size_t es = m.entrySize(int(k)), at = ents.size();
    ents.resize(at + 2 * es);
    uint8_t *was = &ents[at], *now = was + es;
    m.entry(int(k), old.data(), r, was);
    m.entry(int(k), rec, r, now);
    if (std::memcmp(was, now, es) == 0) {
      ents.resize(at);
      continue;
    }
    if (decl_.keys[k].unique && m.valueTaken(int(k), now, r)) {
      setError(kCreatesDuplicateKey);
      return;
    }
    moved.push_back(k);
  }
  uint64_t changed = 0;
  for (size_t k : moved) changed |= uint64_t(1) << std::min<size_t>(k, 63);
  m.stepCounter(changed);
  // The key pages are changed in memory first, so that room for them is
  // reserved before the commit point.
  const uint8_t* e = ents.data();
  for (size_t k : moved) {
    const size_t es = m.entrySize(int(k));
    if (!m.keys[k]->erase(e)) m.mustRebuild();
    m.keys[k]->insert(e + es);
    e += 2 * es;
  }
  m.commitLive(r, memo);
  m.finishWrite();
}

void File::put() {
  runStatement(*impl_, kInPut, true, [&] {
    std::vector<uint8_t>& old = impl_->stored;
    if (const uint32_t r = readLastRead(*impl_, old)) rewrite(r, old, impl_->memoHeld);
  });
}

// Whether `now` is still the record `base` was read as: a file with unique
// keys has the same value in at least one of them (a record deleted and its
// number given to a new one shares none).
static bool sameRecord(const FileDecl& d, const uint8_t* base, const uint8_t* now) {
  bool anyUnique = false;
  for (const KeyDecl& kd : d.keys) {
    if (!kd.unique) continue;
    anyUnique = true;
    if (!componentsDiffer(d, kd, base, now)) return true;
  }
  return !anyUnique;
}

bool File::putChanges(const void* base, const void* baseMemo) {
  bool clash = false;
  runStatement(*impl_, kInPut, true, [&] {
    Impl& m = *impl_;
    // A record read without its memo leaves the memo as stored.
    const bool memo = memo_ && m.memoHeld;
    std::vector<uint8_t> old, oldMemo(memo ? decl_.memoSize : 0);
    const uint32_t r = readLastRead(m, old, memo ? oldMemo.data() : nullptr);
    if (r == 0) return;
    if (!sameRecord(decl_, static_cast<const uint8_t*>(base), old.data())) {
      setError(kRecordNotAvailable);
      return;
    }
    std::vector<uint8_t> merged = old, mergedMemo = oldMemo;
    clash = mergeEdit(decl_, merged.data(), memo ? mergedMemo.data() : nullptr, record_, memo ? memo_ : nullptr,
                      base, memo ? baseMemo : nullptr);
    std::memcpy(record_, merged.data(), merged.size());
    if (memo) std::memcpy(memo_, mergedMemo.data(), mergedMemo.size());
    rewrite(r, old, memo);
  });
  return clash && ERRORCODE() == 0;
}

void File::del() {
  runStatement(*impl_, kInDelete, true, [&] {
    Impl& m = *impl_;
    std::vector<uint8_t> old;
    const uint32_t r = readLastRead(m, old);
    if (r == 0) return;
    uint8_t sh[dat::kSlotHead];
    put32(sh, dat::kDeleted);
    put32(sh + 4, decl_.reclaim ? m.header.freeHead : 0);
    if (decl_.reclaim) m.header.freeHead = r;
    m.header.live--;
    m.stepCounter();
    for (size_t k = 0; k < keys_.size(); ++k) {
      std::vector<uint8_t> e(m.entrySize(int(k)));
      m.entry(int(k), old.data(), r, e.data());
      if (!m.keys[k]->erase(e.data())) m.mustRebuild();
    }
    m.commitDeleted(r, sh);
    m.finishWrite();
    m.pointer = 0;
  });
}

int32_t File::pointer() const { return impl_->pointer; }

bool File::duplicate(Key& k) {
  checkKey(*this, k, kInDuplicate);
  return runStatement(*impl_, kInDuplicate, false, [&] {
    Impl& m = *impl_;
    if (!k.decl().unique) return false;
    int ki = k.number() - 1;
    std::vector<uint8_t> e(m.entrySize(ki));
    m.entry(ki, static_cast<uint8_t*>(record_), 0, e.data());
    return m.valueTaken(ki, e.data(), uint32_t(std::max(0, m.pointer)));
  });
}

int32_t File::records() {
  return runStatement(*impl_, kInRecords, false, [&] { return int32_t(impl_->header.live); });
}

void File::clear(Fill how) {
  uint8_t* rec = static_cast<uint8_t*>(record_);
  uint8_t fill = how == Fill::Blank ? ' ' : how == Fill::Lowest ? 0x00 : 0xFF;
  std::memset(rec, fill, decl_.recordSize);
  for (auto& fd : decl_.fields) {
    uint8_t* p = rec + fd.offset;
    switch (fd.type) {
      case FieldType::String: break;
      case FieldType::Byte: std::memset(p, how == Fill::Highest ? 0xFF : 0, fd.width); break;
      case FieldType::Short:
        for (uint32_t i = 0; i + 2 <= fd.width; i += 2)
          put16(p + i, how == Fill::Blank ? 0 : how == Fill::Lowest ? 0x8000 : 0x7FFF);
        break;
      case FieldType::Long:
      case FieldType::LongArray:
        for (uint32_t i = 0; i + 4 <= fd.width; i += 4)
          put32(p + i, how == Fill::Blank ? 0 : how == Fill::Lowest ? 0x80000000u : 0x7FFFFFFFu);
        break;
    }
  }
  if (memo_ && decl_.memoSize) std::memset(memo_, ' ', decl_.memoSize);
  impl_->memoHeld = true;
}

void File::cache(Key& k, int) { checkKey(*this, k, kInSet); clearError(); }
void File::buffer(int) { clearError(); }
void File::stream() {
  clearError();
  impl_->streaming = true;
  impl_->undone = 0;
}
// The open group committed: every streamed statement so far is on disk.  A
// group that cannot be committed is taken back whole and FLUSH reports why,
// as does a group taken back while the program waited.
void File::flush() {
  Impl& m = *impl_;
  clearError();
  if (!m.streaming) return;
  m.streaming = false;
  if (!m.open) return;
  try {
    m.commitGroup();
  } catch (StoreFault& sf) {
    if (!sf.uncommitted) m.closeAndHalt(kInFlush, sf);
    m.deferred.reset();
    setError(sf.code, sf.text);
    return;
  }
  if (m.deferred) {
    setError(m.deferred->code, m.deferred->text);
    m.deferred.reset();
  }
}

int32_t File::undone() const { return impl_->undone; }

}  // namespace kivo::store
