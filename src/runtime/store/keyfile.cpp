#include "runtime/store/keyfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/plainfile.h"
#include "runtime/store/format.h"
#include "runtime/store/keypage.h"
#include "runtime/store/store.h"

namespace kivo::store {

using namespace fmt;
using namespace keypage;

namespace {
constexpr char kMagic[8] = {'K', 'I', 'V', 'O', 'K', 'E', 'Y', 0x1A};
constexpr uint32_t kVersion = 1;
constexpr int kMaxDepth = 48;
// Page 0, the header: where each field sits (its type at kTypeAt).
constexpr uint32_t kMagicAt = 16, kVersionAt = 24, kPageSizeAt = 28, kEntrySizeAt = 32, kRootAt = 36,
                   kPagesAt = 40, kFreeHeadAt = 44, kCountAt = 48, kDeclHashAt = 56, kStampAt = 64;
}  // namespace

struct KeyFile::Split {
  bool happened = false;
  std::vector<uint8_t> sep;
  uint32_t right = 0;
};

KeyFile::KeyFile(Io& io, std::string displayName, uint32_t entrySize, uint64_t declHash)
    : io_(io), name_(std::move(displayName)), esize_(entrySize), declHash_(declHash) {
  leafCap_ = (PS - kData) / esize_;
  innerCap_ = (PS - kData + esize_) / (4 + esize_);
}

KeyFile::~KeyFile() { close(); }

uint32_t KeyFile::maxEntrySize() { return (PS - kData) / 3; }

void KeyFile::close() {
  if (fd_ >= 0) io_.close(fd_);
  fd_ = -1;
  cache_.clear();
  ++changes_;
  dirtyFlag_.clear();
  dirty_.clear();
  headerDirty_ = false;
  deferChanges(false);
}

void KeyFile::damaged() const {
  throw StoreFault{kKeyFileMustBeRebuilt, errorText(kKeyFileMustBeRebuilt) + ": " + name_};
}

// Damage found inside the tree: the stamp is zeroed so that the next OPEN
// asks for a rebuild too (not by a reader that may not write, nor by a
// lock-free read, which runs again under the lock).
void KeyFile::damagedPage() {
  if (!readOnly_ && diskAllowed_) {
    stamp_ = 0;
    std::vector<uint8_t> h = headerPage();
    io_.write(fd_, 0, h.data(), PS);
  }
  damaged();
}

void KeyFile::ioFault(const char* what) const {
  throw StoreFault{kIoError, "DISK ERROR: " + name_ + ": " + what + ": " + systemMessage(errno)};
}

// ---- header ----------------------------------------------------------------

std::vector<uint8_t> KeyFile::headerPage() const {
  std::vector<uint8_t> h(PS, 0);
  h[kTypeAt] = kHeader;
  std::memcpy(&h[kMagicAt], kMagic, 8);
  put32(&h[kVersionAt], kVersion);
  put32(&h[kPageSizeAt], PS);
  put32(&h[kEntrySizeAt], esize_);
  put32(&h[kRootAt], root_);
  put32(&h[kPagesAt], pages_);
  put32(&h[kFreeHeadAt], freeHead_);
  put32(&h[kCountAt], count_);
  put64(&h[kDeclHashAt], declHash_);
  put64(&h[kStampAt], stamp_);
  seal(h.data());
  return h;
}

// Reads the fields of a header page; false when it is not a sound header of
// this declaration (the caller tells damaged from foreign by the magic).
bool KeyFile::readHeader(const uint8_t* h) {
  if (!sealed(h) || h[kTypeAt] != kHeader || std::memcmp(h + kMagicAt, kMagic, 8) != 0) return false;
  if (get32(h + kVersionAt) != kVersion || get32(h + kPageSizeAt) != PS || get32(h + kEntrySizeAt) != esize_ ||
      get64(h + kDeclHashAt) != declHash_)
    return false;
  root_ = get32(h + kRootAt);
  pages_ = get32(h + kPagesAt);
  freeHead_ = get32(h + kFreeHeadAt);
  count_ = get32(h + kCountAt);
  stamp_ = get64(h + kStampAt);
  return pages_ >= 2 && root_ >= 1 && root_ < pages_ && freeHead_ < pages_;
}

KeyFile::State KeyFile::open(const std::filesystem::path& p, uint64_t gen, bool readOnly) {
  close();
  readOnly_ = readOnly;
  fd_ = readOnly ? io_.openReadOnly(p) : io_.open(p, false, false);
  if (fd_ < 0) return errno == ENOENT ? State::Missing : State::Damaged;
  int64_t size = io_.size(fd_);
  if (size < int64_t(2 * PS) || size % PS != 0) return State::Damaged;
  std::vector<uint8_t> h(PS);
  if (io_.read(fd_, 0, h.data(), PS) != long(PS)) return State::Damaged;
  if (!readHeader(h.data())) {
    bool ours = sealed(h.data()) && h[kTypeAt] == kHeader && std::memcmp(&h[kMagicAt], kMagic, 8) == 0;
    return ours ? State::Foreign : State::Damaged;
  }
  if (uint64_t(pages_) * PS > uint64_t(size)) return State::Damaged;
  if (stamp_ != gen) return State::Stale;
  cache_.clear();
  ++changes_;
  cache_.resize(pages_);
  dirtyFlag_.assign(pages_, 0);
  try {
    checkNode(page(root_), root_);
  } catch (const StoreFault&) {
    return State::Damaged;
  }
  return State::Sound;
}

void KeyFile::reload(uint64_t gen) {
  noted_.clear();
  notedKind_.clear();
  cache_.clear();
  ++changes_;
  dirty_.clear();
  headerDirty_ = false;
  std::vector<uint8_t> h(PS);
  if (io_.read(fd_, 0, h.data(), PS) != long(PS)) ioFault("read");
  if (!readHeader(h.data()) || stamp_ != gen) damaged();
  cache_.resize(pages_);
  dirtyFlag_.assign(pages_, 0);
}

// ---- pages -----------------------------------------------------------------

uint8_t* KeyFile::page(uint32_t n) {
  if (n == 0 || n >= pages_) damaged();
  if (!cache_[n]) {
    if (!diskAllowed_) throw NeedLock{};
    std::unique_ptr<uint8_t[]> pg(new uint8_t[PS]);
    long r = io_.read(fd_, uint64_t(n) * PS, pg.get(), PS);
    if (r < 0) ioFault("read");
    if (r != long(PS) || !sealed(pg.get()) || !inOrder(pg.get())) damagedPage();
    cache_[n] = std::move(pg);
  }
  return cache_[n].get();
}

void KeyFile::touch(uint32_t n) {
  ++changes_;
  if (!dirtyFlag_[n]) {
    dirtyFlag_[n] = 1;
    dirty_.push_back(n);
  }
}

uint8_t* KeyFile::fresh(uint32_t* n, uint8_t type) {
  uint8_t* pg;
  if (freeHead_ != 0) {
    *n = freeHead_;
    pg = page(*n);
    if (pg[kTypeAt] != kFree) damaged();
    freeHead_ = get32(pg + kNextFreeAt);
  } else {
    *n = pages_++;
    cache_.emplace_back(new uint8_t[PS]);
    dirtyFlag_.push_back(0);
    pg = cache_.back().get();
  }
  std::memset(pg, 0, PS);
  pg[kTypeAt] = type;
  touch(*n);
  headerDirty_ = true;
  return pg;
}

void KeyFile::freePage(uint32_t n) {
  uint8_t* pg = page(n);
  std::memset(pg, 0, PS);
  pg[kTypeAt] = kFree;
  put32(pg + kNextFreeAt, freeHead_);
  freeHead_ = n;
  touch(n);
}

void KeyFile::checkNode(const uint8_t* pg, uint32_t n) const {
  (void)n;
  uint32_t c = cnt(pg);
  if (pg[kTypeAt] == kLeaf) {
    if (c > leafCap_) damaged();
  } else if (pg[kTypeAt] == kInner) {
    if (c < 1 || c > innerCap_) damaged();
  } else {
    damaged();
  }
}

// ---- the tree --------------------------------------------------------------

// Node layout: keypage.h.

namespace keypage {
uint32_t countLe(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x) {
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (std::memcmp(base + size_t(mid) * es, x, es) <= 0) lo = mid + 1; else hi = mid;
  }
  return lo;
}
uint32_t countLt(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x) {
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (std::memcmp(base + size_t(mid) * es, x, es) < 0) lo = mid + 1; else hi = mid;
  }
  return lo;
}
uint32_t countLtNear(const uint8_t* base, uint32_t n, uint32_t es, const uint8_t* x) {
  // Entries before `below` are below x; the answer is at most `end`.
  uint32_t below = 0, end = 1;
  while (end <= n && std::memcmp(base + size_t(end - 1) * es, x, es) < 0) {
    below = end;
    end *= 2;
  }
  end = std::min(end, n);
  return below + countLt(base + size_t(below) * es, end - below, es, x);
}
}  // namespace keypage

