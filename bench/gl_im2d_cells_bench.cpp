// 2,000 sprites on a 3x frame target (1920x1344 over 640x448) on llvmpipe: drawn as logical cells
// (rectangle detection, instance upload, exact integer-scale cells) against the same sprites as
// plain triangles through the plain 2D program, each followed by glFinish; the third benchmark
// times both in one loop and reports their ratio. Then 2,000 sprites a frame through the engine's
// 2D primitive function (4-vertex strips from guest memory) with quad batching against
// QZPC_IM2D_BATCH=0, frames per second of both and their ratio from one loop.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/im2d_cells.h"
#include "platform/gl/im2d_programs.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "platform/sdl/sdl.h"
#include "platform/settings/settings.h"
#include "sg/sg.h"
#include "sg/sg_mesh.h"

namespace {

constexpr int kSprites = 2000;
constexpr uint32_t kW = 1920, kH = 1344;
const float kIdentity[4] = {1, 1, 0, 0};

BenchGlFinish gFinish = nullptr;
GLuint gVao = 0, gVbo = 0;
std::vector<SgIm2DVertex> gList;

bool open_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    gFinish = bench_gl_open(0);
    if (!gFinish || qzgl_readback_configure(1, kW, kH) != 0) return false;
    // Sprites of 12 to 40 virtual pixels with fractional edges, as two list triangles each.
    for (int i = 0; i < kSprites; ++i) {
      const float x = float((i * 37) % 600), y = float((i * 53) % 420);
      const float w = 12.0f + float(i % 29), h = 12.0f + float(i % 17);
      SgIm2DVertex c[4] = {};
      const float xs[4] = {x + 0.3f, x + w, x + 0.3f, x + w}, ys[4] = {y + 0.2f, y + 0.2f, y + h, y + h};
      for (int k = 0; k < 4; ++k) {
        c[k].x = xs[k];
        c[k].y = ys[k];
        c[k].recipZ = 1;
        c[k].r = float(i % 255);
        c[k].g = 128;
        c[k].b = float((i * 7) % 255);
        c[k].a = 128;
      }
      gList.insert(gList.end(), {c[0], c[1], c[3], c[0], c[3], c[2]});
    }
    qzgl_glGenVertexArrays(1, &gVao);
    qzgl_glGenBuffers(1, &gVbo);
    state = 1;
  }
  return state == 1;
}

void begin_frame() {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glDisable(GL_DEPTH_TEST);
  qzgl_glDisable(GL_BLEND);
}

void draw_cells() {
  begin_frame();
  im2d_exact_context(640, 448, kW, kH, 640, 448, kIdentity, nullptr, 0, nullptr);
  if (cell_build(int32_t(kSgPrimTriList), gList.data(), nullptr, int32_t(gList.size())) != 1) return;
  qzgl_cells_upload();
  const QzglCellTransport& t = qzgl_cell_transport();
  for (int32_t i = 0; i < t.run_count; ++i) {
    im2d_material(640, 448, kW, kH, 640, 448, kIdentity, nullptr, 0, 0, t.runs[i].kind, 0, 0, nullptr);
    qzgl_cells_draw_run(t.runs[i]);
  }
  gFinish();
}

void draw_triangles() {
  begin_frame();
  qzgl_glBindVertexArray(gVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, gVbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gList.size() * sizeof(SgIm2DVertex)), gList.data(), GL_STREAM_DRAW);
  const struct {
    GLint size;
    size_t offset;
  } attrs[4] = {{3, 0}, {4, 32}, {2, 16}, {1, 24}};
  for (GLuint a = 0; a < 4; ++a) {
    qzgl_glEnableVertexAttribArray(a);
    qzgl_glVertexAttribPointer(a, attrs[a].size, GL_FLOAT, GL_FALSE, GLsizei(sizeof(SgIm2DVertex)),
                               reinterpret_cast<const void*>(attrs[a].offset));
    qzgl_glVertexAttribDivisor(a, 0);
  }
  im2d_material(640, 448, kW, kH, 640, 448, kIdentity, nullptr, 0, 0, 0, 0, 0, nullptr);
  qzgl_glDrawArrays(GL_TRIANGLES, 0, GLsizei(gList.size()));
  gFinish();
}

