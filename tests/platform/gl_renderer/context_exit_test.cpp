// The GL context's exit handler when another client destroyed the program's window: it leaves the
// context alone (no make-current on the dead window, no wait for its queued work), so the exit is
// not held up by a driver that waits there. The driver's finish here is a spy that waits, as a
// loaded machine's did, and ends the process with its own code if the exit ever reaches it.
#include <gtest/gtest.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fresh_process.h"
#include "gl_test_env.h"
#include "platform/gl/context.h"
#include "platform/gl/fences.h"
#include "platform/gl/gl_load.h"
#include "platform/os/clock.h"
#include "platform/pad/pad_hooks.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/x11_display.h"

namespace {

QzglProcLoader gRealLoader = nullptr;

// The queued work's finish on a window that is gone: it waits (a second here), then says so and
// ends the process with 7, which the case's expected exit code is not.
void APIENTRY waiting_finish() {
  usleep(1000000);
  fprintf(stderr, "glFinish at exit on a window destroyed from outside\n");
  fflush(stderr);
  _exit(7);
}

void* spy_loader(const char* name) {
  if (strcmp(name, "glFinish") == 0) return reinterpret_cast<void*>(waiting_finish);
  return gRealLoader(name);
}

// In the death test's process: the program's window and context, the window destroyed through a
// connection of another client, then the process's exit with its handlers.
void exit_after_the_window_was_destroyed_from_outside() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  CHILD_CHECK(gl_test_open_context());
  SDL_Window* window = qzpc_pad_sdl_window();
  CHILD_CHECK(window != nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  CHILD_CHECK(SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11);
  Display* other = XOpenDisplay(nullptr);
  CHILD_CHECK(other != nullptr);
  XDestroyWindow(other, info.info.x11.window);
  XSync(other, False);
  XCloseDisplay(other);
  // The program meets the loss at its next request on the window (here one of the core protocol's,
  // as SDL's own event handling makes); the guard only ends a wait for an error that never comes.
  const uint64_t guard = qz_os_now_ns() + 60000000000ull;
  while (!qz_sdl_window_destroyed() && qz_os_now_ns() < guard) {
    XRaiseWindow(info.info.x11.display, info.info.x11.window);
    XSync(info.info.x11.display, False);
    qz_sdl_pump_events();
  }
  CHILD_CHECK(qz_sdl_window_destroyed());
  gRealLoader = qzgl_gl_set_loader(spy_loader);
  qzgl_fence_bind();  // the frame fences take the spy's finish
  fprintf(stderr, "exiting\n");
  fflush(stderr);
  exit(0);
}

TEST(WindowDestroyedFromOutside, TheExitLeavesTheContextWithoutWaitingForItsWork) {
  FreshProcess fresh;
  EXPECT_EXIT(exit_after_the_window_was_destroyed_from_outside(), testing::ExitedWithCode(0),
              "qzpc: the window was destroyed from outside \\(Bad[A-Za-z]+ on window 0x[0-9a-f]+.*\n(.|\n)*exiting\n");
}

}  // namespace
