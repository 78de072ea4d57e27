#include "main/tagwrites.h"

#include "runtime/base/error.h"

namespace kivo {

namespace {

// 1234567 as "1,234,567".
std::string grouped(long n) {
  std::string s = std::to_string(n);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(size_t(i), ",");
  return s;
}

// What the user is told of a disk error: its system message ("No space
// left on device") after the file and the call it names; any other error
// as it reads.
std::string reasonOf(const std::string& error) {
  const std::string disk = "DISK ERROR: ";
  if (error.rfind(disk, 0) != 0) return error;
  const size_t at = error.rfind(": ");
  return at == std::string::npos ? error : error.substr(at + 2);
}

}  // namespace

TagWrites::TagWrites(Runtime& rt, store::File& f) : rt_(rt), f_(f) { f_.stream(); }

// Reached without finish() only while the program ends (Esc at a STOP): a
// fault of this FLUSH then must not throw out of a destructor, which would
// abort the program instead of ending it.
TagWrites::~TagWrites() {
  if (finished_) return;
  try {
    f_.flush();
  } catch (...) {
  }
}

TagWrites::Result TagWrites::put() {
  if (!refused_.empty()) {
    ++skipped_;
    return Refused;
  }
  f_.put();
  if (ERRORCODE() == 0) return Written;
  // The group this write belonged to was taken back (this write with it):
  // the store counts those.
  if (f_.undone() > 0) {
    refused_ = ERROR();
    return Refused;
  }
  return Failed;
}

void TagWrites::finish() {
  finished_ = true;
  f_.flush();
  if (refused_.empty() && ERRORCODE() != 0) refused_ = ERROR();
  if (refused_.empty()) return;
  const long n = f_.undone() + skipped_;
  rt_.STOP(grouped(n) + (n == 1 ? " tag was" : " tags were") + " not changed: " + reasonOf(refused_), refused_);
}

}  // namespace kivo
