#include "tools/kivodb/csvfiles.h"

#include <cctype>
#include <sstream>

#include "runtime/store/ondisk.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using data::CsvRow;
using store::FileDecl;

std::string keyLabel(const FileDecl& d, const store::KeyDecl& k) {
  std::string s = k.name + " (";
  for (size_t i = 0; i < k.components.size(); ++i)
    s += (i ? "+" : "") + d.fields[size_t(k.components[i])].name;
  return s + ")";
}

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// A member's tag is stored in capitals ("t" becomes "T"): the tag key
// ignores case, so a small letter sorts among the tagged, and the programs
// read a tag "T" in either case, but a file should hold one spelling.
void capitalTag(const FileDecl& d, uint8_t* rec) {
  if (d.name != "MNAMES") return;
  for (const auto& f : d.fields)
    if (f.name == "TAG")
      for (uint32_t i = 0; i < f.width; ++i) rec[f.offset + i] = uint8_t(std::toupper(rec[f.offset + i]));
}

}  // namespace

namespace {

// Text that is not UTF-8 is refused where it is, before any of it is read
// as values: an overlong "/" must not pass as one.
void refuseBrokenUtf8(const std::optional<data::Utf8Fault>& bad, const std::string& source) {
  if (bad)
    fail(source + ": line " + std::to_string(bad->line) + ", column " + std::to_string(bad->column) +
         ": not UTF-8 text: " + bad->reason);
}

}  // namespace

CsvRecords::CsvRecords(const FileDecl& d, const fs::path& file)
    : d_(d), source_(file.string()), file_(file, std::ios::binary), text_(d) {
  if (!file_) fail("cannot read " + source_);
  // The whole file is looked at first, then read again from its start.
  refuseBrokenUtf8(data::firstBrokenUtf8(file_), source_);
  if (file_.bad()) fail("cannot read " + source_);
  file_.clear();
  file_.seekg(0);
  reader_ = std::make_unique<data::CsvReader>(file_);
  start();
}

CsvRecords::CsvRecords(const FileDecl& d, std::string_view text, const std::string& source)
    : d_(d), source_(source), text_(d) {
  refuseBrokenUtf8(data::firstBrokenUtf8(text), source_);
  reader_ = std::make_unique<data::CsvReader>(text);
  start();
}

void CsvRecords::start() {
  std::string err;
  if (!reader_->next(fields_, &err)) {
    if (reader_->failed()) fail(source_ + ": " + err);
    fail(source_ + ": the file is empty: no header row names the fields");
  }
  row_ = 1;
  if (fields_.empty()) fail(source_ + ": row 1 is empty: it must be the header row naming the fields");
  if (auto e = text_.bind(fields_)) fail(source_ + ": " + e->message());
  columns_ = fields_.size();
}

bool CsvRecords::next(uint8_t* rec, uint8_t* memo) {
  std::string err;
  size_t emptyAt = 0;  // the first of the empty lines just read
  for (;;) {
    if (!reader_->next(fields_, &err)) {
      if (reader_->failed()) fail(source_ + ": " + err);
      return false;  // empty lines at the end are none between records
    }
    ++row_;
    // An empty line is no record.  In a file of one column it could as well
    // be a record with an empty value (written ""), so it is refused there
    // rather than guessed at: the records after it keep their places.
    if (fields_.empty()) {
      if (!emptyAt) emptyAt = row_;
      continue;
    }
    if (emptyAt && columns_ == 1)
      fail(source_ + ": row " + std::to_string(emptyAt) +
           ": an empty line between records; a record with an empty value is written \"\"");
    std::vector<uint8_t> noMemo;
    if (!memo && d_.memoSize) {
      noMemo.resize(d_.memoSize);
      memo = noMemo.data();
    }
    if (auto e = text_.decode(fields_, row_, rec, memo)) fail(source_ + ": " + e->message());
    capitalTag(d_, rec);
    return true;
  }
}

Decoded decodeCsv(const FileDecl& d, const std::string& text, const std::string& source) {
  Decoded out;
  CsvRecords rows(d, text, source);
  std::vector<uint8_t> rec(d.recordSize), memo(d.memoSize);
  while (rows.next(rec.data(), memo.data())) {
    out.recs.push_back(rec);
    out.memos.push_back(memo);
    out.rowNumbers.push_back(rows.row());
  }
  return out;
}

size_t loadCsvInBulk(Opened& o, bool fresh, CsvRecords& rows, const std::string& source) {
  const BulkAdded added = addInBulk(o, fresh, [&]() -> size_t {
    if (!rows.next(o.rec.data(), o.memo.empty() ? nullptr : o.memo.data())) return 0;
    return rows.row();
  });
  if (const auto& dup = added.duplicate)
    fail(source + ": row " + std::to_string(dup->item) + ", " + keyLabel(o.decl, *dup->key) +
         ": duplicate key, the same as " +
         (dup->sameAsItem ? "row " + std::to_string(dup->sameAsItem)
                          : "record " + std::to_string(dup->sameAsRecord) + " of " + o.decl.name));
  return added.count;
}

}  // namespace kivo::kivodb
