// What code beside the store may rely on about its files: their names in a
// data folder, and the value a key sorts a record by.  The store itself names
// its files and orders its keys through these, so a tool that checks key
// order or lists a data file's files agrees with it (FORMAT.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "runtime/store/store.h"

namespace kivo::store {

// ---- file names ---------------------------------------------------------------
// The files of data file NAME (FileDecl::name) in its folder.
std::string dataFileName(const std::string& name);     // "MNAMES.DAT"
std::string memoFileName(const std::string& name);     // "MNAMES.MEM"
std::string journalFileName(const std::string& name);  // "MNAMES.JNL"
// Key number n (1, 2, ...) in two base-36 digits: "MNAMES.K07", "MNAMES.K0A".
std::string keyFileName(const std::string& name, int keyNumber);

// Which of a data file's files a file name is.
enum class FileKind { None, Data, Memo, Journal, Key };
struct StoreFileName {
  FileKind kind = FileKind::None;
  std::string name;   // the data file's name: "MNAMES"
  int keyNumber = 0;  // FileKind::Key: 1, 2, ...
};
// Reads a file name (no folder) as one of the names above, or kind None.
// Names are read as written: a caller on a folder that ignores case passes
// the name upper-cased.
StoreFileName parseFileName(const std::string& fileName);

// The folder-wide files of a change of several data files (change.h): its
// journal, and the work folder in which the new files are made.
inline constexpr const char* kFolderChangeJournal = ".kivo-change.jnl";
inline constexpr const char* kFolderChangeWork = ".kivo-change";
// The file whose lock is the lock on the folder as a whole (folderlock.h).
inline constexpr const char* kFolderLockFile = ".kivo-lock";

// ---- key values -----------------------------------------------------------------
// The value of a key in comparable form: its components' bytes end to end,
// strings upper-cased (CP437: keys ignore case), BYTE as it is, SHORT and
// LONG (and each LONG of a LONG DIM) big-endian with the sign bit flipped.
// Comparing two values byte by byte as unsigned bytes (memcmp, and so the
// order of std::string) is the key's order; equal values are the same key
// value.  Records with equal values follow in record-number order.

// Bytes of the value of key kd, or of its first `components` components
// (the part that a walk over "every record of one committee" compares).
uint32_t keyValueLength(const FileDecl& d, const KeyDecl& kd,
                        size_t components = std::numeric_limits<size_t>::max());
// Writes the keyValueLength(d, kd) bytes of key kd's value in record rec
// (a record of d.recordSize bytes) at out.
void encodeKeyValue(const FileDecl& d, const KeyDecl& kd, const void* rec, uint8_t* out);
// The same value as a string of bytes.
std::string keyValue(const FileDecl& d, const KeyDecl& kd, const void* rec);

}  // namespace kivo::store
