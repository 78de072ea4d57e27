#include "runtime/services/runtime.h"

#include <algorithm>
#include <cmath>

#include "runtime/accept/window.h"
#include "runtime/base/error.h"
#include "runtime/base/keys.h"
#include "runtime/store/store.h"

namespace kivo {

void Runtime::SETHUE() {
  if (windows_.empty()) screen_.resetHue();
  else screen_.setHue(windows_.back()->hue());
}


Runtime::Runtime(Terminal& term) : term_(term) {}

Runtime::~Runtime() = default;

void Runtime::present() {
  term_.present(screen_);
  presented_ = term_.now();
}

void Runtime::presentThrottled() {
  if (presented_ < 0 || term_.now() - presented_ >= 0.05) present();
}

std::string Runtime::openScreenHelp() const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
    if (!(*it)->helpName().empty()) return (*it)->helpName();
  return {};
}

int Runtime::KEYBOARD() { return typed_.empty() ? term_.peekKey() : typed_.front(); }

void Runtime::holdUntilKey(double since, double seconds) {
  present();
  for (;;) {
    const double before = term_.now();
    const double left = since + seconds - before;
    if (left <= 1e-6 || term_.waitInput(int(std::ceil(left * 1000)))) return;
    if (term_.now() <= before) return;  // a terminal whose time does not pass here
  }
}

int Runtime::ASK() { return readKey(); }

int Runtime::readKey() {
  keycode_ = waitKey();
  ++keysRead_;
  return keycode_;
}

int Runtime::readKeyQuiet() { return waitKey(); }

int Runtime::readKeyQuiet(PastedText* paste) { return waitKey(paste); }

int Runtime::waitKey(PastedText* paste) {
  int k = 0;
  while ((k = waitTerminalKey()) == key::Paste) {
    PastedText p = term_.takePaste();
    if (paste) {
      *paste = std::move(p);
      return k;
    }
    if (!p.refused.empty()) BEEP();
    for (unsigned char c : p.text)
      typed_.push_back(c == '\n' ? key::Enter : c == '\t' ? key::Tab : int(c));
    if (!typed_.empty()) break;
  }
  if (!typed_.empty()) {
    k = typed_.front();
    typed_.pop_front();
  }
  return k;
}

int Runtime::waitTerminalKey() {
  if (!typed_.empty()) return 0;  // the keys of a paste come first
  // Streamed writes do not hold their file's lock while the user thinks.
  store::commitOpenGroups();
  for (;;) {
    present();
    if (!idle_ || idleInterval_ <= 0) {
      int k = term_.readKey(-1);
      if (k != 0) return k;
      continue;
    }
    double remaining = idleLast_ + idleInterval_ - term_.now();
    if (remaining <= 1e-6) {
      idleLast_ = term_.now();
      if (!inIdle_) {
        inIdle_ = true;
        try {
          idle_();
        } catch (...) {
          inIdle_ = false;
          throw;
        }
        inIdle_ = false;
      }
      continue;
    }
    int k = term_.readKey(int(std::ceil(remaining * 1000.0)));
    if (k != 0) return k;
  }
}

void Runtime::ALERT(int first, int last) {
  if (alerts_.size() >= 16) return;  // the run time keeps at most 16 ranges
  if (first > last) std::swap(first, last);
  alerts_.emplace_back(first, last);
}

bool Runtime::alerted(int key) const {
  return std::any_of(alerts_.begin(), alerts_.end(),
                     [key](const auto& r) { return key >= r.first && key <= r.second; });
}

void Runtime::setIdle(std::function<void()> proc, double seconds) {
  idle_ = std::move(proc);
  idleInterval_ = idle_ ? seconds : 0;
  idleLast_ = term_.now();
}

void Runtime::popWindow(Window* w) {
  auto it = std::find(windows_.rbegin(), windows_.rend(), w);
  if (it != windows_.rend()) windows_.erase(std::next(it).base());
  if (active_ == w) active_ = windows_.empty() ? nullptr : windows_.back();
}

namespace {

// A message box centred on the screen: lines of text, then waits for a key
// accepted by `done`; the area beneath comes back afterwards.
// Lines wider than the screen allows are broken after a sentence or at their
// last blank that fits (or cut where none does).
std::vector<std::string> wrapLines(const std::vector<std::string>& in, size_t width) {
  std::vector<std::string> out;
  for (std::string l : in) {
    while (l.size() > width) {
      // Between two sentences when the first fills a third of the line.
      size_t cut = l.rfind(". ", width - 1);
      if (cut != std::string::npos && cut >= width / 3) ++cut;
      else cut = l.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
      out.push_back(l.substr(0, cut));
      l.erase(0, cut);
      while (!l.empty() && l[0] == ' ') l.erase(0, 1);
    }
    out.push_back(l);
  }
  return out;
}

int messageBox(Runtime& rt, const std::vector<std::string>& given, bool (*done)(int)) {
  Screen& s = rt.screen();
  const std::vector<std::string> lines = wrapLines(given, Screen::kCols - 4);
  size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.size());
  int cols = int(std::min<size_t>(w, Screen::kCols - 4)) + 4;
  int rows = int(lines.size()) + 2;
  int row = (Screen::kRows - rows) / 2 + 1, col = (Screen::kCols - cols) / 2 + 1;
  SavedArea under(s, row, col, rows, cols);
  const uint8_t attr = 0x4F;  // bright white on red
  s.blank(row, col, rows, cols, attr);
  s.frame(row, col, rows, cols, Frame::Double, attr);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i].substr(0, size_t(cols - 4));
    s.show(row + 1 + int(i), col + 2 + (cols - 4 - int(l.size())) / 2, l, attr);
  }
  s.hideCursor();
  for (;;) {
    int k = rt.readKeyQuiet();
    if (done(k)) return k;
    rt.BEEP();
  }
}

}  // namespace

void Runtime::STOP(const std::string& message) { STOP(message, ""); }

void Runtime::STOP(const std::string& message, const std::string& detail) {
  std::vector<std::string> lines{message};
  if (!detail.empty()) lines.push_back(detail);
  lines.push_back("");
  lines.push_back("Press Esc to quit program, Enter to continue");
  int k = messageBox(*this, lines, [](int k) { return k == key::Esc || k == key::Enter; });
  if (k == key::Esc) throw ProgramEnd();
}

void Runtime::halt(const std::string& statement, const std::string& text) {
  messageBox(*this, {statement, text, "", "Press any key to end the program"},
             [](int) { return true; });
  throw ProgramEnd();
}

int runProgram(Runtime& rt, const std::function<void()>& mainProc) {
  try {
    mainProc();
    return 0;
  } catch (const ProgramEnd&) {
    // Esc at a STOP: the program ends on the error it showed, and says so
    // to whatever started it.
    return 1;
  } catch (const Halt& h) {
    try {
      rt.halt(h.statement, h.text);
    } catch (const ProgramEnd&) {
    }
    return 1;
  }
}

}  // namespace kivo
