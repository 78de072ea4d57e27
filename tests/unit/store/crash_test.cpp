// Durability and sharing: kill -9 of a writer, writes torn part-way by a
// failing I/O layer, and a second process's changes seen at the next statement.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include "crashkit.h"
#include "runtime/store/format.h"

namespace storetest {
namespace {

class Crash : public TempDir {};

// Rounds of a writer killed with SIGKILL at a random moment, each round's
// files reopened and checked: every record whole, no returned PUT lost.
// reopenEvery > 0: the writer closes and reopens the file after that many
// PUTs (and a random few more), so that each CLOSE checkpoints and the
// journal's next lap reuses its blocks, over the records of the lap before;
// the kill then also meets a CLOSE, an OPEN or a lap's first records.
void killNineRounds(const fs::path& dir, int rounds, int reopenEvery, unsigned seed) {
  makeFile(dir);
  std::mt19937 rng(seed);
  std::vector<int> acked(kRecords + 1, 0);
  bool sawRebuild = false;
  for (int round = 0; round < rounds; ++round) {
    // Each message: a record and the version a returned PUT gave it.
    using Acked = std::array<int, 2>;
    auto done = killedWhileWriting<Acked>(useconds_t(20000 + rng() % 60000), [&](auto report) {
      Letter l;
      char memo[64];
      File f(letterDecl(), &l, memo);
      f.setDirectory(dir);
      f.open();
      if (ERRORCODE() == kivo::kKeyFileMustBeRebuilt) f.build();
      std::mt19937 crng(unsigned(round) * 7 + 1);
      for (int n = 1;; ++n) {
        int r = int(crng() % kRecords) + 1;
        f.get(r);
        int v = versionOf(l, memo, r) + 1;
        stamp(l, memo, r, v);
        f.put();
        report(Acked{r, v});  // told only after PUT returned
        if (v % 3 == 0) f.put();  // once more as it is: no key changes, no key file written
        if (reopenEvery && n % reopenEvery == int(crng() % 3)) {
          f.close();
          f.open();
          if (ERRORCODE() != 0) _exit(1);
        }
      }
    });
    for (const Acked& a : done) acked[size_t(a[0])] = a[1];
    bool rebuilt = false;
    std::vector<int> v = reopenAndCheck(dir, &rebuilt);
    sawRebuild |= rebuilt;
    for (int r = 1; r <= kRecords; ++r) {
      // What a returned PUT wrote is there; at most the one in flight more.
      EXPECT_GE(v[size_t(r)], acked[size_t(r)]) << "record " << r << " lost a returned write";
      EXPECT_LE(v[size_t(r)], acked[size_t(r)] + 1) << r;
      acked[size_t(r)] = v[size_t(r)];
    }
  }
  ::testing::Test::RecordProperty("rebuilt_after_kill", sawRebuild ? "yes" : "no");
  ::testing::Test::RecordProperty("trials", rounds);
}

TEST_F(Crash, KillNineLeavesEveryRecordOldOrNewAndLosesNothingReturned) { killNineRounds(dir, 6, 0, 12345); }

TEST_F(Crash, KillNineWhileTheJournalReusesItsBlocksLosesNothingReturned) { killNineRounds(dir, 8, 4, 777); }

// A writer that dies without CLOSE leaves its statements in the journal.
// After kill -9 on the same boot the key files are trusted (their stamps
// match); journal records from another boot mean a power loss, when key
// pages written since the last checkpoint may not have reached the disk.
TEST_F(Crash, JournalFromAnotherBootAsksForRebuild) {
  for (bool otherBoot : {false, true}) {
    SCOPED_TRACE(otherBoot ? "another boot" : "same boot");
    fs::remove_all(dir);
    fs::create_directories(dir);
    makeFile(dir);
    putsThenDie(dir, 1);  // record 1 to version 1, left in the journal
    fs::path jnl = dir / "LETTERS.JNL";
    ASSERT_GT(fs::file_size(jnl), 0u);
    if (otherBoot) fromAnotherBoot(jnl);
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    EXPECT_EQ(ERRORCODE(), otherBoot ? kivo::kKeyFileMustBeRebuilt : 0) << ERROR();
    if (ERRORCODE()) f.build();
    f.get(putTarget(0));
    EXPECT_EQ(versionOf(l, memo, putTarget(0)), 1);
  }
}


// Another File's OPEN checkpoints the journal and begins a new lap while
// this one has the file open: this one's next record must go into the new
// lap, not after its own last one in the old lap, or a power loss would
// find it no part of the journal.
TEST_F(Crash, AWriteAfterAnotherOpenBeganANewLapIsInTheJournal) {
  makeFile(dir);
  const fs::path jnl = dir / "LETTERS.JNL";
  auto records = [&] {
    std::ifstream in(jnl, std::ios::binary);
    std::string j{std::istreambuf_iterator<char>(in), {}};
    return scanJournal(reinterpret_cast<const uint8_t*>(j.data()), j.size()).records.size();
  };
  Letter l;
  char memo[64];
  File a(letterDecl(), &l, memo);
  a.setDirectory(dir);
  a.open();
  for (int v = 1; v <= 3; ++v) {
    a.get(5);
    stamp(l, memo, 5, v);
    a.put();
  }
  ASSERT_EQ(records(), 3u);
  {
    Letter bl;
    char bm[64];
    File b(letterDecl(), &bl, bm);
    b.setDirectory(dir);
    b.open();  // the three are applied and synced: a new lap
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    EXPECT_EQ(records(), 0u);
    a.get(6);
    stamp(l, memo, 6, 1);
    a.put();
    EXPECT_EQ(records(), 1u) << "the PUT after the new lap began";
  }
  a.get(6);
  stamp(l, memo, 6, 2);
  a.put();
  EXPECT_EQ(records(), 2u);
  fromAnotherBoot(jnl);  // a power loss: the records from the last checkpoint are applied again
  std::vector<int> v = reopenAndCheck(dir);
  EXPECT_EQ(v[5], 3);
  EXPECT_EQ(v[6], 2);
}

// A writer dies after its journal record reached the disk and before it
// changed anything in place; another process's next write finds the record,
// finishes it and asks for the keys to be rebuilt.
TEST_F(Crash, AWriteCommittedButNotAppliedIsFinishedByTheNextWriter) {
  makeFile(dir);
  Letter l;
  char memo[64];
  File other(letterDecl(), &l, memo);
  other.setDirectory(dir);
  other.open();
  {
    TornIo torn(1L << 30, 1);  // the journal record, then nothing
    setIo(&torn);
    Letter dl;
    char dm[64];
    File dying(letterDecl(), &dl, dm);
    dying.setDirectory(dir);
    dying.open();
    dying.get(2);
    stamp(dl, dm, 2, 1);
    // Its record is on disk: the PUT is stored, although nothing of it
    // reached the file in place (and its close cannot write it either).
    dying.put();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    EXPECT_TRUE(torn.dead());
    setIo(nullptr);
  }
  other.get(2);
  EXPECT_EQ(versionOf(l, memo, 2), 0) << "not yet applied";
  other.get(3);
  stamp(l, memo, 3, 1);
  try {
    other.put();
    ADD_FAILURE() << "no halt";
  } catch (const kivo::Halt& h) {
    EXPECT_EQ(h.text, "KEY FILE MUST BE REBUILT");
  }
  other.close();
  std::vector<int> v = reopenAndCheck(dir);
  EXPECT_EQ(v[2], 1) << "the committed write was finished";
  EXPECT_EQ(v[3], 0) << "the halted write never happened";
}

TEST_F(Crash, TornWritesAtEveryPointLeaveRecordsOldOrNew) {
  // The statements under test: a PUT that changes the key, one that changes
  // only the memo (and writes no key file), an ADD, a DELETE; the file's
  // last statement before them was a PUT that changed nothing, so its key
  // files' stamps lag its counter.
  enum Op { Put, PutMemo, Add, Del };
  int trials = 0;
  fs::path pristine = dir / "pristine", work = dir / "work";
  fs::create_directories(pristine);
  makeFile(pristine);
  {
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(pristine);
    f.open();
    f.get(1);
    f.put();
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  for (Op op : {Put, PutMemo, Add, Del}) {
    // Byte by byte (in steps) through the journal and the data; coarser
    // through the key pages.
    for (long budget = 0;; budget += budget < 2000 ? 29 : 397) {
      SCOPED_TRACE("op " + std::to_string(op) + " budget " + std::to_string(budget));
      fs::remove_all(work);
      fs::copy(pristine, work);
      TornIo torn(budget);
      setIo(&torn);
      bool returned = false;
      {
        Letter l;
        char memo[64];
        File f(letterDecl(), &l, memo);
        f.setDirectory(work);
        f.open();
        try {
          if (op == Put) {
            f.get(7);
            stamp(l, memo, 7, 1);
            f.put();
          } else if (op == PutMemo) {
            f.get(7);
            memo[62] = 'x';
            f.put();
          } else if (op == Add) {
            stamp(l, memo, kRecords + 1, 0);
            f.add();
          } else {
            f.get(7);
            f.del();
          }
          returned = ERRORCODE() == 0;
        } catch (const kivo::Halt&) {
        }
        if (!torn.dead()) {
          try {
            f.close();
          } catch (const kivo::Halt&) {
          }
        }
        setIo(nullptr);
      }
      bool finished = !torn.dead();
      // Reopen on the real disk: as before or as after, never between.
      Letter l;
      char memo[64];
      File f(letterDecl(), &l, memo);
      openRebuilding(f, work);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      int n = f.records();
      if (op == Put) {
        f.get(7);
        int v = versionOf(l, memo, 7);
        EXPECT_TRUE(v == 0 || v == 1) << clip(l.desc, 40);
        if (returned) {
          EXPECT_EQ(v, 1);
        }
        EXPECT_EQ(n, kRecords);
      } else if (op == PutMemo) {
        f.get(7);
        EXPECT_TRUE(memo[62] == '.' || memo[62] == 'x');
        if (returned) {
          EXPECT_EQ(memo[62], 'x');
        }
        memo[62] = '.';
        EXPECT_EQ(versionOf(l, memo, 7), 0);
        EXPECT_EQ(n, kRecords);
      } else if (op == Add) {
        EXPECT_TRUE(n == kRecords || n == kRecords + 1);
        if (returned) {
          EXPECT_EQ(n, kRecords + 1);
        }
        if (n == kRecords + 1) {
          f.get(kRecords + 1);
          EXPECT_EQ(versionOf(l, memo, kRecords + 1), 0);
        }
      } else {
        f.get(7);
        bool gone = ERRORCODE() == kivo::kRecordNotFound;
        EXPECT_EQ(n, gone ? kRecords - 1 : kRecords);
        if (returned) {
          EXPECT_TRUE(gone);
        }
        if (!gone) {
          EXPECT_EQ(versionOf(l, memo, 7), 0);
        }
      }
      // The key agrees with the data.
      int inKey = 0;
      f.set(f.key(2));
      while (!f.eof()) {
        f.next();
        ++inKey;
      }
      EXPECT_EQ(inKey, n);
      ++trials;
      if (finished) break;  // the budget covered the whole statement
    }
  }
  RecordProperty("trials", trials);
}

TEST_F(Crash, AnotherProcessesChangesShowAtTheNextStatement) {
  makeFile(dir);
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  ASSERT_EQ(f.records(), kRecords);
  // Half-way through reading the description key...
  f.set(f.key("LDESCK"));
  f.next();
  f.next();
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c;
    if (read(go[0], &c, 1) != 1) _exit(1);
    Letter cl;
    char cm[64];
    File g(letterDecl(), &cl, cm);
    g.setDirectory(dir);
    g.open();
    stamp(cl, cm, kRecords + 1, 0);
    setStr(cl.desc, 40, "zz last");
    g.add();
    g.get(3);
    stamp(cl, cm, 3, 9);
    g.put();
    g.get(40);
    g.del();
    int ok = ERRORCODE() == 0;
    if (write(done[1], &ok, sizeof ok) != sizeof ok) _exit(1);
    // Stays alive with the file open until told to go.
    if (read(go[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int ok = 0;
  ASSERT_EQ(read(done[0], &ok, sizeof ok), long(sizeof ok));
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(f.records(), kRecords);  // one added, one deleted
  f.get(3);
  EXPECT_EQ(versionOf(l, memo, 3), 9);
  f.get(40);
  EXPECT_EQ(ERRORCODE(), kivo::kRecordNotFound);
  // The reading goes on and meets the added record at the end.
  std::string last;
  walk(f, l, 2, &last);
  EXPECT_EQ(last, "zz last");
  // Our own write is seen by the other process's next statement too.
  f.get(5);
  stamp(l, memo, 5, 4);
  f.put();
  EXPECT_EQ(ERRORCODE(), 0);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  f.close();
  f.open();
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  f.get(5);
  EXPECT_EQ(versionOf(l, memo, 5), 4);
}

TEST_F(Crash, AReaderNeverSeesAHalfWrittenRecordWhileAnotherProcessWrites) {
  makeFile(dir);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    f.stream();  // many writes, no waiting on the disk
    char c;
    for (int i = 0; read(stop[0], &c, 1) != 1; ++i) {
      int r = 1 + (i * 17) % kRecords;
      f.get(r);
      stamp(l, memo, r, versionOf(l, memo, r) + 1);
      f.put();
    }
    f.flush();
    f.close();
    _exit(0);
  }
  close(stop[0]);
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  // The writer streams and flushes only when told to stop: what the reader
  // sees of its writes meanwhile came with the commits of its groups.  The
  // reader reads on until it has seen several of them (a group commits when
  // it is 100 ms old, or early when a reader waits for it) and has read 150
  // rounds or for 10 seconds: where every read takes the lock (the safe read
  // mode), each waits for the group open then to commit.  The deadline only
  // keeps a writer that never commits from hanging the test.
  constexpr int kCommits = 3;
  const auto start = std::chrono::steady_clock::now();
  const auto readFor = start + std::chrono::seconds(10), hangGuard = start + std::chrono::minutes(2);
  int torn = 0, reads = 0, rounds = 0, seen = 0, commitsSeen = 0, walksCut = 0, endsMoved = 0;
  auto timeUp = [&] {
    const auto now = std::chrono::steady_clock::now();
    return now >= hangGuard || (now >= readFor && commitsSeen >= kCommits);
  };
  for (; !timeUp() && (rounds < 150 || commitsSeen < kCommits); ++rounds) {
    for (int r = 1; r <= kRecords; r += 3) {
      f.get(r);
      ++reads;
      int v = versionOf(l, memo, r);
      if (v < 0) ++torn;
      commitsSeen += v > seen && seen > 0;
      seen = std::max(seen, v);
    }
    // Records move in the key while we read (their descriptions change), but
    // each NEXT reads the next (value, record number) after the last one.
    // A record the writer moves on past the cursor between two NEXTs is met
    // again ("r1 v1000" after "r1 v999"), so while the writer runs faster
    // than the reader a walk need not reach the end: it stops after a few
    // times the records (or when the reading time is up), its order checked
    // as far as it went.
    std::pair<std::string, int> last{"", 0};
    f.set(f.key("LDESCK"));
    for (int steps = 0; !f.eof() && steps < 4 * kRecords && std::chrono::steady_clock::now() < readFor; ++steps) {
      f.next();
      // EOF and NEXT are two statements: the last record can move back
      // ("r9 v1000" sorts before "r9 v999") between them, and then NEXT
      // finds nothing after the position and leaves the buffer as it was.
      if (ERRORCODE() == kivo::kRecordNotAvailable) {
        ++endsMoved;
        break;
      }
      EXPECT_EQ(ERRORCODE(), 0) << ERROR();
      std::pair<std::string, int> now{clip(l.desc, 40), f.pointer()};
      EXPECT_LT(last, now);
      last = now;
    }
    walksCut += !f.eof();
  }
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_GE(commitsSeen, kCommits) << "the reader saw " << commitsSeen
                                   << " commits of the stream before its FLUSH, in " << rounds << " rounds";
  RecordProperty("commits_seen", commitsSeen);
  RecordProperty("reads", reads);
  RecordProperty("rounds", rounds);
  RecordProperty("walks_cut_short", walksCut);
  RecordProperty("walks_whose_end_moved", endsMoved);
  reopenAndCheck(dir);
}

TEST_F(Crash, TwoWritersAtOnceSerialise) {
  {
    Member2 m;
    File f(m2cDecl(), &m);
    f.setDirectory(dir);
    f.create();
  }
  constexpr int kEach = 80;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      Member2 m;
      File f(m2cDecl(), &m);
      f.setDirectory(dir);
      f.open();
      for (int i = 0; i < kEach; ++i) {
        setStr(m.ccode, 4, "W" + std::to_string(k));
        setStr(m.mcode, 4, std::to_string(i));
        m.pos[0] = ' ';
        f.add();
        if (ERRORCODE() != 0) _exit(2);
        m.pos[0] = 'C';
        f.put();
        if (ERRORCODE() != 0) _exit(3);
      }
      f.close();
      _exit(0);
    }
  }
  for (pid_t p : kids) {
    int status = 0;
    waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Member2 m;
  File f(m2cDecl(), &m);
  f.setDirectory(dir);
  f.open();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(f.records(), 2 * kEach);
  for (int key = 1; key <= 2; ++key) {
    int n = 0;
    f.set(f.key(key));
    while (!f.eof()) {
      f.next();
      EXPECT_EQ(m.pos[0], 'C');
      ++n;
    }
    EXPECT_EQ(n, 2 * kEach) << "key " << key;
  }
}

}  // namespace
}  // namespace storetest
