// A change of several files of a data folder made as one step.
//
// The new files are written in a work folder inside the data folder.  At
// commit a journal of the move (which files go, which come) is written and
// synced beside them, and only then are the files moved in and the old ones
// removed.  After a crash, a kill or a full disk at any moment the folder
// therefore holds none of the change (no journal yet: the work folder is
// thrown away) or all of it (the journal is there: the moves it lists are
// finished).  The next FolderChange on the folder, or finishPendingChange(),
// does that, so a killed run leaves no work folder behind once the folder is
// used again.
//
// While a change is prepared it holds the folder's change lock (one change
// at a time) and, for every data file it copies or replaces, the store's
// write lock on that NAME.DAT, so that no statement of another process
// writes the file between the copy and the move.  The process must not use
// a store File on a held file meanwhile (its statements would release the
// hold): it reads and writes copies in the work folder.
//
// Files are named by the data file's name: "MNAMES" stands for MNAMES.DAT,
// its key files MNAMES.K01 ..., MNAMES.MEM and MNAMES.JNL.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/store/ondisk.h"

namespace kivo::store {

struct ChangeError : std::runtime_error {
  // committed: the journal of the move was on disk, so the change counts and
  // is finished by the next change or finishPendingChange() if not now.
  ChangeError(const std::string& text, bool committed)
      : std::runtime_error(text), committed(committed) {}
  bool committed;
};

class FolderChange {
 public:
  // Takes the folder's change lock (waiting for a change of another process
  // to end), finishes what a killed change left, and makes the work folder.
  explicit FolderChange(const std::filesystem::path& dir);
  // Without commit(): the work folder is removed and the folder is as it was.
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  const std::filesystem::path& folder() const { return dir_; }
  // Where the new files are made: their names as in the folder.
  std::filesystem::path newFiles() const;
  // A folder of the work folder for copies to read or change (made here).
  std::filesystem::path scratch(const std::string& name) const;

  // Holds the write lock of the folder's NAME.DAT (when there is one) until
  // the change ends.
  void hold(const std::string& name);
  // Copies the folder's files of NAME into `to` (holding NAME first).
  void copyOut(const std::string& name, const std::filesystem::path& to);
  // At commit the folder's files of NAME are replaced by those of NAME in
  // newFiles(); a file of NAME there is none of is removed.
  void replace(const std::string& name);

  // Moves the new files in, in one step.  Throws ChangeError; before the
  // journal of the move is on disk nothing has changed (committed false).
  void commit();

  // The names of the journal and the work folder inside a data folder.
  static constexpr const char* kJournal = kFolderChangeJournal;
  static constexpr const char* kWork = kFolderChangeWork;

 private:
  std::filesystem::path dir_, work_;
  int lockFd_ = -1;
  std::map<std::string, int> held_;  // NAME -> descriptor of NAME.DAT with the write lock
  std::set<std::string> replaced_;
  bool committed_ = false;
};

// Writes bytes as the whole of file p (made, or emptied) through the store's
// I/O layer, never through a link.  Throws ChangeError with the reason.
void writeFile(const std::filesystem::path& p, const std::string& bytes);

// Copies the file from to to (made, or emptied), keeping its time stamp,
// through the store's I/O layer; neither is followed when it is a link.
// Throws ChangeError with the reason of the call that failed.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the files of data file NAME in folder from into folder to (none
// when there are none).  Throws ChangeError.
void copyDataFiles(const std::string& name, const std::filesystem::path& from, const std::filesystem::path& to);

// Finishes a change a killed run left in dir (taking the change lock), when
// there is one: every File opened for writing calls it, and so do commands
// that only read before they look.  false, with the reason in *error, when
// one is left and cannot be finished (no write access).  A process must not
// open a File for writing in a folder while it has a FolderChange of that
// folder under way: it would wait for its own change lock.
bool finishPendingChange(const std::filesystem::path& dir, std::string* error);

// Whether a change's journal of moves is in dir: a change was committed and
// its run killed before it had moved all its files in.  A program's next
// opening of a file there, or a writer, finishes it (kivodb check and dump
// only report it).
bool changeWaiting(const std::filesystem::path& dir);

// For a writer about to write into dir's files (it holds the write lock of
// one of them): when a change's journal of moves is in the folder, a change
// was committed and not yet finished (its run was killed), and what is
// written now may be thrown away by the moves.  Finishes the change (taking
// the change lock without waiting for it: a change that holds that lock and
// wants this writer's file waits for the writer, so the writer looks again
// until the journal is gone or the lock is free).  true when no change is
// waiting any more; false, with the reason in *error, when one is and
// cannot be finished here.
bool finishChangeBeforeWrite(const std::filesystem::path& dir, std::string* error);

// Tests only: after n more steps of moving files in (file syncs, renames,
// removals, folder syncs, the journal's write) the process kills itself with
// SIGKILL, as a crash there would stop it.  -1 turns it off.
void crashAfterSteps(long n);

}  // namespace kivo::store
