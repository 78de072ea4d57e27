// The store's file I/O, behind an interface so that tests can swap in a layer
// that fails part-way through a write (a torn write, as at a power loss) or
// counts what is written.  Every byte the store reads or writes goes through
// the Io in force when the file was opened.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kivo::store {

class Io {
 public:
  virtual ~Io() = default;
  // A file descriptor, or -1 with errno set.  create: make the file when it
  // is missing; truncate: empty it.
  virtual int open(const std::filesystem::path& p, bool create, bool truncate) = 0;
  // A descriptor for reading only (never creates), or -1 with errno set.
  virtual int openReadOnly(const std::filesystem::path& p) = 0;
  virtual void close(int fd) = 0;
  // Bytes read (fewer at the end of the file), or -1.
  virtual long read(int fd, uint64_t offset, void* buf, size_t n) = 0;
  // All n bytes, or false with errno set.
  virtual bool write(int fd, uint64_t offset, const void* buf, size_t n) = 0;
  virtual bool sync(int fd) = 0;        // the data on disk (fdatasync)
  virtual bool fullSync(int fd) = 0;    // data and size on disk (fsync)
  virtual bool truncate(int fd, uint64_t size) = 0;
  // Room on disk for [offset, offset+len), so that writing there later
  // cannot fail for want of space; the file's size stays as it is.  False
  // with errno set when there is no room or the file may not be written at
  // all (an immutable file: EPERM).  True where the file system cannot
  // reserve room (the writes may then still find the disk full).
  virtual bool reserve(int fd, uint64_t offset, uint64_t len) = 0;
  virtual int64_t size(int fd) = 0;     // -1 on error
  // Advisory lock of [start, start+len): shared or exclusive, or unlock.
  enum class Lock { Shared, Exclusive, Unlock };
  virtual bool lock(int fd, Lock how, uint64_t start, uint64_t len, bool wait) = 0;
  // The lock another process holds on [start, start+len) that a lock of
  // kind `how` would wait for (F_GETLK): Shared or Exclusive, or Unlock when
  // none does, or when the file system cannot tell.
  virtual Lock heldByOther(int fd, Lock how, uint64_t start, uint64_t len) = 0;
  // The folder's entries on disk (fsync of the folder): what renames and
  // new files in it did survives a power loss.
  virtual bool syncFolder(const std::filesystem::path& dir) = 0;
  // The clock a streamed group's age is measured by (the group commits when
  // it is older than its bound).  A seam so that a test can hold a group
  // together however slowly the machine runs it.
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
};

// The plain POSIX layer.
Io& posixIo();
// The layer new File objects use (posixIo() unless a test set another).
Io& currentIo();
// nullptr restores the POSIX layer.  Tests only.
void setIo(Io* io);

// Syncs a folder through the layer in force, for code that renames or makes
// files beside the store's (an empty path is the current folder).  False
// with errno set when it fails.
bool syncFolder(const std::filesystem::path& dir);

}  // namespace kivo::store
