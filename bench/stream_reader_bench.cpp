// A reader beside another process's stream of writes, as when one workstation
// draws a member list while another runs Alt-T, Alt-C or a committee's
// tagging on the same folder.  The writer streams tag changes (each a PUT
// that moves the record in TAGK) until told to stop; the reader's statements
// are timed one by one for a few seconds, in each read mode: mapped (a local
// folder) and safe (a network folder: every read under the lock).
//
//   ReaderBesideStream/get/{mapped,safe}     a GET by key
//   ReaderBesideStream/page14/{mapped,safe}  a page of 14 rows (SET at a
//                                            name, then NEXT and EOF)
//   StreamedPut/{mapped,safe}                the writer alone: 100,000
//                                            streamed PUTs and the FLUSH,
//                                            with the questions it asked
//                                            whether another process waits
//
// Counters: p50_us, p99_us, max_us of the reader's statements (or pages);
// reads done; the writer's PUTs and syncs (about one per committed group)
// per second meanwhile.  Real time throughout: the reader mostly waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "runtime/base/error.h"
#include "runtime/store/readmode.h"
#include "runtime/store/store.h"
#include "store_bench_data.h"
#include "support/countingio.h"

namespace {

using namespace kivo::store;
using namespace storebench;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kMembers = 20000;
constexpr auto kReadFor = std::chrono::seconds(3);

const fs::path& membersDir() {
  static const fs::path dir = [] {
    fs::path d = benchRoot() / "members";
    writeMembers(d, kMembers);
    return d;
  }();
  return dir;
}

// The read mode of the files opened while it lives (both processes').
struct ModeScope {
  explicit ModeScope(bool safe) { setenv(kSharedFolderVariable, safe ? "network" : "local", 1); }
  ~ModeScope() { unsetenv(kSharedFolderVariable); }
};

// The i-th streamed write: member spread(i) tagged or untagged.
void streamedPut(Ours& o, uint32_t i) {
  o.f.get(1 + int32_t(spread(i, kMembers)));
  o.m.tag[0] = o.m.tag[0] == 'T' ? 'N' : 'T';
  o.f.put();
}

// A child process that streams tag changes until its stop pipe has a byte,
// then flushes and writes its PUTs and syncs (counted meanwhile) to `out`.
pid_t startWriter(int stop, int ready, int out) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  fcntl(stop, F_SETFL, O_NONBLOCK);
  kivo::test::CountingIo io;
  long counts[2] = {0, 0};
  {
    kivo::test::CountingIo::Scope scope(io);
    Ours o;
    o.f.setDirectory(membersDir());
    o.f.open();
    if (kivo::ERRORCODE()) _exit(2);
    o.f.stream();
    char c;
    for (uint32_t i = 0;; ++i) {
      if (i == 64 && write(ready, "r", 1) != 1) _exit(3);
      if (i % 64 == 0 && read(stop, &c, 1) == 1) break;
      streamedPut(o, i);
      ++counts[0];
    }
    counts[1] = io.syncs;  // before the FLUSH: the groups committed while the reader read
    o.f.flush();
    o.f.close();
  }
  if (write(out, counts, sizeof counts) != long(sizeof counts)) _exit(4);
  _exit(0);
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t at = std::min(v.size() - 1, size_t(p * double(v.size())));
  std::nth_element(v.begin(), v.begin() + long(at), v.end());
  return v[at];
}

// page: a page of 14 rows per timed step, else one GET by key.
void readerBesideStream(benchmark::State& st, bool page, bool safe) {
  membersDir();
  ModeScope mode(safe);
  std::vector<double> us;
  long writerPuts = 0, writerSyncs = 0;
  double seconds = 0;
  for (auto _ : st) {
    int stop[2], ready[2], out[2];
    if (pipe(stop) || pipe(ready) || pipe(out)) std::abort();
    pid_t pid = startWriter(stop[0], ready[1], out[1]);
    Ours r;
    r.f.setDirectory(membersDir());
    r.f.open();
    if (kivo::ERRORCODE()) st.SkipWithError("open failed");
    Key& name = r.f.key("NAMEK");
    Key& code = r.f.key("MCODEK");
    char c;
    if (read(ready[0], &c, 1) != 1) st.SkipWithError("the writer did not start");
    const auto start = Clock::now();
    for (uint32_t i = 0; Clock::now() - start < kReadFor; ++i) {
      Member probe;
      char pm[550];
      makeMember(probe, pm, spread(i * 3 + 1, kMembers));
      const auto t0 = Clock::now();
      if (page) {
        r.f.clear();
        std::memcpy(r.m.lname, probe.lname, 13);
        r.f.setAt(name);
        for (int n = 0; n < 14 && !r.f.eof(); ++n) r.f.next();
      } else {
        std::memcpy(r.m.mcode, probe.mcode, 4);
        r.f.get(code);
      }
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      benchmark::DoNotOptimize(r.m);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (write(stop[1], "s", 1) != 1) std::abort();
    long counts[2] = {0, 0};
    if (read(out[0], counts, sizeof counts) != long(sizeof counts)) st.SkipWithError("the writer failed");
    int status = 0;
    waitpid(pid, &status, 0);
    writerPuts += counts[0];
    writerSyncs += counts[1];
    r.f.close();
    for (int fd : {stop[0], stop[1], ready[0], ready[1], out[0], out[1]}) close(fd);
  }
  st.counters["reads"] = double(us.size());
  st.counters["p50_us"] = percentile(us, 0.5);
  st.counters["p99_us"] = percentile(us, 0.99);
  st.counters["max_us"] = us.empty() ? 0 : *std::max_element(us.begin(), us.end());
  st.counters["writer_puts_per_s"] = seconds > 0 ? double(writerPuts) / seconds : 0;
  st.counters["writer_syncs_per_s"] = seconds > 0 ? double(writerSyncs) / seconds : 0;
}

void streamedPutAlone(benchmark::State& st, bool safe) {
  membersDir();
  ModeScope mode(safe);
  kivo::test::CountingIo io;
  kivo::test::CountingIo::Scope scope(io);
  Ours o;
  o.f.setDirectory(membersDir());
  o.f.open();
  constexpr uint32_t kPuts = 100000;
  double seconds = 0;
  for (auto _ : st) {
    const auto t0 = Clock::now();
    o.f.stream();
    for (uint32_t i = 0; i < kPuts; ++i) streamedPut(o, i);
    o.f.flush();
    if (kivo::ERRORCODE()) st.SkipWithError("flush failed");
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(s);
    seconds += s;
  }
  st.counters["per_put_us"] = seconds * 1e6 / (double(kPuts) * double(st.iterations()));
  // How often the stream asked whether another process waits for the lock.
  st.counters["lock_questions_per_put"] = double(io.lockQuestions) / (double(kPuts) * double(st.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(readerBesideStream, get/mapped, false, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readerBesideStream, get/safe, false, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readerBesideStream, page14/mapped, true, false)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readerBesideStream, page14/safe, true, true)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(streamedPutAlone, mapped, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamedPutAlone, safe, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
