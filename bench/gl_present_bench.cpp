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
// skips its copy), then /frame_raster_fetched once it has (every present copies the frame into
// it, as every present did before the copy waited for the fetch). Arguments run in that order.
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

}  // namespace
