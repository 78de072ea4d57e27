// The real terminal: a tty in raw mode on the alternate screen, drawn by
// TtyRenderer and read through KeyDecoder.
//
// While the program owns the terminal it switches on the keyboard protocols
// that make Ctrl-Enter, Ctrl-Esc, Shift-Enter and Ctrl-Backspace real keys
// (kitty's "disambiguate" mode and xterm's modifyOtherKeys); terminals that
// know neither ignore the requests.  The terminal is always given back as it
// was: when the object goes, at exit(), on SIGTERM, SIGHUP, SIGINT and
// SIGQUIT (given back, then the signal ends the program), on a crash signal
// (given back with a prepared reset string, then the signal is raised again),
// on SIGTSTP (given back while stopped, taken again on SIGCONT) and around
// suspend()/resume().
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <termios.h>
#include <utility>

#include "runtime/term/keydecode.h"
#include "runtime/term/terminal.h"
#include "runtime/term/ttyrender.h"

namespace kivo {

struct TtyOptions {
  int inFd = 0, outFd = 1;
  TtyCaps caps;
  // A fixed terminal size; 0 asks the terminal (and follows SIGWINCH).
  int rows = 0, cols = 0;
  // Take the terminal: raw mode, alternate screen, keyboard protocols and
  // the signal handlers.  Off for tests that drive pipes.
  bool takeTerminal = true;

  // UTF-8 output when the locale the environment names uses UTF-8 (the C
  // library's answer, setlocale and nl_langinfo(CODESET)); typed UTF-8 is
  // read as such either way.  Truecolor from COLORTERM ("truecolor" or "24bit").
  static TtyOptions fromEnvironment();
};

class TtyTerminal : public Terminal {
 public:
  explicit TtyTerminal(const TtyOptions& opt);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  void present(const Screen& s) override;
  // Input that ends (the terminal went away) ends a program that owns the
  // terminal as a hang-up would; with takeTerminal off it throws ScriptEnded.
  int readKey(int timeoutMs) override;
  int peekKey() override;
  bool waitInput(int timeoutMs) override;
  PastedText takePaste() override { return std::exchange(lastPaste_, PastedText{}); }
  double now() override;
  void suspend() override;
  void resume() override;

  // The terminal's size as last learnt (rows, cols).
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // A new size, as after a SIGWINCH: the last frame is drawn again for it.
  void resize(int rows, int cols);

  // The bytes that take the terminal and the ones that give it back.
  static const char* enterSequence();
  static const char* leaveSequence();

 private:
  void take();
  void giveBack();
  void writeAll(const std::string& bytes);
  void readAvailable(bool wait, int timeoutMs);
  void handleWakeups();
  void querySize();
  void inputEnded();
  // A key that the terminal keeps for itself: Ctrl-L, which draws the whole
  // screen again, and any key typed while the terminal is too small to show
  // the screen (the bell rings for it).
  bool keptHere(int key);

  TtyOptions opt_;
  TtyRenderer renderer_;
  KeyDecoder decoder_;
  Screen last_;
  bool presented_ = false;
  int rows_ = 25, cols_ = 80;
  bool taken_ = false;
  bool haveTermios_ = false;
  struct termios saved_{};
  double lastByte_ = 0;  // monotonic seconds of the last byte read
  PastedText lastPaste_;      // the text of the paste readKey() returned last
};

// The program's terminal on stdin/stdout with the settings of the
// environment.  Throws std::runtime_error when they are not a terminal, or
// one that cannot show the screen (terminalProblem).
std::unique_ptr<Terminal> openTty();

// A program's main(): runs the program on openTty()'s terminal and returns
// its exit status.  When the terminal cannot be opened it says why on
// stderr after the program's name ("kivo1: this program needs a terminal")
// and returns 1.
int runOnTty(const char* program, const std::function<int(Terminal&)>& run);

}  // namespace kivo
