// The scripts behind `make run`, `make data` and `make bench`, each copied
// into a tree of its own with stand-in programs in its build folder: they
// take the build folder as a folder of the repository or as a folder of its
// own (an absolute path), and the benchmark table reads the figures as JSON
// whatever their layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {
namespace fs = std::filesystem;
using kivo::test::TempFolder;

void write(const fs::path& p, const std::string& text, bool program = false) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  if (program) ::chmod(p.c_str(), 0755);
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Outcome {
  int rc;
  std::string out;  // standard output and error
};

// Runs `sh SCRIPT ARGS` from the folder `from`, with env before it.
Outcome runScript(const fs::path& from, const std::string& env, const fs::path& script, const std::string& args) {
  const std::string cmd = "cd " + quoted(from) + " && " + env + " sh " + quoted(script) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A tree with the repository's scripts and a build folder of its own
// (out/b), a build folder outside it, and a folder to start the scripts from
// that is neither (a relative build folder is the tree's, not the caller's).
class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* s : {"run.sh", "make-data.sh", "bench.sh", "bench_table.py"})
      write(top / "scripts" / s, read(fs::path(KIVO_SOURCE_DIR) / "scripts" / s));
    fs::create_directories(elsewhere);
  }

  // The build folders a script is given, and where they are.
  struct Build {
    const char* label;
    std::string arg;
    fs::path folder;
  };
  std::vector<Build> builds() const {
    return {{"absolute", outside.string(), outside}, {"relative", "out/b", top / "out" / "b"},
            {"default", "", top / "build"}};
  }

  TempFolder root{"kivo-scripts"};
  const fs::path top = root.path / "tree", outside = root.path / "elsewhere-build",
                 elsewhere = root.path / "cwd";
};

TEST_F(Scripts, RunStartsKivo1OnADataFolderMadeOnceWhereverTheBuildIs) {
  for (const Build& b : builds()) {
    SCOPED_TRACE(b.label);
    fs::remove_all(top / "run");
    write(b.folder / "kivodb",
          "#!/bin/sh\necho \"kivodb $*\" >> \"$(dirname \"$0\")/calls\"\n"
          "[ \"$1\" = create ] && mkdir -p \"$2\" && : > \"$2/MNAMES.DAT\"\n",
          true);
    write(b.folder / "kivo1", "#!/bin/sh\necho \"kivo1 in $(pwd)\"\n", true);
    fs::remove(b.folder / "calls");
    for (int time = 1; time <= 2; ++time) {
      Outcome r = runScript(elsewhere, "", top / "scripts" / "run.sh", b.arg);
      EXPECT_EQ(r.rc, 0) << r.out;
      EXPECT_EQ(r.out, "kivo1 in " + (top / "run").string() + "\n");
    }
    EXPECT_EQ(read(b.folder / "calls"), "kivodb create " + (top / "run").string() + "\n")
        << "the data folder is made on the first run only";
  }
  fs::remove_all(top / "build");
  Outcome none = runScript(elsewhere, "", top / "scripts" / "run.sh", "");
  EXPECT_EQ(none.rc, 1);
  EXPECT_EQ(none.out, "kivo1 is not built yet: nothing to run.\n");
}

TEST_F(Scripts, MakeDataRunsTheBuildsKivodbOnTheRoster) {
  const fs::path roster = root.path / "roster";
  const char* files[] = {"legislators-current.yaml", "committees-current.yaml", "committee-membership-current.yaml"};
  for (const char* f : files) write(roster / f, "");
  const std::string env = "ROSTER=" + quoted(roster);
  for (const Build& b : builds()) {
    SCOPED_TRACE(b.label);
    write(b.folder / "kivodb", "#!/bin/sh\necho \"kivodb $*\"\n", true);
    Outcome r = runScript(elsewhere, env, top / "scripts" / "make-data.sh", b.arg);
    EXPECT_EQ(r.rc, 0) << r.out;
    std::string want = "kivodb make-data " + (top / "data").string();
    for (const char* f : files) want += " " + (roster / f).string();
    EXPECT_EQ(r.out, want + "\n");
  }
  fs::remove_all(top / "build");
  Outcome none = runScript(elsewhere, env, top / "scripts" / "make-data.sh", "");
  EXPECT_EQ(none.rc, 1);
  EXPECT_EQ(none.out, "make data: kivodb is not built in " + (top / "build").string() + "\n");
}

// Stand-in benchmarks: one writes its figures as JSON on one line (no
// indentation to go by), one is skipped for want of an input.
TEST_F(Scripts, BenchTablesTheFiguresOfTheBuildsBenchmarksBesideTheirTargets) {
  write(top / "bench" / "targets.txt",
        "# program | benchmark | figure | at most | unit | target\n"
        "fast_bench | BM_Key*  | cpu   | 1   | ms | each key under 1 ms\n"
        "fast_bench | BM_Key*  | syncs | 1   |    | one synced write\n"
        "fast_bench | BM_Open  | real  | 0.5 | s  | opening under half a second\n");
  const std::string figures =
      R"({"context":{"date":"today"},"benchmarks":[)"
      R"({"name":"BM_Key/8","run_type":"iteration","real_time":600,"cpu_time":500,"time_unit":"us","syncs":1},)"
      R"({"name":"BM_Key/8_mean","run_type":"aggregate","real_time":600,"cpu_time":500,"time_unit":"us"},)"
      R"({"name":"BM_Open","run_type":"iteration","real_time":750,"cpu_time":20,"time_unit":"ms"},)"
      R"({"name":"BM_Other","run_type":"iteration","real_time":12.5,"cpu_time":12,"time_unit":"ns"},)"
      R"({"name":"BM_Broken","run_type":"iteration","error_occurred":true,"error_message":"no data"}]})";
  for (const Build& b : builds()) {
    SCOPED_TRACE(b.label);
    write(b.folder / "fast_bench",
          "#!/bin/sh\nfor a; do case $a in --benchmark_out=*) printf '%s' '" + figures +
              "' > \"${a#--benchmark_out=}\";; esac; done\n",
          true);
    write(b.folder / "print_bench", "#!/bin/sh\necho 'print_bench: skipped: no printer'\n", true);
    Outcome r = runScript(elsewhere, "", top / "scripts" / "bench.sh", b.arg);
    EXPECT_EQ(r.rc, 0) << r.out;
    const std::string table = r.out.substr(r.out.find("\nBenchmark"));
    char line[512];
    auto row = [&](const char* bench, const char* fig, const char* tgt, const char* verdict) {
      std::snprintf(line, sizeof line, "%-64s %-18s %-12s %s\n", bench, fig, tgt, verdict);
      return std::string(line);
    };
    EXPECT_EQ(table, "\n" + row("Benchmark", "Figure", "Target", "") + row("---------", "------", "------", "") +
                         row("fast_bench BM_Key/8", "cpu 0.5 ms", "<= 1 ms", "met: each key under 1 ms") +
                         row("fast_bench BM_Key/8", "syncs 1", "<= 1", "met: one synced write") +
                         row("fast_bench BM_Open", "real 0.75 s", "<= 0.5 s", "OVER: opening under half a second") +
                         row("fast_bench BM_Other", "real 12.5 ns", "-", "no target set") +
                         row("fast_bench BM_Broken", "error", "", "no data") +
                         row("print_bench", "not run", "", "") + "    print_bench: skipped: no printer\n");
    EXPECT_EQ(read(b.folder / "bench-results" / "fast_bench.json"), figures);
  }
}

}  // namespace
