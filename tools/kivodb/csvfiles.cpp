#include "tools/kivodb/csvfiles.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "runtime/store/ondisk.h"
#include "shared/data/textform.h"

namespace kivo::kivodb {
namespace fs = std::filesystem;
using data::CsvRow;
using data::RecordText;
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

Decoded decodeCsv(const FileDecl& d, const std::string& text, const std::string& source) {
  // Text that is not UTF-8 is refused where it is, before any of it is read
  // as values: an overlong "/" must not pass as one.
  if (auto bad = data::firstBrokenUtf8(text))
    fail(source + ": line " + std::to_string(bad->line) + ", column " + std::to_string(bad->column) +
         ": not UTF-8 text: " + bad->reason);
  std::vector<CsvRow> rows;
  std::string err;
  if (!data::parseCsv(text, rows, &err)) fail(source + ": " + err);
  Decoded out;
  if (rows.empty()) fail(source + ": the file is empty: no header row names the fields");
  if (rows[0].empty()) fail(source + ": row 1 is empty: it must be the header row naming the fields");
  RecordText rt(d);
  if (auto e = rt.bind(rows[0])) fail(source + ": " + e->message());
  size_t last = rows.size();
  while (last > 1 && rows[last - 1].empty()) --last;
  for (size_t i = 1; i < last; ++i) {
    // An empty line is no record.  In a file of one column it could as well
    // be a record with an empty value (written ""), so it is refused there
    // rather than guessed at: the records after it keep their places.
    if (rows[i].empty()) {
      if (rows[0].size() == 1)
        fail(source + ": row " + std::to_string(i + 1) +
             ": an empty line between records; a record with an empty value is written \"\"");
      continue;
    }
    std::vector<uint8_t> rec(d.recordSize), memo(d.memoSize);
    if (auto e = rt.decode(rows[i], i + 1, rec.data(), memo.data())) fail(source + ": " + e->message());
    capitalTag(d, rec.data());
    out.recs.push_back(std::move(rec));
    out.memos.push_back(std::move(memo));
    out.rowNumbers.push_back(i + 1);
  }
  return out;
}

void checkUnique(const FileDecl& d, const Rows& existing, const Decoded& rows,
                 const std::string& source) {
  for (const auto& k : d.keys) {
    if (!k.unique) continue;
    std::map<std::string, std::string> seen;
    for (size_t i = 0; i < existing.recs.size(); ++i)
      seen.emplace(store::keyValue(d, k, existing.recs[i].data()),
                   "record " + std::to_string(existing.recnos[i]) + " of " + d.name);
    for (size_t i = 0; i < rows.recs.size(); ++i) {
      std::string v = store::keyValue(d, k, rows.recs[i].data());
      auto [it, fresh] = seen.emplace(v, "row " + std::to_string(rows.rowNumbers[i]));
      if (!fresh)
        fail(source + ": row " + std::to_string(rows.rowNumbers[i]) + ", " + keyLabel(d, k) +
             ": duplicate key, the same as " + it->second);
    }
  }
}

}  // namespace kivo::kivodb
