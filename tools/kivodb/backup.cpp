#include "tools/kivodb/backup.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "runtime/store/ownership.h"
#include "shared/data/records.h"
#include "shared/data/textform.h"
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
    if (!ok) fail("cannot write the backup: " + std::string(archive_error_string(a) ? archive_error_string(a) : "?"));
  }
};

}  // namespace

std::vector<std::string> writeBackup(const fs::path& dir, const fs::path& file, const fs::path& exe) {
  if (!fs::is_directory(dir)) fail("no folder " + dir.string());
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
  // The roster record and the departed members' files, as they are.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (e.is_regular_file() && (n == kCongressFile || (n.rfind("departed-", 0) == 0 && n.size() > 4 &&
                                                       n.substr(n.size() - 4) == ".csv"))) {
      entries.emplace_back(n, readText(e.path()));
      held.push_back(n);
    }
  }
  fs::path tmp = file;
  tmp += ".part";
  Writer w;
  archive_write_add_filter_gzip(w.a);
  archive_write_set_format_pax_restricted(w.a);
  if (archive_write_open_filename(w.a, tmp.c_str()) != ARCHIVE_OK)
    fail("cannot write " + tmp.string() + ": " + archive_error_string(w.a));
  const std::time_t now = std::time(nullptr);
  try {
    for (const auto& [name, bytes] : entries) w.add(name, bytes, now);
    if (archive_write_close(w.a) != ARCHIVE_OK) fail("cannot write the backup: " + std::string(archive_error_string(w.a)));
    // On disk before it takes the name.
    int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) fail("cannot write " + tmp.string());
    if (auto like = store::folderOwnership(dir)) store::giveOwnership(fd, *like);
    ::close(fd);
    fs::rename(tmp, file);
  } catch (...) {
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
