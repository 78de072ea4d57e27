// What the crash and recovery tests share: records whose every part carries
// its version (so that a half-written one shows), a file of them, a reopen
// that checks them, and an I/O layer that cuts writes off part-way.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "fixture.h"
#include "runtime/store/format.h"
#include "runtime/store/io.h"
#include "runtime/store/journal.h"

namespace storetest {

using kivo::ERRORCODE;
using kivo::ERROR;

// Record r at version v: its description and its memo both carry (r, v),
// the memo at its start and in its last byte, so that a record that is half
// old and half new shows.
inline void stamp(Letter& l, char* memo, int r, int v) {
  l.code[0] = char(0x20 + r);
  setStr(l.desc, 40, "r" + std::to_string(r) + " v" + std::to_string(v));
  std::string m = "memo r" + std::to_string(r) + " v" + std::to_string(v);
  std::memset(memo, '.', 64);
  std::memcpy(memo, m.data(), m.size());
  memo[63] = char('0' + v % 10);
}
// The version record r holds, or -1 when its parts disagree.
inline int versionOf(const Letter& l, const char* memo, int r) {
  std::string d = clip(l.desc, 40);
  std::string pre = "r" + std::to_string(r) + " v";
  if (d.rfind(pre, 0) != 0) return -1;
  int v = std::stoi(d.substr(pre.size()));
  Letter x;
  char m[64];
  stamp(x, m, r, v);
  if (std::memcmp(m, memo, 64) != 0 || l.code[0] != x.code[0]) return -1;
  return v;
}

constexpr int kRecords = 40;

// The letters file of dir with its buffers, opened (for reading only, or
// as a program opens it).
struct OpenLetters {
  Letter l;
  char memo[64];
  File f{letterDecl(), &l, memo};
  OpenLetters(const fs::path& dir, bool readOnly) {
    f.setDirectory(dir);
    if (readOnly) f.openReadOnly();
    else f.open();
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  }
};

inline void makeFile(const fs::path& dir) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  f.setDirectory(dir);
  f.create();
  for (int r = 1; r <= kRecords; ++r) {
    stamp(l, memo, r, 0);
    f.add();
    ASSERT_EQ(f.pointer(), r);
  }
}

// The records met walking the file from the start, in the order of key
// `key` (0: record order); the description of the last one in *last.
inline int walk(File& f, const Letter& l, int key, std::string* last = nullptr) {
  if (key == 0) f.setRecordOrder();
  else f.set(f.key(key));
  int n = 0;
  while (!f.eof()) {
    f.next();
    ++n;
    if (last) *last = clip(l.desc, 40);
  }
  return n;
}

// Opens f in dir as the next program does, rebuilding the keys when OPEN
// asks for it; whether it did.
inline bool openRebuilding(File& f, const fs::path& dir) {
  f.setDirectory(dir);
  f.open();
  const bool rebuilt = ERRORCODE() == kivo::kKeyFileMustBeRebuilt;
  if (rebuilt) f.build();
  return rebuilt;
}

// Opens, rebuilding the keys when OPEN asks for it; checks every record is
// whole and the key holds exactly the records.  Returns the versions.
inline std::vector<int> reopenAndCheck(const fs::path& dir, bool* rebuilt = nullptr) {
  Letter l;
  char memo[64];
  File f(letterDecl(), &l, memo);
  const bool built = openRebuilding(f, dir);
  if (rebuilt) *rebuilt = built;
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  std::vector<int> v(kRecords + 1, -1);
  for (int r = 1; r <= kRecords; ++r) {
    f.get(r);
    EXPECT_EQ(ERRORCODE(), 0) << r;
    v[size_t(r)] = versionOf(l, memo, r);
    EXPECT_GE(v[size_t(r)], 0) << "record " << r << " is torn: " << clip(l.desc, 40);
  }
  EXPECT_EQ(walk(f, l, 2), kRecords);
  EXPECT_EQ(f.records(), kRecords);
  return v;
}


// The record PUT number i changes, and the versions after the first n PUTs.
inline int putTarget(int i) { return 1 + (i * 7) % kRecords; }
inline std::vector<int> versionsAfter(int n) {
  std::vector<int> v(kRecords + 1, 0);
  for (int i = 0; i < n; ++i) ++v[size_t(putTarget(i))];
  return v;
}

