// Renames, directory removal and replacement: results, durable replacement and the sharing
// retries with their report lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/files.h"
#include "temp_dir.h"

namespace {

using ReplaceFn = int (*)(const char*, const char*);

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  auto add = [](const char* name, void* user) {
    static_cast<std::set<std::string>*>(user)->insert(name);
    return 0;
  };
  EXPECT_EQ(qz_os_list_dir(dir.c_str(), add, &names), 0);
  return names;
}

class Replace : public testing::TestWithParam<ReplaceFn> {};

TEST_P(Replace, NewContentUnderTheOldNameAndNoTemporaryLeft) {
  TempDir dir;
  const std::string target = dir.write("save.dat", "old content");
  const std::string temp = dir.write("save.dat.tmp", "new content");
  testing::internal::CaptureStderr();
  ASSERT_EQ(GetParam()(temp.c_str(), target.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(target), "new content");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{".", "..", "save.dat"}));

  // Into another folder, and onto a name that does not exist yet.
  ASSERT_EQ(mkdir((dir / "other").c_str(), 0777), 0);
  ASSERT_EQ(GetParam()(target.c_str(), (dir / "other/moved").c_str()), 0);
  EXPECT_EQ(read_file(dir / "other/moved"), "new content");
  EXPECT_FALSE(qz_os_is_file_nofollow(target.c_str()));
}

TEST_P(Replace, FailuresMapToTheirErrorsWithoutALine) {
  TempDir dir;
  const std::string file = dir.write("file", "keep");
  ASSERT_EQ(mkdir((dir / "full").c_str(), 0777), 0);
  dir.write("full/inside", "x");
  const struct {
    const char* what;
    std::string from, to;
    int error;
  } cases[] = {
      {"missing source", dir / "missing", dir / "file", ENOENT},
      {"source in a missing folder", dir / "nodir/x", dir / "file", ENOENT},
      {"target in a missing folder", dir / "file", dir / "nodir/x", ENOENT},
      {"target is a folder", dir / "file", dir / "full", EIO},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(GetParam()(c.from.c_str(), c.to.c_str()), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
  EXPECT_EQ(read_file(file), "keep");
}

INSTANTIATE_TEST_SUITE_P(PlainAndDurable, Replace,
                         testing::Values(&qz_os_replace_file, &qz_os_replace_file_durable),
                         [](const testing::TestParamInfo<ReplaceFn>& info) {
                           return info.param == &qz_os_replace_file ? "Plain" : "Durable";
                         });

TEST(Rename, FailuresOtherThanSharingReturnAtOnceWithoutALine) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "full").c_str(), 0777), 0);
  dir.write("full/inside", "x");
  const struct {
    const char* what;
    std::function<int()> op;
    int error;
  } cases[] = {
      {"rename of a missing source",
       [&] { return qz_os_rename((dir / "missing").c_str(), (dir / "to").c_str()); }, ENOENT},
      {"rename of a folder into itself",
       [&] { return qz_os_rename((dir / "full").c_str(), (dir / "full/sub").c_str()); }, EINVAL},
      {"rmdir of a folder that is not empty", [&] { return qz_os_rmdir((dir / "full").c_str()); },
       ENOTEMPTY},
      {"rmdir of a missing folder", [&] { return qz_os_rmdir((dir / "missing").c_str()); }, ENOENT},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(c.op(), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
  EXPECT_FALSE(qz_os_is_file_nofollow((dir / "to").c_str()));
  EXPECT_TRUE(qz_os_is_file_nofollow((dir / "full/inside").c_str()));
}

TEST(Rename, MovesAndRmdirRemoves) {
  TempDir dir;
  const std::string from = dir.write("from", "data");
  testing::internal::CaptureStderr();
  ASSERT_EQ(qz_os_rename(from.c_str(), (dir / "to").c_str()), 0);
  ASSERT_EQ(qz_os_mkdir((dir / "empty").c_str()), 0);
  ASSERT_EQ(qz_os_rmdir((dir / "empty").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(dir / "to"), "data");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{".", "..", "to"}));
}

