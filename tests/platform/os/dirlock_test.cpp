// Directory locks: one holder per directory, whatever the path or process.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/files.h"
#include "temp_dir.h"

namespace {

// A save folder and, beside it, a link to its parent and a link to the folder itself.
struct SaveFolder {
  // Both links lead to the one folder: "parent" points at the temporary folder itself, so
  // "parent/save" resolves to "save", and "savelink" has the relative target "save", looked up
  // beside the link. EXPECT is used because gtest's ASSERT macros cannot return from a
  // constructor.
  explicit SaveFolder(const TempDir& dir)
      : direct(dir / "save"), via_parent_link(dir / "parent/save"), self_link(dir / "savelink") {
    EXPECT_EQ(mkdir(direct.c_str(), 0777), 0);
    EXPECT_EQ(symlink(dir.path().c_str(), (dir / "parent").c_str()), 0);
    EXPECT_EQ(symlink("save", self_link.c_str()), 0);
  }
  std::string direct, via_parent_link, self_link;
};

// Gives 0 for a lock taken, else the errno of the refusal. Clearing errno first keeps an older
// error from passing for this call's answer.
int lock_errno(const std::string& path, QzDirectoryLock* lock) {
  errno = 0;
  return qz_os_directory_lock(path.c_str(), lock) == 0 ? 0 : errno;
}

TEST(DirectoryLock, OneHolderInAProcessWhateverThePath) {
  TempDir dir;
  SaveFolder save(dir);
  QzDirectoryLock first = QZ_DIRECTORY_LOCK_INIT;
  ASSERT_EQ(lock_errno(save.direct, &first), 0);
  EXPECT_TRUE(first.held);
  EXPECT_NE(fcntl(first.fd, F_GETFD) & FD_CLOEXEC, 0) << "a started program must not inherit it";

  // Four spellings of one folder: its own name, through the linked parent, with a trailing slash,
  // and with dot steps. The lock must follow the folder and not the text of the path.
  for (const std::string& other : {save.direct, save.via_parent_link, save.direct + "/",
                                   dir / "./save/../save"}) {
    QzDirectoryLock second{};  // zero-filled: empty too
    EXPECT_EQ(lock_errno(other, &second), EBUSY) << other;
    EXPECT_FALSE(second.held) << other;
  }
  qz_os_directory_unlock(&first);
  EXPECT_EQ(first.fd, -1);
  EXPECT_EQ(first.held, 0);

  QzDirectoryLock second = QZ_DIRECTORY_LOCK_INIT;
  EXPECT_EQ(lock_errno(save.via_parent_link, &second), 0) << "free again after the unlock";
  qz_os_directory_unlock(&second);
  qz_os_directory_unlock(&second);  // empty: nothing happens
  qz_os_directory_unlock(nullptr);
}

TEST(DirectoryLock, Refusals) {
  TempDir dir;
  SaveFolder save(dir);
  const std::string file = dir.write("file", "");
  // Takes a folder of its own, so that save.direct stays free for the refusals below.
  QzDirectoryLock held = QZ_DIRECTORY_LOCK_INIT;
  ASSERT_EQ(mkdir((dir / "held").c_str(), 0777), 0);
  ASSERT_EQ(lock_errno(dir / "held", &held), 0);

  // What exists but is no real folder gives ENOTSUP; a path that leads nowhere gives EACCES, also
  // below a plain file. The trailing slash has its own row because it makes a system lookup follow
  // the link.
  const struct {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"a link to the folder", save.self_link, ENOTSUP},
      {"a link to the folder, with a slash", save.self_link + "/", ENOTSUP},
      {"a file", file, ENOTSUP},
      {"missing", dir / "missing", EACCES},
      {"under a file", file + "/sub", EACCES},
      {"bad UTF-8", dir / "sa\xC0\xAFve", EINVAL},
  };
  for (const auto& c : cases) {
    QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
    EXPECT_EQ(lock_errno(c.path, &lock), c.error) << c.what;
    EXPECT_FALSE(lock.held) << c.what;
  }
  EXPECT_EQ(lock_errno(save.direct, nullptr), EINVAL);
  // A record that holds a lock already is refused and keeps its lock.
  const int held_fd = held.fd;
  // save.direct is free here, so the EINVAL can only come from the record being in use.
  EXPECT_EQ(lock_errno(save.direct, &held), EINVAL);
  EXPECT_EQ(held.fd, held_fd);
  QzDirectoryLock other = QZ_DIRECTORY_LOCK_INIT;
  // A refusal leaves "other" empty, which is why the next call can use it again.
  EXPECT_EQ(lock_errno(dir / "held", &other), EBUSY);
  // The folder itself was not locked by the refused call.
  EXPECT_EQ(lock_errno(save.direct, &other), 0);
  qz_os_directory_unlock(&other);
  qz_os_directory_unlock(&held);
}

TEST(DirectoryLock, AcrossProcessesAndReleasedWhenTheHolderExits) {
  TempDir dir;
  SaveFolder save(dir);
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  // Empties the stdio buffers, so that the child does not start with a copy of pending output.
  fflush(nullptr);
  pid_t pid = fork();
  // The child leaves by _exit on each path, so no destructor runs in it and the shared temporary
  // folder stays for the parent.
  if (pid == 0) {
    QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
    char result = qz_os_directory_lock(save.via_parent_link.c_str(), &lock) == 0 ? 'L' : 'F';
    if (write(to_parent[1], &result, 1) != 1) _exit(2);
    char go;
    if (read(to_child[0], &go, 1) != 1) _exit(2);
    _exit(0);  // without unlocking
  }
  ASSERT_GT(pid, 0);
  char result = 0;
  // Blocks until the child has tried the lock, so the EBUSY below is met while the child still
  // holds it.
  ASSERT_EQ(read(to_parent[0], &result, 1), 1);
  ASSERT_EQ(result, 'L');
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  EXPECT_EQ(lock_errno(save.direct, &lock), EBUSY);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  // The wait must come before the next attempt: the child's lock goes only when its process ends.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);

  ASSERT_EQ(lock_errno(save.direct, &lock), 0) << "the dead holder's lock is gone";
  // Now the other way round: this process holds it, a new process is refused.
  pid = fork();
  if (pid == 0) {
    QzDirectoryLock theirs = QZ_DIRECTORY_LOCK_INIT;
    // The exit status carries the errno back; 0 would mean that the lock was granted twice.
    _exit(qz_os_directory_lock(save.via_parent_link.c_str(), &theirs) == 0 ? 0 : errno);
  }
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EBUSY);
  qz_os_directory_unlock(&lock);
}

}  // namespace
