// A 10,000-particle camera-facing tank drawn through the tank draw (quads built on the CPU from
// the tank's guest arrays, then the immediate 3D core) against a bare glDrawElements of the same
// quads already built (the same vertex and index bytes uploaded and drawn with a pass-through
// program), each followed by glFinish, on llvmpipe; the third benchmark times both in one loop
// and reports their ratio.
#include <benchmark/benchmark.h>

#include "gl_bench_context.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gl/camera.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/programs.h"
#include "platform/gl/ptank.h"
#include "sg/sg_camera.h"
#include "sg/sg_plugin.h"
#include "sg/sg_ptank.h"
#include "sg_test_arena.h"

namespace {

constexpr int kParticles = 10000;
// The regions must not overlap: the 0x1000 bytes cleared at kAtomic end exactly where kTank
// begins, and kData holds 12 + 4 bytes for each particle, 160,000 in all, so it runs to 0x13D7100.
constexpr GuestAddress kCamera = 0x1300000, kAtomic = 0x13A0000, kTank = 0x13A1000, kData = 0x13B0000;

BenchGlFinish gFinish = nullptr;
// Filled once by the captured draw in open_once, then read by draw_bare on each frame, so its
// vectors must stay unchanged afterwards.
QzglPtankLastDraw gQuads;
GLuint gProgram = 0, gVao = 0, gVbo = 0, gEbo = 0;

void* pass_open(void* instance, int32_t, int32_t) { return instance; }

// The position goes to gl_Position with no matrix applied, so the captured vertices must already
// be in clip space.
const char kVertex[] = R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aCol;
out vec4 vCol;
void main() { gl_Position = aPos; vCol = aCol; }
)";
const char kFragment[] = R"(
in vec4 vCol;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vCol; }
)";

// state is 0 before the first call, -1 after a failure and 1 when ready. It becomes -1 before any
// work, so an early return leaves it failed and later benchmarks skip at once instead of repeating
// a half-done setup.
bool open_once() {
  static int state = 0;
  if (state == 0) {
    state = -1;
    gFinish = bench_gl_open(0);
    if (!gFinish || qzgl_readback_configure(1, 640, 448) != 0) return false;
    sgtest::open_engine_base(false);
    if (qzsg__sgPluginRegistryOpen() != 1) return false;
    sg_ptank_services().open = pass_open;
    sg_ptank_services().close = pass_open;
    if (qzsg_func_003a16c0() != 1) return false;
    std::memset(qz_g2h(kAtomic), 0, 0x1000);
    // The tank is reached through a guest address stored inside the atomic at the plugin's offset.
    // That word has to fall within the 0x1000 cleared bytes, because the tank record follows
    // directly.
    qz_guest_write32(kAtomic + uint32_t(qzsg_SgpAtomicGetPluginOffset(kSgPTankPluginId)), kTank);
    auto* t = qz_guest_ptr<SgpPTankRecord>(kTank);
    std::memset(t, 0, sizeof *t);
    t->maxParticles = t->activeParticles = kParticles;
    t->platformFlags = 2;
    t->dataFlags = kPTankSeparate | kPTankPositions | kPTankColours;
    // Each descriptor is a start address and a stride: positions take 3 floats (12 bytes) per
    // particle, and the colours start right after the last position, 4 bytes each.
    t->arrays[kPTankArrPositions] = SgPTankDescriptor{kData, 12};
    t->arrays[kPTankArrColours] = SgPTankDescriptor{kData + 12 * kParticles, 4};
    t->constSize[0] = t->constSize[1] = 0.02f;
    const float uvs[8] = {0, 0, 1, 1, 1, 0, 0, 1};
    std::memcpy(t->constUVs, uvs, sizeof uvs);
    auto* pos = static_cast<float*>(qz_g2h(kData));
    auto* col = static_cast<uint8_t*>(qz_g2h(kData + 12 * kParticles));
    for (int i = 0; i < kParticles; ++i) {
      // The particles form a spiral of 200 radians, about 32 turns. Depth runs from 1.5 to just
      // under 2.5, between the near plane 1 and far plane 3 set below; particle 5000 has f = 0.5,
      // a = 100 and depth 2.0.
      const float f = float(i) / kParticles, a = f * 200.0f;
      pos[3 * i] = 0.9f * f * std::cos(a);
      pos[3 * i + 1] = 0.6f * f * std::sin(a);
      pos[3 * i + 2] = 1.5f + f;
      col[4 * i] = uint8_t(i);
      col[4 * i + 1] = uint8_t(i >> 3);
      col[4 * i + 2] = 200;
      col[4 * i + 3] = 255;
    }
    std::memset(qz_g2h(kCamera), 0, 0x1000);
    auto* c = qz_guest_ptr<SgCamera>(kCamera);
    c->projection = kSgPerspective;
    c->viewWindow = {1.0f, 1.0f};
    c->recipViewWindow = {1.0f, 1.0f};
    c->nearPlane = 1.0f;
    c->farPlane = 3.0f;
    func_004d6b90(6, 0);
    func_004d6b90(8, 0);
    // Called once, here; the timed draws don't repeat it and run with the camera state it leaves.
    if (func_004d84c0(nullptr, c, 0) != 1) return false;
    // The quads the tank draw builds, kept for the bare draw.
    qzgl_ptank_capture(&gQuads);
    if (qzgl_ptank_draw(qz_g2h(kAtomic)) != 1) return false;
    // Capture is pointed away from gQuads before any timed draw, so tank draws don't pay for the
    // copy and the bare draw's input stays fixed.
    qzgl_ptank_capture(nullptr);
    gProgram = qzgl_gl_build_program(kVertex, kFragment, "bench-ptank-bare");
    if (!gProgram) return false;
    qzgl_glGenVertexArrays(1, &gVao);
    qzgl_glGenBuffers(1, &gVbo);
    qzgl_glGenBuffers(1, &gEbo);
    qzgl_glBindVertexArray(gVao);
    qzgl_glBindBuffer(GL_ARRAY_BUFFER, gVbo);
    qzgl_glEnableVertexAttribArray(0);
    // The 40-byte stride must equal sizeof(QzglIm3dVertex), which draw_bare uses for its upload
    // size. The position is 4 floats at byte 0 and the colour 4 floats at byte 16; the last 8
    // bytes are not read.
    qzgl_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 40, nullptr);
    qzgl_glEnableVertexAttribArray(1);
    qzgl_glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 40, reinterpret_cast<const void*>(16));
    // The element buffer binding is stored in the vertex array object, so it is made while gVao is
    // bound. The GL_ARRAY_BUFFER binding is not stored there, which is why draw_bare binds gVbo
    // again before uploading.
    qzgl_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gEbo);
    qzgl_glBindVertexArray(0);
    state = 1;
  }
  return state == 1;
}

