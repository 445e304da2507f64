// A window manager of a test's own (openbox, Debian package openbox) on an X display, as a
// desktop has one: it grants the windows' requests (full screen among them). It ends with the
// object.
#pragma once
#include <sys/types.h>

#include <string>

class OwnWindowManager {
 public:
  // Starts openbox on `display` with `folder` as its home (its settings and cache, none of the
  // account's) and waits until it manages the screen; `why` says what failed otherwise.
  OwnWindowManager(const std::string& display, const std::string& folder);
  ~OwnWindowManager();
  OwnWindowManager(const OwnWindowManager&) = delete;
  OwnWindowManager& operator=(const OwnWindowManager&) = delete;

  bool ok() const { return ok_; }
  // Ends it at once (SIGKILL), as a crash does: the marks it set on the root window stay behind
  // on a server that does not reset, its check window named there gone.
  void end_abruptly();
  const std::string& why() const { return why_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string why_;
};
