// A listening socket on loopback for the tests of an X display over the network that nothing
// answers (loopback only: no packet leaves the machine).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/sdl/x11_display.h"

// A listening socket on loopback whose port is a display's: an X display over the network there
// ("127.0.0.1:N", N its port - 6000) that no X server answers.
class SilentListener {
 public:
  // `full`: its queue of connections is full, so that a connection's first packet gets no answer
  // (the connect retries it, as towards an address nothing answers); else connections are taken
  // in and never spoken to.
  explicit SilentListener(bool full) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd_, full ? 0 : 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
      return;
    port_ = ntohs(at.sin_port);
    // With a queue of none, one connection fills it.
    if (full) {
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