// Whether a node's entries (a leaf) or separators (an inner node) stand in
// strictly rising order, as every node written by this code does; a page
// whose checksum holds may still have been written out of order by hand or
// by a fault.  Checked once, when the page is first read.
bool KeyFile::inOrder(const uint8_t* pg) const {
  uint32_t n = cnt(pg);
  const uint8_t* at;
  if (pg[kTypeAt] == kLeaf && n <= leafCap_) at = LEAF(pg, 0);
  else if (pg[kTypeAt] == kInner && n >= 1 && n <= innerCap_) at = SEP(pg, 0), --n;
  else return true;  // other types and counts: checkNode's part
  for (uint32_t i = 1; i < n; ++i)
    if (std::memcmp(at + size_t(i - 1) * esize_, at + size_t(i) * esize_, esize_) >= 0) return false;
  return true;
}

uint8_t* KeyFile::node(uint32_t p, int depth) {
  if (depth > kMaxDepth) damaged();
  uint8_t* pg = page(p);
  checkNode(pg, p);
  return pg;
}

bool KeyFile::insertAt(uint32_t p, const uint8_t* e, Split& up, int depth) {
  uint8_t* pg = node(p, depth);
  uint32_t n = cnt(pg);
  if (pg[kTypeAt] == kLeaf) {
    uint32_t i = countLt(LEAF(pg, 0), n, esize_, e);
    if (i < n && std::memcmp(LEAF(pg, i), e, esize_) == 0) return false;
    touch(p);
    if (n < leafCap_) {
      std::memmove(LEAF(pg, i + 1), LEAF(pg, i), size_t(n - i) * esize_);
      std::memcpy(LEAF(pg, i), e, esize_);
      setCnt(pg, n + 1);
      return true;
    }
    std::vector<uint8_t> all(size_t(n + 1) * esize_);
    std::memcpy(all.data(), LEAF(pg, 0), size_t(i) * esize_);
    std::memcpy(all.data() + size_t(i) * esize_, e, esize_);
    std::memcpy(all.data() + size_t(i + 1) * esize_, LEAF(pg, i), size_t(n - i) * esize_);
    uint32_t left = (n + 1) / 2, right = n + 1 - left;
    uint32_t rn;
    uint8_t* rp = fresh(&rn, kLeaf);
    pg = page(p);
    std::memcpy(LEAF(pg, 0), all.data(), size_t(left) * esize_);
    setCnt(pg, left);
    std::memcpy(LEAF(rp, 0), all.data() + size_t(left) * esize_, size_t(right) * esize_);
    setCnt(rp, right);
    up.happened = true;
    up.sep.assign(LEAF(rp, 0), LEAF(rp, 0) + esize_);
    up.right = rn;
    return true;
  }
  uint32_t c = countLe(SEP(pg, 0), n - 1, esize_, e);
  Split sub;
  if (!insertAt(CHILD(pg, c), e, sub, depth + 1)) return false;
  if (!sub.happened) return true;
  pg = page(p);
  touch(p);
  if (n < innerCap_) {
    for (uint32_t j = n; j > c + 1; --j) SETCHILD(pg, j, CHILD(pg, j - 1));
    SETCHILD(pg, c + 1, sub.right);
    std::memmove(SEP(pg, c + 1), SEP(pg, c), size_t(n - 1 - c) * esize_);
    std::memcpy(SEP(pg, c), sub.sep.data(), esize_);
    setCnt(pg, n + 1);
    return true;
  }
  // Split the inner node: n+1 children, n separators.
  std::vector<uint32_t> kids(n + 1);
  std::vector<uint8_t> seps(size_t(n) * esize_);
  for (uint32_t j = 0, k = 0; j <= n; ++j) kids[j] = j == c + 1 ? sub.right : CHILD(pg, k++);
  std::memcpy(seps.data(), SEP(pg, 0), size_t(c) * esize_);
  std::memcpy(seps.data() + size_t(c) * esize_, sub.sep.data(), esize_);
  std::memcpy(seps.data() + size_t(c + 1) * esize_, SEP(pg, c), size_t(n - 1 - c) * esize_);
  uint32_t m = (n + 1) / 2;  // children kept on the left
  uint32_t rn;
  uint8_t* rp = fresh(&rn, kInner);
  pg = page(p);
  for (uint32_t j = 0; j < m; ++j) SETCHILD(pg, j, kids[j]);
  std::memcpy(SEP(pg, 0), seps.data(), size_t(m - 1) * esize_);
  setCnt(pg, m);
  uint32_t rc = n + 1 - m;
  for (uint32_t j = 0; j < rc; ++j) SETCHILD(rp, j, kids[m + j]);
  std::memcpy(SEP(rp, 0), seps.data() + size_t(m) * esize_, size_t(rc - 1) * esize_);
  setCnt(rp, rc);
  up.happened = true;
  up.sep.assign(seps.data() + size_t(m - 1) * esize_, seps.data() + size_t(m) * esize_);
  up.right = rn;
  return true;
}

