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
    : EP(ep), buf_(buffer), host_(host), scr_(host.screen()), cmds_(ep) {}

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
  int row = std::min(scr_.cursorRow() + 1, Screen::kRows);
  std::vector<Cell> saved(scr_.cells());
  scr_.show(row, 1, text);
  host_.present();
  host_.readKey();
  scr_.setCells(saved);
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
      ms.screenCopy = scr_.cells();
    } catch (const std::bad_alloc&) {
      setError(kNotEnoughMemory);
      return false;
    }
  }
  ended_ = false;

  wrap_ = EP.WRAP != 0;
  readOnly_ = EP.READONLY != 0;
  W_ = EP.COLS;
  H_ = EP.ROWS;
  row0_ = EP.ROW + 1;
  col0_ = EP.COL + 1;
  width_ = std::max<int>(EP.WIDTH, 1);
  t_.maxLen = 2 * width_;
  t_.maxLines = std::max<int>(EP.MAXLINES, 1);
  statRow_ = std::clamp(std::abs(int(EP.STATROW)), 1, Screen::kRows);
  statusLine_ = EP.STATROW > 0;
  aText_ = attrOf(EP.TEXTFG, EP.TEXTBG);
  aMsg_ = attrOf(EP.MSGFG, EP.MSGBG);
  aStat_ = attrOf(EP.STATFG, EP.STATBG);
  aBlock_ = attrOf(EP.BLOCKFG, EP.BLOCKBG);
  aPrompt_ = attrOf(EP.PROMPTFG, EP.PROMPTBG);
  exitKey_ = 0;
  saved_ = false;

  try {
    windowBuf_.assign(size_t(W_) * size_t(H_), Cell{' ', aText_});
    if (!statusLine_) {
      statusCopy_.clear();
      for (int c = 1; c <= Screen::kCols; ++c) statusCopy_.push_back(scr_.at(statRow_, c));
    }
  } catch (const std::bad_alloc&) {
    fail("Out of RAM for screen arrays...");
    return false;
  }
  freeK_ = host_.freeKilobytes();
  clearMarks();
  cl_ = cc_ = top_ = hoff_ = 0;

  LoadReport rep = t_.load(buf_, EP.SIZE, width_, wrap_);
  if (rep.truncated) message("Line(s) truncated.");
  // Slots that were not loaded are kept as they are by every save.
  saveLimit_ = rep.tooManyLines ? std::min<long>(EP.SIZE, long(t_.maxLines) * width_) : EP.SIZE;
  if (rep.tooManyLines) {
    message("MAX LINES EXCEEDED -- PRESS ANY KEY TO QUIT.");
    host_.present();
    host_.readKey();
  }
  modified_ = false;
  adjustOffset();
  if (!messageShown_) drawStatus();
  if (wrap_) wrapBufSize_ = long(H_ + 1) * t_.maxLen;

  placeCursor();
  insert_ = wrap_;
  setCursorShape();
  started_ = true;
  last_ = Last::Other;
  need_ = Need::All;
  afterCommand();
  return true;
}

void Editor::placeCursor() {
  top_ = std::clamp(EP.TOPLINE - 1, 0, t_.count() - 1);
  if (EP.CURLINE == 0) {
    cl_ = cc_ = 0;
    return;
  }
  cc_ = std::min(std::max(EP.CURCOL - 1, 0), t_.maxLen - 1);
  cl_ = std::clamp<int>(EP.CURLINE, 1, t_.count()) - 1;
  if (cl_ < top_ || cl_ >= top_ + H_) centreOn(cl_);
  std::string ins = EP.INSERT.clip();
  if (ins.empty()) return;
  if (ins.size() < 50) ins.push_back(' ');
  std::string& L = t_.at(cl_);
  if (int(L.size()) < cc_) L.resize(size_t(cc_), ' ');
  L.insert(size_t(cc_), ins);
  if (int(L.size()) > t_.maxLen) L.resize(size_t(t_.maxLen));
  cc_ = std::min(cc_ + int(ins.size()), t_.maxLen - 1);
  modified_ = true;
}

