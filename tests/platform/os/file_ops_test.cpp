// The file-operation table: every file operation of the OS layer goes through it, and a table
// put in its place sees (and can refuse) each one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "folder_commit_fails.h"
#include "platform/os/files.h"
#include "temp_dir.h"

namespace {

// Runs the OS layer's file calls over a table that notes each operation's name in gSeen and then
// passes it on to the host's table, so real files still change. When gRefuse names the operation,
// the entry fails with EIO instead. Both are globals because the table's entries are lambdas
// without captures. The fixture puts the table in place for its tests and takes it out again;
// DurableReplace does so by hand for its second half. A test clears gSeen before each sequence
// that it compares.
std::vector<std::string> gSeen;
const char* gRefuse = nullptr;  // the operation that fails with EIO, or null

// Notes the operation even when it is to be refused. The comparison is by text, since back() is a
// std::string, and a null gRefuse refuses nothing.
bool note(const char* op) {
  gSeen.emplace_back(op);
  return gRefuse && gSeen.back() == gRefuse;
}

const QzFileOps* host() { return qz_os_file_ops_host(); }

// The entries are matched to the table's fields by position, and rename and rename_noreplace have
// the same signature, so a swap would still compile. They call the host's table directly; going
// through the current one would lead back here. A refused close still closes the descriptor, so
// none leaks, and sets errno afterwards because the real close may change it.
const QzFileOps kRecording = {
    [](const char* p, int f, unsigned m) { return note("open") ? (errno = EIO, -1) : host()->open(p, f, m); },
    [](int fd, void* b, size_t n) -> long { return note("read") ? (errno = EIO, -1) : host()->read(fd, b, n); },
    [](int fd, const void* b, size_t n) -> long {
      return note("write") ? (errno = EIO, -1) : host()->write(fd, b, n);
    },
    [](int fd) { return note("fsync") ? (errno = EIO, -1) : host()->fsync(fd); },
    [](int fd) { return note("close") ? (host()->close(fd), errno = EIO, -1) : host()->close(fd); },
    [](const char* a, const char* b) { return note("rename") ? (errno = EIO, -1) : host()->rename(a, b); },
    [](const char* a, const char* b) {
      return note("rename_noreplace") ? (errno = EIO, -1) : host()->rename_noreplace(a, b);
    },
    [](const char* p, unsigned m) { return note("mkdir") ? (errno = EIO, -1) : host()->mkdir(p, m); },
    [](const char* p) { return note("rmdir") ? (errno = EIO, -1) : host()->rmdir(p); },
    [](const char* p) { return note("unlink") ? (errno = EIO, -1) : host()->unlink(p); },
};

class FileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gRefuse = nullptr;
    qz_os_file_ops_set(&kRecording);
  }
  // Null brings the host's table back. gtest runs this after a failed ASSERT too, so the recording
  // table does not reach the next test.
  void TearDown() override { qz_os_file_ops_set(nullptr); }
  TempDir dir_;
};

