// Opening the files of a shared folder without being led astray.
//
// A data folder is often writable by other users and programs.  A name in it
// that someone turned into a link (symbolic or hard), a pipe, a device or a
// folder must never make the programs write somewhere else: every file the
// programs and kivodb open for writing (data, key, memo and journal files,
// work files, the report file, a PDF or copy target) is opened through
// openNoFollow, which refuses anything but a plain file with one name, before
// a byte of it is changed.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kivo {

// open(2) with the flags given (O_RDONLY / O_WRONLY / O_RDWR, O_CREAT,
// O_TRUNC, O_APPEND, O_EXCL), except that the last component of the path is
// never followed when it is a link, a pipe never blocks the opening, and
// what is opened must be a plain file that has no other name; O_TRUNC empties
// it only after those checks.  A descriptor, or -1 with errno set; a refusal
// sets ELOOP (a symbolic link), EMLINK (a second name of a file: a hard
// link), EISDIR (a folder) or ENXIO (a pipe, device or socket), which
// systemMessage() explains.
int openNoFollow(const std::filesystem::path& p, int flags, mode_t mode = 0666);

// The text of a small plain file (at most limit bytes are read), opened as
// openNoFollow opens it: a pipe put in its place never blocks the reader.
// Nothing when it cannot be opened or read, with errno set.
std::optional<std::string> readNoFollow(const std::filesystem::path& p, size_t limit = 1 << 20);

// Makes a new, empty file beside target (in its folder, with a name of its
// own that nothing else has) for writing; the caller fills it, syncs it and
// renames it over target.  A descriptor (and *made set), or -1 with errno set.
int createBeside(const std::filesystem::path& target, std::filesystem::path* made, mode_t mode = 0666);

// Whether target, which is about to be replaced by a rename, is absent or a
// plain file; false with errno set as openNoFollow sets it when it is
// anything else, so that a rename never replaces a link or a folder a
// user did not name as such.
bool replaceable(const std::filesystem::path& target);

// The system's text for an error number, with the refusals of openNoFollow
// explained ("it is a link, and the programs never write through a link").
std::string systemMessage(int err);

}  // namespace kivo
