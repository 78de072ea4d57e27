// The tagging list over the shipped roster and over 100,000 synthetic
// members, driven through LTAGMEMB as a user drives it:
//   - Alt-C clearing every tag (all members tagged before each run), and
//     Alt-C when nobody is tagged;
//   - Enter on a member: its tag switched, stored, and the list rebuilt
//     around it in its new group;
//   - tagging every member one by one (Ctrl-PgUp, Enter: the first untagged
//     member each time).
// The screen goes through the tty renderer as to a real terminal.  Counters
// per key: cpu_ms (process CPU), syncs and writes (store I/O), bytes sent to
// the terminal and cells changed; full_frame_bytes is a whole screen for
// comparison.
//
//   build/letters_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/terminal.h"
#include "runtime/term/ttyrender.h"
#include "support/countingio.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;
using kivo::test::CountingIo;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keys from a function; every frame through the tty renderer, with the bytes
// it sends and the cells that changed counted.
class BenchTerminal : public Terminal {
 public:
  std::function<int()> next;
  long bytes = 0, cells = 0, frames = 0;
  void present(const Screen& s) override {
    bytes += long(renderer_.frame(s, Screen::kRows, Screen::kCols).size());
    if (!last_.empty())
      for (size_t i = 0; i < last_.size(); ++i) cells += !(last_[i] == s.cells()[i]);
    last_ = s.cells();
    ++frames;
  }
  int readKey(int) override { return next(); }
  int peekKey() override { return 0; }
  // The benchmark's next key is always at hand, as a user's who types on:
  // a final count held on screen "until a key" gives way at once, so that
  // a key is timed for its work, not for the hold.
  bool waitInput(int) override { return true; }
  double now() override { return wallSeconds(); }
  void suspend() override {}
  void resume() override {}

 private:
  TtyRenderer renderer_;
  std::vector<Cell> last_;
};

// A data folder of kivodb create; with members > 0 its members file holds
// that many synthetic members instead of the shipped roster.
struct Data {
  kivo::test::TempFolder folder{"kivo-letters-bench"};
  int32_t members = 0;
  explicit Data(int synthetic) {
    std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + folder.path.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    BenchTerminal term;
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(folder.path);
    k.MNAMES.file.open();
    if (synthetic > 0) {
      static const char* states[] = {"AL", "AK", "AZ", "CA", "CO", "FL", "GA", "NY", "TX", "WA"};
      k.MNAMES.file.create();
      k.MNAMES.file.stream();
      char buf[32];
      for (int i = 0; i < synthetic; ++i) {
        k.MNAMES.file.clear();
        std::snprintf(buf, sizeof buf, "N%07d", int((long(i) * 7919) % synthetic));
        k.MNA.LNAME = buf;
        std::snprintf(buf, sizeof buf, "First%05d", i % 1000);
        k.MNA.FNAME = buf;
        k.MNA.STATE = states[i % 10];
        k.MNA.BODY = i % 5 == 0 ? "S" : "H";
        k.MNA.PARTY = i % 2 ? "R" : "D";
        k.MNA.TAG = "N";
        // The member code is unique: four base-36 digits of the number.
        static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (int p = 3, v = i; p >= 0; --p, v /= 36) k.MNA.MCODE[size_t(p)] = digits[v % 36];
        k.MNAMES.file.add();
        if (ERRORCODE() != 0) {
          std::fprintf(stderr, "synthetic member %d: %s\n", i, ERROR().c_str());
          std::abort();
        }
      }
      k.MNAMES.file.flush();
    }
    members = k.MNAMES.file.records();
    k.MNAMES.file.close();
  }
};

Data& data(int synthetic) {
  static std::unique_ptr<Data> shipped, large;
  auto& d = synthetic > 0 ? large : shipped;
  if (!d) d = std::make_unique<Data>(synthetic);
  return *d;
}

// The program's context over a data folder, every file open, with the
// store's I/O counted.
struct Session {
  CountingIo io;
  CountingIo::Scope scope{io};
  BenchTerminal term;
  Runtime rt{term};
  Kivo1 k{rt};
  explicit Session(const fs::path& dir) {
    k.setDirectory(dir);
    for (auto& s : k.openSteps()) s.file->open();
    clearError();
  }
  // The tagging list as the letters menu opens it: with the menu's Enter as
  // the last key (an Esc left from the last run would close it at once).
  void tagging() {
    rt.setKeycode(key::Enter);
    LTAGMEMB(k);
  }
  // Every member's tag set to t, streamed.
  void tagAll(const char* t) {
    store::File& f = k.MNAMES.file;
    f.stream();
    f.setRecordOrder();
    for (f.next(); ERRORCODE() == 0; f.next()) {
      k.MNA.TAG = t;
      f.put();
    }
    f.flush();
    clearError();
  }
};

