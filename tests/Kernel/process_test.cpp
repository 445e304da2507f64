// Assertion hooks and the process API.
#include <gtest/gtest.h>

#include "Kernel/process.h"
#include "task_fixture.h"

using namespace task_test;

namespace {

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

TEST_F(TaskTest, ProcessApiActsOnKernelTasks) {
  int32_t* work = static_cast<int32_t*>(H_Malloc(8));
  KwlnTask* t = zebkInitProcess("proc", 40, 123, -5, logging_update, logging_destroy, work);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->priority, 40u);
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
  EXPECT_EQ(kwlnTaskGetState(kid), 3);
  pass();
  EXPECT_EQ(zebkKillProcess(t, 1), 1);  // already ending: the countdown restarts
  pass();
  EXPECT_EQ(zebkProcessExists(t), 1);
  EXPECT_EQ(zebkProcessExists(kid), 0);
  pass();
  EXPECT_EQ(zebkProcessExists(t), 0);
}

}  // namespace
