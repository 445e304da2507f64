// An X server of a test's own (Xvfb): its display number picked by the server itself as it starts
// (-displayfd), so that tests starting servers at the same time never race for one number, as
// xvfb-run -a does. The server ends with the object, and so does its socket in /tmp/.X11-unix,
// whether the server ended by itself or was killed.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <string>

// Font paths for a test's X server. With text fonts (the core fonts of Debian's xfonts-base, which
// the build's package list installs), as a desktop's server has them: SDL's own message box opens
// only on a server that has a font of its pattern. With the server's built-in fonts alone, it
// cannot: both must pass.
constexpr const char* kXFontPathWithText = "/usr/share/fonts/X11/misc,built-ins";
constexpr const char* kXFontPathBuiltIn = "built-ins";

class OwnXServer {
 public:
  // Starts Xvfb with one screen of `screen` ("1280x720x24") and the font path `fonts`; `why` says
  // what failed otherwise. With `auth`, the server lets in only clients that hold a cookie of that
  // authority file.
  explicit OwnXServer(const std::string& screen = "1280x720x24", const std::string& auth = "",
                      const std::string& fonts = kXFontPathWithText);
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

// `server` stopped (SIGSTOP) for the object's life, and continued (SIGCONT) when it ends, before
// the server's own end, or at continued().
class StoppedXServer {
 public:
  explicit StoppedXServer(const OwnXServer& server) : pid_(server.pid()), stopped_(pid_ > 0 && kill(pid_, SIGSTOP) == 0) {}
  ~StoppedXServer() { continued(); }
  StoppedXServer(const StoppedXServer&) = delete;
  StoppedXServer& operator=(const StoppedXServer&) = delete;
  bool ok() const { return stopped_; }
  // True when the server was stopped and is continued now.
  bool continued() {
    const bool was = stopped_;
    stopped_ = false;
    return was && kill(pid_, SIGCONT) == 0;
  }

 private:
  pid_t pid_;
  bool stopped_;
};

// The display of an X server of the process's own, started at its first use and ended with the
// process: for player runs that need a display that opens. Empty when Xvfb could not start.
const std::string& own_x_display();

// The bytes of an X authority file with one cookie for every display (family "wild", no address,
// no number), for a server that lets in only its holders.
std::string x_authority_for_every_display();
// The socket of the X display ":N" in the servers' folder: /tmp/.X11-unix/XN.
std::string x_socket_path(const std::string& display);
// An X display name (":N") that no server holds on this machine (no socket and no lock file).
std::string unused_x_display();
