// The release check: its rules and parsers on their own, the worker through the fetch hook (no
// test touches the network), and libcurl's fetch against local sockets only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <stdexcept>
#include <thread>

#include "child.h"
#include "not_a_file.h"
#include "platform/settings/qzupdate.h"
#include "platform/settings/settings.h"
#include "temp_dir.h"

namespace {

// The time that the module sees through fixed_clock, in seconds. A clock that stands still lets
// the limits of a day and of three hours be tested to the second.
constexpr int64_t kNow = 1800000000;
constexpr char kAddress[] = "https://api.github.com/repos/Tolwen/Vantrel/releases/latest";

// The stand-in for the network: the answer the next fetch gives, and what it was asked.
std::string gBody;
int gResult = 0;
// Atomic because the worker counts while a test may be polling it. The other globals are plain:
// tests set them before a start and read them after the wait, when no check is running.
std::atomic<int> gCalls{0};
std::string gAddress;

// Copies as much of gBody as fits, with one byte kept for the ending zero. A longer answer is cut
// without an error: received is then capacity - 1 and the result still gResult, so the module has
// to notice the full buffer by itself.
int canned_fetch(const char* address, char* buffer, size_t capacity, size_t* received) {
  gAddress = address;
  ++gCalls;
  const size_t n = std::min(gBody.size(), capacity - 1);
  memcpy(buffer, gBody.data(), n);
  buffer[n] = 0;
  *received = n;
  return gResult;
}

int64_t fixed_clock() { return kNow; }

class ReleaseCheck : public ::testing::Test {
 protected:
  // The hooks must be in place before a test starts the module, since a start may ask at once. The
  // variable switches the check on without any settings file, and the default answer is one minor
  // version newer than the one start() passes.
  void SetUp() override {
    unsetenv("TARVIX");
    unsetenv("QZPC_CONFIG");
    setenv("QZPC_UPDATE_CHECK", "1", 1);
    qzcfg_clear();
    qzupdate_set_fetch(canned_fetch);
    qzupdate_set_clock(fixed_clock);
    gBody = R"({"tag_name": "v1.3.0", "draft": false, "prerelease": false})";
    gResult = 0;
    gCalls = 0;
    gAddress.clear();
  }
  void TearDown() override {
    // The worker must be done before the hooks change, or it could still be running in one or
    // about to call it. If the wait fails, the ASSERT returns here and the hooks stay as they are.
    ASSERT_EQ(qzupdate_wait(5000), 1);
    qzupdate_set_fetch(nullptr);
    qzupdate_set_clock(nullptr);
    unsetenv("QZPC_UPDATE_CHECK");
    unsetenv("TARVIX");
  }
  // Starts the module on the folder (with a cache file when given) and waits for its check.
  void start(const std::string& cache = "", const char* version = "v1.2.0") {
    // An empty text writes nothing, so a cache file from an earlier start in the same test stays
    // and is used.
    if (!cache.empty()) dir.write("vantrel.update", cache);
    qzupdate_init(dir.path().c_str(), version);
    // The wait answers 1 also when no check was started, which the tests that expect no call rely
    // on.
    ASSERT_EQ(qzupdate_wait(5000), 1);
  }
  QzupdateStatus status() {
    QzupdateStatus s;
    EXPECT_EQ(qzupdate_get(&s), 0);
    return s;
  }
  std::string cache_file() { return read_file(dir / "vantrel.update"); }
  TempDir dir;
};

TEST_F(ReleaseCheck, ANewerReleaseIsFetchedRememberedAndReported) {
  start();
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gAddress, kAddress);
  EXPECT_EQ(cache_file(), "checked=1800000000\nok=1\nlatest=v1.3.0\n");
  const QzupdateStatus s = status();
  EXPECT_EQ(s.enabled, 1u);
  // The state is 0 for no answer to show, 1 for up to date and 2 for a newer release.
  EXPECT_EQ(s.state, 2u);
  EXPECT_EQ(s.running, 0u);
  EXPECT_EQ(s.failed, 0u);
  EXPECT_STREQ(s.latest, "v1.3.0");
  EXPECT_STREQ(s.page, "https://github.com/Tolwen/Vantrel/releases/tag/v1.3.0");
  EXPECT_EQ(s.checked, kNow);
}