void Editor::finish(bool restoreScreen) {
  scr_.setCursorShape(CursorShape::Underline);
  EP.CURLINE = int16_t(cl_ + 1);
  EP.CURCOL = int16_t(cc_ + 1);
  EP.TOPLINE = int16_t(top_ + 1);
  EP.EXITKEY = int16_t(exitKey_);
  EP.SAVED = saved_ ? 1 : 0;
  EP.INSERT.blank();
  ModuleState& ms = moduleState();
  if (restoreScreen && exitKey_ == 0 && ms.screenCopy) {
    scr_.setCells(*ms.screenCopy);
    ms.screenCopy.reset();
  }
  t_.lines.assign(1, std::string());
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
  if (hlLen_ > 0 && line == hl_.line && col >= hl_.col && col < hl_.col + hlLen_) return aPrompt_;
  if (lineBlock()) {
    int lo = std::min(lbFirst_, lbLast_), hi = std::max(lbFirst_, lbLast_);
    if (line >= lo && line <= hi) return aBlock_;
  }
  if (charBlock()) {
    Pos a = std::min(cbStart_, cbEnd_), b = std::max(cbStart_, cbEnd_), p{line, col};
    if (a <= p && p <= b && col < t_.len(line)) return aBlock_;
  }
  return aText_;
}

void Editor::composeRow(int r) {
  int line = top_ + r;
  bool has = line < t_.count();
  const std::string* L = has ? &t_.at(line) : nullptr;
  Cell* out = windowBuf_.data() + size_t(r) * size_t(W_);
  for (int c = 0; c < W_; ++c) {
    int col = hoff_ + c;
    uint8_t ch = ' ';
    uint8_t attr = aText_;
    if (has) {
      if (col < int(L->size()) && (*L)[size_t(col)] != PARA_MARK) ch = uint8_t((*L)[size_t(col)]);
      attr = cellAttr(line, col);
    }
    out[c] = Cell{ch, attr};
  }
  // Into the display memory in one pass.
  int srow = row0_ + r;
  int n = std::min(W_, Screen::kCols - col0_ + 1);
  std::copy(out, out + n, &scr_.at(srow, col0_));
}

void Editor::drawAll() {
  for (int r = 0; r < H_; ++r) composeRow(r);
  scr_.touch();
}

void Editor::drawCursorRow() {
  composeRow(cl_ - top_);
  scr_.touch();
}

void Editor::setCursorShape() {
  scr_.setCursorShape(insert_ ? CursorShape::Block : CursorShape::Underline);
}

void Editor::placeScreenCursor() {
  scr_.setCursor(row0_ + cl_ - top_, col0_ + cc_ - hoff_);
  setCursorShape();
}

void Editor::drawStatus() {
  if (!statusLine_) {
    restoreStatusRow();
    return;
  }
  std::string row(Screen::kCols, ' ');
  auto put = [&](int col, const std::string& s) { row.replace(size_t(col - 1), s.size(), s); };
  put(1, EP.TITLE.str());
  put(52, "Col: " + std::to_string(cc_ + 1));
  put(60, "Line: " + std::to_string(cl_ + 1));
  put(72, readOnly_ ? "Browse " : insert_ ? "Insert " : "Replace");
  row.resize(Screen::kCols);
  scr_.show(statRow_, 1, row, aStat_);
}

void Editor::clearStatusRow() { scr_.blank(statRow_, 1, 1, Screen::kCols, aMsg_); }

void Editor::restoreStatusRow() {
  if (statusLine_ || statusCopy_.empty()) return;
  std::copy(statusCopy_.begin(), statusCopy_.end(), &scr_.at(statRow_, 1));
  scr_.touch();
}

void Editor::message(const std::string& text) {
  scr_.show(statRow_, 1, fit(text, Screen::kCols), aMsg_);
  messageShown_ = true;
}

void Editor::writeAt(int col, const std::string& text, uint8_t attr) { scr_.show(statRow_, col, text, attr); }