// A writer that makes n PUTs and dies without CLOSE, leaving them in the
// journal (applied).  With olderAt, it first saves copies of the data and
// memo files as they stood after that many PUTs (as OLD.DAT, OLD.MEM).
inline void putsThenDie(const fs::path& dir, int n, int olderAt = -1) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Letter l;
    char memo[64];
    File* f = new File(letterDecl(), &l, memo);  // never closed
    f->setDirectory(dir);
    f->open();
    for (int i = 0; i < n; ++i) {
      if (i == olderAt) {
        fs::copy_file(dir / "LETTERS.DAT", dir / "OLD.DAT");
        fs::copy_file(dir / "LETTERS.MEM", dir / "OLD.MEM");
      }
      int r = putTarget(i);
      f->get(r);
      stamp(l, memo, r, versionOf(l, memo, r) + 1);
      f->put();
      if (ERRORCODE() != 0) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs body(report) in a child process and kills it with SIGKILL after
// `delay`, as a crash stops a writer at any moment.  The child calls
// report(msg) for each write it stands for once that write has returned (a
// PUT, a FLUSH); the messages that arrived whole are returned in order.  The
// body writes until it is killed; a child whose body returns exits.
template <class Msg, class Body>
std::vector<Msg> killedWhileWriting(useconds_t delay, Body body) {
  static_assert(std::is_trivially_copyable_v<Msg>);
  int pipefd[2];
  if (pipe(pipefd) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    close(pipefd[0]);
    auto report = [fd = pipefd[1]](const Msg& m) {
      if (write(fd, &m, sizeof m) != ssize_t(sizeof m)) _exit(1);
    };
    body(report);
    _exit(0);
  }
  close(pipefd[1]);
  usleep(delay);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::vector<Msg> out;
  Msg m;
  while (read(pipefd[0], &m, sizeof m) == ssize_t(sizeof m)) out.push_back(m);
  close(pipefd[0]);
  return out;
}

// Makes the journal's records look written before the machine last started
// (a power loss since): their boot ids changed, their checksums made anew.
inline void fromAnotherBoot(const fs::path& jnl) {
  std::string j;
  {
    std::ifstream in(jnl, std::ios::binary);
    j.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto* b = reinterpret_cast<uint8_t*>(j.data());
  const JournalScan s = scanJournal(b, j.size());
  EXPECT_FALSE(s.records.empty()) << "no record to change";
  for (size_t at : s.records) {
    const uint32_t len = journalRecordLength(b + at);
    b[at + kivo::store::jnl::kBootIdAt] ^= 0xFF;
    uint64_t sum = kivo::store::fmt::checksum(b + at, len - kivo::store::jnl::kTrail);
    std::memcpy(b + at + len - kivo::store::jnl::kTrail, &sum, 8);
  }
  std::ofstream(jnl, std::ios::binary | std::ios::trunc) << j;
}

// An I/O layer that lets `budget` bytes be written and then fails: the write
// that crosses the budget is cut off there, and everything after fails, as
// when the machine loses power part-way.
class TornIo : public Io {
 public:
  // budget: bytes that may be written; calls: write calls that may be made.
  explicit TornIo(long budget, long calls = 1L << 40) : budget_(budget), calls_(calls) {}
  int open(const fs::path& p, bool c, bool t) override { return dead_ ? (errno = EIO, -1) : base().open(p, c, t); }
  int openReadOnly(const fs::path& p) override { return base().openReadOnly(p); }
  void close(int fd) override { base().close(fd); }
  long read(int fd, uint64_t o, void* b, size_t n) override { return base().read(fd, o, b, n); }
  // The clock stands still: a streamed group never grows old enough to
  // commit on its age, so a run's group commits where the run says (at a
  // bound of size, at FLUSH), the same on a fast machine and under a
  // sanitizer on a loaded one, and each cut falls where the run before put it.
  std::chrono::steady_clock::time_point now() override { return {}; }
  bool write(int fd, uint64_t o, const void* b, size_t n) override {
    if (dead_) return fail();
    if (calls_-- <= 0) {
      dead_ = true;
      return fail();
    }
    if (long(n) > budget_) {
      base().write(fd, o, b, size_t(budget_));
      dead_ = true;
      return fail();
    }
    budget_ -= long(n);
    return base().write(fd, o, b, n);
  }
  bool sync(int fd) override { return dead_ ? fail() : base().sync(fd); }
  bool fullSync(int fd) override { return dead_ ? fail() : base().fullSync(fd); }
  bool truncate(int fd, uint64_t s) override { return dead_ ? fail() : base().truncate(fd, s); }
  bool reserve(int fd, uint64_t o, uint64_t n) override { return dead_ ? fail() : base().reserve(fd, o, n); }
  int64_t size(int fd) override { return base().size(fd); }
  bool lock(int fd, Lock h, uint64_t s, uint64_t l, bool w) override { return base().lock(fd, h, s, l, w); }
  // Nobody is ever seen waiting, for the same reason: a group does not
  // commit early because another process happened to want the file.
  Lock heldByOther(int, Lock, uint64_t, uint64_t) override { return Lock::Unlock; }
  bool syncFolder(const fs::path& d) override { return dead_ ? fail() : base().syncFolder(d); }
  bool dead() const { return dead_; }
  // The disk works again, without bounds (a failure that passed).
  void revive() { limit(1L << 40, 1L << 40); }
  // New bounds, counted from now.
  void limit(long budget, long calls) {
    dead_ = false;
    budget_ = budget;
    calls_ = calls;
  }

 private:
  static Io& base() { return posixIo(); }
  static bool fail() {
    errno = EIO;
    return false;
  }
  long budget_, calls_;
  bool dead_ = false;
};

// Runs write(work) once for each cut a TornIo makes: before each write call
// in turn, then part-way at every byteStep bytes, until a run whose writes
// all went through.  Each run starts from a fresh copy of pristine in work,
// with the layer in force; a halt ends it.  check(flushed) then looks at
// what the cut left, flushed being what write returned (false after a
// halt).  Returns the number of runs.
template <class Write, class Check>
int eachTornWrite(const fs::path& pristine, const fs::path& work, long byteStep, Write write, Check check) {
  int trials = 0;
  for (bool byCalls : {true, false}) {
    for (long step = 0;; ++step) {
      const long budget = byCalls ? 1L << 40 : step * byteStep;
      const long calls = byCalls ? step : 1L << 40;
      SCOPED_TRACE((byCalls ? "calls " : "bytes ") + std::to_string(byCalls ? calls : budget));
      fs::remove_all(work);
      fs::copy(pristine, work);
      TornIo torn(budget, calls);
      setIo(&torn);
      bool flushed = false;
      try {
        flushed = write(work);
      } catch (const kivo::Halt&) {
      }
      setIo(nullptr);
      check(flushed);
      ++trials;
      if (!torn.dead()) break;  // the writes, the flush and the close all ran
    }
  }
  return trials;
}

}  // namespace storetest
