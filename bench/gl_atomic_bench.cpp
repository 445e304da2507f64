// 500 cached atomics a frame on llvmpipe (small prelit quads, each under its own frame, so every
// draw uploads its uniform array) through qzgl_atomic_draw, against a bare glDrawElements loop
// over the same cache entries' vertex arrays with the same program; each frame ends with
// glFinish. The ratio is the counter "x_peer" of the atomic case.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

#include <cstring>
#include <vector>

#include "fair_ratio.h"
#include "platform/gl/atomic.h"
#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int kAtomics = 500;
constexpr uint32_t kW = 640, kH = 448;

BenchGlFinish gFinish = nullptr;
SgCamera* gCamera = nullptr;
std::vector<SgpAtomic*> gAtomics;

SgpAtomic* make_atomic(int i) {
  SgpGeometry* g = qzsg_SgpGeometryCreate(4, 2, kSgGeometryPrelit);
  if (!g) return nullptr;
  auto* pos = qz_guest_ptr<float>(sg_geometry_morph_target(g, 0)->verts);
  const float xy[4][2] = {{-0.2f, -0.2f}, {0.2f, -0.2f}, {0.2f, 0.2f}, {-0.2f, 0.2f}};
  for (int v = 0; v < 4; ++v) pos[3 * v] = xy[v][0], pos[3 * v + 1] = xy[v][1], pos[3 * v + 2] = 0;
  auto* col = qz_guest_ptr<uint8_t>(g->preLitLum);
  for (int v = 0; v < 16; ++v) col[v] = uint8_t(40 + (i * 13 + v) % 88);
  SgpTriangle* t = sg_geometry_triangles(g);
  t[0] = SgpTriangle{{0, 1, 2}, 0xFFFF};
  t[1] = SgpTriangle{{0, 2, 3}, 0xFFFF};
  SgpAtomic* a = qzsg_func_003c00e0();
  if (!a) return nullptr;
  qzsg_func_003c0210(a, g, 0);
  auto* f = static_cast<SgFrame*>(qzsg_SgFrameCreate());
  f->ltm.right = {1, 0, 0};
  f->ltm.up = {0, 1, 0};
  f->ltm.at = {0, 0, 1};
  f->ltm.pos = {float(i % 25) * 0.4f - 5.0f, float(i / 25) * 0.35f - 3.5f, 8.0f};
  qzsg_SgpAtomicSetFrame(a, f);
  return a;
}

bool open_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    gFinish = bench_gl_open(0x1FF0000);
    if (!gFinish || qzgl_readback_configure(1, kW, kH) != 0) return false;
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1) return false;
    sgtest::reset_object_registries(64);
    if (!sgtest::open_clump_objects()) return false;
    gCamera = static_cast<SgCamera*>(sgtest::arena_alloc(sizeof(SgCamera), 0));
    auto* cf = static_cast<SgFrame*>(sgtest::arena_alloc(sizeof(SgFrame), 0));
    std::memset(gCamera, 0, sizeof(SgCamera));
    std::memset(cf, 0, sizeof(SgFrame));
    cf->root = qz_h2g(cf);
    cf->ltm.right = {1, 0, 0};
    cf->ltm.up = {0, 1, 0};
    cf->ltm.at = {0, 0, 1};
    gCamera->projection = kSgPerspective;
    gCamera->frame = qz_h2g(cf);
    gCamera->viewWindow = {1, 0.7f};
    gCamera->recipViewWindow = {1, 1 / 0.7f};
    gCamera->nearPlane = 1;
    gCamera->farPlane = 100;
    gCamera->fogPlane = 50;
    for (int i = 0; i < kAtomics; ++i) {
      SgpAtomic* a = make_atomic(i);
      if (!a) return false;
      gAtomics.push_back(a);
    }
    state = 1;
  }
  return state == 1;
}

void begin_frame() {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, kW, kH);
  qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void atomic_frame() {
  begin_frame();
  func_004d84c0(nullptr, gCamera, 0);
  for (SgpAtomic* a : gAtomics) qzgl_atomic_draw(a);
  func_004d8e80(nullptr, gCamera, 0);
  gFinish();
}

// The peer's frame: the bare draw loop over the cache entries made by atomic_frame().
struct BareFrame {
  uint32_t program = qzgl_atomic_program_name(qzgl_atomic_program_key());
  std::vector<const QzglAtomicEntry*> entries;
  BareFrame() {
    for (int i = 0; i < kQzglCacheSlots; ++i)
      if (qzgl_cache_slots()[i].valid) entries.push_back(&qzgl_cache_slots()[i]);
  }
  void operator()() const {
    begin_frame();
    qzgl_glUseProgram(program);
    for (const QzglAtomicEntry* e : entries) {
      qzgl_glBindVertexArray(e->vao);
      qzgl_glDrawElements(GL_TRIANGLES, GLsizei(e->ranges[e->bucket_count].count), GL_UNSIGNED_INT, nullptr);
    }
    qzgl_glBindVertexArray(0);
    gFinish();
  }
};

void BM_BareDrawElements(benchmark::State& state) {
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  atomic_frame();  // the cache entries and the program exist
  const BareFrame bare;
  for (auto _ : state) bare();
  state.counters["draws"] = double(bare.entries.size());
}

// x_peer from rounds of a bare frame and an atomic frame, so that load that comes and goes weighs
// on both alike: on llvmpipe (whose threads draw inside this program) on the process's CPU time,
// on another driver on wall time, which covers the driver's own threads.
void BM_CachedAtomics(benchmark::State& state) {
  if (!open_once()) {
    state.SkipWithError("no GL context");
    return;
  }
  atomic_frame();
  const BareFrame bare;
  const auto* renderer = reinterpret_cast<const char*>(qzgl_glGetString(GL_RENDERER));
  fair_ratio::Rounds rounds(renderer && std::strstr(renderer, "llvmpipe") ? fair_ratio::Clock::process_cpu
                                                                           : fair_ratio::Clock::wall);
  for (auto _ : state) {
    rounds.peer(bare);
    state.SetIterationTime(rounds.case_(atomic_frame));
  }
  rounds.report(state);
  state.counters["draws"] = kAtomics;
}

BENCHMARK(BM_BareDrawElements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedAtomics)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
