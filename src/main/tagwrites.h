// The writes of a change of many tags at once (Alt-C in the tagging list,
// Alt-T and Alt-U in the committee lists), streamed between STREAM and
// FLUSH.  When the disk refuses a group of them (full, or a file that may
// not be written), the store takes that group back whole; from then on the
// members that were to change are only counted, and finish() tells in a
// STOP how many tags were not changed and why ("1,234 tags were not
// changed: No space left on device").  Enter goes on with the list, redrawn
// from the file as it stands; Esc ends the program, as at every STOP.
//
//   TagWrites w(k.rt, k.MNAMES.file);
//   ... for each member to change: set the tag; if (w.put() == TagWrites::Failed) STOP
//   w.finish();
#pragma once
#include <string>

#include "runtime/services/runtime.h"
#include "runtime/store/store.h"

namespace kivo {

class TagWrites {
 public:
  TagWrites(Runtime& rt, store::File& f);
  // FLUSH when finish() was not reached (a STOP that ends the program); a
  // fault there is not thrown on.
  ~TagWrites();
  TagWrites(const TagWrites&) = delete;
  TagWrites& operator=(const TagWrites&) = delete;

  enum Result { Written, Refused, Failed };
  // PUT of the member in the buffer.  Refused: the disk refused this write
  // or an earlier one, and it is counted among the tags not changed.
  // Failed: another error of the statement (ERROR() tells it).
  Result put();
  // FLUSH, and the STOP that tells the tags not changed, if any.
  void finish();

 private:
  Runtime& rt_;
  store::File& f_;
  std::string refused_;  // the error of the write the disk refused
  long skipped_ = 0;     // members that were to change after it
  bool finished_ = false;
};

}  // namespace kivo