TEST_F(ReleaseCheck, TheSameVersionIsUpToDateAndAnOlderCacheIsNotAsked) {
  // The leading v is optional and a missing third number counts as 0, so this tag equals the
  // running v1.2.0.
  gBody = R"({"tag_name":"1.2"})";
  start();
  EXPECT_EQ(status().state, 1u);
  // Within the day nothing is asked again.
  gCalls = 0;
  // Starts again on the cache that the first start left. Its check time is the fixed present, so
  // its age is 0 seconds.
  start();
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(status().state, 1u);
}

// TARVIX set to 1 wins over a check that is switched on; the value 2 used at the end does not
// count as the launcher.
TEST_F(ReleaseCheck, OnlyWhenSwitchedOnAndNotUnderTheLauncher) {
  setenv("QZPC_UPDATE_CHECK", "0", 1);
  start();
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(status().enabled, 0u);
  EXPECT_EQ(status().state, 0u);

  setenv("QZPC_UPDATE_CHECK", "1", 1);
  setenv("TARVIX", "1", 1);
  start();
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(qzupdate_enabled(), 0);
  // A manual check still works, whether or not the check is on.
  EXPECT_EQ(qzupdate_check_now(), 0);
  ASSERT_EQ(qzupdate_wait(5000), 1);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(status().state, 0u) << "the status shows no answer while the check is off";
  // No check is started between the two status calls: the answer of the manual check was kept all
  // along and shows as soon as the check counts as on.
  setenv("TARVIX", "2", 1);
  EXPECT_EQ(qzupdate_enabled(), 1);
  EXPECT_EQ(status().state, 2u);
}

// After a success 86,399 seconds are too few and 86,400 are enough; after a failure the limit is
// 10,800. A check time of 0, below 0 or in the future counts as due, so a clock that was set back
// cannot put off the next check for long.
TEST_F(ReleaseCheck, OnceADayAfterASuccessAndEveryThreeHoursAfterAFailure) {
  struct Case {
    int64_t checked;
    int ok;
    bool asked;
  } cases[] = {
      {kNow - 86399, 1, false}, {kNow - 86400, 1, true}, {kNow - 10799, 0, false}, {kNow - 10800, 0, true},
      {0, 1, true},             {kNow + 5, 1, true},     {-7, 1, true},
  };
  for (const Case& c : cases) {
    gCalls = 0;
    start("checked=" + std::to_string(c.checked) + "\nok=" + std::to_string(c.ok) + "\nlatest=v1.0.0\n");
    EXPECT_EQ(gCalls, c.asked ? 1 : 0) << c.checked << " ok=" << c.ok;
  }
}

// A failure still moves the check time to the present and sets ok to 0, so the next try comes
// after three hours and not at each start. An answer that arrived but cannot be used counts the
// same as no answer. checked=5 lies far enough back that each start asks.
TEST_F(ReleaseCheck, EachFailureIsRememberedWithoutLosingTheLatestTag) {
  struct Case {
    const char* what;
    int result;
    const char* body;
  } cases[] = {
      {"no network", -1, ""},
      {"a timeout after part of the answer", -1, R"({"tag_name":"v9.9.9")"},
      {"an answer that is no object", 0, "<html>rate limited</html>"},
      {"a bad tag", 0, R"({"tag_name":"v2.0/evil"})"},
      {"no tag", 0, R"({"message":"Not Found"})"},
      {"an answer past the 256 KiB buffer", 0, nullptr},
  };
  // A valid tag at the start of an answer too long for the buffer: the cut answer is not parsed.
  const std::string too_long = R"({"tag_name":"v9.0.0","body":")" + std::string(300 * 1024, 'x') + "\"}";
  for (const Case& c : cases) {
    gResult = c.result;
    gBody = c.body ? c.body : too_long;
    start("checked=5\nok=1\nlatest=v1.1.0\n");
    EXPECT_EQ(cache_file(), "checked=1800000000\nok=0\nlatest=v1.1.0\n") << c.what;
    const QzupdateStatus s = status();
    EXPECT_EQ(s.failed, 1u) << c.what;
    EXPECT_EQ(s.state, 1u) << c.what;  // v1.1.0 is older than the running v1.2.0
    EXPECT_EQ(s.checked, kNow) << c.what;
  }
  // The next success clears the failure.
  gResult = 0;
  gBody = R"({"tag_name":"v1.4.1"})";
  start("checked=5\nok=0\nlatest=v1.1.0\n");
  EXPECT_EQ(status().failed, 0u);
  EXPECT_STREQ(status().latest, "v1.4.1");
}