bool KeyFile::insert(const uint8_t* e) {
  if (defer_) {
    note(e, 1);
    return true;
  }
  Split up;
  if (!insertAt(root_, e, up, 0)) return false;
  if (up.happened) {
    uint32_t nr;
    uint8_t* rp = fresh(&nr, kInner);
    SETCHILD(rp, 0, root_);
    SETCHILD(rp, 1, up.right);
    std::memcpy(SEP(rp, 0), up.sep.data(), esize_);
    setCnt(rp, 2);
    root_ = nr;
  }
  ++count_;
  headerDirty_ = true;
  return true;
}

bool KeyFile::eraseAt(uint32_t p, const uint8_t* e, bool& emptied, int depth) {
  uint8_t* pg = node(p, depth);
  uint32_t n = cnt(pg);
  if (pg[kTypeAt] == kLeaf) {
    uint32_t i = countLt(LEAF(pg, 0), n, esize_, e);
    if (i >= n || std::memcmp(LEAF(pg, i), e, esize_) != 0) return false;
    touch(p);
    std::memmove(LEAF(pg, i), LEAF(pg, i + 1), size_t(n - 1 - i) * esize_);
    setCnt(pg, n - 1);
    emptied = n == 1;
    return true;
  }
  uint32_t c = countLe(SEP(pg, 0), n - 1, esize_, e);
  bool childEmpty = false;
  if (!eraseAt(CHILD(pg, c), e, childEmpty, depth + 1)) return false;
  if (!childEmpty) return true;
  freePage(CHILD(pg, c));
  pg = page(p);
  touch(p);
  for (uint32_t j = c; j + 1 < n; ++j) SETCHILD(pg, j, CHILD(pg, j + 1));
  uint32_t s = c == 0 ? 0 : c - 1;  // the separator that bounded the removed child
  if (n >= 2) std::memmove(SEP(pg, s), SEP(pg, s + 1), size_t(n - 2 - s) * esize_);
  setCnt(pg, n - 1);
  emptied = n == 1;
  return true;
}

