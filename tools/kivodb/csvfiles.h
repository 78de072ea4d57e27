// Records read from CSV (the text form of a data file) and the unique keys
// they must keep.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/store/store.h"
#include "tools/kivodb/datafiles.h"

namespace kivo::kivodb {

// A key as the messages name it: "NAMEK (LNAME+FNAME)".
std::string keyLabel(const store::FileDecl& d, const store::KeyDecl& k);

// The whole of a file; one that cannot be read fails.
std::string readText(const std::filesystem::path& p);

// Parses a CSV of file d into records (and memos); any error fails with the
// file name, row, field and reason.
struct Decoded {
  std::vector<std::vector<uint8_t>> recs, memos;
  std::vector<size_t> rowNumbers;
};

Decoded decodeCsv(const store::FileDecl& d, const std::string& text, const std::string& source);

// Refuses the rows when they would duplicate a unique key, among themselves
// or with the records already in the file.
void checkUnique(const store::FileDecl& d, const Rows& existing, const Decoded& rows,
                 const std::string& source);

}  // namespace kivo::kivodb