// The answer was sound, so ok becomes 1 and the next check is a day away. v5.0.0 is not stored, or
// the player would be told of a release that is not out.
TEST_F(ReleaseCheck, ADraftOrPreReleaseCountsAsSuccessButKeepsTheLatestTag) {
  for (const char* body : {R"({"tag_name":"v5.0.0","draft":true})", R"({"prerelease": true, "tag_name":"v5.0.0-rc1"})"}) {
    gBody = body;
    start("checked=5\nok=0\nlatest=v1.1.0\n");
    EXPECT_EQ(cache_file(), "checked=1800000000\nok=1\nlatest=v1.1.0\n") << body;
    EXPECT_EQ(status().failed, 0u);
  }
}

TEST_F(ReleaseCheck, ACancelledCheckLeavesTheCacheAsItWas) {
  qzupdate_set_fetch([](const char*, char*, size_t, size_t* received) {
    *received = 0;
    // Counted before the wait below, so that the test can tell from gCalls when the worker is
    // inside the fetch.
    ++gCalls;
    while (!qzupdate_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return -2;
  });
  dir.write("vantrel.update", "checked=5\nok=1\nlatest=v1.1.0\n");
  // Called directly, since start() would wait for a check that ends only when it is cancelled.
  qzupdate_init(dir.path().c_str(), "v1.2.0");
  while (gCalls == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(status().running, 1u);
  EXPECT_EQ(qzupdate_check_now(), -1) << "one check at a time";
  // A wait that runs out answers 0 and leaves the check running.
  EXPECT_EQ(qzupdate_wait(20), 0);
  qzupdate_cancel();
  ASSERT_EQ(qzupdate_wait(5000), 1);
  // A cancel, told by the result -2, is no failure: neither the time nor ok is written, so the
  // next start finds the check still due.
  EXPECT_EQ(cache_file(), "checked=5\nok=1\nlatest=v1.1.0\n");
  EXPECT_EQ(status().failed, 0u);
}

// Without a version there is nothing to compare a tag with, and without a folder there is no place
// for the cache. A manual check is refused for the same reasons.
TEST_F(ReleaseCheck, NoCheckWithoutAValidVersionOrAFolder) {
  start("", "unknown");
  EXPECT_EQ(gCalls, 0);
  EXPECT_EQ(qzupdate_check_now(), -1);
  qzupdate_init("", "v1.0.0");
  EXPECT_EQ(qzupdate_check_now(), -1);
  EXPECT_EQ(gCalls, 0);
}

TEST_F(ReleaseCheck, TheSwitchIsWrittenToTheSettingsFile) {
  // The variable would override the file's value, and the switch would then seem not to move.
  unsetenv("QZPC_UPDATE_CHECK");
  const std::string path = dir.write("vantrel.ini", "[updates]\ncheck = 0\n");
  setenv("QZPC_CONFIG", path.c_str(), 1);
  qzcfg_load();
  EXPECT_EQ(qzupdate_enabled(), 0);
  EXPECT_EQ(qzupdate_set_enabled(1), 0);
  EXPECT_EQ(qzupdate_enabled(), 1);
  EXPECT_NE(read_file(path).find("check = 1"), std::string::npos) << read_file(path);
  EXPECT_EQ(qzupdate_set_enabled(0), 0);
  EXPECT_EQ(qzupdate_enabled(), 0);
  // TearDown leaves this variable and the store alone, so the test resets them itself.
  unsetenv("QZPC_CONFIG");
  qzcfg_clear();
}

TEST(ReleaseRules, TheCacheFileReadsBackAndBadLinesAreIgnored) {
  TempDir dir;
  // A time that does not fit into 32 bits, so a narrower type on the way out or back would show.
  QzupdateCache c{1234567890123, 1, "v2.10.3"};
  ASSERT_EQ(qzupdate_cache_write(dir.path().c_str(), &c), 0);
  EXPECT_EQ(read_file(dir / "vantrel.update"), "checked=1234567890123\nok=1\nlatest=v2.10.3\n");
  QzupdateCache r;
  ASSERT_EQ(qzupdate_cache_read(dir.path().c_str(), &r), 0);
  EXPECT_EQ(r.checked, c.checked);
  EXPECT_EQ(r.ok, 1);
  EXPECT_STREQ(r.latest, "v2.10.3");

  // A bad line costs only its own field. The blank behind v1.0 is trimmed, yes is not 1 and gives
  // 0, and 12x gives 0 as a whole, unlike the settings reader, which would take the 12.
  dir.write("vantrel.update", "latest=v1.0 \nok=yes\nnoise\nchecked=12x\r\n");
  ASSERT_EQ(qzupdate_cache_read(dir.path().c_str(), &r), 0);
  EXPECT_EQ(r.checked, 0);
  EXPECT_EQ(r.ok, 0);
  EXPECT_STREQ(r.latest, "v1.0");
  dir.write("vantrel.update", "ok=1\nlatest=not-a-version\nchecked=-5\n");
  ASSERT_EQ(qzupdate_cache_read(dir.path().c_str(), &r), 0);
  EXPECT_EQ(r.checked, -5);
  EXPECT_EQ(r.ok, 1);
  EXPECT_STREQ(r.latest, "");
  EXPECT_EQ(qzupdate_cache_read((dir / "none").c_str(), &r), -1);
  // The last read left -5 here, so the 0 shows that a failed read clears the result and does not
  // leave old fields in it.
  EXPECT_EQ(r.checked, 0);
  EXPECT_EQ(qzupdate_cache_read(nullptr, &r), -1);
  EXPECT_EQ(qzupdate_cache_write((dir / "none").c_str(), &c), -1);
  EXPECT_EQ(read_file(dir / "vantrel.update.tmp"), "");
}

// The cache's name, or its temporary name, holding a pipe, a terminal or a device: the cache is
// read as a missing one and the write makes a file, where each open waited for good (the read's
// of a terminal for a line), a device read as a cache and the written cache went to it. Each runs
// in a child bounded by an alarm.
TEST(ReleaseRules, ACacheNameThatIsNoFileIsNoWait) {
  TempDir dir;
  const QzupdateCache c{1234567890123, 1, "v2.10.3"};
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(dir / "vantrel.update", k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] {
                  // Starts with a full record, so that the check can see it being cleared and not
                  // merely left alone.
                  QzupdateCache r{5, 1, "v1.0"};
                  return qzupdate_cache_read(dir.path().c_str(), &r) == -1 && r.checked == 0 && r.latest[0] == 0 ? 0 : 1;
                }),
                0)
          << "1: read as a cache; 128 + 14: it waited";
    }
    {
      const NotAFileAt odd(dir / "vantrel.update.tmp", k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return qzupdate_cache_write(dir.path().c_str(), &c) == 0 ? 0 : 1; }), 0)
          << "1: refused; 128 + 14: it waited";
    }
    struct stat st;
    // Looks at the name before reading it: if a pipe were still there, read_file in this process
    // could wait for good. The name is removed so that the next kind starts without it.
    if (lstat((dir / "vantrel.update").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      ADD_FAILURE() << "the cache is no file";
      unlink((dir / "vantrel.update").c_str());
      continue;
    }
    EXPECT_EQ(read_file(dir / "vantrel.update"), "checked=1234567890123\nok=1\nlatest=v2.10.3\n");
    EXPECT_NE(lstat((dir / "vantrel.update.tmp").c_str(), &st), 0);
    unlink((dir / "vantrel.update").c_str());
  }
}

