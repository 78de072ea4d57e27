#include "runtime/store/readmode.h"

#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kivo::store {

namespace {

// The file systems whose files other machines (or a host, or a server
// process) change behind this machine's page cache: a shared mapping of such
// a file is not kept coherent with writes made elsewhere, and only taking a
// lock makes the client look again.  Each by its statfs f_type.
struct NetworkFs {
  uint64_t magic;
  const char* name;
};
constexpr NetworkFs kNetworkFileSystems[] = {
    {0x6969, "NFS"},
    {0x517B, "SMB (smbfs)"},
    {0xFF534D42, "SMB (CIFS)"},
    {0xFE534D42, "SMB2"},
    {0x5346414F, "AFS"},
    {0x6B414653, "AFS (kAFS)"},
    {0x01021997, "9P"},
    {0x65735546, "FUSE (sshfs and others)"},
    {0x73757245, "Coda"},
    {0x564C, "NetWare (NCP)"},
    {0x00C36400, "Ceph"},
    {0x7461636F, "OCFS2"},
    {0x01161970, "GFS2"},
    {0x0BD00BD0, "Lustre"},
    {0x47504653, "GPFS"},
    {0x786F4256, "VirtualBox shared folder"},
};

}  // namespace

const char* networkFileSystemName(uint64_t magic) {
  for (const NetworkFs& f : kNetworkFileSystems)
    if (f.magic == magic) return f.name;
  return nullptr;
}

ReadModeChoice chooseReadMode(const char* variable, uint64_t magic) {
  ReadModeChoice c;
  const std::string v = variable ? variable : "";
  if (v == "network" || v == "local") {
    c.mode = v == "network" ? ReadMode::Locked : ReadMode::Mapped;
    c.why = std::string(kSharedFolderVariable) + "=" + v;
    return c;
  }
  if (!v.empty())
    c.warning = std::string(kSharedFolderVariable) + "=" + v +
                " is not understood (it may be network or local); the file system decides";
  if (const char* name = networkFileSystemName(magic)) {
    c.mode = ReadMode::Locked;
    c.why = std::string("the folder is on ") + name + ", a network file system";
  } else {
    c.mode = ReadMode::Mapped;
    c.why = "the folder is on a local file system";
  }
  return c;
}

namespace {
ReadModeChoice choiceFor(int rc, const struct statfs& st) {
  if (rc == 0) return chooseReadMode(std::getenv(kSharedFolderVariable), uint64_t(st.f_type));
  // A file system that cannot say what it is is read in the mode that is
  // safe everywhere, unless the variable says otherwise.
  const int e = errno;
  ReadModeChoice c = chooseReadMode(std::getenv(kSharedFolderVariable), 0);
  if (c.why.rfind(kSharedFolderVariable, 0) != 0) {
    c.mode = ReadMode::Locked;
    c.why = std::string("the file system could not be asked what it is (") + std::strerror(e) + ")";
  }
  return c;
}
}  // namespace

ReadModeChoice readModeOfFile(int fd) {
  struct statfs st {};
  int rc;
  do rc = ::fstatfs(fd, &st);
  while (rc != 0 && errno == EINTR);
  return choiceFor(rc, st);
}

ReadModeChoice readModeOfFolder(const std::filesystem::path& dir) {
  struct statfs st {};
  int rc;
  do rc = ::statfs(dir.empty() ? "." : dir.c_str(), &st);
  while (rc != 0 && errno == EINTR);
  return choiceFor(rc, st);
}

const char* describe(ReadMode mode) {
  return mode == ReadMode::Locked ? "read under the lock with pread (the safe mode for a network folder)"
                                  : "read through maps, without waiting for writers";
}

}  // namespace kivo::store
