#include "runtime/store/change.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "runtime/base/plainfile.h"
#include "runtime/store/format.h"
#include "runtime/store/io.h"
#include "runtime/store/ondisk.h"
#include "runtime/store/ownership.h"

namespace kivo::store {
namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "KIVO FOLDER CHANGE 1";

std::atomic<long> g_crashAfter{-1};

// One step of moving files in; where a test asked, the process dies here.
void step() {
  long n = g_crashAfter.load();
  if (n < 0) return;
  if (n == 0) ::raise(SIGKILL);
  g_crashAfter.store(n - 1);
}

std::string sysError(const std::string& what, const fs::path& p, int err) {
  return what + " " + p.string() + ": " + systemMessage(err);
}

// The files of a folder named NAME.something, by file name: a data file's
// (NAME.DAT, NAME.Knn, NAME.MEM, NAME.JNL), or another file a change moves
// in whole (kivodb's list of departed members, NAME.csv).
std::vector<std::string> filesOf(const fs::path& dir, const std::string& name) {
  std::vector<std::string> out;
  std::error_code ec;
  const std::string prefix = name + ".";
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // A link of that name is none of the data file's files: it is neither
    // copied through nor counted.
    if (n.size() > prefix.size() && n.compare(0, prefix.size(), prefix) == 0 && it->symlink_status(ec).type() == fs::file_type::regular)
      out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The order the new files go in: the (empty) journal first, so that the old
// file's journal is never applied to the new file; the key files; the memo;
// the data file last.
int moveRank(const std::string& file) {
  switch (parseFileName(file).kind) {
    case FileKind::Journal: return 0;
    case FileKind::Memo: return 2;
    case FileKind::Data: return 3;
    default: return 1;
  }
}

void syncFolderOrThrow(const fs::path& dir, bool committed) {
  step();
  if (!currentIo().syncFolder(dir)) throw ChangeError(sysError("cannot sync the folder", dir, errno), committed);
}

struct Plan {
  std::vector<std::string> remove, move;  // file names in the data folder
};

std::string encode(const Plan& p) {
  std::string s = std::string(kMagic) + "\n";
  for (const auto& f : p.remove) s += "remove " + f + "\n";
  for (const auto& f : p.move) s += "move " + f + "\n";
  const uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum));
  return s + "sum " + hex + "\n";
}

// The plan in a journal's text; false when the text is not a whole journal.
bool decode(const std::string& text, Plan& p) {
  const size_t sumAt = text.rfind("sum ");
  if (sumAt == std::string::npos || text.compare(0, std::strlen(kMagic), kMagic) != 0) return false;
  const std::string body = text.substr(0, sumAt);
  char hex[17];
  const uint64_t sum = fmt::checksum(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sum));
  if (text.substr(sumAt) != "sum " + std::string(hex) + "\n") return false;
  std::istringstream in(body);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    const std::string verb = line.substr(0, sp), file = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (file.empty() || file.find('/') != std::string::npos) return false;
    if (verb == "remove") p.remove.push_back(file);
    else if (verb == "move") p.move.push_back(file);
    else return false;
  }
  return true;
}

std::string readAll(const fs::path& p, bool* ok) {
  Io& io = currentIo();
  *ok = false;
  int fd = io.openReadOnly(p);
  if (fd < 0) return "";
  std::string s;
  char buf[4096];
  for (uint64_t off = 0;;) {
    long n = io.read(fd, off, buf, sizeof buf);
    if (n < 0) {
      io.close(fd);
      return "";
    }
    if (n == 0) break;
    s.append(buf, size_t(n));
    off += uint64_t(n);
  }
  io.close(fd);
  *ok = true;
  return s;
}

// Carries out a journalled move: the old files go, the new ones come (a
// move already made is not made again), the journal and the work folder go.
void apply(const fs::path& dir, const Plan& p) {
  const fs::path work = dir / FolderChange::kWork / "new";
  for (const auto& f : p.remove) {
    step();
    std::error_code ec;
    if (!fs::remove(dir / f, ec) && ec) throw ChangeError(sysError("cannot remove", dir / f, ec.value()), true);
  }
  for (const auto& f : p.move) {
    std::error_code ec;
    if (!fs::exists(work / f, ec)) continue;  // moved before the crash
    step();
    if (::rename((work / f).c_str(), (dir / f).c_str()) != 0)
      throw ChangeError(sysError("cannot move in", work / f, errno), true);
  }
  syncFolderOrThrow(dir, true);
  step();
  std::error_code ec;
  fs::remove(dir / FolderChange::kJournal, ec);
  syncFolderOrThrow(dir, true);
  fs::remove_all(dir / FolderChange::kWork, ec);
}

