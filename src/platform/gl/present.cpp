// The flip and the present: the frame target fitted into the window, the swap with its
// surface-loss handling and the per-frame bookkeeping of the renderer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/diag/diag.h"
#include "platform/gl/aspect.h"
#include "platform/gl/capture.h"
#include "platform/gl/context.h"
#include "platform/gl/context_switches.h"
#include "platform/gl/dynres.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/probes.h"
#include "platform/gl/programs.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/rt_hooks.h"
#include "platform/guestlib/heap.h"
#include "platform/os/clock.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/kernel.h"
#include "platform/runtime/update_rate.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"
#include "platform/settings/settings_screen.h"
#include "platform/settings/video.h"

namespace {

// flips counts calls of func_004d9460 that got past qzdt_sub_update; sPresented counts presents
// that had both a context and a window. The two can drift apart, and frame numbers in the
// switches, the draw range and the turbo window are compared with sPresented.
uint32_t flips = 0;
uint32_t sPresented = 0;
// Half-open range of presented frame numbers that are drawn whatever turbo and pacing say; equal
// bounds mean no range.
uint32_t sDrawFrom = 0, sDrawUntil = 0;
// Kept across swaps: swapWindow both reads and updates it to choose between a rebind and a full
// recovery.
QzglSurfaceState sSurface = {};
int lastW = 0, lastH = 0;
uint64_t swapNs = 0, presentNs = 0, finishNs = 0;
// -1 until read_turbo has looked at the environment, then 0 or 1.
int turboMode = -1;
uint32_t turboWindow = 30;

// Environment switches of the frame path, read once.
struct FrameSwitches {
  bool read = false;
  const char* test_resize = nullptr;
  const char* capture_frames = nullptr;
  bool glfinish = false;
  bool capture_window = false;
};
FrameSwitches sSwitches;

const FrameSwitches& switches() {
  if (!sSwitches.read) {
    sSwitches.read = true;
    sSwitches.test_resize = getenv("QZPC_TEST_RESIZE");
    sSwitches.capture_frames = getenv("QZPC_CAPTURE_FRAMES");
    const char* f = getenv("QZPC_GLFINISH");
    sSwitches.glfinish = f && *f && f[0] != '0';
    sSwitches.capture_window = getenv("QZPC_CAPTURE_WINDOW") != nullptr;
  }
  return sSwitches;
}

// True when the comma-separated decimal list names the frame: "100,250" matches 100 and 250. Text
// after a number is skipped up to the next comma, and a null list matches nothing.
bool listed(const char* list, uint32_t frame) {
  for (const char* p = list; p && *p;) {
    char* end = nullptr;
    const unsigned long n = strtoul(p, &end, 10);
    if (end != p && n == frame) return true;
    p = strchr(p, ',');
    if (p) ++p;
  }
  return false;
}

// Runs the entries of QZPC_TEST_RESIZE that name frame F, such as "120:800x600,200:fullscreen".
// The action text runs on to the end of the whole list, hence the prefix compares.
void testWindowActions(SDL_Window* window, uint32_t F) {
  for (const char* p = switches().test_resize; p && *p;) {
    char* end = nullptr;
    const unsigned long n = strtoul(p, &end, 10);
    // One entry without a number and colon ends the parse, so later entries are ignored too.
    if (end == p || *end != ':') return;
    const char* action = end + 1;
    if (n == F) {
      if (strncmp(action, "minimize", 8) == 0) qz_sdl_window_minimize(window);
      else if (strncmp(action, "restore", 7) == 0) qz_sdl_window_restore(window);
      else if (strncmp(action, "fullscreen", 10) == 0) qz_sdl_window_set_fullscreen(window, true);
      else if (strncmp(action, "windowed", 8) == 0) qz_sdl_window_set_fullscreen(window, false);
      else {
        int w = 0, h = 0;
        if (sscanf(action, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) qz_sdl_window_set_size(window, w, h);
      }
      fprintf(stderr, "qzgl: test window action at frame %u: %.12s\n", F, action);
    }
    p = strchr(action, ',');
    if (p) ++p;
  }
}

// Pacing values below 5 draw each frame. From there one frame in P / 4 is drawn, rounded down: 8
// gives a step of 2, so even frames only, while 5 to 7 give a step of 1 and still draw them all.
bool pace_draws(uint32_t next) {
  const int P = qzpc_pace_effective();
  if (P < 5) return true;
  if (next >= sDrawFrom && next < sDrawUntil) return true;
  const uint32_t step = uint32_t(P / 4);
  return step && next % step == 0;
}

void read_turbo() {
  if (turboMode >= 0) return;
  const char* t = getenv("QZPC_TURBO");
  turboMode = t && t[0] == '2' ? 1 : 0;
  const char* w = getenv("QZPC_TURBO_WINDOW");
  const long n = w ? strtol(w, nullptr, 10) : 0;
  turboWindow = n > 0 ? uint32_t(n) : 30;
}

// Decides, once frame F is presented, whether F + 1 is drawn. Fast turbo drops it unless it lies
// in the forced range, the state capture wants drawing or a listed capture is near; a frame that
// survives must still pass the pacing.
bool next_frame_drawn(uint32_t F) {
  read_turbo();
  const uint32_t next = F + 1;
  if (turboMode == 1 && !(next >= sDrawFrom && next < sDrawUntil) && !qzpc_capture_state_draw()) {
    bool near_capture = false;
    for (const char* p = switches().capture_frames; p && *p;) {
      char* end = nullptr;
      const unsigned long N = strtoul(p, &end, 10);
      // With the window at 30 and a capture listed at 100, F from 69 to 99 counts as near, so
      // frames 70 to 100 may be drawn: thirty to lead in and the captured one.
      if (end != p && F < N && N - F <= turboWindow + 1) near_capture = true;
      p = strchr(p, ',');
      if (p) ++p;
    }
    if (!near_capture) return false;
  }
  return pace_draws(next);
}

}  // namespace

int func_004d9460(void*, void*, int32_t) {
  // A sub-update skips the flip count and the heap, capture and profile work tied to it, but still
  // presents and waits for vsync.
  if (!qzdt_sub_update()) {
    qzpc_heap_verify();
    ++flips;
    qzpc_capture_state_flip(flips);
    if (qzpc_capture_state_wanted(flips)) qzpc_state_dump_request(flips);
    qzpc_profile_flip(flips);
    qzpc_state_dump_flip(flips);
  }
  qzgl_context_present();
  qzpc_vsync_wait();
  return 1;
}
QZ_NATIVE(0x4d9460, func_004d9460, "ippi");

uint32_t qzgl_context_presented() { return sPresented; }

uint32_t qzgl_context_turbo_window() {
  read_turbo();
  return turboMode == 1 ? turboWindow : 0;
}
QzglSurfaceState qzgl_context_surface() { return sSurface; }

// The range counts on from the last presented frame: with sPresented at 50, (0, 1) gives 51 up to
// but not including 52, the next frame alone. A second call replaces the range of the first.
void qzgl_context_draw_between(uint32_t from, uint32_t count) {
  sDrawFrom = sPresented + from + 1;
  sDrawUntil = sPresented + from + count + 1;
}

void fitRect(int W, int H, int fit, int* x, int* y, int* w, int* h) {
  fitRectAt(W, H, fit, sAspectMode, qzgl_aspect_width, x, y, w, h);
}

// Places the picture in a W x H window. A nonzero aspect mode decides alone and ignores fit;
// otherwise fit 2 is whole multiples of 640x480, 1 is the largest 4:3 rectangle and any other
// value fills the window.
void fitRectAt(int W, int H, int fit, int aspect_mode, float aspect_width, int* x, int* y, int* w, int* h) {
  *x = 0;
  *y = 0;
  *w = W;
  *h = H;
  if (aspect_mode != 0) {
    // aspect_width is relative to 4:3, so 4/3 gives 16:9. A 2560x1080 window then gets a 1920 wide
    // picture at x 320.
    const double r = double(aspect_width) * 4.0 / 3.0;
    if (W > H * r) {
      *w = int(H * r + 0.5);
      *x = (W - *w) / 2;
    } else {
      *h = int(W / r + 0.5);
      *y = (H - *h) / 2;
    }
    return;
  }
  if (fit == 2) {
    // 1920x1080 allows factors 3 and 2; the smaller gives 1280x960 at 320,60. A window below
    // 640x480 gives 0 and falls through to the 4:3 fit.
    const int k = std::min(W / 640, H / 480);
    if (k > 0) {
      *w = 640 * k;
      *h = 480 * k;
      *x = (W - *w) / 2;
      *y = (H - *h) / 2;
      return;
    }
    fit = 1;
  }
  if (fit == 1) {
    if (H * 4 < W * 3) {
      *w = H * 4 / 3;
      *x = (W - *w) / 2;
    } else {
      *h = W * 3 / 4;
      *y = (H - *h) / 2;
    }
  }
}

// Returns 0 when the window does not encode sRGB, a size is empty or the pass cannot begin; the
// present then uses a plain blit instead.
int qzgl_gl_present_decoded(uint32_t texture, int sw, int sh, int x, int y, int w, int h, int scaled) {
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0 || !texture || !qzgl_gl_window_srgb()) return 0;
  if (!qzgl_gl_pass_begin()) return 0;
  const int drew = qzgl_gl_present_decode_draw(texture, sw, sh, x, y, w, h, scaled);
  qzgl_gl_pass_end();
  return drew;
}

