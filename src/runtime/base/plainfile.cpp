/*
 * Opens, reads and creates files on the principle that the kind of file is judged on the open
 * descriptor, not on the name, so nobody can swap the file between check and use. The reader and
 * the maker of new files both go through the one opening function, while the test before a rename
 * looks at the name itself. All of them report failure through errno, which the message function
 * turns into text.
 */
#include "runtime/base/plainfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace kivo {

namespace {

// The errno that refuses a file of this kind, 0 for a plain file with one name.
int refusal(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  if (st.st_nlink > 1) return EMLINK;
  return 0;
}

}  // namespace

int openNoFollow(const std::filesystem::path& p, int flags, mode_t mode) {
  // Remembered here because the flag is taken out of the open below: open would empty the file
  // before fstat could refuse it.
  const bool truncate = flags & O_TRUNC;
  // O_CREAT counts as writing even with O_RDONLY, so a file with a second name is then refused.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT);
  flags = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  int fd;
  do fd = ::open(p.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  int bad = ::fstat(fd, &st) != 0 ? errno : refusal(st);
  // A file that is only read may have other names (nothing is written to it).
  if (bad == EMLINK && !writing) bad = 0;
  if (bad == 0) {
    // Non-blocking mode was only for the opening; the caller gets a descriptor whose reads and
    // writes wait as usual.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) bad = errno;
  }
  if (bad != 0) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = bad;
    return -1;
  }
  return fd;
}

std::optional<std::string> readNoFollow(const std::filesystem::path& p, size_t limit) {
  const int fd = openNoFollow(p, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  while (text.size() < limit) {
    // Never asks for more than is left: with a limit of 5000 the second read wants at most 904
    // bytes. A longer file is cut without an error.
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  return text;
}

int createBeside(const std::filesystem::path& target, std::filesystem::path* made, mode_t mode) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".kivo-%012llx",
                  static_cast<unsigned long long>(rng() & 0xffffffffffffull));
    std::filesystem::path p = target;
    p += suffix;
    // O_EXCL never follows a link and never opens a file that was there.
    int fd = openNoFollow(p, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      *made = p;
      return fd;
    }
    // Only a name already taken is worth another random suffix; any other failure would come back
    // on each try.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool replaceable(const std::filesystem::path& target) {
  struct stat st;
  // lstat looks at a link itself, so a link to nowhere counts as present and is refused below.
  if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
  const int bad = refusal(st);
  if (bad == 0) return true;
  errno = bad;
  return false;
}

std::string systemMessage(int err) {
  switch (err) {
    case ELOOP: return "it is a link, and the programs never write through a link";
    case EMLINK: return "it is a second name of another file (a hard link), and the programs never write through one";
    case EISDIR: return "it is a folder, not a file";
    case ENXIO: return "it is not a plain file (a pipe, a device or a socket)";
    default: return std::strerror(err);
  }
}

}  // namespace kivo
