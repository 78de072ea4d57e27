// kivodb load: 100,000 (and 400,000) member rows into an empty MNAMES, and
// 100 rows into an MNAMES that already holds 100,000 (what one change of a
// large file costs).  Each load is one change: all of its rows are stored or
// none.
//
// The 100,000-row load runs the built kivodb as a program, beside the
// sqlite3 shell's .import of the same CSV into a table with the same seven
// indexes (NAMEK and MCODEK unique) in one transaction, WAL mode and
// synchronous = FULL; each reports its peak memory (peak_mib), and the load
// its time as a fraction of the import's (vs_sqlite_import, the import
// running first).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kivodb/kivodb.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int kivodb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  return kivo::kivodb::run(args, out, err, "");
}

// Rows first .. first+n-1 of a member CSV: unique names and member codes.
fs::path writeCsv(const fs::path& p, int first, int n) {
  std::ofstream o(p, std::ios::binary);
  o << "LNAME,FNAME,MCODE,BODY,PARTY,TAG,FIELD11,NOTES\n";
  const char* b36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = first; i < first + n; ++i) {
    std::string code = {b36[i / 46656 % 36], b36[i / 1296 % 36], b36[i / 36 % 36], b36[i % 36]};
    o << "Name" << i % 977 << ",F" << i << "," << code << "," << (i % 5 ? 'H' : 'S') << ","
      << (i % 2 ? 'R' : 'D') << ",N," << i % 100 << ",Note line one of " << i << "|line two\n";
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

// A program run to its end, its standard input from a file (or none): its
// exit status (-1 when it could not run), seconds and peak memory.
struct Ran {
  int status = -1;
  double seconds = 0;
  double peakMiB = 0;
};
Ran runProgram(const std::vector<std::string>& argv, const fs::path& input = {}) {
  Ran r;
  std::vector<char*> a;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int st = 0;
  rusage ru{};
  if (wait4(pid, &st, 0, &ru) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.peakMiB = double(ru.ru_maxrss) / 1024.0;
  return r;
}

double gImportSeconds = 0;  // the sqlite3 import's time per run, when it ran

void BM_SqliteImport100000Rows(benchmark::State& state) {
  double total = 0, peak = 0;
  for (auto _ : state) {
    fs::path dir = fs::temp_directory_path() / ("kivo-load-bench-sqlite-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path csv = writeCsv(dir / "rows.csv", 0, 100000);
    std::ofstream(dir / "import.sql")
        << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=FULL;\n"
           "CREATE TABLE mnames(lname TEXT COLLATE NOCASE, fname TEXT COLLATE NOCASE, mcode TEXT COLLATE NOCASE,"
           " body TEXT COLLATE NOCASE, party TEXT COLLATE NOCASE, tag TEXT COLLATE NOCASE,"
           " field11 TEXT COLLATE NOCASE, notes TEXT);\n"
           "CREATE UNIQUE INDEX namek ON mnames(lname, fname);\n"
           "CREATE UNIQUE INDEX mcodek ON mnames(mcode);\n"
           "CREATE INDEX bodyk ON mnames(body, lname);\n"
           "CREATE INDEX partyk ON mnames(party, lname);\n"
           "CREATE INDEX field11k ON mnames(field11);\n"
           "CREATE INDEX lnamek ON mnames(lname);\n"
           "CREATE INDEX tagk ON mnames(tag, lname);\n"
           "BEGIN;\n.import --csv --skip 1 '"
        << csv.string() << "' mnames\nCOMMIT;\n";
    Ran r = runProgram({"sqlite3", "-bail", (dir / "m.db").string()}, dir / "import.sql");
    fs::remove_all(dir);
    if (r.status != 0) {
      state.SkipWithError(r.status < 0 ? "the sqlite3 shell is not installed (make deps-bench)" : "import failed");
      return;
    }
    state.SetIterationTime(r.seconds);
    total += r.seconds;
    peak = std::max(peak, r.peakMiB);
  }
  gImportSeconds = total / double(state.iterations());
  state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_SqliteImport100000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// n member rows loaded into an empty MNAMES by the kivodb program.
void loadRows(benchmark::State& state, int n) {
  double total = 0, peak = 0;
  for (auto _ : state) {
    fs::path dir = emptyFolder("-big");
    if (dir.empty()) {
      state.SkipWithError("create failed");
      return;
    }
    fs::path csv = writeCsv(dir / "rows.csv", 0, n);
    Ran r = runProgram({std::string(KIVO_BINARY_DIR) + "/kivodb", "load", (dir / "db").string(), "MNAMES", csv.string()});
    fs::remove_all(dir);
    if (r.status != 0) {
      state.SkipWithError("load failed");
      return;
    }
    state.SetIterationTime(r.seconds);
    total += r.seconds;
    peak = std::max(peak, r.peakMiB);
  }
  state.counters["peak_mib"] = peak;
  if (n == 100000 && gImportSeconds > 0) state.counters["vs_sqlite_import"] = total / double(state.iterations()) / gImportSeconds;
}
void BM_Load100000Rows(benchmark::State& state) { loadRows(state, 100000); }
BENCHMARK(BM_Load100000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Four times as many: the load's memory does not grow with its file.
void BM_Load400000Rows(benchmark::State& state) { loadRows(state, 400000); }
BENCHMARK(BM_Load400000Rows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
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
