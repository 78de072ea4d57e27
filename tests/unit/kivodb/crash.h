// Crash trials of kivodb's changes: a command killed at a step of moving its
// files in, the real program killed with SIGKILL at a random instant, a disk
// that fills up part-way; and what a folder holds afterwards.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"
#include "runtime/store/change.h"
#include "runtime/store/folderlock.h"
#include "runtime/store/io.h"

namespace kivotest {

// What a test reads of a data folder: every data file's records as CSV,
// after a change a killed run left was finished (as the next program to open
// a file of the folder, or `kivodb rebuild`, finishes it; check and dump
// only report it).
struct FolderState {
  std::map<std::string, std::string> dumps;
  bool operator==(const FolderState& o) const { return dumps == o.dumps; }
};

inline const std::vector<std::string>& allFiles() {
  static const std::vector<std::string> f = {"CNAMES", "M2C2M",    "MNAMES",  "TOPICS", "MAST1",
                                             "BUILDS", "DOW",      "STATESCG", "LETTERS", "CTYPES"};
  return f;
}

inline FolderState folderState(const fs::path& dir) {
  FolderState s;
  std::string why;
  if (!kivo::store::finishPendingChange(dir, &why)) ADD_FAILURE() << why;
  for (const auto& f : allFiles()) {
    Result r = kivodb({"dump", dir.string(), f});
    s.dumps[f] = r.rc == 0 ? r.out : "error: " + r.err;
  }
  return s;
}

// Nothing of a change is left in the folder: no journal of a move, no work
// folder, and no work folder beside it either.  The folder's lock file
// stays: it is the folder's, not the change's.
inline std::string leftovers(const fs::path& dir) {
  std::string found;
  for (const fs::path& d : {dir, dir.parent_path()})
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string n = e.path().filename().string();
      if (n.rfind(".kivo", 0) == 0 && n != kivo::store::FolderLock::kFile) found += e.path().string() + " ";
    }
  return found;
}

// kivodb run in a child process that kills itself (SIGKILL) after `steps`
// steps of moving files in.  True when the child ran to its end instead
// (the command had fewer steps); *rc is then its exit status.
inline bool runKilledAtStep(long steps, const std::vector<std::string>& args, int* rc = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    kivo::store::crashAfterSteps(steps);
    std::ostringstream out, err;
    int r = kivo::kivodb::run(args, out, err, KIVO_BINARY_DIR "/kivodb");
    _exit(r);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    if (rc) *rc = WEXITSTATUS(status);
    return true;
  }
  return false;
}

// The kivodb program started with args and killed with SIGKILL after
// `delay`; true when it had already ended by itself (with *rc its status).
inline bool runProgramKilledAfter(std::chrono::microseconds delay, const std::vector<std::string>& args,
                                  int* rc = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    static std::string bin = KIVO_BINARY_DIR "/kivodb";
    argv.push_back(bin.data());
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  // Waits for the delay, or less when the program ends before.
  const auto end = std::chrono::steady_clock::now() + delay;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (WIFEXITED(status)) {
    if (rc) *rc = WEXITSTATUS(status);
    return true;
  }
  return false;
}

// An I/O layer whose disk holds `budget` more bytes: the write that crosses
// it is cut there and fails with ENOSPC, as does every write after it.
class FullDiskIo : public kivo::store::Io {
 public:
  explicit FullDiskIo(long budget) : budget_(budget) {}
  int open(const fs::path& p, bool c, bool t) override { return base().open(p, c, t); }
  int openReadOnly(const fs::path& p) override { return base().openReadOnly(p); }
  void close(int fd) override { base().close(fd); }
  long read(int fd, uint64_t o, void* b, size_t n) override { return base().read(fd, o, b, n); }
  bool write(int fd, uint64_t o, const void* b, size_t n) override {
    written_ += long(n);
    if (long(n) > budget_) {
      if (budget_ > 0) base().write(fd, o, b, size_t(budget_));
      budget_ = 0;
      full_ = true;
      errno = ENOSPC;
      return false;
    }
    budget_ -= long(n);
    return base().write(fd, o, b, n);
  }
  bool sync(int fd) override { return base().sync(fd); }
  bool fullSync(int fd) override { return base().fullSync(fd); }
  bool truncate(int fd, uint64_t s) override { return base().truncate(fd, s); }
  // Room is there while the budget lasts.
  bool reserve(int fd, uint64_t o, uint64_t n) override {
    if (full_) {
      errno = ENOSPC;
      return false;
    }
    return base().reserve(fd, o, n);
  }
  int64_t size(int fd) override { return base().size(fd); }
  bool lock(int fd, Lock h, uint64_t s, uint64_t l, bool w) override { return base().lock(fd, h, s, l, w); }
  Lock heldByOther(int fd, Lock h, uint64_t s, uint64_t l) override { return base().heldByOther(fd, h, s, l); }
  bool syncFolder(const fs::path& d) override { return base().syncFolder(d); }
  bool full() const { return full_; }
  long written() const { return written_; }  // bytes asked to be written

 private:
  static kivo::store::Io& base() { return kivo::store::posixIo(); }
  long budget_, written_ = 0;
  bool full_ = false;
};