// The arguments are the time of the last check, its ok and the present. In the second line the
// last check lies 100 seconds in the future, which makes it due.
TEST(ReleaseRules, TheOnceADayRule) {
  EXPECT_EQ(qzupdate_due(0, 1, 100), 1);
  EXPECT_EQ(qzupdate_due(200, 1, 100), 1);
  EXPECT_EQ(qzupdate_due(100, 1, 100 + 86399), 0);
  EXPECT_EQ(qzupdate_due(100, 1, 100 + 86400), 1);
  EXPECT_EQ(qzupdate_due(100, 0, 100 + 10799), 0);
  EXPECT_EQ(qzupdate_due(100, 0, 100 + 10800), 1);
  EXPECT_EQ(qzupdate_due(100, 7, 100 + 10800), 1) << "anything but ok=1 waits three hours";
}

// Two or three numbers of up to six digits each: 999999 passes and 1234567 does not. After them
// the text may end or go on with a hyphen, a blank or a plus, and what follows is not compared.
TEST(ReleaseRules, VersionTexts) {
  struct Case {
    const char* text;
    int result;
    QzupdateVersion v;
  } cases[] = {
      {"v1.2.3", 0, {1, 2, 3}},   {"V1.2", 0, {1, 2, 0}},     {"1.2.3-rc1", 0, {1, 2, 3}},  {"1.2 beta", 0, {1, 2, 0}},
      {"1.2+b7", 0, {1, 2, 0}},   {"999999.0.1", 0, {999999, 0, 1}},
      {"1", -1, {}},              {"1.2.3.4", -1, {}},         {"1234567.0", -1, {}},       {"1.2345678", -1, {}},
      {"1.2.", -1, {}},           {"v.1.2", -1, {}},           {"1.2x", -1, {}},            {"", -1, {}},
      {"vv1.2", -1, {}},          {"1..2", -1, {}},
  };
  for (const Case& c : cases) {
    // Filled with -1, so that a third number the text leaves out must be written as 0 to pass.
    QzupdateVersion v{-1, -1, -1};
    EXPECT_EQ(qzupdate_parse_version(c.text, &v), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(v.major, c.v.major) << c.text;
      EXPECT_EQ(v.minor, c.v.minor) << c.text;
      EXPECT_EQ(v.patch, c.v.patch) << c.text;
    }
  }
  QzupdateVersion a, b;
  qzupdate_parse_version("v1.10.0", &a);
  qzupdate_parse_version("1.9.9", &b);
  // The parts compare as numbers: 10 is more than 9, although as text "1.10" sorts before "1.9".
  EXPECT_EQ(qzupdate_compare(&a, &b), 1);
  EXPECT_EQ(qzupdate_compare(&b, &a), -1);
  qzupdate_parse_version("1.2.0", &a);
  qzupdate_parse_version("v1.2", &b);
  EXPECT_EQ(qzupdate_compare(&a, &b), 0);
}

