// One run of the editor: the window, the cursor, the key dispatch, the
// drawing and the commands over the row model (text.h).  EDITMEMO builds one
// and runs it; tests and benchmarks may drive it key by key.
//
// The code by room: editor.cpp (starting, the main loop, ending), draw.cpp
// (the frame composed and written, the status line), commands.cpp (key
// dispatch), editing.cpp (the editing and moving commands), wrap.cpp (word
// wrap), find.cpp (prompts, find and change), blocks.cpp.  The row model
// (text.h) never touches the screen.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/editparms.h"
#include "editor/edkeys.h"
#include "editor/text.h"
#include "editor/undo.h"

namespace kivo::memo3 {

// What the module keeps from one command and one run to the next while the
// program runs: the find and change strings and answers, the copy of the
// screen taken by a fresh start and put back by the run that ends it, and
// whether the runs of such a chain have saved changes into the buffer that
// the caller has not been told to take.
struct ModuleState {
  std::string findText;
  char findCase = 'Y';
  char findDir = 'A';
  std::string changeFrom, changeTo;
  char changeOpt = 'A';
  std::optional<std::vector<Cell>> screenCopy;
  bool unsaved = false;
  // The undo history of a run left with an exit key, and the lines it
  // left: the next run takes it up when it loads the same lines.
  UndoHistory undo;
  std::vector<std::string> undoLines;
  bool insertMode = true;  // the mode a run left with an exit key was in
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
  const Text& text() const { return text_; }
  Pos cursor() const { return {curLine_, curCol_}; }
  int topLine() const { return topLine_; }
  int offset() const { return leftCol_; }
  bool modified() const { return modified_; }
  const UndoHistory& history() const { return undo_; }
  // The block marks as they stand: a line block's first and last line in
  // marking order (-1: none), a character block's start and end (line -1:
  // none), and whether either is still being marked.
  struct Marks {
    int lineFirst, lineLast;
    Pos charStart, charEnd;
    bool marking;
  };
  Marks marks() const {
    return {lineBlockFirst_, lineBlockLast_, charBlockStart_, charBlockEnd_, markingLines_ || markingChars_};
  }

 private:
  // What the last key did, for the re-wrap's exception: typing a
  // character, a move by one line or column without scrolling, or anything.
  // History: an undo or redo, which puts back lines as they were.
  enum class Last { Other, Typing, SmallMove, History };
  // How much of the window the next drawing redraws.
  enum class Need { None, Line, All };
  // The text, cursor and marks before the current key, to refuse its change.
  struct Snapshot {
    std::vector<std::string> lines;
    Pos cursor;
    int topLine;
    bool modified;
    int lineBlockFirst, lineBlockLast;
    bool markingLines;
    Pos charBlockStart, charBlockEnd;
    bool markingChars;
  };

  // ---- starting and ending (editor.cpp) ----
  bool checkWindow();
  void placeCursor();
  void finish(bool restoreScreen);
  void fail(const std::string& message);

  // ---- drawing (draw.cpp): the text is read, never changed ----
  uint8_t cellAttr(int line, int col) const;
  void composeRow(int row);
  void drawAll();
  void drawCursorRow();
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

  // ---- key dispatch and the commands that leave (commands.cpp) ----
  void dispatch(const EdKey& k);
  void exec(Cmd c);
  // What follows every command: re-wrap, scroll and draw.
  void afterCommand();
  void memoryInfo();
  void quit();
  // Writes the text into the caller's buffer.  Refused, with the reason
  // shown and nothing written, when the text has more lines than
  // EP.MAXLINES or a line longer than a slot: a save never cuts text.
  bool save();
  // Saves and sets the saved flag: the caller takes the text.
  bool saveForCaller();
  void exitKey(int code);

  // ---- editing and moving (editing.cpp) ----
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
  void changed();
  void checkMemory();
  // Pasted text at the cursor (paste.cpp).
  void pasteText(const PastedText& p);

  // ---- undo and redo (commands.cpp) ----
  // The current key's change, if it made one, into the history.
  void recordChange();
  void undoChange(bool redo);

