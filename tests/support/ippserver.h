// A print server of the test's own on a Unix socket, for what a real one
// does only now and then under load: it answers the default destination
// ("fake"), the attributes of any destination (an idle raw queue that
// takes jobs) and Create-Job, and each answer can be given in one of the
// ways a busy server gives it.  A document (Send-Document, whose request
// comes in chunks) can only be stalled.  CUPS_SERVER is pointed at it
// while it stands.
#pragma once
#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/cupsd.h"

namespace kivo::test {

class FakePrintServer {
 public:
  enum class Answer {
    Whole,      // header and body at once
    LateBody,   // the header, then the body 60 ms later
    CutShort,   // the header and half the body, then the connection is closed
    Busy,       // server-error-busy
    Stall,      // nothing more is read or answered on the connection
  };
  // How to answer the n-th question (from 1) of the given operation.
  using Script = std::function<Answer(ipp_op_t op, int n)>;

  explicit FakePrintServer(Script script) : script_(std::move(script)) {
    char tmpl[] = "/tmp/kivo-fakeipp-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    const std::string path = (dir_ / "ipp.sock").string();
    fd_ = listenAt(path);
    if (fd_ < 0) return;
    for (const char* v : {"CUPS_SERVER", "HOME", "LPDEST", "PRINTER"})
      saved_.emplace_back(v, ::getenv(v) ? std::optional<std::string>(::getenv(v)) : std::nullopt);
    ::setenv("CUPS_SERVER", path.c_str(), 1);
    ::setenv("HOME", dir_.c_str(), 1);  // no lpoptions of the user running the tests
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    thread_ = std::thread([this] { serve(); });
  }
  ~FakePrintServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    for (const auto& [name, value] : saved_)
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  FakePrintServer(const FakePrintServer&) = delete;
  FakePrintServer& operator=(const FakePrintServer&) = delete;

  bool ready() const { return thread_.joinable(); }
  // How many questions of the operation were asked.
  int asked(ipp_op_t op) const { return op == IPP_OP_CUPS_GET_DEFAULT ? defaults_.load() : attributes_.load(); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      while (!stop_ && answerOne(c)) {
      }
      ::close(c);
    }
  }

  // Reads one request on the connection and answers it; false when the
  // connection is to end.
  bool answerOne(int c) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!readSome(c, head)) return false;
    }
    const size_t bodyAt = head.find("\r\n\r\n") + 4;
    std::string body = head.substr(bodyAt);
    head.resize(bodyAt);
    std::string lower = head;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.find("expect: 100-continue") != std::string::npos) send(c, "HTTP/1.1 100 Continue\r\n\r\n");
    const size_t lengthAt = lower.find("content-length:");
    if (lengthAt == std::string::npos) {  // a document
      if (script_(IPP_OP_SEND_DOCUMENT, ++documents_) == Answer::Stall) holdUntilClosed(c);
      return false;
    }
    const size_t length = std::strtoul(lower.c_str() + lengthAt + 15, nullptr, 10);
    while (body.size() < length)
      if (!readSome(c, body)) return false;

    ipp_t* request = ippNew();
    Reader in{body, 0};
    ippReadIO(&in, &Reader::read, 1, nullptr, request);
    const ipp_op_t op = ippGetOperation(request);
    const int n = op == IPP_OP_CUPS_GET_DEFAULT ? ++defaults_ : op == IPP_OP_GET_PRINTER_ATTRIBUTES ? ++attributes_ : 1;
    const Answer how = script_(op, n);
    if (how == Answer::Stall) {
      holdUntilClosed(c);
      return false;
    }
    ipp_t* answer = ippNewResponse(request);
    ippDelete(request);
    if (how == Answer::Busy) {
      ippSetStatusCode(answer, IPP_STATUS_ERROR_BUSY);
    } else if (op == IPP_OP_CUPS_GET_DEFAULT) {
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "fake");
    } else if (op == IPP_OP_CREATE_JOB) {
      ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 1);
      ippAddString(answer, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr, "ipp://localhost/jobs/1");
      ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
    } else if (op == IPP_OP_GET_PRINTER_ATTRIBUTES) {
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "fake");
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                   "ipp://localhost/printers/fake");
      ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr, "none");
      ippAddBoolean(answer, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, "Local Raw Printer");
      ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", nullptr,
                   "application/octet-stream");
      ippAddRange(answer, IPP_TAG_PRINTER, "copies-supported", 1, 1);
    }
    std::string bytes;
    ippWriteIO(&bytes, &write, 1, nullptr, answer);
    ippDelete(answer);
    send(c, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(bytes.size()) +
                "\r\n\r\n");
    if (how == Answer::CutShort) {
      send(c, bytes.substr(0, bytes.size() / 2));
      return false;
    }
    if (how == Answer::LateBody) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    send(c, bytes);
    return true;
  }

  // Neither reads nor answers until the client closes the connection (or
  // the server goes), so that what the client sends fills the socket.
  void holdUntilClosed(int c) {
    while (!stop_) {
      pollfd p{c, POLLRDHUP, 0};
      if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
  }

  bool readSome(int c, std::string& into) {
    for (;;) {
      if (stop_) return false;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t got = ::read(c, buf, sizeof buf);
      if (got <= 0) return false;
      into.append(buf, size_t(got));
      return true;
    }
  }
  static void send(int c, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t put = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (put <= 0) return;
      at += size_t(put);
    }
  }
  struct Reader {
    const std::string& from;
    size_t at;
    static ssize_t read(void* me, ipp_uchar_t* buf, size_t n) {
      Reader* r = static_cast<Reader*>(me);
      const size_t k = std::min(n, r->from.size() - r->at);
      std::memcpy(buf, r->from.data() + r->at, k);
      r->at += k;
      return ssize_t(k);
    }
  };
  static ssize_t write(void* into, ipp_uchar_t* buf, size_t n) {
    static_cast<std::string*>(into)->append(reinterpret_cast<const char*>(buf), n);
    return ssize_t(n);
  }

  Script script_;
  std::filesystem::path dir_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> defaults_{0}, attributes_{0}, documents_{0};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::thread thread_;
};

}  // namespace kivo::test
