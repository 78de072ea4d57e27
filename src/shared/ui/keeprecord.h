// A file's record buffer (with its memo) and current record, kept while
// another screen works on the same file and put back afterwards: a form
// that calls lists reading other records into the buffer it is editing
// (the member form and its committees and notes) must still store what was
// typed, over the record it was opened on.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/store.h"

namespace kivo::ui {

class KeepRecord {
 public:
  // With `merge`, what the other screens wrote to the record meanwhile (the
  // committee lists tag members) is kept too, wherever the buffer still
  // holds what the file held when it was kept.
  explicit KeepRecord(store::File& f, bool merge = false)
      : f_(f),
        ptr_(f.pointer()),
        record_(bytes(f.record(), f.decl().recordSize)),
        memo_(bytes(f.memo(), memoSize(f))) {
    if (merge && ptr_ > 0) {
      f_.get(ptr_);
      if (ERRORCODE() == 0) {
        baseRecord_ = bytes(f_.record(), record_.size());
        baseMemo_ = bytes(f_.memo(), memo_.size());
      }
      clearError();
      put(record_, memo_);
    }
  }

  // The file's current record again (read by its number when another was
  // read meanwhile), then the buffers as they were; when merging, the bytes
  // that were not changed in the buffer come from the record as the file
  // has it now.
  void restore() {
    if (!baseRecord_.empty()) {
      f_.get(ptr_);
      if (ERRORCODE() == 0) {
        std::vector<uint8_t> now = bytes(f_.record(), record_.size()), nowMemo = bytes(f_.memo(), memo_.size());
        put(merged(record_, baseRecord_, now), merged(memo_, baseMemo_, nowMemo));
        return;
      }
      clearError();
    }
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
  // Each byte as the buffer had it where it differs from the base, else as now.
  static std::vector<uint8_t> merged(const std::vector<uint8_t>& mine, const std::vector<uint8_t>& base,
                                     std::vector<uint8_t> now) {
    for (size_t i = 0; i < mine.size() && i < base.size() && i < now.size(); ++i)
      if (mine[i] != base[i]) now[i] = mine[i];
    return now;
  }
  void put(const std::vector<uint8_t>& record, const std::vector<uint8_t>& memo) {
    std::memcpy(f_.record(), record.data(), record.size());
    if (!memo.empty()) std::memcpy(f_.memo(), memo.data(), memo.size());
  }

  store::File& f_;
  int32_t ptr_;
  std::vector<uint8_t> record_, memo_;
  std::vector<uint8_t> baseRecord_, baseMemo_;  // the record in the file when kept (merging)
};

}  // namespace kivo::ui
