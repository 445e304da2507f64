// A test's own X server leaves nothing in the servers' folder when it ends, killed or not, and
// never removes what another server holds there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "own_x_server.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Whether a server listens at the socket at `path`.
bool listened_at(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool answered = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return answered;
}

// A listening socket at `path`, as a server that has taken the display's number since; closed
// and removed with the object.
class Listener {
 public:
  explicit Listener(const std::string& path) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0;
  }
  ~Listener() {
    if (fd_ >= 0) close(fd_);
    if (ok_) unlink(path_.c_str());
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST(OwnXServer, ItsSocketGoesWithItWhetherItEndsOrIsKilledButAnotherServersStays) {
  struct Row {
    const char* what;
    bool killed;
    bool taken_since;  // another server listens at the display's socket when the object ends
  };
  for (const Row& row : {Row{"ended by the object", false, false}, Row{"killed by the test", true, false},
                         Row{"killed, its number taken by another server since", true, true}}) {
    SCOPED_TRACE(row.what);
    std::string socket;
    std::unique_ptr<Listener> other;
    {
      OwnXServer server;
      ASSERT_TRUE(server.ok()) << server.why();
      socket = x_socket_path(server.display());
      ASSERT_TRUE(exists(socket)) << socket;
      // (A killed server leaves its socket: the object's end, which reaps it, removes it.)
      if (row.killed) {
        ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
      }
      if (row.taken_since) {
        ASSERT_EQ(unlink(socket.c_str()), 0);
        other = std::make_unique<Listener>(socket);
        ASSERT_TRUE(other->ok()) << socket;
      }
    }
    if (row.taken_since) {
      EXPECT_TRUE(exists(socket)) << socket;
    } else {
      // Gone; unless a server of another test run has taken the freed number since (servers that
      // pick their own number take the lowest free one), which listens there: ours was reaped.
      EXPECT_TRUE(!exists(socket) || listened_at(socket)) << socket << " was left behind, and no server listens there";
    }
    other.reset();
  }
}

}  // namespace
