/*
 * Builds and recognises the names of a data file's companion files, and packs a record's key
 * fields into bytes whose plain order is the key's order. keyFileName and parseFileName share one
 * digit alphabet, so a key number from 0 to 1295 survives the round trip. keyValue sizes its
 * buffer with keyValueLength and then has encodeKeyValue fill it, so both must count the same
 * bytes for a field of each type.
 */
#include "runtime/store/ondisk.h"

#include "runtime/base/cp437.h"
#include "runtime/store/format.h"

namespace kivo::store {

namespace {

constexpr const char* kDigits36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kDat = ".DAT";
constexpr const char* kMem = ".MEM";
constexpr const char* kJnl = ".JNL";

int digit36(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

// Bytes a field gives its key: SHORT and LONG elements whole.
uint32_t componentLength(const FieldDecl& fd) {
  // Rounds down to whole elements, as the loops in encodeKeyValue do: a SHORT field 5 bytes wide
  // gives 4.
  switch (fd.type) {
    case FieldType::Short: return fd.width / 2 * 2;
    case FieldType::Long:
    case FieldType::LongArray: return fd.width / 4 * 4;
    default: return fd.width;
  }
}

}  // namespace

std::string dataFileName(const std::string& name) { return name + kDat; }
std::string memoFileName(const std::string& name) { return name + kMem; }
std::string journalFileName(const std::string& name) { return name + kJnl; }

std::string keyFileName(const std::string& name, int n) {
  // 45 gives .K19 (45 / 36 = 1, 45 % 36 = 9); from 1296 on the names repeat, starting at .K00.
  return name + ".K" + kDigits36[(n / 36) % 36] + kDigits36[n % 36];
}

StoreFileName parseFileName(const std::string& fileName) {
  StoreFileName out;
  const size_t dot = fileName.rfind('.');
  // The extension must be the dot and exactly three characters, with at least one character before
  // it; this also keeps ext[3] in range.
  if (dot == std::string::npos || dot == 0 || fileName.size() - dot != 4) return out;
  const std::string ext = fileName.substr(dot);
  if (ext == kDat) out.kind = FileKind::Data;
  else if (ext == kMem) out.kind = FileKind::Memo;
  else if (ext == kJnl) out.kind = FileKind::Journal;
  else if (ext[1] == 'K' && digit36(ext[2]) >= 0 && digit36(ext[3]) >= 0) {
    out.kind = FileKind::Key;
    out.keyNumber = digit36(ext[2]) * 36 + digit36(ext[3]);
  } else {
    return out;
  }
  out.name = fileName.substr(0, dot);
  return out;
}

uint32_t keyValueLength(const FileDecl& d, const KeyDecl& kd, size_t components) {
  uint32_t len = 0;
  for (size_t i = 0; i < kd.components.size() && i < components; ++i)
    len += componentLength(d.fields[size_t(kd.components[i])]);
  return len;
}

void encodeKeyValue(const FileDecl& d, const KeyDecl& kd, const void* record, uint8_t* o) {
  const uint8_t* rec = static_cast<const uint8_t*>(record);
  const uint8_t* up = cp437::upperTable();
  for (int ci : kd.components) {
    const FieldDecl& fd = d.fields[size_t(ci)];
    const uint8_t* s = rec + fd.offset;
    switch (fd.type) {
      case FieldType::String: {
        // The width held apart: a store through o might otherwise be taken
        // to change it, and be read again for every byte.
        const uint32_t w = fd.width;
        for (uint32_t i = 0; i < w; ++i) o[i] = up[s[i]];
        o += w;
        break;
      }
      case FieldType::Byte:
        std::memcpy(o, s, fd.width);
        o += fd.width;
        break;
      case FieldType::Short:
        for (uint32_t i = 0; i + 2 <= fd.width; i += 2) {
          // With the sign bit flipped, -1 (FFFF) becomes 7FFF and 0 becomes 8000, so negatives
          // compare lower once the high byte goes first.
          uint16_t v = uint16_t(fmt::get16(s + i) ^ 0x8000u);
          *o++ = uint8_t(v >> 8);
          *o++ = uint8_t(v);
        }
        break;
      case FieldType::Long:
      case FieldType::LongArray:
        for (uint32_t i = 0; i + 4 <= fd.width; i += 4) {
          uint32_t v = fmt::get32(s + i) ^ 0x80000000u;
          *o++ = uint8_t(v >> 24);
          *o++ = uint8_t(v >> 16);
          *o++ = uint8_t(v >> 8);
          *o++ = uint8_t(v);
        }
        break;
    }
  }
}

std::string keyValue(const FileDecl& d, const KeyDecl& kd, const void* rec) {
  std::string v(keyValueLength(d, kd), '\0');
  // encodeKeyValue is given no length, so v must already have its full size.
  encodeKeyValue(d, kd, rec, reinterpret_cast<uint8_t*>(v.data()));
  return v;
}

}  // namespace kivo::store
