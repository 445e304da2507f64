// One frame of 64 rotating flashes of 12 petals each: the advance (slot life cycle, random draws
// of the starting petals and the petal quads on the console float rules) and the queue step
// (colour, placing matrix and queue push), against a plain host loop writing the same petal
// vertices and colours with host floats, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_flash.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "epl_builder.h"
#include "fair_ratio.h"
#include "flash_console.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int kFlashes = 64, kSlots = 12, kLife = 16;
constexpr GuestAddress kBlock = 0x6B9000;

epltest::FlashParamsSpec spec() {
  epltest::FlashParamsSpec s = epltest::flash_spec(1);
  s.slotCount = kSlots;
  s.spawnPerTick = 2;
  s.slotLife = kLife;
  return s;
}

// Returns an empty list if the engine does not start, which the caller has to check. Later calls
// return the same instances, so their petals carry on from where the last run left them.
std::vector<GuestAddress>& flashes() {
  static std::vector<GuestAddress> f;
  if (!f.empty()) return f;
  if (!sgtest::fuzz_engine_start(0, false)) return f;
  qzsg__sgPluginRegistryOpen();
  sgtest::reset_object_registries();
  sg_atomic_services() = sgtest::quiet_atomic_services();
  sgtest::open_clump_objects();
  flashtest::plant_console_data();
  effMiscRandInit(nullptr, 0x12345678);
  kwlnSetDrawLayer(2);
  const std::vector<uint8_t> bytes = spec().build();
  for (int i = 0; i < kFlashes; ++i) {
    // The block is written again before each creation, so every instance starts from the same
    // bytes at the one shared address.
    std::memcpy(qz_g2h(kBlock), bytes.data(), bytes.size());
    f.push_back(flashtest::create_instance(1, kBlock, 0));
  }
  return f;
}

// The plain peer: the same life cycle and petal arithmetic with host floats into host arrays.
struct HostPetal {
  // -1 marks a free slot, 0 to kLife - 1 a petal being drawn, and kLife one whose vertices are due
  // to be cleared.
  int age = -1;
  // w is the signed turn rate, len the distance to the outer edge, and wn and wf the half widths
  // at the inner and outer edges.
  float w = 0, angle0 = 0, len = 0, wn = 0, wf = 0;
};
struct HostFlash {
  HostPetal petal[kSlots];
  float v[kSlots * 5][3] = {};
  uint32_t colour[kSlots * 5] = {};
  uint8_t material[4] = {};
  float matrix[16] = {};
};
uint32_t g_rand = 0x12345678;
// A xorshift step; the state must never be zero, because zero would only produce zero again.
uint32_t host_rand() {
  g_rand ^= g_rand << 13, g_rand ^= g_rand >> 17, g_rand ^= g_rand << 5;
  return g_rand;
}
// Keeps 24 bits, which a float holds exactly, so the result is at least 0 and below 1.
float host_randf() { return float(host_rand() & 0xFFFFFF) / 16777216.0f; }
// Draws between base * (1 - f) and base: 12 with f = 0.5 gives 6 up to 12.
float host_rf(float base, float f) { return base * ((1 - f) + f * host_randf()); }
uint32_t host_fade(uint32_t c, float a) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= (uint32_t(float((c >> (8 * i)) & 0xFF) * a) & 0xFF) << (8 * i);
  return out;
}

// A slot spends one frame starting, 16 drawing and one clearing, so it can start again on the
// 19th. At two starts a frame, the 12 slots fill in six frames.
void host_frame(std::vector<HostFlash>& all) {
  const int fin = int(0.25f * kLife), fout = int(0.75f * kLife);
  for (HostFlash& f : all) {
    int budget = 2;
    for (int i = 0; i < kSlots; ++i) {
      HostPetal& p = f.petal[i];
      float* v = f.v[5 * i];
      uint32_t* c = f.colour + 5 * i;
      if (p.age == -1) {
        if (budget == 0) continue;
        --budget;
        p.angle0 = host_randf() * 6.2831855f;
        p.w = host_rf(0.05f, 0.5f);
        if (host_rand() & 1) p.w = -p.w;
        p.len = host_rf(12.0f, 0.5f);
        // One draw scales both widths, so the outer edge is always four times as wide as the
        // inner.
        const float k = 0.5f + 0.5f * host_randf();
        p.wn = 0.5f * k, p.wf = k * 2.0f;
        p.age = 0;
        continue;
      }
      if (p.age < kLife) {
        // The turn speeds up in its own direction: with w = 0.04 at age 10, h is 0.05 and the
        // petal has turned 0.09 * 10 = 0.9 radians.
        const float t = float(p.age), h = 0.01f * t * 0.5f;
        const float angle = p.angle0 + (p.w > 0 ? p.w + h : p.w - h) * t;
        // u points along the petal and v is perpendicular to it in the XZ plane.
        const float ux = std::cos(angle), uz = std::sin(angle), vx = uz, vz = -ux;
        const float q[5][3] = {{p.len * ux + p.wf * vx, 0, p.len * uz + p.wf * vz},
                               {p.len * ux - p.wf * vx, 0, p.len * uz - p.wf * vz},
                               {p.wn * vx, 0, p.wn * vz},
                               {0, 0, 0},
                               {-p.wn * vx, 0, -p.wn * vz}};
        std::memcpy(v, q, sizeof q);
        // With fin = 4 and fout = 12, age 2 gives 0.5, ages 4 to 12 give 1, and age 14 gives 2 / 4
        // = 0.5.
        const float a = p.age < fin ? t / fin : p.age > fout ? float(kLife - p.age) / (kLife - fout) : 1.0f;
        // The mask drops the top byte, so the two outer vertices have zero alpha.
        c[0] = c[1] = host_fade(0x80FF8040u & 0xFFFFFF, a);
        c[2] = c[4] = uint32_t(a * ((i & 1) ? 128.0f : 255.0f)) << 24;
        c[3] = (host_fade(0xFFFFFFFFu & 0xFFFFFF, a) & 0xFFFFFF) | ((i & 1) ? 0xFFu : 0x40u) << 24;
        ++p.age;
      } else {
        // Five vertices of three floats take 60 bytes and five colours take 20.
        std::memset(v, 0, 60);
        std::memset(c, 0, 20);
        p.age = -1;
      }
    }
    for (int i = 0; i < 4; ++i) f.material[i] = uint8_t(i == 3 ? 254 : 255);
    for (int i = 0; i < 16; ++i) f.matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  }
}

void BM_PlainPetalLoop(benchmark::State& state) {
  // Kept across iterations so the petals age from frame to frame.
  std::vector<HostFlash> all(kFlashes);
  fair_ratio::Timer t;
  for (auto _ : state) {
    host_frame(all);
    benchmark::DoNotOptimize(all.data());
  }
  fair_ratio::peer(state, t, "flash");
}
BENCHMARK(BM_PlainPetalLoop);

void BM_RotatingFlashFrame(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  std::vector<GuestAddress>& f = flashes();
  if (f.size() != size_t(kFlashes) || f[0] == 0) {
    state.SkipWithError("the flashes could not be made");
    return;
  }
  fair_ratio::Timer t;
  for (auto _ : state) {
    // Without this, the pushes of every iteration would add up in the queue.
    effQueueClearAll();
    for (GuestAddress a : f) effKindInstanceAdvanceAndQueue(kFlashLayout, kFlashVariants, a);
  }
  fair_ratio::against(state, t, "flash");
}
BENCHMARK(BM_RotatingFlashFrame);

}  // namespace