void Editor::adjustOffset() {
  if (cc_ >= hoff_ && cc_ < hoff_ + W_) return;
  int half = std::max(W_ / 2, 1);
  int p = std::max(cc_ / half, 1);
  hoff_ = half * (p - 1);
  need_ = Need::All;
}

void Editor::scrollToCursor() {
  int n = t_.count();
  if (cl_ >= n) cl_ = n - 1;
  int oldTop = top_;
  if (cl_ < top_) top_ = cl_;
  if (cl_ >= top_ + H_) top_ = cl_ - H_ + 1;
  top_ = std::clamp(top_, 0, n - 1);
  if (top_ != oldTop) need_ = Need::All;
}

void Editor::centreOn(int line) { top_ = std::max(0, line - (H_ - 1) / 2); }

void Editor::afterCommand() {
  if (lbMarking_ && lbLast_ != cl_) {
    lbLast_ = cl_;
    need_ = Need::All;
  }
  if (cbMarking_ && !(cbEnd_ == Pos{cl_, cc_})) {
    cbEnd_ = {cl_, cc_};
    need_ = Need::All;
  }
  if (wrap_ && needsRewrap()) rewrapWindow();
  scrollToCursor();
  adjustOffset();
  if (need_ == Need::All) drawAll();
  else if (need_ == Need::Line) drawCursorRow();
  need_ = Need::None;
  if (!messageShown_) drawStatus();
  placeScreenCursor();
}

// ---------------------------------------------------------------- word wrap

bool Editor::needsRewrap() const {
  if (last_ == Last::Typing || last_ == Last::SmallMove) {
    int len = t_.len(cl_);
    if (len < W_ && cc_ < len - 1) return false;
  }
  return true;
}

bool Editor::rewrap(int from, long limit) {
  std::optional<Pos> c = t_.rewrap(from, limit, W_, {cl_, cc_}, keyChanged_);
  if (!c) return false;
  cl_ = c->line;
  cc_ = c->col;
  need_ = Need::All;
  return true;
}

void Editor::rewrapWindow() {
  long limit = long(std::min(H_, 30) + 1) * W_;
  if (rewrap(top_, limit)) return;
  if (snap_ && modified_ && snap_->lines != t_.lines) restoreSnapshot();
  message("Max lines exceeded....");
  need_ = Need::All;
}

void Editor::takeSnapshot() {
  snap_ = Snapshot{t_.lines, cl_, cc_, top_, modified_, lbFirst_, lbLast_, lbMarking_, cbStart_, cbEnd_, cbMarking_};
}

void Editor::restoreSnapshot() {
  if (!snap_) return;
  t_.lines = snap_->lines;
  cl_ = snap_->cl;
  cc_ = snap_->cc;
  top_ = snap_->top;
  modified_ = snap_->modified;
  lbFirst_ = snap_->lbFirst;
  lbLast_ = snap_->lbLast;
  lbMarking_ = snap_->lbMarking;
  cbStart_ = snap_->cbStart;
  cbEnd_ = snap_->cbEnd;
  cbMarking_ = snap_->cbMarking;
  need_ = Need::All;
}

bool Editor::rewrapAll() {
  int row = cl_ - top_;
  if (!rewrap(0, -1)) return false;
  top_ = std::max(0, cl_ - std::clamp(row, 0, H_ - 1));  // the cursor keeps its row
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
  if (hlLen_ > 0) {
    hlLen_ = 0;
    need_ = Need::All;
  }
  if (messageShown_) {
    messageShown_ = false;
    restoreStatusRow();
    drawStatus();
  }
  last_ = Last::Other;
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
  Cmd c = cmds_[k.code];
  if (c == Cmd::None) {
    if (k.ch >= 0) typeChar(char(k.ch));
    return;
  }
  if (readOnly_ && changesText(c)) return;
  curCode_ = k.code;
  exec(c);
}

