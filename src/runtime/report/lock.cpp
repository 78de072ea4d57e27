#include "runtime/report/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/plainfile.h"
#include "runtime/report/report.h"

namespace kivo::report {

bool FileLock::acquire(const std::filesystem::path& file) {
  release();
  clearError();
  // The holder may remove the file and a newcomer create it afresh; a lock
  // on a name that no longer leads to the locked file is taken again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = openNoFollow(file, O_RDWR | O_CREAT);
    if (fd < 0 && errno == ELOOP) {
      setError(kCannotCreate, linkRefusal(file.string()));
      return false;
    }
    if (fd < 0) {
      setError(kCannotCreate, "CANNOT CREATE " + file.string() + ": " + systemMessage(errno));
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EINTR) continue;
      setError(kInUse, "IN USE: " + file.string());
      return false;
    }
    struct stat held{}, named{};
    if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  setError(kInUse, "IN USE: " + file.string());
  return false;
}

void FileLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace kivo::report
