// A streamed group's key changes, applied together.  While a group is open
// the statements only note their inserts and erases; before a read through
// the key, at the group's commit, and when the notes reach kNotedBytes, the
// changes are sorted and taken through the tree once: each leaf they reach
// is merged with its changes in one pass and split into as many leaves as
// its entries need (or freed when none are left), and each inner node above
// takes its children's new pages in one pass.  So a page is changed once per
// batch, not once per change, and written once per group (the page cache
// writes it at commit).  The tree that results is one the one-at-a-time
// code could have made: the same order, the same bounds, empty leaves freed.
#include <algorithm>
#include <cstring>

#include "runtime/store/keypage.h"

namespace kivo::store {

using namespace keypage;

namespace {

// Noted entries that make the changes be applied: a bound on the memory
// they take, not on the group.
constexpr size_t kNotedBytes = 2u << 20;

constexpr uint8_t kErase = 0, kInsert = 1;

}  // namespace

// What the changes of one entry come to, in the order they were noted: the
// last one tells whether the entry is there afterwards, the first whether it
// had to be there before (an erase first: it must be, or the key file does
// not match the data).  Insert: there afterwards, whether or not it was.
// Erase: it must be there, and goes.  Check: it must be there, and stays.
// EraseIfAny: gone afterwards, whether or not it was there.
struct KeyFile::Change {
  enum Kind : uint8_t { Insert, Erase, Check, EraseIfAny } kind;
  const uint8_t* e;
};

// A node that stands in the place of one before a batch: its page, and the
// lowest bound of its entries (empty for the first of them, which keeps the
// bound its parent already has for it).
struct KeyFile::Piece {
  std::vector<uint8_t> sep;
  uint32_t page;
};

void KeyFile::deferChanges(bool on) {
  defer_ = on;
  noted_.clear();
  notedKind_.clear();
}

void KeyFile::note(const uint8_t* e, uint8_t kind) {
  const size_t at = noted_.size();
  noted_.resize(at + esize_);
  std::memcpy(&noted_[at], e, esize_);
  notedKind_.push_back(kind);
  if (noted_.size() >= kNotedBytes) applyChanges();
}

void KeyFile::applyChanges() {
  if (notedKind_.empty()) return;
  // Taken out first: a batch that fails part-way (damage found) is not
  // applied again.
  std::vector<uint8_t> entries, kinds;
  entries.swap(noted_);
  kinds.swap(notedKind_);
  const size_t n = kinds.size();
  const uint32_t es = esize_;
  const uint8_t* base = entries.data();
  auto at = [&](uint32_t i) { return base + size_t(i) * es; };
  // Sorted by entry, and the changes of one entry in the order they were
  // noted.  The first 16 bytes of each entry are compared as two numbers
  // (most entries differ there), the rest byte by byte.
  struct Sorted {
    uint64_t hi, lo;
    uint32_t i;
  };
  std::vector<Sorted> order(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t head[16] = {};
    std::memcpy(head, at(i), std::min<uint32_t>(es, 16));
    order[i] = {fmt::getBig64(head), fmt::getBig64(head + 8), i};
  }
  const uint32_t tail = es > 16 ? es - 16 : 0;
  auto cmp = [&](const Sorted& a, const Sorted& b) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return tail ? std::memcmp(at(a.i) + 16, at(b.i) + 16, tail) : 0;
  };
  std::sort(order.begin(), order.end(), [&](const Sorted& a, const Sorted& b) {
    int c = cmp(a, b);
    return c < 0 || (c == 0 && a.i < b.i);
  });
  std::vector<Change> net;
  net.reserve(n);
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && cmp(order[j], order[i]) == 0) {
      // Two erases in a row: the second found nothing to erase.
      if (kinds[order[j].i] == kErase && kinds[order[j - 1].i] == kErase) damaged();
      ++j;
    }
    const bool eraseFirst = kinds[order[i].i] == kErase, insertLast = kinds[order[j - 1].i] == kInsert;
    Change::Kind k = eraseFirst ? (insertLast ? Change::Check : Change::Erase)
                                : (insertLast ? Change::Insert : Change::EraseIfAny);
    net.push_back({k, at(order[i].i)});
    i = j;
  }
  std::vector<Piece> top;
  applyAt(root_, net.data(), net.size(), 0, true, top);
  headerDirty_ = true;
  if (top.empty()) {  // every entry gone: the root an empty leaf
    uint8_t* rp = page(root_);
    std::memset(rp, 0, PS);
    rp[kTypeAt] = kLeaf;
    touch(root_);
    return;
  }
  // A root that split: levels above it until one node holds them all.
  while (top.size() > 1) {
    std::vector<Piece> up;
    packInner(top, 0, up);
    top.swap(up);
  }
  root_ = top[0].page;
  // A root with one child gives way to it.
  for (uint8_t* rp = page(root_); rp[kTypeAt] == kInner && cnt(rp) == 1; rp = page(root_)) {
    uint32_t old = root_;
    root_ = CHILD(rp, 0);
    freePage(old);
  }
}

