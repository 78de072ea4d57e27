// A private CUPS server for tests: its configuration, spool and socket in a
// temporary folder, started by the test and stopped at its end.  It has one
// raw queue, "kivotest", the default destination, whose backend (a small
// script of ours in a private ServerBin beside the system's filters) appends
// every job's bytes to jobs() — so a test can compare what was printed.
// A second queue, "kivopdf", has a driver as an office printer does: the
// generic PDF printer of Debian's cups-filters, whose filters turn what it is
// sent into a PDF; the same backend appends that to pdfJobs().  A server
// without that driver has no such queue (hasDriverQueue() says so).
// A job beginning with "MEDIA-EMPTY" has the printer report itself out of
// paper while that job prints.
// libcups in the test process is pointed at it through CUPS_SERVER.
#pragma once
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kivo::test {

class PrivateCups {
 public:
  PrivateCups() {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/kivo-cups-XXXXXX";
    why_ = "no temporary folder";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    for (const char* d : {"bin/backend", "spool", "cache", "state", "log", "tmp"}) fs::create_directories(dir_ / d);
    const fs::path serverBin = systemServerBin();
    for (const char* d : {"filter", "daemon"})
      if (fs::exists(serverBin / d)) fs::create_symlink(serverBin / d, dir_ / "bin" / d);
    const fs::path backend = dir_ / "bin/backend/kivotest";
    // A job that begins with "MEDIA-EMPTY" makes the printer report that it
    // is out of paper for two seconds, then that the paper is back.  A job
    // the server hands over as a file, no filter between, is printed as many
    // times as its copies, as the system's own backends do (after a filter
    // the copies are the filter's).
    std::ofstream(backend) << "#!/bin/sh\n"
                              "[ $# -eq 0 ] && { echo 'direct kivotest \"Unknown\" \"KIVO test printer\"'; exit 0; }\n"
                              "f=${6:-/dev/stdin}; t=$(mktemp); cat \"$f\" > \"$t\"\n"
                              "if head -c 11 \"$t\" | grep -q MEDIA-EMPTY; then echo 'STATE: +media-empty-error' >&2; sleep 2; echo 'STATE: -media-empty-error' >&2; fi\n"
                              "n=1; [ -n \"$6\" ] && n=${4:-1}\n"
                              "while [ \"$n\" -gt 0 ]; do cat \"$t\" >> \"${DEVICE_URI#kivotest:}\"; n=$((n-1)); done; rm -f \"$t\"\n";
    ::chmod(backend.c_str(), 0700);  // run as the server's own user, as CUPS does for private backends
    // Anyone on the socket may administer it (the tests need not run as root).
    std::ofstream(dir_ / "cupsd.conf") << "Listen " << socket() << "\nLogLevel warn\nDefaultAuthType None\n"
                                       << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                       << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                                       << "</Policy>\n";
    std::ofstream(dir_ / "cups-files.conf")
        << "ServerRoot " << dir_.string() << "\nRequestRoot " << (dir_ / "spool").string()
        << "\nCacheDir " << (dir_ / "cache").string() << "\nStateDir " << (dir_ / "state").string()
        << "\nTempDir " << (dir_ / "tmp").string() << "\nServerBin " << (dir_ / "bin").string()
        << "\nErrorLog " << (dir_ / "log/error_log").string() << "\nAccessLog "
        << (dir_ / "log/access_log").string() << "\nPageLog " << (dir_ / "log/page_log").string() << "\n";
    const std::string cupsd = tool("cupsd");
    why_ = "cupsd is not installed";
    if (cupsd.empty()) return;
    why_.clear();
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string c = (dir_ / "cupsd.conf").string(), s = (dir_ / "cups-files.conf").string();
      ::execl(cupsd.c_str(), "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    // A loaded machine may take the server many seconds to start: it is
    // waited for up to half a minute, or until it ends, until it takes a
    // connection (its socket is there a moment before it listens on it,
    // and lpadmin then finds no server).
    bool ended = false, answers = false;
    for (int i = 0; i < 1200 && !ended && !answers; ++i) {
      answers = takesConnections(socket());
      if (answers) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    }
    if (ended) pid_ = -1;
    ::setenv("CUPS_SERVER", socket().c_str(), 1);
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    ::setenv("HOME", dir_.c_str(), 1);  // no lpoptions of the user running the tests
    if (!answers) {
      why_ = ended ? "cupsd ended at its start" : "cupsd took no connection in 30 s";
      return;
    }
    std::string said;
    ready_ = admin("lpadmin", "-p kivotest -E -v kivotest:" + jobs().string(), &said) &&
             admin("lpadmin", "-d kivotest", &said);
    if (!ready_) why_ = "lpadmin could not set up the queue: " + said + read(dir_ / "log/error_log");
    driverQueue_ = ready_ && admin("lpadmin", "-p kivopdf -E -v kivotest:" + pdfJobs().string() +
                                                  " -m lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd");
    // A third, "kivotext", is a printer of plain text only, as an old line
    // printer is: its driver takes text and passes it on unchanged, and
    // there is no way from a PDF to it.
    std::ofstream(dir_ / "text.ppd") << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                                        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                                        "*PCFileName: \"KIVOTEXT.PPD\"\n*Manufacturer: \"KIVO\"\n"
                                        "*Product: \"(KIVO text printer)\"\n*ModelName: \"KIVO text printer\"\n"
                                        "*ShortNickName: \"KIVO text printer\"\n*NickName: \"KIVO text printer\"\n"
                                        "*PSVersion: \"(3010.000) 0\"\n*cupsFilter2: \"text/plain application/vnd.cups-raw 0 -\"\n"
                                        "*OpenUI *PageSize: PickOne\n*DefaultPageSize: Letter\n"
                                        "*PageSize Letter: \"\"\n*CloseUI: *PageSize\n";
    textQueue_ = ready_ && admin("lpadmin", "-p kivotext -E -v kivotest:" + textJobs().string() + " -P " +
                                                (dir_ / "text.ppd").string());
  }
  ~PrivateCups() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool ready() const { return ready_; }
  // Why the server is not ready ("" when it is).
  const std::string& why() const { return why_; }
  std::string socket() const { return (dir_ / "cups.sock").string(); }
  std::filesystem::path jobs() const { return dir_ / "jobs"; }
  std::filesystem::path pdfJobs() const { return dir_ / "pdfjobs"; }
  bool hasDriverQueue() const { return driverQueue_; }
  std::filesystem::path textJobs() const { return dir_ / "textjobs"; }
  bool hasTextQueue() const { return textQueue_; }

  // The PDFs the driver queue has printed once `count` of them have
  // arrived whole (or after the time-out), one string each.
  std::vector<std::string> printedPdfs(size_t count, int seconds = 30) const {
    std::vector<std::string> docs;
    for (int i = 0; i < seconds * 20; ++i) {
      docs.clear();
      const std::string all = read(pdfJobs());
      for (size_t at = all.find("%PDF-"); at != std::string::npos;) {
        const size_t next = all.find("%PDF-", at + 5);
        docs.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
      }
      const bool whole = !docs.empty() && docs.back().find("%%EOF") != std::string::npos;
      if (docs.size() >= count && whole) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return docs;
  }

  // A CUPS command's output against this server (lpstat ...).
  std::string output(const std::string& command, const std::string& args) const {
    const std::string t = tool(command);
    std::string out;
    if (t.empty()) return out;
    const std::string line = "CUPS_SERVER='" + socket() + "' '" + t + "' " + args + " 2>&1";
    if (FILE* p = ::popen(line.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    return out;
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Runs a CUPS administration command (cupsdisable, cupsenable, cupsreject,
  // cupsaccept, lpadmin) against this server.
  // What it says goes to *said when one is given.
  bool admin(const std::string& command, const std::string& args, std::string* said = nullptr) const {
    const std::string t = tool(command);
    if (t.empty()) return false;
    const std::string line = "CUPS_SERVER='" + socket() + "' '" + t + "' " + args + " 2>&1";
    FILE* p = ::popen(line.c_str(), "r");
    if (!p) return false;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
      if (said) *said += buf;
    return ::pclose(p) == 0;
  }

  // What the queue has printed, once `size` bytes have arrived (or after
  // the time-out).
  std::string printed(size_t size, int seconds = 20) const { return printedOn(jobs(), size, seconds); }
  // The same for the queue whose jobs go to `file`.
  std::string printedOn(const std::filesystem::path& file, size_t size, int seconds = 20) const {
    std::string got;
    for (int i = 0; i < seconds * 20; ++i) {
      got = read(file);
      if (got.size() >= size) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return got;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static bool takesConnections(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    const bool took = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return took;
  }
  static std::filesystem::path systemServerBin() {
    if (FILE* p = ::popen("cups-config --serverbin 2>/dev/null", "r")) {
      char buf[512] = {};
      const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
      ::pclose(p);
      std::string s = got ? buf : "";
      while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
      if (!s.empty()) return s;
    }
    return "/usr/lib/cups";
  }
  // A program from PATH or the system administration folders.
  static std::string tool(const std::string& name) {
    std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin";
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');)
      if (!d.empty() && ::access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
    return {};
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string why_;
  bool driverQueue_ = false;
  bool textQueue_ = false;
};

}  // namespace kivo::test

namespace kivo::test {

// A socket listening at `path` (a Unix socket), or -1.
inline int listenAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A print server that has stopped answering: it takes every connection on
// its socket and never reads or answers a byte.  CUPS_SERVER is pointed at
// it while it stands.
class StalledServer {
 public:
  StalledServer() {
    char tmpl[] = "/tmp/kivo-stall-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::string path = socket();
    fd_ = listenAt(path);
    if (fd_ < 0) return;
    old_ = ::getenv("CUPS_SERVER") ? ::getenv("CUPS_SERVER") : "";
    ::setenv("CUPS_SERVER", path.c_str(), 1);
    accepter_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listening socket was shut
        held_.push_back(c);
      }
    });
  }
  ~StalledServer() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (accepter_.joinable()) accepter_.join();
    for (int c : held_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
    if (!old_.empty()) ::setenv("CUPS_SERVER", old_.c_str(), 1);
    else ::unsetenv("CUPS_SERVER");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  StalledServer(const StalledServer&) = delete;
  StalledServer& operator=(const StalledServer&) = delete;

  bool ready() const { return accepter_.joinable(); }
  std::string socket() const { return (dir_ / "stalled.sock").string(); }

 private:
  std::filesystem::path dir_;
  int fd_ = -1;
  std::string old_;
  std::vector<int> held_;
  std::thread accepter_;
};

}  // namespace kivo::test
