// Shared helpers of the editor tests: the letter library's parameter block,
// buffers written in a short notation ('#' is the paragraph mark), and a host
// over a Screen and a headless terminal.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editparms.h"
#include "library/edit_memo.h"
#include "runtime/base/keys.h"
#include "runtime/term/headless.h"

namespace kivo::test {

class TestHost : public EditorHost {
 public:
  Screen scr;
  HeadlessTerminal term;
  std::vector<std::string> helpTopics;
  long freeK = 400;
  Screen& screen() override { return scr; }
  int readKey() override { return term.readKey(-1); }
  PastedText takePaste() override { return term.takePaste(); }
  void present() override { term.present(scr); }
  void help(const std::string& topic) override { helpTopics.push_back(topic); }
  long freeKilobytes() override { return freeK; }
};

// The block as the letter library fills it for a letter of 40 lines of 66.
inline EDITPARMS letterParms() {
  EDITPARMS ep;
  startEditParms(ep);
  ep.SIZE = 2640;
  ep.MAXLINES = 40;
  ep.WIDTH = 66;
  ep.ROW = 4;
  ep.COL = 7;
  ep.ROWS = 20;
  ep.COLS = 66;
  ep.TEXTFG = 0;
  ep.TEXTBG = 7;
  ep.TITLE = "F1 Help ";
  ep.WRAP = 1;
  ep.CURCOL = 1;
  ep.CURLINE = 1;
  return ep;
}

// '#' in the notation stands for the paragraph mark.
inline std::string marks(std::string s) {
  for (char& c : s)
    if (c == '#') c = char(255);
  return s;
}
inline std::string unmarks(std::string s) {
  for (char& c : s)
    if (c == char(255)) c = '#';
  return s;
}

// A buffer of `slots` slots of `width` bytes holding the given lines.
inline std::string buffer(const std::vector<std::string>& lines, int slots = 40, int width = 66) {
  std::string b(size_t(slots * width), ' ');
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = marks(lines[i]);
    b.replace(i * size_t(width), std::min(l.size(), size_t(width)), l.substr(0, size_t(width)));
  }
  return b;
}

// The slots of a buffer without their trailing blanks, up to the last one
// that holds anything.
inline std::vector<std::string> slotsOf(const std::string& b, int width = 66) {
  std::vector<std::string> out;
  for (size_t p = 0; p < b.size(); p += size_t(width)) {
    std::string s = b.substr(p, size_t(width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out.push_back(unmarks(s));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// The words of a text: what lies between blanks and paragraph marks (byte
// 255 or '#' in the notation).
inline std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == char(255) || c == '#') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Lines one after the other, as one run of characters.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l;
  return s;
}

// Lines as they show: an empty line at the text's end is no line.
inline std::vector<std::string> shown(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline std::vector<std::string> linesOf(const memo3::Text& t) {
  std::vector<std::string> out;
  for (const std::string& l : t.lines) out.push_back(unmarks(l));
  return out;
}

// Keys in a short script: printable characters stand for themselves, and
// these stand for keys: {E} Enter, {X} Esc, {B} Backspace, {D} Del, {T} Tab,
// {t} Shift-Tab, {U} Up, {N} Down, {L} Left, {R} Right, {H} Home, {Z} End,
// {P} PgUp, {Q} PgDn, {<} Ctrl-Left, {>} Ctrl-Right, {S} Ctrl-Enter,
// {K} Ctrl-End, {k} Ctrl-Home, {I} Ins, {F1}..{F9}, {s3} Shift-F3,
// {s6} Shift-F6, {s7} Shift-F7, {a1} Alt-1, {aC} {aD} {aM} Alt-C/D/M,
// {^P} Ctrl-PgUp, {^N} Ctrl-PgDn, {^Z} Ctrl-Z, {^Y} Ctrl-Y.
std::vector<int> script(const std::string& s);

struct Session {
  TestHost host;
  EDITPARMS ep = letterParms();
  std::string buf;

  explicit Session(const std::vector<std::string>& slots) : buf(buffer(slots)) {}
  // The whole run through EDITMEMO; the script must end it.
  void editmemo(const std::string& keys) {
    for (int k : script(keys)) host.term.key(k);
    EDITMEMO(ep, buf.data(), host);
    EXPECT_EQ(host.term.pending(), 0u) << "keys left over";
  }
};

// An editor driven key by key, to look at its state between keys.
struct Live {
  TestHost host;
  EDITPARMS ep = letterParms();
  std::string buf;
  std::unique_ptr<memo3::Editor> ed;

  explicit Live(const std::vector<std::string>& slots, int maxLines = 40) : buf(buffer(slots)) {
    ep.MAXLINES = int16_t(maxLines);
  }
  void start() {
    memo3::moduleState() = memo3::ModuleState{};
    ed = std::make_unique<memo3::Editor>(ep, buf.data(), host);
    ASSERT_TRUE(ed->begin());
  }
  void keys(const std::string& k) {
    if (!ed) start();
    for (int c : script(k)) host.term.key(c);
    while (!ed->ended() && host.term.pending() > 0) ed->key(host.readKey());
  }
  std::vector<std::string> lines() const { return linesOf(ed->text()); }
  memo3::Pos cur() const { return ed->cursor(); }
};



}  // namespace kivo::test
