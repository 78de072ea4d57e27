// The records of one key value: those whose leading key components hold a
// given value (one committee's memberships under M2C2M.CCODEK, one member's
// under MCODEK, the main committees of one chamber under CNAMES.BODYK),
// compared as the key itself compares: strings without regard to case.
// Lists, counts and the statements that change or delete such records all
// walk them through this one class.
//
//   data::KeyRange memberships(k.M2C2M.MCODEK, code.view());
//   memberships.setBefore();
//   while (memberships.next()) { ... k.M2C ... }
//   if (ERRORCODE() != 0) ...  // a read failed (the end of the range is no error)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/store/store.h"

namespace kivo::data {

class KeyRange {
 public:
  // value: the bytes of the key's first components as they lie in the
  // record, end to end (a Str's view() for one string component).  It may
  // end inside a string component (the first two characters of a code);
  // a value longer than the key, or ending inside a number, is a mistake in
  // the program and throws std::logic_error.
  KeyRange(store::Key& key, std::string_view value);

  store::Key& key() const { return key_; }
  const std::string& value() const { return value_; }

  // Writes the value into the record buffer's components.
  void putValue() const;
  // SET(key,key) before the first record of the range (after the last, for
  // PREVIOUS): the buffer cleared to lowest (highest) values, then the value.
  void setBefore() const;
  void setAfter() const;
  // Whether the record in the buffer is one of the range.
  bool holds() const;
  // NEXT within the range: true with the next record of the range in the
  // buffer; false at the end of the range or of the file (error state
  // clear) or when the read failed (error state set).
  bool next() const;

  // The record numbers of the whole range in key order (a list to work
  // through while deleting or changing them), and how many there are.  The
  // buffer is cleared afterwards; the error state tells whether a read
  // failed on the way.
  std::vector<int32_t> records() const;
  int count() const { return int(records().size()); }
  // Deletes every record of the range (found first, so that the walk never
  // runs over records it deletes).  One that cannot be deleted (a full
  // disk) stays and the others are still deleted; then the result is false
  // with the error state of the first failure.  The buffer is cleared
  // afterwards.
  bool deleteAll() const;

 private:
  store::Key& key_;
  store::File& file_;
  std::string value_;
  std::string compared_;  // the value in the key's comparable form
  // The comparable form of the record in the buffer, made anew by each
  // holds() in the same place: a pass asks it of every record it reads.
  mutable std::vector<uint8_t> encoded_;
};

}  // namespace kivo::data
