// A store I/O layer whose disk fills up at a chosen write or sync: that call
// fails with ENOSPC (a write first puts down the bytes it still had room
// for, as a short write does), and so does every write and sync after it
// until makeRoom(), or until a file is cut shorter (which frees space),
// unless truncateFails says cutting fails too.  It names the file of each write, and of the
// call that found the disk full.  Files use the layer in force when they are
// opened (kivo::store::setIo).
#pragma once
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/store/io.h"
#include "runtime/store/store.h"

namespace kivo::test {

class FullDiskIo : public store::Io {
 public:
  // The disk is full from the n-th write call from now on (0: the next one),
  // which puts down `room` bytes first.
  void fillAtWrite(long n, size_t room = 0) {
    writesLeft_ = n;
    room_ = room;
  }
  // The disk is full from the n-th sync (fdatasync or fsync) from now on.
  void fillAtSync(long n) { syncsLeft_ = n; }
  // The disk is full from the n-th reservation of room from now on (writes
  // do not count for it, nor reservations for fillAtWrite).
  void fillAtReserve(long n) { reservesLeft_ = n; }
  // Space again: every call works.
  void makeRoom() {
    full_ = false;
    writesLeft_ = syncsLeft_ = reservesLeft_ = -1;
  }
  bool full() const { return full_; }
  bool filled() const { return !failedFile.empty(); }  // the disk was found full
  bool truncateFails = false;
  // The error of a call that finds the disk full; EPERM stands for a file
  // that may not be written at all (an immutable file).
  int failure = ENOSPC;
  // Full for the one call only: space is freed again at once (another
  // program's files removed meanwhile).
  bool once = false;
  // When set, only writes to the file of this name count for fillAtWrite.
  std::string only;
  std::string failedFile;            // the file of the call that found the disk full
  std::vector<std::string> written;  // the file of every write call, in order

  int open(const std::filesystem::path& p, bool create, bool truncate) override {
    return named(base().open(p, create, truncate), p);
  }
  int openReadOnly(const std::filesystem::path& p) override { return named(base().openReadOnly(p), p); }
  void close(int fd) override {
    names_.erase(fd);
    base().close(fd);
  }
  long read(int fd, uint64_t offset, void* buf, size_t n) override { return base().read(fd, offset, buf, n); }
  bool write(int fd, uint64_t offset, const void* buf, size_t n) override {
    written.push_back(names_[fd]);
    const bool counts = only.empty() || names_[fd] == only;
    if (!full_ && counts && writesLeft_ >= 0 && writesLeft_-- == 0) {
      fill(fd);
      if (room_ > 0) base().write(fd, offset, buf, std::min(room_, n));
      if (once) {
        full_ = false;
        return noSpace();
      }
    }
    return full_ ? noSpace() : base().write(fd, offset, buf, n);
  }
  bool sync(int fd) override { return syncCall(fd) && base().sync(fd); }
  bool fullSync(int fd) override { return syncCall(fd) && base().fullSync(fd); }
  bool truncate(int fd, uint64_t size) override {
    if (truncateFails && full_) return noSpace();
    const int64_t was = base().size(fd);
    if (!base().truncate(fd, size)) return false;
    if (was > int64_t(size)) full_ = false;  // the bytes cut off are room again
    return true;
  }
  // A reservation finds no room while the disk is full; one that fills it
  // reserves nothing.
  bool reserve(int fd, uint64_t offset, uint64_t len) override {
    ++reserves;
    const bool counts = only.empty() || names_[fd] == only;
    if (!full_ && counts && reservesLeft_ >= 0 && reservesLeft_-- == 0) {
      fill(fd);
      if (once) {
        full_ = false;
        return noSpace();
      }
    }
    return full_ ? noSpace() : base().reserve(fd, offset, len);
  }
  long reserves = 0;  // reservation calls made
  int64_t size(int fd) override { return base().size(fd); }
  bool lock(int fd, Lock how, uint64_t start, uint64_t len, bool wait) override {
    return base().lock(fd, how, start, len, wait);
  }
  Lock heldByOther(int fd, Lock how, uint64_t start, uint64_t len) override {
    return base().heldByOther(fd, how, start, len);
  }
  bool syncFolder(const std::filesystem::path& dir) override { return base().syncFolder(dir); }

  // Puts the layer in force for files opened from now on, until it goes.
  class Scope {
   public:
    explicit Scope(FullDiskIo& io) { store::setIo(&io); }
    ~Scope() { store::setIo(nullptr); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
  // Opens f (in the folder it names) over this layer: its statements write
  // through it, every other File through the real disk.
  void openFile(store::File& f) {
    Scope in(*this);
    f.open();
  }

 private:
  static store::Io& base() { return store::posixIo(); }
  bool noSpace() const {
    errno = failure;
    return false;
  }
  int named(int fd, const std::filesystem::path& p) {
    if (fd >= 0) names_[fd] = p.filename().string();
    return fd;
  }
  void fill(int fd) {
    full_ = true;
    failedFile = names_[fd];
  }
  bool syncCall(int fd) {
    if (!full_ && syncsLeft_ >= 0 && syncsLeft_-- == 0) {
      fill(fd);
      if (once) {
        full_ = false;
        return noSpace();
      }
    }
    return full_ ? noSpace() : true;
  }
  std::map<int, std::string> names_;
  long writesLeft_ = -1, syncsLeft_ = -1, reservesLeft_ = -1;
  size_t room_ = 0;
  bool full_ = false;
};

}  // namespace kivo::test
