// Another process's statements beside a stream of writes: a streamed group
// holds the file's lock until it commits, and commits early when a statement
// of another process waits for the lock (a list drawn on another
// workstation, a form stored there, a program opening the file), so that the
// statement gets in after a few of the stream's statements instead of at the
// group's age.  A group of another stream waiting does not cut a group short:
// two streams take turns by whole groups.
//
// The writer's clock stands still here, so a group never commits on its
// age: every commit the other process sees was made because it waited.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crashkit.h"
#include "runtime/store/readmode.h"

namespace storetest {
namespace {

// TornIo's standing clock, with nothing cut off and the locks other
// processes hold told as they are.
class StillClockIo : public TornIo {
 public:
  StillClockIo() : TornIo(1L << 60) {}
  Lock heldByOther(int fd, Lock h, uint64_t s, uint64_t l) override { return posixIo().heldByOther(fd, h, s, l); }
};

// What the processes of a case tell each other, in memory they share.
struct Shared {
  std::atomic<long> puts{0};     // the stream's PUTs returned so far
  std::atomic<int> stop{0};      // the stream is to flush and end
  std::atomic<int> rounds{0};    // the other process's rounds done
  std::atomic<int> finalV1{-1};  // record 1's version after the stream's FLUSH
  int seen[64] = {};             // record 1's version each round saw
};

Shared* sharedMemory() {
  void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : new (p) Shared;
}

// Record 1 is written by every other PUT of the stream; records 2 to 39 by
// the others in turn.  Record 40 is the other process's.
int streamTarget(long i) { return i % 2 == 0 ? 1 : 2 + int((i / 2) % (kRecords - 2)); }

// The stream, in a child process: PUTs until told to stop (or until `upTo`
// of them), then FLUSH and CLOSE; exits 0 when every statement went through.
pid_t startStream(const fs::path& dir, Shared* sh, long upTo = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  StillClockIo io;
  setIo(&io);
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.open();
  if (ERRORCODE() != 0) _exit(2);
  f.stream();
  for (long i = 0; !sh->stop.load() && i != upTo; ++i) {
    const int r = streamTarget(i);
    f.get(r);
    stamp(l, memo, r, versionOf(l, memo, r) + 1);
    f.put();
    if (ERRORCODE() != 0) _exit(3);
    sh->puts.store(i + 1);
  }
  f.flush();
  if (ERRORCODE() != 0) _exit(4);
  f.get(1);
  sh->finalV1.store(versionOf(l, memo, 1));
  f.close();
  _exit(0);
}

// The other process, in a child: opens the file and runs `before` before the
// stream starts (the parent waits for that), then `beside`, and exits with
// what it returns (2 when the file did not open).  -1 when it did not start.
using Body = std::function<int(File&, Letter&, char*)>;
pid_t startOther(const fs::path& dir, const Body& before, const Body& beside) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    Letter l;
    char memo[64];
    File f(letterDecl(), &l, memo);
    f.setDirectory(dir);
    f.open();
    if (ERRORCODE() != 0 || before(f, l, memo) != 0 || write(ready[1], "r", 1) != 1) _exit(2);
    _exit(beside(f, l, memo));
  }
  char c;
  const bool started = pid > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  return started ? pid : -1;
}

// Waits for a child until the deadline; false (the child killed) when it
// did not end by then.
bool reaped(pid_t pid, std::chrono::seconds within, int* status) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// One kind of statement another process makes beside the stream, and what
// it reads of record 1 afterwards.  The file is open when it runs (except
// for `opens`, which opens one of its own).
struct Waiter {
  const char* name;
  // Whether it waits for the lock in the mapped read mode too (a plain read
  // there reads the last commit without the lock, and waits for nothing).
  bool waitsWhenMapped;
  std::function<int(File&, Letter&, char*, const fs::path&)> round;
};

int version1(File& f, Letter& l, char* memo) {
  f.get(1);
  return ERRORCODE() == 0 ? versionOf(l, memo, 1) : -2;
}

const std::vector<Waiter>& waiters() {
  static const std::vector<Waiter> w = {
      {"a GET", false, [](File& f, Letter& l, char* m, const fs::path&) { return version1(f, l, m); }},
      {"a GET under a held read lock", true,
       [](File& f, Letter& l, char* m, const fs::path&) {
         f.holdReadLock();
         int v = version1(f, l, m);
         f.releaseReadLock();
         return v;
       }},
      {"a PUT", true,
       [](File& f, Letter& l, char* m, const fs::path&) {
         f.get(kRecords);
         stamp(l, m, kRecords, versionOf(l, m, kRecords) + 1);
         f.put();
         if (ERRORCODE() != 0) return -3;
         return version1(f, l, m);
       }},
      {"an OPEN", true,
       [](File&, Letter&, char*, const fs::path& dir) {
         Letter l;
         char m[64];
         File g(letterDecl(), &l, m);
         g.setDirectory(dir);
         g.open();
         if (ERRORCODE() != 0) return -4;
         int v = version1(g, l, m);
         g.close();
         return v;
       }},
  };
  return w;
}

