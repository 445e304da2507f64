// One emitter tick of each emitter shape over 300 live particles (spawn, move, expiry and key
// sampling through the shape table) against the wave shape on the same count, in one run: each
// shape's "x_floor" is its time over the wave's, the simplest shape and so a floor, not a peer
// doing the same work. A shape far slower than the wave has a wrong hot path.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_misc.h"
#include "fair_ratio.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"

namespace {

constexpr int kParticles = 300;
constexpr GuestAddress kBase = 0x1000000;  // per shape: 0x20000 bytes
constexpr uint32_t kSpan = 0x20000;
constexpr GuestAddress kShapeFns = 0x6E2000;

GuestAddress emitter_of(int row) { return kBase + kSpan * uint32_t(row); }
GuestAddress params_of(int row) { return emitter_of(row) + 0x100; }
GuestAddress points_of(int row) { return emitter_of(row) + 0x1000; }
GuestAddress states_of(int row) { return emitter_of(row) + 0x1000 + 32 * kParticles; }

void put(GuestAddress a, float v) { std::memcpy(qz_g2h(a), &v, 4); }

struct Row {
  int row;
  int32_t (*update)(EffEmitter*);
  int32_t stateBytes;
  std::vector<float> words;  // from +0xC8
};

// Shape words that keep every particle moving: spread, speeds and radii of a few units.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {1, EffWaveUpdate, 60, {1.0f, 0.2f, 0.5f, 0.001f, 0.5f, 0.3f, 1.0f, 0.3f, 0.2f, 0.5f}},
      {3, mdlEffectUpdateHelixEmitter, 64, {2.0f, 2.0f, 0.3f, 6.0f, 0.3f, 0.15f, 0.5f, 0.1f, 0.3f, 0.001f, 0.001f}},
      {4, mdlEffectUpdateOrbitEmitter, 52, {3.0f, 0.3f, 7.0f, 0.3f, 0.12f, 0.5f, 0.001f, 0.001f}},
      {6, EffConeAngleEmitterUpdate, 28, {0.5f, 0.5f, 0.7f, 0.3f, 0.25f, 0.5f, 0.001f, 0.004f, 0.0f}},
      {7, EffBezierEmitterUpdate, 76, {0.0f, 6.0f, 0.3f, 0.0f, 4.0f, 0.3f, 0.0f, 0.02f, 0.5f, 0.0f, 20.0f, 0.4f, 0.0f,
                                       -8.0f, -6.0f, 40.0f, 8.0f, 4.0f, 40.0f, 0.0f, 0.0f, 3.0f, 0.0f}},
      {8, mdlEffectUpdateFloorEmitter, 32, {0.5f, 0.5f, 0.6f, 0.5f, -6.0f, 0.2f, 0.5f, 0.0f, 0.03f, 0.7f, 0.2f, 0.8f}},
      {9, mdlEffectUpdateBoundedEmitter, 36, {2.0f, 0.2f, 7.0f, 0.2f, 0.0f, 0.4f, 0.5f, 0.0f}},
      {10, mdlEffectUpdateSwirlEmitter, 36, {2.0f, 7.0f, 0.1f, 0.5f, 0.001f, 0.002f, 0.6f, 0.0f}},
      {11, EffSwayParticleUpdate, 64, {3.0f, 0.45f, 0.3f, 0.012f, 0.5f, 0.3f, 2.0f, 0.3f, 0.25f, 0.5f, -5.0f, 0.6f, 0.2f, 0.8f}},
  };
  return r;
}

