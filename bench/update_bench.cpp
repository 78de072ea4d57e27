// kivodb update of the full public roster: from a server on 127.0.0.1 (the
// download included), from a folder (the update beyond the download), and
// the download alone.  Each update runs over a folder made from the shipped
// data, backup included.  Needs the public roster beside the repository;
// without it the benchmark says what is missing and ends without running.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/httpserver.h"
#include "tools/kivodb/download.h"
#include "public_roster.h"
#include "tools/kivodb/kivodb.h"

namespace fs = std::filesystem;

namespace {

using kivo::bench::kRoster;
const char* const kFiles[] = {"legislators-current.yaml", "committees-current.yaml",
                              "committee-membership-current.yaml"};

int kivodb(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int rc = kivo::kivodb::run(args, out, err, "");
  if (rc != 0) std::cerr << err.str();
  return rc;
}

fs::path shippedFolder() {
  fs::path p = fs::temp_directory_path() / ("kivo-update-bench-" + std::to_string(::getpid()));
  fs::remove_all(p);
  if (kivodb({"create", p.string(), "--data", KIVO_SOURCE_DIR "/data"}) != 0) return {};
  return p;
}

void runUpdates(benchmark::State& state, const std::string& from) {
  const fs::path dir = shippedFolder();
  if (dir.empty()) {
    state.SkipWithError("create failed");
    return;
  }
  for (auto _ : state) {
    if (kivodb({"update", dir.string(), "--from", from, "--yes", "--allow-removals"}) != 0)
      state.SkipWithError("update failed");
    state.PauseTiming();
    fs::remove_all(dir / "backups");
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}

void BM_UpdateFromLocalServer(benchmark::State& state) {
  kivo::test::HttpServer server(kRoster);
  runUpdates(state, server.url());
}
BENCHMARK(BM_UpdateFromLocalServer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateFromFolder(benchmark::State& state) { runUpdates(state, kRoster); }
BENCHMARK(BM_UpdateFromFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DownloadFromLocalServer(benchmark::State& state) {
  kivo::test::HttpServer server(kRoster);
  const fs::path dir = fs::temp_directory_path() / ("kivo-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (auto _ : state)
    for (const char* f : kFiles) {
      std::string why;
      if (!kivo::kivodb::download(server.url() + f, dir / f, &why)) state.SkipWithError(why.c_str());
    }
  fs::remove_all(dir);
}
BENCHMARK(BM_DownloadFromLocalServer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return kivo::bench::runWithRoster("update_bench", argc, argv); }
