/*
 * Reads owner, group and mode bits from files by path and puts them on an open descriptor.
 * ownershipFor tries the replaced file first and only then folderOwnership, which picks out data
 * files with parseFileName. An empty result means no regular file answered.
 */
#include "runtime/store/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "runtime/store/ondisk.h"

namespace kivo::store {
namespace fs = std::filesystem;

std::optional<Ownership> ownershipOf(const fs::path& p) {
  struct stat st{};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Ownership{st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

std::optional<Ownership> folderOwnership(const fs::path& dir) {
  std::vector<std::string> data;
  std::error_code ec;
  // A listing error ends the loop but keeps the names found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (parseFileName(n).kind == FileKind::Data) data.push_back(n);
  }
  // Directory order is arbitrary, so sorting makes the choice repeatable; a name ownershipOf
  // rejects is passed over.
  std::sort(data.begin(), data.end());
  for (const auto& n : data)
    if (auto o = ownershipOf(dir / n)) return o;
  return std::nullopt;
}

bool giveOwnership(int fd, const Ownership& like) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_uid != like.uid || st.st_gid != like.gid) {
    // Root may give the file away; another user may still set the group.
    if (::fchown(fd, like.uid, like.gid) != 0) (void)!::fchown(fd, uid_t(-1), like.gid);
  }
  return ::fchmod(fd, like.mode) == 0;
}

std::optional<Ownership> ownershipFor(const fs::path& dir, const fs::path& old) {
  if (auto o = ownershipOf(old)) return o;
  return folderOwnership(dir);
}

}  // namespace kivo::store
