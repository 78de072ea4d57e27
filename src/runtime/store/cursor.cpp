// Positions in the order of a key (or of record numbers): the entries at a
// bound, the record an entry names, and whether a unique value is taken.
#include <algorithm>
#include <cstring>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

void File::Impl::resetPosition(int newOrder) {
  order = newOrder;
  lo = {};
  hi = {Bound::PosInf, true, {}};
}

KeyFile& File::Impl::keyFile(size_t k) {
  if (readOnly && keyUnsound[k]) keys[k]->damaged();
  return *keys[k];
}

bool File::Impl::seek(const Bound& b, bool strict, bool fwd, std::vector<uint8_t>& out) {
  if (b.kind == (fwd ? Bound::PosInf : Bound::NegInf)) return false;
  bool fromEnd = b.kind != Bound::At;  // the far end in the direction of travel
  if (order == 0) {
    int64_t step = fwd ? 1 : -1;
    int64_t r = fromEnd ? (fwd ? 1 : int64_t(header.slots)) : int64_t(entryRecno(b.e.data())) + (strict ? step : 0);
    r = fwd ? std::max<int64_t>(r, 1) : std::min<int64_t>(r, int64_t(header.slots));
    for (; r >= 1 && r <= int64_t(header.slots); r += step)
      if (slotState(uint32_t(r)) == dat::kLive) {
        out.resize(4);
        putEntryRecno(out.data(), uint32_t(r));
        return true;
      }
    return false;
  }
  KeyFile& k = keyFile(size_t(order - 1));
  out.resize(k.entrySize());
  if (fromEnd) {
    std::vector<uint8_t> z(k.entrySize(), fwd ? 0x00 : 0xFF);
    return fwd ? k.first(z.data(), false, out.data()) : k.last(z.data(), false, out.data());
  }
  return fwd ? k.first(b.e.data(), strict, out.data()) : k.last(b.e.data(), strict, out.data());
}

std::vector<uint8_t> File::Impl::currentEntry(const uint8_t* rec, uint32_t r) const {
  std::vector<uint8_t> e(order == 0 ? 4 : entrySize(order - 1));
  if (order == 0) putEntryRecno(e.data(), r);
  else entry(order - 1, rec, r, e.data());
  return e;
}

// A key entry whose record is gone, or holds another value, means the key
// file does not match the data: 46 naming it.
void File::Impl::readEntry(const std::vector<uint8_t>& e, bool withMemo) {
  uint32_t r = recnoOfEntry(e);
  bool live = readPendingRecord(r, withMemo);
  if (order == 0 && !live) mustRebuild();
  if (order != 0) {
    made.resize(e.size());
    if (live && e.size() == entrySize(order - 1)) entry(order - 1, pendingRecord.data(), r, made.data());
    if (!live || made != e) keys[size_t(order - 1)]->markDamaged();
  }
  readPending = true;
  pointer = int32_t(r);
  setOn(e);
}

bool File::Impl::valueTaken(int k, const uint8_t* e, uint32_t self) {
  KeyFile& kf = keyFile(size_t(k));
  uint32_t kl = keyValueLen[size_t(k)];
  std::vector<uint8_t> probe(e, e + kl + 4), got(kl + 4);
  putEntryRecno(&probe[kl], 0);
  bool strict = false;
  while (kf.first(probe.data(), strict, got.data())) {
    if (std::memcmp(got.data(), e, kl) != 0) return false;
    if (entryRecno(&got[kl]) != self) return true;
    probe = got;
    strict = true;
  }
  return false;
}

}  // namespace kivo::store