void KeyFile::applyAt(uint32_t p, const Change* c, size_t n, int depth, bool isRoot, std::vector<Piece>& out) {
  uint8_t* pg = node(p, depth);
  if (pg[kTypeAt] == kLeaf) return applyToLeaf(p, c, n, isRoot, out);
  const uint32_t m = cnt(pg);
  // The node's children and separators as they were: the page is rewritten
  // below, and the children's pages may be freed and taken again.
  std::vector<uint32_t> kids(m);
  for (uint32_t i = 0; i < m; ++i) kids[i] = CHILD(pg, i);
  std::vector<uint8_t> seps(SEP(pg, 0), SEP(pg, 0) + size_t(m - 1) * esize_);
  auto sep = [&](uint32_t i) { return seps.data() + size_t(i) * esize_; };
  std::vector<Piece> now;
  now.reserve(m);
  bool changed = false;
  size_t k = 0;
  for (uint32_t i = 0; i < m; ++i) {
    std::vector<uint8_t> left;
    if (i > 0) left.assign(sep(i - 1), sep(i - 1) + esize_);
    // Child i takes the changes below separator i (an entry at or above it
    // belongs to a child further right), the last child all the rest.
    size_t end = n;
    if (i + 1 < m)
      end = size_t(std::lower_bound(c + k, c + n, sep(i),
                                    [&](const Change& ch, const uint8_t* s) {
                                      return std::memcmp(ch.e, s, esize_) < 0;
                                    }) -
                   c);
    if (end == k) {
      now.push_back({std::move(left), kids[i]});
      continue;
    }
    std::vector<Piece> sub;
    applyAt(kids[i], c + k, end - k, depth + 1, false, sub);
    k = end;
    if (sub.size() == 1 && sub[0].page == kids[i]) {
      now.push_back({std::move(left), kids[i]});
      continue;
    }
    changed = true;
    // A child emptied takes its lower bound with it; the first of a child's
    // pieces keeps the child's bound, the others bring their own.
    for (size_t j = 0; j < sub.size(); ++j) now.push_back({j == 0 ? left : std::move(sub[j].sep), sub[j].page});
  }
  if (!changed) {
    out.push_back({{}, p});
    return;
  }
  if (now.empty()) {  // every child freed
    if (!isRoot) freePage(p);
    return;
  }
  packInner(now, p, out);
}

// The leaf's entries merged with its changes, in one pass; then as many
// leaves as they need, evenly filled, the first in the leaf's own page.
void KeyFile::applyToLeaf(uint32_t p, const Change* c, size_t n, bool isRoot, std::vector<Piece>& out) {
  const uint8_t* pg = page(p);
  const uint32_t m = cnt(pg), es = esize_;
  std::vector<uint8_t>& all = scratch_;
  all.clear();
  all.reserve((size_t(m) + n) * es);
  bool changed = false;
  uint32_t i = 0;
  auto keep = [&](uint32_t to) {
    all.insert(all.end(), LEAF(pg, i), LEAF(pg, to));
    i = to;
  };
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* e = c[k].e;
    keep(i + countLtNear(LEAF(pg, i), m - i, es, e));
    const bool there = i < m && std::memcmp(LEAF(pg, i), e, es) == 0;
    switch (c[k].kind) {
      case Change::Insert:
        if (there) break;
        all.insert(all.end(), e, e + es);
        ++count_;
        changed = true;
        break;
      case Change::Check:
        if (!there) damagedPage();
        break;
      case Change::Erase:
        if (!there) damagedPage();
        [[fallthrough]];
      case Change::EraseIfAny:
        if (!there) break;
        ++i;
        --count_;
        changed = true;
        break;
    }
  }
  keep(m);
  if (!changed) {
    out.push_back({{}, p});
    return;
  }
  const size_t total = all.size() / es;
  if (total == 0) {
    if (isRoot) {
      uint8_t* w = page(p);
      setCnt(w, 0);
      touch(p);
    } else {
      freePage(p);
    }
    return;
  }
  const size_t parts = (total + leafCap_ - 1) / leafCap_;
  for (size_t j = 0; j < parts; ++j) {
    const size_t from = total * j / parts, to = total * (j + 1) / parts;
    uint32_t pn = p;
    uint8_t* w = j == 0 ? page(p) : fresh(&pn, kLeaf);
    touch(pn);
    std::memcpy(LEAF(w, 0), &all[from * es], (to - from) * es);
    setCnt(w, uint32_t(to - from));
    std::vector<uint8_t> s;
    if (j > 0) s.assign(&all[from * es], &all[from * es] + es);
    out.push_back({std::move(s), pn});
  }
}

// Inner nodes over the pieces `kids`, as many as they need, evenly filled;
// the first in page `first` (0: a fresh page too).
void KeyFile::packInner(const std::vector<Piece>& kids, uint32_t first, std::vector<Piece>& out) {
  const size_t total = kids.size();
  const size_t parts = (total + innerCap_ - 1) / innerCap_;
  for (size_t j = 0; j < parts; ++j) {
    const size_t from = total * j / parts, to = total * (j + 1) / parts;
    uint32_t pn = first;
    uint8_t* w;
    if (j == 0 && first != 0) {
      w = page(first);
      touch(first);
    } else {
      w = fresh(&pn, kInner);
    }
    w[kTypeAt] = kInner;
    for (size_t i = from; i < to; ++i) {
      SETCHILD(w, i - from, kids[i].page);
      if (i > from) std::memcpy(SEP(w, i - from - 1), kids[i].sep.data(), esize_);
    }
    setCnt(w, uint32_t(to - from));
    out.push_back({j == 0 ? std::vector<uint8_t>() : kids[from].sep, pn});
  }
}

}  // namespace kivo::store
