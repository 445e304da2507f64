// Every test leaves the process's environment as it found it, and its temporary files nowhere:
// - the variables a test sets, changes or unsets for itself (a player run's, a testing run's, a
//   road's switches) are put back when it ends, so that the next test in the process, in whatever
//   order, runs in the environment its entry gave the binary (a testing run,
//   cmake/TestEnvironment.cmake);
// - each test runs with TMPDIR naming a fresh folder of its own, removed with everything in it
//   when the test ends: what its children made there and could not remove (a forked child or a
//   death test's that ends at once, without its destructors) goes with it.
// - a binary run by hand, not by ctest, first gives itself the testing environment ctest gives
//   every test (cmake/TestEnvironment.cmake): a home, data, settings and cache folder and memory
//   cards of its own, removed when it ends; a Mesa shader cache in the build's tests/ folder
//   (kShaderCache), kept for the next run by hand as ctest's runs keep theirs, never in a home or
//   the machine's temporary folder; SDL's dummy sound driver; no display of the desktop's (an
//   X server that xvfb-run started for it is kept); no video driver; none of the program's
//   QZPC_ variables; and ctest's working folder, the build's tests/ folder. A player's settings
//   file and cards are then never the tests', and the folder it was run from gets nothing.
// - a binary whose ctest entry has a timeout (VANTREL_TEST_TIMEOUT, in seconds) sets the deadline
//   its cases' children are killed at (VANTREL_TEST_DEADLINE_NS, on the monotonic clock: the
//   entry's timeout less a margin for the case to fail by name and the binary to end), once, for
//   its own children to keep (entry_bound_ms, run_program.h).
// - gtest's own variables (GTEST_REPEAT and the others, which it reads as the binary starts:
//   tools/seeds.sh --repeat gives them to every binary ctest starts) are the binary's alone: its
//   children that run it again (a case in a process of its own) take only the flags their own
//   command line gives, as when the flags are given on the binary's command line.
// - a binary whose X display is lost while its cases run ends with exit code 1, never 0: the
//   program's handler of a lost display ends a player's run with 0, which a test binary's cases,
//   cut short, must not read as.
// Linked into every test binary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

// The shader cache of the binaries run by hand, in the folder they work in.
constexpr const char kShaderCache[] = VANTREL_TEST_WORKING_DIR "/shader-cache-by-hand";

// The program's handler of a lost X display, when the binary has it (weak: a binary without the
// program's window has nothing to set).
void qz_sdl_x11_set_lost_display_code(int code) __attribute__((weak));

namespace {

// The folder of a run by hand, removed by the process that made it when it ends (a forked child
// that ends by exit() leaves it to its parent).
class HandRunFolder {
 public:
  explicit HandRunFolder(std::unique_ptr<TempDir> dir) : dir_(std::move(dir)), maker_(getpid()) {}
  ~HandRunFolder() {
    if (getpid() != maker_) (void)dir_.release();
  }
  const std::string& path() const { return dir_->path(); }

