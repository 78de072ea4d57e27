/*
 * Carries the store's file I/O to POSIX calls and keeps the pointer that decides which layer is
 * current. Transfers, syncs and lock calls that a signal interrupts are started again, and short
 * transfers are continued. Reads and writes name their offset and leave the descriptor's position
 * alone. The POSIX layer keeps no state of its own; descriptors belong to the caller, who closes
 * them.
 */
#include "runtime/store/io.h"

#include "runtime/base/plainfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::store {
namespace {

class PosixIo final : public Io {
 public:
  int open(const std::filesystem::path& p, bool create, bool truncate) override {
    int flags = O_RDWR;
    if (create) flags |= O_CREAT;
    if (truncate) flags |= O_TRUNC;
    return openNoFollow(p, flags);
  }
  // The store reads only plain files as well: a link or a pipe in place of a
  // data file is refused (and a pipe never blocks a reader).
  int openReadOnly(const std::filesystem::path& p) override { return openNoFollow(p, O_RDONLY); }
  void close(int fd) override { ::close(fd); }
  long read(int fd, uint64_t offset, void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      // After a short read the rest is asked for where it stopped: with 4096 bytes wanted at
      // offset 512 and 1000 delivered, the next call wants 3096 at 1512.
      ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, off_t(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      if (r == 0) break;
      done += size_t(r);
    }
    return long(done);
  }
  bool write(int fd, uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, off_t(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  }
  bool sync(int fd) override {
    int r;
    do r = ::fdatasync(fd);
    while (r < 0 && errno == EINTR);
    return r == 0;
  }
  bool fullSync(int fd) override {
    int r;
    do r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    return r == 0;
  }
  bool truncate(int fd, uint64_t size) override {
    int r;
    do r = ::ftruncate(fd, off_t(size));
    while (r < 0 && errno == EINTR);
    return r == 0;
  }
  bool reserve(int fd, uint64_t offset, uint64_t len) override {
    int r;
    do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(len));
    while (r < 0 && errno == EINTR);
    return r == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
  }
  int64_t size(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
  }
  // These locks belong to the process, not the descriptor: two openings in one process do not
  // exclude each other, and closing either drops the process's locks on the file.
  bool lock(int fd, Lock how, uint64_t start, uint64_t len, bool wait) override {
    struct flock fl = {};
    fl.l_type = how == Lock::Shared ? F_RDLCK : how == Lock::Exclusive ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(len);
    int r;
    do r = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
    while (r < 0 && errno == EINTR);
    return r == 0;
  }
  Lock heldByOther(int fd, Lock how, uint64_t start, uint64_t len) override {
    struct flock fl = {};
    fl.l_type = how == Lock::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(len);
    int r;
    // The kernel overwrites fl with a lock that stands in the way, or sets l_type to F_UNLCK when
    // there is none; the process's own locks are not reported.
    do r = ::fcntl(fd, F_GETLK, &fl);
    while (r < 0 && errno == EINTR);
    if (r != 0 || fl.l_type == F_UNLCK) return Lock::Unlock;
    return fl.l_type == F_RDLCK ? Lock::Shared : Lock::Exclusive;
  }
  bool syncFolder(const std::filesystem::path& dir) override {
    int fd;
    do fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    int r;
    do r = ::fsync(fd);
    while (r < 0 && errno == EINTR);
    // Kept across close, which may change errno, so that the caller sees why fsync failed.
    int e = errno;
    ::close(fd);
    errno = e;
    return r == 0;
  }
};

Io* g_io = nullptr;

}  // namespace

Io& posixIo() {
  static PosixIo io;
  return io;
}
// Looked up at each call, so setIo acts on later lookups only; a caller that kept the reference
// stays on the layer it got.
Io& currentIo() { return g_io ? *g_io : posixIo(); }
void setIo(Io* io) { g_io = io; }
bool syncFolder(const std::filesystem::path& dir) { return currentIo().syncFolder(dir); }

}  // namespace kivo::store
