// One frame of 16 wave emitters of 300 live particles with trails (the emitter tick through the
// shape table, the key sampling, the trail shift and fill, and the projection of every live point
// into a particle tank through its lock records) against a plain host loop doing the same
// per-particle arithmetic (the wave move, the trail shift and fill, the tank writes) into the same
// buffers, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_emitter.h"
#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "fair_ratio.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_ptank.h"

namespace {

// The guest emitters and the host loop write into the same tank buffers in guest memory, so both
// benchmarks call make_nodes first; it builds everything once and later calls return at once. The
// emitter side gets the buffer addresses from tank_lock, reached through a registered guest
// address, while plain_frame takes them straight from buffer_of. BM_PlainParticleLoop has to run
// first, because it records its time as "particles" and BM_WaveEmittersFrame reports its ratio to
// that entry.
constexpr int kEmitters = 16, kParticles = 300, kSteps = 2, kPerStep = 2, kHistory = kSteps * kPerStep;
constexpr int kPoints = kParticles * (kHistory + 1);
constexpr GuestAddress kBase = 0x1000000;  // per emitter: 0x40000 bytes
// The 16 spans end at 0x1400000, below the tank buffers. Within a span the points take 32 * 1500 =
// 0xBB80 bytes from 0x1000, so the shape states start at 0xCB80; a larger particle count or a
// longer trail moves that start and must still fit.
constexpr uint32_t kSpan = 0x40000;
constexpr GuestAddress kWaveFn = 0x6E2000;
constexpr GuestAddress kTankBuffers = 0x1800000;  // 4 properties x 0x4000
constexpr uint32_t kStride = 16;

GuestAddress node_of(int i) { return kBase + kSpan * uint32_t(i); }
GuestAddress emitter_of(int i) { return node_of(i) + 0x100; }
GuestAddress params_of(int i) { return node_of(i) + 0x200; }
GuestAddress block_of(int i) { return node_of(i) + 0x400; }
GuestAddress atomic_of(int i) { return node_of(i) + 0x500; }
GuestAddress points_of(int i) { return node_of(i) + 0x1000; }
GuestAddress states_of(int i) { return node_of(i) + 0x1000 + 32 * kPoints; }

// The property is a single flag bit, and its position picks the buffer: 1 gives 0, 2 gives 1, 4
// gives 2, and 8 or any higher bit shares buffer 3. At a stride of 16 bytes a buffer holds 1024
// entries, enough for one emitter's 300 particles.
GuestAddress buffer_of(uint32_t property) {
  int k = 0;
  while (property > 1) property >>= 1, ++k;
  return kTankBuffers + 0x4000u * uint32_t(k > 3 ? 3 : k);
}
int32_t tank_next(GuestAddress) { return 1; }
// Each lock of a property hands out the same address, so every emitter overwrites the output of
// the one before it.
int32_t tank_lock(GuestAddress, void* lock, uint32_t property, uint32_t) {
  *static_cast<SgPTankDescriptor*>(lock) = {buffer_of(property), kStride};
  return 1;
}
int32_t tank_unlock(GuestAddress) { return 1; }

void put(GuestAddress a, float v) { std::memcpy(qz_g2h(a), &v, 4); }

// Guest memory with 16 wave nodes run to a steady state of 300 live particles each.
void make_nodes() {
  static bool made = false;
  if (made) return;
  made = true;
  qz_guest_init();
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  qz_fn_register_sig(kWaveFn, reinterpret_cast<const void*>(&EffWaveUpdate), "ip");
  qz_guest_write32(kEffEmitterShapeTable + 16, kWaveFn);
  qz_guest_write32(kEffEmitterShapeTable + 24, 60);
  // Calls to these three guest addresses now land in the tank functions above; the signature
  // strings must match their parameters.
  qz_fn_register_sig(0x477050, reinterpret_cast<const void*>(&tank_next), "ii");
  qz_fn_register_sig(0x474640, reinterpret_cast<const void*>(&tank_lock), "iipii");
  qz_fn_register_sig(0x4747F0, reinterpret_cast<const void*>(&tank_unlock), "ii");
  qz_guest_write32(kEffTankPluginOffsetWord, 0x80);
  put(kEffSpawnRandomBase, 1.0f);
  put(kEffPhaseRange, 6.2831855f);
  const float up[4] = {0, 1, 0, 0};
  std::memcpy(qz_g2h(kEffWaveUp), up, 16);
  // The fixed seed makes every run start from the same random sequence.
  effMiscRandInit(qz_guest_ptr<EffRandState>(kEffRandGlobalState), 0x12345678);
  for (int i = 0; i < kEmitters; ++i) {
    std::memset(qz_g2h(node_of(i)), 0, kSpan);
    const GuestAddress p = params_of(i);
    const float quat[4] = {0, 0, 0, 1};
    std::memcpy(qz_g2h(p + kEffParamsRotation), quat, 16);
    // A rate of 10 with a lifetime of 30 gives 10 * 30 = 300 live particles, exactly the capacity
    // set below.
    qz_guest_write32(p + kEffParamsEmitRate, 10);
    qz_guest_write32(p + kEffParamsLifetime, 30);
    qz_guest_write32(p + kEffParamsTrailSteps, kSteps);
    qz_guest_write32(p + kEffParamsPointsPerStep, kPerStep);
    qz_guest_write32(p + kEffParamsColorKeys + 4, 0xFFFFFFFFu);
    qz_guest_write32(p + kEffParamsColorKeys + 8, 0x80FFFFFFu);
    qz_guest_write32(p + kEffParamsAlpha, 0xFF);
    put(p + kEffParamsAlpha + 12, 1.0f);
    // The sizes 1.0 and 0.5 are the end values that plain_frame interpolates between.
    put(p + kEffParamsSizeKeys + 4, 1.0f);
    put(p + kEffParamsSizeKeys + 8, 0.5f);
    const float wave[10] = {1.0f, 0.2f, 0.5f, 0.001f, 0.5f, 0.3f, 1.0f, 0.3f, 0.2f, 0.5f};
    std::memcpy(qz_g2h(p + kEffParamsShape), wave, sizeof wave);
    auto* e = qz_guest_ptr<EffEmitter>(emitter_of(i));
    e->shape = 1, e->capacity = kParticles, e->pointCount = kPoints;
    e->points = points_of(i), e->shapeState = states_of(i), e->params = p, e->baseParams = p;
    auto* b = qz_guest_ptr<EffGeometryBlock>(block_of(i));
    b->atomic = atomic_of(i);
    auto* n = qz_guest_ptr<EffParticleNode>(node_of(i));
    n->capacity = kParticles, n->color = 0xFFFFFFFFu, n->scale = 1.0f, n->visual = kEffVisualTankTexture;
    n->emitter = emitter_of(i), n->geometry = block_of(i), n->spriteUnitX = n->spriteUnitY = 1.0f;
    // Forty ticks outlast the lifetime of 30, so births and deaths already balance when timing
    // starts.
    for (int t = 0; t < 40; ++t) mdlEffectAdvanceEmitter(e);
  }
}

// The same per-particle work in host floats: the wave move, the trail shift and straight fill,
// and the tank writes.
struct HostParticle {
  // The fourth float lets plain_frame copy 16 bytes into a trail point; the move changes only the
  // first three.
  float pos[4], axis[3], swing[3];
  float phase, lastSine, amplitude, amplitudeStep, phaseStep, speed;
  int32_t age;
  uint32_t color;
  float size, angle;
};

void plain_frame(std::vector<HostParticle>& ps, std::vector<EffParticlePoint>& hist) {
  auto* pos = static_cast<float*>(qz_g2h(buffer_of(kEffTankPosition)));
  auto* col = static_cast<uint32_t*>(qz_g2h(buffer_of(kEffTankColor)));
  auto* siz = static_cast<float*>(qz_g2h(buffer_of(kEffTankSize)));
  auto* rot = static_cast<float*>(qz_g2h(buffer_of(kEffTankRotation)));
  for (int e = 0; e < kEmitters; ++e) {
    int count = 0;
    for (int i = 0; i < kParticles; ++i) {
      HostParticle& p = ps[size_t(e * kParticles + i)];
      const float s = std::sin(p.phase);
      const float v = p.speed - float(p.age) * 0.001f;
      // Only the change in the sine since the last frame is applied, so lastSine may be replaced
      // only after this line. For particle 0 the first frame has s = 0 and no swing; the second
      // has s = 0.2955 and amplitude 0.51, which moves x by 0.6 * 0.151 = 0.09.
      for (int c = 0; c < 3; ++c) p.pos[c] += p.swing[c] * (p.amplitude * (s - p.lastSine)) + p.axis[c] * v;
      p.phase += p.phaseStep, p.amplitude += p.amplitudeStep, p.lastSine = s;
      const float u = float(p.age) / 30.0f;
      p.size = 1.0f + (0.5f - 1.0f) * u;
      p.color = 0xFF000000u | 0xFFFFFFu;
      EffParticlePoint* h = &hist[size_t((e * kParticles + i) * kHistory)];
      // The shift runs from the oldest point down, so no point is overwritten before it is read:
      // h[3] takes h[1], then h[2] takes h[0].
      for (int k = kHistory - 1; k >= kPerStep; --k) {
        h[k] = h[k - kPerStep];
        // The top byte fades by slot while the lower 24 bits are kept: k = 3 gives 191 and k = 2
        // gives 127.
        h[k].color = (h[k].color & 0xFFFFFFu) | uint32_t(float(k) * 0.25f * 255.0f) << 24;
      }
      std::memcpy(h[0].position, p.pos, 16);
      // After the shift h[2] holds the previous frame's head, so this point lies between the new
      // and the old position, two thirds of the way to the old one.
      for (int c = 0; c < 3; ++c) h[1].position[c] = p.pos[c] * 0.333f + h[2].position[c] * 0.667f;
      ++p.age;
      std::memcpy(pos + 4 * count, p.pos, 12);
      // Four 32-bit words per entry match the 16-byte stride that tank_lock reports.
      col[4 * count] = p.color;
      siz[4 * count] = p.size, siz[4 * count + 1] = p.size;
      float a = p.angle;
      while (a > 3.14159265f) a -= 6.2831853f;
      rot[4 * count] = a;
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
}

void BM_PlainParticleLoop(benchmark::State& state) {
  make_nodes();
  QzpcEeFloatModeScope mode;
  std::vector<HostParticle> ps(size_t(kEmitters * kParticles));
  for (size_t i = 0; i < ps.size(); ++i) {
    HostParticle& p = ps[i];
    p = HostParticle{};
    p.axis[1] = 1.0f, p.swing[0] = 0.6f, p.swing[2] = 0.8f;
    // Ages from 0 to 29 and 17 different phases spread the particles out, like a pool that has
    // been emitting for a while.
    p.phase = float(i % 17) * 0.3f, p.amplitude = 0.5f, p.amplitudeStep = 0.01f, p.phaseStep = 0.3f, p.speed = 0.2f;
    p.age = int32_t(i % 30);
  }
  std::vector<EffParticlePoint> hist(size_t(kEmitters * kParticles * kHistory));
  fair_ratio::Timer t;
  for (auto _ : state) plain_frame(ps, hist);
  fair_ratio::peer(state, t, "particles");
  state.SetItemsProcessed(state.iterations() * kEmitters * kParticles);
}
BENCHMARK(BM_PlainParticleLoop);

void BM_WaveEmittersFrame(benchmark::State& state) {
  make_nodes();
  QzpcEeFloatModeScope mode;
  qzpc_vu0_simd_init(1);  // as the program selects it at start-up
  fair_ratio::Timer t;
  for (auto _ : state) {
    for (int i = 0; i < kEmitters; ++i) ParticleAdvanceEmitterAndProject(node_of(i));
    // The clearing sits inside the timed loop, so its cost counts as part of the frame.
    effQueueClearAll();
  }
  fair_ratio::against(state, t, "particles");
  state.SetItemsProcessed(state.iterations() * kEmitters * kParticles);
}
BENCHMARK(BM_WaveEmittersFrame);

}  // namespace
