// An X server of a test's own (Xvfb): its display number picked by the server itself as it starts
// (-displayfd), so that tests starting servers at the same time never race for one number, as
// xvfb-run -a does. The server ends with the object.
#pragma once
#include <sys/types.h>

#include <string>

class OwnXServer {
 public:
  // Starts Xvfb with one screen of `screen` ("1280x720x24"); `why` says what failed otherwise.
  // With `auth`, the server lets in only clients that hold a cookie of that authority file.
  explicit OwnXServer(const std::string& screen = "1280x720x24", const std::string& auth = "");
  ~OwnXServer();
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  bool ok() const { return !display_.empty(); }
  // The server's display name (":N"), empty when it did not start.
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  // The server's process (-1 when it did not start): a test may stop and continue it.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_, why_;
};

// The display of an X server of the process's own, started at its first use and ended with the
// process: for player runs that need a display that opens. Empty when Xvfb could not start.
const std::string& own_x_display();
