/*
 * Splits CSV into rows with a one-character look-ahead, over either a whole text or a stream taken
 * in pieces of kChunk bytes. next() draws its characters from peek() and get(), which call fill()
 * when the current piece is used up, so a field or a quoted pair may run across pieces. The first
 * error sticks: fail() sets failed_, and later calls of next() return false at once.
 */
#include "shared/data/csvreader.h"

namespace kivo::data {

namespace {
constexpr size_t kChunk = 1 << 16;
}

CsvReader::CsvReader(std::string_view text) : buf_(text) {}
CsvReader::CsvReader(std::istream& in) : in_(&in) {}

// Replaces the piece, so it may run only when at_ has reached the end of buf_. A reader over text
// in memory has no stream and ends here.
bool CsvReader::fill() {
  if (!in_ || !*in_) return false;
  chunk_.resize(kChunk);
  in_->read(chunk_.data(), std::streamsize(kChunk));
  chunk_.resize(size_t(in_->gcount()));
  buf_ = chunk_;
  at_ = 0;
  return !chunk_.empty();
}

bool CsvReader::fail(std::string* error, const std::string& text) {
  failed_ = true;
  if (error) *error = text;
  return false;
}

bool CsvReader::next(CsvRow& row, std::string* error) {
  row.clear();
  if (failed_) return false;
  if (!started_) {
    started_ = true;
    // The byte-order mark: three bytes that may straddle a piece's end.
    static const char kMark[] = "\xEF\xBB\xBF";
    // With one character of look-ahead the bytes can't be put back, so they are kept here in case
    // the mark is incomplete.
    std::string seen;
    while (seen.size() < 3 && peek() == uint8_t(kMark[seen.size()])) seen += char(get());
    if (seen.size() != 3 && !seen.empty()) {
      // Not a mark after all: the bytes read are the first field's start.
      row.emplace_back(seen);
    }
  }
  if (row.empty() && peek() < 0) {
    if (in_ && in_->bad()) return fail(error, "cannot read the file");
    return false;
  }
  // An unclosed quote is reported at the line where its row began, since line_ has by then run on
  // to the end of the text.
  const size_t rowLine = line_;
  std::string field = row.empty() ? std::string() : std::move(row.back());
  if (!row.empty()) row.pop_back();
  bool quoted = false;
  for (;;) {
    if (field.empty() && peek() == '"') {
      quoted = true;
      get();
      for (;;) {
        int c = get();
        if (c < 0) return fail(error, "line " + std::to_string(rowLine) + ": quoted field not closed");
        if (c == '"') {
          // A doubled quote stands for one: "a""b" gives a"b.
          if (peek() != '"') break;
          get();
          field += '"';
        } else {
          if (c == '\n') ++line_;
          field += char(c);
        }
      }
      int c = peek();
      if (c >= 0 && c != ',' && c != '\n' && c != '\r')
        return fail(error, "line " + std::to_string(line_) + ": text after a closing quote");
    } else {
      for (int c = peek(); c >= 0 && c != ',' && c != '\n' && c != '\r'; c = peek()) {
        if (c == '"') return fail(error, "line " + std::to_string(line_) + ": quote inside an unquoted field");
        field += char(get());
      }
    }
    row.push_back(std::move(field));
    field.clear();
    // A comma always promises another field, so "a," is a row of two, the second empty.
    if (peek() == ',') {
      get();
      continue;
    }
    break;
  }
  if (peek() == '\r') get();
  if (peek() == '\n') {
    get();
    ++line_;
  }
  // A failed read looks like the end of the text to peek(), so a row cut short by it is refused
  // here.
  if (in_ && in_->bad()) return fail(error, "cannot read the file");
  // An empty line is a row of no fields; "" is a row of one empty field.
  if (row.size() == 1 && row[0].empty() && !quoted) row.clear();
  return true;
}

}  // namespace kivo::data