// Under the change lock: finishes a journalled move, or throws away the work
// of a change that never reached its journal.
void recover(const fs::path& dir) {
  std::error_code ec;
  const fs::path jnl = dir / FolderChange::kJournal;
  if (fs::exists(jnl, ec)) {
    bool ok = false;
    const std::string text = readAll(jnl, &ok);
    Plan p;
    if (!ok || !decode(text, p))
      throw ChangeError("damaged journal of an interrupted change: " + jnl.string() +
                            " (the folder may hold part of that change)",
                        true);
    apply(dir, p);
    return;
  }
  if (fs::symlink_status(dir / FolderChange::kWork, ec).type() != fs::file_type::not_found) {
    fs::remove_all(dir / FolderChange::kWork, ec);
    if (ec) throw ChangeError(sysError("cannot remove the work folder", dir / FolderChange::kWork, ec.value()), false);
  }
}

int lockFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ChangeError(sysError("cannot open the folder", dir, errno), false);
  int r;
  do r = ::flock(fd, LOCK_EX);
  while (r < 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(fd);
    throw ChangeError(sysError("cannot lock the folder", dir, e), false);
  }
  return fd;
}

}  // namespace

void crashAfterSteps(long n) { g_crashAfter.store(n); }

FolderChange::FolderChange(const fs::path& dir) : dir_(dir), work_(dir / kWork) {
  lockFd_ = lockFolder(dir_);
  try {
    recover(dir_);
    // Made afresh, never found: a work folder that someone put there (or a
    // link of its name) would lead the new files out of the data folder.
    if (::mkdir(work_.c_str(), 0777) != 0) throw ChangeError(sysError("cannot make a work folder", work_, errno), false);
    if (::mkdir((work_ / "new").c_str(), 0777) != 0)
      throw ChangeError(sysError("cannot make a work folder", work_ / "new", errno), false);
  } catch (...) {
    ::close(lockFd_);
    throw;
  }
}

FolderChange::~FolderChange() {
  if (!committed_) {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
  for (const auto& [name, fd] : held_)
    if (fd >= 0) currentIo().close(fd);
  ::close(lockFd_);
}

fs::path FolderChange::newFiles() const { return work_ / "new"; }

fs::path FolderChange::scratch(const std::string& name) const {
  const fs::path p = work_ / name;
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) throw ChangeError(sysError("cannot make a work folder", p, ec.value()), false);
  return p;
}

void FolderChange::hold(const std::string& name) {
  if (held_.count(name)) return;
  Io& io = currentIo();
  const fs::path dat = dir_ / dataFileName(name);
  int fd = io.open(dat, false, false);
  if (fd < 0) {
    if (errno != ENOENT) throw ChangeError(sysError("cannot open", dat, errno), false);
    held_[name] = -1;  // nothing to hold yet
    return;
  }
  if (!io.lock(fd, Io::Lock::Exclusive, 0, 1, true)) {
    const int e = errno;
    io.close(fd);
    throw ChangeError(sysError("cannot lock", dat, e), false);
  }
  held_[name] = fd;
}

void writeFile(const fs::path& p, const std::string& bytes) {
  Io& io = currentIo();
  const int fd = io.open(p, true, true);
  if (fd < 0) throw ChangeError(sysError("cannot write", p, errno), false);
  if (!io.write(fd, 0, bytes.data(), bytes.size())) {
    const int e = errno;
    io.close(fd);
    std::error_code ec;
    fs::remove(p, ec);
    throw ChangeError(sysError("cannot write", p, e), false);
  }
  io.close(fd);
}

void copyFile(const fs::path& from, const fs::path& to) {
  // Through the store's I/O layer, with the error of the call that failed:
  // a full disk is "No space left on device", never the library's vague
  // "Input/output error" for a copy cut short; and neither name is followed
  // when it is a link.
  Io& io = currentIo();
  const int in = io.openReadOnly(from);
  if (in < 0) throw ChangeError(sysError("cannot copy", from, errno), false);
  const int out = io.open(to, true, true);
  if (out < 0) {
    const int e = errno;
    io.close(in);
    throw ChangeError(sysError("cannot copy " + from.string() + " to", to, e), false);
  }
  std::vector<char> buf(1 << 16);
  int failed = 0;
  bool writing = false;
  for (uint64_t at = 0;;) {
    const long n = io.read(in, at, buf.data(), buf.size());
    if (n < 0) failed = errno;
    if (n <= 0) break;
    if (!io.write(out, at, buf.data(), size_t(n))) {
      failed = errno, writing = true;
      break;
    }
    at += uint64_t(n);
  }
  io.close(in);
  io.close(out);
  if (failed) {
    std::error_code ec;
    fs::remove(to, ec);
    throw ChangeError(writing ? sysError("cannot copy " + from.string() + " to", to, failed)
                              : sysError("cannot copy", from, failed),
                      false);
  }
  // The copy keeps the time stamps, which the key files' checks compare.
  std::error_code ec;
  const auto when = fs::last_write_time(from, ec);
  if (!ec) fs::last_write_time(to, when, ec);
}

