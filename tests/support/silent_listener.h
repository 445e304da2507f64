// Listening sockets on loopback for the tests of an X display over the network that nothing
// answers, or something that is no X server (loopback only: no packet leaves the machine).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl/x11_display.h"

// 127.0.0.1:`port`.
inline sockaddr_in loopback_address(int port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(uint16_t(port));
  return at;
}

// A socket bound to a free port of loopback, which `port` receives (0 when none), listening with a
// queue of `backlog` connections (none when `backlog` is below 0: connections there are refused).
inline int loopback_socket(int backlog, int* port) {
  *port = 0;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at = loopback_address(0);
  socklen_t size = sizeof at;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || (backlog >= 0 && listen(fd, backlog) != 0) ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return fd;
  *port = ntohs(at.sin_port);
  return fd;
}

// A listening socket on loopback whose port is a display's: an X display over the network there
// ("127.0.0.1:N", N its port - 6000) that no X server answers.
class SilentListener {
 public:
  // `full`: its queue of connections is full, so that a connection's first packet gets no answer
  // (the connect retries it, as towards an address nothing answers); else connections are taken
  // in and never spoken to.
  explicit SilentListener(bool full) {
    fd_ = loopback_socket(full ? 0 : 16, &port_);
    // With a queue of none, one connection fills it.
    if (full && port_ > 0) {
      sockaddr_in at = loopback_address(port_);
      filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) port_ = 0;
    }
  }
  ~SilentListener() {
    if (filler_ >= 0) close(filler_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return port_ > kQzX11FirstPort; }
  int port() const { return port_; }
  std::string display() const { return "127.0.0.1:" + std::to_string(port_ - kQzX11FirstPort); }

 private:
  int fd_ = -1, filler_ = -1, port_ = 0;
};

// A listener on loopback whose port is a display's ("127.0.0.1:N", N its port - 6000), whose
// connections are taken in on a thread of its own and met as the case asks, the n-th by the n-th
// answer (the last one for every later connection): held open and never spoken to, closed at once,
// or, once the client's first bytes came (an HTTP server waits for its request), given bytes, then
// closed.
class AnsweringListener {
 public:
  struct Answer {
    enum What { kHold, kClose, kReply } what;
    std::string bytes = "";  // what a kReply writes
  };
  explicit AnsweringListener(std::vector<Answer> answers) : answers_(std::move(answers)) {
    int port = 0;
    fd_ = loopback_socket(16, &port);
    if (answers_.empty() || port == 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    port_ = port;
    thread_ = std::thread([this] { serve(); });
  }
  ~AnsweringListener() {
    if (thread_.joinable()) {
      const char end = 0;
      (void)!write(stop_[1], &end, 1);
      thread_.join();
    }
    for (const int held : held_) close(held);
    for (const int fd : {fd_, stop_[0], stop_[1]})
      if (fd >= 0) close(fd);
  }
  AnsweringListener(const AnsweringListener&) = delete;
  AnsweringListener& operator=(const AnsweringListener&) = delete;
  bool ok() const { return port_ > kQzX11FirstPort; }
  int port() const { return port_; }
  std::string display() const { return "127.0.0.1:" + std::to_string(port_ - kQzX11FirstPort); }
  // The connections taken in so far.
  int connections() const { return connections_.load(); }

 private:
  // Until the stop: each connection met by its answer.
  void serve() {
    for (;;) {
      pollfd look[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(look, 2, -1) < 0) continue;
      if (look[1].revents) return;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const int n = connections_.fetch_add(1);
      const Answer& answer = answers_[std::min(size_t(n), answers_.size() - 1)];
      if (answer.what == Answer::kHold) {
        held_.push_back(client);
        continue;
      }
      if (answer.what == Answer::kReply) {
        pollfd asked[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        char request[256];
        if (poll(asked, 2, -1) > 0 && asked[0].revents && read(client, request, sizeof request) > 0)
          (void)!write(client, answer.bytes.data(), answer.bytes.size());
      }
      close(client);
    }
  }
  std::vector<Answer> answers_;
  std::vector<int> held_;
  int fd_ = -1, port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::thread thread_;
};
