// The render thread's stop at exit while another thread holds the command ring's lock for good,
// as a game thread the quit layer parked inside a frame's end does: the stop is bounded, and the
// thread is left running. A process of its own (the thread stays left running after the case).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gl_spy.h"
#include "gl_test_env.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/render_thread_state.h"
#include "platform/gl/renderer_services.h"

namespace {

TEST(RtExitStop, AStopAtExitDoesNotWaitForTheRingsLockBeyondItsBound) {
  ASSERT_TRUE(gl_test_open_context());
  gl_spy::install();
  setenv("QZPC_RENDER_THREAD", "1", 1);
  qzgl_rt_install();
  unsetenv("QZPC_RENDER_THREAD");
  ASSERT_EQ(qzgl_rt_start_headless(), 1);
  qzgl_glDisable(GL_DEPTH_TEST);  // a record not yet handed over: the stop hands it over
  std::mutex m;
  std::condition_variable cv;
  bool held = false, returned = false;
  std::atomic<bool> let_go{false};
  // The holder keeps the lock until the stop returned, or a minute at most (a stop that waits for
  // the lock returns only after it).
  std::thread holder([&] {
    qzgl_rt::sRing.mutex->lock();
    std::unique_lock<std::mutex> lock(m);
    held = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::minutes(1), [&] { return returned; });
    let_go.store(true);
    qzgl_rt::sRing.mutex->unlock();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return held; });
  }
  testing::internal::CaptureStderr();
  qzgl_rt_stop_at_exit();
  const bool while_held = !let_go.load();
  {
    std::lock_guard<std::mutex> lock(m);
    returned = true;
  }
  cv.notify_all();
  holder.join();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(while_held) << "the stop waited for the ring's lock";
  EXPECT_NE(said.find("qzgl: the render thread is left running at exit (it did not stop within 5 s)"), std::string::npos)
      << said;
  EXPECT_EQ(qzgl_rt_held(), 1);
}

}  // namespace
