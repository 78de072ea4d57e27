// The keyed file store: data files (NAME.DAT) with ordered keys (NAME.K01 ...)
// and an optional memo (NAME.MEM), and the file statements the procedures use.
//
// Every statement works on the file's one record buffer (and memo buffer),
// which belong to the caller: the record structs of src/shared/data.  Ordinary
// outcomes set the run time's error state (runtime/base/error.h): 2 FILE NOT
// FOUND, 33 RECORD NOT AVAILABLE, 35 RECORD NOT FOUND, 40 CREATES DUPLICATE
// KEY, 46 KEY FILE MUST BE REBUILT, and codes of the store's own (see
// FORMAT.md) for damaged or foreign files.  A statement that cannot be carried
// out at all (file not open, key of another file) throws kivo::Halt with the
// statement's text ("ERROR IN NEXT", "ERROR FROM GET", ...).
//
// Every statement clears the error state first; on success it stays clear.
//
// Each write statement is on disk when it returns (except between STREAM and
// FLUSH); a crash leaves every record as before or as after a statement.  A
// write statement that reports no error is stored: a failure after its
// commit point (a write in place) is made good before the File's next
// statement, or by the next OPEN; one before it (a full disk) is an ordinary
// error 93 that changed nothing.
// Other processes' committed changes are seen at the next statement.  The
// byte layout, the journal and the locking are described in FORMAT.md.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/store/readmode.h"

namespace kivo::store {

enum class FieldType : uint8_t { String, Byte, Short, Long, LongArray };

struct FieldDecl {
  std::string name;   // without prefix: "LNAME"
  FieldType type;
  uint32_t offset;    // in the record
  uint32_t width;     // bytes (STRING(n): n; BYTE 1; SHORT 2; LONG 4; LONG DIM(n): 4n)
};

struct KeyDecl {
  std::string name;             // "NAMEK"
  std::vector<int> components;  // indexes into FileDecl::fields, in key order
  bool unique;
};

struct FileDecl {
  std::string name;        // "MNAMES"; the files are NAME.DAT, NAME.Knn, NAME.MEM (ondisk.h)
  uint32_t recordSize = 0;
  std::vector<FieldDecl> fields;
  std::vector<KeyDecl> keys;
  uint32_t memoSize = 0;   // 0: no memo
  std::string memoName;    // "NOTES"
  bool reclaim = false;    // deleted record numbers are re-used by ADD
};

class File;

// A key of a file, as the procedures name it (MNA.NAMEK).  Obtained from
// File::key(); valid as long as its File.
class Key {
 public:
  File& file() const { return *file_; }
  int number() const { return number_; }  // 1-based, as in the key file names
  const KeyDecl& decl() const;
 private:
  friend class File;
  Key(File* f, int n) : file_(f), number_(n) {}
  File* file_;
  int number_;
};

// Whether a read takes the record's memo into the memo buffer.  Skip reads
// the record alone, for a caller that does not look at the memo (tagging,
// counting): the memo buffer is left as it was, and a PUT of the record so
// read keeps the memo as stored.  A read with the memo (or CLEAR, or ADD)
// makes PUT write the memo buffer again.
enum class Memo { Read, Skip };

// How CLEAR fills the record: blanks/zeros, lowest or highest values.
enum class Fill { Blank = 0, Lowest = -1, Highest = 1 };

class File {
 public:
  // record: the caller's buffer of decl.recordSize bytes; memo: the caller's
  // buffer of decl.memoSize bytes, or nullptr when the file has no memo.
  File(const FileDecl& decl, void* record, void* memo = nullptr);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const FileDecl& decl() const { return decl_; }
  Key& key(int number);               // 1-based
  Key& key(const std::string& name);  // "NAMEK"

  // The folder the file lives in; the current directory unless set (tests).
  void setDirectory(const std::filesystem::path& dir);
  std::filesystem::path dataPath() const;  // DIR/NAME.DAT

