// A file's record buffer (with its memo) and current record, kept while
// another screen works on the same file and put back afterwards: the member
// form calls lists that read other members and memberships into the buffers
// it is editing, and its store must still find what was typed and the
// record it was opened on.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/store.h"

namespace kivo {

class KeepRecord {
 public:
  explicit KeepRecord(store::File& f)
      : f_(f),
        ptr_(f.pointer()),
        record_(bytes(f.record(), f.decl().recordSize)),
        memo_(bytes(f.memo(), f.memo() ? f.decl().memoSize : 0)) {}

  // The file's current record again (read by its number when another was
  // read meanwhile), then the buffers as they were.
  void restore() {
    if (f_.pointer() != ptr_) {
      f_.get(ptr_);  // 0: no current record, as before
      clearError();
    }
    std::memcpy(f_.record(), record_.data(), record_.size());
    if (!memo_.empty()) std::memcpy(f_.memo(), memo_.data(), memo_.size());
  }

 private:
  static std::vector<uint8_t> bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return p ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
  }
  store::File& f_;
  int32_t ptr_;
  std::vector<uint8_t> record_, memo_;
};

}  // namespace kivo
