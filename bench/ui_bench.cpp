// CPU per keystroke of the table engine over a file of 100,000 records (two
// keys: a unique name and a duplicates-allowed group): a point-bar move
// inside the page, a scroll by one row at the page's edge, a page change
// (PgDn/PgUp) and a locator jump.  The keys come from a terminal that feeds
// the benchmark loop; the screen is presented (copied) as for a real
// terminal at every key.
//
//   build-x/ui_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/store/store.h"
#include "runtime/term/terminal.h"
#include "shared/ui/table.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

#pragma pack(push, 1)
struct Rec {
  Str<13> LNAME;
  Str<14> FNAME;
  Str<4> MCODE;
  Str<1> BODY;
};
#pragma pack(pop)

store::FileDecl decl() {
  store::FileDecl d;
  d.name = "BENCHT";
  d.recordSize = sizeof(Rec);
  d.fields = {{"LNAME", store::FieldType::String, 0, 13},
              {"FNAME", store::FieldType::String, 13, 14},
              {"MCODE", store::FieldType::String, 27, 4},
              {"BODY", store::FieldType::String, 31, 1}};
  d.keys = {{"NAMEK", {0, 1}, true}, {"BODYK", {3, 0}, false}};
  return d;
}

constexpr int kRecords = 100000;

// Keys from a function, one per benchmark iteration; Ctrl-Esc when done.
class FeedTerminal : public Terminal {
 public:
  benchmark::State* state = nullptr;
  std::function<int(long)> next;
  long n = 0;
  Screen shown;
  void present(const Screen& s) override { shown = s; }
  int readKey(int) override {
    if (!state->KeepRunning()) return key::CtrlEsc;
    return next(n++);
  }
  int peekKey() override { return 0; }
  double now() override { return 0; }
  void suspend() override {}
  void resume() override {}
};

struct Fixture {
  fs::path dir;
  Rec rec;
  std::unique_ptr<store::File> file;
  Fixture() {
    dir = fs::temp_directory_path() / ("kivo_ui_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = std::make_unique<store::File>(decl(), &rec);
    file->setDirectory(dir);
    file->create();
    file->stream();
    char buf[32];
    for (int i = 0; i < kRecords; ++i) {
      std::snprintf(buf, sizeof buf, "N%07d", (i * 7919) % kRecords);
      rec.LNAME = buf;
      std::snprintf(buf, sizeof buf, "First%05d", i % 1000);
      rec.FNAME = buf;
      rec.MCODE = "XX01";
      rec.BODY = (i % 5 == 0) ? "S" : "H";
      file->add();
    }
    file->flush();
  }
  ~Fixture() {
    file->close();
    fs::remove_all(dir);
  }
};

Fixture& data() {
  static Fixture f;
  return f;
}

void runTable(benchmark::State& state, std::function<int(long)> keys, bool filtered = false) {
  Fixture& d = data();
  FeedTerminal term;
  term.state = &state;
  term.next = std::move(keys);
  Runtime rt(term);
  int16_t ACTION = 0;
  Str<30> MESSAGE;
  Window w(rt, 2, 8, 22, 66, 0x1E, Window::DoubleFrame, "BENCH");
  ui::Table t(w, {ACTION, MESSAGE}, *d.file, d.file->key(1), 7, 2, 11, 62);
  t.columns([&](ui::RowText& r) {
    r.put(3, d.rec.LNAME.view()).put(18, d.rec.FNAME.view()).put(34, d.rec.BODY.view()).put(40, d.rec.MCODE.view());
  });
  t.locator(3, 22, 13, [&](const std::string& s) { d.rec.LNAME = s; });
  if (filtered) t.filter([&] { return d.rec.BODY == "S"; });
  t.run();
  state.SetItemsProcessed(long(state.iterations()));
}

// Inside the page: Down, Down, Up, Up ... never leaves rows 1-3.
void BM_BarMove(benchmark::State& state) {
  runTable(state, [](long i) { return (i / 2) % 2 == 0 ? key::Down : key::Up; });
}
BENCHMARK(BM_BarMove);

// At the edge of the page: 300 Down then 300 Up; once the bar is on the
// last (first) row every key scrolls the list by one record.
void BM_ScrollOneRow(benchmark::State& state) {
  runTable(state, [](long i) { return (i / 300) % 2 == 0 ? key::Down : key::Up; });
}
BENCHMARK(BM_ScrollOneRow);

// Page changes: 40 PgDn, then 40 PgUp, over and over.
void BM_PageChange(benchmark::State& state) {
  runTable(state, [](long i) { return (i / 40) % 2 == 0 ? key::PgDn : key::PgUp; });
}
BENCHMARK(BM_PageChange);

// Page changes in a list that skips 4 records of 5.
void BM_PageChangeFiltered(benchmark::State& state) {
  runTable(state, [](long i) { return (i / 40) % 2 == 0 ? key::PgDn : key::PgUp; }, true);
}
BENCHMARK(BM_PageChangeFiltered);

// The locator: typing a prefix of 4 characters then clearing it (Backspace
// x4); every key repositions and refills the page.
void BM_LocatorKey(benchmark::State& state) {
  static const int seq[] = {'N', '0', '5', '7', key::Backspace, key::Backspace, key::Backspace, key::Backspace};
  runTable(state, [](long i) { return seq[i % 8]; });
}
BENCHMARK(BM_LocatorKey);

}  // namespace

BENCHMARK_MAIN();
