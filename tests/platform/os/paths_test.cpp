// Absolute normalised paths, resolved paths and directory listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/os/files.h"
#include "temp_dir.h"

namespace {

// The check on getcwd is an EXPECT because gtest's ASSERT macros return without a value and so do
// not compile in a function that returns a string.
std::string cwd() {
  char buf[PATH_MAX];
  EXPECT_NE(getcwd(buf, sizeof buf), nullptr);
  return buf;
}

TEST(ExtendedPath, AbsoluteAndNormalised) {
  const std::string here = cwd();
  // Cuts at the last slash but keeps at least one character, so the root's slash survives:
  // "/home/user" gives "/home", while "/home", whose only slash is at 0, gives "/" instead of an
  // empty string.
  const std::string parent = here.substr(0, std::max<size_t>(here.rfind('/'), 1));
  const struct {
    std::string in, out;
  } cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a/b/", "/a/b/"},
      {"/", "/"},
      {"//a///b//", "/a/b/"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/../../..", "/"},
      {"/a/b\\c", "/a/b\\c"},  // a backslash is part of a name here
      {"/d\xC3\xA9j\xC3\xA0/x", "/d\xC3\xA9j\xC3\xA0/x"},
      {"rel/file", here + "/rel/file"},
      {"./rel/./file", here + "/rel/file"},
      {"..", parent},
      {".", here},
      {"sub/", here + "/sub/"},
  };
  for (const auto& c : cases) {
    std::vector<char> buf(c.in.begin(), c.in.end());
    // The path is rewritten in place, so the buffer must have room for more than the input: the
    // relative cases grow by the whole working directory. The zero fill also terminates the input.
    buf.resize(kQzHostPathMax, '\0');
    ASSERT_EQ(qz_os_extended_path(buf.data(), buf.size()), 0) << c.in;
    EXPECT_EQ(std::string(buf.data()), c.out) << c.in;
    // Already in that form: unchanged.
    ASSERT_EQ(qz_os_extended_path(buf.data(), buf.size()), 0) << c.out;
    EXPECT_EQ(std::string(buf.data()), c.out) << c.out;
  }
}

TEST(ExtendedPath, Errors) {
  // The result must fit the buffer, terminator included; a failure leaves the buffer as it was.
  const size_t needed = cwd().size() + 5;  // cwd + "/rel" + terminator
  // One byte short, then the exact size. With "/tmp" as the working directory, needed is 9:
  // "/tmp/rel" takes 8 characters and the terminator one, so 8 must fail and 9 must succeed.
  for (size_t size : {needed - 1, needed}) {
    std::vector<char> buf(size, '\0');
    memcpy(buf.data(), "rel", 4);
    errno = 0;
    if (size < needed) {
      EXPECT_EQ(qz_os_extended_path(buf.data(), size), -1);
      EXPECT_EQ(errno, ENAMETOOLONG);
      EXPECT_STREQ(buf.data(), "rel");
    } else {
      EXPECT_EQ(qz_os_extended_path(buf.data(), size), 0);
      EXPECT_EQ(std::string(buf.data()), cwd() + "/rel");
    }
  }
  // Six characters fill the array and leave no terminator. The call must notice this within the
  // given size and not read past it.
  char unterminated[6] = {'/', 'a', '/', 'b', '/', '.'};
  errno = 0;
  EXPECT_EQ(qz_os_extended_path(unterminated, sizeof unterminated), -1);
  EXPECT_EQ(errno, EINVAL);
  const struct {
    const char* what;
    std::string in;
    int error;
  } cases[] = {
      {"bad UTF-8", "/a/\xC0\xAF", EINVAL},
      {"empty", "", EINVAL},
      {"4,096 characters", "/" + std::string(4095, 'a'), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    std::vector<char> buf(c.in.begin(), c.in.end());
    // The buffer is far larger than the longest input, so ENAMETOOLONG has to come from the length
    // of the path itself and not from a lack of room as in the loop above.
    buf.resize(3 * kQzHostPathMax, '\0');
    errno = 0;
    EXPECT_EQ(qz_os_extended_path(buf.data(), buf.size()), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
    EXPECT_EQ(std::string(buf.data()), c.in) << c.what;
  }
  errno = 0;
  EXPECT_EQ(qz_os_extended_path(nullptr, 10), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(ResolvedPath, FollowsLinksAndDots) {
  TempDir dir;
  char real_base[PATH_MAX];
  // The temporary directory may itself be reached through a link. Expected results are therefore
  // built on its resolved form, or they would differ from the output on such a host.
  ASSERT_NE(realpath(dir.path().c_str(), real_base), nullptr);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  dir.write("sub/target", "t");
  // A relative link target is looked up from the directory that holds the link, so both links work
  // whatever the test's working directory is.
  ASSERT_EQ(symlink("sub/target", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "sublink").c_str()), 0);
  const std::string target = std::string(real_base) + "/sub/target";

  // Four spellings of one file: direct, through a file link, through a directory link with dots,
  // and through the directory link alone. The parent of sub is the temporary directory, so
  // "sublink/.." leads back to it.
  for (const std::string& in :
       {dir / "sub/target", dir / "link", dir / "sublink/../sub/./target", dir / "sublink/target"}) {
    char out[kQzHostPathMax];
    ASSERT_EQ(qz_os_resolved_path(in.c_str(), out, sizeof out), 0) << in;
    EXPECT_EQ(std::string(out), target) << in;
  }
  char out[kQzHostPathMax];
  ASSERT_EQ(qz_os_resolved_path((dir / "sublink").c_str(), out, sizeof out), 0);
  EXPECT_EQ(std::string(out), std::string(real_base) + "/sub");

  const std::string long_path(16384, 'a');
  // The sizes are the ones passed, not the room in out: 2^31 must be refused before anything
  // relies on it, and target.size() is one byte short because the terminator needs a place too. A
  // path that runs through a regular file is expected as ENOENT, where plain realpath reports
  // ENOTDIR.
  const struct {
    const char* what;
    std::string in;
    size_t size;
    int error;
  } cases[] = {
      {"missing", dir / "missing", sizeof out, ENOENT},
      {"under a file", dir / "sub/target/x", sizeof out, ENOENT},
      {"size 0", dir / "link", 0, EINVAL},
      {"size above 2^31 - 1", dir / "link", size_t{1} << 31, EINVAL},
      {"result does not fit", dir / "link", target.size(), ENAMETOOLONG},
      {"path of 16,384 bytes", long_path, sizeof out, ENAMETOOLONG},
      {"bad UTF-8", dir / "\xED\xA0\x80", sizeof out, EINVAL},
  };
  for (const auto& c : cases) {
    // Cleared each time, so that an error left by the previous case cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(qz_os_resolved_path(c.in.c_str(), out, c.size), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
}

// An absolute path of `length` characters in names of at most 255 that does not exist.
std::string missing_path_of(size_t length) {
  // These 16 characters are followed by pieces of up to 256, a slash and 255 letters. For 4,092
  // that is 15 full pieces, reaching 3,856, and a last one of 236. A length of 16 or less returns
  // the start alone.
  std::string p = "/vantrel-missing";
  while (p.size() < length) p += "/" + std::string(std::min<size_t>(255, length - p.size() - 1), 'd');
  return p;
}

// Copies the name into the multiset, which ignores the order of delivery but keeps duplicates, so
// an entry delivered twice fails the comparison. Returning 0 lets the listing go on.
int collect(const char* name, void* user) {
  static_cast<std::multiset<std::string>*>(user)->insert(name);
  return 0;
}

TEST(ListDir, DeliversEveryEntryWithDotAndDotDot) {
  TempDir dir;
  dir.write("a", "");
  dir.write("caf\xC3\xA9", "");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  std::multiset<std::string> names;
  ASSERT_EQ(qz_os_list_dir(dir.path().c_str(), collect, &names), 0);
  EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "a", "caf\xC3\xA9", "sub"}));

  names.clear();
  ASSERT_EQ(qz_os_list_dir_utf8((dir.path() + "/").c_str(), collect, &names), 0);
  EXPECT_EQ(names.size(), 5u);

  names.clear();
  ASSERT_EQ(qz_os_list_dir((dir / "sub").c_str(), collect, &names), 0);
  EXPECT_EQ(names, (std::multiset<std::string>{".", ".."}));
}

TEST(ListDir, NonzeroFromTheCallbackStops) {
  TempDir dir;
  for (const char* n : {"a", "b", "c"}) dir.write(n, "");
  int calls = 0;
  // Has no captures, so it converts to the plain function pointer the call takes; the counter
  // travels through user.
  auto first_only = [](const char*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
  };
  // A stop asked for by the callback counts as success, not as an error.
  EXPECT_EQ(qz_os_list_dir(dir.path().c_str(), first_only, &calls), 0);
  EXPECT_EQ(calls, 1);
}

TEST(ListDir, StopsAtANameThatIsNotUtf8) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) dir.write("good" + std::to_string(i), "");
  dir.write("bad\xFF", "");
  std::multiset<std::string> names;
  errno = 0;
  EXPECT_EQ(qz_os_list_dir(dir.path().c_str(), collect, &names), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(names.count("bad\xFF"), 0u);
  for (const std::string& n : names) EXPECT_EQ(qz_host_wide(n.c_str(), nullptr), 0) << n;
  // The directory holds 23 entries: 20 good names, the bad one, "." and "..". The host's order
  // decides how many arrive before the bad one, so only an upper bound can be checked.
  EXPECT_LT(names.size(), 23u) << "the listing stopped at the bad name";
}

TEST(ListDir, Errors) {
  TempDir dir;
  const std::string file = dir.write("file", "");
  auto none = [](const char*, void*) { return 0; };
  // Linux accepts paths of up to 4,095 characters, and no name in the long path exceeds 255, so
  // ENAMETOOLONG at 4,093 is a limit of the listing call itself.
  const struct {
    const char* what;
    std::string path;
    int error;
  } cases[] = {
      {"empty", "", ENOENT},
      {"missing", dir / "missing", ENOENT},
      {"a file", file, ENOTDIR},
      {"4,093 characters", missing_path_of(4093), ENAMETOOLONG},
      {"bad UTF-8", dir / "\xC0\xAF", EINVAL},
  };
  for (const auto& c : cases) {
    errno = 0;
    EXPECT_EQ(qz_os_list_dir(c.path.c_str(), none, nullptr), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
  // 4,092 characters is still tried: the host finds nothing there.
  errno = 0;
  EXPECT_EQ(qz_os_list_dir(missing_path_of(4092).c_str(), none, nullptr), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
