// The data files as the kivodb commands open, read, make and change them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/change.h"
#include "runtime/store/store.h"
#include "tools/kivodb/command.h"

namespace kivo::kivodb {

// A store message about data file dat, led by the file it is about.  The
// store names that file after its text ("DAMAGED MEMO FILE: LETTERS.MEM",
// "DISK ERROR: MNAMES.DAT: read: ..."), which may be the memo, a key file or
// the journal rather than the data file: the line names it first, in its
// folder ("d/LETTERS.MEM: DAMAGED MEMO FILE").  A message that names none of
// the file's own is about the data file.
std::string located(const std::filesystem::path& dat, const std::string& text);

// A data file with its own record and memo buffers.
struct Opened {
  const store::FileDecl& decl;
  std::vector<uint8_t> rec, memo;
  std::unique_ptr<store::File> file;

  Opened(const store::FileDecl& d, const std::filesystem::path& dir)
      : decl(d), rec(d.recordSize), memo(d.memoSize) {
    file = std::make_unique<store::File>(d, rec.data(), d.memoSize ? memo.data() : nullptr);
    file->setDirectory(dir);
  }
  // OPEN; returns the error code (0, or 46 for stale keys when allowed).
  int open(bool allowStale = false) {
    file->open();
    int code = ERRORCODE();
    if (code == 0 || (allowStale && code == kKeyFileMustBeRebuilt)) return code;
    if (code == kKeyFileMustBeRebuilt)
      fail(file->dataPath().string() + ": the key files must be rebuilt (kivodb rebuild)");
    fail(located(file->dataPath(), ERROR()));
  }
};

// The error of a failed read-only OPEN, with what to do about it.
std::string openProblem(const store::File& f);

// The declaration of the data file named name; an unknown name fails.
const store::FileDecl& declNamed(const std::string& name);

// Every record (and memo) of a file in record order, read from a copy of
// the file in a change's work folder (so keys found stale are rebuilt there).
struct Rows {
  std::vector<std::vector<uint8_t>> recs, memos;
  std::vector<int32_t> recnos;
};

Rows readCopy(const store::FileDecl& d, const std::filesystem::path& copy);

// Runs body as one change of the folder dir: what body writes into the
// change's new files replaces the folder's files in one step when body
// returns, or nothing changes.  A failure says which of the two it was.
template <typename Body>
void asOneChange(const std::filesystem::path& dir, Body body) {
  const std::string none = "\nNothing was stored in " + dir.string() + ".";
  try {
    store::FolderChange change(dir);
    if (body(change)) change.commit();
  } catch (const store::ChangeError& e) {
    if (!e.committed) fail(e.what() + none);
    fail(std::string(e.what()) + "\nThe change is stored: its journal is on disk, and the next kivodb command on " +
         dir.string() + " finishes moving its files in.");
  } catch (const Failure& f) {
    fail(f.text + none);
  } catch (const Halt& h) {
    fail(h.what() + none);
  } catch (const std::filesystem::filesystem_error& e) {
    fail(e.what() + none);
  }
}

// What addInBulk added: how many records, and the first that would
// duplicate a unique key (none is stored then: the file is to be thrown
// away): its number as next() gave it, and the earlier one it duplicates,
// or the record already in the file.  The first in the order of the keys,
// then of those numbers, as adding the records one by one would find it.
struct DuplicateKey {
  const store::KeyDecl* key = nullptr;
  size_t item = 0;
  size_t sameAsItem = 0;      // 0: a record that was in the file before
  int32_t sameAsRecord = 0;
};
struct BulkAdded {
  size_t count = 0;
  std::optional<DuplicateKey> duplicate;
};

// Adds records to the open file o in one bulk write (File::beginBulk; with
// fresh the file is made anew, in place of CREATE), which only a file in a
// change's work folder may take: next() puts the next record into o.rec and
// o.memo and returns a number above 0 that names it (a CSV row, a place in
// a list), or 0 after the last.  Numbers must rise.
BulkAdded addInBulk(Opened& o, bool fresh, const std::function<size_t()>& next);

// Makes file d in dir (a change's work folder) anew with these records.
void createWith(const store::FileDecl& d, const std::filesystem::path& dir,
                const std::vector<std::vector<uint8_t>>& recs, const std::vector<std::vector<uint8_t>>& memos);

// The folder of the shipped data: given (when not empty), or ../data (then
// data/) beside the program exe; one not found fails.
std::filesystem::path shippedData(const std::string& given, const std::filesystem::path& exe);

}  // namespace kivo::kivodb