void qzgl_gl_clear_black() {
  qzgl_glClearColor(0, 0, 0, 1);
  // glClear obeys the colour mask, so a mask left by earlier drawing would keep channels from
  // being cleared.
  qzgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
}

// Swaps and keeps sSurface. A failed swap asks for a rebind, which is carried out at the start of
// the next call; repeated rebinds without a good swap lead to a context recovery. While qzgl_rt is
// active it takes the swap over and sSurface is left alone.
void swapWindow(SDL_Window* window) {
  // 1.
  if (qzgl_rt_active()) {
    qzgl_rt_swap(window);
    return;
  }
  // 2.
  if (sSurface.rebind_pending) {
    void* context = qzgl_context_handle();
    // The context is released first, so that the next call is a real change of binding and not a
    // repeat of the current one.
    qz_sdl_gl_make_current(nullptr, nullptr);
    if (context && qz_sdl_gl_make_current(window, context) == 0) {
      ++sSurface.rebinds;
      ++sSurface.binds_since_good;
      sSurface.rebind_pending = 0;
      sSurface.failed_swaps = 0;
    } else {
      context_recover(0);
    }
  }
  // 3.
  if (qzgl_profile_on()) qzgl_profile_frame_end(sPresented);
  const uint64_t t0 = qz_os_now_ns();
  // 4.
  const int failed = qz_sdl_gl_swap(window);
  if (qzgl_rt_stage_hook) qzgl_rt_stage_hook(6, t0, qz_os_now_ns());
  // 5.
  if (failed == 0) {
    // One good swap clears the whole failure history, including the rebuild count that lengthens
    // the limit below.
    sSurface.binds_since_good = 0;
    sSurface.rebuilds = 0;
    sSurface.failed_swaps = 0;
    return;
  }
  // 6.
  sSurface.rebind_pending = 1;
  ++sSurface.failed_swaps;
  const char* e = qz_sdl_error();
  if (e && (strstr(e, "CONTEXT_LOST") || strstr(e, "0x300e"))) {
    context_recover(0);
    return;
  }
  // Rebinds tolerated before a recovery: 30, then 60, 120, 240 and at most 480. The shift is
  // capped at 4, so a surface that stays broken causes ever rarer rebuilds.
  const uint32_t limit = 30u << std::min<uint32_t>(sSurface.rebuilds, 4);
  if (sSurface.binds_since_good >= limit) {
    sSurface.binds_since_good = 0;
    ++sSurface.rebuilds;
    sSurface.rebind_pending = 1;
    context_recover(2);
  }
}

