// One frame of 32 straight lightning bolts (2 strips of 16 segments each): the advance through
// the kind's slot (flash cycle, random draws and the mitred rebuild of every flashing strip on
// the console float rules) and the queue step (colour, placing matrix and queue push), against a
// plain host loop writing the same strip vertices and colours with host floats, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_thunder.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "epl_builder.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "thunder_console.h"

namespace {

constexpr int kBolts = 32, kStrips = 2, kSegments = 16, kRows = kSegments + 1;
constexpr GuestAddress kBlock = 0x6B9000;

std::vector<GuestAddress>& bolts() {
  static std::vector<GuestAddress> b;
  if (!b.empty()) return b;
  if (!sgtest::fuzz_engine_start(0, false)) return b;
  qzsg__sgPluginRegistryOpen();
  sgtest::reset_object_registries();
  sg_atomic_services() = sgtest::quiet_atomic_services();
  sgtest::open_clump_objects();
  thundertest::plant_console_data();
  thundertest::plant_camera();
  effMiscRandInit(nullptr, 0x12345678);
  epltest::ThunderParamsSpec spec;
  spec.stripCount = kStrips;
  spec.segmentCount = kSegments;
  const std::vector<uint8_t> bytes = spec.build();
  for (int i = 0; i < kBolts; ++i) {
    std::memcpy(qz_g2h(kBlock), bytes.data(), bytes.size());
    b.push_back(qz_h2g(ThunderInstanceCreate(1, qz_g2h(kBlock))));
  }
  return b;
}

// The plain peer: the same flash cycle and row arithmetic with host floats into host arrays.
struct HostStrip {
  int counter = -1;
  uint32_t alpha = 0;
  float v[kRows * 5][3];
  uint8_t colour[4];
};
uint32_t g_rand = 0x12345678;
uint32_t host_rand() {
  g_rand ^= g_rand << 13, g_rand ^= g_rand >> 17, g_rand ^= g_rand << 5;
  return g_rand;
}
float host_randf() { return float(host_rand() & 0xFFFFFF) / 16777216.0f; }

void host_rebuild(HostStrip& s) {
  const float l0 = 40.0f / kSegments, step = 2 * 3.1415927f / kSegments, core = 1.0f, glow = 2.0f;
  const float across[5] = {core + glow, core, 0, -core, -core - glow};
  const float along[5] = {0, glow, glow + core, glow + 2 * core, 2 * glow + 2 * core};
  float amp = (host_randf() * 0.5f + 0.1f) * 4.0f, a = host_randf() * 3.1415927f, phase = a + step;
  float o_prev = std::sin(phase) * amp, d = o_prev - std::sin(a) * amp;
  float angle_prev = std::asin(d / std::sqrt(d * d + l0 * l0)), mitre[5] = {};
  for (int k = 0; k < 5; ++k) s.v[k][0] = across[k] + o_prev, s.v[k][1] = 0, s.v[k][2] = 0;
  for (int r = 1; r < kRows; ++r) {
    const float f = host_randf() * 0.75f + 0.25f, tilt = (host_rand() & 1) ? -0.1f : 0.1f;
    phase += step;
    if (phase >= 3.1415927f) phase -= 3.1415927f, amp = -(host_randf() * 0.5f + 0.1f) * 4.0f;
    const float o = std::sin(phase) * amp, dd = o - o_prev, len = std::sqrt(dd * dd + l0 * l0);
    const float angle = std::asin(dd / len) + tilt * f;
    // The row direction: the axis (0, 1, 0) turned about z by the previous angle.
    const float dx = -std::sin(angle_prev), dy = std::cos(angle_prev), t = std::tan((angle - angle_prev) * 0.5f);
    for (int k = 0; k < 5; ++k) {
      const float mu = along[k] * t, m = (mitre[k] + mu) + len;
      s.v[5 * r + k][0] = s.v[5 * (r - 1) + k][0] + dx * m;
      s.v[5 * r + k][1] = s.v[5 * (r - 1) + k][1] + dy * m;
      s.v[5 * r + k][2] = s.v[5 * (r - 1) + k][2];
      mitre[k] = mu;
    }
    o_prev = o, angle_prev = angle;
  }
}

void host_frame(std::vector<HostStrip>& strips) {
  for (HostStrip& s : strips) {
    if (s.counter == -1) {
      s.alpha = 0xFF, s.counter = 0;
      continue;
    }
    host_rand(), host_rand();
    if (s.alpha <= 0x40) {
      s.counter = -1;
      continue;
    }
    s.alpha -= 0x40;
    host_rebuild(s);
    ++s.counter;
    if (s.counter > 0)
      for (int i = 0; i < 4; ++i) s.colour[i] = uint8_t(float(i == 3 ? s.alpha : 255) / 255.0f * 255.0f);
  }
}

void BM_PlainStripLoop(benchmark::State& state) {
  std::vector<HostStrip> strips(kBolts * kStrips);
  fair_ratio::Timer t;
  for (auto _ : state) {
    host_frame(strips);
    benchmark::DoNotOptimize(strips.data());
  }
  fair_ratio::peer(state, t, "thunder");
}
BENCHMARK(BM_PlainStripLoop);

void BM_ThunderFrame(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  std::vector<GuestAddress>& b = bolts();
  if (b.size() != size_t(kBolts) || b[0] == 0) {
    state.SkipWithError("the bolts could not be made");
    return;
  }
  fair_ratio::Timer t;
  for (auto _ : state) {
    effQueueClearAll();
    for (GuestAddress a : b) eff_kind_advance(kThunderKind, a);
    for (GuestAddress a : b) eff_kind_queue(kThunderKind, a);
  }
  fair_ratio::against(state, t, "thunder");
}
BENCHMARK(BM_ThunderFrame);

}  // namespace