bool KeyFile::erase(const uint8_t* e) {
  if (defer_) {
    note(e, 0);
    return true;
  }
  bool emptied = false;
  if (!eraseAt(root_, e, emptied, 0)) return false;
  uint8_t* rp = page(root_);
  if (rp[kTypeAt] == kInner && cnt(rp) == 0) {
    rp[kTypeAt] = kLeaf;
    touch(root_);
  }
  while (rp[kTypeAt] == kInner && cnt(rp) == 1) {
    uint32_t old = root_;
    root_ = CHILD(rp, 0);
    freePage(old);
    rp = page(root_);
  }
  --count_;
  headerDirty_ = true;
  return true;
}

// Every entry below a node lies in [lo, hi) of the separators above it (null:
// no bound).  A node visited outside its bounds is damage, as is one out of
// order: a walk over a tree whose pages check but whose entries are out of
// place halts with 46 rather than skip, repeat or go back.
void KeyFile::checkBounds(const uint8_t* pg, const uint8_t* lo, const uint8_t* hi) {
  uint32_t n = cnt(pg);
  const uint8_t *first, *last;
  if (pg[kTypeAt] == kLeaf) {
    if (n == 0) return;
    first = LEAF(pg, 0), last = LEAF(pg, n - 1);
  } else {
    if (n < 2) return;
    first = SEP(pg, 0), last = SEP(pg, n - 2);
  }
  if ((lo && std::memcmp(first, lo, esize_) < 0) || (hi && std::memcmp(last, hi, esize_) >= 0)) damagedPage();
}

