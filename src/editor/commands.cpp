// Key dispatch: a key through the command table to its command, what
// follows every command (re-wrap, scroll, draw), and the commands that
// help, save and leave.
#include "editor/editor.h"

#include <algorithm>
#include <string>

#include "runtime/base/keys.h"

namespace kivo::memo3 {

bool Editor::key(int keycode) {
  if (ended_) return false;
  EdKey k = editorKey(keycode);
  if (highlightLen_ > 0) {
    highlightLen_ = 0;
    redraw_ = Need::All;
  }
  if (messageShown_) {
    messageShown_ = false;
    restoreStatusRow();
    drawStatus();
  }
  lastAction_ = Last::Other;
  keyChanged_ = false;
  refusedNow_ = false;
  typed_ = 0;
  // A text that needs more lines than it may have (as loaded) may shrink
  // but not grow.
  text_.maxLines = std::max(lineLimit_, linesNeeded());
  if (!readOnly_) takeSnapshot();
  if (keycode == kivo::key::Paste) pasteText(host_.takePaste());
  else dispatch(k);
  if (ended_) return false;
  afterCommand();
  recordChange();
  return !ended_;
}

void Editor::recordChange() {
  if (lastAction_ == Last::History || !snapshot_) return;
  if (snapshot_->lines == text_.lines) {
    if (typed_ == 0) undo_.close();  // a move or a command ends the word being typed
    return;
  }
  bool typing = typed_ != 0 && typed_ != PARA_MARK;
  undo_.record(snapshot_->lines, text_.lines, snapshot_->cursor, snapshot_->topLine, {curLine_, curCol_}, topLine_,
               snapshot_->modified, typing && !startsWord_, typing);
}

void Editor::undoChange(bool redo) {
  const UndoStep* s = redo ? undo_.redo(text_.lines) : undo_.undo(text_.lines);
  if (!s) {
    message(redo ? "Nothing to redo." : "Nothing to undo.");
    return;
  }
  Pos c = redo ? s->cursorAfter : s->cursorBefore;
  curLine_ = std::min(c.line, text_.count() - 1);
  curCol_ = c.col;
  topLine_ = std::min(redo ? s->topAfter : s->topBefore, text_.count() - 1);
  modified_ = redo || s->modifiedBefore;
  if (markingLines_ || markingChars_ || lineBlock() || charBlock()) clearMarks();
  lastAction_ = Last::History;
  redraw_ = Need::All;
}

// After each command: the marking block follows the cursor, the window is
// re-wrapped, scrolled to the cursor and drawn as far as the command needs.
void Editor::afterCommand() {
  if (markingLines_ && lineBlockLast_ != curLine_) {
    lineBlockLast_ = curLine_;
    redraw_ = Need::All;
  }
  if (markingChars_ && !(charBlockEnd_ == Pos{curLine_, curCol_})) {
    charBlockEnd_ = {curLine_, curCol_};
    redraw_ = Need::All;
  }
  if (wrap_ && needsRewrap()) rewrapWindow();
  scrollToCursor();
  adjustOffset();
  if (redraw_ == Need::All) drawAll();
  else if (redraw_ == Need::Line) drawCursorRow();
  redraw_ = Need::None;
  holdMessages();
  if (!messageShown_) drawStatus();
  placeScreenCursor();
}

namespace {
bool changesText(Cmd c) {
  switch (c) {
    case Cmd::NewParagraph: case Cmd::Backspace: case Cmd::DeleteChar: case Cmd::InsertLine:
    case Cmd::DeleteLine: case Cmd::DeleteToEol: case Cmd::SplitLine: case Cmd::JoinLine:
    case Cmd::DeleteBlock: case Cmd::CopyBlock: case Cmd::MoveBlock:
    case Cmd::ChangeAll: case Cmd::ChangeAsk: case Cmd::Undo: case Cmd::Redo:
      return true;
    default:
      return false;
  }
}
}  // namespace

void Editor::dispatch(const EdKey& k) {
  if (wrap_ && k.code == ek::Enter) {  // Enter is the paragraph mark, typed
    typeChar(PARA_MARK);
    return;
  }
  if (k.code == ek::Esc && blockFlag()) {
    clearMarks();
    return;
  }
  Cmd c = commands_[k.code];
  if (c == Cmd::None) {
    if (k.ch >= 0) typeChar(char(k.ch));
    return;
  }
  if (readOnly_ && changesText(c)) return;
  keyCode_ = k.code;
  exec(c);
}

void Editor::exec(Cmd c) {
  switch (c) {
    case Cmd::None: case Cmd::Reserved: break;
    case Cmd::Undo: undoChange(false); break;
    case Cmd::Redo: undoChange(true); break;
    case Cmd::Backspace: backspace(); break;
    case Cmd::NewParagraph: splitLine(); if (curLine_ + 1 < text_.count()) { ++curLine_; curCol_ = 0; } break;
    case Cmd::DeleteChar: deleteChar(); break;
    case Cmd::DeleteLine: deleteLine(); break;
    case Cmd::DeleteToEol: deleteToEol(); break;
    case Cmd::InsertLine: insertLine(); break;
    case Cmd::SplitLine: splitLine(); break;
    case Cmd::JoinLine: joinLine(); break;
    case Cmd::Help:
      host_.help(EP.HELPNAME.clip());
      redraw_ = Need::All;
      break;
    case Cmd::MemoryInfo: memoryInfo(); break;
    case Cmd::Up: moveUp(); break;
    case Cmd::Down: moveDown(); break;
    case Cmd::Left: moveLeft(); break;
    case Cmd::Right: moveRight(); break;
    case Cmd::LineStart: curCol_ = 0; break;
    case Cmd::LineEnd: lineEnd(); break;
    case Cmd::PageUp: pageUp(); break;
    case Cmd::PageDown: pageDown(); break;
    case Cmd::FirstLine:
      curLine_ = curCol_ = 0;
      if (topLine_ > 0) centreOn(curLine_);
      break;
    case Cmd::LastLine:
      curLine_ = text_.count() - 1;
      curCol_ = std::min(text_.len(curLine_), text_.maxLen - 1);
      if (curLine_ < topLine_ || curLine_ >= topLine_ + winRows_) centreOn(curLine_);
      break;
    case Cmd::NextWord: nextWord(); break;
    case Cmd::PrevWord: prevWord(); break;
    case Cmd::Tab: tab(false); break;
    case Cmd::BackTab: tab(true); break;
    case Cmd::ToggleInsert:
      insertMode_ = !insertMode_;
      setCursorShape();
      drawStatus();
      break;
    case Cmd::Quit: quit(); break;
    case Cmd::Save: save(); break;
    case Cmd::SaveQuit:
      if (saveForCaller()) quit();
      break;
    case Cmd::Exit1: case Cmd::Exit2: case Cmd::Exit3: case Cmd::Exit4: case Cmd::Exit5:
      exitKey(keyCode_);
      break;
    case Cmd::Find: find(); break;
    case Cmd::ChangeAll: change(false); break;
    case Cmd::ChangeAsk: change(true); break;
    case Cmd::MarkLines: markLines(); break;
    case Cmd::MarkChars: markChars(); break;
    case Cmd::DeleteBlock: deleteBlock(); break;
    case Cmd::CopyBlock: copyBlock(false); break;
    case Cmd::MoveBlock: copyBlock(true); break;
  }
}

void Editor::memoryInfo() {
  long usedK = (text_.linesUsed() + (wrap_ ? wrapBufSize_ + 17 : 0)) / 1024;
  clearStatusRow();
  writeAt(1,
          "Memory used for text: " + std::to_string(usedK) + " K bytes, memory available: " +
              std::to_string(freeK_ - usedK) + " K bytes.",
          promptAttr_);
  host_.present();
  host_.readKey();
  drawStatus();
}

bool Editor::save() {
  // All of the text is wrapped before it is written: lines no re-wrap has
  // reached yet (below the window, a short line typed into without a
  // re-wrap) are written as word wrap makes them, so that no slot cuts text
  // off and loading gives back the lines saved.  When wrapping all of it
  // would need more lines than may be saved, the lines are written as they
  // stand, provided that each fits its slot.
  bool wrapped = !wrap_ || rewrapAll();
  if (linesNeeded() > lineLimit_) {
    message(overflowText());
    return false;
  }
  for (int i = 0; i < linesNeeded(); ++i) {
    const std::string& L = text_.at(i);
    int stored = int(L.size()) - (!L.empty() && L.back() == ' ' ? 1 : 0);  // a breaking blank may go
    if (stored <= slotWidth_) continue;
    if (!wrapped) refuseForLines("Max lines exceeded....");
    else
      message("Line " + std::to_string(i + 1) + " is longer than the " + std::to_string(slotWidth_) +
              " characters a line can hold: shorten it to save the text.");
    return false;
  }
  text_.save(buffer_, saveLimit_, slotWidth_);
  unsaved_ = unsaved_ || modified_;
  modified_ = false;
  drawStatus();
  return true;
}

bool Editor::saveForCaller() {
  if (!save()) return false;
  saved_ = true;
  unsaved_ = false;
  return true;
}

void Editor::quit() {
  // Changes that only reached the buffer (Shift-F3, an exit key) count as
  // unsaved too: the caller takes the buffer only when EP.SAVED is 1.
  if ((modified_ || unsaved_) && EP.ASKSAVE == 1) {
    static const std::string q = "Do You Wish to Save the Modifications?(Y/N): ";
    for (;;) {
      clearStatusRow();
      writeAt(1, q, promptAttr_);
      char a = ask(int(q.size()), 'Y');
      if (a == 0) {  // Esc: go on editing
        drawStatus();
        return;
      }
      if (a == 'Y') {
        if (saveForCaller()) break;
        return;  // the reason is shown; editing goes on
      }
      if (a == 'N') break;
    }
  }
  exitKey_ = 0;
  finish(true);
}

void Editor::exitKey(int code) {
  drawStatus();
  if (!save()) return;
  // The next run, which starts at once, takes up the history.
  recordChange();
  ModuleState& ms = moduleState();
  ms.undo = std::move(undo_);
  ms.undoLines = text_.lines;
  ms.insertMode = insertMode_;
  exitKey_ = code;
  finish(false);
}

}  // namespace kivo::memo3
