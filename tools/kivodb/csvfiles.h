// Records read from CSV (the text form of a data file), row by row or all
// at once.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/store/store.h"
#include "shared/data/textform.h"
#include "tools/kivodb/datafiles.h"

namespace kivo::kivodb {

// A key as the messages name it: "NAMEK (LNAME+FNAME)".
std::string keyLabel(const store::FileDecl& d, const store::KeyDecl& k);

// The whole of a file; one that cannot be read fails.
std::string readText(const std::filesystem::path& p);

// The rows of a CSV of file d, one record at a time: a file of any size is
// read in a bounded amount of memory.  Any error fails with the file name,
// row, field and reason.
class CsvRecords {
 public:
  // Opens the file and binds its header row (a file that cannot be read,
  // an empty one, or a header naming an unknown field fails).
  CsvRecords(const store::FileDecl& d, const std::filesystem::path& file);
  // Over text in memory (which must outlive the reader); source names it.
  CsvRecords(const store::FileDecl& d, std::string_view text, const std::string& source);
  // The next record into rec (and memo, d.memoSize bytes, when the file has
  // one): true, or false after the last row.
  bool next(uint8_t* rec, uint8_t* memo);
  // The CSV row of the record last read (the header is row 1).
  size_t row() const { return row_; }

 private:
  void start();
  const store::FileDecl& d_;
  std::string source_;
  std::ifstream file_;
  std::unique_ptr<data::CsvReader> reader_;
  data::RecordText text_;
  data::CsvRow fields_;
  size_t row_ = 0;
  size_t columns_ = 0;  // of the header
};

// Every row of a CSV of file d as records (and memos): for the small tables
// read whole.
struct Decoded {
  std::vector<std::vector<uint8_t>> recs, memos;
  std::vector<size_t> rowNumbers;
};

Decoded decodeCsv(const store::FileDecl& d, const std::string& text, const std::string& source);

// Adds every row of the CSV to the open file o in one bulk write (fresh: the
// file made anew); a row that would duplicate a unique key, among the rows
// or with the records already in the file, is refused with both named.
// Returns the number of rows added.
size_t loadCsvInBulk(Opened& o, bool fresh, CsvRecords& rows, const std::string& source);

}  // namespace kivo::kivodb
