// An exclusive lock on a file that several copies of a program write in
// turn (a report file in a shared folder).  The lock is held from acquire()
// until release() or destruction; a second holder is refused at once, so the
// program can tell its user to try again instead of waiting.
#pragma once
#include <filesystem>

namespace kivo::report {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Creates the file when missing.  False when another process holds it
  // (or the file cannot be opened: ERROR() says which).
  bool acquire(const std::filesystem::path& file);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ERRORCODE() when the lock is held elsewhere.
enum : int { kInUse = 56 };

}  // namespace kivo::report
