// The lock on a data folder as a whole, between the programs that work in it
// and the commands that replace its files.
//
// The programs (kivo1, kivol) hold it shared for as long as they run; a
// command that replaces data files under them (kivodb update, import, load,
// create --force) holds it exclusively, so that it never moves a file in
// while a program has the old one open.  A command that finds the folder
// open names who has it ("kivo1 (pid 4242)") and changes nothing, or waits
// when asked to; a program started while a command holds the folder waits.
//
// The lock is a flock(2) on the file .kivo-lock in the folder (made when
// missing; it holds nothing).  flock locks belong to one opening of the
// file, so two FolderLocks of one process exclude each other as two
// processes do, and the lock goes when the holder ends, however it ends.
// Who holds it is read from the system's table of locks (/proc/locks) and
// the holder's name from /proc/PID/comm.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/store/ondisk.h"

namespace kivo::store {

class FolderLock {
 public:
  enum class Mode { Shared, Exclusive };

  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of folder dir.  Without wait, false at once when another
  // holds it in a way that excludes mode (who() then names them); with
  // wait, it waits for them.  false with *error set when the lock file can
  // neither be made nor opened.
  bool take(const std::filesystem::path& dir, Mode mode, bool wait, std::string* error = nullptr);
  void release();
  bool held() const { return fd_ >= 0; }

  // The processes holding the lock of dir, as "kivo1 (pid 4242)"; empty
  // when none can be named.
  static std::vector<std::string> holders(const std::filesystem::path& dir);
  // "kivo1 (pid 4242) has this folder open" / "kivo1 (pid 1) and kivol
  // (pid 2) have this folder open" / "another program has this folder open".
  static std::string whoHasIt(const std::filesystem::path& dir);

  static constexpr const char* kFile = kFolderLockFile;  // ".kivo-lock"

 private:
  int fd_ = -1;
};

// For a program that works in dir for its whole run: takes the lock shared,
// and when a command is changing the folder says so on standard error
// ("kivodb (pid 4242) is changing the data files of this folder; kivo1
// starts when it is done.") and waits for it.  A folder whose lock file
// cannot be made (a read-only folder) is used without the lock, and so is a
// folder without data files (the program then stops on the missing files).
void holdFolderWhileRunning(FolderLock& lock, const std::filesystem::path& dir, const char* program);

}  // namespace kivo::store
