// Word wrap while editing, and the snapshot that takes back a change the
// line limit refuses.
#include "editor/editor.h"

#include <algorithm>
#include <limits>

namespace kivo::memo3 {

bool Editor::needsRewrap() const {
  if (lastAction_ == Last::History) return false;  // the lines as they were, exactly
  if (lastAction_ == Last::Typing || lastAction_ == Last::SmallMove) {
    // A line that reaches the cutting width is wrapped again even so: a
    // line that long ends inside a word, and one that now holds a blank
    // would load with a blank after it that it never had.
    int len = text_.len(curLine_);
    if (len < cutWidth(winCols_) && curCol_ < len - 1) return false;
  }
  return true;
}

bool Editor::rewrap(int from, long limit) {
  std::optional<Pos> c = text_.rewrap(from, limit, winCols_, {curLine_, curCol_}, keyChanged_);
  if (!c) return false;
  curLine_ = c->line;
  curCol_ = c->col;
  redraw_ = Need::All;
  return true;
}

void Editor::rewrapWindow() {
  long limit = long(std::min(winRows_, 30) + 1) * winCols_;
  if (rewrap(topLine_, limit)) return;
  if (snapshot_ && modified_ && snapshot_->lines != text_.lines) restoreSnapshot();
  refuseForLines("Max lines exceeded....");
  redraw_ = Need::All;
}

void Editor::wrapLoaded() {
  // Lines the slots held whole need no re-wrap before the window reaches
  // them (a full slot, with the blank loading gives it, breaks as typing
  // would break it); a line that tabs made longer is wrapped now, with all
  // of the text, so that the number of lines it needs is known.
  bool longLine = false;
  for (const std::string& l : text_.lines) longLine = longLine || int(l.size()) > slotWidth_ + 1;
  if (!longLine) return;
  text_.maxLines = std::numeric_limits<int>::max();
  std::optional<Pos> c = text_.rewrap(0, -1, winCols_, {0, 0}, false);
  if (c) {
    curLine_ = c->line;
    curCol_ = c->col;
  }
  // An empty line the re-wrap left after the text is no line of it.
  while (text_.count() > 1 && text_.at(text_.count() - 1).empty()) text_.lines.pop_back();
  text_.maxLines = std::max(lineLimit_, text_.count());
}

int Editor::linesNeeded() const {
  int n = text_.count();
  while (n > 1 && text_.at(n - 1).empty()) --n;
  return n;
}

std::string Editor::overflowText() const {
  int over = linesNeeded() - lineLimit_;
  return "The text has " + std::to_string(linesNeeded()) + " lines, at most " + std::to_string(lineLimit_) +
         " fit: remove " + std::to_string(over) + (over == 1 ? " line" : " lines") + " to save it.";
}

void Editor::refuseForLines(const std::string& text) {
  message(text);
  heldMessage_ = text;
  refusedNow_ = true;
}

void Editor::holdMessages() {
  if (keyChanged_ && !refusedNow_) heldMessage_.clear();
  if (messageShown_) return;
  if (linesNeeded() > lineLimit_) message(overflowText());
  else if (!heldMessage_.empty()) message(heldMessage_);
}

void Editor::takeSnapshot() {
  snapshot_ = Snapshot{text_.lines,    {curLine_, curCol_}, topLine_,       modified_,
                       lineBlockFirst_, lineBlockLast_,      markingLines_,  charBlockStart_,
                       charBlockEnd_,   markingChars_};
}

void Editor::restoreSnapshot() {
  if (!snapshot_) return;
  const Snapshot& s = *snapshot_;
  text_.lines = s.lines;
  curLine_ = s.cursor.line;
  curCol_ = s.cursor.col;
  topLine_ = s.topLine;
  modified_ = s.modified;
  lineBlockFirst_ = s.lineBlockFirst;
  lineBlockLast_ = s.lineBlockLast;
  markingLines_ = s.markingLines;
  charBlockStart_ = s.charBlockStart;
  charBlockEnd_ = s.charBlockEnd;
  markingChars_ = s.markingChars;
  redraw_ = Need::All;
}

bool Editor::rewrapAll() {
  int row = curLine_ - topLine_;
  if (!rewrap(0, -1)) return false;
  topLine_ = std::max(0, curLine_ - std::clamp(row, 0, winRows_ - 1));  // the cursor keeps its row
  return true;
}

bool Editor::rewrapAllOrRefuse(const std::string& refusal) {
  if (!wrap_) return true;
  if (rewrapAll()) return true;
  restoreSnapshot();
  refuseForLines(refusal);
  return false;
}

}  // namespace kivo::memo3