  // OPEN: 2 when NAME.DAT is missing; 46 when a key file is missing, damaged,
  // older than the data, or declared differently (and after a power loss
  // with writes not yet checkpointed); the store's own codes for a file that
  // is not ours, truncated or of another record length (see below).
  // After 46 the file is open for BUILD only: other statements halt.
  // A key page damaged inside (found only when a statement reads it) halts
  // that statement with 46, and the next OPEN reports 46.
  void open();
  // OPEN for reading only (kivodb dump and check): the files are opened
  // read-only and nothing in the folder is written, not even the journal.
  // A journal holding statements the data file lacks is reported (95
  // RECOVERY NEEDED) instead of replayed; an ordinary OPEN recovers it.
  // So is one that a writer stopped in its writes in place left (killed,
  // or its write failed there) while this file is open: the reads after
  // it report 95 until another process completes that write, and never
  // give a record half written.  After 46 the file stays open for record order (GET by record number,
  // NEXT and PREVIOUS after SET(file), RECORDS) and for the sound keys;
  // statements through an unsound key halt with 46.  Write statements and
  // BUILD halt.
  void openReadOnly();
  bool isReadOnly() const;
  // How this open file is read (readmode.h): through maps without waiting for
  // writers, or under the lock with pread on a network file system.
  ReadMode readMode() const;
  // Whether statements may go through key k (false for a key that OPEN
  // found unsound).
  bool keyUsable(Key& k) const;
  void close();
  bool isOpen() const;
  // Holds the shared lock from now until releaseReadLock (calls nest): other
  // processes' writes wait, so that several statements see one state of the
  // file (a check that counts records and key entries).
  void holdReadLock();
  void releaseReadLock();
  // CREATE: a new empty data file with its key and memo files (an existing
  // file of that name is replaced).  The file is then open.
  void create();
  // BUILD: rebuild every key file from the data file.  The file is then open.
  void build();

  // Bulk writing, for a file that no other process uses and that is thrown
  // away when the writing fails: a copy in the work folder of a change of
  // the folder (change.h), which moves it in only when all is written.
  // beginBulk, after OPEN (a sound file, or one that OPEN reported 46 for) or
  // with fresh in place of CREATE; then bulkAdd for each record; then
  // endBulk.  bulkAdd stores the buffer's record (and memo) under the record
  // number ADD would give it (POINTER), straight into the data and memo
  // files: no journal, no key file touched, nothing synced, no unique key
  // checked.  endBulk writes the header (one step of the change counter for
  // all of them) and every key file anew by sort, as BUILD does; for each
  // unique key whose value several records share it calls onDuplicate with
  // the key's number and their record numbers (rising).  Nothing is synced:
  // the change's commit syncs every file it moves in.  Meanwhile the file
  // holds the exclusive lock; a failure halts ("ERROR IN ADD", "ERROR IN
  // BUILD") and closes the file, which is then unusable.
  using DuplicateRun = std::function<void(int key, const std::vector<uint32_t>& recnos)>;
  void beginBulk(bool fresh);
  void bulkAdd();
  void endBulk(const DuplicateRun& onDuplicate = {});

  // Positioning.  A position lies between records in the order of a key (or
  // of record numbers); NEXT reads the first record at or after it, PREVIOUS
  // the last record at or before it.  After a record has been read, NEXT
  // reads the one after it and PREVIOUS the one before it.
  void set(Key& k);                    // SET(key): before the first (after the last for PREVIOUS)
  void setAt(Key& k);                  // SET(key,key): at the buffer's key value
  void setAt(Key& k, int32_t recno);   // SET(key,key,ptr): at that value and record number
  void setRecordOrder();               // SET(file): record-number order, before the first
  void setRecordOrder(int32_t recno);  // SET(file,ptr): at that record number

  void next(Memo memo = Memo::Read);      // 33 when no record follows (EOF)
  void previous(Memo memo = Memo::Read);  // 33 when none precedes (BOF)
  // Moves n records (negative: back) without reading them into the buffer.
  // SKIP(-1) right after NEXT makes the following NEXT read that record again.
  void skip(int n);
  bool eof();           // no record follows the current position
  bool bof();           // no record precedes it

  // GET(key): the first record with the buffer's key value; 35 if none.
  void get(Key& k, Memo memo = Memo::Read);
  // GET(file,ptr): by record number; 35 if none (0 reads nothing).
  void get(int32_t recno, Memo memo = Memo::Read);
  // Record recno as the file holds it into the given buffers (memo may be
  // nullptr); the file's own buffers, current record and position stay as
  // they are.  False, with 35, when there is no such record.
  bool read(int32_t recno, void* record, void* memo);
  void add();               // 40 on a duplicate of a unique key, nothing stored
  void put();               // rewrite the record last read; 40 as for add; 33 if none was read
  // PUT of an edit of the record last read, over the record as the file
  // holds it when the statement runs (read under the write lock): only the
  // fields (and the memo) in which the buffers differ from base and
  // baseMemo, the record and memo as they were read, are written; every
  // other field keeps what another process stored meanwhile.  The buffers
  // then hold the record as written.  33 when the record is gone (deleted,
  // or its number given to another record: one sharing no unique key value
  // with base); 40 as for add.  True when a field this edit changed had
  // also been changed meanwhile, to another value: this edit's value won.
  bool putChanges(const void* base, const void* baseMemo);
  void del();               // delete the record last read; 33 if none was read

