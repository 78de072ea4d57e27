// How the store reads a folder's files: through read-only maps without
// waiting for writers (on a local disk), or under the shared lock with pread
// (on a network file system, where a mapping is not kept coherent between
// machines and only the lock is a point where a client drops what it cached).
//
// The mode is found from the file system (statfs) of each data file as it is
// opened; the environment variable KIVO_SHARED_FOLDER forces it: "network"
// the safe mode, "local" the mapped one (for a file system the list below
// does not know, or to measure).  Every process that shares a folder must
// read it in a mode that is safe there; the lock protocol is the same in
// both, so processes in different modes still exclude each other.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace kivo::store {

enum class ReadMode { Mapped, Locked };

inline constexpr const char* kSharedFolderVariable = "KIVO_SHARED_FOLDER";

// The name of the network or cluster file system with statfs magic number
// `magic` ("NFS", "SMB2", "FUSE (sshfs and others)", ...), or nullptr for one
// that is not known to be one (a local disk, tmpfs).
const char* networkFileSystemName(uint64_t magic);

// The mode chosen and why, in words for `kivodb info`.
struct ReadModeChoice {
  ReadMode mode = ReadMode::Mapped;
  std::string why;      // "the folder is on NFS", "KIVO_SHARED_FOLDER=network", ...
  std::string warning;  // a value of KIVO_SHARED_FOLDER that is not understood, or ""
};

// The choice for a file system of magic number `magic`, given the value of
// KIVO_SHARED_FOLDER (nullptr when it is not set).  A value other than
// "network" or "local" is not understood: the file system decides, and the
// warning says so.
ReadModeChoice chooseReadMode(const char* variable, uint64_t magic);

// The choice for the file open on descriptor fd (fstatfs), or for a folder
// (statfs), with the environment as it is now.  A file system that cannot be
// asked is read in the safe mode.
ReadModeChoice readModeOfFile(int fd);
ReadModeChoice readModeOfFolder(const std::filesystem::path& dir);

// "read through maps, without waiting for writers" / "read under the lock
// with pread (the safe mode for a network folder)".
const char* describe(ReadMode mode);

}  // namespace kivo::store
