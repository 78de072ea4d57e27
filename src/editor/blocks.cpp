// Line blocks and character blocks: marking, deleting, copying, moving.
#include <algorithm>

#include "editor/editor.h"

namespace kivo::memo3 {

namespace {
const char* const kCopyRefused = "Max lines exceeded..Copy NOT excecuted.";
}

// True from the first mark until clearMarks(), whether the block still follows the cursor or is
// fixed; dispatch() uses it to let Esc drop the block.
bool Editor::blockFlag() const { return markingLines_ || markingChars_ || lineBlock() || charBlock(); }

void Editor::clearMarks() {
  lineBlockFirst_ = lineBlockLast_ = -1;
  markingLines_ = false;
  charBlockStart_ = charBlockEnd_ = Pos{};
  markingChars_ = false;
  redraw_ = Need::All;
}

// Runs before a block is used. Ending the marking here keeps afterCommand() from moving the
// block's end to the cursor. Only line numbers are limited to the text; columns may still lie
// beyond a line's end, so the code that cuts or copies characters limits them itself.
void Editor::orderMarks() {
  markingLines_ = markingChars_ = false;
  // Lines may have gone since the block was marked (deleted, re-wrapped).
  int last = text_.count() - 1;
  if (lineBlock()) {
    lineBlockFirst_ = std::min(lineBlockFirst_, last);
    lineBlockLast_ = std::min(lineBlockLast_, last);
  }
  if (charBlock()) {
    charBlockStart_.line = std::min(charBlockStart_.line, last);
    charBlockEnd_.line = std::min(charBlockEnd_.line, last);
  }
  // Marking upwards or to the left leaves the end before the start; the code that follows relies
  // on start <= end.
  if (lineBlock() && lineBlockFirst_ > lineBlockLast_) std::swap(lineBlockFirst_, lineBlockLast_);
  if (charBlock() && charBlockEnd_ < charBlockStart_) std::swap(charBlockStart_, charBlockEnd_);
}

// One key steps through three states: no block starts one at the cursor, a block being marked is
// fixed where it ends, and a fixed block is cleared. While a block of the other kind exists the
// key does nothing, so the two kinds never start side by side.
void Editor::markBlock(bool otherKind, bool marked, bool& marking, const std::function<void()>& startAtCursor) {
  if (otherKind) return;
  if (!marked) {
    startAtCursor();
    marking = true;
  } else if (marking) {
    marking = false;
  } else {
    clearMarks();
  }
  redraw_ = Need::All;
}

void Editor::markLines() {
  markBlock(charBlock(), lineBlock(), markingLines_, [this] { lineBlockFirst_ = lineBlockLast_ = curLine_; });
}

void Editor::markChars() {
  markBlock(lineBlock(), charBlock(), markingChars_, [this] { charBlockStart_ = charBlockEnd_ = Pos{curLine_, curCol_}; });
}

// Removes s to e, both ends included. A position given in track is moved so that it stays on the
// same character, or goes to the cut when its character is removed.
void Editor::removeChars(Pos s, Pos e, Pos* track) {
  int n = text_.count();
  if (s.line >= n) return;
  e.line = std::min(e.line, n - 1);
  if (s.line == e.line) {
    std::string& L = text_.at(s.line);
    int len = int(L.size());
    if (len == 0 || s.col >= len) return;
    int ec = std::min(e.col, len - 1);
    int removed = ec - s.col + 1;
    L.erase(size_t(s.col), size_t(removed));
    // With columns 3 to 5 removed, a tracked column 8 becomes 5 and a tracked column 4 becomes 3.
    if (track && track->line == s.line && track->col >= s.col)
      track->col = track->col > ec ? track->col - removed : s.col;
    // A line emptied by the cut goes too, unless it is the text's only line.
    if (L.empty() && text_.count() > 1) {
      text_.lines.erase(text_.lines.begin() + s.line);
      if (track && track->line > s.line) --track->line;
      else if (track && track->line == s.line) track->col = 0;
      if (track && track->line >= text_.count()) track->line = text_.count() - 1;
    }
    return;
  }
  const std::string& S = text_.at(s.line);
  const std::string& E = text_.at(e.line);
  // Head and tail are copies, as the lines they come from are overwritten and erased below.
  std::string head = S.substr(0, size_t(std::min<int>(s.col, int(S.size()))));
  std::string tail = e.col + 1 < int(E.size()) ? E.substr(size_t(e.col + 1)) : std::string();
  // With s = {2,4} and e = {4,1}, a position {4,6} becomes {2,8}: 4 characters of head, then 4
  // into the tail. Positions on lines after e only move up, here by 2.
  if (track) {
    Pos p = *track;
    if (!(p < s)) {
      if (p <= e) p = {s.line, int(head.size())};
      else if (p.line == e.line) p = {s.line, int(head.size()) + p.col - (e.col + 1)};
      else p.line -= e.line - s.line;
    }
    *track = p;
  }
  text_.at(s.line) = head + tail;
  text_.lines.erase(text_.lines.begin() + s.line + 1, text_.lines.begin() + e.line + 1);
}

void Editor::deleteBlock() {
  orderMarks();
  if (!lineBlock() && !charBlock()) return;
  if (text_.count() == 1) {
    clearMarks();
    return;
  }
  if (lineBlock()) {
    int first = lineBlockFirst_, last = std::min(lineBlockLast_, text_.count() - 1);
    text_.lines.erase(text_.lines.begin() + first, text_.lines.begin() + last + 1);
    // The text keeps at least one line, so the cursor has a line to stand on.
    if (text_.lines.empty()) text_.lines.emplace_back();
    curLine_ = std::min(first, text_.count() - 1);
    curCol_ = 0;
  } else {
    Pos s = charBlockStart_;
    removeChars(charBlockStart_, charBlockEnd_, nullptr);
    // removeChars() may have dropped the emptied line, which can have been the last.
    curLine_ = std::min(s.line, text_.count() - 1);
    curCol_ = s.col;
  }
  if (curLine_ < topLine_ || curLine_ >= topLine_ + winRows_) centreOn(curLine_);
  clearMarks();
  changed();
}

void Editor::copyBlock(bool move) {
  orderMarks();
  if (lineBlock()) copyLineBlock(move);
  else if (charBlock()) copyCharBlock(move);
}

void Editor::copyLineBlock(bool move) {
  int first = lineBlockFirst_, last = std::min(lineBlockLast_, text_.count() - 1);
  int size = last - first + 1;
  // A move needs the room as well, because the copy goes in before the original is erased.
  if (text_.count() + size > text_.maxLines) {
    refuseForLines(kCopyRefused);
    return;
  }
  // With the cursor inside the block the copy goes after its last line, so the original stays in
  // one piece for the erase.
  int after = curLine_ >= first && curLine_ <= last ? last : curLine_;
  std::vector<std::string> copies(text_.lines.begin() + first, text_.lines.begin() + last + 1);
  text_.lines.insert(text_.lines.begin() + after + 1, copies.begin(), copies.end());
  curLine_ = after + 1;
  curCol_ = 0;
  if (move) {
    if (after < first) {
      first += size;
      last += size;
    }
    text_.lines.erase(text_.lines.begin() + first, text_.lines.begin() + last + 1);
    if (last < curLine_) curLine_ -= size;
  }
  if (curLine_ < topLine_ || curLine_ >= topLine_ + winRows_) centreOn(curLine_);
  clearMarks();
  changed();
  rewrapAllOrRefuse(kCopyRefused);
}

void Editor::copyCharBlock(bool move) {
  Pos s = charBlockStart_, e = charBlockEnd_, cur{curLine_, curCol_};
  // A block is not copied or moved into itself; only its marks go.
  if (s <= cur && cur <= e) {
    clearMarks();
    return;
  }
  if (text_.count() + (e.line - s.line) + 1 > text_.maxLines) {
    refuseForLines(kCopyRefused);
    return;
  }
  // At or beyond the line's end the copy goes in as typing would: before
  // the line's mark or breaking blank when it has one.
  if (curCol_ >= text_.len(curLine_) && !(wrap_ && text_.extendTo(curLine_, curCol_)))
    text_.at(curLine_).resize(size_t(curCol_ + 1), ' ');
  if (s.line == e.line) {
    const std::string& B = text_.at(s.line);
    int ec = std::min(e.col, int(B.size()) - 1);
    std::string piece = s.col <= ec ? B.substr(size_t(s.col), size_t(ec - s.col + 1)) : std::string();
    text_.at(curLine_).insert(size_t(curCol_), piece);
    // The insert pushed the block right: with the cursor at 2, a block at 6-8 is now at 9-11,
    // where a move must remove it.
    if (s.line == curLine_ && s.col > curCol_) {
      charBlockStart_.col += int(piece.size());
      charBlockEnd_.col += int(piece.size());
    }
  } else {
    // The cursor's line is split around the copy: "ab|XY" with a block of "12" and "34" becomes
    // "ab12" and "34XY". The parts are copied first, since the cursor's line may also hold an end
    // of the block.
    const std::string& S = text_.at(s.line);
    const std::string& E = text_.at(e.line);
    std::string firstPart = s.col < int(S.size()) ? S.substr(size_t(s.col)) : std::string();
    std::string lastPart = E.substr(0, size_t(std::min<int>(e.col + 1, int(E.size()))));
    std::vector<std::string> middle(text_.lines.begin() + s.line + 1, text_.lines.begin() + e.line);
    std::string& L = text_.at(curLine_);
    std::string rest = L.substr(size_t(curCol_));
    L.resize(size_t(curCol_));
    L += firstPart;
    middle.push_back(lastPart + rest);
    text_.lines.insert(text_.lines.begin() + curLine_ + 1, middle.begin(), middle.end());
    int added = e.line - s.line;
    if (cur < s) {  // the block lay after the cursor: it moved down
      // The block's start went with the rest of the cursor's line, behind lastPart: cursor {1,2},
      // start {1,5}, 2 lines added and a lastPart of 5 characters give {3,8}. The end is on a
      // later line and keeps its column.
      if (s.line == cur.line) charBlockStart_ = {cur.line + added, s.col - cur.col + int(lastPart.size())};
      else charBlockStart_.line += added;
      charBlockEnd_.line += added;
    }
  }
  if (move) {
    // The cursor stands on the copy's first character; tracking keeps it there when the original
    // is cut before it.
    Pos track{curLine_, curCol_};
    removeChars(charBlockStart_, charBlockEnd_, &track);
    curLine_ = track.line;
    curCol_ = track.col;
  }
  if (curLine_ < topLine_ || curLine_ >= topLine_ + winRows_) centreOn(curLine_);
  clearMarks();
  changed();
  rewrapAllOrRefuse(kCopyRefused);
}

}  // namespace kivo::memo3
