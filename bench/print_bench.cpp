// Letter printing: the mail merge into the report file (LPRINT, left at the
// destination menu with Esc), the PDF of a run, and the viewer on a large
// report.
//
//   Roster       the shipped roster, every member tagged (537 letters)
//   Tagged100k   100,000 synthetic members, all tagged: the cost per letter
//                must stay that of the roster (linear in the tagged members)
//   Untagged100k the roster's 537 tagged among 100,000 more untagged ones:
//                the time must stay that of the roster (flat in the untagged)
//   Pdf537       the PDF of the roster's run
//   Viewer...    the viewer on the 100,000-letter report: the first page
//                drawn, then PgDn (CPU per keystroke, the file already read)
//
//   build/print_bench [--benchmark_filter=Roster]
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include "main/kivo1.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/report/pdf.h"
#include "runtime/report/viewer.h"
#include "runtime/services/runtime.h"
#include "runtime/term/terminal.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

// The keys of a script, then Esc at every wait for a key (the destination
// menu); no keys wait while the letters are written.
class EscTerminal : public Terminal {
 public:
  std::deque<int> script;
  void present(const Screen&) override {}
  int readKey(int) override {
    if (script.empty()) return key::Esc;
    const int k = script.front();
    script.pop_front();
    return k;
  }
  // With a descriptor, each look for a waiting key costs a poll() of it, as
  // on the real terminal.
  int pollFd = -1;
  int peekKey() override {
    if (pollFd >= 0) {
      struct pollfd pf{pollFd, POLLIN, 0};
      ::poll(&pf, 1, 0);
    }
    return 0;
  }
  double now() override { return 0; }
  void suspend() override {}
  void resume() override {}
};

std::string base36(int v) {
  static const char* d = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v /= 36) s[size_t(i)] = d[v % 36];
  return s;
}

