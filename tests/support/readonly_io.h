// An I/O layer for the store that only reads: every attempt to change
// anything (open for writing, write, sync, truncate, reserve, the exclusive lock,
// a folder sync) fails with EROFS and is counted.  Tests put it in force
// with kivo::store::setIo to show that a reader writes nothing.
#pragma once
#include <cerrno>
#include <filesystem>

#include "runtime/store/io.h"

namespace kivo::test {

class ReadOnlyIo : public store::Io {
 public:
  int open(const std::filesystem::path&, bool, bool) override { return refuse(-1); }
  int openReadOnly(const std::filesystem::path& p) override { return store::posixIo().openReadOnly(p); }
  void close(int fd) override { store::posixIo().close(fd); }
  long read(int fd, uint64_t o, void* b, size_t n) override { return store::posixIo().read(fd, o, b, n); }
  bool write(int, uint64_t, const void*, size_t) override { return refuse(false); }
  bool sync(int) override { return refuse(false); }
  bool fullSync(int) override { return refuse(false); }
  bool truncate(int, uint64_t) override { return refuse(false); }
  bool reserve(int, uint64_t, uint64_t) override { return refuse(false); }
  int64_t size(int fd) override { return store::posixIo().size(fd); }
  bool lock(int fd, Lock h, uint64_t s, uint64_t l, bool w) override {
    if (h == Lock::Exclusive) return refuse(false);
    return store::posixIo().lock(fd, h, s, l, w);
  }
  Lock heldByOther(int fd, Lock h, uint64_t s, uint64_t l) override { return store::posixIo().heldByOther(fd, h, s, l); }
  bool syncFolder(const std::filesystem::path&) override { return refuse(false); }
  int attempts = 0;

 private:
  template <class T>
  T refuse(T v) {
    ++attempts;
    errno = EROFS;
    return v;
  }
};

}  // namespace kivo::test
