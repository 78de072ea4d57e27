// The one-line prompts on the status row, the search, find and change.
#include <algorithm>

#include "editor/editor.h"
#include "runtime/base/cp437.h"
#include "runtime/base/keys.h"

namespace kivo::memo3 {

namespace {
constexpr uint8_t kAccepted = 0x07;  // entered strings, once accepted: light grey on black
char upperOf(char c) { return char(cp437::upper(uint8_t(c))); }
}  // namespace

// The field sits on the last position of its prompt text (each prompt ends
// with a blank) and holds n characters; it starts with value, the cursor on
// its first character, in replace mode.
bool Editor::prompt(int col, int n, std::string& value) {
  // The cut to n keeps the padding count n - v.size() below from going under zero.
  std::string v = value.substr(0, size_t(n));
  int p = 0;
  bool ins = false;
  bool accepted = false;
  // A character at the cursor; refused with a beep when the field is full.
  auto put = [&](char c) {
    if (n == 1) c = upperOf(c);
    // In replace mode only the cursor position counts, so a full field can still be overtyped; in
    // insert mode the length counts too.
    if (p >= n || (ins && int(v.size()) >= n)) {
      screen_.beep();
      return;
    }
    if (ins) v.insert(size_t(p), 1, c);
    else if (p < int(v.size())) v[size_t(p)] = c;
    else v.push_back(c);
    ++p;
  };
  for (;;) {
    // Padding to n blanks wipes characters that Del or Backspace has just removed.
    writeAt(col, std::string(v).append(size_t(n) - v.size(), ' '), promptAttr_);
    screen_.setCursor(statusRow_, std::min(col + p, Screen::kCols));
    screen_.setCursorShape(ins ? CursorShape::Block : CursorShape::Underline);
    host_.present();
    int raw = host_.readKey();
    if (raw == kivo::key::Paste) {  // typed into the field, line ends and tabs as blanks
      // Goes through put() one character at a time, so a paste obeys the field's limits like
      // typing does.
      for (char c : host_.takePaste().text) put(c == '\n' || c == '\t' ? ' ' : c);
      continue;
    }
    EdKey k = editorKey(raw);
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
    // Tests the character, not the code: characters from 123 on have code 0 and must still be
    // typed, while keys without a character are ignored.
    if (k.ch >= 0) put(char(k.ch));
  }
  setCursorShape();
  if (accepted) value = v;
  return accepted;
}

// Returns 0 for Esc, a blank when the field was emptied, else the capital letter. Callers do their
// own checking of the letter and ask again if they need to.
char Editor::ask(int col, char def) {
  std::string v(1, def);
  if (!prompt(col, 1, v)) return 0;
  return v.empty() ? ' ' : upperOf(v[0]);
}

void Editor::moveTo(int line, int col) {
  // Below the window, the cursor keeps its window row: with top 10, cursor 15 and target 40 the
  // new top is 35. This needs the old curLine_, so it comes before the assignment.
  if (line >= topLine_ + winRows_) topLine_ = line - (curLine_ - topLine_);
  else if (line < topLine_) centreOn(line);
  curLine_ = line;
  curCol_ = col;
  scrollToCursor();
  adjustOffset();
}

// Draws at once instead of setting redraw_, so the match is in view while the next prompt waits
// for a key.
void Editor::showMatch(int line, int col, int len) {
  highlight_ = {line, col};
  highlightLen_ = len;
  drawAll();
}

// Looks within single lines, so a string broken across two lines is not found. The cursor moves
// only on success; Forward tests the cursor position itself, which makes callers step past a match
// before they search again.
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
  int n = text_.count();
  int foundLine = -1, foundCol = -1;
  if (d == Dir::Backward) {
    for (int l = curLine_; l >= 0 && foundLine < 0; --l) {
      const std::string& L = text_.at(l);
      int from = int(L.size()) - slen;
      // Starts left of the cursor, so the match it stands on is not found again: at column 5 the
      // first position tried is 4.
      if (l == curLine_) from = std::min(from, curCol_ - 1);
      for (int p = from; p >= 0; --p)
        if (matchAt(L, p)) {
          foundLine = l;
          foundCol = p;
          break;
        }
    }
  } else {
    int line = curLine_, col = curCol_, last = n - 1;
    if (d == Dir::All) line = col = 0;
    if (d == Dir::Range) {
      last = std::min(rangeLast_, n - 1);
      // Only the first call of a range search jumps to the range's start; later ones go on from
      // the cursor, until change() resets the flag.
      if (!rangeStarted_) {
        line = rangeFirst_;
        col = 0;
        rangeStarted_ = true;
      }
    }
    for (int l = std::max(line, 0); l <= last && foundLine < 0; ++l) {
      const std::string& L = text_.at(l);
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

// kept changes only when a non-empty string is accepted; otherwise the status line is restored and
// the caller gives up.
bool Editor::askString(const std::string& hint, const std::string& label, std::string& kept) {
  clearStatusRow();
  writeAt(49, hint, promptAttr_);
  writeAt(1, label, promptAttr_);
  const int col = int(label.size());
  std::string s = kept;
  if (!prompt(col, 30, s) || s.empty()) {
    drawStatus();
    return false;
  }
  kept = s;
  writeAt(col, s, kAccepted);
  return true;
}

// Text, case choice and direction live in ModuleState and come back as defaults. After each match
// the direction is asked again; Esc or another letter ends the command.
void Editor::find() {
  ModuleState& ms = moduleState();
  if (!askString("Hit escape to quit FIND mode.  ", "Find String: ", ms.findText)) return;
  for (;;) {
    writeAt(49, "        Ingnore case? (Y/N):  ", promptAttr_);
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
    writeAt(49, "     A'll,B'ackward,F'orward: ", promptAttr_);
    // After an A'll search the default becomes F, so a plain Enter goes on to the next match
    // instead of finding the first one again.
    char a = ask(78, ms.findDir == 'A' ? 'F' : ms.findDir);
    if (a != 'A' && a != 'B' && a != 'F') break;
    ms.findDir = a;
    Dir d = a == 'A' ? Dir::All : a == 'B' ? Dir::Backward : Dir::Forward;
    if (!search(ms.findText, d, ms.findCase == 'Y', true)) {
      writeAt(49, "String not found.               ", promptAttr_);
      messageShown_ = true;
      if (curLine_ >= text_.count()) curLine_ = text_.count() - 1;
      return;
    }
    if (a != 'B') ++curCol_;  // the next search begins after this match's first character
  }
  drawStatus();
}

// The range must lie inside the line, as a match from search() does; std::string::replace throws
// when col is past the end.
void Editor::replaceAt(int line, int col, int fromLen, const std::string& to) {
  std::string& L = text_.at(line);
  L.replace(size_t(col), size_t(fromLen), to);
  // Without word wrap nothing breaks a long line again: it is cut at the
  // maximum length.  With word wrap the whole text is re-wrapped after the
  // command, so nothing is lost.
  if (!wrap_ && int(L.size()) > text_.maxLen) L.resize(size_t(text_.maxLen));
}

// Collects both strings and the scope, then alternates search() and replaceAt() until nothing is
// found or the user presses Esc. Replacements made before Esc stay. Wrapping waits until the loop
// is over.
void Editor::change(bool askEach) {
  ModuleState& ms = moduleState();
  markingLines_ = markingChars_ = false;
  orderMarks();
  char confirm = 'Y';
  char opt;
  for (;;) {
    if (!askString("Hit escape to quit CHANGE mode. ", "Change: ", ms.changeFrom)) return;
    writeAt(49, std::string(32, ' '), messageAttr_);
    writeAt(38, "To: ", promptAttr_);
    // Unlike the search string this may be left empty, which deletes each match.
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
      writeAt(59, "A'll,B'lock: ", promptAttr_);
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
    // The limits are copied before clearMarks() drops the block, and search() reads them from here
    // on.
    rangeFirst_ = std::min(lineBlockFirst_, lineBlockLast_);
    rangeLast_ = std::max(lineBlockFirst_, lineBlockLast_);
    rangeStarted_ = false;
    clearMarks();
  }
  writeAt(51, std::string(29, ' '), messageAttr_);

  const std::string& from = ms.changeFrom;
  const std::string& to = ms.changeTo;
  bool first = true, any = false, replaced = false;
  Pos lastRep;
  for (;;) {
    // All applies to the first search only; repeating it would start at the top each time.
    Dir d = opt == 'B' ? Dir::Range : first ? Dir::All : Dir::Forward;
    first = false;
    if (!search(from, d, false, askEach)) {
      if (curLine_ >= text_.count()) curLine_ = text_.count() - 1;
      if (!any) {
        writeAt(38, "String not found.                          ", promptAttr_);
        messageShown_ = true;
        redraw_ = Need::All;
      } else if ((!askEach || confirm == 'Y') && lastRep.line >= 0) {
        curLine_ = lastRep.line;
        curCol_ = lastRep.col;
        highlight_ = lastRep;
        highlightLen_ = int(to.size());
        redraw_ = Need::All;
      }
      break;
    }
    any = true;
    if (askEach) {
      char r = 0;
      for (;;) {
        writeAt(71, "(Y/N)  ", promptAttr_);
        r = ask(77, confirm);
        if (r == 0 || r == 'Y' || r == 'N') break;
      }
      if (r == 0) break;
      confirm = r;
      if (r == 'N') {
        curCol_ = std::min(curCol_ + int(from.size()), text_.maxLen);
        continue;
      }
    } else {
      writeAt(69, "Working..", promptAttr_);
    }
    replaceAt(curLine_, curCol_, int(from.size()), to);
    lastRep = {curLine_, curCol_};
    // Steps over the new text, so changing "a" to "aa" does not find its own result and run
    // forever.
    curCol_ += int(to.size());
    replaced = true;
    changed();
  }
  // The cursor already stands at its final place, because re-wrapping may move it to another line.
  if (replaced && !rewrapAllOrRefuse("Max lines exceeded....")) return;
  if (highlightLen_ > 0) {
    // The replacement stands out where the cursor is, after the re-wrap.
    highlight_ = {curLine_, curCol_};
  }
  redraw_ = Need::All;
  // Drawing the status line would overwrite a message such as "String not found."
  if (!messageShown_) drawStatus();
}

}  // namespace kivo::memo3
