#include "tools/kivodb/backup.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "runtime/base/plainfile.h"
#include "runtime/store/change.h"
#include "runtime/store/ownership.h"
#include "shared/data/mailings.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
#include "tools/kivodb/check.h"
#include "tools/kivodb/command.h"
#include "tools/kivodb/congress.h"
#include "tools/kivodb/csvfiles.h"
#include "tools/kivodb/kivodb.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;

namespace {

struct Writer {
  archive* a = archive_write_new();
  ~Writer() { archive_write_free(a); }
  void add(const std::string& name, const std::string& bytes, std::time_t when) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, la_int64_t(bytes.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, when, 0);
    const bool ok = archive_write_header(a, e) == ARCHIVE_OK &&
                    archive_write_data(a, bytes.data(), bytes.size()) == la_ssize_t(bytes.size());
    archive_entry_free(e);
    if (!ok) fail("cannot write the backup: " + reason());
  }
  // The system's text for the error of the write that failed (a full disk is
  // "No space left on device"), else the library's own.
  std::string reason() const {
    if (archive_errno(a) > 0) return systemMessage(archive_errno(a));
    return archive_error_string(a) ? archive_error_string(a) : "unknown error";
  }
};

}  // namespace

bool isBackedUpAsItIs(const std::string& n) {
  const bool csv = n.size() > 4 && n.substr(n.size() - 4) == ".csv";
  return n == kCongressFile || n == data::mailingsPath("").string() || (csv && n.rfind("departed-", 0) == 0);
}

std::vector<std::string> writeBackup(const fs::path& dir, const fs::path& file, const fs::path& exe) {
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
  // A folder in the middle of a change holds some files as they were and
  // some as they are to be: a backup of that restores to a folder that never
  // was (members of the new files, memberships of the old).  So a backup,
  // which only reads, neither finishes the change nor copies the mixture.
  if (store::changeWaiting(dir)) fail(std::string(kChangeWaiting) + "; nothing was written");
  // Every file read first: a file that cannot be read fails before any
  // archive is begun.
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<std::string> held;
  for (const store::FileDecl* d : data::allDecls()) {
    if (!fs::exists(dir / (d->name + ".DAT"))) continue;
    std::ostringstream out, err;
    if (run({"dump", dir.string(), d->name}, out, err, exe) != 0) fail(err.str());
    if (!err.str().empty())
      fail(d->name + ": " + err.str() + "The text form of the backup cannot hold that; nothing was written.");
    const std::string csv = out.str();
    std::vector<data::CsvRow> rows;
    data::parseCsv(csv, rows, nullptr);
    held.push_back(d->name + ": " + std::to_string(rows.empty() ? 0 : rows.size() - 1) + " records");
    entries.emplace_back(d->name + ".csv", csv);
  }
  if (entries.empty()) fail("no data files in " + dir.string());
  // The roster record, the departed members' files and the mailing log, as
  // they are.  The folder is shared: a link or a pipe in the place of one of
  // them is left out and said, never followed into the archive (as root it
  // could lead to any file of the machine).
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (!isBackedUpAsItIs(n)) continue;
    const auto text = readNoFollow(e.path(), size_t(1) << 31);
    if (!text) {
      held.push_back(n + ": left out: " + systemMessage(errno));
      continue;
    }
    entries.emplace_back(n, *text);
    held.push_back(n);
  }
  // The archive is written into a new file beside FILE (never through a
  // link of that name) and takes FILE's name when it is whole on disk.
  if (!replaceable(file)) fail("cannot write the backup " + file.string() + ": " + systemMessage(errno));
  fs::path tmp;
  int fd = createBeside(file, &tmp, 0644);
  if (fd < 0) fail("cannot write the backup " + file.string() + ": " + systemMessage(errno));
  Writer w;
  archive_write_add_filter_gzip(w.a);
  archive_write_set_format_pax_restricted(w.a);
  const std::time_t now = std::time(nullptr);
  try {
    if (archive_write_open_fd(w.a, fd) != ARCHIVE_OK) fail("cannot write " + tmp.string() + ": " + w.reason());
    for (const auto& [name, bytes] : entries) w.add(name, bytes, now);
    if (archive_write_close(w.a) != ARCHIVE_OK) fail("cannot write the backup: " + w.reason());
    if (::fsync(fd) != 0) fail("cannot write " + tmp.string() + ": " + systemMessage(errno));
    if (auto like = store::folderOwnership(dir)) store::giveOwnership(fd, *like);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail("cannot write " + tmp.string() + ": " + systemMessage(errno));
    if (!replaceable(file) || ::rename(tmp.c_str(), file.c_str()) != 0)
      fail("cannot write the backup " + file.string() + ": " + systemMessage(errno));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
  return held;
}

fs::path backupPath(const fs::path& dir) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "kivo-%Y-%m-%d-%H%M%S.tar.gz", &tm);
  return dir / "backups" / buf;
}

}  // namespace kivo::kivodb
