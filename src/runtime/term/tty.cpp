#include "runtime/term/tty.h"

#include "runtime/base/keys.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

#include "runtime/base/keys.h"
#include "runtime/term/terminfo.h"

namespace kivo {
namespace {

// Alternate screen, no autowrap, cursor hidden; then (on the alternate
// screen, whose keyboard-mode stack is its own in kitty) the kitty keyboard
// protocol's "disambiguate" level and xterm's modifyOtherKeys level 2;
// bracketed paste, so that pasted text arrives as text, not as keys.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[>4;2m\x1b[?2004h";
// The reverse: keyboard modes popped while still on the alternate screen,
// colours reset, the user's own cursor shape, cursor shown, autowrap on, the
// normal screen back.
constexpr char kLeave[] = "\x1b[?2004l\x1b[<u\x1b[>4m\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";

// State the signal handlers use: plain data only, set up before the
// handlers are installed.
volatile sig_atomic_t g_owned = 0;   // the terminal is in our modes now
volatile sig_atomic_t g_wanted = 0;  // ... and should be (taken, not suspended)
volatile sig_atomic_t g_winch = 0, g_cont = 0;
int g_inFd = 0, g_outFd = 1;
struct termios g_saved, g_raw;
int g_wake[2] = {-1, -1};
TtyTerminal* g_active = nullptr;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction g_old[64];
bool g_installed = false;

void writeRaw(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

// Async-signal-safe: write() and tcsetattr() only.
void restoreNow() {
  if (!g_owned) return;
  g_owned = 0;
  writeRaw(g_outFd, kLeave, sizeof kLeave - 1);
  tcsetattr(g_inFd, TCSADRAIN, &g_saved);
}

void takeNow() {
  if (!g_wanted || g_owned) return;
  tcsetattr(g_inFd, TCSADRAIN, &g_raw);
  writeRaw(g_outFd, kEnter, sizeof kEnter - 1);
  g_owned = 1;
}

void wake() {
  if (g_wake[1] >= 0) {
    int saved = errno;
    char c = 'w';
    [[maybe_unused]] ssize_t r = ::write(g_wake[1], &c, 1);
    errno = saved;
  }
}

void onEndOrCrash(int sig) {
  // The terminal first, then the signal's own action (end, core dump).
  restoreNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void onWinch(int) {
  g_winch = 1;
  wake();
}

void onStop(int) {
  int saved = errno;
  restoreNow();
  raise(SIGSTOP);  // the SIGCONT handler takes the terminal again
  errno = saved;
}

void onCont(int) {
  int saved = errno;
  takeNow();
  g_cont = 1;
  wake();
  errno = saved;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g_old[sig]);
}

void installHandlers() {
  if (g_installed) return;
  for (int s : kEndSignals) install(s, onEndOrCrash, SA_RESETHAND | SA_NODEFER);
  for (int s : kCrashSignals) install(s, onEndOrCrash, SA_RESETHAND | SA_NODEFER);
  install(SIGWINCH, onWinch, SA_RESTART);
  install(SIGTSTP, onStop, SA_RESTART);
  install(SIGCONT, onCont, SA_RESTART);
  g_installed = true;
}

void removeHandlers() {
  if (!g_installed) return;
  for (int s : kEndSignals) sigaction(s, &g_old[s], nullptr);
  for (int s : kCrashSignals) sigaction(s, &g_old[s], nullptr);
  for (int s : kOtherSignals) sigaction(s, &g_old[s], nullptr);
  g_installed = false;
}

void atExitRestore() { restoreNow(); }

double monotonic() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Whether the locale the environment names (LC_ALL, LC_CTYPE, LANG) uses
// UTF-8, as the C library decides it; the program's own locale is left as
// it was.
bool localeIsUtf8() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = now ? now : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

TtyOptions TtyOptions::fromEnvironment() {
  TtyOptions o;
  o.caps.utf8 = localeIsUtf8();
  const char* ct = std::getenv("COLORTERM");
  o.caps.truecolor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
  return o;
}

const char* TtyTerminal::enterSequence() { return kEnter; }
const char* TtyTerminal::leaveSequence() { return kLeave; }

TtyTerminal::TtyTerminal(const TtyOptions& opt)
    : opt_(opt), renderer_(opt.caps), decoder_(opt.caps.utf8) {
  if (opt_.takeTerminal) {
    if (g_active) throw std::runtime_error("the terminal is already in use");
    if (tcgetattr(opt_.inFd, &saved_) != 0) throw std::runtime_error("the input is not a terminal");
    haveTermios_ = true;
    g_saved = saved_;
    g_raw = saved_;
    g_raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g_raw.c_oflag &= ~tcflag_t(OPOST);
    g_raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g_raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    g_raw.c_cflag |= CS8;
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_inFd = opt_.inFd;
    g_outFd = opt_.outFd;
    if (g_wake[0] < 0 && pipe(g_wake) == 0) {
      for (int fd : g_wake) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
    static bool atExitDone = false;
    if (!atExitDone) {
      std::atexit(atExitRestore);
      atExitDone = true;
    }
    g_active = this;
    installHandlers();
  }
  querySize();
  take();
}

TtyTerminal::~TtyTerminal() {
  giveBack();
  if (opt_.takeTerminal) {
    removeHandlers();
    g_active = nullptr;
  }
}

void TtyTerminal::querySize() {
  if (opt_.rows > 0 && opt_.cols > 0) {
    rows_ = opt_.rows;
    cols_ = opt_.cols;
    return;
  }
  struct winsize ws{};
  if ((ioctl(opt_.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) ||
      (ioctl(opt_.inFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  }
}

void TtyTerminal::take() {
  if (taken_) return;
  if (opt_.takeTerminal) {
    g_wanted = 1;
    takeNow();
  } else {
    writeAll(kEnter);
  }
  taken_ = true;
}

void TtyTerminal::giveBack() {
  if (!taken_) return;
  if (opt_.takeTerminal) {
    g_wanted = 0;
    restoreNow();
  } else {
    writeAll(kLeave);
  }
  taken_ = false;
}

void TtyTerminal::writeAll(const std::string& bytes) {
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(opt_.outFd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd pf{opt_.outFd, POLLOUT, 0};
        poll(&pf, 1, 100);
        continue;
      }
      return;  // the terminal is gone; nothing more can be shown
    }
    p += w;
    n -= size_t(w);
  }
}

void TtyTerminal::present(const Screen& s) {
  last_ = s;
  presented_ = true;
  if (!taken_) return;  // another program has the terminal; drawn at resume
  std::string out = renderer_.frame(s, rows_, cols_);
  if (!out.empty()) writeAll(out);
}

void TtyTerminal::resize(int rows, int cols) {
  opt_.rows = rows;
  opt_.cols = cols;
  querySize();
  if (presented_ && taken_) writeAll(renderer_.frame(last_, rows_, cols_));
}

void TtyTerminal::handleWakeups() {
  if (g_wake[0] >= 0) {
    char buf[64];
    while (::read(g_wake[0], buf, sizeof buf) > 0) {}
  }
  bool redraw = false;
  if (g_winch) {
    g_winch = 0;
    querySize();
    redraw = true;
  }
  if (g_cont) {
    g_cont = 0;
    querySize();
    renderer_.invalidate();
    redraw = true;
  }
  if (redraw && presented_ && taken_) writeAll(renderer_.frame(last_, rows_, cols_));
}

void TtyTerminal::inputEnded() {
  if (!opt_.takeTerminal) throw ScriptEnded();
  // The terminal hung up: end as SIGHUP would.
  giveBack();
  raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

// One wait of up to timeoutMs (0: none) for input or a signal's wake-up.
void TtyTerminal::readAvailable(bool wait, int timeoutMs) {
  struct pollfd fds[2] = {{opt_.inFd, POLLIN, 0},
                          {opt_.takeTerminal ? g_wake[0] : -1, POLLIN, 0}};
  int n = poll(fds, 2, wait ? timeoutMs : 0);
  if (n <= 0) return;  // timeout, or a signal (EINTR): the caller looks again
  if (fds[1].revents & POLLIN) handleWakeups();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t r = ::read(opt_.inFd, buf, sizeof buf);
    if (r > 0) {
      decoder_.feed(std::string_view(buf, size_t(r)));
      lastByte_ = monotonic();
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputEnded();
    }
  }
}

int TtyTerminal::readKey(int timeoutMs) {
  const double deadline = timeoutMs < 0 ? -1 : monotonic() + timeoutMs / 1000.0;
  const double escWait = KeyDecoder::kEscTimeoutMs / 1000.0;
  bool looked = false;  // input was looked at at least once
  for (;;) {
    if (g_winch || g_cont) handleWakeups();
    if (decoder_.hasKey()) {
      int k = decoder_.take();
      if (keptHere(k)) {
        if (k == key::Paste) decoder_.takePaste();  // its text goes with it
        continue;
      }
      if (k == key::Paste) lastPaste_ = decoder_.takePaste();
      return k;
    }
    double t = monotonic();
    int wait = -1;
    if (decoder_.pending()) {
      double left = lastByte_ + escWait - t;
      if (left <= 0) {
        decoder_.timeout();
        continue;
      }
      wait = int(std::ceil(left * 1000));
    }
    if (deadline >= 0) {
      double left = deadline - t;
      if (left <= 0) {
        if (looked) return 0;
        readAvailable(false, 0);  // no time to wait, but what is there counts
        looked = true;
        continue;
      }
      int ms = int(std::ceil(left * 1000));
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    readAvailable(true, wait);
    looked = true;
  }
}

int TtyTerminal::peekKey() {
  if (g_winch || g_cont) handleWakeups();
  // Everything that has arrived, without waiting.
  for (int i = 0; i < 64; ++i) {
    struct pollfd pf{opt_.inFd, POLLIN, 0};
    if (poll(&pf, 1, 0) <= 0) break;
    readAvailable(false, 0);
  }
  if (!decoder_.hasKey() && decoder_.pending() &&
      monotonic() - lastByte_ >= KeyDecoder::kEscTimeoutMs / 1000.0)
    decoder_.timeout();
  while (decoder_.hasKey() && keptHere(decoder_.peek()))
    if (decoder_.take() == key::Paste) decoder_.takePaste();
  return decoder_.peek();
}

bool TtyTerminal::waitInput(int timeoutMs) {
  const double deadline = monotonic() + timeoutMs / 1000.0;
  for (;;) {
    if (peekKey() != 0) return true;
    const double left = deadline - monotonic();
    if (left <= 0) return false;
    struct pollfd pf{opt_.inFd, POLLIN, 0};
    poll(&pf, 1, std::min(20, int(std::ceil(left * 1000))));
  }
}

bool TtyTerminal::keptHere(int k) {
  if (k == key::Ctrl('L')) {
    // Draw everything again: whatever else wrote on the terminal goes.
    renderer_.invalidate();
    if (presented_ && taken_) writeAll(renderer_.frame(last_, rows_, cols_));
    return true;
  }
  if (TtyRenderer::fits(rows_, cols_)) return false;
  // The screen cannot be seen: a key would act unseen.  The bell says it
  // was not taken.
  if (taken_) writeAll("\a");
  return true;
}

double TtyTerminal::now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void TtyTerminal::suspend() {
  giveBack();
  renderer_.invalidate();
}

void TtyTerminal::resume() {
  querySize();  // the other program may have seen the window resized
  decoder_.reset();
  take();
  renderer_.invalidate();
}

std::unique_ptr<Terminal> openTty() {
  if (!isatty(0) || !isatty(1)) throw std::runtime_error("this program needs a terminal");
  const std::string problem = terminalProblem(std::getenv("TERM"));
  if (!problem.empty()) throw std::runtime_error(problem);
  return std::make_unique<TtyTerminal>(TtyOptions::fromEnvironment());
}

int runOnTty(const char* program, const std::function<int(Terminal&)>& run) {
  std::unique_ptr<Terminal> term;
  try {
    term = openTty();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
  return run(*term);
}

}  // namespace kivo
