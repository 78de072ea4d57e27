// End-to-end tests in a real terminal: a program runs in a detached tmux
// session of a given size, the test types at it and reads the screen back.
//
//   #include "../harness/tmux.h"          (from a folder under tests/e2e)
//
//   kivo::e2e::TmuxOptions opt;              // 80 x 25, TERM=tmux-256color
//   opt.cwd = tempDir;                       // the program's working directory
//   opt.env = {{"LANG", "C.UTF-8"}};         // extra environment
//   kivo::e2e::Tmux t(KIVO_BINARY_DIR "/kivo1", opt);
//   ASSERT_TRUE(t.waitFor("Main Menu")) << t.captureText();
//   t.sendKeys({"Down", "Enter"});           // tmux key names: C-Left, M-a, F5, C-j, Escape ...
//   t.sendText("Smith");                     // literal text (send-keys -l)
//   ASSERT_TRUE(t.waitFor("Smith", 5.0));
//   std::vector<std::string> rows = t.capture();   // the pane, one string per row
//   t.sendKeys({"C-Escape"});
//   ASSERT_TRUE(t.waitExit());  EXPECT_EQ(t.exitStatus(), 0);
//
// Each Tmux has its own tmux server on a private socket (tmux -L), so tests
// never touch the user's tmux and can run in parallel; the server is killed
// when the object goes.  The command runs under /bin/sh (any shell syntax),
// with the environment given; the pane stays after it ends, so that its last
// screen and exit status can be read.  The server is set up so that
// modified keys (C-Enter, C-Escape, S-Enter, C-BSpace) reach a program that
// asks for them (extended-keys), Esc is passed on at once, and there is no
// status line (the whole window is the pane).
//
// tmux must be installed (scripts/deps.sh installs it): without it the
// constructor throws std::runtime_error saying so, which fails the test.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kivo::e2e {

struct TmuxOptions {
  int cols = 80, rows = 25;
  std::string cwd;  // empty: the test's own working directory
  std::vector<std::pair<std::string, std::string>> env;  // set for the program
  std::string term = "tmux-256color";  // TERM inside the pane
};

class Tmux {
 public:
  // Starts `command` (a shell command line: quote arguments with quote()).
  explicit Tmux(const std::string& command, TmuxOptions opt = {}) : opt_(std::move(opt)) {
    static std::atomic<int> counter{0};
    static std::once_flag swept;
    std::call_once(swept, [] { sweepLeftovers(); });
    socket_ = "kivo-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivo-tmux-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    char* made = mkdtemp(buf.data());
    if (!made) throw std::runtime_error("cannot make a temporary folder for tmux");
    dir_ = made;
    {
      std::ofstream conf(dir_ + "/tmux.conf");
      conf << "set -g status off\n"
              "set -g remain-on-exit on\n"
              "set -g history-limit 200\n"
              "set -g default-shell /bin/sh\n"
              "set -g default-terminal " << quote(opt_.term) << "\n"
              "set -s escape-time 0\n"
              "set -s extended-keys on\n";
    }
    auto version = run({"-V"});
    if (version.status == 127) {
      cleanup();
      throw std::runtime_error("tmux is not installed: the end-to-end tests need it (scripts/deps.sh installs it)");
    }
    // The shell that runs the command notes its exit status in a file:
    // tmux itself does not always learn the status of a pane's process.
    std::string line;
    for (const auto& [k, v] : opt_.env) line += k + "=" + quote(v) + "; export " + k + "; ";
    line += "eval " + quote(command) + "; echo $? > " + quote(statusFile());
    std::vector<std::string> args = {"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", "main",
                                     "-x", std::to_string(opt_.cols), "-y", std::to_string(opt_.rows)};
    if (!opt_.cwd.empty()) {
      args.push_back("-c");
      args.push_back(opt_.cwd);
    }
    args.push_back(line);
    auto r = run(args);
    if (r.status != 0) {
      cleanup();
      throw std::runtime_error("tmux could not start the session: " + r.output);
    }
    started_ = true;
  }

  // Servers and sockets left behind by test programs that were killed
  // before they could clean up (their process is gone): removed.
  static void sweepLeftovers() {
    std::string dir = socketDir();
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    const std::string prefix = "kivo-e2e-";
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      int pid = std::atoi(name.c_str() + prefix.size());
      if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    closedir(d);
    for (const auto& name : stale) {
      Tmux::runOn(name, {"kill-server"});
      unlink((dir + "/" + name).c_str());
    }
  }

  ~Tmux() { cleanup(); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Named keys as tmux knows them ("Enter", "Escape", "C-Left", "M-a", "F5",
  // "S-F6", "C-PgUp", "BSpace", "C-Enter" ...), one after the other.
  void sendKeys(std::initializer_list<std::string> keys) { sendKeys(std::vector<std::string>(keys)); }
  void sendKeys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) check(run({"send-keys", "-t", "main", k}), "send-keys " + k);
  }
  // Text typed as it is (UTF-8), no key names.
  void sendText(const std::string& text) { check(run({"send-keys", "-t", "main", "-l", text}), "send-keys -l"); }
  // Text pasted as a user pastes it: bracketed when the program asked for
  // bracketed paste, line ends sent as CR.
  void paste(const std::string& text) {
    check(run({"set-buffer", "-b", "kivo-test", "--", text}), "set-buffer");
    check(run({"paste-buffer", "-p", "-d", "-b", "kivo-test", "-t", "main"}), "paste-buffer");
  }

