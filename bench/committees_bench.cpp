// The committee membership lists and mass tagging on the largest committee:
// opening its membership list (the count pass over its memberships and the
// first page), Alt-T (every member tagged, each written once) and keys in
// the open list (CPU per key, and the bytes a terminal is sent for it).
//
// Two data sets: the shipped roster (kivodb create) and a synthetic one of
// 100,000 members and 1,000,000 memberships (10 per member) over 1,000
// committees, whose largest committee "AA." has 12,500 members; beside them
// three more, of the first 1,000, the first 10,000 and all 100,000 members,
// for Alt-T with that many members changing (AltT_Members/N, with the cost
// per member at 100,000 set beside the one at 10,000).  And the member list
// by name on another workstation while Alt-T and Alt-U run over and over on
// the committee of 10,000 (ListBesideAltT, in the mapped and in the safe read
// mode): the time of each PgDn or PgUp there, p50, p99 and max.
//
//   build/committees_bench [--benchmark_filter=Synthetic]
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main/kivo1.h"
#include "main/members/members.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/terminal.h"
#include "runtime/term/ttyrender.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

// Keys from a function; the screen goes through the terminal renderer, so
// that the bytes sent for each key are counted.
class FeedTerminal : public Terminal {
 public:
  std::function<int()> next;
  TtyRenderer renderer;
  size_t bytes = 0;
  long presents = 0;
  void present(const Screen& s) override {
    bytes += renderer.frame(s, 25, 80).size();
    ++presents;
  }
  int readKey(int) override { return next(); }
  int peekKey() override { return 0; }
  double now() override { return 0; }
  void suspend() override {}
  void resume() override {}
};

std::string base36(int v, int width) {
  static const char* d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(size_t(width), '0');
  for (int i = width - 1; i >= 0; --i, v /= 36) s[size_t(i)] = d[v % 36];
  return s;
}

struct DataSet {
  fs::path dir;
  Str<4> largest;
  int largestSize = 0;
  ~DataSet() { fs::remove_all(dir); }
};

