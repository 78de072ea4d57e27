// Lock-free reads (FORMAT.md, Two processes): read-only maps of the data and
// memo files, and the sequence word a writer keeps odd while it changes the
// files in place, so that a read that ran meanwhile does not count.
#include <sys/mman.h>

#include <cstring>

#include "runtime/store/fileimpl.h"

namespace kivo::store {

namespace {

const uint8_t* mapFile(Io& io, int fd, size_t* len) {
  int64_t sz = io.size(fd);
  if (sz <= 0) return nullptr;
  void* p = ::mmap(nullptr, size_t(sz), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  *len = size_t(sz);
  return static_cast<const uint8_t*>(p);
}

}  // namespace

void File::Impl::unmap() {
  if (dataMap) ::munmap(const_cast<uint8_t*>(dataMap), dataMapLen);
  if (memoMap) ::munmap(const_cast<uint8_t*>(memoMap), memoMapLen);
  dataMap = memoMap = nullptr;
  dataMapLen = memoMapLen = 0;
}

void File::Impl::remap() {
  if (readMode == ReadMode::Locked) return;  // the safe mode reads with pread only
  bool datShort = !dataMap || slotOff(header.slots + 1) > dataMapLen;
  bool memShort = memoFd >= 0 && (!memoMap || memoOff(header.slots + 1) > memoMapLen);
  if (!datShort && !memShort) return;
  unmap();
  dataMap = mapFile(*io, dataFd, &dataMapLen);
  if (memoFd >= 0) {
    memoMap = mapFile(*io, memoFd, &memoMapLen);
    if (!memoMap) unmap();
  }
}

namespace {
void writeSeq(File::Impl& m, uint32_t v) {
  if (!m.io->write(m.dataFd, dat::kSeqAt, &v, 4)) m.ioFault(m.datName(), "write");
  m.seqWord = v;
}
}  // namespace

void File::Impl::seqBegin() {
  uint8_t b[4];
  if (io->read(dataFd, dat::kSeqAt, b, 4) != 4) ioFault(datName(), "read");
  writeSeq(*this, fmt::get32(b) | 1u);
}

void File::Impl::seqEnd() {
  if (seqWord & 1u) writeSeq(*this, seqWord + 1);
}

bool File::Impl::mappedHeaderCurrent() const {
  if (!dataMap || dataMapLen < dat::kHeaderSize) return false;
  if (fmt::get64(dataMap + dat::kChecksumAt) != fmt::checksum(dataMap, dat::kChecksumAt) ||
      fmt::get64(dataMap + dat::kCounterAt) != knownCounter)
    return false;
  uint32_t slots = fmt::get32(dataMap + dat::kSlotsAt);
  return slotOff(slots + 1) <= dataMapLen && (memoFd < 0 || (memoMap && memoOff(slots + 1) <= memoMapLen));
}

// In an open group the files in place do not change (this File holds the
// lock and writes nothing in place until the group commits), so the maps
// serve as well.
const uint8_t* File::Impl::mappedAt(bool memo, uint64_t off, size_t n) const {
  if (!lockFree && !group.open) return nullptr;
  const uint8_t* m = memo ? memoMap : dataMap;
  const size_t len = memo ? memoMapLen : dataMapLen;
  return m && off + n <= len ? m + off : nullptr;
}

long File::Impl::readAt(bool memo, uint64_t off, void* buf, size_t n) {
  if (const uint8_t* m = mappedAt(memo, off, n)) {
    std::memcpy(buf, m, n);
    return long(n);
  }
  if (lockFree) throw NeedLock{};
  return io->read(memo ? memoFd : dataFd, off, buf, n);
}

}  // namespace kivo::store
