// A small HTTP/1.0 server on 127.0.0.1 for the tests of downloads: it serves
// the files of one folder (GET /NAME) on a port of the system's choosing,
// from a thread of its own, until it goes.  cutAfter makes it stop in the
// middle of a file: it announces the whole length, sends that many bytes
// and closes, as a connection that breaks does.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kivo::test {

class HttpServer {
 public:
  explicit HttpServer(std::filesystem::path root) : root_(std::move(root)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:PORT/"
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // Files whose name is `name` are cut after `bytes` bytes.
  void cutAfter(const std::string& name, size_t bytes) {
    cutName_ = name;
    cutAt_ = bytes;
  }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++requests_;
      answer(c);
      ::close(c);
    }
  }
  void answer(int c) {
    std::string req;
    char buf[2048];
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, size_t(n));
    }
    std::istringstream line(req);
    std::string method, path;
    line >> method >> path;
    const std::string name = path.size() > 1 ? path.substr(1) : "";
    std::ifstream in(root_ / name, std::ios::binary);
    if (method != "GET" || name.empty() || name.find('/') != std::string::npos || !in) {
      send(c, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    std::ostringstream body;
    body << in.rdbuf();
    std::string b = body.str();
    const size_t whole = b.size();
    if (name == cutName_ && cutAt_ < b.size()) b.resize(cutAt_);
    send(c, "HTTP/1.0 200 OK\r\nContent-Type: text/yaml\r\nContent-Length: " + std::to_string(whole) +
                "\r\nLast-Modified: Sun, 03 Jan 2027 12:00:00 GMT\r\n\r\n" + b);
  }
  static void send(int c, const std::string& s) {
    for (size_t at = 0; at < s.size();) {
      const ssize_t n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += size_t(n);
    }
  }

  std::filesystem::path root_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::string cutName_;
  size_t cutAt_ = 0;
};

}  // namespace kivo::test