// What the keys of interest cost, summed over a benchmark's runs.
struct Totals {
  double cpu = 0;
  long keys = 0, syncs = 0, writes = 0, bytes = 0, cells = 0;
  // From here on the session's counters count for the keys.
  void start(Session& s) {
    s.io.reset();
    s.term.bytes = s.term.cells = 0;
    cpuAt_ = cpuSeconds();
  }
  void stop(Session& s, long n) {
    cpu += cpuSeconds() - cpuAt_;
    keys += n;
    syncs += s.io.syncs;
    writes += s.io.writes;
    bytes += s.term.bytes;
    cells += s.term.cells;
  }
  void report(benchmark::State& state) const {
    const double n = double(std::max(keys, 1L));
    state.counters["cpu_ms"] = cpu * 1000.0 / n;
    state.counters["syncs"] = double(syncs) / n;
    state.counters["writes"] = double(writes) / n;
    state.counters["bytes"] = double(bytes) / n;
    state.counters["cells"] = double(cells) / n;
  }

 private:
  double cpuAt_ = 0;
};

// Alt-C in the list, timed from the key to the list waiting again.
void clearTags(benchmark::State& state, int synthetic, bool tagged) {
  Data& d = data(synthetic);
  Session s(d.folder.path);
  Totals t;
  for (auto _ : state) {
    if (tagged) s.tagAll("T");
    int step = 0;
    double wallAt = 0;
    s.term.next = [&]() -> int {
      switch (step++) {
        case 0:  // the list is up: Alt-C
          t.start(s);
          wallAt = wallSeconds();
          return key::Alt('C');
        case 1:  // Alt-C done: the list waits again
          state.SetIterationTime(wallSeconds() - wallAt);
          t.stop(s, 1);
          return key::Esc;
        default:
          return key::Esc;
      }
    };
    s.tagging();
  }
  t.report(state);
  state.counters["members"] = d.members;
}

void BM_ClearAllTagged_Shipped(benchmark::State& st) { clearTags(st, 0, true); }
void BM_ClearAllTagged_100k(benchmark::State& st) { clearTags(st, 100000, true); }
void BM_ClearNoneTagged_Shipped(benchmark::State& st) { clearTags(st, 0, false); }
void BM_ClearNoneTagged_100k(benchmark::State& st) { clearTags(st, 100000, false); }
BENCHMARK(BM_ClearAllTagged_Shipped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClearAllTagged_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClearNoneTagged_Shipped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClearNoneTagged_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Enter on the highlighted member, over and over: the bar follows the
// member, so its tag goes T, N, T ... and the list jumps between the groups.
void enter(benchmark::State& state, int synthetic) {
  Data& d = data(synthetic);
  Session s(d.folder.path);
  s.tagAll("N");
  Totals t;
  long keys = 0;
  bool started = false;
  s.term.next = [&]() -> int {
    if (!started) {  // the list is up: count from the first Enter on
      started = true;
      t.start(s);
    }
    if (!state.KeepRunning()) return key::CtrlEsc;
    ++keys;
    return key::Enter;
  };
  s.tagging();
  t.stop(s, keys);
  t.report(state);
  state.counters["members"] = d.members;
  s.tagAll("N");
}
void BM_Enter_Shipped(benchmark::State& st) { enter(st, 0); }
void BM_Enter_100k(benchmark::State& st) { enter(st, 100000); }
BENCHMARK(BM_Enter_Shipped)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_Enter_100k)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// Tagging members one by one through the list: Ctrl-PgUp (the first page,
// the first untagged member on top), Enter.  `members` of them per run (all
// of the shipped roster; a first part of the large file).
void tagEvery(benchmark::State& state, int synthetic, long count) {
  Data& d = data(synthetic);
  Session s(d.folder.path);
  const long n = std::min<long>(count, d.members);
  Totals t;
  for (auto _ : state) {
    state.PauseTiming();
    s.tagAll("N");
    state.ResumeTiming();
    long step = 0;
    s.term.next = [&]() -> int {
      const long i = step++;
      if (i == 0) t.start(s);
      if (i < 2 * n) return i % 2 == 0 ? key::CtrlPgUp : key::Enter;
      if (i == 2 * n) t.stop(s, n);
      return key::Esc;
    };
    s.tagging();
  }
  t.report(state);
  state.counters["tagged"] = double(n);
  state.counters["members"] = d.members;
  s.tagAll("N");
}
void BM_TagEveryMember_Shipped(benchmark::State& st) { tagEvery(st, 0, 1L << 30); }
void BM_TagMembers_100k_First10000(benchmark::State& st) { tagEvery(st, 100000, 10000); }
BENCHMARK(BM_TagEveryMember_Shipped)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TagMembers_100k_First10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A whole frame of the tagging list, for comparison with the bytes per key.
void BM_FullFrameBytes(benchmark::State& state) {
  Data& d = data(0);
  Session s(d.folder.path);
  for (auto _ : state) {
    int step = 0;
    long before = 0;
    s.term.next = [&]() -> int {
      if (step++ == 0) before = s.term.bytes;
      return key::Esc;
    };
    s.term.bytes = 0;
    s.tagging();
    state.counters["full_frame_bytes"] = double(before);
  }
}
BENCHMARK(BM_FullFrameBytes)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