// The result is 0 for a release, 1 for a draft or pre-release and -1 for no usable tag. Only a
// name at the top level counts: one in a nested object, in an array or inside a string's text is
// passed over. The flags must be a real true; the text "true" does not make a draft.
TEST(ReleaseRules, TheAnswerIsReadForItsTopLevelTagAndFlags) {
  struct Case {
    std::string body;
    int result;
    const char* tag;
  } cases[] = {
      {R"({"tag_name":"v1.2.3"})", 0, "v1.2.3"},
      {"  \n{\"draft\" : false , \"tag_name\" :\t\"1.4\"}", 0, "1.4"},
      {R"({"tag_name":"v2.0.0","draft":true})", 1, "v2.0.0"},
      {R"({"prerelease":true,"tag_name":"v2.0.0-rc.1"})", 1, "v2.0.0-rc.1"},
      {R"({"author":{"tag_name":"v9.9.9"},"assets":[{"tag_name":"v8.0"}],"tag_name":"v1.0.0"})", 0, "v1.0.0"},
      {R"({"author":{"tag_name":"v9.9.9"}})", -1, ""},
      {R"({"body":"say \"tag_name\": \"v7.0\"","tag_name":"v1.1"})", 0, "v1.1"},
      {R"({"tag_\"name":"v1.0","tag_name":"v1.5+build_7"})", 0, "v1.5+build_7"},
      {R"({"tag_name":"v1.2 beta"})", -1, ""},
      {R"({"tag_name":"v1.2/x"})", -1, ""},
      {R"({"tag_name":"v1.2.3-aaaaaaaaaaaaaaaaaaaaaaaaa"})", -1, ""},   // 32 characters
      {R"({"tag_name":"v1.2.3-aaaaaaaaaaaaaaaaaaaaaaaa"})", 0, "v1.2.3-aaaaaaaaaaaaaaaaaaaaaaaa"},
      {R"({"tag_name":"release-1"})", -1, ""},
      {R"({"tag_name":1.2})", -1, ""},
      {R"(["tag_name","v1.0"])", -1, ""},
      {R"({"tag_name":"v1.0)", -1, ""},
      {"", -1, ""},
      {R"({"draft":"true","tag_name":"v1.0"})", 0, "v1.0"},
      {"{\"" + std::string(100, 'k') + "\":1,\"tag_name\":\"v3.0\"}", 0, "v3.0"},
      {"{\"tag_name\":\"v1." + std::string(100, '1') + "\"}", -1, ""},
  };
  for (const Case& c : cases) {
    // Rows that fail expect empty text, so the call has to clear the buffer and not just leave it.
    // Its 32 bytes hold a tag of 31 characters and the ending zero.
    char tag[32] = "unchanged";
    EXPECT_EQ(qzupdate_parse_release(c.body.data(), c.body.size(), tag, sizeof tag), c.result) << c.body;
    EXPECT_STREQ(tag, c.tag) << c.body;
  }
  // v1.2 has four characters and needs a fifth byte for the ending zero. The tag is refused, since
  // a cut one could still look like a version.
  char tag[4];
  const char* body = R"({"tag_name":"v1.2"})";
  EXPECT_EQ(qzupdate_parse_release(body, strlen(body), tag, sizeof tag), -1) << "the tag must fit";
  EXPECT_EQ(qzupdate_parse_release(body, strlen(body), tag, 0), -1);
  EXPECT_EQ(qzupdate_parse_release(nullptr, 5, tag, sizeof tag), -1);
}

