#include "shared/data/mailings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/base/plainfile.h"
#include "runtime/store/ownership.h"
#include "shared/data/textform.h"

namespace kivo::data {
namespace fs = std::filesystem;

namespace {

const CsvRow kHeader = {"WHEN", "LCODE", "LDESC", "MCODE", "NAME", "DESTINATION", "COPIES"};

// Closes the descriptor however the append ends; the lock goes with it.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string failed(const char* what) { return std::string("mailings.csv: ") + what + ": " + systemMessage(errno); }

}  // namespace

std::string mailingsHeaderLine() { return csvLine(kHeader); }

std::string mailingLine(const Mailing& m) {
  return csvLine({m.when, m.letter, m.description, m.member, m.name, m.destination, std::to_string(m.copies)});
}

fs::path mailingsPath(const fs::path& folder) { return folder / "mailings.csv"; }

std::string mailingTime(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
  std::string s = buf;  // "+hhmm" at the end: ISO 8601's extended form has "+hh:mm"
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

std::string appendMailings(const fs::path& folder, const std::vector<Mailing>& rows) {
  if (rows.empty()) return "";
  Fd f{openNoFollow(mailingsPath(folder), O_WRONLY | O_CREAT | O_APPEND, 0644)};
  if (f.fd < 0) return failed("open");
  if (::flock(f.fd, LOCK_EX) != 0) return failed("lock");
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) return failed("stat");
  std::string text;
  if (st.st_size == 0) {
    text = mailingsHeaderLine();
    // A new log is the office's as the data files are (their owner, group
    // and mode, as far as this user may give them): made by the first
    // staffer who prints, it must take the others' runs too.
    if (const auto like = store::folderOwnership(folder)) store::giveOwnership(f.fd, *like);
  } else {
    // A row cut short by a full disk before is ended, so that ours stay whole.
    char last = '\n';
    const int rd = ::open(mailingsPath(folder).c_str(), O_RDONLY | O_NOFOLLOW);
    if (rd >= 0) {
      if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
      ::close(rd);
    }
    if (last != '\n') text = "\r\n";
  }
  for (const Mailing& m : rows) text += mailingLine(m);
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(f.fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = failed("write");
      // What was written is taken back: the log keeps whole runs only.
      if (::ftruncate(f.fd, st.st_size) != 0) {}
      return why;
    }
    at += size_t(n);
  }
  if (::fsync(f.fd) != 0) return failed("fsync");
  const int fd = f.fd;
  f.fd = -1;
  if (::close(fd) != 0) return failed("close");
  return "";
}

bool readMailings(const fs::path& folder, std::vector<Mailing>& rows, std::string* error) {
  rows.clear();
  const fs::path p = mailingsPath(folder);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(p, ec))) return true;
  // Read as it is written: never through a link, never waiting on a pipe.
  const auto all = readNoFollow(p, size_t(1) << 31);
  if (!all) {
    *error = "mailings.csv: cannot be read: " + systemMessage(errno);
    return false;
  }
  std::vector<CsvRow> csv;
  if (!parseCsv(*all, csv, error)) {
    *error = "mailings.csv: " + *error;
    return false;
  }
  if (csv.empty()) return true;
  if (csv[0] != kHeader) {
    const std::string h = mailingsHeaderLine();
    *error = "mailings.csv: row 1 is not the log's header (" + h.substr(0, h.size() - 2) + ")";
    return false;
  }
  for (size_t r = 1; r < csv.size(); ++r) {
    const CsvRow& c = csv[r];
    if (c.size() != kHeader.size()) {
      *error = "mailings.csv: row " + std::to_string(r + 1) + " has " + std::to_string(c.size()) + " fields, not " +
               std::to_string(kHeader.size());
      return false;
    }
    Mailing m{c[0], c[1], c[2], c[3], c[4], c[5], 1};
    try {
      m.copies = std::stoi(c[6]);
    } catch (...) {
      m.copies = 0;
    }
    rows.push_back(std::move(m));
  }
  return true;
}

}  // namespace kivo::data
