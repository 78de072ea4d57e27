// A store I/O layer that passes everything to the POSIX layer and counts the
// writes and syncs, for tests and benchmarks that check how often a screen
// writes.  It is in force for files opened while a CountingIo::Scope lives.
#pragma once
#include "runtime/store/io.h"

namespace kivo::test {

class CountingIo : public store::Io {
 public:
  long writes = 0, syncs = 0, reserves = 0, lockQuestions = 0;
  void reset() { writes = syncs = reserves = lockQuestions = 0; }

  int open(const std::filesystem::path& p, bool create, bool truncate) override {
    return base().open(p, create, truncate);
  }
  int openReadOnly(const std::filesystem::path& p) override { return base().openReadOnly(p); }
  void close(int fd) override { base().close(fd); }
  long read(int fd, uint64_t offset, void* buf, size_t n) override { return base().read(fd, offset, buf, n); }
  bool write(int fd, uint64_t offset, const void* buf, size_t n) override {
    ++writes;
    return base().write(fd, offset, buf, n);
  }
  bool sync(int fd) override {
    ++syncs;
    return base().sync(fd);
  }
  bool fullSync(int fd) override {
    ++syncs;
    return base().fullSync(fd);
  }
  bool truncate(int fd, uint64_t size) override {
    ++writes;
    return base().truncate(fd, size);
  }
  // Room reserved ahead of writes is counted apart: it writes nothing.
  bool reserve(int fd, uint64_t offset, uint64_t len) override {
    ++reserves;
    return base().reserve(fd, offset, len);
  }
  int64_t size(int fd) override { return base().size(fd); }
  bool lock(int fd, Lock how, uint64_t start, uint64_t len, bool wait) override {
    return base().lock(fd, how, start, len, wait);
  }
  // Whether another process holds a lock: asked by a stream now and then.
  Lock heldByOther(int fd, Lock how, uint64_t start, uint64_t len) override {
    ++lockQuestions;
    return base().heldByOther(fd, how, start, len);
  }
  bool syncFolder(const std::filesystem::path& dir) override {
    ++syncs;
    return base().syncFolder(dir);
  }

  // Puts the layer in force for files opened from now on, until it goes.
  class Scope {
   public:
    explicit Scope(CountingIo& io) { store::setIo(&io); }
    ~Scope() { store::setIo(nullptr); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

 private:
  static store::Io& base() { return store::posixIo(); }
};

}  // namespace kivo::test