// Guest memory with one emitter per shape run to a steady state of 300 live particles.
void make_emitters() {
  static bool made = false;
  if (made) return;
  made = true;
  qz_guest_init();
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  put(kEffSpawnRandomBase, 1.0f);
  put(kEffPhaseRange, 6.2831855f);
  put(kEffAngleUnit, 0.017453292f);
  put(kEffHeadingOffset, 0.0f);
  const float up[4] = {0, 1, 0, 0};
  for (GuestAddress a : {kEffWaveUp, kEffBezierReference, kEffSwayAxis}) std::memcpy(qz_g2h(a), up, 16);
  std::memset(qz_g2h(kEffBoundedCentre), 0, 16);
  effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 0x12345678);
  for (const Row& r : rows()) {
    const GuestAddress fn = kShapeFns + 16u * uint32_t(r.row);
    qz_fn_register_sig(fn, reinterpret_cast<const void*>(r.update), "ip");
    qz_guest_write32(kEffEmitterShapeTable + 16u * uint32_t(r.row), fn);
    qz_guest_write32(kEffEmitterShapeTable + 16u * uint32_t(r.row) + 8, uint32_t(r.stateBytes));
    std::memset(qz_g2h(emitter_of(r.row)), 0, kSpan);
    const GuestAddress p = params_of(r.row);
    const float pos[4] = {0, 0, 40, 1}, quat[4] = {0, 0, 0, 1};
    std::memcpy(qz_g2h(p + kEffParamsPosition), pos, 16);
    std::memcpy(qz_g2h(p + kEffParamsRotation), quat, 16);
    qz_guest_write32(p + kEffParamsEmitRate, 10);
    qz_guest_write32(p + kEffParamsLifetime, 30);
    qz_guest_write32(p + kEffParamsColorKeys + 4, 0xFFFFFFFFu);
    qz_guest_write32(p + kEffParamsColorKeys + 8, 0x80FFFFFFu);
    qz_guest_write32(p + kEffParamsAlpha, 0xFF);
    put(p + kEffParamsAlpha + 12, 1.0f);
    put(p + kEffParamsSizeKeys + 4, 1.0f);
    put(p + kEffParamsSizeKeys + 8, 0.5f);
    std::memcpy(qz_g2h(p + kEffParamsShape), r.words.data(), 4 * r.words.size());
    if (r.row == 7)  // the Bezier percents are 16-bit words
      for (uint32_t off : {0xC8u, 0xD4u, 0xE0u}) qz_guest_write32(p + off, off == 0xD4u ? 100u : off == 0xE0u ? 90u : 0u);
    if (r.row == 9) qz_guest_write32(p + 0xD8, 20);  // radiusTicks
    auto* e = qz_guest_ptr<EffEmitter>(emitter_of(r.row));
    e->shape = uint16_t(r.row), e->capacity = kParticles, e->pointCount = kParticles;
    e->points = points_of(r.row), e->shapeState = states_of(r.row), e->params = p, e->baseParams = p;
    for (int i = 0; i < kParticles; ++i) qz_guest_ptr<EffParticlePoint>(e->points)[i].age = -1;
    for (int t = 0; t < 40; ++t) mdlEffectAdvanceEmitter(e);
  }
}

void run(benchmark::State& state, int row) {
  make_emitters();
  QzpcEeFloatModeScope mode;
  qzpc_vu0_simd_init(1);  // as the program selects it at start-up
  auto* e = qz_guest_ptr<EffEmitter>(emitter_of(row));
  fair_ratio::Timer t;
  for (auto _ : state) mdlEffectAdvanceEmitter(e);
  if (row == 1) fair_ratio::peer(state, t, "wave");
  else fair_ratio::against_floor(state, t, "wave");
  state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_WaveShapeTick(benchmark::State& state) { run(state, 1); }
BENCHMARK(BM_WaveShapeTick)->Name("BM_WaveShapeTick_floor");
void BM_HelixShapeTick(benchmark::State& state) { run(state, 3); }
BENCHMARK(BM_HelixShapeTick);
void BM_OrbitShapeTick(benchmark::State& state) { run(state, 4); }
BENCHMARK(BM_OrbitShapeTick);
void BM_ConeAngleShapeTick(benchmark::State& state) { run(state, 6); }
BENCHMARK(BM_ConeAngleShapeTick);
void BM_BezierShapeTick(benchmark::State& state) { run(state, 7); }
BENCHMARK(BM_BezierShapeTick);
void BM_FloorShapeTick(benchmark::State& state) { run(state, 8); }
BENCHMARK(BM_FloorShapeTick);
void BM_BoundedShapeTick(benchmark::State& state) { run(state, 9); }
BENCHMARK(BM_BoundedShapeTick);
void BM_SwirlShapeTick(benchmark::State& state) { run(state, 10); }
BENCHMARK(BM_SwirlShapeTick);
void BM_SwayShapeTick(benchmark::State& state) { run(state, 11); }
BENCHMARK(BM_SwayShapeTick);

}  // namespace
