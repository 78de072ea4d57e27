// The roster import's plan as the records of the data files, and what it is
// planned from: the roster files and the reference tables of the shipped CSV.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/kivodb/roster.h"

namespace kivo::kivodb {

// Records of type T from their bytes, and back.
template <typename T>
std::vector<T> asRecords(const std::vector<std::vector<uint8_t>>& raw) {
  std::vector<T> out(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) std::memcpy(&out[i], raw[i].data(), sizeof(T));
  return out;
}

template <typename T>
std::vector<std::vector<uint8_t>> asBytes(const std::vector<T>& recs) {
  std::vector<std::vector<uint8_t>> out;
  for (const T& r : recs) {
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    out.emplace_back(p, p + sizeof(T));
  }
  return out;
}

// The plan's member records and their memos as bytes.
void memberBytes(const ImportPlan& plan, std::vector<std::vector<uint8_t>>& recs,
                 std::vector<std::vector<uint8_t>>& memos);

// The roster of the three files named by a[from], a[from + 1], a[from + 2];
// one not read fails with its file and line.
Roster loadRoster(const std::vector<std::string>& a, size_t from);

// The reference tables of the CSV files in data (a missing one is empty).
Reference referenceFromCsv(const std::filesystem::path& data);

}  // namespace kivo::kivodb
