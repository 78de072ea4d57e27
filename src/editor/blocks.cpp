// Line blocks and character blocks: marking, deleting, copying, moving.
#include <algorithm>

#include "editor/editor.h"

namespace kivo::memo3 {

namespace {
const char* const kCopyRefused = "Max lines exceeded..Copy NOT excecuted.";
}

bool Editor::blockFlag() const { return lbMarking_ || cbMarking_ || lineBlock() || charBlock(); }

void Editor::clearMarks() {
  lbFirst_ = lbLast_ = -1;
  lbMarking_ = false;
  cbStart_ = cbEnd_ = Pos{};
  cbMarking_ = false;
  need_ = Need::All;
}

void Editor::orderMarks() {
  lbMarking_ = cbMarking_ = false;
  // Lines may have gone since the block was marked (deleted, re-wrapped).
  int last = t_.count() - 1;
  if (lineBlock()) {
    lbFirst_ = std::min(lbFirst_, last);
    lbLast_ = std::min(lbLast_, last);
  }
  if (charBlock()) {
    cbStart_.line = std::min(cbStart_.line, last);
    cbEnd_.line = std::min(cbEnd_.line, last);
  }
  if (lineBlock() && lbFirst_ > lbLast_) std::swap(lbFirst_, lbLast_);
  if (charBlock() && cbEnd_ < cbStart_) std::swap(cbStart_, cbEnd_);
}

void Editor::markLines() {
  if (charBlock()) return;
  if (!lineBlock()) {
    lbFirst_ = lbLast_ = cl_;
    lbMarking_ = true;
  } else if (lbMarking_) {
    lbMarking_ = false;
  } else {
    clearMarks();
  }
  need_ = Need::All;
}

void Editor::markChars() {
  if (lineBlock()) return;
  if (!charBlock()) {
    cbStart_ = cbEnd_ = Pos{cl_, cc_};
    cbMarking_ = true;
  } else if (cbMarking_) {
    cbMarking_ = false;
  } else {
    clearMarks();
  }
  need_ = Need::All;
}

void Editor::removeChars(Pos s, Pos e, Pos* track) {
  int n = t_.count();
  if (s.line >= n) return;
  e.line = std::min(e.line, n - 1);
  if (s.line == e.line) {
    std::string& L = t_.at(s.line);
    int len = int(L.size());
    if (len == 0 || s.col >= len) return;
    int ec = std::min(e.col, len - 1);
    int removed = ec - s.col + 1;
    L.erase(size_t(s.col), size_t(removed));
    if (track && track->line == s.line && track->col >= s.col)
      track->col = track->col > ec ? track->col - removed : s.col;
    if (L.empty() && t_.count() > 1) {
      t_.lines.erase(t_.lines.begin() + s.line);
      if (track && track->line > s.line) --track->line;
      else if (track && track->line == s.line) track->col = 0;
      if (track && track->line >= t_.count()) track->line = t_.count() - 1;
    }
    return;
  }
  const std::string& S = t_.at(s.line);
  const std::string& E = t_.at(e.line);
  std::string head = S.substr(0, size_t(std::min<int>(s.col, int(S.size()))));
  std::string tail = e.col + 1 < int(E.size()) ? E.substr(size_t(e.col + 1)) : std::string();
  if (track) {
    Pos p = *track;
    if (!(p < s)) {
      if (p <= e) p = {s.line, int(head.size())};
      else if (p.line == e.line) p = {s.line, int(head.size()) + p.col - (e.col + 1)};
      else p.line -= e.line - s.line;
    }
    *track = p;
  }
  t_.at(s.line) = head + tail;
  t_.lines.erase(t_.lines.begin() + s.line + 1, t_.lines.begin() + e.line + 1);
}

void Editor::deleteBlock() {
  orderMarks();
  if (!lineBlock() && !charBlock()) return;
  if (t_.count() == 1) {
    clearMarks();
    return;
  }
  if (lineBlock()) {
    int first = lbFirst_, last = std::min(lbLast_, t_.count() - 1);
    t_.lines.erase(t_.lines.begin() + first, t_.lines.begin() + last + 1);
    if (t_.lines.empty()) t_.lines.emplace_back();
    cl_ = std::min(first, t_.count() - 1);
    cc_ = 0;
  } else {
    Pos s = cbStart_;
    removeChars(cbStart_, cbEnd_, nullptr);
    cl_ = std::min(s.line, t_.count() - 1);
    cc_ = s.col;
  }
  if (cl_ < top_ || cl_ >= top_ + H_) centreOn(cl_);
  clearMarks();
  changed();
}

void Editor::copyBlock(bool move) {
  orderMarks();
  if (lineBlock()) copyLineBlock(move);
  else if (charBlock()) copyCharBlock(move);
}

void Editor::copyLineBlock(bool move) {
  int first = lbFirst_, last = std::min(lbLast_, t_.count() - 1);
  int size = last - first + 1;
  if (t_.count() + size > t_.maxLines) {
    message(kCopyRefused);
    return;
  }
  int after = cl_ >= first && cl_ <= last ? last : cl_;
  std::vector<std::string> copies(t_.lines.begin() + first, t_.lines.begin() + last + 1);
  t_.lines.insert(t_.lines.begin() + after + 1, copies.begin(), copies.end());
  cl_ = after + 1;
  cc_ = 0;
  if (move) {
    if (after < first) {
      first += size;
      last += size;
    }
    t_.lines.erase(t_.lines.begin() + first, t_.lines.begin() + last + 1);
    if (last < cl_) cl_ -= size;
  }
  if (cl_ < top_ || cl_ >= top_ + H_) centreOn(cl_);
  clearMarks();
  changed();
  rewrapAllOrRefuse(kCopyRefused);
}

void Editor::copyCharBlock(bool move) {
  Pos s = cbStart_, e = cbEnd_, cur{cl_, cc_};
  if (s <= cur && cur <= e) {
    clearMarks();
    return;
  }
  if (t_.count() + (e.line - s.line) + 1 > t_.maxLines) {
    message(kCopyRefused);
    return;
  }
  if (cc_ >= t_.len(cl_)) t_.at(cl_).resize(size_t(cc_ + 1), ' ');
  if (s.line == e.line) {
    const std::string& B = t_.at(s.line);
    int ec = std::min(e.col, int(B.size()) - 1);
    std::string piece = s.col <= ec ? B.substr(size_t(s.col), size_t(ec - s.col + 1)) : std::string();
    t_.at(cl_).insert(size_t(cc_), piece);
    if (s.line == cl_ && s.col > cc_) {
      cbStart_.col += int(piece.size());
      cbEnd_.col += int(piece.size());
    }
  } else {
    const std::string& S = t_.at(s.line);
    const std::string& E = t_.at(e.line);
    std::string firstPart = s.col < int(S.size()) ? S.substr(size_t(s.col)) : std::string();
    std::string lastPart = E.substr(0, size_t(std::min<int>(e.col + 1, int(E.size()))));
    std::vector<std::string> middle(t_.lines.begin() + s.line + 1, t_.lines.begin() + e.line);
    std::string& L = t_.at(cl_);
    std::string rest = L.substr(size_t(cc_));
    L.resize(size_t(cc_));
    L += firstPart;
    middle.push_back(lastPart + rest);
    t_.lines.insert(t_.lines.begin() + cl_ + 1, middle.begin(), middle.end());
    int added = e.line - s.line;
    if (cur < s) {  // the block lay after the cursor: it moved down
      if (s.line == cur.line) cbStart_ = {cur.line + added, s.col - cur.col + int(lastPart.size())};
      else cbStart_.line += added;
      cbEnd_.line += added;
    }
  }
  if (move) {
    Pos track{cl_, cc_};
    removeChars(cbStart_, cbEnd_, &track);
    cl_ = track.line;
    cc_ = track.col;
  }
  if (cl_ < top_ || cl_ >= top_ + H_) centreOn(cl_);
  clearMarks();
  changed();
  rewrapAllOrRefuse(kCopyRefused);
}

}  // namespace kivo::memo3
