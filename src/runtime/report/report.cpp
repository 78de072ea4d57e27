/*
 * Builds reports out of text blocks and reads, writes and copies byte files. A Report gathers
 * blocks in a memory buffer that goes to the device file when it is large enough, on CLOSE or on
 * destruction; the first print opens the file if need be. Its first failure is kept until CLOSE,
 * which raises it again. A ByteFile works unbuffered on one descriptor, whose file position
 * reading and writing share. Both show errors through setError and resolve relative names against
 * their folder.
 */
#include "runtime/report/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/base/error.h"
#include "runtime/base/plainfile.h"

namespace kivo::report {
namespace {

// Only the padding at the end goes: "OUT.TXT " gives "OUT.TXT", blanks inside the name stay, and
// an all-blank field gives "".
std::string fixedName(const char* p, size_t n) {
  std::string s(p, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Writes all n bytes; false (errno set) when the system refuses.
bool writeAll(int fd, const char* p, size_t n) {
  // The system may take fewer bytes than asked, so the loop goes on from where it stopped.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of nothing sets no errno, yet callers build their message from it.
    if (w == 0) {
      errno = ENOSPC;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Checked after a block is appended, so the buffer can pass this size by part of a block.
constexpr size_t kFlushAt = 1 << 16;

}  // namespace

Block& Block::text(std::string_view bytes) {
  // A part with null data is a literal: text after text joins it, text after a var starts a new
  // part.
  if (!parts_.empty() && !parts_.back().data) parts_.back().literal += bytes;
  else parts_.push_back({std::string(bytes), nullptr, 0});
  return *this;
}

// Keeps the pointer, not the bytes. They are read at each appendTo, so a block built once prints
// the current value, and the memory must outlive the block.
Block& Block::var(const char* data, size_t width) {
  parts_.push_back({{}, data, width});
  return *this;
}

void Block::appendTo(std::string& out) const {
  for (const auto& p : parts_) {
    if (p.data) out.append(p.data, p.width);
    else out += p.literal;
  }
}

std::filesystem::path resolve(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path p{std::string(name)};
  if (p.is_absolute() || folder.empty()) return p;
  return folder / p;
}

// A report destroyed while open keeps its buffered lines but gets no footer; CLOSE adds that.
Report::~Report() {
  if (fd_ >= 0) {
    flushBuffer();
    ::close(fd_);
  }
}

// A leading '+' asks for appending and is no part of the name: "+ OUT.TXT " gives "OUT.TXT".
std::string deviceFile(std::string_view deviceName) {
  std::string n = fixedName(deviceName.data(), deviceName.size());
  if (!n.empty() && n[0] == '+') {
    size_t i = 1;
    while (i < n.size() && n[i] == ' ') ++i;
    n = n.substr(i);
  }
  return n;
}

std::string linkRefusal(const std::string& path) {
  return "THE REPORT FILE " + path + " IS A LINK: REMOVE IT, NOTHING WAS WRITTEN";
}

std::filesystem::path Report::devicePath() const {
  return resolve(folder_, deviceFile(std::string_view(devName_, devWidth_)));
}

// Reads errno, so call it straight after the failing call.
void Report::fail(int code, const std::string& what) {
  failure_ = what + " " + devicePath().string() + ": " + systemMessage(errno);
  setError(code, failure_);
  failed_ = true;
}

void Report::openDevice() {
  const std::string n = fixedName(devName_, devWidth_);
  const bool extend = !n.empty() && n[0] == '+';
  const std::string path = devicePath().string();
  // Never through a link in the report's place: it would write over the
  // file it leads to (one of the data files, say).
  fd_ = openNoFollow(path, O_WRONLY | O_CREAT | (extend ? O_APPEND : O_TRUNC));
  if (fd_ < 0 && errno == ELOOP) {
    failure_ = linkRefusal(path);
    setError(kCannotCreate, failure_);
    failed_ = true;
  } else if (fd_ < 0) {
    fail(kCannotCreate, "CANNOT CREATE");
  }
}

void Report::OPEN() {
  // Opening again would truncate the report being written.
  if (fd_ >= 0) return;
  clearError();
  failed_ = false;
  failure_.clear();
  if (line_) *line_ = 1;
  // The header raises this to 1 for the first page.
  if (page_) *page_ = 0;
  buf_.clear();
  openDevice();
  if (fd_ < 0) return;
  if (hasHeader_) printHeader();
}

void Report::printHeader() {
  if (page_) ++*page_;
  if (line_) *line_ = 1;
  header_.appendTo(buf_);
  // The next free line: a header of 3 lines leaves 4.
  if (line_) *line_ = int16_t(1 + header_.lineCount());
}

void Report::emit(const Block& b) {
  b.appendTo(buf_);
  if (buf_.size() >= kFlushAt) flushBuffer();
}

void Report::flushBuffer() {
  if (fd_ < 0 || buf_.empty()) return;
  // After a failure the bytes are dropped, which keeps the buffer small and the first message
  // intact.
  if (!failed_ && !writeAll(fd_, buf_.data(), buf_.size())) fail(kWriteFailed, "WRITE FAILED");
  buf_.clear();
}

void Report::PRINT(const Block& detail) {
  if (fd_ < 0) OPEN();
  if (fd_ < 0) return;
  emit(detail);
  if (line_) *line_ = int16_t(*line_ + detail.lineCount());
}

void Report::PRINTHEADER() {
  if (fd_ < 0) OPEN();
  if (fd_ < 0 || !hasHeader_) return;
  printHeader();
}

void Report::PRINTFOOTER() {
  if (fd_ < 0) OPEN();
  if (fd_ < 0 || !hasFooter_) return;
  emit(footer_);
}

void Report::CLOSE() {
  if (fd_ < 0) return;
  if (hasFooter_) footer_.appendTo(buf_);
  flushBuffer();
  // A full disk may only show at close (delayed allocation, network folders).
  if (::close(fd_) != 0 && !failed_) fail(kWriteFailed, "WRITE FAILED");
  fd_ = -1;
  // Calls since the failure may have cleared the error, so it is set again here.
  if (failed_) setError(kWriteFailed, failure_);
}

// ---- byte files ----

ByteFile::~ByteFile() { CLOSE(); }

std::string ByteFile::name() const { return str_ ? *str_ : fixedName(name_, nameWidth_); }

void ByteFile::OPEN() {
  if (fd_ >= 0) {
    setError(kFileAlreadyOpen, "FILE ALREADY OPEN");
    return;
  }
  clearError();
  const std::string p = path().string();
  // A file the user may only read fails the first two modes and opens with the third. A missing
  // file is missing in every mode, so the loop stops there.
  for (int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    fd_ = openNoFollow(p, mode);
    if (fd_ >= 0) break;
    if (errno == ENOENT) break;
  }
  if (fd_ < 0) {
    if (errno == ENOENT) setError(kFileNotFound);
    else setError(kReadFailed, "CANNOT OPEN " + p + ": " + systemMessage(errno));
  }
  bytes_ = 0;
}

void ByteFile::SET() {
  if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
}

// Compares position with size without reading, so an empty file is at its end at once. A closed
// file, or one that cannot seek, counts as ended.
bool ByteFile::eof() {
  if (fd_ < 0) return true;
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  struct stat st{};
  if (here < 0 || ::fstat(fd_, &st) != 0) return true;
  return here >= st.st_size;
}

void ByteFile::NEXT() {
  clearError();
  bytes_ = 0;
  if (fd_ < 0) {
    setError(kRecordNotAvailable);
    return;
  }
  ssize_t r;
  do r = ::read(fd_, buf_, bufSize_);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    setError(kReadFailed, "CANNOT READ " + path().string() + ": " + std::strerror(errno));
    return;
  }
  // The last read may be short: 10 bytes through a buffer of 4 come as 4, 4 and 2, then the read
  // of 0 sets the error.
  bytes_ = size_t(r);
  if (r == 0) setError(kRecordNotAvailable);
}

void ByteFile::ADD(size_t n) {
  clearError();
  // A count beyond the buffer is cut to its size.
  if (fd_ < 0 || !writeAll(fd_, buf_, std::min(n, bufSize_)))
    setError(kWriteFailed, "WRITE FAILED " + path().string() + ": " + std::strerror(fd_ < 0 ? EBADF : errno));
}

void ByteFile::CLOSE() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ByteFile::REMOVE() {
  clearError();
  // A file already gone counts as removed.
  if (::unlink(path().c_str()) != 0 && errno != ENOENT)
    setError(kWriteFailed, "CANNOT REMOVE " + path().string() + ": " + std::strerror(errno));
}

void ByteFile::COPY(const std::string& target) {
  clearError();
  const std::string from = path().string();
  const std::filesystem::path to = resolve(folder_, target);
  auto failWith = [&](const std::string& what) {
    setError(kCopyFailed, what + ": " + systemMessage(errno));
  };
  // A descriptor of its own, so the position of an open ByteFile does not move.
  int in = openNoFollow(from, O_RDONLY);
  if (in < 0) return failWith("CANNOT READ " + from);
  // The copy is made in a new file beside the target and renamed over it, so
  // a target that is a link, a pipe or a folder is refused, not written through.
  if (!replaceable(to)) {
    ::close(in);
    return failWith("CANNOT CREATE " + to.string());
  }
  std::filesystem::path tmp;
  int out = createBeside(to, &tmp);
  if (out < 0) {
    ::close(in);
    return failWith("CANNOT CREATE " + to.string());
  }
  char chunk[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { failWith("CANNOT READ " + from); ok = false; break; }
    if (r == 0) break;
    if (!writeAll(out, chunk, size_t(r))) { failWith("CANNOT WRITE " + to.string()); ok = false; break; }
  }
  ::close(in);
  // Synced before the rename, so the target's name never leads to unwritten data. EINVAL means the
  // file cannot be synced, which is no failure.
  if (ok && ::fsync(out) != 0 && errno != EINVAL) { failWith("CANNOT WRITE " + to.string()); ok = false; }
  if (::close(out) != 0 && ok) { failWith("CANNOT WRITE " + to.string()); ok = false; }
  if (ok && ::rename(tmp.c_str(), to.c_str()) != 0) { failWith("CANNOT CREATE " + to.string()); ok = false; }
  if (!ok) ::unlink(tmp.c_str());
}

}  // namespace kivo::report
