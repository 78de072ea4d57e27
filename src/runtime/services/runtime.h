// The run time of one program: the screen, the terminal, keys (KEYCODE,
// KEYBOARD, ASK, ALERT), the idle procedure, help, STOP, RUN and BEEP.
//
// A program has exactly one Runtime; its procedures reach it through their
// program's context.  Screens and windows (runtime/accept/window.h) draw on
// rt.screen() and read keys through it.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/term/terminal.h"

namespace kivo {

class Window;

// Thrown when the user ends the program at a STOP (Esc) or after a halting
// error; the program's main catches it (see runProgram) and ends cleanly.
struct ProgramEnd : std::runtime_error {
  ProgramEnd() : std::runtime_error("program ended by the user") {}
};

class Runtime {
 public:
  explicit Runtime(Terminal& term);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Screen& screen() { return screen_; }
  Terminal& terminal() { return term_; }
  // Bring the terminal up to date with the screen.
  void present();
  // The same, unless the terminal was brought up to date less than 50 ms
  // ago: for work that redraws a counter far more often than a terminal can
  // show it (a progress window calls it after every step).
  void presentThrottled();

  // ---- colours and drawing on the whole screen (positions from 1) ----
  void SETHUE(int fg, int bg) { screen_.setHue(fg, bg); }
  // SETHUE(): back to the defaults — the colours of the innermost open
  // screen or window, or white on black when none is open.
  void SETHUE();
  void BLANK() { screen_.blankAll(); }
  void BLANK(int row, int col, int rows, int cols) { screen_.blank(row, col, rows, cols); }
  void SHOW(int row, int col, std::string_view text) { screen_.show(row, col, text); }
  void paint(int row, int col, int rows, int cols, uint8_t attr) { screen_.paint(row, col, rows, cols, attr); }
  // SCROLL a rectangle by n rows (n > 0 up, n < 0 down).
  void SCROLL(int row, int col, int rows, int cols, int n) { screen_.scroll(row, col, rows, cols, n); }
  void SETCURSOR(int row, int col) { screen_.setCursor(row, col); screen_.setCursorShape(CursorShape::Underline); }
  void SETCURSOR() { screen_.hideCursor(); }
  void setCursorShape(CursorShape shape) { screen_.setCursorShape(shape); }
  void BEEP() { screen_.beep(); }

  // ---- keys ----
  // The last key read; stays until another key is read.
  int KEYCODE() const { return keycode_; }
  void setKeycode(int k) { keycode_ = k; }
  // How many keys have become KEYCODE() so far: a caller can tell whether a
  // procedure it called read any key at all.
  uint64_t keysRead() const { return keysRead_; }
  // The next waiting key without taking it; 0 when none waits.
  int KEYBOARD();
  // Keeps the screen as it is until `seconds` have passed since `since`
  // (a time of clock()) or a key waits; the key is not taken.
  void holdUntilKey(double since, double seconds);
  double clock() { return term_.now(); }
  // Waits for any key (the idle procedure runs meanwhile); it becomes KEYCODE().
  int ASK();
  // Reads one key for the engine: presents the screen, waits (running the
  // idle procedure), sets KEYCODE() and returns the key.
  int readKey();
  // Waits for a key without touching KEYCODE() (STOP, help and other
  // messages of the run time itself).
  int readKeyQuiet();
  // The same for a reader that takes a paste whole (the text editor): a
  // paste is key::Paste with its text in *paste.  Every other reader gets
  // a paste as the keys that type it (a line end as Enter, a tab as Tab);
  // a character the files cannot hold rings the bell.
  int readKeyQuiet(PastedText* paste);

  // ALERT(first, last): keys in these ranges end ACCEPT at once (up to 16
  // ranges).  ALERT() clears them.
  void ALERT(int first, int last);
  void ALERT(int key) { ALERT(key, key); }
  void ALERT() { alerts_.clear(); }
  bool alerted(int key) const;

  // ---- the idle procedure: called every `seconds` while a key is awaited ----
  void setIdle(std::function<void()> proc, double seconds);
  void clearIdle() { setIdle(nullptr, 0); }

  // ---- help ----
  // HELP(file): names the help file.  Looked for in the current directory,
  // then in the folder of the running program.
  void HELP(const std::string& file) { helpFile_ = file; }
  const std::string& helpFile() const { return helpFile_; }
  // Shows the help window for a topic: the first of the names given that the
  // file has.  When names were given and the file has none of them, the
  // notice "No help for this topic can be found"; when no name was given,
  // the default topic.  "Help file cannot be found" when the named file is
  // missing, "No help is available" when none was named (or it has no
  // default topic).
  void showHelp(const std::vector<std::string>& topics);

  // ---- STOP, halting errors, RUN ----
  // Shows the message with "Press Esc to quit program, Enter to continue".
  // Enter returns; Esc throws ProgramEnd.
  void STOP(const std::string& message);
  // The same with a second line under the message that says more (what to
  // do about it); a line too long for the screen is wrapped at its blanks.
  void STOP(const std::string& message, const std::string& detail);
  // Shows a halting error (statement and text) and throws ProgramEnd.
  [[noreturn]] void halt(const std::string& statement, const std::string& text);
  // Runs a program and waits for it to end.  The program is looked for in
  // the running program's own folder (ignoring case), then on PATH, and is
  // executed directly (no shell).  The terminal is handed back around it and
  // the screen redrawn afterwards.  When it cannot be started ERROR() is set.
  // Returns the program's exit status, or -1 when it could not be started.
  int RUN(const std::string& command);

  // ---- windows (maintained by Window) ----
  void pushWindow(Window* w) { windows_.push_back(w); }
  void popWindow(Window* w);
  // The window whose ACCEPT runs now (innermost), for help.
  Window* activeWindow() const { return active_; }
  // The help name of the innermost open window that has one (empty when
  // none has): the screen a window without help of its own stands over.
  std::string openScreenHelp() const;
  void setActiveWindow(Window* w) { active_ = w; }

 private:
  int waitKey(PastedText* paste = nullptr);
  int waitTerminalKey();  // 0 when typed_ has keys
  Screen screen_;
  std::deque<int> typed_;  // the keys of a paste given to a reader that types it
  Terminal& term_;
  int keycode_ = 0;
  uint64_t keysRead_ = 0;
  std::vector<std::pair<int, int>> alerts_;
  std::function<void()> idle_;
  double idleInterval_ = 0, idleLast_ = 0;
  double presented_ = -1;  // when present() last ran (the terminal's clock)
  bool inIdle_ = false;
  std::string helpFile_;
  std::vector<Window*> windows_;
  Window* active_ = nullptr;
};

// Runs a program's main procedure: a ProgramEnd (Esc at a STOP) ends it
// quietly; a Halt from the store is shown like STOP and then ends it.
// Returns the process exit status: 0 when the main procedure returns, 1
// when the program ended at a STOP or a halting error.
int runProgram(Runtime& rt, const std::function<void()>& mainProc);

// The error code RUN sets when the program cannot be started.
enum : int { kCannotRun = 101 };  // "PROGRAM CANNOT BE STARTED: NAME"

}  // namespace kivo
