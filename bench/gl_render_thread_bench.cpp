// Frames per second of a scene of 2,000 small immediate-mode draws (a 4-vertex strip uploaded
// with glBufferData and drawn, each), into the 640 x 448 frame target on llvmpipe. The fair peer
// is the bare draw loop: the render thread off, every call going straight to the driver on this
// thread. Threading is measured alone (the thread on, draw merging off: the driver gets the same
// calls), then merging on top of it (its figure also against the unmerged thread, "x_unmerged").
// Without a display it draws through SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/programs.h"
#include "platform/gl/render_thread.h"
#include "platform/gl/vertex_ring.h"
#include "fair_ratio.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/window.h"
#include "platform/settings/settings.h"

namespace {

const char kVertex[] =
    "layout(location = 0) in vec2 aPos;\n"
    "layout(location = 1) in vec4 aColour;\n"
    "out vec4 vColour;\n"
    "void main() {\n"
    "    vColour = aColour;\n"
    "    gl_Position = vec4(aPos, 0.0, 1.0);\n"
    "}\n";
const char kFragment[] = "in vec4 vColour;\nout vec4 o;\nvoid main() {\n    o = vColour;\n}\n";

constexpr int kDraws = 2000;
constexpr size_t kStride = 40;

struct Bench {
  int mode = -1;  // 0 thread off, 1 on, 2 on without merging
  uint32_t program = 0;
  GLuint vao = 0, vbo = 0;
  std::vector<uint8_t> quads;  // kDraws strips of 4 vertices
};
Bench sBench;

void make_quads() {
  sBench.quads.assign(size_t(kDraws) * 4 * kStride, 0);
  for (int q = 0; q < kDraws; ++q) {
    const float x = float(q % 50) / 25.0f - 1.0f, y = float(q / 50) / 20.0f - 1.0f;
    const float corners[4][2] = {{x, y}, {x + 0.03f, y}, {x, y + 0.04f}, {x + 0.03f, y + 0.04f}};
    for (int v = 0; v < 4; ++v) {
      const float f[6] = {corners[v][0], corners[v][1], float(q % 7) / 7.0f, float(q % 11) / 11.0f, 0.5f, 1.0f};
      memcpy(&sBench.quads[(size_t(q) * 4 + size_t(v)) * kStride], f, sizeof f);
    }
  }
}

bool open_mode(int mode) {
  if (sBench.mode == mode) return true;
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("QZPC_GL_API", "gl", 0);
  setenv("QZPC_OFFSCREEN", "1", 1);
  setenv("QZPC_VSYNC", "off", 1);
  setenv("QZPC_STREAM_RING", "0", 1);
  const char* display = getenv("DISPLAY");
  if (!display || !*display) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("QZPC_RENDER_THREAD", mode == 0 ? "0" : "1", 1);
  setenv("QZPC_RT_MERGE", mode == 2 ? "0" : "1", 1);
  if (sBench.mode < 0) {
    qzpc_trap_configure();
    qzcfg_clear();
    qzcfg_parse_text("");
    make_quads();
  } else {
    qzgl_context_close();
  }
  sBench.mode = -1;
  if (qzgl_context_open() != 0) return false;
  if ((qzgl_rt_active() != 0) != (mode != 0)) return false;
  sBench.program = qzgl_gl_build_program(kVertex, kFragment, "render thread bench");
  qzgl_glGenVertexArrays(1, &sBench.vao);
  qzgl_glGenBuffers(1, &sBench.vbo);
  sBench.mode = mode;
  return sBench.program != 0;
}

void draw_frame(SDL_Window* window) {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, 640, 448);
  qzgl_glClearColor(0, 0, 0, 1);
  qzgl_glClear(GL_COLOR_BUFFER_BIT);
  qzgl_glUseProgram(sBench.program);
  qzgl_glBindVertexArray(sBench.vao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, sBench.vbo);
  qzgl_glEnableVertexAttribArray(0);
  qzgl_glEnableVertexAttribArray(1);
  qzgl_glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, GLsizei(kStride), nullptr);
  qzgl_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, GLsizei(kStride), reinterpret_cast<const void*>(8));
  for (int q = 0; q < kDraws; ++q) {
    qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(4 * kStride), &sBench.quads[size_t(q) * 4 * kStride],
                      GL_STREAM_DRAW);
    qzgl_glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  qzgl_glBindVertexArray(0);
  if (qzgl_rt_active()) {
    qzgl_rt_swap(window);
  } else {
    qz_sdl_gl_swap(window);
    qzgl_fence_frame_end();
    qzgl_ring_exec_frame_end();
  }
  qzgl_ring_note_frame();
  qzgl_rt_frame_end();
}

void BM_TwoThousandDraws(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  if (!open_mode(int(state.range(0)))) {
    state.SkipWithError("no GL context in this mode");
    return;
  }
  SDL_Window* window = qzpc_pad_sdl_window();
  for (int i = 0; i < 3; ++i) draw_frame(window);
  uint8_t px[4];
  qzgl_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // everything before has run
  fair_ratio::Timer timer;
  for (auto _ : state) draw_frame(window);
  qzgl_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  switch (state.range(0)) {
    case 0: fair_ratio::peer(state, timer, "bare loop"); break;
    case 2:
      fair_ratio::against(state, timer, "bare loop");
      fair_ratio::peer(state, timer, "unmerged thread");
      break;
    default: {
      fair_ratio::against(state, timer, "bare loop");
      fair_ratio::ratio(state, timer.per_iteration(state), "unmerged thread", "x_unmerged");
    }
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(state.range(0) == 0 ? "bare loop (render thread off)"
                 : state.range(0) == 1 ? "threading and merging"
                                       : "threading alone (no merging)");
}
BENCHMARK(BM_TwoThousandDraws)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
