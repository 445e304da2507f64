#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "folder_commit_fails.h"
#include "not_a_file.h"
#include "platform/guestlib/printf.h"
#include "platform/os/crash.h"
#include "platform/settings/player_log.h"
#include "platform/settings/qzreport.h"
#include "platform/settings/settings.h"
#include "player_run_env.h"
#include "run_program.h"
#include "sanitizer_skip.h"
#include "silent_listener.h"
#include "temp_dir.h"
#include "test_game_disc.h"

extern char** environ;

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Whether `text` starts with `part`, for logs of megabytes (whose differences a plain comparison's
// message would spell out).
testing::AssertionResult starts_with(const std::string& text, const std::string& part) {
  if (text.compare(0, part.size(), part) == 0) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < text.size() && at < part.size() && text[at] == part[at]) ++at;
  return testing::AssertionFailure() << "a text of " << text.size() << " bytes differs at byte " << at
                                     << " from the " << part.size() << " bytes expected";
}

TEST(SiblingLog, InsertsTheTagBeforeTheExtension) {
  struct Case {
    const char* path;
    const char* tag;
    const char* expected;
  };
  const Case cases[] = {
      {"vantrel.log", "prev", "vantrel.prev.log"},
      {"/home/p/vantrel.log", "unclean", "/home/p/vantrel.unclean.log"},
      {"/home/p.d/vantrel", "prev", "/home/p.d/vantrel.prev"},
      {"C:\\a.b\\log", "prev", "C:\\a.b\\log.prev"},
      {"noext", "prev", "noext.prev"},
      {"a.tar.gz", "x", "a.tar.x.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[1100];
    ASSERT_EQ(sibling_log(c.path, c.tag, out), 0);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(SiblingLog, RefusesAResultThatDoesNotFit) {
  char out[1100];
  std::string fits(1099 - 5, 'a');  // + ".prev" = 1,099 characters
  EXPECT_EQ(sibling_log(fits.c_str(), "prev", out), 0);
  EXPECT_EQ(std::string(out).size(), 1099u);
  std::string too_long(1099 - 4, 'a');
  EXPECT_EQ(sibling_log(too_long.c_str(), "prev", out), -1);
}

class RotateLog : public ::testing::Test {
 protected:
  TempDir dir;
  std::string log = dir / "vantrel.log";
  std::string prev = dir / "vantrel.prev.log";
  std::string unclean = dir / "vantrel.unclean.log";
};

TEST_F(RotateLog, DecidesCleanFromTheLogsTail) {
  struct Case {
    const char* name;
    std::string text;
    bool clean;
  };
  const std::string clean_line = "qzdiag: clean exit\n";
  const std::string appended_start =
      "\nqzpc: the previous log could not be moved to /p/vantrel.prev.log: Input/output error; this run's log follows "
      "it in /p/vantrel.log\n";
  const Case cases[] = {
      {"clean exit last", "jqpc: build x\nsome output\n" + clean_line, true},
      {"clean exit within the last 1,023 bytes",
       clean_line + std::string(1023 - clean_line.size(), 'z'), true},
      {"clean exit one byte too early", clean_line + std::string(1024 - clean_line.size(), 'z'),
       false},
      {"a crash", "jqpc: build x\nqzpc: fault at 0x1234\n", false},
      {"no newline, partial line", "qzdiag: clean exi", false},
      // The mark is a line of its own: a line that only echoes it (an environment value the
      // header shows) is no clean exit.
      {"the mark echoed inside a line", "qzdiag: env: QZPC_X=qzdiag: clean exit\nqzpc: fault at 0x1234\n", false},
      {"the mark echoed at a line's end", "qzdiag: env: QZPC_X=qzdiag: clean exit\n", false},
      {"the mark with more on its line", "qzdiag: clean exit, said the value\n", false},
      {"an echo, then the mark", "qzdiag: env: QZPC_X=qzdiag: clean exit\nfine\n" + clean_line, true},
      {"the mark at the tail's start, a line before it",
       std::string(9, 'y') + "\n" + clean_line + std::string(1023 - clean_line.size(), 'z'), true},
      {"the mark at the tail's start, the tail cutting its line",
       std::string(10, 'y') + clean_line + std::string(1023 - clean_line.size(), 'z'), false},
      // A run added to the last run's log (its rotation failed): only a mark after its start counts.
      {"a run added after a clean one, ended without its mark", "old run\n" + clean_line + appended_start + "jqpc: build x\n",
       false},
      {"a run added after a clean one, with its own mark",
       "old run\n" + clean_line + appended_start + "jqpc: build x\n" + clean_line, true},
      {"two runs added, the second without its mark",
       "old run\n" + clean_line + appended_start + clean_line + appended_start + "qzpc: fault at 0x1234\n", false},
      {"the start echoed inside a line is no start",
       "old run\nqzdiag: env: QZPC_X=" + appended_start.substr(1) + clean_line, true},
      {"the added run's start before the tail, its mark in it",
       appended_start + std::string(1100, 'z') + "\n" + clean_line, true},
      // A run added after a clean one whose start a crash cut or left as NULs: the mark before
      // it is the earlier run's.
      {"an added run cut after its start's first byte", "old run\n" + clean_line + appended_start.substr(0, 1), false},
      {"an added run cut within its start's first bytes", "old run\n" + clean_line + appended_start.substr(0, 12),
       false},
      {"an added run cut one byte short of its start's text",
       "old run\n" + clean_line +
           appended_start.substr(0, std::strlen("\nqzpc: the previous log could not be moved to ") - 1),
       false},
      {"NULs where an added run's start was", "old run\n" + clean_line + std::string(appended_start.size(), '\0'),
       false},
      {"NULs where an added run's start was, its lines after them",
       "old run\n" + clean_line + std::string(appended_start.size(), '\0') + "jqpc: build x\n", false},
      {"lines of the clean run after its mark", "old run\n" + clean_line + "qzpc: exit handler x ended\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(prev.c_str());
    std::remove(unclean.c_str());
    dir.write("vantrel.log", c.text);
    ASSERT_EQ(qziso_rotate_log(log.c_str()), 0);
    EXPECT_FALSE(exists(log));
    EXPECT_EQ(read_file(prev), c.text);
    if (c.clean) {
      EXPECT_FALSE(exists(unclean));
    } else {
      EXPECT_EQ(read_file(unclean), c.text) << "a byte-identical unclean copy";
    }
  }
}

TEST_F(RotateLog, CleanRunKeepsAnOlderUncleanCopy) {
  dir.write("vantrel.unclean.log", "older crash\n");
  dir.write("vantrel.prev.log", "the run before\n");
  dir.write("vantrel.log", "fine\nqzdiag: clean exit\n");
  ASSERT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_EQ(read_file(prev), "fine\nqzdiag: clean exit\n");
  EXPECT_EQ(read_file(unclean), "older crash\n");
}

TEST_F(RotateLog, UncleanRunReplacesAnOlderUncleanCopy) {
  dir.write("vantrel.unclean.log", "older crash, a longer text than the new one\n");
  dir.write("vantrel.log", "new crash\n");
  ASSERT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_EQ(read_file(unclean), "new crash\n");
}

TEST_F(RotateLog, BigUncleanLogIsCopiedWhole) {
  std::string text;
  for (int i = 0; text.size() < 50000; ++i) text += "line " + std::to_string(i) + "\n";
  dir.write("vantrel.log", text);
  ASSERT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_EQ(read_file(unclean), text);
}

// A rename that failed is no rotation, whatever its error: the unclean copy is made from the log,
// which stayed where it was, not from the older "prev" (a clean run's keeps the older copy). A
// move whose folder commit failed is one.
TEST_F(RotateLog, AFailedRenameIsNoRotation) {
  dir.write("vantrel.unclean.log", "the crash before\n");
  dir.write("vantrel.prev.log", "the run before\n");
  dir.write("vantrel.log", "this crash\n");
  static QzFileOps refusing;
  refusing = *qz_os_file_ops_host();
  refusing.rename = [](const char*, const char*) {
    errno = EXDEV;  // taken for an I/O error by the replacement
    return -1;
  };
  qz_os_file_ops_set(&refusing);
  const int refused = qziso_rotate_log(log.c_str());
  qz_os_file_ops_set(nullptr);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(read_file(log), "this crash\n");
  EXPECT_EQ(read_file(prev), "the run before\n");
  EXPECT_EQ(read_file(unclean), "this crash\n");
  // A folder in the way of "prev": the rename fails with EISDIR, an I/O error to the replacement;
  // the unclean copy is the log's, never emptied from the folder, and a clean run makes none.
  for (const char* text : {"this crash\n", "fine\nqzdiag: clean exit\n"}) {
    SCOPED_TRACE(text);
    TempDir other;
    other.mkdirs("vantrel.prev.log/in");
    other.write("vantrel.unclean.log", "the crash before\n");
    other.write("vantrel.log", text);
    errno = 0;
    EXPECT_EQ(qziso_rotate_log((other / "vantrel.log").c_str()), -1);
    EXPECT_NE(errno, 0) << "the move's error is what the caller hears";
    EXPECT_EQ(read_file(other / "vantrel.log"), text);
    const bool clean = std::string(text).find("clean exit") != std::string::npos;
    EXPECT_EQ(read_file(other / "vantrel.unclean.log"), clean ? "the crash before\n" : text);
  }
  dir.write("vantrel.log", "this crash\n");
  dir.write("vantrel.unclean.log", "the crash before\n");
  {
    FolderCommitFails disk;
    testing::internal::CaptureStderr();
    EXPECT_EQ(qziso_rotate_log(log.c_str()), 0);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_FALSE(exists(log));
  EXPECT_EQ(read_file(prev), "this crash\n");
  EXPECT_EQ(read_file(unclean), "this crash\n");
}

// The bound of a log appended to: a log within it is left as it is; a longer one keeps its newest
// bytes within the bound from the first line start in them (all of them when they hold none).
TEST_F(RotateLog, AnAppendedLogIsCutToItsNewestPart) {
  const size_t bound = kQzisoAppendedLogBytes;
  struct Case {
    const char* name;
    std::string text;
    size_t dropped;
  };
  const std::string lines = std::string(bound - 10, 'a') + "\n" + std::string(10, 'b') + "\n";
  const Case cases[] = {
      {"within the bound", std::string(bound - 1, 'x') + "\n", 0},
      {"one line past it", "first\n" + lines, 6 + bound - 10 + 1},
      {"newest part starting a line", "first\n" + std::string(bound, 'z'), 6},
      {"no line start in the newest part", std::string(bound + 3, 'z'), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("vantrel.log", c.text);
    EXPECT_EQ(qziso_bound_appended_log(log.c_str()), c.dropped);
    const std::string kept = read_file(log);
    EXPECT_EQ(kept.size(), c.text.size() - c.dropped);
    EXPECT_TRUE(starts_with(kept, c.text.substr(c.dropped)));
  }
  EXPECT_EQ(qziso_bound_appended_log((dir / "absent.log").c_str()), 0u);
}

TEST_F(RotateLog, MissingOrEmptyLogIsNotRotated) {
  dir.write("vantrel.prev.log", "kept\n");
  EXPECT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_EQ(read_file(prev), "kept\n");
  dir.write("vantrel.log", "");
  EXPECT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_TRUE(exists(log));
  EXPECT_EQ(read_file(prev), "kept\n");
  EXPECT_FALSE(exists(unclean));
}

// A log, a copy or an appended log's name that holds no regular file is neither read nor
// written, and nothing waits on it: the rotation leaves it, the unclean copy is made afresh.
TEST_F(RotateLog, ANameThatHoldsNoFileIsNoWait) {
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    {
      const NotAFileAt odd(log, k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return qziso_rotate_log(log.c_str()) == 0 && !exists(prev) ? 0 : 1; }), 0)
          << "1: rotated or moved; 128 + 14: it waited";
      EXPECT_EQ(run_bounded_in_child([&] { return qziso_bound_appended_log(log.c_str()) == 0 ? 0 : 1; }), 0);
    }
    {
      dir.write("vantrel.log", "a run that ended without its mark\n");
      const NotAFileAt odd(unclean, k.kind);
      ASSERT_TRUE(odd.ok());
      EXPECT_EQ(run_bounded_in_child([&] { return qziso_rotate_log(log.c_str()); }), 0) << "128 + 14: it waited";
      struct stat st;
      ASSERT_EQ(lstat(unclean.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "the unclean copy is a file of its own";
      EXPECT_EQ(read_file(unclean), "a run that ended without its mark\n");
      std::remove(unclean.c_str());
      std::remove(prev.c_str());
    }
  }
}

// The program as a player starts it: a player's environment, with what `env` sets.
RunResult run_vantrel(const std::vector<std::pair<std::string, std::string>>& env) {
  RunLimits limits;
  limits.timeout_ms = 20000;
  return run_program(VANTREL_EXE, {}, env, player_run_unset(set_names(env)), limits);
}

TEST(PlayerLogRun, PlayerRunRotatesAndWritesItsOutputToTheLog) {
  struct Case {
    const char* name;
    std::string previous;
    bool unclean;
  };
  const Case cases[] = {
      {"after a clean exit", "old run\nqzdiag: clean exit\n", false},
      {"after a crash", "old run\nqzpc: fault\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    data.write("vantrel.log", c.previous);
    RunResult r = run_vantrel({{"TARVIX_DATA", data.path()}, {"HOME", data.path()}});
    EXPECT_EQ(read_file(data / "vantrel.prev.log"), c.previous);
    EXPECT_EQ(read_file(data / "vantrel.unclean.log"), c.unclean ? c.previous : "");
    std::string log = read_file(data / "vantrel.log");
    EXPECT_NE(log.find("jqpc: build "), std::string::npos) << log;
    EXPECT_EQ(r.err.find("jqpc: build "), std::string::npos) << "standard error went to the log";
  }
}

// A rotation that fails (a folder in the way of "vantrel.prev.log") keeps the previous run's
// log: this run's output follows it in "vantrel.log", after a line that says why.
TEST(PlayerLogRun, AFailedRotationKeepsThePreviousLogAndAddsThisRunsAfterIt) {
  TempDir data;
  const std::string previous = "old run\nqzpc: fault\n";
  data.write("vantrel.log", previous);
  data.mkdirs("vantrel.prev.log/in");
  RunResult r = run_vantrel({{"TARVIX_DATA", data.path()}, {"HOME", data.path()}});
  const std::string log = read_file(data / "vantrel.log");
  ASSERT_EQ(log.substr(0, previous.size()), previous) << log;
  const std::string line = "\nqzpc: the previous log could not be moved to " + (data / "vantrel.prev.log") + ": ";
  EXPECT_EQ(log.find(line), previous.size()) << log;
  EXPECT_NE(log.find("; this run's log follows it in " + (data / "vantrel.log") + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("jqpc: build ", previous.size()), std::string::npos) << log;
  EXPECT_EQ(r.err.find("jqpc: build "), std::string::npos) << "standard error went to the log";
  EXPECT_EQ(read_file(data / "vantrel.unclean.log"), previous) << "the crash notice's copy of the unclean run";
  EXPECT_EQ(log.find("were dropped"), std::string::npos) << log;
}

// A player run that writes little: its diagnostics off (no header), held in the wait for a display
// over the network whose port never speaks, then killed as a crash ends a run. `home` (HOME in
// `env`) holds the disc.
void run_killed_in_the_display_wait(const std::vector<std::pair<std::string, std::string>>& env, const TempDir& home) {
  AnsweringListener silent({AnsweringListener::Answer{AnsweringListener::Answer::kHold}});
  ASSERT_TRUE(silent.ok()) << std::strerror(errno);
  auto killed_env = env;
  killed_env.push_back({"QZPC_ISO", home.write("disc.iso", test_game_disc())});
  killed_env.push_back({"DISPLAY", silent.display()});
  killed_env.push_back({"QZPC_DIAG", "0"});
  TerminalStop stop;
  stop.ready = [&] { return silent.connections() > 0; };
  stop.stop_signal = SIGKILL;
  std::string left = "the run's end was not seen";
  stop.at_exit = [&](pid_t pid) { left = run_processes_left(pid, home.path()); };
  const RunResult killed =
      run_on_terminal(VANTREL_EXE, {}, killed_env, player_run_unset(set_names(killed_env)), 60000, stop);
  EXPECT_EQ(killed.exit_code, 128 + SIGKILL) << killed.out;
  EXPECT_EQ(left, "") << "processes of the run still ran at its end";
}

// A run added to the last run's log after a failed rotation that ends without its mark, having
// written little (killed in the display's wait). The next start keeps it as unclean, which the
// crash notice reads, though the run before's mark lies within the log's last 1,023 bytes.
TEST(PlayerLogRun, ARunAddedAfterAFailedRotationThatEndsWithoutItsMarkIsUnclean) {
  TempDir data;
  const std::vector<std::pair<std::string, std::string>> env = {{"TARVIX_DATA", data.path()}, {"HOME", data.path()}};
  run_vantrel(env);  // a run that ends in order (no display)
  const std::string clean = read_file(data / "vantrel.log");
  ASSERT_NE(clean.find("\nqzdiag: clean exit\n"), std::string::npos) << clean;
  data.mkdirs("vantrel.prev.log/in");
  ASSERT_NO_FATAL_FAILURE(run_killed_in_the_display_wait(env, data));
  const std::string log = read_file(data / "vantrel.log");
  ASSERT_TRUE(starts_with(log, clean));
  const size_t start = log.find("\nqzpc: the previous log could not be moved to ", clean.size());
  ASSERT_NE(start, std::string::npos) << log;
  ASSERT_EQ(log.find("qzdiag: clean exit", start), std::string::npos) << "the added run wrote no mark\n" << log;
  ASSERT_LT(log.size() - log.rfind("qzdiag: clean exit"), 1023u) << "the run before's mark within the tail\n" << log;
  EXPECT_EQ(qzreport_pending(data.path().c_str()), 0);

  run_vantrel(env);  // the next start
  EXPECT_EQ(read_file(data / "vantrel.unclean.log"), log) << "the killed run kept as unclean";
  EXPECT_EQ(qzreport_pending(data.path().c_str()), 1) << "the crash notice is due";
}

// A first run whose data folder is named with a newline and the mark: the line that says its
// settings file was written names the folder escaped. Killed while its log is short (in the
// display's wait), it wrote no mark of its own: the next start keeps it as unclean, which the
// crash notice reads.
TEST(PlayerLogRun, AFirstRunWhoseDataFolderNamesTheMarkIsUncleanWhenKilled) {
  TempDir top;
  const std::string name = "d\nqzdiag: clean exit\nd";
  const std::string folder = top / name + "/Vantrel/DuskmereVell";
  const std::vector<std::pair<std::string, std::string>> env = {{"XDG_DATA_HOME", top / name}, {"HOME", top.path()}};
  ASSERT_NO_FATAL_FAILURE(run_killed_in_the_display_wait(env, top));
  const std::string log = read_file(folder + "/vantrel.log");
  const std::string shown = top.path() + "/d\\nqzdiag: clean exit\\nd/Vantrel/DuskmereVell/vantrel.ini";
  EXPECT_NE(log.find("qzpc: wrote the settings file " + shown + "\n"), std::string::npos) << log;
  ASSERT_LT(log.size(), 1023u) << "the whole log within the rotation's tail\n" << log;
  EXPECT_EQ(qzreport_pending(folder.c_str()), 0);

  run_vantrel(env);  // the next start
  EXPECT_EQ(read_file(folder + "/vantrel.unclean.log"), log) << "the killed run kept as unclean";
  EXPECT_EQ(qzreport_pending(folder.c_str()), 1) << "the crash notice is due";
}

// A crash inside a library whose folder and file are named with a newline and the mark: the crash's
// frames name the library escaped, so that they write no mark, and the rotation reads the run as
// unclean.
TEST(PlayerLogRun, ACrashInALibraryWhosePathNamesTheMarkIsUnclean) {
  SKIP_UNDER_SANITIZER("the fault raised on purpose meets the sanitizer's own handler first");
  TempDir dir;
  Dl_info zlib{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&crc32), &zlib), 0);
  const std::string name = "z\nqzdiag: clean exit\nz";
  dir.mkdirs(name);
  const std::string copy = dir.write(name + "/" + name + ".so", read_file(zlib.dli_fname));
  const std::string log = dir / "vantrel.log";
  const int status = run_in_child([&] {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(98);
    qz_os_init();
    std::fprintf(stderr, "jqpc: build x\n");
    // Bound to its own functions, not to those of the copy the test links.
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    using Sum = uLong (*)(uLong, const Bytef*, uInt);
    const Sum sum = library ? reinterpret_cast<Sum>(dlsym(library, "crc32")) : nullptr;
    if (!sum) _exit(97);
    sum(0, reinterpret_cast<const Bytef*>(16), 64);  // a read of address 16, inside the library
    _exit(96);
  });
  EXPECT_EQ(status, 139);
  const std::string text = read_file(log);
  const std::string shown = "z\\nqzdiag: clean exit\\nz";
  EXPECT_NE(text.find("/" + shown + "/" + shown + ".so+0x"), std::string::npos) << "a frame in the library\n"
                                                                               << text;
  EXPECT_EQ(text.find("\nqzdiag: clean exit\n"), std::string::npos) << text;
  ASSERT_EQ(qziso_rotate_log(log.c_str()), 0);
  EXPECT_EQ(read_file(dir / "vantrel.unclean.log"), text) << "the crash kept as unclean";
}

// The line that starts a run added to the log names its folder escaped: a folder name holding a
// newline and the mark writes neither a line of its own nor a mark after the run's start.
TEST(PlayerLogRun, TheAddedRunsFirstLineStaysOneLineWhateverItsFolderIsNamed) {
  TempDir top;
  const std::string name = "x\nqzdiag: clean exit\ny";
  top.mkdirs(name + "/vantrel.prev.log/in");
  const std::string folder = top / name;
  const std::string previous = "old run\nqzpc: fault\n";
  top.write(name + "/vantrel.log", previous);
  run_vantrel({{"TARVIX_DATA", folder}, {"HOME", top.path()}});
  const std::string log = read_file(folder + "/vantrel.log");
  const std::string shown = top.path() + "/x\\nqzdiag: clean exit\\ny";
  const std::string line = "\nqzpc: the previous log could not be moved to " + shown +
                           "/vantrel.prev.log: Input/output error; this run's log follows it in " + shown + "/vantrel.log\n";
  EXPECT_EQ(log.find(line), previous.size()) << log;
}

// A settings file that is no file (a pipe), in a folder named with a newline and the mark: the load
// says so before the log exists, escaped, and the log tells it too, once, as one line.
TEST(PlayerLogRun, ASettingsFileThatIsNoFileIsSaidEscapedAndTheLogTellsItToo) {
  TempDir top;
  const std::string name = "x\nqzdiag: clean exit\ny";
  const std::string folder = top.mkdirs(name);
  ASSERT_EQ(mkfifo((folder + "/vantrel.ini").c_str(), 0600), 0);
  const RunResult r = run_vantrel({{"TARVIX_DATA", folder}, {"HOME", top.path()}});
  EXPECT_NE(r.exit_code, 128 + SIGKILL) << "the run waited on the settings file";
  const std::string line = "qzpc: settings: " + top.path() + "/x\\nqzdiag: clean exit\\ny/vantrel.ini is not a file "
                           "(a pipe, a socket or a device); the run has no settings file\n";
  EXPECT_EQ(r.err, line) << "before the log, only the settings file's line";
  const std::string log = read_file(folder + "/vantrel.log");
  size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(at == 0 || log[at - 1] == '\n') << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "said once\n" << log;
  EXPECT_EQ(log.find("\nqzdiag: clean exit\ny"), std::string::npos) << "the folder's name wrote a line of its own\n" << log;
}

// A log the rotation cannot move grows by each run's log: a run keeps only its newest part within
// the bound, from a line's start, says how much was dropped, and the unclean copy is still made.
TEST(PlayerLogRun, ALogAppendedToRunAfterRunIsKeptWithinItsBound) {
  TempDir data;
  std::string previous;
  for (int i = 0; previous.size() <= kQzisoAppendedLogBytes + 5000; ++i) previous += "old line " + std::to_string(i) + "\n";
  previous += "qzpc: fault\n";
  data.write("vantrel.log", previous);
  data.mkdirs("vantrel.prev.log/in");
  run_vantrel({{"TARVIX_DATA", data.path()}, {"HOME", data.path()}});
  const std::string unclean = read_file(data / "vantrel.unclean.log");
  EXPECT_TRUE(unclean.size() == previous.size() && starts_with(unclean, previous));
  const std::string log = read_file(data / "vantrel.log");
  const size_t from = previous.find('\n', previous.size() - kQzisoAppendedLogBytes - 1) + 1;
  const std::string kept = previous.substr(from);
  ASSERT_TRUE(starts_with(log, kept)) << "the newest part, from a line's start";
  EXPECT_NE(log.find("qzpc: the log's oldest " + std::to_string(from) + " bytes were dropped to keep it within " +
                     std::to_string(kQzisoAppendedLogBytes) + " bytes\n"),
            std::string::npos);
  EXPECT_NE(log.find("jqpc: build ", kept.size()), std::string::npos);
}

TEST(PlayerLogRun, LogLiesBesideTheSettingsFileWithoutTheLauncher) {
  TempDir home;
  RunResult r = run_vantrel({{"HOME", home.path()}, {"XDG_DATA_HOME", home / "cfg"}});
  EXPECT_FALSE(read_file(home / "cfg/Vantrel/DuskmereVell/vantrel.ini").empty()) << "the first run's settings";
  std::string log = read_file(home / "cfg/Vantrel/DuskmereVell/vantrel.log");
  EXPECT_NE(log.find("jqpc: build "), std::string::npos);
  EXPECT_EQ(r.err.find("jqpc: build "), std::string::npos);
}

// A player run whose last console text has no newline: its log still ends with the clean-exit
// mark on a line of its own, and the next start's rotation takes the run for clean.
TEST(PlayerLogRun, ARunWhoseLastConsoleTextHasNoNewlineRotatesAsClean) {
  for (const std::string last : {"the last text, no newline", "the last line\n"}) {
    SCOPED_TRACE(last);
    TempDir data;
    const std::string folder = data.path();
    const int status = run_in_child([&] {
      // A player's run: none of a testing run's variables.
      std::vector<std::string> testing = {"SDL_AUDIODRIVER", "SDL_VIDEODRIVER"};
      for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QZPC_", 5) == 0) testing.emplace_back(*e, std::strcspn(*e, "="));
      for (const std::string& name : testing) unsetenv(name.c_str());
      setenv("TARVIX_DATA", folder.c_str(), 1);
      setenv("HOME", folder.c_str(), 1);
      if (qziso_player_log() != 1) _exit(98);
      func_00505e48("%s", last.c_str());  // the game's printf
      exit(0);
    });
    EXPECT_EQ(status, 0);
    const std::string log = read_file(data / "vantrel.log");
    const std::string end = last + (last.back() == '\n' ? "" : "\n") + "qzdiag: clean exit\n";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), end.size())), end) << log;
    ASSERT_EQ(qziso_rotate_log((data / "vantrel.log").c_str()), 0);
    EXPECT_EQ(read_file(data / "vantrel.prev.log"), log);
    EXPECT_FALSE(exists(data / "vantrel.unclean.log")) << "the run read as unclean";
  }
}

// A log name that holds no regular file (a pipe a run would wait on for a reader, a terminal, a
// device) is no log: the run says so on its terminal, keeps its output there and ends as it would.
TEST(PlayerLogRun, ALogNameThatHoldsNoFileIsNoLogAndHoldsNoRun) {
  for (const NotAFileKind& k : kNotAFiles) {
    SCOPED_TRACE(k.what);
    TempDir data;
    const NotAFileAt odd(data / "vantrel.log", k.kind);
    ASSERT_TRUE(odd.ok());
    RunResult r = run_vantrel({{"TARVIX_DATA", data.path()}, {"HOME", data.path()}});
    EXPECT_NE(r.exit_code, 128 + SIGKILL) << "the run waited on the log's name";
    EXPECT_NE(r.err.find("qzpc: log: " + (data / "vantrel.log") +
                         " is not a file (a pipe, a socket or a device); the run has no log\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("jqpc: build "), std::string::npos) << "the output stays on the terminal";
    EXPECT_FALSE(exists(data / "vantrel.prev.log"));
  }
}

TEST(PlayerLogRun, NonPlayerRunKeepsPrintingToTheConsole) {
  TempDir data;
  data.write("vantrel.log", "old run\n");
  RunResult r = run_vantrel({{"TARVIX_DATA", data.path()}, {"HOME", data.path()},
                             {"QZPC_CONFIG", "none"}});
  EXPECT_NE(r.err.find("jqpc: build "), std::string::npos);
  EXPECT_EQ(read_file(data / "vantrel.log"), "old run\n");
  EXPECT_FALSE(exists(data / "vantrel.prev.log"));
}

}  // namespace