  int32_t pointer() const;  // record number of the buffer's record (0 if none)
  bool duplicate(Key& k);   // another record holds the buffer's value of unique key k
  int32_t records();        // number of records

  void clear(Fill how = Fill::Blank);  // the record buffer (and memo: blanks)

  // Speed only: CACHE(key, percent), BUFFER, STREAM (writes need not reach the
  // disk until FLUSH or CLOSE), FLUSH.
  //
  // Between STREAM and FLUSH the write statements are committed in groups
  // (FORMAT.md).  A group whose commit fails before its commit point (a full
  // disk, a file that may not be written) is taken back whole: none of its
  // statements happened, in the data, memo or key files, and the file stays
  // open.  The statement at which it was committed, or FLUSH, then reports
  // the disk error (93, naming the file and the reason) as an ordinary
  // error; undone() tells how many write statements since STREAM were taken
  // back that way.  A group taken back while the program waited for a key
  // is reported by the next write statement (which is then not made, and
  // counts in undone()) or by FLUSH.
  void cache(Key& k, int percent);
  void buffer(int pages);
  void stream();
  void flush();
  int32_t undone() const;

  void* record() const { return record_; }
  void* memo() const { return memo_; }

  struct Impl;
 private:
  void openFiles(bool readOnly);
  void rewrite(uint32_t r, const std::vector<uint8_t>& old, bool memo);  // the body of PUT
  // One attempt of openFiles: false when the data file was replaced in the
  // folder while it was being opened (it is then closed, to be opened again).
  bool openOnce(bool readOnly, bool mayRetry);
  FileDecl decl_;
  void* record_;
  void* memo_;
  std::vector<std::unique_ptr<Key>> keys_;
  std::unique_ptr<Impl> impl_;
};

// An edit of a record merged into the record as it stands now, field by
// field, the memo counting as one field more (bytes no field covers count
// as fields of their own): each field in which edit differs from base is
// taken from edit, every other keeps what now holds.  True when a field the
// edit changed was also changed in now, to another value than the edit's.
// The memo pointers may all be null (a file without memo).
bool mergeEdit(const FileDecl& d, void* now, void* nowMemo, const void* edit, const void* editMemo,
               const void* base, const void* baseMemo);

// Commits the open group of streamed writes of every File of this process
// (see FORMAT.md): the run time calls it before it waits for a key or for
// another program, so that no group holds the lock while the program waits.
// A group that cannot be committed is taken back, and the File's next write
// statement or FLUSH reports it (File::undone counts it); a File whose group
// was left in doubt (its journal record written whole but neither synced nor
// cut off) is closed, and its next statement halts.
void commitOpenGroups();

// Codes of the store's own, beyond the standard ones (texts name the file).
enum : int {
  kNotADataFile = 90,     // "NOT A DATA FILE: NAME.DAT"
  kWrongRecordLength = 91,// "RECORD LENGTH DIFFERS: NAME.DAT"
  kDamagedFile = 92,      // "DAMAGED DATA FILE: NAME.DAT"
  kIoError = 93,          // "DISK ERROR: NAME.DAT: <what>: <system message>"
  kFileLocked = 94,       // reserved: statements wait for another process's lock
                          // instead of failing
  kRecoveryNeeded = 95,   // "RECOVERY NEEDED: NAME.JNL" (a file opened for reading only)
  kFileReplaced = 96,     // "DATA FILE REPLACED: NAME.DAT (open it again)": a write
                          // statement on a file another process moved a new one over
  kNoLocks = 97,          // "NO FILE LOCKS: NAME.DAT: <system message>": the folder's
                          // file system refused a lock (a network folder without a
                          // working lock service)
  // Also 91 "MEMO LENGTH DIFFERS: NAME.DAT", 92 "MEMO FILE MISSING: NAME.MEM",
  // "DAMAGED MEMO FILE: NAME.MEM", "MEMO FILE OF ANOTHER DATA FILE: NAME.MEM",
  // "DAMAGED JOURNAL: NAME.JNL" and "JOURNAL OF ANOTHER DATA FILE: NAME.JNL".
};

}  // namespace kivo::store