  // ---- word wrap and refusing a change (wrap.cpp) ----
  bool needsRewrap() const;
  // The loaded text wrapped as a whole, however many lines it then needs:
  // nothing loaded is cut.
  void wrapLoaded();
  // The lines the text needs in the buffer (an empty line at its end holds
  // nothing), and what to say when they are more than EP.MAXLINES.
  int linesNeeded() const;
  std::string overflowText() const;
  // A change refused for the line limit: the message stays until the next
  // change (heldMessage_).
  void refuseForLines(const std::string& text);
  // After each key: a refusal's message shown again until a change, and the
  // overflow of a text that needs more lines than it may have, until it fits.
  void holdMessages();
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
  // The string a command works on, asked on a cleared status row with the
  // command's escape hint at 49 and the label at 1, the field right after
  // the label starting with kept.  The answer replaces kept and stays shown;
  // false, with the status row back, for Esc or an empty answer.
  bool askString(const std::string& hint, const std::string& label, std::string& kept);
  enum class Dir { All, Forward, Backward, Range };
  bool search(const std::string& s, Dir d, bool ignoreCase, bool show);
  void showMatch(int line, int col, int len);
  void moveTo(int line, int col);
  void find();
  void change(bool askEach);
  void replaceAt(int line, int col, int fromLen, const std::string& to);

  // ---- blocks (blocks.cpp) ----
  bool blockFlag() const;
  bool lineBlock() const { return lineBlockFirst_ >= 0; }
  bool charBlock() const { return charBlockStart_.line >= 0; }
  void clearMarks();
  void orderMarks();
  // The block key of one kind: the first press starts a block at the
  // cursor that follows it, the second ends the marking, the third clears
  // the block.  Nothing while a block of the other kind stands.
  void markBlock(bool otherKind, bool marked, bool& marking, const std::function<void()>& startAtCursor);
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
  char* buffer_;  // the caller's text buffer, slots of slotWidth_ bytes
  EditorHost& host_;
  Screen& screen_;
  CommandTable commands_;
  Text text_;
  bool wrap_ = true, readOnly_ = false;
  int winCols_ = 0, winRows_ = 0;  // window width and height
  int winRow_ = 0, winCol_ = 0;    // the window's top-left cell on the screen (from 1)
  int slotWidth_ = 0;              // bytes per line in the caller's buffer (EP.WIDTH)
  int statusRow_ = 25;             // screen row of the status line and messages
  bool hasStatusLine_ = true;      // false: the row is the caller's, given back after messages
  uint8_t textAttr_ = 0, messageAttr_ = 0, statusAttr_ = 0, blockAttr_ = 0, promptAttr_ = 0;
  long freeK_ = 0;        // FREE_K: free memory in kilobytes at the start
  long wrapBufSize_ = 0;  // bytes of WRAP_BUF, counted in the memory in use
  long saveLimit_ = 0;    // bytes of the buffer that saving rewrites
  int lineLimit_ = 1;     // EP.MAXLINES
  std::string heldMessage_;  // a line-limit refusal, shown until the next change
  bool refusedNow_ = false;  // the current key's change was refused
  std::vector<Cell> windowBuf_;   // WINDOW_BUF: the window composed before it is copied
  std::vector<Cell> statusCopy_;  // the caller's status row, without a status line of our own

  int curLine_ = 0, curCol_ = 0;  // the cursor in the text, from 0
  int topLine_ = 0;               // the line shown in the window's first row
  int leftCol_ = 0;               // the first column shown (the horizontal offset)
  bool modified_ = false;
  bool insertMode_ = true;        // false: replace mode
  bool messageShown_ = false;     // the status row shows a message until the next key
  bool saved_ = false;            // EP.SAVED at the end of the run
  bool unsaved_ = false;          // changes saved into the buffer (Shift-F3, an exit key) but
                                  // not handed back with EP.SAVED: leaving asks about them
  bool ended_ = false, started_ = false;
  bool freshStart_ = false;       // this run took the copy of the screen
  bool keyChanged_ = false;       // the current key changed the text
  int exitKey_ = 0;               // EP.EXITKEY at the end of the run
  int keyCode_ = 0;               // editor code of the key whose command runs
  Last lastAction_ = Last::Other;
  UndoHistory undo_;
  char typed_ = 0;          // the character the current key typed, 0 for none
  bool startsWord_ = false; // ... a non-blank after a blank or at a line's start
  Need redraw_ = Need::None;
  std::optional<Snapshot> snapshot_;

  // Blocks: line block first/last line in marking order (-1: none); a
  // character block's start and end positions.
  int lineBlockFirst_ = -1, lineBlockLast_ = -1;
  bool markingLines_ = false;
  Pos charBlockStart_, charBlockEnd_;
  bool markingChars_ = false;

  // Text shown in the prompt attribute until the next key (a match, a
  // replacement).
  Pos highlight_;
  int highlightLen_ = 0;

  // Range of a change limited to a line block.
  int rangeFirst_ = 0, rangeLast_ = 0;
  bool rangeStarted_ = false;
};

}  // namespace kivo::memo3