struct Folder {
  fs::path dir;
  EscTerminal term;
  std::unique_ptr<Runtime> rt;
  std::unique_ptr<Kivo1> k;
  explicit Folder(const std::string& name) {
    dir = fs::temp_directory_path() / ("kivo_print_bench_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + dir.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    rt = std::make_unique<Runtime>(term);
    k = std::make_unique<Kivo1>(*rt);
    k->setDirectory(dir);
    for (auto& s : k->openSteps()) s.file->open();
    k->RPT_DEVICE = "device.prn";
    k->MAST1.file.get(1);
    // Stationery of its own: a run on the sample lines stops to ask first.
    k->MAS.HEAD1 = "Bench Office";
    k->MAS.HEAD2 = "1 Main Street";
    k->MAS.HEAD3 = "Springfield";
    k->MAS.SIGNAME = "Pat Bench";
    k->MAST1.file.put();
    k->GLO.HZIP = k->MAS.HZIP.view();
    k->GLO.SZIP = k->MAS.SZIP.view();
    k->SEL_LCODE = "1";
  }
  ~Folder() {
    k.reset();
    rt.reset();
    fs::remove_all(dir);
  }
  // Every member of the roster tagged.
  void tagAll() {
    auto& f = k->MNAMES.file;
    f.stream();
    f.setRecordOrder();
    for (f.next(); ERRORCODE() == 0; f.next()) {
      k->MNA.TAG = "T";
      f.put();
    }
    f.flush();
  }
  // n synthetic members with the tag given.
  void addMembers(int n, const char* tag) {
    auto& f = k->MNAMES.file;
    f.stream();
    for (int i = 0; i < n; ++i) {
      f.clear();
      const std::string id = std::to_string(i);
      k->MNA.LNAME = "Zz" + id;
      k->MNA.FNAME = "Synthetic";
      k->MNA.MCODE = base36(i);
      k->MNA.BODY = (i % 5) ? "H" : "S";
      k->MNA.TAG = tag;
      k->MNA.ZIP4 = int16_t(i % 10000);
      f.add();
    }
    f.flush();
  }
};

// A report of a run kept as a file: saved through the Disk destination.
fs::path reportOf(Folder& f, const std::string& name) {
  const fs::path p = f.dir / name;
  if (fs::exists(p)) return p;
  f.term.script = {'D'};
  for (char c : name) f.term.script.push_back(c);
  f.term.script.insert(f.term.script.end(), {key::Enter, key::Enter, key::Esc});
  LPRINT(*f.k);
  return p;
}

std::unique_ptr<Folder> roster, tagged100k, untagged100k;

Folder& rosterFolder() {
  if (!roster) {
    roster = std::make_unique<Folder>("roster");
    roster->tagAll();
  }
  return *roster;
}

void run(benchmark::State& state, Folder& f, int letters) {
  for (auto _ : state) {
    LPRINT(*f.k);
    if (ERRORCODE() != 0 && fs::exists(f.dir / "device.prn")) state.SkipWithError("print failed");
  }
  state.counters["letters"] = letters;
  state.counters["us_per_letter"] =
      benchmark::Counter(double(letters) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Pages of a kept report (form feeds), to show that the run wrote them all.
double pagesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  double n = 0;
  for (char c; in.get(c);) n += c == '\f';
  return n;
}

void Roster(benchmark::State& state) {
  Folder& f = rosterFolder();
  run(state, f, int(f.k->MNAMES.file.records()));
  state.counters["pages_written"] = pagesOf(reportOf(f, "keep.prn"));
}
BENCHMARK(Roster)->Unit(benchmark::kMillisecond);

// The same with the keyboard looked at as the real terminal does (a poll of
// an idle descriptor each time).
void RosterPollingKeys(benchmark::State& state) {
  Folder& f = rosterFolder();
  int fds[2];
  if (::pipe(fds) != 0) return state.SkipWithError("no pipe");
  f.term.pollFd = fds[0];
  run(state, f, int(f.k->MNAMES.file.records()));
  f.term.pollFd = -1;
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(RosterPollingKeys)->Unit(benchmark::kMillisecond);

void Tagged100k(benchmark::State& state) {
  if (!tagged100k) {
    tagged100k = std::make_unique<Folder>("tagged");
    tagged100k->k->MNAMES.file.create();
    tagged100k->addMembers(100000, "T");
  }
  run(state, *tagged100k, 100000);
}
BENCHMARK(Tagged100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// 100,000 letters with the keyboard looked at as the real terminal does,
// side by side with dd writing the same bytes and one fdatasync: the run's
// time over dd's is the figure.
void Tagged100kBesideDd(benchmark::State& state) {
  if (!tagged100k) {
    tagged100k = std::make_unique<Folder>("tagged");
    tagged100k->k->MNAMES.file.create();
    tagged100k->addMembers(100000, "T");
  }
  Folder& f = *tagged100k;
  const fs::path kept = reportOf(f, "keep100k.prn");
  const std::string dd = "dd if='" + kept.string() + "' of='" + (f.dir / "dd.out").string() +
                         "' bs=1M conv=fdatasync status=none";
  int fds[2];
  if (::pipe(fds) != 0) return state.SkipWithError("no pipe");
  f.term.pollFd = fds[0];
  double runSeconds = 0, ddSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t = Clock::now();
    LPRINT(*f.k);
    const double run = std::chrono::duration<double>(Clock::now() - t).count();
    t = Clock::now();
    if (std::system(dd.c_str()) != 0) state.SkipWithError("dd failed");
    const double copy = std::chrono::duration<double>(Clock::now() - t).count();
    state.SetIterationTime(run);
    runSeconds += run;
    ddSeconds += copy;
  }
  f.term.pollFd = -1;
  ::close(fds[0]);
  ::close(fds[1]);
  state.counters["dd_ms"] = ddSeconds * 1000 / double(state.iterations());
  state.counters["times_dd"] = ddSeconds > 0 ? runSeconds / ddSeconds : 0;
  state.counters["report_mb"] = double(fs::file_size(kept)) / 1e6;
}
BENCHMARK(Tagged100kBesideDd)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void Untagged100k(benchmark::State& state) {
  if (!untagged100k) {
    untagged100k = std::make_unique<Folder>("untagged");
    untagged100k->tagAll();
    untagged100k->addMembers(100000, "N");
  }
  run(state, *untagged100k, 537);
  state.counters["pages_written"] = pagesOf(reportOf(*untagged100k, "keep.prn"));
}
BENCHMARK(Untagged100k)->Unit(benchmark::kMillisecond);

void Pdf537(benchmark::State& state) {
  Folder& f = rosterFolder();
  const fs::path rep = reportOf(f, "keep.prn");
  for (auto _ : state)
    if (!report::writeReportPdf(rep, f.dir / "run.pdf")) state.SkipWithError(ERROR().c_str());
  state.counters["pages"] = 537;
}
BENCHMARK(Pdf537)->Unit(benchmark::kMillisecond);

struct BigReport {
  fs::path path;
  report::TextViewer viewer;
  double loadSeconds = 0;
};
std::unique_ptr<BigReport> big;

BigReport& bigReport() {
  if (!big) {
    if (!tagged100k) {
      tagged100k = std::make_unique<Folder>("tagged");
      tagged100k->k->MNAMES.file.create();
      tagged100k->addMembers(100000, "T");
    }
    big = std::make_unique<BigReport>();
    big->path = reportOf(*tagged100k, "big.prn");
    const auto t0 = std::chrono::steady_clock::now();
    big->viewer.load(big->path);
    big->loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    big->viewer.setArea(7, 9, 12, 63, 0x30);
  }
  return *big;
}

void ViewerFirstPage(benchmark::State& state) {
  BigReport& b = bigReport();
  Screen s;
  for (auto _ : state) {
    b.viewer.key(key::Home);
    b.viewer.draw(s);
    benchmark::DoNotOptimize(s.at(7, 9));
  }
  state.counters["lines"] = double(b.viewer.lineCount());
  state.counters["read_file_s"] = b.loadSeconds;
  state.counters["MB"] = double(fs::file_size(b.path)) / 1e6;
}
BENCHMARK(ViewerFirstPage)->Unit(benchmark::kMicrosecond);

void ViewerPgDn(benchmark::State& state) {
  BigReport& b = bigReport();
  Screen s;
  for (auto _ : state) {
    if (b.viewer.topLine() + 24 >= b.viewer.lineCount()) b.viewer.key(key::Home);
    b.viewer.key(key::PgDn);
    b.viewer.draw(s);
    benchmark::DoNotOptimize(s.at(7, 9));
  }
}
BENCHMARK(ViewerPgDn)->Unit(benchmark::kMicrosecond);

void ViewerEndAndRight(benchmark::State& state) {
  BigReport& b = bigReport();
  Screen s;
  for (auto _ : state) {
    b.viewer.key(key::End);
    b.viewer.key(key::Right);
    b.viewer.draw(s);
    benchmark::DoNotOptimize(s.at(7, 9));
  }
}
BENCHMARK(ViewerEndAndRight)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  big.reset();
  roster.reset();
  tagged100k.reset();
  untagged100k.reset();
  benchmark::Shutdown();
  return 0;
}