// ---- The fetch itself, against local sockets ----

// A socket on 127.0.0.1 that takes connections into its backlog and never answers.
struct SilentServer {
  int fd = -1;
  int port = 0;
  SilentServer() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The port was left at 0, so the system picks a free one and getsockname tells which. Tests
    // that run side by side thus do not fight over a fixed port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      throw std::runtime_error("no local socket");
    port = ntohs(a.sin_port);
  }
  ~SilentServer() { close(fd); }
  std::string address() const { return "https://127.0.0.1:" + std::to_string(port) + "/repos/x/releases/latest"; }
};

TEST(ReleaseFetch, OnlyWellFormedHttpsAddressesAreAsked) {
  char buffer[64];
  // Starts above 0, so that a refusal which leaves the count alone is noticed.
  size_t received = 7;
  // The addresses fail by scheme, by an empty host, by a missing path, by a host of 128 letters
  // and by a path of 512 characters with its slash.
  for (const std::string& address :
       {std::string("http://127.0.0.1/x"), std::string("https://"), std::string("https:///x"),
        std::string("https://host-without-path"), "https://" + std::string(128, 'h') + "/x",
        "https://h/" + std::string(511, 'p'), std::string("ftp://h/x")}) {
    EXPECT_EQ(qzupdate_net_fetch(address.c_str(), buffer, sizeof buffer, &received), -1) << address;
    EXPECT_EQ(received, 0u);
  }
}

