// The roster import: a full import into fresh data files, and a re-import
// that changes nothing.  Reports the process's peak memory as a counter.
// Needs the public roster beside the repository; without it the benchmark
// says what is missing and ends without running.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "public_roster.h"
#include "tools/kivodb/kivodb.h"

namespace fs = std::filesystem;

namespace {

using kivo::bench::kRoster;

int kivodb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  return kivo::kivodb::run(args, out, err, "");
}

std::vector<std::string> importArgs(const fs::path& dir) {
  return {"import-legislators", dir.string(), kRoster + "legislators-current.yaml",
          kRoster + "committees-current.yaml", kRoster + "committee-membership-current.yaml"};
}

fs::path freshFolder(const char* what) {
  fs::path p = fs::temp_directory_path() / ("kivo-import-bench-" + std::to_string(::getpid()) + what);
  fs::remove_all(p);
  if (kivodb({"create", p.string(), "--data", KIVO_SOURCE_DIR "/data", "--force"}) != 0) return {};
  // An empty member list: the shipped one would make this a re-import.
  for (const char* f : {"MNAMES", "CNAMES", "M2C2M"})
    for (const auto& e : fs::directory_iterator(p))
      if (e.path().filename().string().rfind(std::string(f) + ".", 0) == 0) fs::remove(e.path());
  return p;
}

void peakMemory(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_FullImport(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = freshFolder("-full");
    state.ResumeTiming();
    if (dir.empty() || kivodb(importArgs(dir)) != 0) state.SkipWithError("import failed");
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  peakMemory(state);
}
BENCHMARK(BM_FullImport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReimportWithoutChanges(benchmark::State& state) {
  fs::path dir = freshFolder("-again");
  if (dir.empty() || kivodb(importArgs(dir)) != 0) {
    state.SkipWithError("first import failed");
    return;
  }
  for (auto _ : state)
    if (kivodb(importArgs(dir)) != 0) state.SkipWithError("import failed");
  fs::remove_all(dir);
  peakMemory(state);
}
BENCHMARK(BM_ReimportWithoutChanges)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return kivo::bench::runWithRoster("import_bench", argc, argv); }