// Runs once per flip. The order matters: flush, count, capture, show, then resize the target and
// choose whether the next frame is drawn, so nothing alters the target before its picture is used.
void qzgl_context_present() {
  SDL_Window* window = qzpc_pad_sdl_window();
  // 1.
  if (!qzgl_context_handle() || !window) {
    qz_settings_native_frame_end();
    return;
  }
  // 2.
  const uint64_t start = qz_os_now_ns();
  // Departure: the window's size is asked of the server once a frame, by its first reader from
  // here on (the present, the render size and aspect, the next frame's texture binds), where each
  // use asked it: on a display over the network every query is a round trip.
  qz_sdl_drawable_size_next_frame();
  if (qzgl_rt_active() && qzgl_rt_context_lost()) context_recover(0);
  // 3.
  if (qzpc_pad_sdl_take_foreground()) {
    if (qzgl_rt_active()) {
      qzgl_rt_rebind();
      qzgl_rt_swap_interval(qzgl_swap_interval_wanted(window));
    } else {
      // Only noted here; swapWindow does the rebind just before it swaps.
      sSurface.rebind_pending = 1;
    }
  }
  if (qzpc_pad_sdl_take_device_reset()) context_recover(1);
  // 4.
  qzgl_im2d_flush();
  qzpc_fpu_check("the frame's game and GL calls");
  qzgl_frame_rasters_present();
  // 5.
  const uint32_t F = ++sPresented;
  // 6.
  testWindowActions(window, F);
  // 7.
  bool captured = false;
  // Mend: a named capture takes the first frame drawn whole, and asks the next one drawn until then
  // (the fast turbo leaves frames undrawn, whose target still holds an older picture).
  bool named = qzgl_capture_pending() != 0;
  if (named && !qzgl_gl_frame_drawn_whole()) {
    named = false;
    qzgl_context_draw_between(0, 1);
  }
  if (qzpc_capture_state_wanted(F) || listed(switches().capture_frames, F) || named) {
    qzgl_capture_frame(F);
    captured = true;
  }
  // 8.
  if (switches().glfinish) {
    // Looked up once, on the first frame that needs it; a null result skips the call.
    static void(APIENTRY * finish)() = reinterpret_cast<void(APIENTRY*)()>(qz_sdl_gl_proc_address("glFinish"));
    const uint64_t f0 = qz_os_now_ns();
    if (finish) finish();
    finishNs += qz_os_now_ns() - f0;
    if (F % 1000 == 0) {
      fprintf(stderr, "qzgl: glFinish before swap %.3f ms/frame\n", double(finishNs) * 1e-6 / 1000);
      finishNs = 0;
    }
  }
  // 9.
  if (qzgl_profile_pass) qzgl_profile_pass(4);
  const uint64_t draw_start = qz_os_now_ns();
  // 10.
  if (qzgl_gl_draw_enabled()) {
    if (sPresentBlit) {
      uint32_t sw = 0, sh = 0;
      qzgl_readback_pixel_size(&sw, &sh);
      int W = 0, H = 0;
      qz_sdl_drawable_size(window, &W, &H);
      if (W < 1 || H < 1 || qz_sdl_window_minimized(window)) {
        if (qzgl_profile_on()) qzgl_profile_frame_end(F);
      } else {
        qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, qzgl_readback_framebuffer());
        qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        int x, y, w, h;
        fitRect(W, H, sPresentFit, &x, &y, &w, &h);
        // The back buffer's contents are undefined after a swap, so bars around a smaller picture
        // must be cleared each frame.
        if (x != 0 || y != 0 || w != W || h != H) {
          qzgl_glViewport(0, 0, W, H);
          qzgl_gl_clear_black();
        }
        if (W != lastW || H != lastH) {
          lastW = W;
          lastH = H;
          fprintf(stderr, "qzgl: window %dx%d pixels, %ux%u frame shown at %d,%d size %dx%d\n", W, H, sw, sh, x, y, w,
                  h);
        }
        // A picture shown at its own size is copied with nearest filtering, which keeps the pixels
        // exact.
        const int scaled = uint32_t(w) != sw || uint32_t(h) != sh;
        if (!qzgl_gl_present_decoded(qzgl_readback_texture(), int(sw), int(sh), x, y, w, h, scaled))
          qzgl_glBlitFramebuffer(0, 0, GLint(sw), GLint(sh), x, y, x + w, y + h, GL_COLOR_BUFFER_BIT,
                                 scaled ? GL_LINEAR : GL_NEAREST);
        // Must come before the swap, after which the back buffer can no longer be relied on.
        if (switches().capture_window && captured) qzgl_capture_window(F);
        swapWindow(window);
      }
      // Binds the frame target again, or the next frame's drawing would go to the window.
      qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    } else if (sOffscreen) {
      if (qzgl_profile_on()) qzgl_profile_frame_end(F);
      // No swap pushes the commands out on this path, so they are flushed by hand.
      qzgl_glFlush();
    } else {
      swapWindow(window);
    }
  } else if (qzgl_profile_on()) {
    qzgl_profile_frame_end(F);
  }
  // 11.
  const VideoSettings* v = qzcfg_video();
  if (sOffscreen && qzgl_context_handle()) {
    if (v->aspect == 2 || v->resolution_mode == 1) {
      const float aspect_before = qzgl_aspect_width;
      uint32_t w = 0, h = 0;
      if (renderSize(window, v, &w, &h) && qzgl_readback_configure(1, w, h) != 0) {
        // Puts the old aspect back when the new size was refused, so that it still matches the
        // target in use.
        qzgl_aspect_width = aspect_before;
        fprintf(stderr, "qzgl: cannot resize the render target to %ux%u\n", w, h);
      }
    }
    // Only with a target: without one the viewport belongs to the window the game draws into.
    qzgl_readback_viewport();
  }
  // 12.
  if (dynresActive() && sOffscreen) dynresFrame(window);
  // 13.
  if (sTestLossFrame && F == sTestLossFrame) context_recover(0);
  if (sTestCrashFrame && F == sTestCrashFrame) {
    fprintf(stderr, "qzgl: QZPC_TEST_CRASH: %s at frame %u\n", sTestCrashAbort ? "abort()" : "a call to address 0", F);
    fflush(stderr);
    abort();
  }
  // 14.
  swapNs += qz_os_now_ns() - draw_start;
  qz_settings_native_frame_end();
  // 15.
  qzgl_gl_set_draw(next_frame_drawn(F));
  // 16.
  if (!qzgl_rt_active()) {
    qzgl_fence_frame_end();
    qzgl_ring_exec_frame_end();
  }
  qzgl_ring_note_frame();
  qzgl_rt_frame_end();
  // 17.
  qzpc_fpu_check("the swap");
  presentNs += qz_os_now_ns() - start;
  if (F % 1000 == 0) {
    qzgl_gl_stats_report(1000, double(swapNs) * 1e-6, double(presentNs) * 1e-6);
    swapNs = presentNs = 0;
  }
}

