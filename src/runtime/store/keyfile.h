// One key file (NAME.Knn): a B+tree of fixed-size entries in 4 KiB pages.
//
// An entry is the key value in comparable form followed by the record number
// (big-endian), so plain memcmp over whole entries is the (value, record
// number) order and every entry is distinct.  The tree keeps its pages in a
// cache; a page is written back only when a statement changed it, and the
// header (with the data file's change counter it matches) is written last.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/store/io.h"

namespace kivo::store {

// Thrown inside the store when a statement cannot go on: the code and text
// are what the statement reports (the caller turns it into a Halt or an error).
struct StoreFault {
  int code;
  std::string text;
  // The statement failed before its commit point and left the files as they
  // were (its journal record could not be written, or was cut off again):
  // it is reported as an ordinary error, not a halt.
  bool uncommitted = false;
};

// Thrown by a lock-free read that needs a page not yet in memory: the
// statement is run again under the lock.
struct NeedLock {};

class KeyFile {
 public:
  static constexpr uint32_t kPageSize = 4096;

  KeyFile(Io& io, std::string displayName, uint32_t entrySize, uint64_t declHash);
  ~KeyFile();
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;

  // The largest entry a page can hold three of.
  static uint32_t maxEntrySize();

  enum class State { Sound, Missing, Damaged, Stale, Foreign };
  // Opens the file and checks its header and its root page; Sound only when
  // it belongs to this declaration and matches the data file's counter gen.
  // Other pages are checked as they are first read (a damaged one then
  // stops the statement with 46 naming the file).  readOnly: the file is
  // opened for reading and never written, not even to mark it damaged.
  State open(const std::filesystem::path& p, uint64_t gen, bool readOnly = false);
  // Writes the whole tree anew from sorted, distinct entries, stamped with
  // gen (not synced: see sync()): full leaves, then the inner levels over
  // them, each page written as it fills and the header last, so that memory
  // holds one page per level and the first entry of each node.  next puts
  // the next entry at out and returns true, or false after the last (keybuild.cpp).
  // Throws StoreFault on I/O error.
  using EntrySource = std::function<bool(uint8_t* out)>;
  void build(const std::filesystem::path& p, const EntrySource& next, uint64_t gen);
  // The same from n entries laid end to end.
  void build(const std::filesystem::path& p, const uint8_t* sorted, size_t n, uint64_t gen);
  void close();

  // Another process changed the file: forget cached pages and re-read the
  // header; throws StoreFault 46 when it does not match gen.
  void reload(uint64_t gen);

  bool insert(const uint8_t* e);  // false when the entry is already there
  bool erase(const uint8_t* e);   // false when it is not there

  // While deferring (a group of streamed statements), insert and erase only
  // note the change and return true.  The noted changes are applied
  // together, sorted, page by page (keybatch.cpp): before any read through
  // the key, at commit, and when they reach a bound of memory.  An erase of
  // an entry that is not there is then found as damage (46).  Turning it off
  // forgets what is noted and not yet applied.
  void deferChanges(bool on);
  void applyChanges();
  // First entry >= x (> x when strict) / last entry <= x (< x when strict).
  // An entry found on the wrong side of x (entries out of order in a tree
  // whose pages check) is damage: 46, so that a walk always moves on.
  bool first(const uint8_t* x, bool strict, uint8_t* out);
  bool last(const uint8_t* x, bool strict, uint8_t* out);

  // Writes the changed pages, then the header stamped with gen.
  void commit(uint64_t gen);
  // Before the commit point of what commit() will write: room on disk for
  // the changed pages and the header, and a refusal now (not half-way
  // through the commit) when the file may not be written.  Throws
  // StoreFault 93 naming the file.
  void reserve();
  void sync();

  // While false, a page not in memory throws NeedLock instead of being read.
  void allowDisk(bool yes) { diskAllowed_ = yes; }

