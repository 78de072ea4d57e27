/*
 * Converts fixed-layout records to CSV text and back, and words the reason when a text cannot be
 * taken. On the way out, encode turns a record into UTF-8 values in header order and csvLine
 * quotes them into a line. On the way in, parseCsv splits the text, bind maps the header onto
 * columns_, and decode uses that map to place the values of a row, so a file with its own column
 * order needs a successful bind first. Text fields and memo lines pass through toCp437, and
 * messages show input through shown or quotedValue, which escape what a terminal would act on.
 */
#include "shared/data/textform.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

#include "runtime/base/cp437.h"
#include "shared/data/records.h"

namespace kivo::data {

// After a failure, rows still holds the rows read before the fault, so the result must be checked
// before they are used.
bool parseCsv(std::string_view text, std::vector<CsvRow>& rows, std::string* error) {
  rows.clear();
  CsvReader reader(text);
  for (CsvRow row; reader.next(row, error);) rows.push_back(std::move(row));
  return !reader.failed();
}

std::string csvLine(const CsvRow& fields) {
  // A lone empty value is written "", so that it is not read as an empty line.
  if (fields.size() == 1 && fields[0].empty()) return "\"\"\r\n";
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    // A blank at either end is quoted too, although the separators do not need it, to mark it as
    // part of the value. Inside quotes a quote is doubled: a"b is written "a""b".
    bool quote = f.find_first_of(",\"\r\n") != std::string::npos ||
                 (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

// Without a field, as for a row with the wrong number of values, only the row is named: "row 3:
// reason".
std::string TextError::message() const {
  std::string m = "row " + std::to_string(row);
  if (!field.empty()) m += ", " + field;
  return m + ": " + reason;
}

namespace {

// Characters a terminal acts on or that turn the text around.
bool unsafe(char32_t u) {
  // The ranges are the C0 controls, DEL with C1, the line and paragraph separators, the direction
  // marks, embeddings and overrides, the isolates, and the byte order mark. Newline falls in the
  // first range, so a caller that wants to keep it must test for it before calling this.
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || (u >= 0x200E && u <= 0x200F) ||
         (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

}  // namespace

// The limit counts characters of the input, not of the output: an ESC counts as one although its
// escape \x1B takes four places.
std::string shown(std::string_view text, size_t max, bool keepNewlines) {
  std::string out;
  size_t chars = 0, i = 0;
  for (; i < text.size() && chars < max; ++chars) {
    size_t len = 1;
    const char32_t u = cp437::utf8At(text, i, &len);
    char buf[16];
    // A U+FFFD of length 1 marks a byte that could not be decoded. A genuine U+FFFD in the text is
    // three bytes long, so it is not escaped here.
    if (u == 0xFFFD && len == 1 && uint8_t(text[i]) >= 0x80) {
      std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(uint8_t(text[i])));
      out += buf;
    } else if (u == '\n' && keepNewlines) {
      out += '\n';
    } else if (unsafe(u)) {
      std::snprintf(buf, sizeof buf, u < 0x80 ? "\\x%02X" : "\\u%04X", unsigned(u));
      out += buf;
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  if (i < text.size()) {
    // The walk goes on past the cut only to count: 50 characters with a limit of 40 give the first
    // 40 and then "... (50 characters)".
    size_t total = chars;
    for (size_t len = 1; i < text.size(); i += len, ++total) cp437::utf8At(text, i, &len);
    out += "... (" + std::to_string(total) + " characters)";
  }
  return out;
}

std::string quotedValue(std::string_view value) { return "\"" + shown(value, 40) + "\""; }

namespace {

// Why the bytes at s[i] are no UTF-8 character (cp437::utf8At refused them).
std::string whyNotUtf8(std::string_view s, size_t i) {
  const uint8_t c = uint8_t(s[i]);
  // The high bits of the lead byte give the length: 110 is 2 bytes, 1110 is 3, 11110 is 4.
  // Continuation bytes and F8 to FF match none and leave 0.
  const size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  char buf[8];
  std::string bytes;
  auto hex = [&](size_t at) {
    std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(uint8_t(s[at])));
    return std::string(buf);
  };
  if (n == 0) return "the byte " + hex(i) + " starts no character";
  // The mask drops the length bits of the lead byte and keeps its payload: 1F for two bytes, 0F
  // for three, 07 for four.
  char32_t u = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if (i + k >= s.size() || (uint8_t(s[i + k]) & 0xC0) != 0x80)
      return "the character that " + hex(i) + " begins is cut short";
    // Six payload bits are added per byte. For C0 AF, u starts at 0 and becomes 2F, which is "/",
    // so the text reports an overlong form of it.
    u = (u << 6) | (uint8_t(s[i + k]) & 0x3F);
  }
  // This must come before buf is filled with the code point, because hex writes into the same
  // buffer.
  for (size_t k = 0; k < n; ++k) bytes += hex(i + k);
  std::snprintf(buf, sizeof buf, "%04X", unsigned(u));
  // The tests work by elimination: the bytes are complete and were refused, so a value that is
  // neither a surrogate nor too large can only be overlong.
  if (u >= 0xD800 && u <= 0xDFFF) return bytes + " is a surrogate (U+" + buf + "), which is no character";
  if (u > 0x10FFFF) return bytes + " is past U+10FFFF, the last character";
  std::string meant;
  cp437::appendUtf8(meant, u);
  return bytes + " is an overlong form of " + (u >= 0x20 && u < 0x7F ? "\"" + meant + "\"" : "U+" + std::string(buf)) +
         " (UTF-8 allows only the shortest)";
}

// The first fault in text, counting lines and columns on from *line and
// *column, which are left where the text ends.
std::optional<Utf8Fault> brokenIn(std::string_view text, size_t* line, size_t* column) {
  for (size_t i = 0, len = 1; i < text.size(); i += len, ++*column) {
    const char32_t u = cp437::utf8At(text, i, &len);
    if (u == 0xFFFD && len == 1) return Utf8Fault{*line, *column, whyNotUtf8(text, i)};
    // The column goes to 0 because the loop step then raises it to 1 for the first character of
    // the new line.
    if (u == '\n') ++*line, *column = 0;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Utf8Fault> firstBrokenUtf8(std::string_view text) {
  size_t line = 1, column = 1;
  return brokenIn(text, &line, &column);
}

// Line and column run on across the pieces, so a position counts from the start of the stream and
// not of the piece.
std::optional<Utf8Fault> firstBrokenUtf8(std::istream& in) {
  constexpr size_t kPiece = 1 << 16;
  size_t line = 1, column = 1;
  std::string piece, carry;
  for (;;) {
    piece.swap(carry);
    carry.clear();
    // The bytes held back from the last piece stand at the front, and the new ones are read in
    // behind them.
    const size_t had = piece.size();
    piece.resize(had + kPiece);
    in.read(piece.data() + had, std::streamsize(kPiece));
    piece.resize(had + size_t(in.gcount()));
    // A short read sets the stream's fail state, which marks the last piece. Nothing is held back
    // from it, so a character that the end of the stream cuts off is reported.
    const bool end = !in;
    if (!end) {
      // A character may go on in the next piece: the bytes from the last
      // one that can start a character wait for it there.
      for (size_t k = 1; k <= 4 && k <= piece.size(); ++k)
        if ((uint8_t(piece[piece.size() - k]) & 0xC0) != 0x80) {
          // If a piece ends in E2 82, the search passes 82, stops at E2 and carries both bytes
          // over. A complete last character is carried too, which only delays its check. Four
          // continuation bytes in a row hold nothing back, but they are a fault that brokenIn
          // finds in this piece.
          carry.assign(piece, piece.size() - k, k);
          piece.resize(piece.size() - k);
          break;
        }
    }
    if (auto f = brokenIn(piece, &line, &column)) return f;
    if (end) return std::nullopt;
  }
}

// The reason may be null when the caller only needs to know whether the text converts.
std::optional<std::string> toCp437(std::string_view utf8, std::string* reason) {
  char32_t bad = 0;
  auto r = cp437::plainFromUtf8(utf8, cp437::Source::Text, &bad);  // ’ as ', – as -, € as EUR
  if (r) return r;
  if (reason) {
    if (bad == 0xFFFD) {
      *reason = "not valid UTF-8 text";
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "U+%04X", unsigned(bad));
      std::string ch;
      // A control or direction mark is named by its code alone, so that the message itself does
      // not carry it to the terminal.
      if (!unsafe(bad)) cp437::appendUtf8(ch, bad), ch += ' ';
      *reason = "the character " + ch + "(" + buf + ") is not in the PC character set";
    }
  }
  return std::nullopt;
}

namespace {

std::string clipBlanks(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

template <typename T>
T loadInt(const uint8_t* p) {
  // The bytes are copied because a field may start at any offset in the record, and reading
  // through a cast pointer would need an aligned address.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A number as the text form writes it: digits after an optional sign, with
// nothing around them (" 5", "+-5", "5-" are no numbers); the empty value is
// 0.  *blanks tells a value that would be a number without its blanks.
bool parseInt(std::string_view s, int64_t lo, int64_t hi, int64_t& out, bool* blanks = nullptr) {
  // The empty value is taken as 0 before the range is looked at.
  if (s.empty()) {
    out = 0;
    return true;
  }
  std::string_view digits = s;
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    const size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
    int64_t unused;
    // The trimmed text is parsed again without a blanks pointer, so this goes only one level deep.
    // " 5" sets the flag, while " 300" for a byte does not, since 300 would be refused without its
    // blank as well.
    if (blanks) *blanks = from != std::string_view::npos && (from > 0 || to + 1 < s.size()) &&
                          parseInt(s.substr(from, to + 1 - from), lo, hi, unused);
    return false;
  }
  // from_chars accepts a minus sign but not a plus, so the plus is dropped first. Digits too many
  // for 64 bits come back as an error in ec, and out is written only on success.
  if (s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// The declaration is kept by reference and must outlive this object. The columns start in the
// order of header(), so rows in that order can be decoded without a bind.
RecordText::RecordText(const store::FileDecl& decl) : decl_(decl) {
  for (size_t i = 0; i < decl.fields.size(); ++i) columns_.push_back(int(i));
  if (decl.memoSize) columns_.push_back(-1);
}

uint32_t RecordText::memoLineWidth() const {
  if (decl_.memoName == "NOTES") return 50;
  if (decl_.memoName == "LTEXT") return 66;
  // A memo with another name is a single line as wide as the whole memo.
  return decl_.memoSize;
}

CsvRow RecordText::header() const {
  CsvRow h;
  for (const auto& f : decl_.fields) h.push_back(f.name);
  if (decl_.memoSize) h.push_back(decl_.memoName);
  return h;
}

// The order follows the declaration and not columns_, so a bind does not change what is written.
CsvRow RecordText::encode(const void* record, const void* memo) const {
  const auto* rec = static_cast<const uint8_t*>(record);
  CsvRow out;
  for (const auto& f : decl_.fields) {
    const uint8_t* p = rec + f.offset;
    switch (f.type) {
      case store::FieldType::String:
        out.push_back(cp437::toUtf8(clipBlanks({reinterpret_cast<const char*>(p), f.width})));
        break;
      case store::FieldType::Byte: out.push_back(std::to_string(unsigned(*p))); break;
      case store::FieldType::Short: out.push_back(std::to_string(loadInt<int16_t>(p))); break;
      case store::FieldType::Long: out.push_back(std::to_string(loadInt<int32_t>(p))); break;
      case store::FieldType::LongArray: {
        std::string s;
        for (uint32_t k = 0; k < f.width / 4; ++k) {
          if (k) s += ';';
          s += std::to_string(loadInt<int32_t>(p + 4 * k));
        }
        out.push_back(s);
        break;
      }
    }
  }
  if (decl_.memoSize) {
    const uint32_t w = memoLineWidth();
    const char* m = static_cast<const char*>(memo);
    std::vector<std::string> lines;
    // A null memo yields no lines and so an empty value. Only trailing empty lines are dropped: an
    // empty one between A and C stays, as "A||C", so that C returns to its own slot.
    for (uint32_t off = 0; m && off < decl_.memoSize; off += w)
      lines.push_back(clipBlanks({m + off, std::min(w, decl_.memoSize - off)}));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) s += '|';
      s += cp437::toUtf8(lines[i]);
    }
    out.push_back(s);
  }
  return out;
}

// On an error columns_ holds only the columns before the faulty one, so decode must not be called
// until a bind succeeds.
std::optional<TextError> RecordText::bind(const CsvRow& header) {
  columns_.clear();
  // The extra last slot stands for the memo, whose index -1 cannot be used directly.
  std::vector<bool> seen(decl_.fields.size() + 1, false);
  for (const std::string& raw : header) {
    std::string name = clipBlanks(raw);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    std::string up;
    // The name is raised to upper case before it is compared, so "lname" finds a field declared as
    // LNAME.
    for (char c : name) up += char(cp437::upper(uint8_t(c)));
    int idx = -3;
    if (up == "RECNO") {
      idx = -2;
    } else if (decl_.memoSize && up == decl_.memoName) {
      idx = -1;
    } else {
      for (size_t i = 0; i < decl_.fields.size(); ++i)
        if (decl_.fields[i].name == up) idx = int(i);
    }
    if (idx == -3)
      return TextError{1, shown(name, 40), "no such field in " + decl_.name};
    if (idx != -2) {
      size_t slot = idx == -1 ? decl_.fields.size() : size_t(idx);
      if (seen[slot]) return TextError{1, shown(name, 40), "column given twice"};
      seen[slot] = true;
    }
    columns_.push_back(idx);
  }
  return std::nullopt;
}

// The record is cleared first and filled value by value, so after an error it can hold part of the
// row and must not be stored.
std::optional<TextError> RecordText::decode(const CsvRow& row, size_t rowNumber, void* record,
                                            void* memo) const {
  auto* rec = static_cast<uint8_t*>(record);
  // Cleared record: strings blank, numbers zero.
  std::memset(rec, 0, decl_.recordSize);
  for (const auto& f : decl_.fields)
    if (f.type == store::FieldType::String) std::memset(rec + f.offset, ' ', f.width);
  if (memo && decl_.memoSize) std::memset(memo, ' ', decl_.memoSize);

  if (row.size() > columns_.size())
    return TextError{rowNumber, "", "more values (" + std::to_string(row.size()) +
                                        ") than header columns (" +
                                        std::to_string(columns_.size()) + ")"};
  // A row cut short (as the last row of a file that stops mid-row) would
  // store a partial record.
  if (row.size() < columns_.size())
    return TextError{rowNumber, "", "fewer values (" + std::to_string(row.size()) +
                                        ") than header columns (" +
                                        std::to_string(columns_.size()) + "): the row is cut short"};
  for (size_t c = 0; c < row.size(); ++c) {
    const int idx = columns_[c];
    const std::string& v = row[c];
    if (idx == -2) continue;
    if (idx == -1) {
      const uint32_t w = memoLineWidth();
      // The width is not zero here, because a memo column is bound only when memoSize is set.
      const uint32_t slots = decl_.memoSize / w;
      char* m = static_cast<char*>(memo);
      size_t start = 0, line = 0;
      if (v.empty()) continue;
      for (;;) {
        size_t bar = v.find('|', start);
        std::string_view part(v.data() + start, (bar == std::string::npos ? v.size() : bar) - start);
        std::string why;
        auto bytes = toCp437(part, &why);
        if (!bytes) return TextError{rowNumber, decl_.memoName, "line " + std::to_string(line + 1) + ": " + why};
        // This test comes before the copy and keeps line * w within the memo.
        if (line >= slots)
          return TextError{rowNumber, decl_.memoName,
                           "more than " + std::to_string(slots) + " lines"};
        // The length is measured after conversion, as that is what fills the slot: a € written as
        // EUR takes three places.
        if (bytes->size() > w)
          return TextError{rowNumber, decl_.memoName,
                           "line " + std::to_string(line + 1) + " is " +
                               std::to_string(bytes->size()) + " characters, longer than its " +
                               std::to_string(w)};
        // Without a memo buffer the lines are still checked, but nothing is stored. A shorter line
        // leaves the rest of its slot blank from the clearing above.
        if (m) std::memcpy(m + line * w, bytes->data(), bytes->size());
        ++line;
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      continue;
    }
    const store::FieldDecl& f = decl_.fields[size_t(idx)];
    uint8_t* p = rec + f.offset;
    std::string why;
    switch (f.type) {
      case store::FieldType::String: {
        auto bytes = toCp437(v, &why);
        if (!bytes) return TextError{rowNumber, f.name, why};
        if (bytes->size() > f.width)
          return TextError{rowNumber, f.name,
                           quotedValue(v) + " is " + std::to_string(bytes->size()) +
                               " characters, longer than its " + std::to_string(f.width)};
        std::memcpy(p, bytes->data(), bytes->size());
        break;
      }
      case store::FieldType::Byte:
      case store::FieldType::Short:
      case store::FieldType::Long: {
        int64_t lo = 0, hi = 255;
        if (f.type == store::FieldType::Short) lo = -32768, hi = 32767;
        if (f.type == store::FieldType::Long)
          lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
        int64_t x;
        bool blanks = false;
        if (!parseInt(v, lo, hi, x, &blanks))
          return TextError{rowNumber, f.name,
                           quotedValue(v) + " is not a whole number from " + std::to_string(lo) +
                               " to " + std::to_string(hi) + (blanks ? " (it has blanks around it)" : "")};
        // The range was checked by parseInt, so these narrowing casts lose nothing.
        if (f.type == store::FieldType::Byte) *p = uint8_t(x);
        if (f.type == store::FieldType::Short) { int16_t s = int16_t(x); std::memcpy(p, &s, 2); }
        if (f.type == store::FieldType::Long) { int32_t l = int32_t(x); std::memcpy(p, &l, 4); }
        break;
      }
      case store::FieldType::LongArray: {
        // All n values, each a number (an empty value is 0 for all of them).
        const uint32_t count = f.width / 4;
        if (v.empty()) break;
        size_t start = 0;
        uint32_t k = 0;
        bool blanks = false;
        for (;;) {
          size_t semi = v.find(';', start);
          std::string_view part(v.data() + start, (semi == std::string::npos ? v.size() : semi) - start);
          int64_t x;
          // An empty part is refused here because parseInt would take it as 0, and "1;;3" would
          // then pass as three numbers.
          if (k >= count || part.empty() ||
              !parseInt(part, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), x, &blanks))
            break;
          int32_t l = int32_t(x);
          std::memcpy(p + 4 * k, &l, 4);
          ++k;
          if (semi == std::string::npos) {
            start = std::string::npos;
            break;
          }
          start = semi + 1;
        }
        // A start of npos means that the last part was read without a fault. With three values
        // expected, "1;2" gets there but with k at 2, and "1;2;3;4" stops at the fourth part with
        // start at 6; both are refused.
        if (start != std::string::npos || k != count)
          return TextError{rowNumber, f.name,
                           quotedValue(v) + " is not " + std::to_string(count) + " whole numbers joined by ;" +
                               (blanks ? " (one has blanks around it)" : "")};
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace kivo::data
