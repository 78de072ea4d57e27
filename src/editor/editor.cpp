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

namespace {
std::string fit(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}
}  // namespace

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
  text_.maxLines = std::max<int>(EP.MAXLINES, 1);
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
  modified_ = false;
  adjustOffset();
  if (!messageShown_) drawStatus();
  if (wrap_) wrapBufSize_ = long(winRows_ + 1) * text_.maxLen;

  placeCursor();
  insertMode_ = wrap_;
  setCursorShape();
  started_ = true;
  lastAction_ = Last::Other;
  redraw_ = Need::All;
  afterCommand();
  return true;
}

void Editor::placeCursor() {
  topLine_ = std::clamp(EP.TOPLINE - 1, 0, text_.count() - 1);
  if (EP.CURLINE == 0) {
    curLine_ = curCol_ = 0;
    return;
  }
  curCol_ = std::min(std::max(EP.CURCOL - 1, 0), text_.maxLen - 1);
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

// ---------------------------------------------------------------- drawing

uint8_t Editor::cellAttr(int line, int col) const {
  if (highlightLen_ > 0 && line == highlight_.line && col >= highlight_.col &&
      col < highlight_.col + highlightLen_)
    return promptAttr_;
  if (lineBlock()) {
    int lo = std::min(lineBlockFirst_, lineBlockLast_), hi = std::max(lineBlockFirst_, lineBlockLast_);
    if (line >= lo && line <= hi) return blockAttr_;
  }
  if (charBlock()) {
    Pos a = std::min(charBlockStart_, charBlockEnd_), b = std::max(charBlockStart_, charBlockEnd_);
    Pos p{line, col};
    if (a <= p && p <= b && col < text_.len(line)) return blockAttr_;
  }
  return textAttr_;
}

void Editor::composeRow(int r) {
  int line = topLine_ + r;
  bool has = line < text_.count();
  const std::string* L = has ? &text_.at(line) : nullptr;
  Cell* out = windowBuf_.data() + size_t(r) * size_t(winCols_);
  for (int c = 0; c < winCols_; ++c) {
    int col = leftCol_ + c;
    uint8_t ch = ' ';
    uint8_t attr = textAttr_;
    if (has) {
      if (col < int(L->size()) && (*L)[size_t(col)] != PARA_MARK) ch = uint8_t((*L)[size_t(col)]);
      attr = cellAttr(line, col);
    }
    out[c] = Cell{ch, attr};
  }
  // Into the display memory in one pass.
  int srow = winRow_ + r;
  int n = std::min(winCols_, Screen::kCols - winCol_ + 1);
  std::copy(out, out + n, &screen_.at(srow, winCol_));
}

void Editor::drawAll() {
  for (int r = 0; r < winRows_; ++r) composeRow(r);
  screen_.touch();
}

void Editor::drawCursorRow() {
  composeRow(curLine_ - topLine_);
  screen_.touch();
}

void Editor::setCursorShape() {
  screen_.setCursorShape(insertMode_ ? CursorShape::Block : CursorShape::Underline);
}

void Editor::placeScreenCursor() {
  screen_.setCursor(winRow_ + curLine_ - topLine_, winCol_ + curCol_ - leftCol_);
  setCursorShape();
}

void Editor::drawStatus() {
  if (!hasStatusLine_) {
    restoreStatusRow();
    return;
  }
  std::string row(Screen::kCols, ' ');
  auto put = [&](int col, const std::string& s) { row.replace(size_t(col - 1), s.size(), s); };
  put(1, EP.TITLE.str());
  put(52, "Col: " + std::to_string(curCol_ + 1));
  put(60, "Line: " + std::to_string(curLine_ + 1));
  put(72, readOnly_ ? "Browse " : insertMode_ ? "Insert " : "Replace");
  row.resize(Screen::kCols);
  screen_.show(statusRow_, 1, row, statusAttr_);
}

void Editor::clearStatusRow() { screen_.blank(statusRow_, 1, 1, Screen::kCols, messageAttr_); }

void Editor::restoreStatusRow() {
  if (hasStatusLine_ || statusCopy_.empty()) return;
  std::copy(statusCopy_.begin(), statusCopy_.end(), &screen_.at(statusRow_, 1));
  screen_.touch();
}

void Editor::message(const std::string& text) {
  screen_.show(statusRow_, 1, fit(text, Screen::kCols), messageAttr_);
  messageShown_ = true;
}

void Editor::writeAt(int col, const std::string& text, uint8_t attr) {
  screen_.show(statusRow_, col, text, attr);
}

void Editor::adjustOffset() {
  if (curCol_ >= leftCol_ && curCol_ < leftCol_ + winCols_) return;
  int half = std::max(winCols_ / 2, 1);
  int p = std::max(curCol_ / half, 1);
  leftCol_ = half * (p - 1);
  redraw_ = Need::All;
}

void Editor::scrollToCursor() {
  int n = text_.count();
  if (curLine_ >= n) curLine_ = n - 1;
  int oldTop = topLine_;
  if (curLine_ < topLine_) topLine_ = curLine_;
  if (curLine_ >= topLine_ + winRows_) topLine_ = curLine_ - winRows_ + 1;
  topLine_ = std::clamp(topLine_, 0, n - 1);
  if (topLine_ != oldTop) redraw_ = Need::All;
}

void Editor::centreOn(int line) { topLine_ = std::max(0, line - (winRows_ - 1) / 2); }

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
  if (!messageShown_) drawStatus();
  placeScreenCursor();
}