// The bounds of child c of an inner node with n children bounded by [lo, hi).
void KeyFile::childBounds(const uint8_t* pg, uint32_t c, uint32_t n, const uint8_t*& lo, const uint8_t*& hi) const {
  if (c > 0) lo = SEP(pg, c - 1);
  if (c + 1 < n) hi = SEP(pg, c);
}

// The smallest (or largest) entry below page p.  Only the root may be an
// empty leaf, so an empty one here is damage.
bool KeyFile::endAt(uint32_t p, bool smallest, uint8_t* out, int depth, const uint8_t* lo, const uint8_t* hi) {
  for (;; ++depth) {
    const uint8_t* pg = node(p, depth);
    checkBounds(pg, lo, hi);
    uint32_t n = cnt(pg);
    if (pg[kTypeAt] == kLeaf) {
      if (n == 0) damaged();
      std::memcpy(out, LEAF(pg, smallest ? 0 : n - 1), esize_);
      hintAt(p, smallest ? 0 : n - 1);
      return true;
    }
    uint32_t c = smallest ? 0 : n - 1;
    childBounds(pg, c, n, lo, hi);
    p = CHILD(pg, c);
  }
}

bool KeyFile::firstAt(uint32_t p, const uint8_t* x, bool strict, uint8_t* out, int depth, const uint8_t* lo,
                      const uint8_t* hi) {
  const uint8_t* pg = node(p, depth);
  checkBounds(pg, lo, hi);
  uint32_t n = cnt(pg);
  if (pg[kTypeAt] == kLeaf) {
    uint32_t i = strict ? countLe(LEAF(pg, 0), n, esize_, x) : countLt(LEAF(pg, 0), n, esize_, x);
    if (i >= n) return false;
    std::memcpy(out, LEAF(pg, i), esize_);
    hintAt(p, i);
    return true;
  }
  uint32_t c = countLe(SEP(pg, 0), n - 1, esize_, x);
  const uint8_t *clo = lo, *chi = hi;
  childBounds(pg, c, n, clo, chi);
  if (firstAt(CHILD(pg, c), x, strict, out, depth + 1, clo, chi)) return true;
  if (c + 1 >= n) return false;
  // Everything in the next child lies above x: its smallest entry.
  const uint8_t *nlo = lo, *nhi = hi;
  childBounds(pg, c + 1, n, nlo, nhi);
  return endAt(CHILD(pg, c + 1), true, out, depth + 1, nlo, nhi);
}

bool KeyFile::lastAt(uint32_t p, const uint8_t* x, bool strict, uint8_t* out, int depth, const uint8_t* lo,
                     const uint8_t* hi) {
  const uint8_t* pg = node(p, depth);
  checkBounds(pg, lo, hi);
  uint32_t n = cnt(pg);
  if (pg[kTypeAt] == kLeaf) {
    uint32_t i = strict ? countLt(LEAF(pg, 0), n, esize_, x) : countLe(LEAF(pg, 0), n, esize_, x);
    if (i == 0) return false;
    std::memcpy(out, LEAF(pg, i - 1), esize_);
    hintAt(p, i - 1);
    return true;
  }
  uint32_t c = countLe(SEP(pg, 0), n - 1, esize_, x);
  const uint8_t *clo = lo, *chi = hi;
  childBounds(pg, c, n, clo, chi);
  if (lastAt(CHILD(pg, c), x, strict, out, depth + 1, clo, chi)) return true;
  if (c == 0) return false;
  // Everything in the previous child lies below x: its largest entry.
  const uint8_t *plo = lo, *phi = hi;
  childBounds(pg, c - 1, n, plo, phi);
  return endAt(CHILD(pg, c - 1), false, out, depth + 1, plo, phi);
}

