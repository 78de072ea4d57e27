// Merging an edit of a record into the record as another process left it:
// field by field, so that two users who changed different fields of one
// record both keep their change.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/store/store.h"

namespace kivo::store {

namespace {

// The record's spans in offset order: each field, and each run of bytes
// that no field covers.
std::vector<std::pair<uint32_t, uint32_t>> spans(const FileDecl& d) {
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  for (const FieldDecl& f : d.fields) fields.push_back({f.offset, f.width});
  std::sort(fields.begin(), fields.end());
  std::vector<std::pair<uint32_t, uint32_t>> out;
  uint32_t at = 0;
  for (const auto& [off, width] : fields) {
    if (off > at) out.push_back({at, off - at});
    if (off + width > at) {
      const uint32_t from = std::max(off, at);
      out.push_back({from, off + width - from});
      at = off + width;
    }
  }
  if (at < d.recordSize) out.push_back({at, d.recordSize - at});
  return out;
}

// One span: the edit's bytes where it changed them; true on a clash.
bool mergeSpan(uint8_t* now, const uint8_t* edit, const uint8_t* base, uint32_t width) {
  if (std::memcmp(edit, base, width) == 0) return false;
  const bool clash = std::memcmp(now, base, width) != 0 && std::memcmp(now, edit, width) != 0;
  std::memcpy(now, edit, width);
  return clash;
}

}  // namespace

bool mergeEdit(const FileDecl& d, void* now, void* nowMemo, const void* edit, const void* editMemo,
               const void* base, const void* baseMemo) {
  auto* n = static_cast<uint8_t*>(now);
  const auto* e = static_cast<const uint8_t*>(edit);
  const auto* b = static_cast<const uint8_t*>(base);
  bool clash = false;
  for (const auto& [off, width] : spans(d)) clash |= mergeSpan(n + off, e + off, b + off, width);
  if (nowMemo && editMemo && baseMemo && d.memoSize)
    clash |= mergeSpan(static_cast<uint8_t*>(nowMemo), static_cast<const uint8_t*>(editMemo),
                       static_cast<const uint8_t*>(baseMemo), d.memoSize);
  return clash;
}

}  // namespace kivo::store