// Both draws start here so that they cover the same target and viewport. Nothing is cleared, so
// each draw goes over the earlier ones.
void frame() {
  qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
  qzgl_glViewport(0, 0, 640, 448);
}

void draw_tank() {
  frame();
  qzgl_ptank_draw(qz_g2h(kAtomic));
  gFinish();
}

// Uploads both buffers again on each call, so the floor includes the transfer as well as the draw.
void draw_bare() {
  frame();
  qzgl_glUseProgram(gProgram);
  qzgl_glBindVertexArray(gVao);
  qzgl_glBindBuffer(GL_ARRAY_BUFFER, gVbo);
  qzgl_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gQuads.vertices.size() * sizeof(QzglIm3dVertex)),
                    gQuads.vertices.data(), GL_STREAM_DRAW);
  qzgl_glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(gQuads.indices.size() * 4), gQuads.indices.data(),
                    GL_STREAM_DRAW);
  qzgl_glDrawElements(GL_TRIANGLES, GLsizei(gQuads.indices.size()), GL_UNSIGNED_INT, nullptr);
  qzgl_glBindVertexArray(0);
  gFinish();
}

void BM_TankDraw(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  // One untimed draw first, so that first-use work in the driver stays out of the loop.
  draw_tank();
  for (auto _ : state) draw_tank();
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void BM_BareDrawElements_floor(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  draw_bare();
  for (auto _ : state) draw_bare();
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

// Both in one loop: the tank draw's time over the bare draw's.
void BM_TankOverBare(benchmark::State& state) {
  if (!open_once()) return state.SkipWithError("no GL context");
  draw_tank();
  draw_bare();
  double tank = 0, bare = 0;
  for (auto _ : state) {
    // t1 ends the tank's span and starts the bare one's. Both draws end in gFinish, so each span
    // holds its own GPU work, and alternating them spreads a change in machine load over both.
    const auto t0 = std::chrono::steady_clock::now();
    draw_tank();
    const auto t1 = std::chrono::steady_clock::now();
    draw_bare();
    const auto t2 = std::chrono::steady_clock::now();
    tank += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["tank_us"] = tank / double(state.iterations()) * 1e6;
  state.counters["bare_us"] = bare / double(state.iterations()) * 1e6;
  // With 0.5 s of tank draws and 0.25 s of bare draws over 100 iterations the counters read 5000,
  // 2500 and 2. A bare time of zero reports 0 instead of dividing.
  state.counters["x_floor"] = bare > 0 ? tank / bare : 0;
}

}  // namespace

BENCHMARK(BM_TankDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareDrawElements_floor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TankOverBare)->Unit(benchmark::kMicrosecond)->UseRealTime();
