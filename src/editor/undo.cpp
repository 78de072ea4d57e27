/*
 * Keeps changes as line differences on two stacks, done and undone, and applies them to the
 * caller's vector of lines. Recording trims two whole texts to the lines between their common
 * start and common end; undoing or redoing moves a step to the other stack and swaps its lines in.
 * Steps hold plain line indices, so each must meet exactly the text it was recorded against.
 */
#include "editor/undo.h"

#include <algorithm>

namespace kivo::memo3 {

namespace {

// The lines of `to` that differ from `from`: the first one, and how many
// lines of each text lie between the common start and the common end.
struct Diff {
  int from, oldCount, newCount;
};

Diff diff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  int n = int(a.size()), m = int(b.size());
  int p = 0;
  while (p < n && p < m && a[size_t(p)] == b[size_t(p)]) ++p;
  // The bounds n - p and m - p keep the common end from overlapping the common start: {x, x}
  // against {x, x, x} gives p = 2, q = 0 and so {2, 0, 1}, a pure insertion.
  int q = 0;
  while (q < n - p && q < m - p && a[size_t(n - 1 - q)] == b[size_t(m - 1 - q)]) ++q;
  return {p, n - p - q, m - p - q};
}

std::vector<std::string> slice(const std::vector<std::string>& v, int from, int count) {
  return {v.begin() + from, v.begin() + from + count};
}

// Puts `with` in place of `count` lines at `from`.
void replace(std::vector<std::string>& lines, int from, int count, const std::vector<std::string>& with) {
  lines.erase(lines.begin() + from, lines.begin() + from + count);
  lines.insert(lines.begin() + from, with.begin(), with.end());
}

}  // namespace

void UndoHistory::record(const std::vector<std::string>& before, const std::vector<std::string>& after,
                         Pos cursorBefore, int topBefore, Pos cursorAfter, int topAfter, bool modifiedBefore,
                         bool join, bool open) {
  undone_.clear();
  if (join && !done_.empty() && done_.back().open) {
    // The text before the open change, from the text before this one.
    UndoStep& last = done_.back();
    // Two keys that turn "" into "a" and then "ab" become one step from "" to "ab". The step's
    // cursorBefore, topBefore and modifiedBefore stay as the first key set them.
    std::vector<std::string> start = before;
    replace(start, last.from, int(last.after.size()), last.before);
    Diff d = diff(start, after);
    last.from = d.from;
    last.before = slice(start, d.from, d.oldCount);
    last.after = slice(after, d.from, d.newCount);
    last.cursorAfter = cursorAfter;
    last.topAfter = topAfter;
    last.open = open;
    return;
  }
  Diff d = diff(before, after);
  done_.push_back(UndoStep{d.from, slice(before, d.from, d.oldCount), slice(after, d.from, d.newCount),
                           cursorBefore, cursorAfter, topBefore, topAfter, modifiedBefore, open});
  while (done_.size() > kSteps) done_.pop_front();
}

// The returned pointer refers into undone_, so use it before the next call that changes the
// history.
const UndoStep* UndoHistory::undo(std::vector<std::string>& lines) {
  if (done_.empty()) return nullptr;
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
  UndoStep& s = undone_.back();
  // Redo brings the step back still closed, so typing after it starts a new step.
  s.open = false;
  replace(lines, s.from, int(s.after.size()), s.before);
  return &s;
}

const UndoStep* UndoHistory::redo(std::vector<std::string>& lines) {
  if (undone_.empty()) return nullptr;
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
  UndoStep& s = done_.back();
  replace(lines, s.from, int(s.before.size()), s.after);
  return &s;
}

void UndoHistory::close() {
  if (!done_.empty()) done_.back().open = false;
}

size_t UndoHistory::bytes() const {
  size_t n = 0;
  auto count = [&](const std::deque<UndoStep>& steps) {
    for (const UndoStep& s : steps) {
      n += sizeof s;
      for (const std::string& l : s.before) n += sizeof l + l.capacity();
      for (const std::string& l : s.after) n += sizeof l + l.capacity();
    }
  };
  count(done_);
  count(undone_);
  return n;
}

void UndoHistory::clear() {
  done_.clear();
  undone_.clear();
}

}  // namespace kivo::memo3
