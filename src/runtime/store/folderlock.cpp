#include "runtime/store/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/base/plainfile.h"
#include "runtime/store/ondisk.h"
#include "runtime/store/ownership.h"

namespace kivo::store {
namespace fs = std::filesystem;

namespace {

int openLockFile(const fs::path& dir, std::string* error) {
  const fs::path p = dir / FolderLock::kFile;
  // Made readable and writable for all the umask allows, so that every user
  // of a shared folder can take it.  Opened for writing where it may be: on
  // NFS flock is a lock of the whole file at the server, and an exclusive
  // one needs a file open for writing; a user who may only read it can
  // still share it, and so may a second name of the file (it is only
  // locked, never written).  Never through a symbolic link: a link named
  // .kivo-lock would make the lock, and its creation, land on a file
  // outside the folder.
  int fd = openNoFollow(p, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EMLINK))
    fd = openNoFollow(p, O_RDONLY);
  if (fd < 0 && errno == ENOENT) {
    fd = openNoFollow(p, O_RDWR | O_CREAT);
    // Made by whoever came first, it belongs to the folder as its data files do.
    if (fd >= 0)
      if (auto like = folderOwnership(dir)) {
        like->mode |= 0444;
        giveOwnership(fd, *like);
      }
  }
  if (fd < 0 && error) *error = "cannot open " + p.string() + ": " + systemMessage(errno);
  return fd;
}

std::string programOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "a program" : name;
}

}  // namespace

bool FolderLock::take(const fs::path& dir, Mode mode, bool wait, std::string* error) {
  release();
  int fd = openLockFile(dir, error);
  if (fd < 0) return false;
  const int how = (mode == Mode::Shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
  int r;
  do r = ::flock(fd, how);
  while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK && error) *error = "cannot lock " + (dir / kFile).string() + ": " + systemMessage(e);
    if (e == EWOULDBLOCK && error) error->clear();
    return false;
  }
  fd_ = fd;
  return true;
}

void FolderLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::vector<std::string> FolderLock::holders(const fs::path& dir) {
  std::vector<std::string> out;
  struct stat st{};
  if (::stat((dir / kFile).c_str(), &st) != 0) return out;
  std::ifstream in("/proc/locks");
  std::string line;
  std::set<long> seen;
  // "12: FLOCK  ADVISORY  READ  4242 08:02:1234567 0 EOF"; waiting requests
  // carry "->" after the number and hold nothing.
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string num, kind, advisory, access, where;
    long pid = 0;
    if (!(ls >> num >> kind) || kind == "->" || kind != "FLOCK") continue;
    if (!(ls >> advisory >> access >> pid >> where)) continue;
    unsigned maj = 0, min = 0;
    unsigned long ino = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%lu", &maj, &min, &ino) != 3) continue;
    if (ino != st.st_ino || maj != major(st.st_dev) || min != minor(st.st_dev)) continue;
    if (pid > 0 && seen.insert(pid).second) out.push_back(programOf(pid) + " (pid " + std::to_string(pid) + ")");
  }
  return out;
}

std::string FolderLock::whoHasIt(const fs::path& dir) {
  const std::vector<std::string> h = holders(dir);
  if (h.empty()) return "another program has this folder open";
  std::string s;
  for (size_t i = 0; i < h.size(); ++i) s += (i == 0 ? "" : i + 1 == h.size() ? " and " : ", ") + h[i];
  return s + (h.size() == 1 ? " has" : " have") + " this folder open";
}

namespace {
// Whether dir holds a data file: a program started in a folder without data
// leaves no lock file behind there.
bool hasData(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (parseFileName(it->path().filename().string()).kind == FileKind::Data) return true;
  return false;
}
}  // namespace

void holdFolderWhileRunning(FolderLock& lock, const fs::path& dir, const char* program) {
  std::string error;
  if (!hasData(dir)) return;
  if (lock.take(dir, FolderLock::Mode::Shared, false, &error) || !error.empty()) return;
  const std::vector<std::string> h = FolderLock::holders(dir);
  std::fprintf(stderr, "%s is changing the data files of this folder; %s starts when it is done.\n",
               h.empty() ? "Another program" : h.front().c_str(), program);
  lock.take(dir, FolderLock::Mode::Shared, true, &error);
}

}  // namespace kivo::store
