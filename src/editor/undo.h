// The editor's undo and redo history: each change as the lines it replaced
// and the lines it put in their place (only the lines between the first and
// the last that differ), with the cursor and the window's top line before
// and after it.  Undoing a change that re-wrapped paragraphs gives back the
// exact lines it replaced.  Nothing here touches the screen.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "editor/text.h"

namespace kivo::memo3 {

struct UndoStep {
  int from = 0;                     // first line that differs
  std::vector<std::string> before;  // the lines there before the change
  std::vector<std::string> after;   // and after it
  Pos cursorBefore, cursorAfter;
  int topBefore = 0, topAfter = 0;
  bool modifiedBefore = false;
  bool open = false;                // a typed word the next typed character may join
};

class UndoHistory {
 public:
  // At least this many changes can be undone; older ones are forgotten.
  static constexpr size_t kSteps = 400;

  // A change from `before` to `after` (whole texts).  With join, it becomes
  // part of the last change when that one is still open (a word being
  // typed); `open` says whether the next change may join this one.  A new
  // change forgets what was undone.
  void record(const std::vector<std::string>& before, const std::vector<std::string>& after, Pos cursorBefore,
              int topBefore, Pos cursorAfter, int topAfter, bool modifiedBefore, bool join, bool open);
  // Takes the last change back in lines (or does the last undone one
  // again); the step says where the cursor goes.  Nothing when there is none.
  const UndoStep* undo(std::vector<std::string>& lines);
  const UndoStep* redo(std::vector<std::string>& lines);
  // The last change can no longer be joined (the cursor moved, say).
  void close();

  size_t undoable() const { return done_.size(); }
  size_t redoable() const { return undone_.size(); }
  // Bytes the history holds, with the lines' and steps' own overhead.
  size_t bytes() const;
  void clear();

 private:
  std::deque<UndoStep> done_, undone_;
};

}  // namespace kivo::memo3
