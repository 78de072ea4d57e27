// The editing and moving commands over the row model: typing, deleting,
// splitting and joining lines, the cursor moved by character, line, word,
// tab and page.
#include "editor/editor.h"

#include <algorithm>

namespace kivo::memo3 {

// Commands change text_.lines and the cursor directly, then report through shared state: changed()
// flags an edit, redraw_ says how much to draw and lastAction_ tells the re-wrap what kind of key
// it was. They draw no text themselves. An edit within one line asks for Need::Line only if
// nothing is pending, so it cannot weaken an earlier Need::All. With wrap_ set, line ends are
// ordinary characters to edit and the breaks are left to the re-wrap; without it, lines are split
// and joined here.
void Editor::changed() {
  modified_ = true;
  keyChanged_ = true;
  checkMemory();
}

void Editor::checkMemory() {
  long used = text_.linesUsed() + (wrap_ ? wrapBufSize_ + 17 : 0);
  // Whole kilobytes are compared: with freeK_ 100 the message starts at 101376 bytes in use, which
  // is 99 K. It only warns; the edit stands.
  if (freeK_ - used / 1024 < 2) message("MEMORY TOO LOW!!!");
}

void Editor::typeChar(char c) {
  if (readOnly_ || c == 27) return;
  std::string& L = text_.at(curLine_);
  int len = int(L.size());
  bool overMark = curCol_ < len && L[size_t(curCol_)] == PARA_MARK;
  // Only a character that lengthens the word it is typed into leaves the
  // lines as word wrap would break them (the next re-wrap may wait): a
  // blank, a new word or one that replaces a blank moves the breaks.
  bool inWord = c != ' ' && c != PARA_MARK && !overMark && curCol_ > 0 && curCol_ <= len &&
                !isBlank(L[size_t(curCol_ - 1)]) &&
                (insertMode_ || curCol_ >= len || !isBlank(L[size_t(curCol_)]));
  typed_ = c;
  // The column tests come first because they keep the look at the preceding character inside the
  // line.
  startsWord_ = c != ' ' && (curCol_ == 0 || curCol_ > len || isBlank(L[size_t(curCol_ - 1)]));
  // At or beyond the line's last character, when that is its paragraph
  // mark or the blank at which it was broken, a character goes in before
  // it, in either mode: typing never removes the blank between two words
  // and never moves text into the next paragraph.
  bool beforeEnd = wrap_ && c != PARA_MARK && len > 0 && curCol_ >= len - 1 &&
                   (L.back() == PARA_MARK || L.back() == ' ');
  if (beforeEnd) {
    // The new length is the typed character's column plus 2, for that character and the closing
    // one behind it: column 10 gives 12, even if the line was shorter.
    if (std::max(curCol_, len - 1) + 2 > text_.maxLen) return;  // the line would pass the maximum length
    // The insertion below needs a position within the string, so a cursor beyond the end requires
    // the line to be extended first.
    text_.extendTo(curLine_, curCol_);
    L.insert(size_t(curCol_), 1, c);
  } else if (curCol_ >= len || (!insertMode_ && c != PARA_MARK && !overMark)) {
    if (curCol_ >= len) {
      // The gap up to the cursor becomes blanks: column 7 in a line of 4 adds three blanks, and
      // the typed character makes the length 8.
      L.resize(size_t(curCol_), ' ');
      L.push_back(c);
    } else {
      // Overwriting keeps the length, so no limit check is needed. Paragraph marks, typed or under
      // the cursor, take the inserting branch instead.
      L[size_t(curCol_)] = c;
    }
  } else {
    if (len >= text_.maxLen) return;  // a full line takes nothing more
    L.insert(size_t(curCol_), 1, c);
  }
  // In the last permitted column the cursor stays where it is.
  if (curCol_ < text_.maxLen - 1) ++curCol_;
  changed();
  lastAction_ = inWord ? Last::Typing : Last::Other;
  if (redraw_ == Need::None) redraw_ = Need::Line;
}

void Editor::backspace() {
  if (curCol_ == 0) {
    if (curLine_ == 0) return;
    if (curLine_ == topLine_) --topLine_;
    --curLine_;
    std::string& L = text_.at(curLine_);
    if (L.empty()) {  // an empty line above: it goes
      // After the erase, curLine_ again names the line the cursor came from, and the column is
      // still 0.
      text_.lines.erase(text_.lines.begin() + curLine_);
    } else if (wrap_) {
      // With word wrap only the character ending the line above goes, its paragraph mark or break
      // blank; the two rows are not joined here.
      curCol_ = int(L.size()) - 1;
      L.erase(size_t(curCol_), 1);
    } else {
      curCol_ = int(L.size());
      L += text_.at(curLine_ + 1);
      text_.lines.erase(text_.lines.begin() + curLine_ + 1);
    }
    changed();
    redraw_ = Need::All;
    return;
  }
  std::string& L = text_.at(curLine_);
  // Beyond the text only the cursor moves, and the key does not count as a change.
  if (curCol_ > int(L.size())) {
    --curCol_;
    return;
  }
  L.erase(size_t(curCol_ - 1), 1);
  --curCol_;
  changed();
  if (redraw_ == Need::None) redraw_ = Need::Line;
}

void Editor::deleteChar() {
  std::string& L = text_.at(curLine_);
  if (curCol_ < int(L.size())) {
    L.erase(size_t(curCol_), 1);
    changed();
    if (redraw_ == Need::None) redraw_ = Need::Line;
  } else if (!wrap_) {
    joinLine();
  }
}

void Editor::deleteLine() {
  // One line must remain, because the commands read text_.at(curLine_) without testing for an
  // empty text.
  if (text_.count() <= 1) return;
  text_.lines.erase(text_.lines.begin() + curLine_);
  auto up = [&](int& l) { if (l > curLine_) --l; };
  if (lineBlock()) { up(lineBlockFirst_); up(lineBlockLast_); }
  if (charBlock()) { up(charBlockStart_.line); up(charBlockEnd_.line); }
  if (curLine_ >= text_.count()) {
    curLine_ = text_.count() - 1;
    curCol_ = 0;
  }
  changed();
  redraw_ = Need::All;
}

void Editor::deleteToEol() {
  std::string& L = text_.at(curLine_);
  if (curCol_ >= int(L.size())) return;
  // The cut takes a closing paragraph mark along with the text.
  L.resize(size_t(curCol_));
  changed();
  if (redraw_ == Need::None) redraw_ = Need::Line;
}

// The three line commands below only act without word wrap.
void Editor::insertLine() {
  if (wrap_ || text_.count() >= text_.maxLines) return;
  // The new line goes in above the current one, and since curLine_ is unchanged the cursor ends up
  // on it.
  text_.lines.insert(text_.lines.begin() + curLine_, std::string());
  changed();
  redraw_ = Need::All;
}

void Editor::splitLine() {
  if (wrap_ || text_.count() >= text_.maxLines) return;
  std::string& L = text_.at(curLine_);
  // The tail is copied before the line is cut, and both happen before the insertion below, which
  // may reallocate the lines and leave L dangling.
  std::string rest = curCol_ < int(L.size()) ? L.substr(size_t(curCol_)) : std::string();
  if (curCol_ < int(L.size())) L.resize(size_t(curCol_));
  text_.lines.insert(text_.lines.begin() + curLine_ + 1, std::move(rest));
  changed();
  redraw_ = Need::All;
}

void Editor::joinLine() {
  if (wrap_ || curLine_ + 1 >= text_.count()) return;
  std::string& L = text_.at(curLine_);
  // A joined line of exactly maxLen is still accepted; a longer one leaves both lines alone.
  if (int(L.size() + text_.at(curLine_ + 1).size()) > text_.maxLen) return;
  L += text_.at(curLine_ + 1);
  text_.lines.erase(text_.lines.begin() + curLine_ + 1);
  changed();
  redraw_ = Need::All;
}

void Editor::moveUp() {
  if (curLine_ == 0) return;
  if (curLine_ == topLine_) --topLine_;
  else lastAction_ = Last::SmallMove;
  --curLine_;
  // This works only if lastAction_ does not still hold SmallMove from an earlier key when the view
  // scrolls; otherwise the full redraw would be skipped.
  if (lastAction_ != Last::SmallMove) redraw_ = Need::All;
}

void Editor::moveDown() {
  if (curLine_ >= text_.count() - 1) return;
  if (curLine_ - topLine_ == winRows_ - 1) ++topLine_;
  else lastAction_ = Last::SmallMove;
  ++curLine_;
  if (lastAction_ != Last::SmallMove) redraw_ = Need::All;
}

void Editor::moveLeft() {
  if (curCol_ > 0) {
    --curCol_;
    lastAction_ = Last::SmallMove;
    return;
  }
  if (!wrap_ || curLine_ == 0) return;
  if (curLine_ == topLine_) --topLine_;
  else lastAction_ = Last::SmallMove;
  --curLine_;
  // The cursor lands on the last character of the line above, or in column 0 if that line is
  // empty.
  curCol_ = std::max(text_.len(curLine_) - 1, 0);
}

void Editor::moveRight() {
  int next = curCol_ + 1;
  // With word wrap the cursor does not go past a line's last character while another line follows:
  // from column 4 of a 5-character line it goes to column 0 of the next.
  if (wrap_ && next >= text_.len(curLine_) && curLine_ + 1 < text_.count()) {
    if (curLine_ - topLine_ == winRows_ - 1) ++topLine_;
    else lastAction_ = Last::SmallMove;
    ++curLine_;
    curCol_ = 0;
    return;
  }
  if (next <= text_.maxLen - 1) {
    curCol_ = next;
    lastAction_ = Last::SmallMove;
  }
}

void Editor::lineEnd() {
  int len = text_.len(curLine_);
  if (len == 0) return;
  // For 10 characters this is column 9 with word wrap, on the last one, and column 10 without,
  // just after it.
  curCol_ = wrap_ ? len - 1 : std::min(len, text_.maxLen - 1);
}

void Editor::clampColumn() { curCol_ = std::min(curCol_, text_.len(curLine_)); }

void Editor::pageUp() {
  int step = winRows_ - 1;
  if (text_.count() > winRows_) {
    if (topLine_ - step < 0) {
      topLine_ = 0;
      curLine_ = 0;
    } else {
      // Top and cursor move together, so the cursor keeps its window row. One row of the old page
      // stays visible: with 20 rows, top 30 becomes 11.
      topLine_ -= step;
      curLine_ -= step;
    }
  } else {
    curLine_ = 0;
  }
  clampColumn();
  redraw_ = Need::All;
}

void Editor::pageDown() {
  int step = winRows_ - 1, n = text_.count();
  if (n > winRows_) {
    int lastTop = n - winRows_;
    if (topLine_ + step > lastTop) {
      topLine_ = lastTop;
      curLine_ = n - 1;
    } else {
      topLine_ += step;
      curLine_ += step;
    }
  } else {
    curLine_ = n - 1;
  }
  clampColumn();
  redraw_ = Need::All;
}

void Editor::nextWord() {
  int n = text_.count();
  const std::string& L = text_.at(curLine_);
  for (int p = curCol_ + 1; p < int(L.size()); ++p)
    if (p > 0 && !isBlank(L[size_t(p)]) && isBlank(L[size_t(p - 1)])) {
      curCol_ = p;
      return;
    }
  for (int l = curLine_ + 1; l < n; ++l) {
    const std::string& M = text_.at(l);
    // Column 0 counts as a word start here, whatever the line before ended with.
    for (int p = 0; p < int(M.size()); ++p)
      if (!isBlank(M[size_t(p)]) && (p == 0 || isBlank(M[size_t(p - 1)]))) {
        curLine_ = l;
        curCol_ = p;
        if (curLine_ >= topLine_ + winRows_) redraw_ = Need::All;
        return;
      }
  }
  // With no further word the cursor goes to the start of the last line, but stays put if it is
  // already on that line.
  if (curLine_ != n - 1) {
    curLine_ = n - 1;
    curCol_ = 0;
  }
}

void Editor::prevWord() {
  auto wordStart = [&](const std::string& L, int p) {
    return !isBlank(L[size_t(p)]) && (p == 0 || isBlank(L[size_t(p - 1)]));
  };
  const std::string& L = text_.at(curLine_);
  // The search starts left of the cursor, so from inside a word it finds that word's own start: in
  // "ab cd" column 4 leads to 3, and 3 leads to 0.
  for (int p = std::min(curCol_, int(L.size())) - 1; p >= 0; --p)
    if (wordStart(L, p)) {
      curCol_ = p;
      return;
    }
  for (int l = curLine_ - 1; l >= 0; --l) {
    const std::string& M = text_.at(l);
    for (int p = int(M.size()) - 1; p >= 0; --p)
      if (wordStart(M, p)) {
        curLine_ = l;
        curCol_ = p;
        return;
      }
  }
  curLine_ = 0;
  curCol_ = 0;
}

void Editor::tab(bool back) {
  if (back) {
    int p = curCol_ - 1;
    while (p >= 0 && p % 4 != 3) --p;
    // Stops are columns 3, 7, 11 and so on, counted from 0; going back from 3 or less finds none
    // and ends at 0.
    curCol_ = std::max(p, 0);
  } else {
    int p = curCol_ + 1;
    while (p % 4 != 3) ++p;
    // Only the cursor moves, no blanks are inserted, and the last permitted column is the limit
    // even if it is not a stop.
    curCol_ = std::min(p, text_.maxLen - 1);
  }
}

}  // namespace kivo::memo3
