// Makes a file immutable (the file system's own flag, as `chattr +i` sets
// it) for as long as the object lives: every write to it, through a
// descriptor already open too, is then refused with EPERM (on ext4; tmpfs
// refuses reserving room).  Setting the flag needs root and a file system
// that has it: available() says whether it could be set, and why not.
#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace kivo::test {

class Immutable {
 public:
  explicit Immutable(const std::filesystem::path& p) : path_(p) { set_ = flag(true); }
  ~Immutable() { release(); }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;

  bool available() const { return set_; }
  const std::string& why() const { return why_; }
  // The file writable again.
  void release() {
    if (set_) flag(false);
    set_ = false;
  }

 private:
  bool flag(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("open");
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok || fail("the immutable flag");
  }
  bool fail(const char* what) {
    why_ = path_.filename().string() + ": " + what + ": " + std::strerror(errno);
    return false;
  }
  std::filesystem::path path_;
  bool set_ = false;
  std::string why_;
};

}  // namespace kivo::test