fs::path freshDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("kivo_committees_bench_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The committee with the most memberships.
void findLargest(Kivo1& k, DataSet& d) {
  std::map<std::string, int> n;
  k.M2C2M.file.set(k.M2C2M.CCODEK);
  for (k.M2C2M.file.next(); ERRORCODE() == 0; k.M2C2M.file.next()) ++n[k.M2C.CCODE.str()];
  for (const auto& [code, count] : n)
    if (count > d.largestSize) {
      d.largestSize = count;
      d.largest = code;
    }
}

template <class Fn>
void withContext(const fs::path& dir, FeedTerminal& term, Fn fn) {
  Runtime rt(term);
  Kivo1 k(rt);
  k.setDirectory(dir);
  G_OPENFILES(k);
  k.GLO.CCODE = "1A.";
  fn(k);
}

DataSet& shipped() {
  static DataSet d = [] {
    DataSet s;
    s.dir = freshDir("shipped");
    std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + s.dir.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    FeedTerminal term;
    withContext(s.dir, term, [&](Kivo1& k) { findLargest(k, s); });
    return s;
  }();
  return d;
}

// The committees of the first N members of the synthetic set.
const std::map<int, std::string> kEveryoneCommittees = {{1000, "ZZ2 "}, {10000, "ZZ1 "}, {100000, "ZZ. "}};

DataSet& synthetic() {
  static DataSet d = [] {
    DataSet s;
    s.dir = freshDir("synthetic");
    FeedTerminal term;
    Runtime rt(term);
    Kivo1 k(rt);
    k.setDirectory(s.dir);
    for (auto& st : k.openSteps()) {
      st.file->create();
      st.file->stream();
    }
    // States: every two-character prefix of a member code has a name.
    for (int p = 0; p < 36 * 36; ++p) {
      k.STATESCG.file.clear();
      k.STA.STCODE = base36(p, 2);
      k.STA.STNAME = "State " + base36(p, 2);
      k.STATESCG.file.add();
    }
    // 1,000 committees: 100 main committees with 9 subcommittees each.
    std::vector<std::string> codes;
    for (const auto& [n, code] : kEveryoneCommittees) {
      k.CNAMES.file.clear();
      k.CNA.CCODE = code;
      k.CNA.CNAME = "First " + std::to_string(n) + " members";
      k.CNA.MAIN = "S";
      k.CNA.BODY = "H";
      k.CNA.CTYPE = "S";
      k.CNAMES.file.add();
    }
    for (int m = 0; m < 100; ++m)
      for (int sub = 0; sub < 10; ++sub) {
        std::string c = base36(m + 370, 2) + (sub == 0 ? "." : std::to_string(sub)) + " ";
        codes.push_back(c);
        k.CNAMES.file.clear();
        k.CNA.CCODE = c;
        k.CNA.CNAME = "Committee " + c;
        k.CNA.MAIN = sub == 0 ? "M" : "S";
        k.CNA.BODY = "H";
        k.CNA.CTYPE = "S";
        k.CNAMES.file.add();
      }
    constexpr int kMembers = 100000;
    for (int i = 0; i < kMembers; ++i) {
      const std::string code = base36(i, 4);
      k.MNAMES.file.clear();
      k.MNA.MCODE = code;
      k.MNA.LNAME = "Last" + std::to_string(i);
      k.MNA.FNAME = "First" + std::to_string(i % 977);
      k.MNA.STATE = code.substr(0, 2);
      k.MNA.PARTY = i % 3 == 0 ? "R" : "D";
      k.MNA.BODY = "H";
      k.MNA.TAG = "N";
      k.MNAMES.file.add();
      // Ten memberships each: committee 0 ("AA.") takes one of them for
      // every eighth member, the others spread over committees 1..999.
      for (int j = 0; j < 10; ++j) {
        int c = 1 + (i * 7 + j * 101) % 999;
        if (j == 9 && i % 8 == 0) c = 0;
        k.M2C2M.file.clear();
        k.M2C.CCODE = codes[size_t(c)];
        k.M2C.MCODE = code;
        k.M2C.POS = " ";
        k.M2C2M.file.add();
        if (ERRORCODE() != 0) std::abort();
      }
      for (const auto& [n, c] : kEveryoneCommittees) {
        if (i >= n) continue;
        k.M2C2M.file.clear();
        k.M2C.CCODE = c;
        k.M2C.MCODE = code;
        k.M2C.POS = " ";
        k.M2C2M.file.add();
        if (ERRORCODE() != 0) std::abort();
      }
    }
    for (auto& st : k.openSteps()) st.file->close();
    s.largest = codes[0];
    s.largestSize = kMembers / 8;
    return s;
  }();
  return d;
}

// Opening the membership list: the count pass and the first page; the list
// is left at its first key.
void openList(benchmark::State& state, DataSet& d) {
  FeedTerminal term;
  term.next = [] { return key::CtrlEsc; };
  withContext(d.dir, term, [&](Kivo1& k) {
    for (auto _ : state) {
      k.GLO.CCODE = d.largest;
      ZFILLMEM(k);
      k.rt.setKeycode(key::Enter);
      CMEMBST(k);
    }
  });
  state.counters["memberships"] = d.largestSize;
}

// Alt-T on the largest committee with nobody tagged (the untagging between
// runs is not timed).
void altT(benchmark::State& state, DataSet& d) {
  FeedTerminal term;
  withContext(d.dir, term, [&](Kivo1& k) {
    int changed = 0;
    for (auto _ : state) {
      state.PauseTiming();
      ZUTAGEM(k, d.largest);
      state.ResumeTiming();
      changed = ZTAGEM(k, d.largest);
    }
    state.counters["members_written"] = changed;
    ZUTAGEM(k, d.largest);
  });
}

// Alt-T on a committee of the first N members, none tagged before (the
// untagging between runs is not timed); per_member_us is the time per member
// written, and at 100,000 members vs_10k sets it beside the one at 10,000
// (run first).
void BM_Synthetic_AltT_Members(benchmark::State& state) {
  static std::map<int64_t, double> perMember;
  DataSet& d = synthetic();
  const int64_t n = state.range(0);
  Str<4> code;
  code = kEveryoneCommittees.at(int(n));
  FeedTerminal term;
  double seconds = 0;
  int changed = 0;
  withContext(d.dir, term, [&](Kivo1& k) {
    for (auto _ : state) {
      ZUTAGEM(k, code);
      auto t0 = std::chrono::steady_clock::now();
      changed = ZTAGEM(k, code);
      double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.SetIterationTime(s);
      seconds += s;
    }
    ZUTAGEM(k, code);
  });
  state.counters["members_written"] = changed;
  if (changed == 0 || state.iterations() == 0) return;
  const double each = seconds / double(state.iterations()) / changed;
  perMember[n] = each;
  state.counters["per_member_us"] = each * 1e6;
  if (n == 100000 && perMember.count(10000)) state.counters["vs_10k"] = each / perMember[10000];
}

// Keys in the open list: Down and Up inside the page, and PgDn / PgUp.
void keys(benchmark::State& state, DataSet& d, bool pages) {
  FeedTerminal term;
  long n = 0;
  size_t bytesAtStart = 0;
  term.next = [&] {
    if (n == 0) bytesAtStart = term.bytes;
    if (!state.KeepRunning()) return key::CtrlEsc;
    const long i = n++;
    if (pages) return (i / 20) % 2 == 0 ? key::PgDn : key::PgUp;
    return (i / 3) % 2 == 0 ? key::Down : key::Up;
  };
  withContext(d.dir, term, [&](Kivo1& k) {
    k.GLO.CCODE = d.largest;
    ZFILLMEM(k);
    k.rt.setKeycode(key::Enter);
    CMEMBST(k);
  });
  state.counters["bytes_per_key"] = n ? double(term.bytes - bytesAtStart) / double(n) : 0;
}

// The list by name paged for a few seconds while another process tags and
// untags the committee of the first 10,000 members again and again; every
// file of both opened in the safe read mode of a network folder, or in the
// mapped one.  The keys come as fast as the list takes them, or (paced) at
// most one every 30 ms, as a held-down key repeats.
void listBesideAltT(benchmark::State& state, bool safe, bool paced) {
  DataSet& d = synthetic();
  setenv("KIVO_SHARED_FOLDER", safe ? "network" : "local", 1);
  auto* runs = static_cast<std::atomic<long>*>(
      mmap(nullptr, 2 * sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  std::atomic<long>* stop = runs + 1;
  new (runs) std::atomic<long>(0);
  new (stop) std::atomic<long>(0);
  pid_t tagger = fork();
  if (tagger == 0) {
    FeedTerminal term;
    withContext(d.dir, term, [&](Kivo1& k) {
      Str<4> code;
      code = kEveryoneCommittees.at(10000);
      while (!stop->load()) {
        ZTAGEM(k, code);
        ZUTAGEM(k, code);
        runs->fetch_add(2);
      }
    });
    _exit(0);
  }
  while (runs->load() < 2) usleep(1000);
  using Clock = std::chrono::steady_clock;
  std::vector<double> ms;
  FeedTerminal term;
  long n = 0;
  Clock::time_point last, start;
  long runsAtStart = 0;
  term.next = [&] {
    Clock::time_point now = Clock::now();
    if (n == 0) {
      start = now;
      runsAtStart = runs->load();
    } else {
      ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      if (paced && now - last < std::chrono::milliseconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30) - (now - last));
        now = Clock::now();
      }
    }
    last = now;
    if (now - start > std::chrono::seconds(3)) return key::Esc;
    const long i = n++;
    return (i / 20) % 2 == 0 ? key::PgDn : key::PgUp;
  };
  for (auto _ : state) {
    withContext(d.dir, term, [&](Kivo1& k) {
      k.rt.setKeycode(key::Enter);
      BYNAMET(k);
    });
  }
  const double seconds = std::chrono::duration<double>(last - start).count();
  const long tagRuns = runs->load() - runsAtStart;
  stop->store(1);
  waitpid(tagger, nullptr, 0);
  munmap(runs, 2 * sizeof(std::atomic<long>));
  unsetenv("KIVO_SHARED_FOLDER");
  std::sort(ms.begin(), ms.end());
  auto at = [&](double p) { return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
  state.counters["keys"] = double(ms.size());
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["alt_t_u_per_s"] = seconds > 0 ? double(tagRuns) / seconds : 0;
}

void BM_Shipped_OpenLargestCommittee(benchmark::State& s) { openList(s, shipped()); }
void BM_Shipped_AltT(benchmark::State& s) { altT(s, shipped()); }
void BM_Shipped_KeyBarMove(benchmark::State& s) { keys(s, shipped(), false); }
void BM_Shipped_KeyPage(benchmark::State& s) { keys(s, shipped(), true); }
void BM_Synthetic_OpenLargestCommittee(benchmark::State& s) { openList(s, synthetic()); }
void BM_Synthetic_AltT(benchmark::State& s) { altT(s, synthetic()); }
void BM_Synthetic_KeyBarMove(benchmark::State& s) { keys(s, synthetic(), false); }
void BM_Synthetic_KeyPage(benchmark::State& s) { keys(s, synthetic(), true); }

BENCHMARK(BM_Shipped_OpenLargestCommittee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Shipped_AltT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Shipped_KeyBarMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Shipped_KeyPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Synthetic_OpenLargestCommittee)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthetic_AltT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listBesideAltT, mapped, false, false)->Name("BM_Synthetic_ListBesideAltT/mapped")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listBesideAltT, safe, true, false)->Name("BM_Synthetic_ListBesideAltT/safe")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listBesideAltT, mapped_paced, false, true)->Name("BM_Synthetic_ListBesideAltT/mapped/paced")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(listBesideAltT, safe_paced, true, true)->Name("BM_Synthetic_ListBesideAltT/safe/paced")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Synthetic_AltT_Members)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Synthetic_KeyBarMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Synthetic_KeyPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
