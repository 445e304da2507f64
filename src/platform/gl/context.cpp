// The GL context on the program window: opening (API choice, swap interval, frame target),
// closing, recovery after a loss, the at-exit and crash hooks and the engine's device function.
#include "platform/gl/context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/context_switches.h"
#include "platform/gl/device.h"
#include "platform/gl/dynres.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/movie_raster.h"
#include "platform/gl/renderer_services.h"
#include "platform/os/clock.h"
#include "platform/os/crash.h"
#include "platform/os/exit_handlers.h"
#include "platform/os/quit.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/sdl/x11_display.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "platform/settings/video.h"

// The switches of context_switches.h.
int sPresentBlit = 0;
int sPresentFit = 0;
int sAspectMode = 0;
int sOffscreen = 0;
uint32_t sTestLossFrame = 0;
int sTestCrashAbort = 0;
uint32_t sTestCrashFrame = 0;

namespace {

// The pad layer hands the settings screen its SDL events untyped.
int settings_event(const void* event) { return qz_settings_event(static_cast<const SDL_Event*>(event)); }

QzSdlGlContext sContext = nullptr;
// The display's refresh rate of a window (test seam: qzgl_use_refresh_rate).
int sdl_refresh_hz(SDL_Window* window) { return window ? qz_sdl_window_refresh_hz(window) : 0; }
int (*sRefreshHz)(SDL_Window*) = sdl_refresh_hz;
bool sHooked = false;
bool sRowsRegistered = false;
uint32_t sRecoveries = 0;

void setSwapInterval() {
  SDL_Window* window = qzpc_pad_sdl_window();
  const int interval = qzgl_swap_interval_wanted(window);
  if (qzgl_rt_active()) qzgl_rt_swap_interval(interval);
  else qz_sdl_gl_set_swap_interval(interval);
}

void fenceConfigure() { qzgl_fence_set_depth(qzgl_frames_in_flight()); }

void contextAtExit() {
  if (!sContext) return;
  // Departure: the run's end says how often the window's size was asked (once a frame at most).
  if (const uint64_t asked = qz_sdl_drawable_size_queries())
    fprintf(stderr, "qzgl: the window's size was asked of the X server %llu times in %u frames presented\n",
            (unsigned long long)asked, qzgl_context_presented());
  // Mend: a context left with a held render thread, or on a lost display, is not touched at exit.
  if (qzgl_rt_held() || qz_sdl_display_lost()) return;
  qzgl_rt_stop(1);
  // Mend: a window another client destroyed was made current again, its queued work finished and
  // the context released on it, and on a loaded machine that took past the run's bound: the reports
  // are said, and the context is left to the process's end.
  if (qz_sdl_window_destroyed()) {
    qzgl_fence_report();
    qzgl_ring_report();
    return;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  if (qz_sdl_gl_current_context() != sContext) qz_sdl_gl_make_current(window, sContext);
  qzgl_fence_report();
  qzgl_ring_report();
  qzgl_fence_finish();
  qz_sdl_gl_make_current(nullptr, nullptr);
  qz_sdl_gl_delete_context(sContext);
  sContext = nullptr;
}

void contextCrashFinish() {
  if (!sContext) return;
  fprintf(stderr, "qzgl: finishing the queued GPU work before the process ends\n");
  fflush(stderr);
  if (qz_sdl_gl_current_context() == sContext) qzgl_fence_finish();
  else if (qzgl_rt_active()) qzgl_rt_stop_nowait(3000);
}

// Reads "N" of a "segv:N" / "abort:N" test crash.
void read_test_crash() {
  sTestCrashAbort = 0;
  sTestCrashFrame = 0;
  const char* v = getenv("QZPC_TEST_CRASH");
  if (!v) return;
  const char* rest = nullptr;
  if (strncmp(v, "segv:", 5) == 0) rest = v + 5;
  else if (strncmp(v, "abort:", 6) == 0) rest = v + 6;
  if (!rest) return;
  sTestCrashAbort = v[0] == 'a';
  sTestCrashFrame = uint32_t(strtoul(rest, nullptr, 10));
}

}  // namespace

void qzgl_context_swap_interval() { setSwapInterval(); }

void qzgl_use_refresh_rate(int (*refresh_hz)(SDL_Window* window)) {
  sRefreshHz = refresh_hz ? refresh_hz : sdl_refresh_hz;
}

int qzgl_frames_in_flight() {
  const char* v = getenv("QZPC_FRAMES_IN_FLIGHT");
  if (v && v[0] >= '0' && v[0] <= '4' && v[1] == 0) return v[0] - '0';
  return 0;
}

int qzgl_swap_interval_wanted(SDL_Window* window) {
  const char* turbo = getenv("QZPC_TURBO");
  const char* vclock = getenv("QZPC_VIRTUAL_CLOCK");
  const int vsync = qzcfg_video()->vsync;
  if ((turbo && *turbo && turbo[0] != '0') || (vclock && vclock[0] == '1') || vsync == 0) return 0;
  if (vsync == 1) return 1;
  const int hz = sRefreshHz(window);
  if (hz > 0 && hz < 59) {
    fprintf(stderr,
            "qzgl: the display runs at %.1f Hz: not waiting for its blank (video.vsync = on forces it), the game "
            "is paced by the clock\n",
            double(hz));
    return 0;
  }
  return 1;
}

int qzgl_context_open() {
  // 1.
  if (sContext) return 0;
  // Departure: the window alone (SDL layer); the input layer's bindings and gamepad wait for its own start-up.
  if (qz_sdl_window_open(false) != 0) {
    fprintf(stderr, "qzgl: SDL init for the GL window failed: %s\n", qz_sdl_error());
    return -1;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  if (!window) {
    fprintf(stderr, "qzgl: no window for the GL context\n");
    return -1;
  }
  // 2, 3. The attributes.
  const bool es = qzgl_api_wants_es();
  if (es) qzgl_api_apply_angle();
  qz_sdl_gl_set_attributes(es);
  // 4.
  qzgl_rt_set_default(qzcfg_player_run());
  qzgl_rt_set_frame_check(qzpc_fpu_check);
  // 5.
  sContext = qz_sdl_gl_create_context(window);
  if (!sContext && qzgl_api_wants_es() && !qzgl_api_explicit()) {
    fprintf(stderr, "qzgl: SDL_GL_CreateContext (OpenGL ES 3.0) failed: %s; trying desktop OpenGL 3.3 core\n",
            qz_sdl_error());
    qz_sdl_gl_reset_attributes();
    qzgl_api_set_attributes_desktop();
    sContext = qz_sdl_gl_create_context(window);
  }
  if (!sContext) {
    fprintf(stderr, "qzgl: SDL_GL_CreateContext (%s) failed: %s\n", qzgl_api_wants_es() ? "OpenGL ES 3.0" : "3.3 core",
            qz_sdl_error());
    return -1;
  }
  // 6.
  if (qz_sdl_gl_make_current(window, sContext) != 0) {
    fprintf(stderr, "qzgl: SDL_GL_MakeCurrent failed: %s\n", qz_sdl_error());
    qz_sdl_gl_delete_context(sContext);
    sContext = nullptr;
    return -1;
  }
  if (qzgl_gl_load() != 0) {
    qz_sdl_gl_make_current(nullptr, nullptr);
    qz_sdl_gl_delete_context(sContext);
    sContext = nullptr;
    return -1;
  }
  // 7.
  qzpc_fpu_check("the GL driver's first calls");
  qzgl_fence_bind();
  qzgl_ring_reset();
  // 8.
  if (!sHooked) {
    sHooked = true;
    QZ_OS_AT_EXIT(contextAtExit);
    qz_sdl_x11_exit_watch();  // the driver's exit handlers and this one use the display
    qz_os_crash_cleanup = contextCrashFinish;
  }
  // 9.
  setSwapInterval();
  const char* offscreen = getenv("QZPC_OFFSCREEN");
  const VideoSettings* v = qzcfg_video();
  sPresentBlit = v->present;
  sPresentFit = v->fit;
  sAspectMode = v->aspect;
  const char* loss = getenv("QZPC_TEST_CONTEXT_LOSS");
  sTestLossFrame = loss ? uint32_t(strtoul(loss, nullptr, 10)) : 0;
  read_test_crash();
  // 10.
  updateAspect(window);
  dynresConfigure(v);
  // 11.
  if (((offscreen && offscreen[0] == '1') || sPresentBlit) && !qzgl_readback_framebuffer()) {
    uint32_t w = 0, h = 0;
    if (!renderSize(window, v, &w, &h)) return -1;
    if (qzgl_readback_target_create(w, h, 640, 448) != 0) return -1;
    sOffscreen = 1;
    fprintf(stderr, "qzgl: rendering %ux%u pixels in virtual640x448 space\n", w, h);
  }
  // 12.
  fenceConfigure();
  const int depth = qzgl_frames_in_flight();
  if (depth > 0)
    fprintf(stderr, "qzgl: GPU frames in flight bounded to %d (fence ring, opt-in: QZPC_FRAMES_IN_FLIGHT=%d)\n", depth,
            depth);
  // 13.
  if (!sRowsRegistered) {
    sRowsRegistered = true;
    qzgl_settings_row_aspect();
    qzgl_settings_row_movie_fit();
    qzgl_frame_rasters_open();
    qzgl_settings_row_resolution();
    qzpc_pad_set_settings_hooks(settings_event, qz_settings_model_capturing, qz_settings_active, qz_settings_pad);
  }
  // 14.
  qzgl_rt_start(window, sContext);
  // The texture dump and its content tracking start once the renderer runs (the raster table, the
  // port heap and the disc layer exist by then); only the first call acts.
  qz_content_init();
  return 0;
}

void qzgl_context_open_device() {
  if (qzgl_context_open() == 0) return;
  fprintf(stderr, "qzpc: no OpenGL context, the game cannot start\n");
  if (qzcfg_player_run()) {
    // Mend: the end is claimed before the box, so that a lost display or a quit while it is up
    // keeps the code 1 in place of 0.
    qz_os_quit_claim("no OpenGL context", 1);
    qz_sdl_error_box("Duskmere Vell",
                     "Duskmere Vell could not create an OpenGL context. Update the graphics driver; the log names the "
                     "reason.");
    qz_os_quit_exit("no OpenGL context", 1);
  }
  fflush(stderr);
  exit(1);
}

void qzgl_context_close() {
  if (!sContext) return;
  qz_content_finish();
  qzgl_rt_stop(1);
  qzgl_profile_close();
  qzgl_fence_report();
  qzgl_ring_report();
  qzgl_fence_finish();
  qzgl_fence_reset();
  qzgl_ring_reset();
  qz_sdl_gl_make_current(nullptr, nullptr);
  qz_sdl_gl_delete_context(sContext);
  sContext = nullptr;
  // The target's names went with the context.
  qzgl_readback_context_lost();
  sOffscreen = 0;
}

int qzgl_context_is_current() {
  return sContext && (qzgl_rt_active() || qz_sdl_gl_current_context() == sContext);
}
int qzgl_device_ready() { return qzgl_context_is_current(); }
void* qzgl_context_handle() { return sContext; }
int qzgl_context_offscreen() { return sOffscreen; }
int qzgl_context_present_blit() { return sPresentBlit; }
uint32_t qzgl_context_recoveries() { return sRecoveries; }

void context_recover(int mode) {
  const uint64_t start = qz_os_now_ns();
  // 1.
  SDL_Window* window = qzpc_pad_sdl_window();
  if (!window || !sContext) return;
  ++sRecoveries;
  // 2.
  if (mode == 2) {
    const char* e = qz_sdl_error();
    fprintf(stderr, "qzgl: %d binds to the window's surface were followed by failed swaps (%s); the GL context is built again\n",
            30, e && *e ? e : "no reason given");
  }
  // 3.
  qzgl_rt_stop(0);
  qzgl_fence_reset();
  qzgl_ring_reset();
  uint32_t pw = 0, ph = 0, vw = 0, vh = 0;
  qzgl_readback_pixel_size(&pw, &ph);
  qzgl_readback_virtual_size(&vw, &vh);
  qzgl_readback_context_lost();
  // 4.
  if (mode == 1) {
    sContext = qz_sdl_gl_current_context();
    if (!sContext) {
      fprintf(stderr, "qzgl: the new GL context is unusable\n");
      return;
    }
  } else {
    qz_sdl_gl_make_current(nullptr, nullptr);
    qz_sdl_gl_delete_context(sContext);
    sContext = qz_sdl_gl_create_context(window);
    if (!sContext || qz_sdl_gl_make_current(window, sContext) != 0) {
      fprintf(stderr, "qzgl: cannot create a new GL context after the loss: %s\n", qz_sdl_error());
      qz_sdl_gl_delete_context(sContext);
      sContext = nullptr;
      return;
    }
  }
  // 5.
  const uint64_t load_start = qz_os_now_ns();
  if (qzgl_gl_load() != 0) {
    fprintf(stderr, "qzgl: the new GL context is unusable\n");
    sContext = nullptr;
    return;
  }
  const uint64_t loaded = qz_os_now_ns();
  // 6.
  qzgl_fence_bind();
  setSwapInterval();
  fenceConfigure();
  qzgl_gl_context_reset();
  // 7.
  if (pw && ph) {
    if (qzgl_readback_target_create(pw, ph, vw, vh) != 0) {
      fprintf(stderr, "qzgl: cannot recreate the %ux%u present target\n", pw, ph);
      sContext = nullptr;
      return;
    }
  }
  // 8.
  qzgl_im2d_context_lost();
  qzgl_im3d_context_lost();
  qzgl_atomic_context_lost();
  qzgl_raster_context_lost();
  // Mended: movie rasters forget their GL names too (they held dead ones after a loss).
  qzgl_movie_context_lost();
  // 9.
  const uint64_t end = qz_os_now_ns();
  fprintf(stderr, "qzgl: GL context replaced%s; textures uploaded again (%u us in all, %u us of it loading the GL functions and probing)\n",
          mode == 1 ? " by SDL" : "", unsigned((end - start) / 1000), unsigned((loaded - load_start) / 1000));
  qzgl_rt_start(window, sContext);
}
