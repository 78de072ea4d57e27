// Word wrap while editing, and the snapshot that takes back a change the
// line limit refuses.
#include "editor/editor.h"

#include <algorithm>

namespace kivo::memo3 {

bool Editor::needsRewrap() const {
  if (lastAction_ == Last::Typing || lastAction_ == Last::SmallMove) {
    int len = text_.len(curLine_);
    if (len < winCols_ && curCol_ < len - 1) return false;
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
  message("Max lines exceeded....");
  redraw_ = Need::All;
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
  message(refusal);
  return false;
}

}  // namespace kivo::memo3
