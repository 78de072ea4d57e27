// Envelopes and labels for the roster's 537 members: the whole PDF file
// written (drawn with cairo, synced, renamed over the target).
//
//   build/labels_bench [--benchmark_filter=Labels]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/report/addresses.h"

namespace {

namespace fs = std::filesystem;

// The addresses depend only on the index, so runs are comparable: every seventh name (i = 0, 7, 14
// ...) is longer, and every fifth is a senator's.
std::vector<kivo::report::AddressLines> roster() {
  std::vector<kivo::report::AddressLines> a;
  for (int i = 0; i < 537; ++i)
    a.push_back({"Hon. Member Number " + std::to_string(i) + (i % 7 ? "" : " Worthington-Smythe Jr."),
                 i % 5 ? "House of Representatives" : "United States Senate", "Washington, DC   20515-1234"});
  return a;
}

template <bool Labels>
void BM_Addresses(benchmark::State& state) {
  // mkdtemp overwrites the X's in place, so the template has to be a writable string of its own.
  std::string tmpl = (fs::temp_directory_path() / "kivo-labels-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const auto addresses = roster();
  const kivo::report::AddressLines sender = {"Friends of the Library", "12 Main Street", "Springfield, IL 62701"};
  for (auto _ : state) {
    // Each pass writes to the same name, so from the second pass on the write replaces an existing
    // file.
    const bool ok = Labels ? kivo::report::writeLabelsPdf(dir / "run.labels.pdf", addresses)
                           : kivo::report::writeEnvelopesPdf(dir / "run.envelopes.pdf", sender, addresses);
    if (!ok) state.SkipWithError("the PDF was not written");
  }
  fs::remove_all(dir);
}
void BM_Labels537(benchmark::State& s) { BM_Addresses<true>(s); }
void BM_Envelopes537(benchmark::State& s) { BM_Addresses<false>(s); }
// Wall time sets the iteration count and the rate, because waiting for the disk during the sync
// uses no CPU time.
BENCHMARK(BM_Labels537)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Envelopes537)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