// A cancel earlier in the process leaves the flag set; a check that starts clears it.
void clear_cancel_flag() {
  TempDir dir;
  // Switched off so that starting the module asks nothing by itself and the manual check below is
  // the only one. The variable is not put back: the callers run this in a child process.
  setenv("QZPC_UPDATE_CHECK", "0", 1);
  qzupdate_set_fetch([](const char*, char*, size_t, size_t* received) {
    *received = 0;
    return -1;
  });
  qzupdate_init(dir.path().c_str(), "v1.0.0");
  // Exit code 70 tells a failed preparation apart from the codes of the tests proper.
  if (qzupdate_check_now() != 0 || qzupdate_wait(5000) != 1 || qzupdate_cancelled()) _exit(70);
  qzupdate_set_fetch(nullptr);
}

TEST(ReleaseFetch, APlainAnswerWhereTlsIsExpectedFails) {
  const int status = run_in_child([] {
    clear_cancel_flag();
    SilentServer server;
    std::thread answer([&] {
      pollfd p{server.fd, POLLIN, 0};
      // The limit lets the thread end when no client comes, or the join below would wait for good.
      if (poll(&p, 1, 10000) != 1) return;
      const int c = accept(server.fd, nullptr, nullptr);
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"tag_name\":\"v9.0\"}";
      if (c >= 0) {
        if (write(c, reply, sizeof reply - 1) < 0) _exit(80);
        // Keeps the connection open for a while, so that the client meets the plain text and not
        // just a connection that closed.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(c);
      }
    });
    char buffer[256];
    size_t received = 0;
    const int result = qzupdate_net_fetch(server.address().c_str(), buffer, sizeof buffer, &received);
    answer.join();
    // A failure must also leave the count at 0 and the buffer empty. The exit code 9 means that
    // the result was right and the outputs were not.
    _exit(result == -1 && received == 0 && buffer[0] == 0 ? 0 : 10 + result);
  });
  EXPECT_EQ(status, 0);
}

