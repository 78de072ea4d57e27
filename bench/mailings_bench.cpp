// The mailing log: what logging a run adds to it, with the roster's 537
// letters (the rows made from the run's letters, one write under the lock,
// the fsync), into a log that already holds a year of such runs.
//
//   build/mailings_bench [--benchmark_filter=Log537]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/data/mailings.h"

namespace {

namespace fs = std::filesystem;
using kivo::data::Mailing;

std::vector<Mailing> lettersOfRun(int n) {
  std::vector<Mailing> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({"", "F", "Farm bill reauthorization", "M" + std::to_string(i),
                    "Hon. Member Number " + std::to_string(i), "", 1});
  return rows;
}

void BM_Log537(benchmark::State& state) {
  std::string tmpl = (fs::temp_directory_path() / "kivo-mailings-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const std::vector<Mailing> letters = lettersOfRun(537);
  // A log of 50 earlier runs.
  for (int r = 0; r < 50; ++r) {
    std::vector<Mailing> rows = letters;
    for (auto& m : rows) m.when = "2026-01-01T10:00:00-05:00", m.destination = "Office_HP";
    kivo::data::appendMailings(dir, rows);
  }
  for (auto _ : state) {
    // What the destination menu does once the run has reached its printer.
    std::vector<Mailing> rows = letters;
    const std::string when = kivo::data::mailingTime(std::time(nullptr));
    for (auto& m : rows) m.when = when, m.destination = "Office_HP";
    const std::string why = kivo::data::appendMailings(dir, rows);
    if (!why.empty()) state.SkipWithError(why.c_str());
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Log537)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
