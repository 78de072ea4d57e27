// Owner, group and permission bits of the files of a data folder, which a
// file that replaces another keeps.  An office shares its folder through a
// group (files of mode 664 owned by the office's group); a file made anew by
// whoever runs a change - root, say - must not shut the others out.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace kivo::store {

struct Ownership {
  uid_t uid;
  gid_t gid;
  mode_t mode;  // the permission bits (07777)
};

// The owner, group and permission bits of file p, or nothing when it is not there.
std::optional<Ownership> ownershipOf(const std::filesystem::path& p);

// What a new file of folder dir gets: those of the folder's data files (the
// first NAME.DAT in name order), or nothing when it has none (the new file
// then keeps what the umask gave it).
std::optional<Ownership> folderOwnership(const std::filesystem::path& dir);

// Gives the open file fd the owner, group and bits of `like`, as far as the
// system lets this process: root sets all three; another user keeps the
// file its own but sets a group it belongs to, and the bits.  The bits are
// set after the owner, which would clear set-id bits.  False when the
// bits could not be set (errno set); a refused owner or group is no error.
bool giveOwnership(int fd, const Ownership& like);

// The ownership the file that replaces `old` in folder dir gets: old's own
// when it exists, else that of the folder's data files.
std::optional<Ownership> ownershipFor(const std::filesystem::path& dir, const std::filesystem::path& old);

}  // namespace kivo::store
