// kivodb load: 100,000 member rows into an empty MNAMES, and 100 rows into an
// MNAMES that already holds 100,000 (what one change of a large file costs).
// Each load is one change: all of its rows are stored or none.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kivodb/kivodb.h"

namespace fs = std::filesystem;

namespace {

int kivodb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  return kivo::kivodb::run(args, out, err, "");
}

// Rows first .. first+n-1 of a member CSV: unique names and member codes.
fs::path writeCsv(const fs::path& p, int first, int n) {
  std::ofstream o(p, std::ios::binary);
  o << "LNAME,FNAME,MCODE,BODY,PARTY,TAG,NOTES\n";
  const char* b36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = first; i < first + n; ++i) {
    std::string code = {b36[i / 46656 % 36], b36[i / 1296 % 36], b36[i / 36 % 36], b36[i % 36]};
    o << "Name" << i % 977 << ",F" << i << "," << code << "," << (i % 5 ? 'H' : 'S') << ","
      << (i % 2 ? 'R' : 'D') << ",N,Note line one of " << i << "|line two\n";
  }
  return p;
}

fs::path emptyFolder(const std::string& what) {
  fs::path p = fs::temp_directory_path() / ("kivo-load-bench-" + std::to_string(::getpid()) + what);
  fs::remove_all(p);
  fs::create_directories(p / "none");
  if (kivodb({"create", (p / "db").string(), "--data", (p / "none").string()}) != 0) return {};
  return p;
}

void BM_Load100000Rows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    fs::path dir = emptyFolder("-big");
    fs::path csv = writeCsv(dir / "rows.csv", 0, 100000);
    state.ResumeTiming();
    if (dir.empty() || kivodb({"load", (dir / "db").string(), "MNAMES", csv.string()}) != 0)
      state.SkipWithError("load failed");
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Load100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Load100RowsInto100000(benchmark::State& state) {
  fs::path dir = emptyFolder("-add");
  if (dir.empty() ||
      kivodb({"load", (dir / "db").string(), "MNAMES", writeCsv(dir / "base.csv", 0, 100000).string()}) != 0) {
    state.SkipWithError("first load failed");
    return;
  }
  int next = 100000;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path csv = writeCsv(dir / "more.csv", next, 100);
    next += 100;
    state.ResumeTiming();
    if (kivodb({"load", (dir / "db").string(), "MNAMES", csv.string()}) != 0) state.SkipWithError("load failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_Load100RowsInto100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
