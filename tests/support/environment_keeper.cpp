// Every test leaves the process's environment as it found it, and its temporary files nowhere:
// - the variables a test sets, changes or unsets for itself (a player run's, a testing run's, a
//   road's switches) are put back when it ends, so that the next test in the process, in whatever
//   order, runs in the environment its entry gave the binary (a testing run,
//   cmake/TestEnvironment.cmake);
// - each test runs with TMPDIR naming a fresh folder of its own, removed with everything in it
//   when the test ends: what its children made there and could not remove (a forked child or a
//   death test's that ends at once, without its destructors) goes with it.
// Linked into every test binary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "temp_dir.h"

extern char** environ;

namespace {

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
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentKeeper);
  return true;
}();

}  // namespace
