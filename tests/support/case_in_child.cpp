/*
 * Decides whether the current gtest case may go on in this process, by comparing the environment
 * with what the case asks for. If it differs, the same executable is started again with a filter
 * naming that one case, and the child's result is checked here. case_runs_fresh adds a marker
 * variable to the request and goes through case_runs_here. A false return means the outcome is
 * already reported, even when the child passed.
 */
#include "case_in_child.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include "run_program.h"

bool case_runs_here(const std::vector<std::pair<std::string, std::string>>& set, const std::vector<std::string>& unset) {
  bool here = true;
  for (const auto& [name, value] : set) {
    const char* now = getenv(name.c_str());
    if (!now || value != now) here = false;
  }
  for (const std::string& name : unset)
    if (const char* now = getenv(name.c_str()); now && *now) here = false;  // empty counts as unset
  if (here) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) {
    ADD_FAILURE() << "case_runs_here outside a test";
    return false;
  }
  char exe[PATH_MAX] = {};
  // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    ADD_FAILURE() << "the test binary's own path is not known";
    return false;
  }
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  RunLimits limits;
  limits.timeout_ms = 600000;  // a bound for a hung child only
  const RunResult r = run_program(exe, {"--gtest_filter=" + name}, set, unset, limits);
  EXPECT_EQ(r.exit_code, 0) << name << " in a process of its own:\n" << r.out << r.err;
  // Exit code 0 is not enough: a skipped case, for one, also exits with 0.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << name << " did not run in its process:\n" << r.out;
  return false;
}

bool case_runs_fresh(const std::vector<std::pair<std::string, std::string>>& set, const std::vector<std::string>& unset) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) {
    ADD_FAILURE() << "case_runs_fresh outside a test";
    return false;
  }
  // The child runs the case once, whatever repetition the environment asks of this binary.
  std::vector<std::pair<std::string, std::string>> child_set = set;
  // The marker holds the case's own name, so it matches in the child started for this case and not
  // in one started for another.
  child_set.emplace_back("VANTREL_FRESH_CASE", std::string(info->test_suite_name()) + "." + info->name());
  std::vector<std::string> child_unset = unset;
  child_unset.emplace_back("GTEST_REPEAT");
  return case_runs_here(child_set, child_unset);
}
