// A file's record buffer (with its memo) and current record, kept while
// another screen works on the same file and put back afterwards: a form
// that calls lists reading other records into the buffer it is editing
// (the member form and its committees and notes) must still store what was
// typed, over the record it was opened on (what other screens stored in
// that record meanwhile: Form::takeStoredChanges).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/store.h"

namespace kivo::ui {

class KeepRecord {
 public:
  explicit KeepRecord(store::File& f)
      : f_(f),
        ptr_(f.pointer()),
        record_(bytes(f.record(), f.decl().recordSize)),
        memo_(bytes(f.memo(), memoSize(f))) {}

  // The file's current record again (read by its number when another was
  // read meanwhile), then the buffers as they were.
  void restore() {
    if (f_.pointer() != ptr_) {
      f_.get(ptr_);  // 0: no current record, as before
      clearError();
    }
    put(record_, memo_);
  }

 private:
  static size_t memoSize(const store::File& f) { return f.memo() ? f.decl().memoSize : 0; }
  static std::vector<uint8_t> bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return p ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
  }
  void put(const std::vector<uint8_t>& record, const std::vector<uint8_t>& memo) {
    std::memcpy(f_.record(), record.data(), record.size());
    if (!memo.empty()) std::memcpy(f_.memo(), memo.data(), memo.size());
  }

  store::File& f_;
  int32_t ptr_;
  std::vector<uint8_t> record_, memo_;
};

}  // namespace kivo::ui
