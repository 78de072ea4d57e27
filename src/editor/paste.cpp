// Pasted text: inserted at the cursor as text, whatever the mode, as one
// change that word wrap then breaks into lines.  Tabs become blanks to the
// next tab stop of the Tab key, line ends paragraph marks; characters the
// text cannot hold were left out by the terminal and are named.
#include <algorithm>
#include <cstdio>

#include "editor/editor.h"

namespace kivo::memo3 {

namespace {
std::string refusedText(const std::u32string& refused) {
  std::string s = "Not in the character set, left out:";
  for (size_t i = 0; i < refused.size() && s.size() < 70; ++i) {
    char u[16];
    std::snprintf(u, sizeof u, " U+%04X", unsigned(refused[i]));
    s += u;
  }
  if (s.size() >= 70 && refused.size() > 1) s += " ...";
  return s;
}
}  // namespace

void Editor::pasteText(const PastedText& p) {
  if (readOnly_) return;
  if (!p.refused.empty()) {
    screen_.beep();
    message(refusedText(p.refused));
  }
  if (p.text.empty()) return;
  std::string& L = text_.at(curLine_);
  // At or beyond the line's end the text goes in as typing would: before
  // the line's mark or breaking blank when it has one.
  if (curCol_ >= int(L.size()) && !(wrap_ && text_.extendTo(curLine_, curCol_)))
    L.resize(size_t(curCol_), ' ');
  std::string ins;
  int col = curCol_;
  for (char c : p.text) {
    if (c == '\n') {
      ins.push_back(wrap_ ? PARA_MARK : ' ');
      col = 0;
    } else if (c == '\t') {
      int stop = col + 1;
      while (stop % 4 != 3) ++stop;
      ins.append(size_t(stop - col), ' ');
      col = stop;
    } else {
      ins.push_back(c);
      ++col;
    }
  }
  L.insert(size_t(curCol_), ins);
  curCol_ += int(ins.size());
  if (!wrap_ && int(L.size()) > text_.maxLen) L.resize(size_t(text_.maxLen));
  changed();
  redraw_ = Need::All;
  // Word wrap breaks the long line now; a paste that would need more lines
  // than the text may have is refused whole.  The window stays where it
  // was as long as the cursor is in it, so the pasted text is seen.
  int top = topLine_;
  if (rewrapAllOrRefuse("Max lines exceeded....")) topLine_ = std::min(top, curLine_);
}

}  // namespace kivo::memo3