// The sharing retries are provoked for real in a child process: access denied by a folder
// without write permission for the child (which gives up root first), busy by a mount point in
// a mount namespace of its own. The child enters the case's folder before it gives up root and
// names what it touches from there, so that no folder on the way need let it through (a private
// TMPDIR, mode 0700 as mktemp -d makes one, does not).

// What the child could not set up, as its exit code (0: it could). A child that cannot reach its
// folder from the case's folder fails the case; the rest are this machine's limits, and skip.
enum ChildSetUp : int {
  kSetUp = 0,
  kCannotGiveUpRoot = 200,  // setuid to the unprivileged account refused (a user namespace without it)
  kCannotReachFolder,       // the case's folder or the folder in it refuses the child
  kStillWritable,           // the folder's mode does not refuse the child (a file system that ignores it)
  kNoMountNamespace,
};

// The child sleeping between attempts: its current system call is a sleep.
bool sleeping_in_retry(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long nr = -1;
  return (in >> nr) && (nr == 35 /* nanosleep */ || nr == 230 /* clock_nanosleep */);
}

struct ChildResult {
  int exit_code = -1;
  std::string err;
  bool cleared = false;  // `clear` ran while the child was retrying
};

// Forks; the child enters `dir`, runs `setup` (a ChildSetUp other than kSetUp: it exits with
// that), then `op` with standard error in a file, and exits with 0 or the errno of the failure.
// When given, `clear` runs in the parent once the child has failed and sleeps before its next
// attempt.
ChildResult run_in_child(const TempDir& dir, const std::function<int()>& setup,
                         const std::function<int()>& op, const std::function<void()>& clear) {
  const std::string err_path = dir / "child-stderr";
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  EXPECT_GE(err_fd, 0);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(kCannotReachFolder);
    if (const int set_up = setup(); set_up != kSetUp) _exit(set_up);
    dup2(err_fd, 2);
    int rc = op();
    _exit(rc == 0 ? 0 : errno);
  }
  close(err_fd);
  ChildResult r;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, clear && !r.cleared ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (clear && !r.cleared && sleeping_in_retry(pid)) {
      clear();
      r.cleared = true;
    } else {
      usleep(200);
    }
  }
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(err_path);
  return r;
}

// Gives up root for the unprivileged account (no-op when not root); whether it could.
bool drop_root() {
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0);
}

// Gives up root (when it has it) and checks that the child reaches `name` from its working
// folder.
int reach_without_root(const std::string& name) {
  if (!drop_root()) return kCannotGiveUpRoot;
  return access(name.c_str(), X_OK) == 0 ? kSetUp : kCannotReachFolder;
}

// Loses root's right to write anywhere and checks that `blocked` refuses the child for its own
// mode alone: the child still reaches it, and cannot write into it.
int drop_write_access(const std::string& blocked) {
  if (const int reached = reach_without_root(blocked); reached != kSetUp) return reached;
  return access(blocked.c_str(), W_OK) != 0 ? kSetUp : kStillWritable;
}

// After the child ran: a case whose child could not reach its folder fails (the case's folder
// lets it through, and it entered that first); a machine that cannot take root's or the
// folder's write access away skips.
#define CHILD_SET_UP(r, folder)                                                                         \
  do {                                                                                                  \
    if ((r).exit_code == kCannotReachFolder)                                                            \
      FAIL() << "the child without root's rights cannot reach " << (folder)                             \
             << " from the case's folder, which it entered before it gave up root";                    \
    if ((r).exit_code == kCannotGiveUpRoot) GTEST_SKIP() << "cannot give up root here";                 \
    if ((r).exit_code == kStillWritable)                                                                \
      GTEST_SKIP() << "cannot take write access away here: " << (folder) << " stays writable without root"; \
  } while (0)

