// A full disk.  A write statement whose journal record cannot be written or
// synced changed nothing: it reports the disk error as an ordinary error,
// the file stays open and as it was, and the same statement works once there
// is room again.  A failure after the record is on disk is no failure of the
// statement: the File (or the next OPEN) writes it in place.
#include "crashkit.h"
#include "support/fulldisk_io.h"

namespace storetest {
namespace {

using kivo::test::FullDiskIo;

class DiskFull : public TempDir {};

enum Op { Put, Add, Del };
const char* opName(Op op) { return op == Put ? "PUT" : op == Add ? "ADD" : "DELETE"; }

// Makes the record buffer ready for the statement: record 7 read (and for
// PUT changed to version 1), or a new record 41 for ADD.
void prepare(File& f, Letter& l, char* memo, Op op) {
  if (op == Add) {
    stamp(l, memo, kRecords + 1, 0);
    return;
  }
  f.get(7);
  ASSERT_EQ(ERRORCODE(), 0);
  if (op == Put) stamp(l, memo, 7, 1);
}
void statement(File& f, Op op) {
  if (op == Put) f.put();
  else if (op == Add) f.add();
  else f.del();
}

// Opens f in dir over io: its statements write through io, every other
// File through the real disk.
void openOn(File& f, const fs::path& dir, FullDiskIo& io) {
  f.setDirectory(dir);
  io.openFile(f);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

// What the folder holds, seen by a File of its own: the statement done or
// not, every record whole, both keys holding exactly the records.  sound:
// the file opens without asking for BUILD.  readOnly: opened for reading
// only, which refuses (95) a journal holding a statement the data lacks.
void expectFile(const fs::path& dir, Op op, bool done, bool sound, bool readOnly = false) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  if (readOnly) f.openReadOnly();
  else f.open();
  if (!sound && ERRORCODE() == kivo::kKeyFileMustBeRebuilt) f.build();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  const int n = !done ? kRecords : op == Add ? kRecords + 1 : op == Del ? kRecords - 1 : kRecords;
  EXPECT_EQ(f.records(), n);
  f.get(7);
  if (op == Del && done) EXPECT_EQ(ERRORCODE(), kivo::kRecordNotFound);
  else EXPECT_EQ(versionOf(l, memo, 7), op == Put && done ? 1 : 0);
  f.get(kRecords + 1);
  EXPECT_EQ(ERRORCODE() == 0, op == Add && done);
  f.setRecordOrder();
  while (!f.eof()) {
    f.next();
    EXPECT_GE(versionOf(l, memo, l.code[0] - 0x20), 0) << "torn: " << clip(l.desc, 40);
  }
  for (int key : {1, 2}) EXPECT_EQ(walk(f, l, key), n) << "key " << key;
}

TEST_F(DiskFull, AJournalRecordThatCannotBeWrittenIsAnOrdinaryErrorAndTheStatementWorksOnceThereIsRoom) {
  const std::string write = "DISK ERROR: LETTERS.JNL: write: No space left on device";
  const std::string sync = "DISK ERROR: LETTERS.JNL: sync: No space left on device";
  struct Case {
    const char* what;
    bool atSync;     // the record's write works, its sync finds the disk full
    size_t room;     // bytes of the record the write still puts down
    bool cutFails;   // the record cannot be cut off again
    bool halts;      // a whole record left behind: the statement counts
    const std::string& text;
  } cases[] = {
      {"nothing of the record written", false, 0, false, false, write},
      {"the record written part-way", false, 100, false, false, write},
      {"the record written part-way and not cut off", false, 100, true, false, write},
      {"the record written whole, its sync failed", true, 0, false, false, sync},
      {"the record written whole, its sync failed, not cut off", true, 0, true, true, sync},
  };
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int trials = 0;
  for (Op op : {Put, Add, Del}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(opName(op)) + ": " + c.what);
      fs::remove_all(work);
      fs::copy(pristine, work);
      FullDiskIo io;
      io.truncateFails = c.cutFails;
      Letter l;
      char memo[64];
      File f(letterDecl(), &l, memo);
      openOn(f, work, io);
      prepare(f, l, memo, op);
      if (c.atSync) io.fillAtSync(0);
      else io.fillAtWrite(0, c.room);
      ++trials;
      try {
        statement(f, op);
        EXPECT_FALSE(c.halts) << "no halt";
      } catch (const kivo::Halt& h) {
        EXPECT_TRUE(c.halts) << h.statement << ": " << h.text;
        EXPECT_EQ(h.text, c.text);
        EXPECT_FALSE(f.isOpen());
        // The record is in the journal whole: the next OPEN completes it.
        expectFile(work, op, true, false);
        continue;
      }
      EXPECT_EQ(ERRORCODE(), kIoError);
      EXPECT_EQ(ERROR(), c.text);
      EXPECT_EQ(io.failedFile, "LETTERS.JNL");
      ASSERT_TRUE(f.isOpen());
      EXPECT_EQ(f.records(), kRecords) << "the count the statement was about to write";
      // Nothing on disk, nor in the journal, holds the statement.
      expectFile(work, op, false, true, true);
      io.makeRoom();
      statement(f, op);  // tried again over the same buffer, as a form does
      EXPECT_EQ(ERRORCODE(), 0) << ERROR();
      f.close();
      expectFile(work, op, true, true);
    }
  }
  RecordProperty("trials", trials);
}