// Gives x, y, width and height of the menu area as fractions of the window. For a full 1920x1080
// picture with an aspect width of 4/3, the 4:3 part is 1440 wide and the result 0.125, 0, 0.75, 1.
int qzgl_context_menu_bounds(float out[4]) {
  SDL_Window* window = qzpc_pad_sdl_window();
  int W = 0, H = 0;
  if (!qz_sdl_drawable_size(window, &W, &H)) return 0;
  int x, y, w, h;
  fitRect(W, H, sPresentBlit ? sPresentFit : 0, &x, &y, &w, &h);
  // The 4:3 part of the shown frame.
  const double part = sAspectMode != 0 ? 1.0 / double(qzgl_aspect_width) : 1.0;
  const double pw = w * part;
  out[0] = float((x + (w - pw) / 2) / W);
  out[1] = float(double(y) / H);
  out[2] = float(pw / W);
  out[3] = float(double(h) / H);
  return 1;
}

// Turns a window position in fractions into 640x448 menu units. With the bounds 0.125, 0, 0.75, 1
// the point 0.5, 0.5 becomes 320, 224. Points outside the menu area return 0 and leave the outputs
// untouched.
int qzgl_context_menu_position(float x, float y, float* out_x, float* out_y) {
  float b[4];
  if (!qzgl_context_menu_bounds(b) || b[2] <= 0 || b[3] <= 0) return 0;
  const float fx = (x - b[0]) / b[2] * 640.0f;
  const float fy = (y - b[1]) / b[3] * 448.0f;
  if (fx < 0 || fx > 640 || fy < 0 || fy > 448) return 0;
  *out_x = fx;
  *out_y = fy;
  return 1;
}
