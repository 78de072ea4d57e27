// The one-line prompts on the status row, the search, find and change.
#include <algorithm>

#include "editor/editor.h"
#include "runtime/base/cp437.h"

namespace kivo::memo3 {

namespace {
constexpr uint8_t kAccepted = 0x07;  // entered strings, once accepted: light grey on black
char upperOf(char c) { return char(cp437::upper(uint8_t(c))); }
}  // namespace

// The field sits on the last position of its prompt text (each prompt ends
// with a blank) and holds n characters; it starts with value, the cursor on
// its first character, in replace mode.
bool Editor::prompt(int col, int n, std::string& value) {
  std::string v = value.substr(0, size_t(n));
  int p = 0;
  bool ins = false;
  bool accepted = false;
  for (;;) {
    writeAt(col, std::string(v).append(size_t(n) - v.size(), ' '), aPrompt_);
    scr_.setCursor(statRow_, std::min(col + p, Screen::kCols));
    scr_.setCursorShape(ins ? CursorShape::Block : CursorShape::Underline);
    host_.present();
    EdKey k = editorKey(host_.readKey());
    if (k.code == ek::Esc) break;
    if (k.code == ek::Enter) {
      accepted = true;
      break;
    }
    switch (k.code) {
      case ek::Left: if (p > 0) --p; continue;
      case ek::Right: if (p < int(v.size())) ++p; continue;
      case ek::Del: if (p < int(v.size())) v.erase(size_t(p), 1); continue;
      case ek::Backspace:
        if (p > 0) v.erase(size_t(--p), 1);
        continue;
      case ek::Ins: if (p < int(v.size())) ins = !ins; continue;
      default: break;
    }
    if (k.ch < 0) continue;
    char c = char(k.ch);
    if (n == 1) c = upperOf(c);
    if (p >= n || (ins && int(v.size()) >= n)) {
      scr_.beep();
      continue;
    }
    if (ins) v.insert(size_t(p), 1, c);
    else if (p < int(v.size())) v[size_t(p)] = c;
    else v.push_back(c);
    ++p;
  }
  setCursorShape();
  if (accepted) value = v;
  return accepted;
}

char Editor::ask(int col, char def) {
  std::string v(1, def);
  if (!prompt(col, 1, v)) return 0;
  return v.empty() ? ' ' : upperOf(v[0]);
}

void Editor::moveTo(int line, int col) {
  if (line >= top_ + H_) top_ = line - (cl_ - top_);
  else if (line < top_) centreOn(line);
  cl_ = line;
  cc_ = col;
  scrollToCursor();
  adjustOffset();
}

void Editor::showMatch(int line, int col, int len) {
  hl_ = {line, col};
  hlLen_ = len;
  drawAll();
}

bool Editor::search(const std::string& s, Dir d, bool ignoreCase, bool show) {
  if (s.empty()) return false;
  int slen = int(s.size());
  auto matchAt = [&](const std::string& L, int p) {
    if (p < 0 || p + slen > int(L.size())) return false;
    for (int i = 0; i < slen; ++i) {
      char a = L[size_t(p + i)], b = s[size_t(i)];
      if (ignoreCase ? upperOf(a) != upperOf(b) : a != b) return false;
    }
    return true;
  };
  int n = t_.count();
  int foundLine = -1, foundCol = -1;
  if (d == Dir::Backward) {
    for (int l = cl_; l >= 0 && foundLine < 0; --l) {
      const std::string& L = t_.at(l);
      int from = int(L.size()) - slen;
      if (l == cl_) from = std::min(from, cc_ - 1);
      for (int p = from; p >= 0; --p)
        if (matchAt(L, p)) {
          foundLine = l;
          foundCol = p;
          break;
        }
    }
  } else {
    int line = cl_, col = cc_, last = n - 1;
    if (d == Dir::All) line = col = 0;
    if (d == Dir::Range) {
      last = std::min(rangeLast_, n - 1);
      if (!rangeStarted_) {
        line = rangeFirst_;
        col = 0;
        rangeStarted_ = true;
      }
    }
    for (int l = std::max(line, 0); l <= last && foundLine < 0; ++l) {
      const std::string& L = t_.at(l);
      for (int p = l == line ? col : 0; p + slen <= int(L.size()); ++p)
        if (matchAt(L, p)) {
          foundLine = l;
          foundCol = p;
          break;
        }
    }
  }
  if (foundLine < 0) return false;
  moveTo(foundLine, foundCol);
  if (show) showMatch(foundLine, foundCol, slen);
  return true;
}

void Editor::find() {
  ModuleState& ms = moduleState();
  clearStatusRow();
  writeAt(49, "Hit escape to quit FIND mode.  ", aPrompt_);
  writeAt(1, "Find String: ", aPrompt_);
  std::string s = ms.findText;
  if (!prompt(13, 30, s) || s.empty()) {
    drawStatus();
    return;
  }
  ms.findText = s;
  writeAt(13, s, kAccepted);
  for (;;) {
    writeAt(49, "        Ingnore case? (Y/N):  ", aPrompt_);
    char a = ask(78, ms.findCase == 'N' ? 'N' : 'Y');
    if (a == 0) {
      drawStatus();
      return;
    }
    if (a == 'Y' || a == 'N') {
      ms.findCase = a;
      break;
    }
  }
  for (;;) {
    writeAt(49, "     A'll,B'ackward,F'orward: ", aPrompt_);
    char a = ask(78, ms.findDir == 'A' ? 'F' : ms.findDir);
    if (a != 'A' && a != 'B' && a != 'F') break;
    ms.findDir = a;
    Dir d = a == 'A' ? Dir::All : a == 'B' ? Dir::Backward : Dir::Forward;
    if (!search(ms.findText, d, ms.findCase == 'Y', true)) {
      writeAt(49, "String not found.               ", aPrompt_);
      messageShown_ = true;
      if (cl_ >= t_.count()) cl_ = t_.count() - 1;
      return;
    }
    if (a != 'B') ++cc_;  // the next search begins after this match's first character
  }
  drawStatus();
}

void Editor::replaceAt(int line, int col, int fromLen, const std::string& to) {
  std::string& L = t_.at(line);
  L.replace(size_t(col), size_t(fromLen), to);
  // Without word wrap nothing breaks a long line again: it is cut at the
  // maximum length.  With word wrap the whole text is re-wrapped after the
  // command, so nothing is lost.
  if (!wrap_ && int(L.size()) > t_.maxLen) L.resize(size_t(t_.maxLen));
}

void Editor::change(bool askEach) {
  ModuleState& ms = moduleState();
  lbMarking_ = cbMarking_ = false;
  orderMarks();
  char confirm = 'Y';
  char opt;
  for (;;) {
    clearStatusRow();
    writeAt(49, "Hit escape to quit CHANGE mode. ", aPrompt_);
    writeAt(1, "Change: ", aPrompt_);
    std::string from = ms.changeFrom;
    if (!prompt(8, 30, from) || from.empty()) {
      drawStatus();
      return;
    }
    ms.changeFrom = from;
    writeAt(8, from, kAccepted);
    writeAt(49, std::string(32, ' '), aMsg_);
    writeAt(38, "To: ", aPrompt_);
    std::string to = ms.changeTo;
    if (!prompt(41, 30, to)) {
      drawStatus();
      return;
    }
    ms.changeTo = to;
    writeAt(41, to, kAccepted);
    char def = lineBlock() ? 'B' : 'A';
    opt = 0;
    for (;;) {
      writeAt(59, "A'll,B'lock: ", aPrompt_);
      char a = ask(71, def);
      if (a == 0) break;  // Esc: the dialog again
      if (a == 'A' || a == 'B') {
        opt = a;
        break;
      }
    }
    if (opt != 0) break;
  }
  ms.changeOpt = opt;
  if (opt == 'B') {
    if (!lineBlock()) {
      message("Highlight a Line Block before choosing the change option.");
      return;
    }
    rangeFirst_ = std::min(lbFirst_, lbLast_);
    rangeLast_ = std::max(lbFirst_, lbLast_);
    rangeStarted_ = false;
    clearMarks();
  }
  writeAt(51, std::string(29, ' '), aMsg_);

  const std::string& from = ms.changeFrom;
  const std::string& to = ms.changeTo;
  bool first = true, any = false, replaced = false;
  Pos lastRep;
  for (;;) {
    Dir d = opt == 'B' ? Dir::Range : first ? Dir::All : Dir::Forward;
    first = false;
    if (!search(from, d, false, askEach)) {
      if (cl_ >= t_.count()) cl_ = t_.count() - 1;
      if (!any) {
        writeAt(38, "String not found.                          ", aPrompt_);
        messageShown_ = true;
        need_ = Need::All;
      } else if ((!askEach || confirm == 'Y') && lastRep.line >= 0) {
        cl_ = lastRep.line;
        cc_ = lastRep.col;
        hl_ = lastRep;
        hlLen_ = int(to.size());
        need_ = Need::All;
      }
      break;
    }
    any = true;
    if (askEach) {
      char r = 0;
      for (;;) {
        writeAt(71, "(Y/N)  ", aPrompt_);
        r = ask(77, confirm);
        if (r == 0 || r == 'Y' || r == 'N') break;
      }
      if (r == 0) break;
      confirm = r;
      if (r == 'N') {
        cc_ = std::min(cc_ + int(from.size()), t_.maxLen);
        continue;
      }
    } else {
      writeAt(69, "Working..", aPrompt_);
    }
    replaceAt(cl_, cc_, int(from.size()), to);
    lastRep = {cl_, cc_};
    cc_ += int(to.size());
    replaced = true;
    changed();
  }
  if (replaced && !rewrapAllOrRefuse("Max lines exceeded....")) return;
  if (hlLen_ > 0) {
    // The replacement stands out where the cursor is, after the re-wrap.
    hl_ = {cl_, cc_};
  }
  need_ = Need::All;
  if (!messageShown_) drawStatus();
}

}  // namespace kivo::memo3
