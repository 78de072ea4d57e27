// One run of the editor: the window, the cursor, the key dispatch, the
// drawing and the commands over the row model (text.h).  EDITMEMO builds one
// and runs it; tests and benchmarks may drive it key by key.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "editor/editparms.h"
#include "editor/edkeys.h"
#include "editor/text.h"

namespace kivo::memo3 {

// What the module keeps from one command and one run to the next while the
// program runs: the find and change strings and answers, and the copy of the
// screen taken by a fresh start and put back by the run that ends it.
struct ModuleState {
  std::string findText;
  char findCase = 'Y';
  char findDir = 'A';
  std::string changeFrom, changeTo;
  char changeOpt = 'A';
  std::optional<std::vector<Cell>> screenCopy;
};
ModuleState& moduleState();

class Editor {
 public:
  Editor(EDITPARMS& EP, char* buffer, EditorHost& host);
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // The whole run: start, the main loop, the end.
  void run();
  // Starting: checks, loading, the first drawing.  False when the run ended
  // already (error or failure).
  bool begin();
  // One key of the main loop (a KEYCODE() code).  False when the run ended.
  bool key(int keycode);
  bool ended() const { return ended_; }

  // For tests and benchmarks.
  const Text& text() const { return t_; }
  Pos cursor() const { return {cl_, cc_}; }
  int topLine() const { return top_; }
  int offset() const { return hoff_; }
  bool modified() const { return modified_; }

 private:
  enum class Last { Other, Typing, SmallMove };
  enum class Need { None, Line, All };
  struct Snapshot {
    std::vector<std::string> lines;
    int cl, cc, top;
    bool modified;
    int lbFirst, lbLast;
    bool lbMarking;
    Pos cbStart, cbEnd;
    bool cbMarking;
  };

  // ---- starting and ending (editor.cpp) ----
  bool checkWindow();
  void placeCursor();
  void finish(bool restoreScreen);
  void fail(const std::string& message);

  // ---- drawing ----
  uint8_t cellAttr(int line, int col) const;
  void composeRow(int row);
  void drawAll();
  void drawCursorRow();
  void afterCommand();
  void placeScreenCursor();
  void setCursorShape();
  void drawStatus();
  void clearStatusRow();  // the whole row in the message attribute
  void restoreStatusRow();
  void message(const std::string& text);
  void writeAt(int col, const std::string& text, uint8_t attr);  // on the status row
  void adjustOffset();
  void scrollToCursor();
  void centreOn(int line);

  // ---- commands (editor.cpp) ----
  void dispatch(const EdKey& k);
  void exec(Cmd c);
  void typeChar(char c);
  void backspace();
  void deleteChar();
  void deleteLine();
  void deleteToEol();
  void insertLine();
  void splitLine();
  void joinLine();
  void moveUp();
  void moveDown();
  void moveLeft();
  void moveRight();
  void lineEnd();
  void pageUp();
  void pageDown();
  void nextWord();
  void prevWord();
  void tab(bool back);
  void clampColumn();
  void memoryInfo();
  void quit();
  void save();
  void exitKey(int code);
  void changed();
  void checkMemory();

  // ---- word wrap ----
  bool needsRewrap() const;
  // Re-wraps from line `from` (Text::rewrap) and moves the cursor with its
  // character.  False, with nothing changed, when the result would have
  // more lines than EP.MAXLINES.
  bool rewrap(int from, long limit);
  void rewrapWindow();
  // All of the text from its first line; false (nothing changed) when it
  // would pass EP.MAXLINES.
  bool rewrapAll();
  // The change of the current command is refused: the text as it was.
  void takeSnapshot();
  void restoreSnapshot();
  // After commands that may lengthen lines far beyond the window: re-wrap
  // all of the text now; refused (text restored, message shown) when it
  // would pass EP.MAXLINES.
  bool rewrapAllOrRefuse(const std::string& refusal);

  // ---- prompts, find and change (find.cpp) ----
  // Reads a field of n characters at col on the status row, starting with
  // value.  False for Esc.
  bool prompt(int col, int n, std::string& value);
  // A one-character answer in upper case; 0 for Esc.
  char ask(int col, char def);
  enum class Dir { All, Forward, Backward, Range };
  bool search(const std::string& s, Dir d, bool ignoreCase, bool show);
  void showMatch(int line, int col, int len);
  void moveTo(int line, int col);
  void find();
  void change(bool askEach);
  void replaceAt(int line, int col, int fromLen, const std::string& to);

  // ---- blocks (blocks.cpp) ----
  bool blockFlag() const;
  bool lineBlock() const { return lbFirst_ >= 0; }
  bool charBlock() const { return cbStart_.line >= 0; }
  void clearMarks();
  void orderMarks();
  void markLines();
  void markChars();
  void deleteBlock();
  void copyBlock(bool move);
  void copyLineBlock(bool move);
  void copyCharBlock(bool move);
  // Removes the characters from s to e (inclusive) and returns where a
  // position p lies afterwards.
  void removeChars(Pos s, Pos e, Pos* track);

  EDITPARMS& EP;
  char* buf_;
  EditorHost& host_;
  Screen& scr_;
  CommandTable cmds_;
  Text t_;
  bool wrap_ = true, readOnly_ = false;
  int W_ = 0, H_ = 0, row0_ = 0, col0_ = 0;  // window size and screen position (from 1)
  int width_ = 0;                              // slot width of the buffer
  int statRow_ = 25;
  bool statusLine_ = true;
  uint8_t aText_ = 0, aMsg_ = 0, aStat_ = 0, aBlock_ = 0, aPrompt_ = 0;
  long freeK_ = 0;
  long wrapBufSize_ = 0;
  long saveLimit_ = 0;  // bytes of the buffer that saving rewrites
  std::vector<Cell> windowBuf_;
  std::vector<Cell> statusCopy_;

  int cl_ = 0, cc_ = 0, top_ = 0, hoff_ = 0;
  bool modified_ = false, insert_ = true, messageShown_ = false, saved_ = false;
  bool ended_ = false, started_ = false, freshStart_ = false;
  bool keyChanged_ = false;  // the current key changed the text
  int exitKey_ = 0;
  int curCode_ = 0;  // editor code of the key whose command runs
  Last last_ = Last::Other;
  Need need_ = Need::None;
  std::optional<Snapshot> snap_;

  // Blocks: line block first/last line in marking order (-1: none); a
  // character block's start and end positions.
  int lbFirst_ = -1, lbLast_ = -1;
  bool lbMarking_ = false;
  Pos cbStart_, cbEnd_;
  bool cbMarking_ = false;

  // Text shown in the prompt attribute until the next key (a match, a
  // replacement).
  Pos hl_;
  int hlLen_ = 0;

  // Range of a change limited to a line block.
  int rangeFirst_ = 0, rangeLast_ = 0;
  bool rangeStarted_ = false;
};

}  // namespace kivo::memo3
