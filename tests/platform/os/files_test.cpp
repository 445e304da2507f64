// Path checks, opening modes, creation and removal, positional reads, file identity and the
// environment.
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../save/pipe_at_open.h"
#include "child.h"
#include "not_a_file.h"
#include "temp_dir.h"

namespace {

// Checks the OS layer's path, file and environment calls against real files in temporary folders
// and the process's own environment. Tables of cases sit on both sides of each limit, and errno is
// cleared before many calls so that the code read afterwards is theirs. Malformed UTF-8 is tried
// first on the converter alone, then through the calls that take a path, which must refuse it
// before they reach the file system. Opens that could wait for ever on a pipe run in a child
// process with a time limit, which reports by its exit code.
struct Utf8Reject {
  const char* what;
  std::string path;
};

TEST(HostWide, RejectsMalformedUtf8) {
  // The rows lie at the edges of valid UTF-8. C0 AF carries the bits of "/" (0x2F) in two bytes
  // where one is enough; ED A0 80 decodes to 0xD800, the first surrogate; F4 90 80 80 decodes to
  // 0x110000, one past the last code point.
  const Utf8Reject cases[] = {
      {"lone continuation byte", "a\x80"},
      {"overlong slash", "a\xC0\xAF"},
      {"0xC1 lead", "\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF"},
      {"first surrogate", "\xED\xA0\x80"},
      {"last surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead above 0xF4", "\xF5\x80\x80\x80"},
      {"0xFF", "ok\xFF"},
      {"truncated at the end", "ab\xE2\x82"},
      {"continuation missing mid-string", "\xE2\x82z"},
      {"two-byte lead alone", "\xC3"},
  };
  for (const auto& c : cases) {
    char16_t wide[kQzHostPathMax];
    errno = 0;
    EXPECT_EQ(qz_host_wide(c.path.c_str(), wide), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    errno = 0;
    // With no output buffer the call only checks the path, and must come to the same verdict.
    EXPECT_EQ(qz_host_wide(c.path.c_str(), nullptr), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
  }
  errno = 0;
  EXPECT_EQ(qz_host_wide(nullptr, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

struct Utf8Accept {
  const char* what;
  std::string path;
  std::u16string wide;
};

TEST(HostWide, ConvertsValidUtf8ToUtf16) {
  // The accepted neighbours of the refused cases. Above U+FFFF one character becomes two units: F0
  // 9F 98 80 is U+1F600, less 0x10000 is 0xF600, whose upper and lower ten bits give D83D and
  // DE00.
  const Utf8Accept cases[] = {
      {"ASCII", "dir/file.bin", u"dir/file.bin"},
      {"empty", "", u""},
      {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
      {"smallest two-byte", "\xC2\x80", u"\u0080"},
      {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
      {"smallest three-byte", "\xE0\xA0\x80", u"\u0800"},
      {"just below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
      {"just above the surrogates", "\xEE\x80\x80", u"\uE000"},
      {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    char16_t wide[kQzHostPathMax];
    ASSERT_EQ(qz_host_wide(c.path.c_str(), wide), 0) << c.what;
    // The string is built up to the first zero unit, so this also checks that the output is
    // terminated.
    EXPECT_EQ(std::u16string(wide), c.wide) << c.what;
  }
}

TEST(HostWide, LimitCountsUtf16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units in four bytes
  std::string pairs;
  // 2,047 pairs are 4,094 units in 8,188 bytes. One "a" more makes 4,095, the longest accepted,
  // and one emoji more makes 4,096, which is refused. A limit counted in bytes would have refused
  // both.
  for (int i = 0; i < 2047; ++i) pairs += emoji;
  const struct {
    const char* what;
    std::string path;
    int rc;
  } cases[] = {
      {"4,095 ASCII", std::string(4095, 'a'), 0},
      {"4,096 ASCII", std::string(4096, 'a'), -1},
      {"4,094 units in pairs plus one", pairs + "a", 0},
      {"4,096 units in pairs", pairs + emoji, -1},
  };
  for (const auto& c : cases) {
    char16_t wide[kQzHostPathMax];
    errno = 0;
    EXPECT_EQ(qz_host_wide(c.path.c_str(), wide), c.rc) << c.what;
    if (c.rc != 0) {
      EXPECT_EQ(errno, ENAMETOOLONG) << c.what;
    }
  }
}

// Linux takes any bytes in a name; a bad name must still be refused before the file call.
TEST(HostWide, EveryPathCallRefusesBadUtf8BeforeTouchingTheFile) {
  TempDir dir;
  const std::string bad_file = dir / "file\x80";
  const std::string bad_dir = dir / "dir\xC0\xAF";
  const std::string bad_new = dir / "new\xED\xA0\x80";
  const std::string good = dir.write("good", "g");
  dir.write("file\x80", "x");
  // The badly named file and folder really exist, so a call that left out the name check would
  // find them and succeed instead of failing for some other reason.
  ASSERT_EQ(mkdir(bad_dir.c_str(), 0777), 0);

  auto no_entries = [](const char*, void*) { return 0; };
  QzDirectoryLock lock = QZ_DIRECTORY_LOCK_INIT;
  char out[kQzHostPathMax];
  // Each call is wrapped in a function, so that the loop can clear errno right before it runs. The
  // renames are tried with the bad name at either end.
  const struct {
    const char* what;
    std::function<bool()> refused;
  } cases[] = {
      {"fopen of an existing file", [&] { return qz_os_fopen_utf8(bad_file.c_str(), "rb") == nullptr; }},
      {"fopen creating", [&] { return qz_os_fopen_utf8(bad_new.c_str(), "wb") == nullptr; }},
      {"mkdir", [&] { return qz_os_mkdir(bad_new.c_str()) == -1; }},
      {"mkdir_utf8", [&] { return qz_os_mkdir_utf8(bad_new.c_str()) == -1; }},
      {"remove", [&] { return qz_os_remove_utf8(bad_file.c_str()) == -1; }},
      {"rename from", [&] { return qz_os_rename(bad_file.c_str(), (dir / "moved").c_str()) == -1; }},
      {"rename to", [&] { return qz_os_rename(good.c_str(), bad_new.c_str()) == -1; }},
      {"replace", [&] { return qz_os_replace_file(bad_file.c_str(), good.c_str()) == -1; }},
      {"durable replace", [&] { return qz_os_replace_file_durable(good.c_str(), bad_new.c_str()) == -1; }},
      {"rmdir", [&] { return qz_os_rmdir(bad_dir.c_str()) == -1; }},
      {"list", [&] { return qz_os_list_dir(bad_dir.c_str(), no_entries, nullptr) == -1; }},
      {"lock", [&] { return qz_os_directory_lock(bad_dir.c_str(), &lock) == -1; }},
      {"resolve", [&] { return qz_os_resolved_path(bad_file.c_str(), out, sizeof out) == -1; }},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
  }
  // These two have no error to return: a bad name simply counts as neither a file nor a folder,
  // though both are there.
  EXPECT_FALSE(qz_os_is_file_nofollow(bad_file.c_str()));
  EXPECT_FALSE(qz_os_is_dir_nofollow(bad_dir.c_str()));
  // Nothing was touched.
  EXPECT_EQ(read_file(bad_file), "x");
  EXPECT_EQ(read_file(good), "g");
  struct stat st;
  EXPECT_EQ(stat(bad_dir.c_str(), &st), 0);
  // Neither the bad new name nor the good target of the refused rename may have come into being.
  EXPECT_NE(stat(bad_new.c_str(), &st), 0);
  EXPECT_NE(stat((dir / "moved").c_str(), &st), 0);
}

// When error is not 0 the open must fail, and the access and append fields are not looked at.
struct ModeCase {
  const char* mode;
  bool exists;     // the file is there beforehand
  int error;       // 0: opens
  int access;      // O_ACCMODE bits when it opens
  bool append;
};

TEST(FopenUtf8, ModeRules) {
  // The rows fix the mode's form: r, w or a first, then at most six characters out of b, + and x.
  // With w or a, an x refuses an existing file; with r it changes nothing.
  const ModeCase cases[] = {
      {"r", true, 0, O_RDONLY, false},
      {"rb", true, 0, O_RDONLY, false},
      {"rb+", true, 0, O_RDWR, false},
      {"r+b", true, 0, O_RDWR, false},
      {"rbbbbbb", true, 0, O_RDONLY, false},  // six more characters: the most allowed
      {"rx", true, 0, O_RDONLY, false},
      {"w", false, 0, O_WRONLY, false},
      {"wb+", true, 0, O_RDWR, false},
      {"wx", false, 0, O_WRONLY, false},
      {"wbx", true, EEXIST, 0, false},
      {"a", true, 0, O_WRONLY, true},
      {"a+b", false, 0, O_RDWR, true},
      {"ax", true, EEXIST, 0, false},
      {"r", false, ENOENT, 0, false},
      {"rbbbbbbb", true, EINVAL, 0, false},  // seven more characters
      {"rt", true, EINVAL, 0, false},
      {"br", true, EINVAL, 0, false},
      {"re", true, EINVAL, 0, false},
      {"+r", true, EINVAL, 0, false},
      {"", true, EINVAL, 0, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / "f";
    // Removes what the row before left, so that only this row's "exists" decides whether the file
    // is there.
    unlink(path.c_str());
    if (c.exists) dir.write("f", "old");
    errno = 0;
    FILE* f = qz_os_fopen_utf8(path.c_str(), c.mode);
    if (c.error != 0) {
      EXPECT_EQ(f, nullptr) << c.mode;
      EXPECT_EQ(errno, c.error) << c.mode;
      if (f) fclose(f);
      // A refusal must come before any truncation: "wbx" on an existing file has to leave "old" in
      // it.
      if (c.exists) {
        EXPECT_EQ(read_file(path), "old") << c.mode;
      }
      continue;
    }
    ASSERT_NE(f, nullptr) << c.mode << ": " << strerror(errno);
    // Asks the kernel how the file was really opened. Close-on-exec belongs to the descriptor and
    // not to the open file, hence the separate F_GETFD query below.
    int fl = fcntl(fileno(f), F_GETFL);
    EXPECT_EQ(fl & O_ACCMODE, c.access) << c.mode;
    EXPECT_EQ((fl & O_APPEND) != 0, c.append) << c.mode;
    EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0) << c.mode;
    fclose(f);
  }
  EXPECT_EQ(qz_os_fopen_utf8((dir / "f").c_str(), nullptr), nullptr);
  FILE* rb = qz_os_fopen_rb(dir.write("g", "data").c_str());
  ASSERT_NE(rb, nullptr);
  // Zero-filled and longer than the four bytes read, so the comparison below finds a terminated
  // string.
  char buf[8] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf, rb), 4u);
  EXPECT_STREQ(buf, "data");
  fclose(rb);
}

TEST(Files, MkdirRemoveAndNofollowChecks) {
  TempDir dir;
  const std::string sub = dir / "sub";
  const std::string file = dir.write("file", "x");
  ASSERT_EQ(qz_os_mkdir(sub.c_str()), 0);
  errno = 0;
  EXPECT_EQ(qz_os_mkdir_utf8(sub.c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  ASSERT_EQ(symlink(sub.c_str(), (dir / "dirlink").c_str()), 0);
  ASSERT_EQ(symlink(file.c_str(), (dir / "filelink").c_str()), 0);

  // A link is neither a file nor a folder here, whatever it points at, and a device is no file
  // either.
  const struct {
    std::string path;
    bool is_dir, is_file;
  } cases[] = {
      {sub, true, false},
      {file, false, true},
      {dir / "dirlink", false, false},
      {dir / "filelink", false, false},
      {dir / "missing", false, false},
      {"/dev/null", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qz_os_is_dir_nofollow(c.path.c_str()), c.is_dir) << c.path;
    EXPECT_EQ(qz_os_is_file_nofollow(c.path.c_str()), c.is_file) << c.path;
  }

  errno = 0;
  EXPECT_EQ(qz_os_remove_utf8(sub.c_str()), -1) << "a directory is not removed as a file";
  EXPECT_TRUE(qz_os_is_dir_nofollow(sub.c_str()));
  EXPECT_EQ(qz_os_remove_utf8(file.c_str()), 0);
  EXPECT_FALSE(qz_os_is_file_nofollow(file.c_str()));
  errno = 0;
  EXPECT_EQ(qz_os_remove_utf8(file.c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// Opens the path and takes the identity from the stream, so a symbolic link gives its target's. A
// failure is recorded and yields a zero-filled identity; ASSERT could not be used in a function
// that returns a value.
QzFileIdentity identity_of(const std::string& path) {
  QzFileIdentity id{};
  FILE* f = qz_os_fopen_rb(path.c_str());
  EXPECT_NE(f, nullptr) << path;
  if (!f) return id;
  EXPECT_EQ(qz_os_file_identity(f, &id), 0) << path;
  fclose(f);
  return id;
}

TEST(FileIdentity, SameFileByAnyPathOtherFileDiffers) {
  TempDir dir;
  const std::string a = dir.write("a", "twelve bytes");
  const std::string b = dir.write("b", "twelve bytes");
  ASSERT_EQ(link(a.c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(symlink("a", (dir / "soft").c_str()), 0);
  // A known write time checks the unit: nanoseconds since the epoch.
  const timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
  // The first time is the last access and the second the last write, so 1234567890 s and 500000000
  // ns must come out as 1234567890500000000. The times are set before the identity is taken.
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);

  QzFileIdentity ia = identity_of(a);
  EXPECT_EQ(ia.size, 12u);
  EXPECT_EQ(ia.kind, 1u);
  EXPECT_EQ(ia.reserved, 0u);
  EXPECT_EQ(ia.write_time, 1234567890500000000ull);
  // The hard link is a second name of the same file, and the soft one is followed by the open, so
  // both must match in each field compared.
  for (const char* other : {"hard", "soft"}) {
    QzFileIdentity io = identity_of(dir / other);
    EXPECT_EQ(io.volume, ia.volume) << other;
    EXPECT_EQ(io.file_id[0], ia.file_id[0]) << other;
    EXPECT_EQ(io.file_id[1], ia.file_id[1]) << other;
    EXPECT_EQ(io.write_time, ia.write_time) << other;
    EXPECT_EQ(io.create_time, ia.create_time) << other;
  }
  QzFileIdentity ib = identity_of(b);
  // Same contents, size and volume: the file id is what tells the two files apart.
  EXPECT_EQ(ib.volume, ia.volume);
  EXPECT_NE(ib.file_id[0], ia.file_id[0]);
}

TEST(FileIdentity, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  for (const std::string& path : {dir.path(), std::string("/dev/null")}) {
    // Plain fopen serves here because on Linux it opens a folder for reading; only a later read
    // would fail. That gives the call a stream that is no regular file.
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    QzFileIdentity id{};
    errno = 0;
    EXPECT_EQ(qz_os_file_identity(f, &id), -1) << path;
    EXPECT_EQ(errno, ENOTSUP) << path;
    fclose(f);
  }
  QzFileIdentity id{};
  errno = 0;
  EXPECT_EQ(qz_os_file_identity(nullptr, &id), -1);
  EXPECT_EQ(errno, EINVAL);
}

// The regular-file opens refuse a pipe, a terminal and a device at once (ENOTSUP), with or
// without a create; a regular file is opened blocking and close-on-exec. A fresh temporary takes
// the place of any of them. Each open runs in a child bounded by an alarm.
TEST(RegularOpen, APipeATerminalOrADeviceIsRefusedAndAFreshFileTakesItsPlace) {
  TempDir dir;
  const std::string path = dir / "name";
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    const NotAFileAt odd(path, k.kind);
    ASSERT_TRUE(odd.ok());
    // The errno check is part of each function because it runs in the child, whose errno the
    // parent cannot see.
    struct Open {
      const char* what;
      std::function<bool()> refused;
    };
    const Open opens[] = {
        {"for reading", [&] { return !qz_os_fopen_regular_rb(path.c_str()) && errno == ENOTSUP; }},
        {"for update", [&] { return qz_os_open_regular(path.c_str(), O_RDWR, 0) == -1 && errno == ENOTSUP; }},
        {"with a create",
         [&] { return qz_os_open_regular(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666) == -1 && errno == ENOTSUP; }},
    };
    for (const Open& o : opens) {
      SCOPED_TRACE(o.what);
      // In a child, so that an open which waits on the pipe ends with the alarm and shows as a
      // failure instead of stopping the whole run.
      EXPECT_EQ(run_bounded_in_child([&] { return o.refused() ? 0 : 1; }), 0) << "1: opened; 128 + 14: it waited";
    }
    EXPECT_EQ(run_bounded_in_child([&] {
                FILE* f = qz_os_fopen_fresh_wb(path.c_str());
                // The fclose counts as well, because the buffered text may reach the file only
                // then.
                const bool ok = f && fputs("fresh", f) >= 0 && fclose(f) == 0;
                return ok ? 0 : 1;
              }),
              0)
        << "1: not made; 128 + 14: it waited";
    struct stat st;
    // lstat looks at the name itself, so a link still standing there would not pass for the fresh
    // file.
    ASSERT_TRUE(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(path), "fresh");
    // Frees the name for the next kind.
    unlink(path.c_str());
  }
  // A regular file: read, updated, made by the create; the descriptor blocks and closes on exec.
  dir.write("name", "old");
  const int fd = qz_os_open_regular(path.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // O_NONBLOCK is the usual way to open a pipe without waiting; it must not stay on the descriptor
  // that the caller gets.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  // Opened without O_TRUNC, the file keeps its three bytes, and these three replace them exactly.
  EXPECT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(read_file(path), "new");
  const std::string made = dir / "made";
  const int created = qz_os_open_regular(made.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(created, 0);
  close(created);
  FILE* f = qz_os_fopen_regular_rb(made.c_str());
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A fresh temporary never opens what holds a folder's name.
  dir.mkdirs("folder");
  EXPECT_EQ(qz_os_fopen_fresh_wb((dir / "folder").c_str()), nullptr);
}

// A durable replacement whose new file became a pipe before its sync is refused, where the sync's
// open waited for a writer for good; the pipe is not moved into the file's place.
TEST(RegularOpen, ADurableReplacementOfAFileThatBecameAPipeIsRefused) {
  TempDir dir;
  const std::string from = dir.write("new.tmp", "new"), to = dir.write("file", "old");
  EXPECT_EQ(run_bounded_in_child([&] {
              pipe_at_open(from);
              return qz_os_replace_file_durable(from.c_str(), to.c_str()) == -1 ? 0 : 1;
            }),
            0)
      << "1: replaced; 128 + 14: it waited";
  // The child worked on the same file system, so its effect, or the lack of one, can be checked
  // here after it has ended.
  EXPECT_EQ(read_file(to), "old");
}

TEST(Pread, ReadsExactlyOrFails) {
  TempDir dir;
  std::string content;
  // The low byte of i * 7 repeats only after 256 steps, so a read that is a little off gives other
  // bytes. At i = 37 the value 259 wraps to 3.
  for (int i = 0; i < 1000; ++i) content += static_cast<char>(i * 7);
  FILE* f = qz_os_fopen_rb(dir.write("data", content).c_str());
  ASSERT_NE(f, nullptr);
  // A position other than the start, so that the ftell at the end would notice a read that moved
  // it.
  ASSERT_EQ(fseek(f, 10, SEEK_SET), 0);

  // The file has 1,000 bytes. One byte at 999 is the last; two there fail instead of giving a
  // part. A length of 0 succeeds even at 5,000, beyond the end. UINT64_MAX plus 1 would wrap to 0,
  // so that row makes sure the call fails and does not read the file's start.
  const struct {
    size_t length;
    uint64_t offset;
    int rc;
  } cases[] = {
      {100, 0, 0},   {1, 999, 0},    {1000, 0, 0}, {0, 5000, 0},
      {2, 999, -1},  {1, 1000, -1},  {1001, 0, -1}, {1, UINT64_MAX, -1},
  };
  for (const auto& c : cases) {
    std::string buf(c.length, '\0');
    errno = 0;
    EXPECT_EQ(qz_os_pread(f, buf.data(), c.length, c.offset), c.rc)
        << c.length << " at " << c.offset;
    if (c.rc == 0) {
      // For a length of 0 the expected text is taken from the start, since substr throws for an
      // offset beyond the end, such as 5,000.
      EXPECT_EQ(buf, content.substr(c.length ? c.offset : 0, c.length)) << c.offset;
    } else {
      EXPECT_EQ(errno, EIO) << c.length << " at " << c.offset;
    }
  }
  EXPECT_EQ(ftell(f), 10) << "the stream's position stays";
  fclose(f);
  char one;
  // A missing stream has an answer of its own, apart from the -1 of a failed read.
  EXPECT_EQ(qz_os_pread(nullptr, &one, 1, 0), -2);
}

TEST(SyncFile, FlushesBufferedWritesToTheFile) {
  TempDir dir;
  const std::string path = dir / "out";
  FILE* f = qz_os_fopen_utf8(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // glibc's fputs returns 1 on success; the C standard promises only a value that is not negative.
  ASSERT_EQ(fputs("buffered", f), 1);
  ASSERT_EQ(qz_os_sync_file(f), 0);
  // Read while the stream is still open, so the text got there by the sync and not by the fclose.
  EXPECT_EQ(read_file(path), "buffered");
  fclose(f);
  errno = 0;
  EXPECT_EQ(qz_os_sync_file(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Setenv, LimitsAndOverwriteFlag) {
  const char* name = "VANTREL_OS_TEST_VAR";
  // A value inherited from the environment would make the first call, with overwrite 0, change
  // nothing.
  unsetenv(name);
  ASSERT_EQ(qz_os_setenv(name, "first", 0), 0);
  EXPECT_STREQ(getenv(name), "first");
  // Leaving an existing value alone still counts as success.
  EXPECT_EQ(qz_os_setenv(name, "second", 0), 0);
  EXPECT_STREQ(getenv(name), "first") << "overwrite 0 leaves it";
  EXPECT_EQ(qz_os_setenv(name, "third", 1), 0);
  EXPECT_STREQ(getenv(name), "third");
  // The longest value accepted; the table below refuses one character more. The same goes for
  // names, with 255 accepted and 256 refused.
  const std::string long_value(4095, 'v');
  EXPECT_EQ(qz_os_setenv(name, long_value.c_str(), 1), 0);
  EXPECT_EQ(getenv(name), long_value);
  const std::string name255 = "V" + std::string(254, 'N');
  EXPECT_EQ(qz_os_setenv(name255.c_str(), "x", 1), 0);
  EXPECT_STREQ(getenv(name255.c_str()), "x");
  unsetenv(name255.c_str());

  // These calls run with overwrite 1, so a bad value let through would replace the long one still
  // set under this name. An = in a name cannot work, as it ends the name in the environment.
  const struct {
    const char* what;
    std::string name, value;
  } refused[] = {
      {"name of 256", "V" + std::string(255, 'N'), "x"},
      {"value of 4,096", name, std::string(4096, 'v')},
      {"empty name", "", "x"},
      {"name with =", "A=B", "x"},
      {"bad UTF-8 value", name, "\xC0\xAF"},
      {"bad UTF-8 name", "V\x80", "x"},
  };
  for (const auto& c : refused) {
    errno = 0;
    EXPECT_EQ(qz_os_setenv(c.name.c_str(), c.value.c_str(), 1), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
  }
  EXPECT_EQ(getenv(name), long_value) << "refused calls change nothing";
  unsetenv(name);
}

TEST(Setenv, HeadlessSetsTheHiddenWindowUnlessSet) {
  unsetenv("QZPC_HIDDEN_WINDOW");
  qz_os_headless_env();
  EXPECT_STREQ(getenv("QZPC_HIDDEN_WINDOW"), "1");
  // A value set beforehand wins, even "0"; only a missing variable is given "1".
  setenv("QZPC_HIDDEN_WINDOW", "0", 1);
  qz_os_headless_env();
  EXPECT_STREQ(getenv("QZPC_HIDDEN_WINDOW"), "0");
  unsetenv("QZPC_HIDDEN_WINDOW");
}

}  // namespace

// The pointer returned stays usable after the variable changes. An unchanged value gives the same
// pointer again, and a changed one gets a new copy beside the old.
TEST(HostEnvironment, ValuesAreCachedPerNameAndBadOnesGiveNull) {
  setenv("QZ_TEST_ENV_A", "first", 1);
  const char* a = qz_host_getenv("QZ_TEST_ENV_A");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "first");
  EXPECT_EQ(qz_host_getenv("QZ_TEST_ENV_A"), a);  // unchanged: the same copy
  setenv("QZ_TEST_ENV_A", "second", 1);
  const char* b = qz_host_getenv("QZ_TEST_ENV_A");
  EXPECT_STREQ(b, "second");
  EXPECT_STREQ(a, "first");  // the earlier copy stays valid
  unsetenv("QZ_TEST_ENV_A");
  // The copies kept from before must not answer for a variable that has been removed.
  EXPECT_EQ(qz_host_getenv("QZ_TEST_ENV_A"), nullptr);
  const std::string long_name(64, 'N');
  // Set through the C library, so the null below comes from the name's 64 characters and not from
  // a missing variable.
  setenv(long_name.c_str(), "x", 1);
  EXPECT_EQ(qz_host_getenv(long_name.c_str()), nullptr);
  setenv("QZ_TEST_ENV_BAD", "\xC0\xAF", 1);
  errno = 0;
  EXPECT_EQ(qz_host_getenv("QZ_TEST_ENV_BAD"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  // 12,288 characters are one too many and 12,287 are the most that come back.
  setenv("QZ_TEST_ENV_LONG", std::string(12288, 'v').c_str(), 1);
  EXPECT_EQ(qz_host_getenv("QZ_TEST_ENV_LONG"), nullptr);
  setenv("QZ_TEST_ENV_LONG", std::string(12287, 'v').c_str(), 1);
  EXPECT_NE(qz_host_getenv("QZ_TEST_ENV_LONG"), nullptr);
  EXPECT_EQ(qz_host_getenv(nullptr), nullptr);
}
