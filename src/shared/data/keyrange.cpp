/*
 * Walks the records whose key starts with a given value. The constructor turns the value once into
 * the key's comparable form; setBefore() or setAfter() then places the file, and next() reads on
 * until holds() finds a record with another prefix. The walk uses the file's one record buffer and
 * the global error state, so a caller must not disturb the position between steps and must check
 * ERRORCODE() after next() gives false.
 */
#include "shared/data/keyrange.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/base/error.h"
#include "runtime/store/ondisk.h"

namespace kivo::data {

namespace {

// Copies value into the components of key kd in record rec, end to end.
void putComponents(const store::FileDecl& d, const store::KeyDecl& kd, const std::string& value, void* rec) {
  auto* r = static_cast<uint8_t*>(rec);
  size_t at = 0;
  for (int c : kd.components) {
    if (at >= value.size()) break;
    const auto& fd = d.fields[size_t(c)];
    const size_t n = std::min<size_t>(fd.width, value.size() - at);
    std::memcpy(r + fd.offset, value.data() + at, n);
    at += n;
  }
}

}  // namespace

// Counts the components the value fills and the bytes left over in a last, partly filled string.
// Six bytes for M2C2M's MCODEK (MCODE and CCODE, four bytes each) give whole = 1 and partial = 2,
// so the prefix is the encoded MCODE and two bytes of CCODE.
KeyRange::KeyRange(store::Key& key, std::string_view value) : key_(key), file_(key.file()), value_(value) {
  const store::FileDecl& d = file_.decl();
  const store::KeyDecl& kd = key_.decl();
  // The comparable form keeps each string byte in its place and turns whole
  // numbers only: so the value's own bytes, put into a record and encoded,
  // give the range's comparable prefix.
  size_t whole = 0, at = 0, partial = 0;
  for (int c : kd.components) {
    if (at >= value_.size()) break;
    const auto& fd = d.fields[size_t(c)];
    if (value_.size() - at >= fd.width) {
      ++whole;
      at += fd.width;
      continue;
    }
    if (fd.type != store::FieldType::String)
      throw std::logic_error("key range of " + d.name + "." + kd.name + " ends inside the number " + fd.name);
    partial = value_.size() - at;
    at = value_.size();
  }
  if (at != value_.size())
    throw std::logic_error("key range of " + d.name + "." + kd.name + " is longer than the key");
  // The bytes the value doesn't reach stay zero; substr cuts their encoded form off again.
  std::string rec(d.recordSize, '\0');
  putComponents(d, kd, value_, rec.data());
  compared_ = store::keyValue(d, kd, rec.data()).substr(0, store::keyValueLength(d, kd, whole) + partial);
  encoded_.resize(store::keyValueLength(d, kd));
}

void KeyRange::putValue() const { putComponents(file_.decl(), key_.decl(), value_, file_.record()); }

// The value must go in after the clear, which would otherwise wipe it.
void KeyRange::setBefore() const {
  file_.clear(store::Fill::Lowest);
  putValue();
  file_.setAt(key_);
}

void KeyRange::setAfter() const {
  file_.clear(store::Fill::Highest);
  putValue();
  file_.setAt(key_);
}

// Compares only as many bytes as the prefix has, so the later components may hold anything.
bool KeyRange::holds() const {
  store::encodeKeyValue(file_.decl(), key_.decl(), file_.record(), encoded_.data());
  return std::memcmp(encoded_.data(), compared_.data(), compared_.size()) == 0;
}

bool KeyRange::next() const {
  file_.next();
  // Cleared so that an error left after the walk means a failed read.
  if (ERRORCODE() == kRecordNotAvailable) {  // the end of the file
    clearError();
    return false;
  }
  return ERRORCODE() == 0 && holds();
}

std::vector<int32_t> KeyRange::records() const {
  std::vector<int32_t> found;
  setBefore();
  if (ERRORCODE() == 0)
    while (next()) found.push_back(file_.pointer());
  // Kept aside before the buffer is cleared and set again after, so that a failed read still
  // reaches the caller.
  const int err = ERRORCODE();
  const std::string text = ERROR();
  file_.clear();
  if (err != 0) setError(err, text);
  return found;
}

bool KeyRange::deleteAll() const {
  const std::vector<int32_t> found = records();
  // Starts from the error of the search: if that broke off, the records found so far are still
  // deleted, but the result is false.
  int err = ERRORCODE();
  std::string text = ERROR();
  for (int32_t ptr : found) {
    // The search has cleared the buffer, so each record is fetched again by its number; one that
    // can't be fetched is not deleted.
    file_.get(ptr);
    if (ERRORCODE() == 0) file_.del();
    if (ERRORCODE() != 0 && err == 0) {
      err = ERRORCODE();
      text = ERROR();
    }
  }
  file_.clear();
  if (err != 0) setError(err, text);
  else clearError();
  return err == 0;
}

}  // namespace kivo::data