void BM_SpritesAsCells(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  draw_cells();
  for (auto _ : state) draw_cells();
}

void BM_SpritesAsTriangles(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  draw_triangles();
  for (auto _ : state) draw_triangles();
}

// Both in one loop: the ratio of cell time to triangle time.
void BM_CellsOverTriangles(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  draw_cells();
  draw_triangles();
  double cells = 0, triangles = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    draw_cells();
    const auto t1 = std::chrono::steady_clock::now();
    draw_triangles();
    const auto t2 = std::chrono::steady_clock::now();
    cells += std::chrono::duration<double>(t1 - t0).count();
    triangles += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["cells_us"] = cells / double(state.iterations()) * 1e6;
  state.counters["triangles_us"] = triangles / double(state.iterations()) * 1e6;
  state.counters["ratio"] = triangles > 0 ? cells / triangles : 0;
}

// The sprites as 4-vertex strips in guest memory, one device call each, at 640x448.
constexpr GuestAddress kStrips = 0x1E00000;

void draw_strips(bool batched) {
  static int current = -1;
  if (current != int(batched)) {
    setenv("QZPC_IM2D_BATCH", batched ? "1" : "0", 1);
    qzgl_im2d_switches_reset();
    current = int(batched);
  }
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, 640, 448);
  SgpGsRenderStateSet(2, 0x44);
  auto* strips = static_cast<SgIm2DVertex*>(qz_g2h(kStrips));
  for (int i = 0; i < kSprites; ++i) func_004edba0(4, strips + 4 * i, 4);
  qzgl_im2d_flush();
  gFinish();
}

bool strips_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    if (!open_once() || qzgl_readback_configure(1, 640, 448) != 0) return false;
    auto* strips = static_cast<SgIm2DVertex*>(qz_g2h(kStrips));
    for (int i = 0; i < kSprites; ++i) {
      // List order (0, 1, 3, 0, 3, 2) of gList's sprite: strip corners 0, 1, 2 (= c2), 3 (= c3).
      const SgIm2DVertex* t = &gList[size_t(i) * 6];
      strips[4 * i] = t[0];
      strips[4 * i + 1] = t[1];
      strips[4 * i + 2] = t[5];
      strips[4 * i + 3] = t[2];
    }
    state = 1;
  }
  return state == 1;
}

void BM_SpritesBatched(benchmark::State& state) {
  if (!strips_once()) return state.SkipWithError("no GL context");
  draw_strips(true);
  for (auto _ : state) draw_strips(true);
}

void BM_SpritesUnbatched(benchmark::State& state) {
  if (!strips_once()) return state.SkipWithError("no GL context");
  draw_strips(false);
  for (auto _ : state) draw_strips(false);
}

// Both in one loop: frames per second of each and batched over unbatched.
void BM_BatchedOverUnbatched(benchmark::State& state) {
  if (!strips_once()) return state.SkipWithError("no GL context");
  draw_strips(true);
  draw_strips(false);
  double on = 0, off = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    draw_strips(true);
    const auto t1 = std::chrono::steady_clock::now();
    draw_strips(false);
    const auto t2 = std::chrono::steady_clock::now();
    on += std::chrono::duration<double>(t1 - t0).count();
    off += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["batched_fps"] = on > 0 ? n / on : 0;
  state.counters["unbatched_fps"] = off > 0 ? n / off : 0;
  state.counters["fps_ratio"] = on > 0 ? off / on : 0;
}

}  // namespace

BENCHMARK(BM_SpritesBatched)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpritesUnbatched)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchedOverUnbatched)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpritesAsCells)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpritesAsTriangles)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CellsOverTriangles)->Unit(benchmark::kMicrosecond)->UseRealTime();