// ---------------------------------------------------------------- word wrap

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

// ---------------------------------------------------------------- keys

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
  if (!readOnly_) takeSnapshot();
  dispatch(k);
  if (ended_) return false;
  afterCommand();
  return !ended_;
}

namespace {
bool changesText(Cmd c) {
  switch (c) {
    case Cmd::NewParagraph: case Cmd::Backspace: case Cmd::DeleteChar: case Cmd::InsertLine:
    case Cmd::DeleteLine: case Cmd::DeleteToEol: case Cmd::SplitLine: case Cmd::JoinLine:
    case Cmd::DeleteBlock: case Cmd::CopyBlock: case Cmd::MoveBlock:
    case Cmd::ChangeAll: case Cmd::ChangeAsk:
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
      saveForCaller();
      quit();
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

// ---------------------------------------------------------------- editing

void Editor::changed() {
  modified_ = true;
  keyChanged_ = true;
  checkMemory();
}

void Editor::checkMemory() {
  long used = text_.linesUsed() + (wrap_ ? wrapBufSize_ + 17 : 0);
  if (freeK_ - used / 1024 < 2) message("MEMORY TOO LOW!!!");
}

void Editor::typeChar(char c) {
  if (readOnly_ || c == 27) return;
  std::string& L = text_.at(curLine_);
  int len = int(L.size());
  bool overMark = curCol_ < len && L[size_t(curCol_)] == PARA_MARK;
  // At or beyond the line's last character, when that is its paragraph
  // mark or the blank at which it was broken, a character goes in before
  // it, in either mode: typing never removes the blank between two words
  // and never moves text into the next paragraph.
  bool beforeEnd = wrap_ && c != PARA_MARK && len > 0 && curCol_ >= len - 1 &&
                   (L.back() == PARA_MARK || L.back() == ' ');
  if (beforeEnd) {
    if (std::max(curCol_, len - 1) + 2 > text_.maxLen) return;  // the line would pass the maximum length
    text_.extendTo(curLine_, curCol_);
    L.insert(size_t(curCol_), 1, c);
  } else if (curCol_ >= len || (!insertMode_ && c != PARA_MARK && !overMark)) {
    if (curCol_ >= len) {
      L.resize(size_t(curCol_), ' ');
      L.push_back(c);
    } else {
      L[size_t(curCol_)] = c;
    }
  } else {
    if (len >= text_.maxLen) return;  // a full line takes nothing more
    L.insert(size_t(curCol_), 1, c);
  }
  if (curCol_ < text_.maxLen - 1) ++curCol_;
  changed();
  lastAction_ = (c != PARA_MARK && !overMark) ? Last::Typing : Last::Other;
  if (redraw_ == Need::None) redraw_ = Need::Line;
}

void Editor::backspace() {
  if (curCol_ == 0) {
    if (curLine_ == 0) return;
    if (curLine_ == topLine_) --topLine_;
    --curLine_;
    std::string& L = text_.at(curLine_);
    if (L.empty()) {  // an empty line above: it goes
      text_.lines.erase(text_.lines.begin() + curLine_);
    } else if (wrap_) {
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
  L.resize(size_t(curCol_));
  changed();
  if (redraw_ == Need::None) redraw_ = Need::Line;
}

// The three line commands below only act without word wrap.
void Editor::insertLine() {
  if (wrap_ || text_.count() >= text_.maxLines) return;
  text_.lines.insert(text_.lines.begin() + curLine_, std::string());
  changed();
  redraw_ = Need::All;
}

void Editor::splitLine() {
  if (wrap_ || text_.count() >= text_.maxLines) return;
  std::string& L = text_.at(curLine_);
  std::string rest = curCol_ < int(L.size()) ? L.substr(size_t(curCol_)) : std::string();
  if (curCol_ < int(L.size())) L.resize(size_t(curCol_));
  text_.lines.insert(text_.lines.begin() + curLine_ + 1, std::move(rest));
  changed();
  redraw_ = Need::All;
}

void Editor::joinLine() {
  if (wrap_ || curLine_ + 1 >= text_.count()) return;
  std::string& L = text_.at(curLine_);
  if (int(L.size() + text_.at(curLine_ + 1).size()) > text_.maxLen) return;
  L += text_.at(curLine_ + 1);
  text_.lines.erase(text_.lines.begin() + curLine_ + 1);
  changed();
  redraw_ = Need::All;
}

// ---------------------------------------------------------------- moving

void Editor::moveUp() {
  if (curLine_ == 0) return;
  if (curLine_ == topLine_) --topLine_;
  else lastAction_ = Last::SmallMove;
  --curLine_;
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
  curCol_ = std::max(text_.len(curLine_) - 1, 0);
}

void Editor::moveRight() {
  int next = curCol_ + 1;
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
    for (int p = 0; p < int(M.size()); ++p)
      if (!isBlank(M[size_t(p)]) && (p == 0 || isBlank(M[size_t(p - 1)]))) {
        curLine_ = l;
        curCol_ = p;
        if (curLine_ >= topLine_ + winRows_) redraw_ = Need::All;
        return;
      }
  }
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
    curCol_ = std::max(p, 0);
  } else {
    int p = curCol_ + 1;
    while (p % 4 != 3) ++p;
    curCol_ = std::min(p, text_.maxLen - 1);
  }
}

// ---------------------------------------------------------------- leaving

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

void Editor::save() {
  // All of the text is wrapped before it is written: lines no re-wrap has
  // reached yet (below the window, tabs expanded on loading, a short line
  // typed into without a re-wrap) are written as word wrap makes them, so
  // that no slot cuts text off and loading gives back the lines saved.
  if (wrap_) rewrapAll();
  text_.save(buffer_, saveLimit_, slotWidth_);
  unsaved_ = unsaved_ || modified_;
  modified_ = false;
  drawStatus();
}

void Editor::saveForCaller() {
  save();
  saved_ = true;
  unsaved_ = false;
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
        saveForCaller();
        break;
      }
      if (a == 'N') break;
    }
  }
  exitKey_ = 0;
  finish(true);
}

void Editor::exitKey(int code) {
  drawStatus();
  save();
  exitKey_ = code;
  finish(false);
}

}  // namespace kivo::memo3
