// Hostile names in a shared folder: what another user or program may put in
// place of a file the programs write (a symbolic link to a file elsewhere, a
// link to a file that does not exist yet, a hard link, a pipe, a folder),
// and whether what lies outside the folder was left as it was.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kivo::test {

enum class Hostile { Link, DanglingLink, HardLink, Pipe, Folder };

inline const char* hostileName(Hostile h) {
  switch (h) {
    case Hostile::Link: return "link to a file elsewhere";
    case Hostile::DanglingLink: return "link to a file not yet made";
    case Hostile::HardLink: return "hard link";
    case Hostile::Pipe: return "pipe";
    case Hostile::Folder: return "folder";
  }
  return "?";
}

inline std::vector<Hostile> allHostile() {
  return {Hostile::Link, Hostile::DanglingLink, Hostile::HardLink, Hostile::Pipe, Hostile::Folder};
}

inline std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What was planted at `at`, and the file outside (in `outside`) it leads to.
struct Planted {
  Hostile kind;
  std::filesystem::path at, target;
  std::string targetBytes;  // empty and absent for the dangling link

  // The file outside is as it was (and the dangling link's target was not made).
  bool outsideUntouched() const {
    std::error_code ec;
    if (kind == Hostile::DanglingLink) return !std::filesystem::exists(target, ec);
    if (kind == Hostile::Pipe || kind == Hostile::Folder) return true;
    return fileBytes(target) == targetBytes;
  }
  // The thing planted is still there, of its kind.
  bool stillThere() const {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return false;
    switch (kind) {
      case Hostile::Link:
      case Hostile::DanglingLink: return S_ISLNK(st.st_mode);
      case Hostile::HardLink: return S_ISREG(st.st_mode) && st.st_nlink == 2;
      case Hostile::Pipe: return S_ISFIFO(st.st_mode);
      case Hostile::Folder: return S_ISDIR(st.st_mode);
    }
    return false;
  }
};

// Removes whatever is at `at` and plants a hostile thing of that kind there.
inline Planted plant(Hostile kind, const std::filesystem::path& at, const std::filesystem::path& outside) {
  std::error_code ec;
  std::filesystem::remove_all(at, ec);
  Planted p{kind, at, outside / ("target-of-" + at.filename().string()), {}};
  if (kind != Hostile::DanglingLink) {
    p.targetBytes = "precious bytes of " + at.filename().string() + "\n";
    std::ofstream(p.target, std::ios::binary) << p.targetBytes;
  }
  switch (kind) {
    case Hostile::Link:
    case Hostile::DanglingLink: std::filesystem::create_symlink(p.target, at); break;
    case Hostile::HardLink: std::filesystem::create_hard_link(p.target, at); break;
    case Hostile::Pipe: ::mkfifo(at.c_str(), 0666); break;
    case Hostile::Folder: std::filesystem::create_directory(at); break;
  }
  // Run as root (as an office's administrator might), the folder and what was
  // planted belong to another user, as in a folder shared with staff.
  if (::geteuid() == 0) {
    (void)::chown(at.parent_path().c_str(), 65534, 65534);
    (void)::lchown(at.c_str(), 65534, 65534);
  }
  return p;
}

}  // namespace kivo::test