  // The pane as text, one string per row (trailing blanks removed).
  std::vector<std::string> capture() const {
    auto r = run({"capture-pane", "-p", "-t", "main"});
    std::vector<std::string> rows;
    size_t start = 0;
    const std::string& s = r.output;
    while (start < s.size()) {
      size_t nl = s.find('\n', start);
      if (nl == std::string::npos) nl = s.size();
      rows.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
    while (int(rows.size()) < opt_.rows) rows.emplace_back();
    return rows;
  }
  std::string captureText() const {
    std::string out;
    for (const auto& r : capture()) out += r + "\n";
    return out;
  }
  // The pane with its colours as escape sequences (capture-pane -e).
  std::string captureAnsi() const { return run({"capture-pane", "-p", "-e", "-t", "main"}).output; }

  // Polls the pane until it shows the text (true) or the time is up (false).
  bool waitFor(const std::string& text, double seconds = 5.0) const {
    return waitUntil(seconds, [&] { return captureText().find(text) != std::string::npos; });
  }
  bool waitGone(const std::string& text, double seconds = 5.0) const {
    return waitUntil(seconds, [&] { return captureText().find(text) == std::string::npos; });
  }
  // Waits for the command to end (its status known, the pane closed).
  bool waitExit(double seconds = 5.0) const {
    return waitUntil(seconds, [&] { return exitStatus() != -1 && format("#{pane_dead}") == "1"; });
  }
  // The exit status of the ended command as a shell gives it (128 + the
  // signal when a signal ended it); -1 while it runs.
  int exitStatus() const {
    std::ifstream f(statusFile());
    int st = -1;
    if (!(f >> st)) return -1;
    return st;
  }
  // How the pane ended, for failure messages: the pane's dead flag, the
  // status noted by the shell, the status and signal tmux saw.
  std::string deadInfo() const {
    return "dead=" + format("#{pane_dead}") + " status=" + std::to_string(exitStatus()) + " tmux status=[" +
           format("#{pane_dead_status}") + "] signal=[" + format("#{pane_dead_signal}") + "]";
  }
  // The program has the alternate screen on.
  bool alternateScreen() const { return format("#{alternate_on}") == "1"; }
  // The pane's terminal device (/dev/pts/N): what is written there shows
  // on the pane as if the program had written it.
  std::string paneTty() const { return format("#{pane_tty}"); }
  // The program rang the terminal's bell since the session started.
  bool bellRung() const { return format("#{window_bell_flag}") == "1"; }
  // Cursor position in the pane (from 1) and whether it is shown.
  int cursorRow() const { return std::atoi(format("#{cursor_y}").c_str()) + 1; }
  int cursorCol() const { return std::atoi(format("#{cursor_x}").c_str()) + 1; }
  bool cursorShown() const { return format("#{cursor_flag}") == "1"; }
  // The process id of the shell that runs the command.
  int panePid() const { return std::atoi(format("#{pane_pid}").c_str()); }

  // A new window size (the program gets SIGWINCH).
  void resize(int cols, int rows) {
    opt_.cols = cols;
    opt_.rows = rows;
    check(run({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)}),
          "resize-window");
  }

  // Polls the condition every 20 ms until it holds (true) or the time is up.
  template <class F>
  static bool waitUntil(double seconds, F done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // A string as one shell word.
  static std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
      if (c == '\'') out += "'\\''";
      else out += c;
    }
    return out + "'";
  }

 private:
  struct Result { int status; std::string output; };

  std::string format(const std::string& f) const {
    std::string s = run({"display-message", "-p", "-t", "main", f}).output;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }

  static void check(const Result& r, const std::string& what) {
    if (r.status != 0) throw std::runtime_error("tmux " + what + " failed: " + r.output);
  }

  std::string statusFile() const { return dir_ + "/status"; }

  // Where tmux keeps its sockets (-L names a file there).
  static std::string socketDir() {
    const char* t = std::getenv("TMUX_TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/tmux-" + std::to_string(getuid());
  }

  // Runs tmux on this object's socket; stdout and stderr together.
  Result run(std::vector<std::string> args) const { return runOn(socket_, std::move(args)); }

  static Result runOn(const std::string& socket, std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", socket});
    int fds[2];
    if (pipe(fds) != 0) return {-1, "pipe failed"};
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return {-1, "fork failed"};
    }
    if (pid == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // Not inside the user's tmux: TMUX would make it talk to that server.
      unsetenv("TMUX");
      execvp("tmux", argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
  }

  void cleanup() {
    if (started_) {
      run({"kill-server"});
      unlink((socketDir() + "/" + socket_).c_str());
    }
    started_ = false;
    if (!dir_.empty()) {
      std::remove((dir_ + "/tmux.conf").c_str());
      std::remove(statusFile().c_str());
      rmdir(dir_.c_str());
      dir_.clear();
    }
  }

  TmuxOptions opt_;
  std::string socket_, dir_;
  bool started_ = false;
};

}  // namespace kivo::e2e
