// The terminal back end: CPU time and bytes sent for a first full frame, a
// point-bar move and a table page change; and the key decoder's speed.
// The counter "bytes" is the output of one frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/term/keydecode.h"
#include "runtime/term/tty.h"
#include "runtime/term/ttyrender.h"

namespace kivo {
namespace {

// A full-screen menu: status line, a framed window with items, a bar, a
// frame inside, and a message line.
Screen menuScreen() {
  Screen s;
  s.blank(1, 1, 25, 80, 0x17);
  s.show(1, 1, std::string(80, ' '), 0x70);
  s.show(1, 2, "Tuesday  December 22, 2026   10:15   Press F1 for help", 0x70);
  s.blank(3, 3, 21, 76, 0x1E);
  s.frame(3, 3, 21, 76, Frame::Double, 0x1E);
  s.separator(5, 3, 76, Frame::Double, 0x1E);
  s.show(4, 30, "MAIN MENU", 0x1F);
  const char* items[] = {"Members", "Committees", "Letters", "Utilities", "Quit"};
  for (int i = 0; i < 5; ++i) s.show(7 + 2 * i, 10, items[i], 0x1E);
  s.paint(7, 8, 1, 30, 0x70);
  s.frame(7, 45, 10, 30, Frame::Single, 0x1B);
  for (int r = 8; r < 16; ++r) s.show(r, 47, "\x0f Member of Congress", 0x1B);
  s.show(24, 5, "Esc to leave, Enter to choose", 0x4F);
  return s;
}

// A table window with 12 rows of member lines.
Screen tableScreen(int page) {
  Screen s = menuScreen();
  s.blank(6, 4, 14, 74, 0x1E);
  static const char* last[] = {"Abbott", "Baldwin", "Castro", "Dingell", "Ellison", "Fischer", "Graham",
                               "Hawley", "Inhofe", "Jordan", "Kaine", "Lankford", "Markey", "Nadler",
                               "Ossoff", "Padilla", "Quigley", "Rosen", "Schumer", "Tester", "Udall",
                               "Vance", "Warner", "Young"};
  static const char* first[] = {"Tammy", "Joaquin", "Debbie", "Keith", "Deb", "Lindsey", "Josh", "Jim"};
  static const char* states[] = {"WI", "TX", "MI", "MN", "NE", "SC", "MO", "OK", "OH", "VA"};
  for (int r = 0; r < 12; ++r) {
    int i = page * 12 + r;
    char line[80];
    std::snprintf(line, sizeof line, "%-20s %-15s %2s %-4s %-20s", last[i % 24], first[(i * 5) % 8],
                  states[(i * 3) % 10], i % 2 ? "R" : "D", i % 3 ? "Rayburn HOB" : "Hart SOB");
    s.show(7 + r, 5, line, 0x1E);
  }
  s.paint(7, 4, 1, 74, 0x70);
  return s;
}

void firstFrame(benchmark::State& st, TtyCaps caps) {
  TtyRenderer r(caps);
  Screen s = menuScreen();
  size_t bytes = 0;
  for (auto _ : st) {
    r.invalidate();
    std::string out = r.frame(s, 25, 80);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = double(bytes);
}
void BM_FirstFullFrame(benchmark::State& st) { firstFrame(st, {true, false}); }
void BM_FirstFullFrameTruecolor(benchmark::State& st) { firstFrame(st, {true, true}); }
BENCHMARK(BM_FirstFullFrame);
BENCHMARK(BM_FirstFullFrameTruecolor);

// The menu's point bar from one item to the next (two rows change colour).
void moveBar(Screen& s, int& row) {
  int next = row == 7 ? 9 : 7;
  s.paint(row, 8, 1, 30, 0x1E);
  s.paint(next, 8, 1, 30, 0x70);
  row = next;
}

void BM_PointBarMove(benchmark::State& st) {
  TtyRenderer r;
  Screen s = menuScreen();
  r.frame(s, 25, 80);
  int row = 7;
  size_t bytes = 0;
  for (auto _ : st) {
    moveBar(s, row);
    std::string out = r.frame(s, 25, 80);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PointBarMove);

void BM_TablePageChange(benchmark::State& st) {
  TtyRenderer r;
  Screen pages[2] = {tableScreen(0), tableScreen(1)};
  r.frame(pages[0], 25, 80);
  int i = 0;
  size_t bytes = 0;
  for (auto _ : st) {
    i ^= 1;
    std::string out = r.frame(pages[i], 25, 80);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TablePageChange);

// The whole present() of the tty terminal (frame copy, diff, one write) for
// a point-bar move, written to /dev/null.
void BM_PresentPointBarMove(benchmark::State& st) {
  int fd = open("/dev/null", O_WRONLY);
  TtyOptions o;
  o.inFd = fd;
  o.outFd = fd;
  o.rows = 25;
  o.cols = 80;
  o.takeTerminal = false;
  {
    TtyTerminal t(o);
    Screen s = menuScreen();
    t.present(s);
    int row = 7;
    for (auto _ : st) {
      moveBar(s, row);
      t.present(s);
    }
  }
  close(fd);
}
BENCHMARK(BM_PresentPointBarMove);

void BM_DecodeKeys(benchmark::State& st) {
  const std::string input =
      "hello\x1b[1;5D\x1b[5;5~\x1b[17;2~\x1bOP\x1b[13;5u\x1b[27;5;13~\xc3\xa9\x1b" "a\r\x7f";
  KeyDecoder d;
  for (auto _ : st) {
    d.feed(input);
    while (d.hasKey()) benchmark::DoNotOptimize(d.take());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_DecodeKeys);

}  // namespace
}  // namespace kivo

BENCHMARK_MAIN();