void Editor::exec(Cmd c) {
  switch (c) {
    case Cmd::None: case Cmd::Reserved: break;
    case Cmd::Backspace: backspace(); break;
    case Cmd::NewParagraph: splitLine(); if (cl_ + 1 < t_.count()) { ++cl_; cc_ = 0; } break;
    case Cmd::DeleteChar: deleteChar(); break;
    case Cmd::DeleteLine: deleteLine(); break;
    case Cmd::DeleteToEol: deleteToEol(); break;
    case Cmd::InsertLine: insertLine(); break;
    case Cmd::SplitLine: splitLine(); break;
    case Cmd::JoinLine: joinLine(); break;
    case Cmd::Help:
      host_.help(EP.HELPNAME.clip());
      need_ = Need::All;
      break;
    case Cmd::MemoryInfo: memoryInfo(); break;
    case Cmd::Up: moveUp(); break;
    case Cmd::Down: moveDown(); break;
    case Cmd::Left: moveLeft(); break;
    case Cmd::Right: moveRight(); break;
    case Cmd::LineStart: cc_ = 0; break;
    case Cmd::LineEnd: lineEnd(); break;
    case Cmd::PageUp: pageUp(); break;
    case Cmd::PageDown: pageDown(); break;
    case Cmd::FirstLine:
      cl_ = cc_ = 0;
      if (top_ > 0) centreOn(cl_);
      break;
    case Cmd::LastLine:
      cl_ = t_.count() - 1;
      cc_ = std::min(t_.len(cl_), t_.maxLen - 1);
      if (cl_ < top_ || cl_ >= top_ + H_) centreOn(cl_);
      break;
    case Cmd::NextWord: nextWord(); break;
    case Cmd::PrevWord: prevWord(); break;
    case Cmd::Tab: tab(false); break;
    case Cmd::BackTab: tab(true); break;
    case Cmd::ToggleInsert:
      insert_ = !insert_;
      setCursorShape();
      drawStatus();
      break;
    case Cmd::Quit: quit(); break;
    case Cmd::Save: save(); break;
    case Cmd::SaveQuit:
      save();
      saved_ = true;
      quit();
      break;
    case Cmd::Exit1: case Cmd::Exit2: case Cmd::Exit3: case Cmd::Exit4: case Cmd::Exit5:
      exitKey(curCode_);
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
  long used = t_.linesUsed() + (wrap_ ? wrapBufSize_ + 17 : 0);
  if (freeK_ - used / 1024 < 2) message("MEMORY TOO LOW!!!");
}

void Editor::typeChar(char c) {
  if (readOnly_ || c == 27) return;
  std::string& L = t_.at(cl_);
  int len = int(L.size());
  bool overMark = cc_ < len && L[size_t(cc_)] == PARA_MARK;
  if (cc_ >= len || (!insert_ && c != PARA_MARK && !overMark)) {
    if (cc_ >= len) {
      L.resize(size_t(cc_), ' ');
      L.push_back(c);
    } else {
      L[size_t(cc_)] = c;
    }
  } else {
    if (len >= t_.maxLen) return;  // a full line takes nothing more
    L.insert(size_t(cc_), 1, c);
  }
  if (cc_ < t_.maxLen - 1) ++cc_;
  changed();
  last_ = (c != PARA_MARK && !overMark) ? Last::Typing : Last::Other;
  if (need_ == Need::None) need_ = Need::Line;
}

void Editor::backspace() {
  if (cc_ == 0) {
    if (cl_ == 0) return;
    if (cl_ == top_) --top_;
    --cl_;
    std::string& L = t_.at(cl_);
    if (L.empty()) {  // an empty line above: it goes
      t_.lines.erase(t_.lines.begin() + cl_);
    } else if (wrap_) {
      cc_ = int(L.size()) - 1;
      L.erase(size_t(cc_), 1);
    } else {
      cc_ = int(L.size());
      L += t_.at(cl_ + 1);
      t_.lines.erase(t_.lines.begin() + cl_ + 1);
    }
    changed();
    need_ = Need::All;
    return;
  }
  std::string& L = t_.at(cl_);
  if (cc_ > int(L.size())) {
    --cc_;
    return;
  }
  L.erase(size_t(cc_ - 1), 1);
  --cc_;
  changed();
  if (need_ == Need::None) need_ = Need::Line;
}

void Editor::deleteChar() {
  std::string& L = t_.at(cl_);
  if (cc_ < int(L.size())) {
    L.erase(size_t(cc_), 1);
    changed();
    if (need_ == Need::None) need_ = Need::Line;
  } else if (!wrap_) {
    joinLine();
  }
}

void Editor::deleteLine() {
  if (t_.count() <= 1) return;
  t_.lines.erase(t_.lines.begin() + cl_);
  auto up = [&](int& l) { if (l > cl_) --l; };
  if (lineBlock()) { up(lbFirst_); up(lbLast_); }
  if (charBlock()) { up(cbStart_.line); up(cbEnd_.line); }
  if (cl_ >= t_.count()) {
    cl_ = t_.count() - 1;
    cc_ = 0;
  }
  changed();
  need_ = Need::All;
}

void Editor::deleteToEol() {
  std::string& L = t_.at(cl_);
  if (cc_ >= int(L.size())) return;
  L.resize(size_t(cc_));
  changed();
  if (need_ == Need::None) need_ = Need::Line;
}

// The three line commands below only act without word wrap.
void Editor::insertLine() {
  if (wrap_ || t_.count() >= t_.maxLines) return;
  t_.lines.insert(t_.lines.begin() + cl_, std::string());
  changed();
  need_ = Need::All;
}

void Editor::splitLine() {
  if (wrap_ || t_.count() >= t_.maxLines) return;
  std::string& L = t_.at(cl_);
  std::string rest = cc_ < int(L.size()) ? L.substr(size_t(cc_)) : std::string();
  if (cc_ < int(L.size())) L.resize(size_t(cc_));
  t_.lines.insert(t_.lines.begin() + cl_ + 1, std::move(rest));
  changed();
  need_ = Need::All;
}

void Editor::joinLine() {
  if (wrap_ || cl_ + 1 >= t_.count()) return;
  std::string& L = t_.at(cl_);
  if (int(L.size() + t_.at(cl_ + 1).size()) > t_.maxLen) return;
  L += t_.at(cl_ + 1);
  t_.lines.erase(t_.lines.begin() + cl_ + 1);
  changed();
  need_ = Need::All;
}

// ---------------------------------------------------------------- moving

void Editor::moveUp() {
  if (cl_ == 0) return;
  if (cl_ == top_) --top_;
  else last_ = Last::SmallMove;
  --cl_;
  if (last_ != Last::SmallMove) need_ = Need::All;
}

void Editor::moveDown() {
  if (cl_ >= t_.count() - 1) return;
  if (cl_ - top_ == H_ - 1) ++top_;
  else last_ = Last::SmallMove;
  ++cl_;
  if (last_ != Last::SmallMove) need_ = Need::All;
}

void Editor::moveLeft() {
  if (cc_ > 0) {
    --cc_;
    last_ = Last::SmallMove;
    return;
  }
  if (!wrap_ || cl_ == 0) return;
  if (cl_ == top_) --top_;
  else last_ = Last::SmallMove;
  --cl_;
  cc_ = std::max(t_.len(cl_) - 1, 0);
}

void Editor::moveRight() {
  int next = cc_ + 1;
  if (wrap_ && next >= t_.len(cl_) && cl_ + 1 < t_.count()) {
    if (cl_ - top_ == H_ - 1) ++top_;
    else last_ = Last::SmallMove;
    ++cl_;
    cc_ = 0;
    return;
  }
  if (next <= t_.maxLen - 1) {
    cc_ = next;
    last_ = Last::SmallMove;
  }
}

void Editor::lineEnd() {
  int len = t_.len(cl_);
  if (len == 0) return;
  cc_ = wrap_ ? len - 1 : std::min(len, t_.maxLen - 1);
}

void Editor::clampColumn() { cc_ = std::min(cc_, t_.len(cl_)); }

void Editor::pageUp() {
  int step = H_ - 1;
  if (t_.count() > H_) {
    if (top_ - step < 0) {
      top_ = 0;
      cl_ = 0;
    } else {
      top_ -= step;
      cl_ -= step;
    }
  } else {
    cl_ = 0;
  }
  clampColumn();
  need_ = Need::All;
}

void Editor::pageDown() {
  int step = H_ - 1, n = t_.count();
  if (n > H_) {
    int lastTop = n - H_;
    if (top_ + step > lastTop) {
      top_ = lastTop;
      cl_ = n - 1;
    } else {
      top_ += step;
      cl_ += step;
    }
  } else {
    cl_ = n - 1;
  }
  clampColumn();
  need_ = Need::All;
}

void Editor::nextWord() {
  int n = t_.count();
  const std::string& L = t_.at(cl_);
  for (int p = cc_ + 1; p < int(L.size()); ++p)
    if (p > 0 && !isBlank(L[size_t(p)]) && isBlank(L[size_t(p - 1)])) {
      cc_ = p;
      return;
    }
  for (int l = cl_ + 1; l < n; ++l) {
    const std::string& M = t_.at(l);
    for (int p = 0; p < int(M.size()); ++p)
      if (!isBlank(M[size_t(p)]) && (p == 0 || isBlank(M[size_t(p - 1)]))) {
        cl_ = l;
        cc_ = p;
        if (cl_ >= top_ + H_) need_ = Need::All;
        return;
      }
  }
  if (cl_ != n - 1) {
    cl_ = n - 1;
    cc_ = 0;
  }
}

void Editor::prevWord() {
  auto wordStart = [&](const std::string& L, int p) {
    return !isBlank(L[size_t(p)]) && (p == 0 || isBlank(L[size_t(p - 1)]));
  };
  const std::string& L = t_.at(cl_);
  for (int p = std::min(cc_, int(L.size())) - 1; p >= 0; --p)
    if (wordStart(L, p)) {
      cc_ = p;
      return;
    }
  for (int l = cl_ - 1; l >= 0; --l) {
    const std::string& M = t_.at(l);
    for (int p = int(M.size()) - 1; p >= 0; --p)
      if (wordStart(M, p)) {
        cl_ = l;
        cc_ = p;
        return;
      }
  }
  cl_ = 0;
  cc_ = 0;
}

void Editor::tab(bool back) {
  if (back) {
    int p = cc_ - 1;
    while (p >= 0 && p % 4 != 3) --p;
    cc_ = std::max(p, 0);
  } else {
    int p = cc_ + 1;
    while (p % 4 != 3) ++p;
    cc_ = std::min(p, t_.maxLen - 1);
  }
}

// ---------------------------------------------------------------- leaving

void Editor::memoryInfo() {
  long usedK = (t_.linesUsed() + (wrap_ ? wrapBufSize_ + 17 : 0)) / 1024;
  clearStatusRow();
  writeAt(1,
          "Memory used for text: " + std::to_string(usedK) + " K bytes, memory available: " +
              std::to_string(freeK_ - usedK) + " K bytes.",
          aPrompt_);
  host_.present();
  host_.readKey();
  drawStatus();
}

void Editor::save() {
  // Lines longer than a slot (tabs expanded on loading, lines no re-wrap has
  // reached yet) are wrapped before they are written, so that no slot cuts
  // text off.  A line one longer that ends in its breaking blank loses only
  // that blank, which loading gives back.
  if (wrap_) {
    for (const std::string& l : t_.lines) {
      int len = int(l.size());
      if (len > width_ && !(len == width_ + 1 && l.back() == ' ')) {
        rewrapAll();
        break;
      }
    }
  }
  t_.save(buf_, saveLimit_, width_);
  modified_ = false;
  drawStatus();
}

void Editor::quit() {
  if (modified_ && EP.ASKSAVE == 1) {
    static const std::string q = "Do You Wish to Save the Modifications?(Y/N): ";
    for (;;) {
      clearStatusRow();
      writeAt(1, q, aPrompt_);
      char a = ask(int(q.size()), 'Y');
      if (a == 0) {  // Esc: go on editing
        drawStatus();
        return;
      }
      if (a == 'Y') {
        save();
        saved_ = true;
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