// A folder the unprivileged child cannot write into, holding `file`: `path` for this process,
// `name` for the child, which works in the case's folder `dir` (that lets it through).
struct BlockedFolder {
  explicit BlockedFolder(const TempDir& dir) : path(dir / "blocked") {
    EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(mkdir(path.c_str(), 0777), 0);
    std::ofstream(path + "/file") << "payload";
    std::ofstream(path + "/target") << "old";
    EXPECT_EQ(mkdir((path + "/sub").c_str(), 0777), 0);
    EXPECT_EQ(chmod(path.c_str(), 0555), 0);
  }
  void open_up() const { EXPECT_EQ(chmod(path.c_str(), 0777), 0); }
  std::string path;
  std::string name = "blocked";
};

// Cumulative sleep after each of the eight pauses: 8, 16, ..., 1,024 ms.
bool is_retry_total(unsigned ms) {
  unsigned total = 0;
  for (unsigned pause = 8; pause <= 1024; pause *= 2)
    if ((total += pause) == ms) return true;
  return false;
}

TEST(SharingRetries, RenameSucceedsOnceAccessReturnsAndSaysHowLongItWaited) {
  TempDir dir;
  BlockedFolder blocked(dir);
  const std::string from = blocked.name + "/file", to = blocked.name + "/renamed";
  ChildResult r = run_in_child(
      dir, [&] { return drop_write_access(blocked.name); },
      [&] { return qz_os_rename(from.c_str(), to.c_str()); }, [&] { blocked.open_up(); });
  CHILD_SET_UP(r, blocked.path);
  ASSERT_TRUE(r.cleared);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  unsigned ms = 0;
  char tail = 0;
  ASSERT_EQ(sscanf(r.err.c_str(), "qzpc: rename succeeded after %u ms of sharing/access retries%c",
                   &ms, &tail),
            2)
      << r.err;
  EXPECT_EQ(tail, '\n');
  EXPECT_EQ(r.err, "qzpc: rename succeeded after " + std::to_string(ms) +
                       " ms of sharing/access retries\n");
  EXPECT_TRUE(is_retry_total(ms)) << ms;
  EXPECT_EQ(read_file(dir / to), "payload");
}

TEST(SharingRetries, RenameGivesUpAfterNineAttempts) {
  TempDir dir;
  BlockedFolder blocked(dir);
  const std::string from = blocked.name + "/file";
  ChildResult r = run_in_child(
      dir, [&] { return drop_write_access(blocked.name); },
      [&] { return qz_os_rename(from.c_str(), (blocked.name + "/renamed").c_str()); }, nullptr);
  CHILD_SET_UP(r, blocked.path);
  EXPECT_EQ(r.exit_code, EACCES);
  EXPECT_EQ(r.err, "qzpc: rename failed after 2040 ms of sharing/access retries (Windows error " +
                       std::to_string(EACCES) + ")\n");
  EXPECT_EQ(read_file(dir / from), "payload");
}

TEST(SharingRetries, RmdirRetriesABusyMountPoint) {
  TempDir dir;
  const std::string mount_point = dir / "mnt";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0777), 0);
  auto mount_private = [&] {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("vantrel-test", mount_point.c_str(), "tmpfs", 0, "size=64k") == 0
               ? kSetUp
               : kNoMountNamespace;
  };
  ChildResult r = run_in_child(
      dir, mount_private, [&] { return qz_os_rmdir(mount_point.c_str()); }, nullptr);
  if (r.exit_code == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(r.exit_code, EBUSY);
  EXPECT_EQ(r.err, "qzpc: rmdir failed after 2040 ms of sharing/access retries (Windows error " +
                       std::to_string(EBUSY) + ")\n");
  EXPECT_TRUE(qz_os_is_dir_nofollow(mount_point.c_str()));
}

TEST(SharingRetries, ReplacementRetriesSilently) {
  TempDir dir;
  BlockedFolder blocked(dir);
  const std::string from = blocked.name + "/file", to = blocked.name + "/target";
  ChildResult r = run_in_child(
      dir, [&] { return drop_write_access(blocked.name); },
      [&] { return qz_os_replace_file_durable(from.c_str(), to.c_str()); },
      [&] { blocked.open_up(); });
  CHILD_SET_UP(r, blocked.path);
  ASSERT_TRUE(r.cleared);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir / to), "payload");
  EXPECT_FALSE(qz_os_is_file_nofollow((dir / from).c_str()));
}

}  // namespace
