// Present of one frame (the 640 x 448 frame target fitted into a 1280 x 896 window) against a bare
// glBlitFramebuffer of the same rectangles, on llvmpipe, in milliseconds per frame. Without a
// display it draws through SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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
  }
  return state == 1 && gFinish;
}

void BM_Present(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  for (auto _ : state) {
    qzgl_context_present();
    gFinish();
  }
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

void BM_BareBlit(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  uint32_t sw = 0, sh = 0;
  qzgl_readback_pixel_size(&sw, &sh);
  int W = 0, H = 0;
  qz_sdl_drawable_size(window, &W, &H);
  for (auto _ : state) {
    qzgl_glBindFramebuffer(GL_READ_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    qzgl_glBlitFramebuffer(0, 0, GLint(sw), GLint(sh), 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    qz_sdl_gl_swap(window);
    gFinish();
  }
}
BENCHMARK(BM_BareBlit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace
