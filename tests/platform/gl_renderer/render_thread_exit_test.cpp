// The render thread's stop at exit while another thread holds the command ring's lock for good,
// as a game thread the quit layer parked inside a frame's end does: the stop is bounded, and the
// thread is left running. The thread stays so for the rest of its process: the case runs in a
// process of its own, and the render thread of the binary's process is left as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fresh_process.h"
#include "gl_spy.h"
#include "gl_test_env.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/render_thread_state.h"
#include "platform/gl/renderer_services.h"

namespace {

// In the death test's process: ends 0 when every check holds; the stop's line is on stderr.
void stop_at_exit_while_the_lock_is_held() {
  CHILD_CHECK(gl_test_open_context());
  gl_spy::install();
  setenv("QZPC_RENDER_THREAD", "1", 1);
  qzgl_rt_install();
  unsetenv("QZPC_RENDER_THREAD");
  CHILD_CHECK(qzgl_rt_start_headless() == 1);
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
  qzgl_rt_stop_at_exit();
  const bool the_stop_returned_while_the_lock_was_held = !let_go.load();
  {
    std::lock_guard<std::mutex> lock(m);
    returned = true;
  }
  cv.notify_all();
  holder.join();
  CHILD_CHECK(the_stop_returned_while_the_lock_was_held);
  CHILD_CHECK(qzgl_rt_held() == 1);
  // The thread left running holds the context: the process ends without its exit handlers.
  fflush(stderr);
  _exit(0);
}

TEST(RtExitStop, AStopAtExitDoesNotWaitForTheRingsLockBeyondItsBound) {
  FreshProcess fresh;
  EXPECT_EXIT(stop_at_exit_while_the_lock_is_held(), testing::ExitedWithCode(0),
              "qzgl: the render thread is left running at exit \\(it did not stop within 5 s\\)");
}

}  // namespace