// Room for a statement's writes in place is reserved before its journal
// record is written, so a full disk at a reservation or at the record is an
// ordinary error that changed nothing.  A write that fails after the record
// is on disk is no failure of the statement: it is stored, and the File
// makes its writes in place good at its next statement (that statement
// fails, as an ordinary error, while there is still no room).
TEST_F(DiskFull, AtEveryCallOfAStatementTheFileEndsAsBeforeOrAsAfterIt) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  int trials = 0, errors = 0, stored = 0;
  for (Op op : {Put, Add, Del}) {
    for (bool atReserve : {true, false}) {
      for (long k = 0;; ++k) {
        SCOPED_TRACE(std::string(opName(op)) + (atReserve ? " full at reservation " : " full at write ") +
                     std::to_string(k));
        fs::remove_all(work);
        fs::copy(pristine, work);
        FullDiskIo io;
        Letter l;
        char memo[64];
        File f(letterDecl(), &l, memo);
        openOn(f, work, io);
        prepare(f, l, memo, op);
        if (atReserve) io.fillAtReserve(k);
        else io.fillAtWrite(k);
        statement(f, op);  // never halts
        if (!io.filled()) {  // every call of the statement went through
          EXPECT_EQ(ERRORCODE(), 0) << ERROR();
          f.close();  // a checkpoint, whose one write begins the journal's next lap
          if (!io.filled()) {
            EXPECT_GT(k, atReserve ? 1 : 3) << "reservations, journal record, data and key pages";
            break;
          }
          // The statement returned; its CLOSE found the disk full when the
          // data and key files were already synced.
          ++trials;
          EXPECT_EQ(io.failedFile, "LETTERS.JNL");
          expectFile(work, op, true, true);
          continue;
        }
        ++trials;
        const bool beforeCommit = atReserve || io.failedFile == "LETTERS.JNL";
        EXPECT_EQ(beforeCommit, atReserve || k == 0) << io.failedFile;
        ASSERT_TRUE(f.isOpen());
        if (beforeCommit) {
          ++errors;
          EXPECT_EQ(ERRORCODE(), kIoError);
          EXPECT_EQ(ERROR(), "DISK ERROR: " + io.failedFile + ": write: No space left on device");
          expectFile(work, op, false, true, true);
          io.makeRoom();
          statement(f, op);  // tried again, as a form does
          EXPECT_EQ(ERRORCODE(), 0) << ERROR();
        } else {
          ++stored;
          EXPECT_EQ(ERRORCODE(), 0) << "stored, and said so: " << ERROR();
          // Still no room: the next statement cannot make the writes good
          // and is not made; with room it is.
          f.get(1);
          EXPECT_EQ(ERRORCODE(), kIoError);
          io.makeRoom();
          f.get(1);
          EXPECT_EQ(ERRORCODE(), 0) << ERROR();
          EXPECT_EQ(versionOf(l, memo, 1), 0);
        }
        f.close();
        expectFile(work, op, true, true);
      }
    }
  }
  EXPECT_GT(errors, 3);
  EXPECT_GT(stored, 3);
  RecordProperty("trials", trials);
}

// Under STREAM the statements of a group have returned before the group's
// journal record is written: when it cannot be, the group is taken back
// whole and FLUSH reports the disk error as an ordinary error, with the
// number of statements taken back.  The file stays open, as the last commit
// left it, and works once there is room.
TEST_F(DiskFull, AStreamedGroupThatCannotBeCommittedIsTakenBackAndFlushSaysSo) {
  makeFile(dir);
  FullDiskIo io;
  {
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    openOn(f, dir, io);
    f.stream();
    prepare(f, l, memo, Put);
    f.put();
    EXPECT_EQ(ERRORCODE(), 0);
    io.fillAtWrite(0);
    f.flush();
    EXPECT_EQ(ERRORCODE(), kIoError);
    EXPECT_EQ(ERROR(), "DISK ERROR: LETTERS.JNL: write: No space left on device");
    EXPECT_EQ(f.undone(), 1);
    EXPECT_EQ(io.failedFile, "LETTERS.JNL");
    ASSERT_TRUE(f.isOpen());
    f.get(7);
    EXPECT_EQ(versionOf(l, memo, 7), 0) << "the group's PUT was taken back";
    expectFile(dir, Put, false, true, true);
    io.makeRoom();
    stamp(l, memo, 7, 1);
    f.put();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  }
  expectFile(dir, Put, true, true);
}

}  // namespace
}  // namespace storetest
