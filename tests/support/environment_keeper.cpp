// Every test leaves the process's environment as it found it: the variables a test sets, changes
// or unsets for itself (a player run's, a testing run's, a road's switches) are put back when it
// ends, so that the next test in the process, in whatever order, runs in the environment its
// entry gave the binary (a testing run, cmake/TestEnvironment.cmake). Linked into every test
// binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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
  void OnTestStart(const ::testing::TestInfo&) override { saved_ = snapshot(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const auto& [name, value] : snapshot())
      if (!saved_.count(name)) unsetenv(name.c_str());
    for (const auto& [name, value] : saved_) {
      const char* now = getenv(name.c_str());
      if (!now || value != now) setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};

const bool kKeeping = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentKeeper);
  return true;
}();

}  // namespace
