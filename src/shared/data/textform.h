// The text form of the data files: CSV (RFC 4180, UTF-8) with a header row
// that names the fields without prefix, one row per record.
//
// - Strings are written without trailing blanks; CP437 bytes become their
//   Unicode characters (byte 255, the paragraph mark, is U+00A0).
// - Numbers are decimal; a LONG DIM(n) field is its n values joined by ";".
// - A memo is one column named after the memo (NOTES, LTEXT): its lines
//   joined by "|", each line without trailing blanks, trailing empty lines
//   dropped.  On reading, each line goes into its fixed-width slot.
// - Reading accepts the columns in any order, missing columns stay blank (0),
//   and a RECNO column (written by dump) is ignored.
//
// Row numbers in messages count the header as row 1, as a spreadsheet does.
#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/store/store.h"
#include "shared/data/csvreader.h"

namespace kivo::data {

// Splits CSV text into rows of fields (CsvReader, csvreader.h).  Returns
// false with a message in *error for an unterminated quoted field or stray
// quote.
bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, std::string* error);

// One CSV line (with "\r\n" at its end) of the given fields, quoted where needed.
std::string csvLine(const CsvRow& fields);

// Why a value could not be taken into a record.
struct TextError {
  size_t row = 0;     // CSV row (header = 1)
  std::string field;  // column name
  std::string reason;
  std::string message() const;  // "row 3, LNAME: too long for its 13 characters"
};

// Turns records of one file into CSV rows and back.
class RecordText {
 public:
  explicit RecordText(const store::FileDecl& decl);

  // The header: the fields in declaration order, then the memo column.
  CsvRow header() const;
  // A record (and its memo, or nullptr) as text values in header order.
  CsvRow encode(const void* record, const void* memo) const;

  // Binds a CSV header; an unknown or repeated column is an error (row 1).
  std::optional<TextError> bind(const CsvRow& header);
  // Fills record (and memo, when the file has one) from a data row of the
  // bound header: the record is cleared first (blanks, zeros).
  std::optional<TextError> decode(const CsvRow& row, size_t rowNumber, void* record,
                                  void* memo) const;

  const store::FileDecl& decl() const { return decl_; }

  // The width of a memo line slot of this file (50 for NOTES, 66 for LTEXT).
  uint32_t memoLineWidth() const;

 private:
  const store::FileDecl& decl_;
  // For each bound column: index of the field, -1 memo, -2 ignored (RECNO).
  std::vector<int> columns_;
};

// Input text as a message may show it on a terminal: control characters
// (C0, DEL, C1), bytes that are not UTF-8 and the marks that turn text
// around are written as escapes (\x1B, \u202E), never raw; newlines stay when
// keepNewlines.  Text of more than `max` characters is cut there, with
// "... (N characters)" after it.
std::string shown(std::string_view text, size_t max = std::string_view::npos, bool keepNewlines = false);
// A value quoted in a message: shown, and at most 40 characters of it.
std::string quotedValue(std::string_view value);

// Where text first is not UTF-8: its line and column (from 1; the column
// counts characters) and what is wrong: an overlong form (the bytes C0 AF
// for "/"), a surrogate, a value past U+10FFFF, a character cut short, a
// byte that starts none.  Nothing when the whole text is UTF-8.
struct Utf8Fault {
  size_t line = 0, column = 0;
  std::string reason;
};
std::optional<Utf8Fault> firstBrokenUtf8(std::string_view text);
// The same for a stream read to its end in pieces (a file of any size).
std::optional<Utf8Fault> firstBrokenUtf8(std::istream& in);

// Text to CP437 bytes for one value, a character the code page lacks as its
// plain equivalent (cp437::forFiles); on failure the reason.
std::optional<std::string> toCp437(std::string_view utf8, std::string* reason);

}  // namespace kivo::data
