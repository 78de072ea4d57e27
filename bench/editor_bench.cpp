// The editor's cost per keystroke on a full letter (40 lines of 66 in
// paragraphs): CPU per key, the screen cells each key changes and the bytes
// the terminal back end sends for them (only the changed cells); the undo
// of a 2,000-character paste, and the memory the undo history of a letter
// typed in full takes (history_bytes).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editparms.h"
#include "runtime/base/keys.h"
#include "runtime/term/ttyrender.h"

namespace {

using kivo::EDITPARMS;

class BenchHost : public kivo::EditorHost {
 public:
  kivo::Screen scr;
  kivo::Screen& screen() override { return scr; }
  int readKey() override { return kivo::key::Esc; }
  kivo::PastedText paste;
  kivo::PastedText takePaste() override { return paste; }
  void present() override {}
  void help(const std::string&) override {}
  long freeKilobytes() override { return 400; }
};

// 40 lines of 66 in paragraphs of four to seven lines.
std::vector<std::string> letterLines() {
  static const char* words[] = {"the", "committee", "will", "consider", "our", "request", "for",
                                "funding", "of", "rural", "clinics", "and", "roads", "this", "session"};
  std::vector<std::string> lines;
  for (int p = 0; lines.size() < 40; ++p) {
    std::string para;
    size_t target = 260 + size_t(p % 4) * 66;
    for (int w = 0; para.size() < target; ++w) para += std::string(words[(w * 7 + p) % 15]) + " ";
    para.back() = char(255);
    for (std::string& l : kivo::memo3::breakLines(para, 66)) lines.push_back(l);
  }
  lines.resize(40);
  if (lines.back().back() == ' ') lines.back().back() = char(255);
  return lines;
}

std::string letterBuffer(int slots) {
  std::string b(size_t(slots) * 66, ' ');
  std::vector<std::string> lines = letterLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i];
    if (!l.empty() && l.back() == ' ') l.pop_back();
    b.replace(i * 66, l.size(), l);
  }
  return b;
}

EDITPARMS parms(int maxLines, int line, int col) {
  EDITPARMS ep;
  ep.SIZE = maxLines * 66;
  ep.MAXLINES = int16_t(maxLines);
  ep.WIDTH = 66;
  ep.ROW = 4;
  ep.COL = 7;
  ep.ROWS = 20;
  ep.COLS = 66;
  ep.TEXTBG = 7;
  ep.MSGBG = ep.STATBG = ep.PROMPTBG = 3;
  ep.BLOCKFG = 14;
  ep.BLOCKBG = 6;
  ep.PROMPTFG = 15;
  const int16_t keys[19] = {63, 64, 89, 66, 65, 50, 32, 46, 36, 90, 159, 142, 119, 117, 120, 121, 122, 123, 124};
  for (int i = 0; i < 19; ++i) ep.KEYS[i] = keys[i];
  ep.HELPNAME = "MEMO3";
  ep.STATROW = 25;
  ep.TITLE = "F1 Help ";
  ep.WRAP = 1;
  ep.ASKSAVE = 1;
  ep.TOPLINE = 1;
  ep.CURLINE = int16_t(line + 1);
  ep.CURCOL = int16_t(col + 1);
  return ep;
}

// The first line at or after `from` that starts a paragraph.
int paragraphStart(int from) {
  std::vector<std::string> lines = letterLines();
  for (int i = from; i < 40; ++i)
    if (!lines[size_t(i - 1)].empty() && lines[size_t(i - 1)].back() == char(255)) return i;
  return from;
}

int changedCells(const kivo::Screen& a, const kivo::Screen& b) {
  int n = 0;
  for (size_t i = 0; i < a.cells().size(); ++i) n += !(a.cells()[i] == b.cells()[i]);
  return n;
}

// One key on a fresh editor over the letter (EP.MAXLINES leaves room for
// the lines a key adds), the cursor at (line, col).
void keyOnLetter(benchmark::State& state, int maxLines, int line, int col, int keycode) {
  std::string master = letterBuffer(maxLines);
  BenchHost host;
  int cells = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string buf = master;
    EDITPARMS ep = parms(maxLines, line, col);
    auto ed = std::make_unique<kivo::memo3::Editor>(ep, buf.data(), host);
    ed->begin();
    kivo::Screen before = host.scr;
    state.ResumeTiming();
    ed->key(keycode);
    state.PauseTiming();
    cells = changedCells(before, host.scr);
    {
      // What the tty back end would send for this key: the frame before it
      // is on the terminal, then the difference.
      kivo::TtyRenderer r;
      r.frame(before, 25, 80);
      bytes = int(r.frame(host.scr, 25, 80).size());
    }
    ed.reset();
    state.ResumeTiming();
  }
  state.counters["cells_changed"] = cells;
  state.counters["bytes_sent"] = bytes;
}

