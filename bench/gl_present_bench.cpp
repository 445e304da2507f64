// Present of one frame (the 640 x 448 frame target fitted into a 1280 x 896 window) against a bare
// glBlitFramebuffer of the same rectangles and the swap, on llvmpipe, in milliseconds per frame,
// without and with the frame copy into frame raster 2. Without a display it draws through SDL's
// offscreen driver. On llvmpipe, whose threads do the drawing inside this program, both are timed
// with the process's CPU time (every thread's work, not the time a loaded machine kept them
// waiting); on any other driver with wall time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fair_ratio.h"
#include "platform/gl/camera.h"
#include "platform/gl/camera_target.h"
#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"

namespace {

void(APIENTRY* gFinish)() = nullptr;
fair_ratio::Clock gClock = fair_ratio::Clock::wall;

// The bare blit of the frame target into the window and the swap, waited for.
void blit_and_swap(SDL_Window* window) {
  uint32_t sw = 0, sh = 0;
  qzgl_readback_pixel_size(&sw, &sh);
  int W = 0, H = 0;
  qz_sdl_drawable_size(window, &W, &H);
  qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  qzgl_glBlitFramebuffer(0, 0, GLint(sw), GLint(sh), 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  qz_sdl_gl_swap(window);
  gFinish();
}

bool open_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    // The parts of the renderer not built yet are logged and skipped.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("QZPC_GL_API", "gl", 0);
    setenv("QZPC_PRESENT", "blit", 1);
    setenv("QZPC_WINDOW_W", "1280", 1);
    setenv("QZPC_WINDOW_H", "896", 1);
    setenv("QZPC_VSYNC", "off", 1);
    const char* display = getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    qzpc_trap_configure();
    qzcfg_clear();
    qzcfg_parse_text("");
    if (qzgl_context_open() == 0) state = 1;
    gFinish = reinterpret_cast<void(APIENTRY*)()>(qz_sdl_gl_proc_address("glFinish"));
    if (state == 1 && gFinish) {
      const auto* renderer = reinterpret_cast<const char*>(qzgl_glGetString(GL_RENDERER));
      if (renderer && strstr(renderer, "llvmpipe")) gClock = fair_ratio::Clock::process_cpu;
      // The driver builds its blit program and takes the window's buffers on the first frames:
      // they are drawn here, so that no timed frame pays for them.
      for (int i = 0; i < 30; ++i) blit_and_swap(qzpc_pad_sdl_window());
    }
  }
  return state == 1 && gFinish;
}

// The peer: the bare blit of the same rectangles and the swap.
void BM_BareBlit(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  fair_ratio::Timer timer(gClock);
  for (auto _ : state) blit_and_swap(window);
  fair_ratio::peer(state, timer, "blit");
}
BENCHMARK(BM_BareBlit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// The present; /frame_raster_unused while the game has not fetched frame raster 2 (the present
// skips its copy), then /frame_raster_fetched once it has (the present holds the frame for it;
// nothing here reads the raster, so no copy is made: BM_FrameNotReadingRasterTwo/deferred:0 below
// has the copy at every present). Arguments run in that order.
void BM_Present(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  if (state.range(0) == 1 && !func_004e3630()) {
    state.SkipWithError("no frame rasters");
    return;
  }
  if (state.range(0) == 0 && qzgl_frame_raster_copied_at_present()) {
    state.SkipWithError("frame raster 2 already fetched (run the cases in order)");
    return;
  }
  // Each round draws a peer frame (the bare blit and the swap), then a present; the row's time is
  // the presents' alone.
  SDL_Window* window = qzpc_pad_sdl_window();
  fair_ratio::Rounds rounds(gClock);
  for (auto _ : state) {
    rounds.peer([&] { blit_and_swap(window); });
    state.SetIterationTime(rounds.case_([] {
      qzgl_context_present();
      gFinish();
    }));
  }
  rounds.report(state);
}
BENCHMARK(BM_Present)
    ->ArgName("frame_raster_fetched")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.5);

// A frame at the default render size's 1280 x 960 with frame raster 2 in the game's hands and
// not read: the frame's clear, one draw's worth of pixels, the present. /deferred:0 copies the
// frame into the raster at every present (as before the copy waited for a read), /deferred:1
// holds it and copies only for a frame that reads it, which this one never does.
void BM_FrameNotReadingRasterTwo(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_once() || !func_004e3630()) {
    state.SkipWithError("no GL context or frame rasters");
    return;
  }
  uint32_t sw = 0, sh = 0;
  qzgl_readback_pixel_size(&sw, &sh);
  if (qzgl_readback_configure(1, 1280, 960) != 0) {
    state.SkipWithError("no 1280 x 960 target");
    return;
  }
  qzgl_frame_raster_defer_copy(int(state.range(0)));
  const uint64_t copies = qzgl_frame_raster2_copies();
  for (auto _ : state) {
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_camera_services().clear_colour(0.2f, 0.3f, 0.4f, 1.0f);
    qzgl_camera_services().clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    qzgl_context_present();
    gFinish();
  }
  state.counters["copies_per_frame"] =
      double(qzgl_frame_raster2_copies() - copies) / double(state.iterations() ? state.iterations() : 1);
  qzgl_frame_raster_defer_copy(1);
  qzgl_readback_configure(1, sw, sh);
}
BENCHMARK(BM_FrameNotReadingRasterTwo)
    ->ArgName("deferred")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

}  // namespace