TEST(ReleaseFetch, ACancelEndsATransferThatIsWaitingForTheServer) {
  const int status = run_in_child([] {
    clear_cancel_flag();
    SilentServer server;
    // 1 is no result of the fetch, so it stands for a fetch that has not returned.
    std::atomic<int> result{1};
    std::thread fetch([&] {
      char buffer[256];
      size_t received = 0;
      result = qzupdate_net_fetch(server.address().c_str(), buffer, sizeof buffer, &received);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (result != 1) _exit(20 + result);  // it must still be waiting
    const auto before = std::chrono::steady_clock::now();
    qzupdate_cancel();
    fetch.join();
    // Before the transfer's own 8 s idle bound (counted from its start, 300 ms before the
    // cancel) could end it: the cancel, not a timeout, ended it. No tighter bound: on a loaded
    // machine the worker may wait long for the processor.
    if (std::chrono::steady_clock::now() - before > std::chrono::milliseconds(7000)) _exit(30);
    _exit(result == -2 ? 0 : 40 + result);
  });
  EXPECT_EQ(status, 0);
}

// Exit while the worker is inside the fetch: the child's main thread waits until the worker is
// inside, tells the parent, and exits; the parent times the end of the process.
std::atomic<int> gInside{0};
std::string gLocalAddress;

int cooperative_fetch(const char*, char*, size_t, size_t* received) {
  *received = 0;
  gInside = 1;
  while (!qzupdate_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return -2;
}
int stubborn_fetch(const char*, char*, size_t, size_t*) {
  gInside = 1;
  // Ignores the cancel and does not return, so an exit that joined the worker would hang here.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
int quick_fetch(const char*, char*, size_t, size_t* received) {
  *received = 0;
  gInside = 1;
  return -1;
}
int local_curl_fetch(const char*, char* buffer, size_t capacity, size_t* received) {
  gInside = 1;
  return qzupdate_net_fetch(gLocalAddress.c_str(), buffer, capacity, received);
}

struct ExitRun {
  int status;
  double seconds;  // from the worker being inside the fetch to the end of the process
};
// Runs the module in a child, since the exit of a whole process is what is timed. The statuses -1
// and -2 mean that no run took place or that the worker did not get into the fetch; neither can be
// an exit code.
ExitRun exit_during_fetch(QzupdateFetch fetch, const std::string& folder) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, 0};
  // Text still in the buffers at the fork would be in both processes and come out twice, because
  // the child ends with exit, which flushes.
  fflush(stdout);
  fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Lives in the child, and exit does not run the destructors of local objects, so the socket
    // stays open and silent until the process is gone.
    SilentServer server;
    gLocalAddress = server.address();
    setenv("QZPC_UPDATE_CHECK", "1", 1);
    unsetenv("TARVIX");
    qzupdate_set_fetch(fetch);
    qzupdate_init(folder.c_str(), "v1.0.0");
    for (int i = 0; i < 2000 && !gInside; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let a real transfer get as far as waiting for the server's answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!gInside || write(fds[1], "x", 1) != 1) _exit(50);
    // exit and not _exit: the handlers and static destructors it runs are the part under test,
    // with the worker still in the fetch.
    exit(0);
  }
  // With this end closed, a child that dies before it writes its byte gives the read an end of
  // file; otherwise the parent would wait for good.
  close(fds[1]);
  char byte;
  const bool inside = read(fds[0], &byte, 1) == 1;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!inside) return {-2, seconds};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds};
}

TEST(ReleaseExit, AnExitDuringTheFetchEndsPromptlyAndLeavesTheCache) {
  // The lower bound of 0.25 leaves room under the 300 ms: the parent starts its clock only when it
  // gets the byte, which may be a little after the child went on to exit.
  struct Case {
    const char* what;
    QzupdateFetch fetch;
    double at_least, below;
  } cases[] = {
      {"a fetch that notices the cancel", cooperative_fetch, 0.0, 4.0},
      {"libcurl waiting for a server that never answers", local_curl_fetch, 0.0, 4.0},
      {"a fetch that never returns: the exit waits its 300 ms, no more", stubborn_fetch, 0.25, 4.0},
  };
  // The same exit after a fetch that returned at once, timed on this machine: every case ends
  // within its 300 ms wait of that; the cap, which only catches an exit that hangs (the
  // transfer's 8 s idle bound, or for ever), stays at least ten times that.
  TempDir base_dir;
  // The last check is old and failed, so the child's start finds a check due and enters the fetch.
  base_dir.write("vantrel.update", "checked=5\nok=0\nlatest=v1.1.0\n");
  const ExitRun base = exit_during_fetch(quick_fetch, base_dir.path());
  ASSERT_EQ(base.status, 0);
  // With a base of 0.01 s the formula gives 3.1 s and the cap stays at 4; on a slow machine with
  // 0.35 s it rises to 6.5 s.
  for (Case& c : cases) c.below = std::max(c.below, 10 * (base.seconds + 0.3));
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("vantrel.update", "checked=5\nok=0\nlatest=v1.1.0\n");
    const ExitRun r = exit_during_fetch(c.fetch, dir.path());
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_GE(r.seconds, c.at_least) << c.what;
    EXPECT_LT(r.seconds, c.below) << c.what;
    // A check that was cut off by the exit must not be noted as failed, or the next start would
    // hold back for three hours.
    EXPECT_EQ(read_file(dir / "vantrel.update"), "checked=5\nok=0\nlatest=v1.1.0\n") << c.what;
  }
}

}  // namespace
