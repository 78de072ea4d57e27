// One run of the editor: the window and colours checked, the text loaded,
// the main loop, and the end that hands the cursor and the outcome back in
// EDITPARMS.
#include "editor/editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "runtime/base/error.h"

namespace kivo::memo3 {

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

Editor::Editor(EDITPARMS& ep, char* buffer, EditorHost& host)
    : EP(ep), buffer_(buffer), host_(host), screen_(host.screen()), commands_(ep) {}

// ---------------------------------------------------------------- the run

void Editor::run() {
  try {
    if (!begin()) return;
    while (!ended_) {
      host_.present();
      key(host_.readKey());
    }
  } catch (const std::bad_alloc&) {
    fail("RAN OUT OF MEMORY...");
  }
}

bool Editor::checkWindow() {
  char text[80];
  // Rows and columns count from 0: the last row is 24 and the last column
  // 79, so a window that would reach past either is refused.
  bool windowOk = EP.ROW >= 1 && EP.COL >= 1 && EP.ROWS >= 3 && EP.COLS >= 3 &&
                  EP.ROW + EP.ROWS - 1 <= 24 && EP.COL + EP.COLS - 1 <= 79;
  if (windowOk) {
    if (EP.TEXTBG >= 0 && EP.TEXTBG <= 7 && EP.TEXTFG >= 0 && EP.TEXTFG <= 15) return true;
    std::snprintf(text, sizeof text, " bg=%d, fg=%d", EP.TEXTBG, EP.TEXTFG);
  } else {
    std::snprintf(text, sizeof text, " r=%d, c=%d, rs=%d, cs=%d ", EP.ROW, EP.COL, EP.ROWS, EP.COLS);
  }
  // The values on the line below the cursor until a key is pressed; the
  // screen is given back as it was.
  int row = std::min(screen_.cursorRow() + 1, Screen::kRows);
  std::vector<Cell> saved(screen_.cells());
  screen_.show(row, 1, text);
  host_.present();
  host_.readKey();
  screen_.setCells(saved);
  setError(kInvalidData);
  return false;
}

bool Editor::begin() {
  clearError();
  ended_ = true;  // until the start has succeeded
  if (!checkWindow()) return false;
  freshStart_ = EP.EXITKEY == 0;
  ModuleState& ms = moduleState();
  if (freshStart_) {
    try {
      ms.screenCopy = screen_.cells();
    } catch (const std::bad_alloc&) {
      setError(kNotEnoughMemory);
      return false;
    }
  }
  ended_ = false;

  wrap_ = EP.WRAP != 0;
  readOnly_ = EP.READONLY != 0;
  winCols_ = EP.COLS;
  winRows_ = EP.ROWS;
  winRow_ = EP.ROW + 1;
  winCol_ = EP.COL + 1;
  slotWidth_ = std::max<int>(EP.WIDTH, 1);
  text_.maxLen = 2 * slotWidth_;
  lineLimit_ = std::max<int>(EP.MAXLINES, 1);
  text_.maxLines = lineLimit_;
  statusRow_ = std::clamp(std::abs(int(EP.STATROW)), 1, Screen::kRows);
  hasStatusLine_ = EP.STATROW > 0;
  textAttr_ = attrOf(EP.TEXTFG, EP.TEXTBG);
  messageAttr_ = attrOf(EP.MSGFG, EP.MSGBG);
  statusAttr_ = attrOf(EP.STATFG, EP.STATBG);
  blockAttr_ = attrOf(EP.BLOCKFG, EP.BLOCKBG);
  promptAttr_ = attrOf(EP.PROMPTFG, EP.PROMPTBG);
  exitKey_ = 0;
  saved_ = false;
  unsaved_ = !freshStart_ && ms.unsaved;

  try {
    windowBuf_.assign(size_t(winCols_) * size_t(winRows_), Cell{' ', textAttr_});
    if (!hasStatusLine_) {
      statusCopy_.clear();
      for (int c = 1; c <= Screen::kCols; ++c) statusCopy_.push_back(screen_.at(statusRow_, c));
    }
  } catch (const std::bad_alloc&) {
    fail("Out of RAM for screen arrays...");
    return false;
  }
  freeK_ = host_.freeKilobytes();
  clearMarks();
  curLine_ = curCol_ = topLine_ = leftCol_ = 0;

  LoadReport rep = text_.load(buffer_, EP.SIZE, slotWidth_, wrap_ ? winCols_ : 0);
  if (rep.truncated) message("Line(s) truncated.");
  // Slots that were not loaded are kept as they are by every save.
  saveLimit_ = rep.tooManyLines ? std::min<long>(EP.SIZE, long(text_.maxLines) * slotWidth_) : EP.SIZE;
  if (rep.tooManyLines) {
    message("MAX LINES EXCEEDED -- PRESS ANY KEY TO QUIT.");
    host_.present();
    host_.readKey();
  }
  if (wrap_) wrapLoaded();
  modified_ = false;
  curLine_ = curCol_ = 0;
  adjustOffset();
  if (!messageShown_) drawStatus();
  if (wrap_) wrapBufSize_ = long(winRows_ + 1) * text_.maxLen;

  placeCursor();
  // A run after an exit key goes on in the mode the last one was in.
  insertMode_ = freshStart_ ? wrap_ : ms.insertMode;
  setCursorShape();
  started_ = true;
  lastAction_ = Last::Other;
  redraw_ = Need::All;
  afterCommand();
  // A run after an exit key goes on with the history of the one before,
  // when it loaded the lines that one left.
  undo_.clear();
  if (!freshStart_ && !readOnly_ && ms.undoLines == text_.lines) undo_ = std::move(ms.undo);
  ms.undo.clear();
  ms.undoLines.clear();
  return true;
}

void Editor::placeCursor() {
  topLine_ = std::clamp(EP.TOPLINE - 1, 0, text_.count() - 1);
  if (EP.CURLINE == 0) {
    curLine_ = curCol_ = 0;
    return;
  }
  curCol_ = std::min(std::max(EP.CURCOL - 1, 0), text_.maxLen - 1);
  // A run that was left on the empty line after the text (as after Enter
  // at its very end) goes on there: the buffer does not keep that line.
  if (wrap_ && EP.CURLINE == text_.count() + 1 && text_.count() < lineLimit_ &&
      !text_.at(text_.count() - 1).empty() && text_.at(text_.count() - 1).back() == PARA_MARK)
    text_.lines.emplace_back();
  curLine_ = std::clamp<int>(EP.CURLINE, 1, text_.count()) - 1;
  if (curLine_ < topLine_ || curLine_ >= topLine_ + winRows_) centreOn(curLine_);
  std::string ins = EP.INSERT.clip();
  if (ins.empty()) return;
  if (ins.size() < 50) ins.push_back(' ');
  std::string& L = text_.at(curLine_);
  if (int(L.size()) < curCol_) L.resize(size_t(curCol_), ' ');
  L.insert(size_t(curCol_), ins);
  if (int(L.size()) > text_.maxLen) L.resize(size_t(text_.maxLen));
  curCol_ = std::min(curCol_ + int(ins.size()), text_.maxLen - 1);
  modified_ = true;
}

void Editor::finish(bool restoreScreen) {
  screen_.setCursorShape(CursorShape::Underline);
  EP.CURLINE = int16_t(curLine_ + 1);
  EP.CURCOL = int16_t(curCol_ + 1);
  EP.TOPLINE = int16_t(topLine_ + 1);
  EP.EXITKEY = int16_t(exitKey_);
  EP.SAVED = saved_ ? 1 : 0;
  EP.INSERT.blank();
  ModuleState& ms = moduleState();
  ms.unsaved = exitKey_ != 0 && unsaved_;
  if (restoreScreen && exitKey_ == 0 && ms.screenCopy) {
    screen_.setCells(*ms.screenCopy);
    ms.screenCopy.reset();
  }
  text_.lines.assign(1, std::string());
  windowBuf_.clear();
  statusCopy_.clear();
  ended_ = true;
}

void Editor::fail(const std::string& text) {
  message(text);
  host_.present();
  host_.readKey();
  saved_ = false;
  exitKey_ = 0;
  finish(true);
}

}  // namespace kivo::memo3