 private:
  std::unique_ptr<TempDir> dir_;
  pid_t maker_;
};

// Whether DISPLAY names an X server that xvfb-run started for this run: its authority file is
// in xvfb-run's own temporary folder.
bool display_of_xvfb_run() {
  const char* auth = getenv("XAUTHORITY");
  return auth && std::strstr(auth, "/xvfb-run.") != nullptr;
}

void give_testing_environment() {
  const char* given = getenv("VANTREL_TESTING_ENVIRONMENT");
  if (given && std::strcmp(given, "1") == 0) return;
  static std::unique_ptr<HandRunFolder> folder;
  try {
    folder = std::make_unique<HandRunFolder>(std::make_unique<TempDir>());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test run: no folder for the run's home: %s\n", e.what());
    std::exit(1);
  }
  std::vector<std::string> drop;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "QZPC_", 5) == 0) drop.emplace_back(*e, std::strcspn(*e, "="));
  for (const std::string& name : drop) unsetenv(name.c_str());
  for (const char* name : {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "TARVIX", "TARVIX_DATA", "MESA_GLSL_CACHE_DIR",
                           "MESA_SHADER_CACHE_DISABLE", "MESA_GLSL_CACHE_DISABLE"})
    unsetenv(name);
  if (!display_of_xvfb_run()) unsetenv("DISPLAY");
  const std::string& root = folder->path();
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("QZPC_SAVE_DIR", (root + "/qzpc_save").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  // (Mesa makes only the last folder of its cache's path.)
  if (mkdir(kShaderCache, 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "test run: cannot make the shader cache %s: %s\n", kShaderCache, std::strerror(errno));
    std::exit(1);
  }
  setenv("MESA_SHADER_CACHE_DIR", kShaderCache, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Its children (a death test's, a program run) take it as given; the binary's own children work
  // in ctest's folder too (work_where_ctest_does).
  setenv("VANTREL_TESTING_ENVIRONMENT", "1", 1);
  setenv("VANTREL_TESTING_BY_HAND", "1", 1);
}

// The deadline of the entry's time, set by the first process of the entry (the binary ctest
// started; its children, a death test's or a case's own, keep it).
void set_entry_deadline() {
  const char* timeout = getenv("VANTREL_TEST_TIMEOUT");
  const char* set = getenv("VANTREL_TEST_DEADLINE_NS");
  if (!timeout || std::atoll(timeout) <= 0 || (set && *set)) return;
  const long long seconds = std::atoll(timeout);
  // The margin: a tenth of the timeout, at least 15 s (the launcher's start before the binary's,
  // the failing case's own end and the cases after it, which then fail at once).
  const long long margin = std::min(seconds / 2, std::max(15LL, seconds / 10));
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long deadline = now.tv_sec * 1000000000LL + now.tv_nsec + (seconds - margin) * 1000000000LL;
  setenv("VANTREL_TEST_DEADLINE_NS", std::to_string(deadline).c_str(), 1);
}

// Run by hand, the binary works in the folder of ctest's runs, where the tests' pictures and logs
// with relative names go: none in the folder the person ran it from. Once gtest has its flags: it
// starts a death test's child from the folder it was run from, by the path it was run by.
void work_where_ctest_does() {
  if (!getenv("VANTREL_TESTING_BY_HAND")) return;
  if (chdir(VANTREL_TEST_WORKING_DIR) != 0) {
    std::fprintf(stderr, "test run: cannot work in %s: %s\n", VANTREL_TEST_WORKING_DIR, std::strerror(errno));
    std::exit(1);
  }
}

// Once gtest has its flags (it reads its variables when the binary starts).
void drop_gtest_variables() {
  std::vector<std::string> drop;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "GTEST_", 6) == 0) drop.emplace_back(*e, std::strcspn(*e, "="));
  for (const std::string& name : drop) unsetenv(name.c_str());
}

std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) vars.emplace(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return vars;
}

class EnvironmentKeeper : public ::testing::EmptyTestEventListener {
 public:
  ~EnvironmentKeeper() override { drop_scratch(); }
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    work_where_ctest_does();
    drop_gtest_variables();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    saved_ = snapshot();
    // A death test's child that runs the binary again keeps its parent's folder, which the
    // parent removes.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    try {
      scratch_ = std::make_unique<TempDir>();
      maker_ = getpid();
      // Passable as /tmp is for the children that drop root's rights (their folders inside say
      // who may read them).
      chmod(scratch_->path().c_str(), 0711);
      setenv("TMPDIR", scratch_->path().c_str(), 1);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "no temporary folder for the test: " << e.what();
    }
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [name, value] : snapshot())
      if (!saved_.count(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) {
      const char* now = getenv(name.c_str());
      if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
    drop_scratch();
  }

 private:
  // Only the process that made the folder removes it: a forked child that ends by exit() tears
  // this listener down too, while its parent's test still runs.
  void drop_scratch() {
    if (scratch_ && getpid() != maker_) (void)scratch_.release();
    scratch_.reset();
  }
  std::map<std::string, std::string> saved_;
  std::unique_ptr<TempDir> scratch_;
  pid_t maker_ = -1;
};

const bool kKeeping = [] {
  give_testing_environment();
  set_entry_deadline();
  if (qz_sdl_x11_set_lost_display_code) qz_sdl_x11_set_lost_display_code(1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentKeeper);
  return true;
}();

}  // namespace
