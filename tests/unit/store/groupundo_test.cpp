// A streamed group that cannot be committed is taken back whole: none of its
// statements happened, in the data, memo or key files; the file stays open
// and usable, and the caller learns the reason and how many statements were
// taken back.  One whose journal record reached the disk is stored whole.
#include "crashkit.h"
#include "support/fulldisk_io.h"

namespace storetest {
namespace {

using kivo::test::FullDiskIo;

class GroupUndo : public TempDir {};

// The group under test: six PUTs (each a new description, so key 2 moves,
// and a new memo), an ADD of record 41 and a DELETE of record 9: eight
// write statements.
constexpr int kGroupStatements = 8;
const int kPuts[] = {3, 5, 12, 20, 27, 33};

void runGroup(File& f, Letter& l, char* memo) {
  for (int r : kPuts) {
    f.get(r);
    ASSERT_EQ(ERRORCODE(), 0);
    stamp(l, memo, r, versionOf(l, memo, r) + 1);
    f.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  stamp(l, memo, kRecords + 1, 0);
  f.add();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  f.get(9);
  f.del();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
}

// A File of LETTERS in dir opened over io, with the group run in a stream
// not yet flushed.
struct Streamed {
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  Streamed(const fs::path& dir, FullDiskIo& io) {
    f.setDirectory(dir);
    io.openFile(f);
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    f.stream();
    runGroup(f, l, memo);
  }
};

// Whether the folder holds the group all as before (false) or all as after
// (true), seen by a File of its own that only reads; any mix fails.
bool groupDone(const fs::path& dir) {
  OpenLetters o(dir, true);
  File& f = o.f;
  Letter& l = o.l;
  char* memo = o.memo;
  int after = 0, before = 0;
  auto count = [&](bool isAfter) { ++(isAfter ? after : before); };
  for (int r : kPuts) {
    f.get(r);
    count(versionOf(l, memo, r) == 1);
  }
  f.get(kRecords + 1);
  count(ERRORCODE() == 0);
  f.get(9);
  count(ERRORCODE() == kivo::kRecordNotFound);
  const int n = kRecords;  // one added and one deleted, or neither
  EXPECT_EQ(f.records(), n);
  for (int key : {1, 2}) EXPECT_EQ(walk(f, l, key), n) << "key " << key;
  // The description key finds the PUTs' new values, or their old ones.
  for (int r : kPuts) {
    stamp(l, memo, r, after ? 1 : 0);
    f.get(f.key(2));
    EXPECT_EQ(ERRORCODE(), 0) << "record " << r << " not found under its description";
  }
  EXPECT_TRUE(after == 0 || before == 0) << after << " statements done, " << before << " not";
  return after > 0;
}

// How the group's commit is reached: FLUSH; a statement that ends in an
// error (a duplicate ADD) commits it at once; the run time committing open
// groups before it waits for a key, reported by FLUSH.
enum class Via { Flush, ErrorInGroup, Wait };
const char* viaName(Via v) { return v == Via::Flush ? "FLUSH" : v == Via::ErrorInGroup ? "error" : "wait"; }

// Commits the group the way `via` says; returns the error the caller sees.
int commitVia(File& f, Letter& l, char* memo, Via via) {
  if (via == Via::ErrorInGroup) {
    stamp(l, memo, 1, 0);  // the code of record 1 again: 40
    f.add();
    int e = ERRORCODE();
    f.flush();
    return e;
  }
  if (via == Via::Wait) {
    kivo::store::commitOpenGroups();
    f.flush();  // tells what happened meanwhile
    return ERRORCODE();
  }
  f.flush();
  return ERRORCODE();
}

// Cut at every reservation, write and sync of the group's commit: the group
// is taken back whole (and says so) or stored whole, the file stays open,
// and with room again the same File carries the group through.
TEST_F(GroupUndo, ACutAtEveryCallOfAGroupsCommitLeavesItAllBeforeOrAllAfter) {
  const fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  enum Kind { Reserve, Write, Sync };
  int trials = 0, undone = 0, stored = 0;
  for (Via via : {Via::Flush, Via::ErrorInGroup, Via::Wait}) {
    for (Kind kind : {Reserve, Write, Sync}) {
      for (long k = 0;; ++k) {
        SCOPED_TRACE(std::string(viaName(via)) + ", full at call " + std::to_string(k) + " of kind " +
                     std::to_string(kind));
        fs::remove_all(work);
        fs::copy(pristine, work);
        FullDiskIo io;
        Streamed s(work, io);
        File& f = s.f;
        Letter& l = s.l;
        char* memo = s.memo;
        if (kind == Reserve) io.fillAtReserve(k);
        else if (kind == Write) io.fillAtWrite(k);
        else io.fillAtSync(k);
        const int e = commitVia(f, l, memo, via);
        if (!io.filled()) {
          EXPECT_EQ(e, via == Via::ErrorInGroup ? kivo::kCreatesDuplicateKey : 0);
          EXPECT_TRUE(groupDone(work));
          break;
        }
        ++trials;
        ASSERT_TRUE(f.isOpen());
        if (f.undone() != 0) {
          ++undone;
          EXPECT_EQ(f.undone(), kGroupStatements);
          EXPECT_EQ(e, kIoError) << "the caller is told";
          EXPECT_FALSE(groupDone(work));
          io.makeRoom();
          f.stream();
          runGroup(f, l, memo);
          f.flush();
          EXPECT_EQ(ERRORCODE(), 0) << ERROR();
          EXPECT_EQ(f.undone(), 0);
        } else {
          ++stored;
          EXPECT_NE(e, kIoError) << "a stored group is not reported as failed";
          io.makeRoom();
          f.get(1);  // its writes in place are made good
          EXPECT_EQ(ERRORCODE(), 0) << ERROR();
          EXPECT_TRUE(groupDone(work));
        }
        f.close();
        EXPECT_TRUE(groupDone(work));
        // An ordinary OPEN finds the files sound, every record whole.
        File again(letterDecl(), &l, memo);
        again.setDirectory(work);
        again.open();
        EXPECT_EQ(ERRORCODE(), 0) << ERROR();
        again.setRecordOrder();
        while (!again.eof()) {
          again.next();
          EXPECT_GE(versionOf(l, memo, l.code[0] - 0x20), 0) << "torn: " << clip(l.desc, 40);
        }
      }
    }
  }
  EXPECT_GT(undone, 6);
  EXPECT_GT(stored, 6);
  RecordProperty("trials", trials);
  RecordProperty("undone", undone);
  RecordProperty("stored", stored);
}

// A data file that may not be written (an immutable file refuses every
// write, and the reservation before the commit point finds it): the group
// is taken back and the reason named.
TEST_F(GroupUndo, AFileThatMayNotBeWrittenRefusesTheGroupBeforeItsCommitPoint) {
  makeFile(dir);
  for (const char* name : {"LETTERS.DAT", "LETTERS.MEM", "LETTERS.K02"}) {
    SCOPED_TRACE(name);
    FullDiskIo io;
    io.failure = EPERM;
    io.only = name;
    Streamed s(dir, io);
    File& f = s.f;
    io.fillAtReserve(0);
    f.flush();
    EXPECT_EQ(ERRORCODE(), kIoError);
    EXPECT_EQ(ERROR(), std::string("DISK ERROR: ") + name + ": write: Operation not permitted");
    EXPECT_EQ(f.undone(), kGroupStatements);
    EXPECT_FALSE(groupDone(dir));
    f.close();
  }
}

// A group taken back while the program waited for a key is told by the
// next write statement, which is not made; reads go on meanwhile.
TEST_F(GroupUndo, AGroupTakenBackWhileTheProgramWaitedIsToldByTheNextWrite) {
  makeFile(dir);
  FullDiskIo io;
  Streamed s(dir, io);
  File& f = s.f;
  Letter& l = s.l;
  io.fillAtWrite(0);
  kivo::store::commitOpenGroups();
  EXPECT_EQ(io.failedFile, "LETTERS.JNL");
  io.makeRoom();
  f.get(2);
  EXPECT_EQ(ERRORCODE(), 0) << "reads go on";
  stamp(l, s.memo, 2, 1);
  f.put();
  EXPECT_EQ(ERRORCODE(), kIoError);
  EXPECT_EQ(ERROR(), "DISK ERROR: LETTERS.JNL: write: No space left on device");
  EXPECT_EQ(f.undone(), kGroupStatements + 1) << "the group, and the PUT that was not made";
  f.put();  // told once: tried again, it is made
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  f.flush();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  f.close();
  EXPECT_FALSE(groupDone(dir));
  f.open();
  f.get(2);
  EXPECT_EQ(versionOf(l, s.memo, 2), 1);
}

}  // namespace
}  // namespace storetest
