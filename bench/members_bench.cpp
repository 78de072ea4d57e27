// CPU per keystroke of the member screens, on the shipped roster and on a
// synthetic file of 100,000 members: opening the list by name, a locator
// key, a page change, Alt-S and back, opening the member form, and opening
// a member's committees for a member with 40 memberships.  Each frame is
// turned into terminal bytes as the tty would send it; the counters give the
// screen cells that changed and the bytes sent per iteration.
//
//   build/members_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "main/kivo1.h"
#include "main/members/members.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/services/runtime.h"
#include "runtime/term/terminal.h"
#include "runtime/term/ttyrender.h"
#include "shared/data/keyrange.h"

namespace {

namespace fs = std::filesystem;
using namespace kivo;

// Keys from a function; every frame rendered for the terminal, the changed
// cells and bytes counted.  The benchmark loop advances at the keys the
// function marks (so an iteration may be several keys: Alt-S then Esc).
class FeedTerminal : public Terminal {
 public:
  benchmark::State* state = nullptr;
  std::function<int(long, bool&)> next;  // key n; sets `counts` when it starts an iteration
  long n = 0;
  bool done = false;
  Screen last;
  TtyRenderer renderer;
  long cells = 0, bytes = 0;
  void present(const Screen& s) override {
    for (int r = 1; r <= Screen::kRows; ++r)
      for (int c = 1; c <= Screen::kCols; ++c)
        if (s.at(r, c).ch != last.at(r, c).ch || s.at(r, c).attr != last.at(r, c).attr) ++cells;
    bytes += long(renderer.frame(s, 25, 80).size());
    last = s;
  }
  int readKey(int) override {
    if (done) return key::Esc;
    bool counts = false;
    int k = next(n++, counts);
    if (counts && !state->KeepRunning()) {
      done = true;
      return key::Esc;
    }
    return k;
  }
  int peekKey() override { return 0; }
  double now() override { return 0; }
  void suspend() override {}
  void resume() override {}
};

// A data folder and the program's context over it with the files open.
struct Folder {
  fs::path dir;
  explicit Folder(const std::string& name) {
    dir = fs::temp_directory_path() / ("kivo-members-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + dir.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  ~Folder() { fs::remove_all(dir); }
};

void openFiles(Kivo1& k, const fs::path& dir) {
  k.setDirectory(dir);
  for (auto& s : k.openSteps()) {
    s.file->open();
    if (ERRORCODE() != 0) std::abort();
  }
  k.GLO.HTEL = "225";
  k.GLO.STEL = "224";
  k.GLO.HZIP = "20515";
  k.GLO.SZIP = "20510";
}

// 100,000 members with codes in base 36, one senator in five; member
// "ZZZZ" sits on 40 committees.
Folder& synthetic() {
  static Folder f = [] {
    Folder d("synthetic");
    FeedTerminal term;
    Runtime rt(term);
    Kivo1 k(rt);
    openFiles(k, d.dir);
    // The shipped members go; the synthetic ones come in.
    k.MNAMES.file.close();
    k.MNAMES.file.create();
    k.MNAMES.file.stream();
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char buf[32];
    for (int i = 0; i < 100000; ++i) {
      k.MNAMES.file.clear();
      std::snprintf(buf, sizeof buf, "N%07d", (i * 7919) % 100000);
      k.MNA.LNAME = buf;
      std::snprintf(buf, sizeof buf, "First%05d", i % 1000);
      k.MNA.FNAME = buf;
      std::string code = {digits[(i / 46656) % 36], digits[(i / 1296) % 36], digits[(i / 36) % 36], digits[i % 36]};
      k.MNA.MCODE = i == 0 ? std::string("ZZZZ") : code;
      k.MNA.STATE = code.substr(0, 2);
      k.MNA.BODY = i % 5 == 0 ? "S" : "H";
      k.MNA.PARTY = i % 2 ? "R" : "D";
      k.MNA.TAG = "N";
      k.MNAMES.file.add();
    }
    k.MNAMES.file.flush();
    for (int c = 0; c < 40; ++c) {
      k.M2C2M.file.clear();
      std::snprintf(buf, sizeof buf, "%02dB%c", c, c % 3 ? 'x' : '.');
      k.M2C.CCODE = buf;
      k.M2C.MCODE = "ZZZZ";
      k.M2C2M.file.add();
      k.CNAMES.file.clear();
      k.CNA.CCODE = buf;
      std::snprintf(buf, sizeof buf, "Synthetic committee %02d", c);
      k.CNA.CNAME = buf;
      k.CNA.CTYPE = "S";
      k.CNAMES.file.add();
    }
    return d;
  }();
  return f;
}

// The shipped roster, with Senator Reed (RISR, 19 committees) put on the
// first 40 committees of the file.
Folder& shipped() {
  static Folder f = [] {
    Folder d("shipped");
    FeedTerminal term;
    Runtime rt(term);
    Kivo1 k(rt);
    openFiles(k, d.dir);
    int have = data::KeyRange(k.M2C2M.MCODEK, Str<4>("RISR").view()).count();
    k.CNAMES.file.set(k.CNAMES.CCODEK);
    while (have < 40 && !k.CNAMES.file.eof()) {
      k.CNAMES.file.next();
      k.M2C2M.file.clear();
      k.M2C.CCODE = k.CNA.CCODE.view();
      k.M2C.MCODE = "RISR";
      k.M2C2M.file.add();
      if (ERRORCODE() == 0) ++have;
    }
    return d;
  }();
  return f;
}

// Runs a screen of the program over the folder with keys from the feed.
void runScreen(benchmark::State& state, Folder& folder, std::function<int(long, bool&)> keys,
               const std::function<void(Kivo1&)>& screen, bool again = false) {
  FeedTerminal term;
  term.state = &state;
  term.next = std::move(keys);
  Runtime rt(term);
  Kivo1 k(rt);
  openFiles(k, folder.dir);
  // Each time the screen is opened as from the menu's Enter (a table's
  // first field completes with the key that opened it), and what lay
  // beneath is shown again when it closes.
  do {
    rt.setKeycode(key::Enter);
    screen(k);
    if (again) rt.present();
  } while (again && !term.done);
  state.counters["cells"] = benchmark::Counter(double(term.cells), benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = benchmark::Counter(double(term.bytes), benchmark::Counter::kAvgIterations);
}

Folder& folderOf(const benchmark::State& state) { return state.range(0) ? synthetic() : shipped(); }

// Opening the list by name (its first page) and Esc.
void BM_OpenList(benchmark::State& state) {
  runScreen(state, folderOf(state), [](long, bool& counts) { counts = true; return key::Esc; },
            [](Kivo1& k) { BYNAMET(k); }, true);
}
BENCHMARK(BM_OpenList)->Arg(0)->Arg(1);

// Locator keys: a prefix of three letters typed and taken back.
void BM_LocatorKey(benchmark::State& state) {
  static const int shippedKeys[] = {'S', 'C', 'H', key::Backspace, key::Backspace, key::Backspace};
  static const int syntheticKeys[] = {'N', '0', '5', key::Backspace, key::Backspace, key::Backspace};
  const int* seq = state.range(0) ? syntheticKeys : shippedKeys;
  runScreen(state, folderOf(state), [seq](long i, bool& counts) { counts = true; return seq[i % 6]; },
            [](Kivo1& k) { BYNAMET(k); });
}
BENCHMARK(BM_LocatorKey)->Arg(0)->Arg(1);

// Page changes: 20 PgDn, then 20 PgUp.
void BM_PageChange(benchmark::State& state) {
  runScreen(state, folderOf(state),
            [](long i, bool& counts) { counts = true; return (i / 20) % 2 == 0 ? key::PgDn : key::PgUp; },
            [](Kivo1& k) { BYNAMET(k); });
}
BENCHMARK(BM_PageChange)->Arg(0)->Arg(1);

// Alt-S to the senators' list and Esc back to the same page of the list by name.
void BM_AltSAndBack(benchmark::State& state) {
  runScreen(state, folderOf(state),
            [](long i, bool& counts) {
              counts = i % 2 == 0;
              return i % 2 == 0 ? key::Alt('S') : key::Esc;
            },
            [](Kivo1& k) { BYNAMET(k); });
}
BENCHMARK(BM_AltSAndBack)->Arg(0)->Arg(1);

// Enter on a member: the member form opens; Esc closes it without storing.
void BM_OpenMemberForm(benchmark::State& state) {
  runScreen(state, folderOf(state),
            [](long i, bool& counts) {
              counts = i % 2 == 0;
              return i % 2 == 0 ? key::Enter : key::Esc;
            },
            [](Kivo1& k) { BYNAMET(k); });
}
BENCHMARK(BM_OpenMemberForm)->Arg(0)->Arg(1);

// A member's committees opened (the count of 40 memberships, the first
// page with their committees and types) and closed.
void BM_OpenMembersCommittees(benchmark::State& state) {
  runScreen(state, folderOf(state), [](long, bool& counts) { counts = true; return key::Esc; },
            [&](Kivo1& k) {
              // The members with 40 memberships.
              k.GLO.MCODE = state.range(0) ? "ZZZZ" : "RISR";
              MCBYCC(k);
            },
            true);
}
BENCHMARK(BM_OpenMembersCommittees)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