// Runs args with the disk full after `budget` bytes.
inline Result runWithDiskFullAfter(long budget, const std::vector<std::string>& args, bool* full = nullptr,
                                   long* written = nullptr) {
  FullDiskIo io(budget);
  kivo::store::setIo(&io);
  Result r = kivodb(args);
  kivo::store::setIo(nullptr);
  if (full) *full = io.full();
  if (written) *written = io.written();
  return r;
}

// A copy of a data folder, time stamps kept.
inline void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    fs::copy_file(e.path(), to / e.path().filename());
    fs::last_write_time(to / e.path().filename(), fs::last_write_time(e.path()));
  }
}

// The outcomes of a series of trials: the folder held none of the change,
// all of it, or something else (a fault).
struct Trials {
  int none = 0, all = 0, other = 0;
  int total() const { return none + all + other; }
  void print(const std::string& what) const {
    std::cout << "[ trials   ] " << what << ": " << total() << " trials, " << none << " none, " << all
              << " all, " << other << " other\n";
  }
};

// A sweep through every step: each left none or all of the change, and
// both happened (the first steps come before the move's journal, the last
// after it).
inline void expectNoneOrAllAndBoth(const Trials& r) {
  EXPECT_EQ(r.other, 0);
  EXPECT_GT(r.none, 0);
  EXPECT_GT(r.all, 0);
}

// One change under trial: `args` run on `db`, a fresh copy of `pristine`
// each time; `before` and `after` are the folder before the command and
// after a run that was not disturbed.
struct ChangeTrial {
  fs::path pristine, db;
  std::vector<std::string> args;
  FolderState before, after;

  // Sets `before` and `after` from a run on a copy.
  void prepare() {
    copyFolder(pristine, db);
    before = folderState(db);
    Result r = kivodb(args);
    ASSERT_EQ(r.rc, 0) << r.err;
    after = folderState(db);
    ASSERT_FALSE(before == after) << "the change changes nothing";
  }

  // What the folder holds now, after the next command finished or undid
  // what the trial left; counted into t.
  void judge(Trials& t, const std::string& trial) {
    FolderState s = folderState(db);
    if (s == before) ++t.none;
    else if (s == after) ++t.all;
    else {
      ++t.other;
      ADD_FAILURE() << trial << ": the folder holds part of the change";
    }
    EXPECT_EQ(leftovers(db), "") << trial;
    Result check = kivodb({"check", db.string()});
    EXPECT_EQ(check.rc, 0) << trial << "\n" << check.out;
  }

  // Killed at each step of moving the files in, in turn, until the command
  // runs through.
  Trials killAtEveryStep() {
    Trials t;
    for (long step = 0; step < 1000; ++step) {
      copyFolder(pristine, db);
      int rc = -1;
      const bool ended = runKilledAtStep(step, args, &rc);
      judge(t, "killed at step " + std::to_string(step));
      if (ended) {
        EXPECT_EQ(rc, 0);
        break;
      }
    }
    return t;
  }

  // How long the program takes on a copy of pristine when nothing stops it.
  std::chrono::microseconds timeOfARun() {
    copyFolder(pristine, db);
    const auto start = std::chrono::steady_clock::now();
    int rc = -1;
    runProgramKilledAfter(std::chrono::seconds(60), args, &rc);
    EXPECT_EQ(rc, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }

  // The program killed with SIGKILL at random instants within `span`.
  Trials killAtRandomInstants(int trials, std::chrono::microseconds span, unsigned seed) {
    Trials t;
    std::mt19937 rng(seed);
    for (int i = 0; i < trials; ++i) {
      copyFolder(pristine, db);
      const auto delay = std::chrono::microseconds(rng() % uint64_t(span.count()));
      runProgramKilledAfter(delay, args);
      judge(t, "killed after " + std::to_string(delay.count()) + " us");
    }
    return t;
  }

  // The disk full after each of `points` shares of what the command writes,
  // and 100, 10 and 1 bytes before its end (the last writes: the move's
  // journal); the command fails, says nothing was stored, and nothing was.
  // A streamed group is also committed when it is old enough, so a slower
  // run writes more than a faster one: a run that ended before its budget
  // is tried again with the budget counted back from its own end.
  Trials fillDiskAtPoints(int points) {
    Trials t;
    copyFolder(pristine, db);
    long total = 0;
    runWithDiskFullAfter(1L << 40, args, nullptr, &total);
    std::vector<std::pair<long, long>> budgets;  // (budget, bytes before the end)
    for (int i = 0; i < points; ++i) budgets.push_back({total * i / points, 0});
    for (long k : {100L, 10L, 1L}) budgets.push_back({total - k, k});
    for (auto [b, beforeEnd] : budgets) {
      bool full = false;
      long written = 0;
      Result r{};
      for (int attempt = 0; attempt < 10 && !full; ++attempt) {
        if (attempt > 0) b = written - std::max(beforeEnd, 1L);
        copyFolder(pristine, db);
        r = runWithDiskFullAfter(b, args, &full, &written);
      }
      const std::string trial = "disk full after " + std::to_string(b) + " of " + std::to_string(total) + " bytes";
      EXPECT_TRUE(full) << trial;
      EXPECT_NE(r.rc, 0) << trial;
      EXPECT_NE(r.err.find("Nothing was stored in " + db.string()), std::string::npos) << trial << "\n" << r.err;
      // The reason is the system's own for a full disk, whichever write met it.
      EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << trial << "\n" << r.err;
      judge(t, trial);
    }
    return t;
  }
};

}  // namespace kivotest
