// Assertion hooks and the process API.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Kernel/process.h"
#include "task_fixture.h"

using namespace task_test;

namespace {

// Checks that assertion hooks print nothing and return to their caller, that an installed observer
// hears them, and that the process calls act on ordinary kernel tasks. The last test moves time by
// hand with pass(), so the order of kills and passes decides which tasks still exist.
TEST(AssertionHooks, ReportNothingAndReturn) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int after = 0;
  Q_Assert("src/Kernel/Kwln/kwlnTask", 1022);
  ++after;
  Q_Abort("Process stat Invalid!!", "src/Kernel/Kwln/kwlnTask", 70);
  ++after;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(after, 2);
}

// The test seam: an observer hears each assertion's source and line, and only while installed.
std::vector<std::pair<std::string, int>> g_heard;
void hear(const char* source, int line) { g_heard.emplace_back(source, line); }

TEST(AssertionHooks, AnObserverHearsSourceAndLine) {
  g_heard.clear();
  Q_AssertObserve(hear);
  Q_Assert("eff_afpack", 802);
  Q_Assert("eff_after", 129);
  // Removed before the last call, so 1470 must not reach g_heard.
  Q_AssertObserve(nullptr);
  Q_Assert("eff_after", 1470);
  const std::vector<std::pair<std::string, int>> expected = {{"eff_afpack", 802}, {"eff_after", 129}};
  EXPECT_EQ(g_heard, expected);
}

TEST_F(TaskTest, ProcessApiActsOnKernelTasks) {
  int32_t* work = static_cast<int32_t*>(H_Malloc(8));
  KwlnTask* t = zebkInitProcess("proc", 40, 123, -5, logging_update, logging_destroy, work);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, 40u);
  // The delay is 2 although the call passes 123 and -5; it is the number of passes an ending task
  // lasts below.
  EXPECT_EQ(t->destroyDelay, 2);
  EXPECT_EQ(zebkProcessExists(t), 1);
  EXPECT_EQ(zebkGetProcessWorkData(t), work);
  int32_t* other = static_cast<int32_t*>(H_Malloc(8));
  zebkSetProcessWorkData(t, other);
  EXPECT_EQ(kwlnTaskGetWorkData(t), other);
  pass();
  pass();
  EXPECT_EQ(zebkGetProcessTimer(t), 2u);
  KwlnTask* kid = make("kid", 50, t);
  EXPECT_EQ(zebkKillProcess(t, 0), 1);
  // Killing the parent puts its child in the ending state at once.
  EXPECT_EQ(kwlnTaskGetState(kid), 3);
  pass();
  EXPECT_EQ(zebkKillProcess(t, 1), 1);  // already ending: the countdown restarts
  pass();
  EXPECT_EQ(zebkProcessExists(t), 1);
  // The second kill did not restart the child's countdown: it goes two passes after the first
  // kill, its parent one pass later.
  EXPECT_EQ(zebkProcessExists(kid), 0);
  pass();
  EXPECT_EQ(zebkProcessExists(t), 0);
}

}  // namespace