  uint32_t entrySize() const { return esize_; }
  int descriptor() const { return fd_; }  // -1 when not open
  // Throws StoreFault 46 naming this key file.
  [[noreturn]] void damaged() const;
  // The same, and the stamp zeroed first (when this process may write it)
  // so that the next OPEN asks for BUILD: the tree was found wrong.
  [[noreturn]] void markDamaged() { damagedPage(); }
  uint32_t count() const { return count_; }
  // Pages changed since the last commit.
  size_t dirtyPages() const { return dirty_.size(); }

 private:
  struct Split;
  struct Change;
  struct Piece;
  void note(const uint8_t* e, uint8_t kind);
  void applyAt(uint32_t p, const Change* c, size_t n, int depth, bool isRoot, std::vector<Piece>& out);
  void applyToLeaf(uint32_t p, const Change* c, size_t n, bool isRoot, std::vector<Piece>& out);
  void packInner(const std::vector<Piece>& kids, uint32_t first, std::vector<Piece>& out);
  uint8_t* page(uint32_t n);
  // The page of node p met at depth `depth` of a descent, checked; a
  // descent deeper than any tree this code builds is damage.
  uint8_t* node(uint32_t p, int depth);
  uint8_t* fresh(uint32_t* n, uint8_t type);
  void freePage(uint32_t n);
  void touch(uint32_t n);
  bool insertAt(uint32_t p, const uint8_t* e, Split& up, int depth);
  bool eraseAt(uint32_t p, const uint8_t* e, bool& emptied, int depth);
  bool endAt(uint32_t p, bool smallest, uint8_t* out, int depth, const uint8_t* lo, const uint8_t* hi);
  bool firstAt(uint32_t p, const uint8_t* x, bool strict, uint8_t* out, int depth, const uint8_t* lo,
               const uint8_t* hi);
  bool lastAt(uint32_t p, const uint8_t* x, bool strict, uint8_t* out, int depth, const uint8_t* lo,
              const uint8_t* hi);
  // The answer of first() or last() from the leaf the last search ended
  // in, when the tree has not changed since: a walk reads its next entry
  // without a descent.  False when the leaf cannot tell.
  bool fromHint(const uint8_t* x, bool strict, bool fwd, uint8_t* out);
  // The leaf and the place in it of the entry a search found.
  void hintAt(uint32_t leaf, uint32_t index) {
    hint_ = leaf;
    hintIndex_ = index;
    hintAt_ = changes_;
  }
  // The number of the n entries of leaf pg below x (at or below it, when
  // orEqual), tried at `guess` first, else found by halving.
  uint32_t countNear(const uint8_t* pg, uint32_t n, const uint8_t* x, bool orEqual, uint32_t guess) const;
  void checkBounds(const uint8_t* pg, const uint8_t* lo, const uint8_t* hi);
  void childBounds(const uint8_t* pg, uint32_t c, uint32_t n, const uint8_t*& lo, const uint8_t*& hi) const;
  void checkNode(const uint8_t* pg, uint32_t n) const;
  bool inOrder(const uint8_t* pg) const;
  [[noreturn]] void damagedPage();
  std::vector<uint8_t> headerPage() const;
  bool readHeader(const uint8_t* h);

  [[noreturn]] void ioFault(const char* what) const;

  Io& io_;
  std::string name_;
  uint32_t esize_;
  uint64_t declHash_;
  uint32_t leafCap_, innerCap_;
  int fd_ = -1;
  uint32_t root_ = 0, pages_ = 0, freeHead_ = 0, count_ = 0;
  uint64_t stamp_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> cache_;
  std::vector<uint8_t> dirtyFlag_;
  std::vector<uint32_t> dirty_;
  bool headerDirty_ = false;
  bool diskAllowed_ = true;
  bool readOnly_ = false;
  // The noted changes while deferring: their entries end to end, and per
  // change whether it inserts or erases.
  bool defer_ = false;
  std::vector<uint8_t> noted_;
  std::vector<uint8_t> notedKind_;
  std::vector<uint8_t> scratch_;
  // Counts every change to the tree's pages or to what is cached of them;
  // the hint holds while it stands where it stood when the hint was taken.
  uint64_t changes_ = 0;
  uint32_t hint_ = 0, hintIndex_ = 0;
  uint64_t hintAt_ = ~0ull;
};

}  // namespace kivo::store