// Typing inside a line of a paragraph: one line redrawn, no re-wrap.
void BM_TypeInsideLine(benchmark::State& s) { keyOnLetter(s, 60, 11, 20, 'x'); }
// Typing that fills a line, so that the paragraph wraps again.
void BM_TypeWrapsParagraph(benchmark::State& s) {
  std::vector<std::string> lines = letterLines();
  int line = 10;
  while (line < 39 && int(lines[size_t(line)].size()) < 65) ++line;
  keyOnLetter(s, 60, line, 10, 'x');
}
void BM_EnterMidParagraph(benchmark::State& s) { keyOnLetter(s, 60, 11, 20, kivo::key::Enter); }
void BM_BackspaceJoinsParagraphs(benchmark::State& s) {
  keyOnLetter(s, 60, paragraphStart(10), 0, kivo::key::Backspace);
}
void BM_CursorDown(benchmark::State& s) { keyOnLetter(s, 60, 11, 20, kivo::key::Down); }

// Ctrl-Z after a paste of 2,000 characters (a paragraph of about 31 lines)
// into a letter of 5 lines.
void BM_UndoPaste2000(benchmark::State& state) {
  std::string master(40 * 66, ' ');
  std::vector<std::string> lines = letterLines();
  for (int i = 0; i < 5; ++i) master.replace(size_t(i) * 66, lines[size_t(i)].size(), lines[size_t(i)]);
  master[4 * 66 + lines[4].size() - 1] = char(255);
  BenchHost host;
  std::string text;
  while (text.size() < 2000) text += "the committee will consider our request ";
  text.resize(2000);
  host.paste.text = text;
  for (auto _ : state) {
    state.PauseTiming();
    std::string buf = master;
    EDITPARMS ep = parms(40, 2, 0);
    auto ed = std::make_unique<kivo::memo3::Editor>(ep, buf.data(), host);
    ed->begin();
    ed->key(kivo::key::Paste);
    if (ed->history().undoable() != 1) state.SkipWithError("the paste was refused");
    state.ResumeTiming();
    ed->key(kivo::key::Ctrl('Z'));
    state.PauseTiming();
    ed.reset();
    state.ResumeTiming();
  }
}

// A letter typed in full from a blank text, word by word, with Enter after
// every 60 words and edits in between (Backspace, Del, Ctrl-Home), until it
// has 40 lines or the history keeps as many steps as it can.
void BM_HistoryOfAFullLetter(benchmark::State& state) {
  static const char* words[] = {"the", "committee", "will", "consider", "our", "request", "for",
                                "funding", "of", "rural", "clinics", "and", "roads", "this", "session"};
  BenchHost host;
  size_t bytes = 0, steps = 0;
  int lines = 0;
  for (auto _ : state) {
    std::string buf(40 * 66, ' ');
    EDITPARMS ep = parms(40, 0, 0);
    auto ed = std::make_unique<kivo::memo3::Editor>(ep, buf.data(), host);
    ed->begin();
    for (int w = 0; ed->text().count() < 40 || ed->history().undoable() < kivo::memo3::UndoHistory::kSteps; ++w) {
      for (const char* c = words[(w * 7) % 15]; *c; ++c) ed->key(*c);
      ed->key(w % 60 == 59 ? int(kivo::key::Enter) : int(' '));
      if (w % 9 == 8) ed->key(kivo::key::Backspace);
      if (w % 23 == 22) ed->key(kivo::key::Del);
      if (w % 97 == 96) ed->key(kivo::key::CtrlHome);
      if (w > 20000) break;
    }
    bytes = ed->history().bytes();
    steps = ed->history().undoable();
    lines = ed->text().count();
  }
  state.counters["history_bytes"] = double(bytes);
  state.counters["steps"] = double(steps);
  state.counters["lines"] = lines;
}

BENCHMARK(BM_UndoPaste2000);
BENCHMARK(BM_HistoryOfAFullLetter)->Iterations(1);
BENCHMARK(BM_TypeInsideLine);
BENCHMARK(BM_TypeWrapsParagraph);
BENCHMARK(BM_EnterMidParagraph);
BENCHMARK(BM_BackspaceJoinsParagraphs);
BENCHMARK(BM_CursorDown);

}  // namespace

BENCHMARK_MAIN();