void copyDataFiles(const std::string& name, const fs::path& from, const fs::path& to) {
  for (const auto& f : filesOf(from, name)) copyFile(from / f, to / f);
}

void FolderChange::copyOut(const std::string& name, const fs::path& to) {
  hold(name);
  copyDataFiles(name, dir_, to);
}

void FolderChange::replace(const std::string& name) {
  hold(name);
  replaced_.insert(name);
}

void FolderChange::commit() {
  if (replaced_.empty()) return;  // nothing to move in: the folder stays as it is
  Io& io = currentIo();
  Plan p;
  for (const auto& name : replaced_) {
    const std::vector<std::string> fresh = filesOf(newFiles(), name);
    for (const auto& f : filesOf(dir_, name))
      if (!std::binary_search(fresh.begin(), fresh.end(), f)) p.remove.push_back(f);
    for (const auto& f : fresh) {
      p.move.push_back(f);
      // Each new file whole on disk before the journal names it.
      step();
      int fd = io.open(newFiles() / f, false, false);
      // The new file keeps the owner, group and bits of the one it replaces
      // (a new one those of the folder's data files).
      if (fd >= 0)
        if (auto like = ownershipFor(dir_, dir_ / f)) giveOwnership(fd, *like);
      if (fd < 0 || !io.fullSync(fd)) {
        const int e = errno;
        if (fd >= 0) io.close(fd);
        throw ChangeError(sysError("cannot sync", newFiles() / f, e), false);
      }
      io.close(fd);
    }
  }
  std::stable_sort(p.move.begin(), p.move.end(),
                   [](const std::string& a, const std::string& b) { return moveRank(a) < moveRank(b); });
  syncFolderOrThrow(newFiles(), false);

  // The journal, written whole beside the work and then renamed into place:
  // that rename is the change.
  const std::string text = encode(p);
  const fs::path tmp = work_ / "journal";
  step();
  int fd = io.open(tmp, true, true);
  if (fd < 0) throw ChangeError(sysError("cannot write", tmp, errno), false);
  if (!io.write(fd, 0, text.data(), text.size()) || !io.fullSync(fd)) {
    const int e = errno;
    io.close(fd);
    throw ChangeError(sysError("cannot write", tmp, e), false);
  }
  io.close(fd);
  step();
  if (::rename(tmp.c_str(), (dir_ / kJournal).c_str()) != 0)
    throw ChangeError(sysError("cannot write", dir_ / kJournal, errno), false);
  committed_ = true;
  syncFolderOrThrow(dir_, true);
  apply(dir_, p);
}

bool finishPendingChange(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (fs::symlink_status(dir / FolderChange::kJournal, ec).type() == fs::file_type::not_found &&
      fs::symlink_status(dir / FolderChange::kWork, ec).type() == fs::file_type::not_found)
    return true;
  try {
    int fd = lockFolder(dir);
    try {
      recover(dir);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return true;
  } catch (const ChangeError& e) {
    if (error) *error = std::string("an interrupted change of the folder could not be finished: ") + e.what();
    return false;
  }
}

bool changeWaiting(const fs::path& dir) {
  std::error_code ec;
  return fs::symlink_status(dir / FolderChange::kJournal, ec).type() != fs::file_type::not_found;
}

bool finishChangeBeforeWrite(const fs::path& dir, std::string* error) {
  for (;;) {
    if (!changeWaiting(dir)) return true;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = sysError("cannot open the folder", dir, errno);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      try {
        recover(dir);
      } catch (const ChangeError& e) {
        ::close(fd);
        if (error) *error = e.what();
        return false;
      }
      ::close(fd);
      return true;
    }
    const int e = errno;
    ::close(fd);
    if (e != EWOULDBLOCK && e != EINTR) {
      if (error) *error = sysError("cannot lock the folder", dir, e);
      return false;
    }
    // Another process holds the change lock: it finishes the change (or it
    // is a change of other files, which needs nothing of this writer).
    ::usleep(5000);
  }
}

}  // namespace kivo::store
