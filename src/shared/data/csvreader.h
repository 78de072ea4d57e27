// CSV (RFC 4180) read one row at a time, from text in memory or from a
// stream read piece by piece, so that a file of any size is read in a
// bounded amount of memory.  Accepts LF and CRLF line ends and a UTF-8
// byte-order mark; an empty line is a row of no fields ("" is one of one
// empty field), and an empty last line is not a row.
#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::data {

using CsvRow = std::vector<std::string>;

class CsvReader {
 public:
  explicit CsvReader(std::string_view text);  // the text must outlive the reader
  explicit CsvReader(std::istream& in);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next row into row; false at the end of the text, or with a message
  // ("line 7: quoted field not closed") in *error when the text is not CSV
  // (an unterminated quoted field, a stray quote); failed() tells which.
  // A stream that cannot be read is an error too.
  bool next(CsvRow& row, std::string* error);
  bool failed() const { return failed_; }

 private:
  // The next character (-1 at the end), and the one after it.
  int peek() { return at_ < buf_.size() || fill() ? uint8_t(buf_[at_]) : -1; }
  int get() { return at_ < buf_.size() || fill() ? uint8_t(buf_[at_++]) : -1; }
  bool fill();
  bool fail(std::string* error, const std::string& text);

  std::istream* in_ = nullptr;
  std::string chunk_;
  std::string_view buf_;
  size_t at_ = 0;
  size_t line_ = 1;
  bool started_ = false;  // the byte-order mark looked for
  bool failed_ = false;
};

}  // namespace kivo::data
