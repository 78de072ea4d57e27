// A small disk for a test: a tmpfs of a given size mounted over a folder in
// a child process with a mount namespace of its own, so that a write really
// runs out of room (ENOSPC from the kernel, at whatever call the file system
// decides) and nothing of it outlives the child.  Needs root (CI runs the
// suite as root); elsewhere the tests that use it skip with a message.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kivo::test {

// Why a small tmpfs cannot be had here, or "" when it can.
inline std::string smallTmpfsMissing() {
  if (::geteuid() != 0) return "needs root to mount a small tmpfs (CI runs as root)";
  return "";
}

// Runs work(dir) in a child whose dir (an empty folder) is a fresh tmpfs of
// `bytes`; the child's text comes back (what the test checks), or nullopt
// with *why set when the child could not have its disk.  The child's
// standard output and error stay the test's.
inline std::optional<std::string> inSmallTmpfs(const std::filesystem::path& dir, size_t bytes,
                                               const std::function<std::string(const std::filesystem::path&)>& work,
                                               std::string* why) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return std::nullopt;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string text;
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::unshare(CLONE_NEWNS) != 0) {
      text = std::string("\001unshare: ") + std::strerror(errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      text = std::string("\001making the mounts private: ") + std::strerror(errno);
    } else if (::mount("kivo-test", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) != 0) {
      text = std::string("\001mount tmpfs: ") + std::strerror(errno);
    } else {
      try {
        text = work(dir);
      } catch (const std::exception& e) {
        text = std::string("the work threw: ") + e.what();
      }
    }
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) {
    *why = "the child with the small disk died (signal " + std::to_string(WTERMSIG(status)) + ")";
    return std::nullopt;
  }
  if (!text.empty() && text[0] == '\001') {
    *why = text.substr(1);
    return std::nullopt;
  }
  return text;
}

// Inside the small disk: fills it with a file `name` until only `leave`
// bytes are free (as statvfs counts them, in the file system's blocks).
// false when it cannot.
inline bool fillLeaving(const std::filesystem::path& dir, const std::string& name, unsigned long long leave) {
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return false;
  const unsigned long long freeBytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
  if (freeBytes < leave) return false;
  int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const char zeros[65536] = {};
  unsigned long long left = freeBytes - leave;
  bool ok = true;
  while (left > 0 && ok) {
    const size_t n = size_t(std::min<unsigned long long>(left, sizeof zeros));
    const ssize_t w = ::write(fd, zeros, n);
    ok = w > 0;
    if (ok) left -= (unsigned long long)w;
  }
  ::close(fd);
  return ok;
}

inline unsigned long long freeBytes(const std::filesystem::path& dir) {
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) return 0;
  return (unsigned long long)vfs.f_bavail * vfs.f_frsize;
}

}  // namespace kivo::test
