// The render thread's stop at exit while another thread holds the command ring's lock for good,
// as a game thread the quit layer parked inside a frame's end does: the stop is bounded, and the
// thread is left running. The thread stays so for the rest of its process: the case runs in a
// process of its own, and the render thread of the binary's process is left as it was. And the
// stop at exit while the game thread is parked in the middle of writing a record: only the records
// written whole are executed; and a render thread whose own end does not come (its thread-local
// clean-up waits) is left running at the bound.
#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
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

sem_t sParked;

// The game thread, stopped where the fault came (in the middle of a record's copy), as the quit
// layer's park stops it.
void park_here(int) {
  sem_post(&sParked);
  for (;;) pause();
}

TEST(RtExitStop, AStopAtExitWhileTheGameThreadIsParkedInARecordRunsOnlyTheWholeRecords) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        gl_spy::install();
        setenv("QZPC_RENDER_THREAD", "1", 1);
        qzgl_rt_install();
        CHILD_CHECK(qzgl_rt_start_headless() == 1);
        qzgl_glDisable(GL_DEPTH_TEST);  // written whole, not yet handed over
        gl_spy::take();
        // The names the next record copies lie in a page that cannot be read: the copy faults, and
        // the game thread is parked there, its record begun and not written.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        CHILD_CHECK(page != MAP_FAILED);
        sem_init(&sParked, 0, 0);
        struct sigaction sa {};
        sa.sa_handler = park_here;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGSEGV, &sa, nullptr);
        sigaction(SIGBUS, &sa, nullptr);
        std::thread([] {
          while (sem_wait(&sParked) != 0) {
          }
          qzgl_rt_stop_at_exit();
          const std::vector<std::string> ran = gl_spy::names(gl_spy::take());
          std::string said;
          for (const std::string& n : ran) said += " " + n;
          fprintf(stderr, "executed:%s\n", said.c_str());
          CHILD_CHECK(qzgl_rt_active() == 0);  // it stopped, not left running
          CHILD_CHECK(std::count(ran.begin(), ran.end(), "Disable") == 1);
          CHILD_CHECK(std::count(ran.begin(), ran.end(), "DeleteTextures") == 0);
          _exit(0);
        }).detach();
        qzgl_glDeleteTextures(1, static_cast<const GLuint*>(page));
        fprintf(stderr, "the copy did not fault\n");
        _exit(2);
      },
      ::testing::ExitedWithCode(0), "executed: Disable\n");
}

pthread_key_t sHeldEnd;

// A driver call that gives the render thread a thread-local value whose clean-up, at the thread's
// end, waits for good.
void APIENTRY hold_the_threads_end() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] {
    pthread_key_create(&sHeldEnd, [](void*) {
      for (;;) pause();
    });
  });
  pthread_setspecific(sHeldEnd, &sHeldEnd);
}

TEST(RtExitStop, AStopAtExitDoesNotWaitBeyondItsBoundForTheRenderThreadsOwnEnd) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        gl_spy::install();
        qzgl_glFlush = hold_the_threads_end;
        setenv("QZPC_RENDER_THREAD", "1", 1);
        qzgl_rt_install();
        CHILD_CHECK(qzgl_rt_start_headless() == 1);
        qzgl_glFlush();
        qzgl_rt_drain();  // run on the render thread
        alarm(60);        // a hang guard far above the bound: a stop that waits for good ends on it
        qzgl_rt_stop_at_exit();
        CHILD_CHECK(qzgl_rt_held() == 1);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "qzgl: the render thread is left running at exit \\(it did not stop within 5 s\\); its GL context is not "
      "released\n");
}

}  // namespace
