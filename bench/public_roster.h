// The public roster beside the repository, for the benchmarks that import
// it, and their main(): without the roster they say what is missing and end
// without running.
#pragma once
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace kivo::bench {

inline const std::string kRoster = KIVO_SOURCE_DIR "/../shared/data/congress-legislators/";

// What of the roster is missing, or nothing.
inline std::string missingRoster() {
  std::string missing;
  for (const char* f : {"legislators-current.yaml", "committees-current.yaml", "committee-membership-current.yaml"})
    if (!std::filesystem::is_regular_file(kRoster + f)) missing += std::string(missing.empty() ? "" : ", ") + f;
  return missing;
}

inline int runWithRoster(const char* program, int argc, char** argv) {
  if (const std::string missing = missingRoster(); !missing.empty()) {
    std::cout << program << ": skipped: the public roster is not in "
              << std::filesystem::path(kRoster).lexically_normal().string() << " (missing: " << missing << ")\n";
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kivo::bench
