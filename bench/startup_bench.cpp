// Start-up of the real kivo1 on a pseudo-terminal over a copy of the shipped
// data: the time from starting the program to the main menu's first frame
// on the terminal (the ten files opened, start-up done, the menu drawn).
#include <benchmark/benchmark.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path dataCopy() {
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kivo-startup-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    std::string cmd = std::string(KIVO_BINARY_DIR) + "/kivodb create '" + d.string() + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return d;
  }();
  return dir;
}

// Starts kivo1 on a new pty and returns the seconds until its output holds
// the main menu's "Choices" box title; then ends it.
double timeToMenu() {
  const std::string bin = std::string(KIVO_BINARY_DIR) + "/kivo1";
  const fs::path dir = dataCopy();
  struct winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::execl(bin.c_str(), "kivo1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string out;
  double seconds = -1;
  for (;;) {
    struct pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    char buf[65536];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
    if (out.find("Choices") != std::string::npos) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      break;
    }
  }
  ::kill(pid, SIGTERM);
  int st;
  ::waitpid(pid, &st, 0);
  ::close(master);
  return seconds;
}

void BM_Kivo1FirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    double s = timeToMenu();
    if (s < 0) {
      state.SkipWithError("kivo1 showed no main menu");
      break;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_Kivo1FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