class BesideStream : public TempDir {};

TEST_F(BesideStream, AStatementOfAnotherProcessGetsInAfterAFewOfTheStreamsStatements) {
  constexpr int kRounds = 25;
  const bool mapped = readModeOfFolder(dir).mode == ReadMode::Mapped;
  for (const Waiter& w : waiters()) {
    SCOPED_TRACE(w.name);
    tmp.reset();
    SetUp();
    makeFile(dir);
    Shared* sh = sharedMemory();
    ASSERT_NE(sh, nullptr);
    pid_t other = startOther(
        dir, [](File&, Letter&, char*) { return 0; },
        [&](File& f, Letter& l, char* memo) {
          for (int k = 0; k < kRounds; ++k) {
            // The stream has a group open with some of its PUTs in it: they
            // are not in place, and the group holds the lock.
            for (const long c = sh->puts.load(); sh->puts.load() < c + 20;) usleep(100);
            sh->seen[k] = w.round(f, l, memo, dir);
            sh->rounds.store(k + 1);
          }
          f.close();
          return 0;
        });
    ASSERT_GT(other, 0);
    pid_t stream = startStream(dir, sh);
    int status = 0;
    const bool ended = reaped(other, std::chrono::seconds(60), &status);
    sh->stop.store(1);
    int streamStatus = 0;
    reaped(stream, std::chrono::seconds(60), &streamStatus);
    // Without the early commit each round would wait for the group's age:
    // with the stream's clock standing still, for ever.
    EXPECT_TRUE(ended) << "the other process made " << sh->rounds.load() << " of " << kRounds
                       << " rounds in 60 s beside the stream";
    if (!ended) {
      munmap(sh, sizeof(Shared));
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(WIFEXITED(streamStatus) && WEXITSTATUS(streamStatus) == 0) << streamStatus;
    int newer = 0;
    for (int k = 0; k < kRounds; ++k) {
      EXPECT_GE(sh->seen[k], 0) << "round " << k << " read record 1 torn or failed";
      newer += k > 0 && sh->seen[k] > sh->seen[k - 1];
    }
    // Each round that waited came in at a commit the stream made for it,
    // with the PUTs of the stream since the round before.
    if (w.waitsWhenMapped || !mapped) {
      EXPECT_EQ(newer, kRounds - 1);
    }
    EXPECT_LE(sh->seen[kRounds - 1], sh->finalV1.load());
    RecordProperty(std::string(w.name) + ": rounds that saw a newer commit", newer);
    reopenAndCheck(dir);
    munmap(sh, sizeof(Shared));
  }
}

// Another stream's group waiting for the lock does not make the stream
// commit early: it gets in after the stream's FLUSH here (the clock standing
// still, no bound is reached before).  Were each to cut the other's group
// short, two streams would commit every few statements.
TEST_F(BesideStream, AnotherStreamWaitingTakesItsTurnAfterAWholeGroup) {
  makeFile(dir);
  Shared* sh = sharedMemory();
  ASSERT_NE(sh, nullptr);
  pid_t other = startOther(
      dir,
      // Read before the stream starts: its PUT is its first statement beside it.
      [](File& f, Letter&, char*) {
        f.get(kRecords);
        return ERRORCODE();
      },
      [&](File& f, Letter& l, char* memo) {
        while (sh->puts.load() < 20) usleep(100);
        f.stream();
        stamp(l, memo, kRecords, 1);
        f.put();  // opens a group: waits for the stream's
        sh->seen[0] = version1(f, l, memo);
        f.flush();
        return ERRORCODE() == 0 ? 0 : 3;
      });
  ASSERT_GT(other, 0);
  constexpr long kPuts = 100000;
  pid_t stream = startStream(dir, sh, kPuts);
  int status = 0, streamStatus = 0;
  ASSERT_TRUE(reaped(stream, std::chrono::seconds(120), &streamStatus));
  ASSERT_TRUE(reaped(other, std::chrono::seconds(60), &status));
  EXPECT_TRUE(WIFEXITED(streamStatus) && WEXITSTATUS(streamStatus) == 0) << streamStatus;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(sh->finalV1.load(), kPuts / 2);
  EXPECT_EQ(sh->seen[0], sh->finalV1.load()) << "the waiting stream got in before the other's FLUSH";
  std::vector<int> v = reopenAndCheck(dir);
  EXPECT_EQ(v[kRecords], 1);
  munmap(sh, sizeof(Shared));
}

}  // namespace
}  // namespace storetest