TEST_F(FileOps, EveryOperationGoesThroughTheTable) {
  const std::string a = dir_ / "a", b = dir_ / "b", d = dir_ / "d";
  FILE* f = qz_os_fopen_utf8(a.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // The fclose leaves no entry: the C library closes its stream itself.
  EXPECT_EQ(gSeen, std::vector<std::string>{"open"});
  gSeen.clear();
  ASSERT_EQ(qz_os_replace_file_durable(a.c_str(), b.c_str()), 0);
  // The first open, fsync and close commit the new file's contents before the rename; the second
  // three commit the folder's entry after it. Renaming first could leave the name on incomplete
  // contents after a crash.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"open", "fsync", "close", "rename", "open", "fsync", "close"}));
  gSeen.clear();
  ASSERT_EQ(qz_os_mkdir(d.c_str()), 0);
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  ASSERT_EQ(qz_os_directory_lock(d.c_str(), &lock), 0);
  qz_os_directory_unlock(&lock);
  ASSERT_EQ(qz_os_rmdir(d.c_str()), 0);
  ASSERT_EQ(qz_os_rename(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(qz_os_rename_noreplace(a.c_str(), b.c_str()), 0);
  ASSERT_EQ(qz_os_remove_utf8(b.c_str()), 0);
  ASSERT_EQ(qz_os_write_new_file(a.c_str(), "xy", 2, true), 0);
  // Taking the folder lock shows as one open and releasing it as one close. The last argument,
  // true, of qz_os_write_new_file adds the fsync before its close.
  EXPECT_EQ(gSeen, (std::vector<std::string>{"mkdir", "open", "close", "rmdir", "rename", "rename_noreplace",
                                             "unlink", "open", "write", "fsync", "close"}));
  // The host's table is back in use after a reset.
  qz_os_file_ops_set(nullptr);
  EXPECT_EQ(qz_os_file_ops(), qz_os_file_ops_host());
}

TEST_F(FileOps, AFailedOperationFailsTheCall) {
  const std::string a = dir_ / "a", b = dir_ / "b";
  gRefuse = "open";
  EXPECT_EQ(qz_os_fopen_utf8(a.c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, EIO);
  gRefuse = "write";
  EXPECT_EQ(qz_os_write_new_file(a.c_str(), "xy", 2, false), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(access(a.c_str(), F_OK), -1);  // the half-made file is gone again
  gRefuse = "fsync";
  EXPECT_EQ(qz_os_write_new_file(a.c_str(), "xy", 2, true), -1);
  EXPECT_EQ(access(a.c_str(), F_OK), -1);
  gRefuse = nullptr;
  // Succeeds only because both refused calls took their file away again; an existing name is
  // refused.
  ASSERT_EQ(qz_os_write_new_file(a.c_str(), "xy", 2, false), 0);
  gRefuse = "rename";
  EXPECT_EQ(qz_os_replace_file_durable(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(read_file(a), "xy");
  gRefuse = "mkdir";
  EXPECT_EQ(qz_os_mkdir((dir_ / "d").c_str()), -1);
  EXPECT_EQ(errno, EIO);
}

// A durable replacement whose move was made but whose folder commit failed has an answer of its
// own, and a line; a move that was not made answers -1 and leaves the file where it was.
TEST(DurableReplace, AMoveWhoseFolderCommitFailedIsToldFromAMoveNotMade) {
  TempDir dir;
  const std::string a = dir.write("a", "new"), b = dir.write("b", "old");
  int rc;
  {
    // Limited to this block, so that the second half runs without it; rc is declared outside to be
    // checked afterwards.
    FolderCommitFails disk;
    testing::internal::CaptureStderr();
    errno = 0;
    rc = qz_os_replace_file_durable(a.c_str(), b.c_str());
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: " + b + " is in place, but its folder's entry may not be on disk yet: " + strerror(EIO) + "\n");
  EXPECT_EQ(rc, kQzReplaceUncommitted);
  EXPECT_EQ(read_file(b), "new");
  EXPECT_EQ(access(a.c_str(), F_OK), -1);
  // The move refused.
  const std::string c = dir.write("c", "newer");
  // There is no fixture here, so the table and gRefuse are set and reset by hand. The check
  // between them is an EXPECT, which lets the reset run even when it fails.
  gSeen.clear();
  gRefuse = "rename";
  qz_os_file_ops_set(&kRecording);
  EXPECT_EQ(qz_os_replace_file_durable(c.c_str(), b.c_str()), -1);
  qz_os_file_ops_set(nullptr);
  gRefuse = nullptr;
  EXPECT_EQ(read_file(b), "new");
  EXPECT_EQ(read_file(c), "newer");
}

TEST(RenameNoReplace, RefusesAnExistingTarget) {
  TempDir dir;
  const std::string a = dir.write("a", "a"), b = dir.write("b", "b");
  EXPECT_EQ(qz_os_rename_noreplace(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(b), "b");
  // Also an empty folder in the way, which a plain rename of a folder would replace.
  const std::string d1 = dir.mkdirs("d1"), d2 = dir.mkdirs("d2");
  EXPECT_EQ(qz_os_rename_noreplace(d1.c_str(), d2.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(qz_os_rename_noreplace(d1.c_str(), (dir / "d3").c_str()), 0);
  // A refused creation must leave the file it found, unlike a failed write, which removes the file
  // it made itself.
  EXPECT_EQ(qz_os_write_new_file(a.c_str(), "x", 1, false), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(a), "a");
}

}  // namespace