// A leaf holds a stretch of the tree's order: when x lies at or above its
// first entry and the leaf has an entry after x, no other leaf has one
// between them (the leaves before it end below its first entry, those after
// it start above its last).  Likewise backwards.  The place next to the
// entry found last is tried first: a walk, and look-ups in rising order,
// find their entry there.
bool KeyFile::fromHint(const uint8_t* x, bool strict, bool fwd, uint8_t* out) {
  if (hintAt_ != changes_ || hint_ == 0 || hint_ >= cache_.size() || !cache_[hint_]) return false;
  const uint8_t* pg = cache_[hint_].get();
  const uint32_t n = cnt(pg);
  if (pg[kTypeAt] != kLeaf || n == 0 || n > leafCap_) return false;
  if (fwd) {
    if (std::memcmp(x, LEAF(pg, 0), esize_) < 0) return false;
    const uint32_t i = countNear(pg, n, x, strict, hintIndex_ + 1);
    if (i >= n) return false;
    std::memcpy(out, LEAF(pg, i), esize_);
    hintIndex_ = i;
  } else {
    if (std::memcmp(x, LEAF(pg, n - 1), esize_) > 0) return false;
    const uint32_t i = countNear(pg, n, x, !strict, hintIndex_);
    if (i == 0) return false;
    std::memcpy(out, LEAF(pg, i - 1), esize_);
    hintIndex_ = i - 1;
  }
  return true;
}

uint32_t KeyFile::countNear(const uint8_t* pg, uint32_t n, const uint8_t* x, bool orEqual, uint32_t guess) const {
  auto below = [&](uint32_t i) {
    const int c = std::memcmp(LEAF(pg, i), x, esize_);
    return orEqual ? c <= 0 : c < 0;
  };
  if (guess > 0 && guess <= n && below(guess - 1) && (guess == n || !below(guess))) return guess;
  return orEqual ? countLe(LEAF(pg, 0), n, esize_, x) : countLt(LEAF(pg, 0), n, esize_, x);
}

bool KeyFile::first(const uint8_t* x, bool strict, uint8_t* out) {
  applyChanges();
  if (!fromHint(x, strict, true, out) && !firstAt(root_, x, strict, out, 0, nullptr, nullptr)) return false;
  int c = std::memcmp(out, x, esize_);
  if (c < 0 || (strict && c == 0)) damagedPage();
  return true;
}
bool KeyFile::last(const uint8_t* x, bool strict, uint8_t* out) {
  applyChanges();
  if (!fromHint(x, strict, false, out) && !lastAt(root_, x, strict, out, 0, nullptr, nullptr)) return false;
  int c = std::memcmp(out, x, esize_);
  if (c > 0 || (strict && c == 0)) damagedPage();
  return true;
}

// ---- writing ---------------------------------------------------------------

void KeyFile::commit(uint64_t gen) {
  applyChanges();
  for (uint32_t n : dirty_) {
    uint8_t* pg = cache_[n].get();
    seal(pg);
    if (!io_.write(fd_, uint64_t(n) * PS, pg, PS)) ioFault("write");
    dirtyFlag_[n] = 0;
  }
  dirty_.clear();
  stamp_ = gen;
  std::vector<uint8_t> h = headerPage();
  if (!io_.write(fd_, 0, h.data(), PS)) ioFault("write");
  headerDirty_ = false;
}

void KeyFile::reserve() {
  if (fd_ < 0) return;  // being built anew: BUILD writes it whole
  uint64_t end = PS;
  for (uint32_t n : dirty_) end = std::max(end, (uint64_t(n) + 1) * PS);
  const int64_t size = io_.size(fd_);
  if (size < 0) ioFault("size");
  // The header page is there already: reserving it only asks whether the
  // file may be written.
  if (!io_.reserve(fd_, 0, PS)) ioFault("write");
  if (end > uint64_t(size) && !io_.reserve(fd_, uint64_t(size), end - uint64_t(size))) ioFault("write");
}

void KeyFile::sync() {
  if (fd_ >= 0 && !io_.sync(fd_)) ioFault("sync");
}

}  // namespace kivo::store
