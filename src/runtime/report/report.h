// Reports and byte files.
//
// A report writes fixed blocks of bytes to a device (a file named by a
// variable): an optional page header and page footer and any number of
// detail blocks.  A block is literal bytes and variables, each variable
// written at its full declared width; it has a line count, which PRINT adds
// to the report's line counter.  There is no page length here: a page ends
// only where the program prints the footer.
//
//   Report r(RPT_DEVICE, &RPT_LINE, &RPT_PAGE);
//   r.header(Block().text("\r"));
//   r.footer(Block().text("\r\n\r\f\r"));
//   Block line;  line.text("\r       ").var(TEXT).text("\r\n").lines(1);
//   r.OPEN();  r.PRINT(line);  r.CLOSE();
//
// Device names: a name whose first character is '+' is extended (the '+' and
// the blanks after it dropped; created when missing); any other name is
// created empty.  Bytes are written unchanged.  A relative name is taken
// from the report's folder (setFolder), the current directory by default.
//
// Failures are never silent: a device that cannot be created, or a write
// that fails (disk full), sets ERROR() and is remembered in failed() until
// the next OPEN; nothing is written to any other device instead.
//
// Byte files: OPEN (read and write, else write only, else read only; error
// 51 "FILE ALREADY OPEN" when open), SET, EOF, NEXT (up to the buffer's
// length; BYTES() the count read), ADD(n), CLOSE, REMOVE and COPY(name).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/str.h"

namespace kivo::report {

// Error numbers of this layer.
enum : int {
  kFileAlreadyOpen = 51,  // "FILE ALREADY OPEN"
  kCannotCreate = 52,     // "CANNOT CREATE <name>: <reason>"
  kWriteFailed = 53,      // "WRITE FAILED <name>: <reason>"
  kCopyFailed = 54,       // "COPY FAILED <name>: <reason>"
  kReadFailed = 55,       // "CANNOT READ <name>: <reason>"
};

// The error text for a report file whose name is a symbolic link: it is
// never opened through the link.
std::string linkRefusal(const std::string& path);

class Block {
 public:
  Block& text(std::string_view bytes);
  Block& var(const char* data, size_t width);
  template <size_t N>
  Block& var(const Str<N>& s) { return var(s.data(), N); }
  Block& lines(int n) { lines_ = n; return *this; }
  int lineCount() const { return lines_; }
  void appendTo(std::string& out) const;

 private:
  struct Part {
    std::string literal;
    const char* data = nullptr;
    size_t width = 0;
  };
  std::vector<Part> parts_;
  int lines_ = 0;
};

// The file a device name names: a leading '+' and the blanks after it
// dropped, trailing blanks too.
std::string deviceFile(std::string_view deviceName);

// The path a device or file name stands for: the name itself when absolute,
// else inside folder (the current directory when folder is empty).
std::filesystem::path resolve(const std::filesystem::path& folder, std::string_view name);

class Report {
 public:
  // device: the variable holding the device name; line and page: the
  // counters (either may be nullptr).
  template <size_t N>
  Report(Str<N>& device, int16_t* line = nullptr, int16_t* page = nullptr)
      : devName_(device.data()), devWidth_(N), line_(line), page_(page) {}
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  Report& header(Block b) { header_ = std::move(b); hasHeader_ = true; return *this; }
  Report& footer(Block b) { footer_ = std::move(b); hasFooter_ = true; return *this; }
  void setFolder(std::filesystem::path f) { folder_ = std::move(f); }

  void OPEN();
  void PRINT(const Block& detail);
  void PRINTHEADER();
  void PRINTFOOTER();
  void CLOSE();

  bool isOpen() const { return fd_ >= 0; }
  bool failed() const { return failed_; }
  // The error text of the failure (kept when later statements clear ERROR()).
  const std::string& failure() const { return failure_; }
  // The path the device name stands for now ('+' and its blanks dropped).
  std::filesystem::path devicePath() const;

 private:
  void openDevice();
  void printHeader();
  void emit(const Block& b);
  void flushBuffer();
  void fail(int code, const std::string& what);

  const char* devName_;
  size_t devWidth_;
  int16_t* line_;
  int16_t* page_;
  Block header_, footer_;
  bool hasHeader_ = false, hasFooter_ = false;
  std::filesystem::path folder_;
  int fd_ = -1;
  bool failed_ = false;
  std::string failure_;
  std::string buf_;
};

class ByteFile {
 public:
  template <size_t N>
  ByteFile(Str<N>& name, char* buffer, size_t bufferSize)
      : name_(name.data()), nameWidth_(N), buf_(buffer), bufSize_(bufferSize) {}
  ByteFile(std::string& name, char* buffer, size_t bufferSize)
      : str_(&name), buf_(buffer), bufSize_(bufferSize) {}
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  void setFolder(std::filesystem::path f) { folder_ = std::move(f); }
  std::string name() const;
  std::filesystem::path path() const { return resolve(folder_, name()); }

  void OPEN();
  void SET();
  bool eof();  // EOF(file): no byte left to read
  void NEXT();
  size_t BYTES() const { return bytes_; }
  void ADD(size_t n);
  void CLOSE();
  void REMOVE();
  // Copies the file named by the name variable to target (created or
  // replaced).  The copy is written beside the target and renamed over it,
  // so a failed copy never leaves a cut-short target.
  void COPY(const std::string& target);
  bool isOpen() const { return fd_ >= 0; }
  char* buffer() const { return buf_; }

 private:
  const char* name_ = nullptr;
  size_t nameWidth_ = 0;
  std::string* str_ = nullptr;
  char* buf_;
  size_t bufSize_;
  std::filesystem::path folder_;
  int fd_ = -1;
  size_t bytes_ = 0;
};

}  // namespace kivo::report
