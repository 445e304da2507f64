// One frame of 16 funnel wind nodes (8 strips of 8 segments each, prewarmed, respawning): the
// advance through the kind's slot (ageing, spawns and the reshaping of every living strip on the
// console float rules) and the queue step (strip colours, placing matrix and queue push), against
// a plain host loop writing the same strip rows and V coordinates with host floats, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_layer.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_wind.h"
#include "fair_ratio.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"
#include "wind_console.h"

namespace {

constexpr int kNodes = 16, kStrips = 8, kSegments = 8, kRows = kSegments + 1;
constexpr uint32_t kLife = 60;
constexpr GuestAddress kBlock = 0x6B9000, kNodeData = 0x6B9400;

windtest::ParamsSpec spec() {
  windtest::ParamsSpec s;
  s.stripCount = kStrips;
  s.segments = kSegments;
  s.life = kLife;
  s.respawn = 1;
  s.prewarm = 1;
  s.fields = windtest::model_fields(kWindFunnel);
  return s;
}

std::vector<GuestAddress>& nodes() {
  static std::vector<GuestAddress> n;
  if (!n.empty()) return n;
  if (!sgtest::fuzz_engine_start(0, false)) return n;
  qzsg__sgPluginRegistryOpen();
  sgtest::reset_object_registries();
  sg_atomic_services() = sgtest::quiet_atomic_services();
  sgtest::open_clump_objects();
  windtest::plant_console_data();
  effMiscRandInit(nullptr, 0x12345678);
  const std::vector<uint8_t> bytes = spec().build();
  std::memcpy(qz_g2h(kBlock), bytes.data(), bytes.size());
  std::memset(qz_g2h(kNodeData), 0, 64);
  qz_guest_write32(kNodeData + 12, kWindFunnel);
  qz_guest_write32(kNodeData + 16, kBlock);
  qz_guest_write32(kNodeData + 24, 1);
  for (int i = 0; i < kNodes; ++i) n.push_back(eff_kind_create(kWindKind, qz_g2h(kNodeData)));
  return n;
}

// The plain peer: the funnel's ageing and row arithmetic with host floats into host arrays.
struct HostStrip {
  uint32_t age = 0;
  float radius = 10, radiusStep = 0.1f, span = 30, spanStep = 0.5f, speed = 0.15f, start = 1, width = 4,
        twist = 1.5f, curvature = 8, vOffset = 0;
  float v[kRows * 4][3];
  float tv[kRows * 4];
};

void host_frame(std::vector<HostStrip>& strips) {
  const float centre = 0.4f, accel = 0.01f, rows = float(kRows);
  for (HostStrip& s : strips) {
    if (s.age >= kLife) {
      s.age = 0;
      continue;
    }
    const float a = float(s.age);
    float theta = s.start + (s.speed + accel * a * 0.5f) * a;
    s.span += s.spanStep;
    s.radius += s.radiusStep;
    const float dy = s.span / rows, w = s.width * 0.25f, step = s.twist / rows;
    float y = 0;
    for (int j = 0; j < kRows; ++j) {
      const float t = float(j) / rows, q = t - centre, k = q * q * s.curvature, r = s.radius + k;
      const float c = std::cos(theta), sn = std::sin(theta);
      const float dx = k * c, dz = k * sn, inv = w / std::sqrt(dx * dx + dy * dy + dz * dz);
      const float d[3] = {dx * inv, dy * inv, dz * inv}, p[3] = {r * c, y, r * sn};
      const float m[4] = {2, 1, -1, -2};
      for (int e = 0; e < 4; ++e) {
        for (int l = 0; l < 3; ++l) s.v[4 * j + e][l] = p[l] + m[e] * d[l];
        s.tv[4 * j + e] = s.vOffset + t * 2.0f;
      }
      theta += step;
      y += dy;
    }
    s.vOffset += 0.1f;
    ++s.age;
  }
}

void BM_PlainStripLoop(benchmark::State& state) {
  std::vector<HostStrip> strips(kNodes * kStrips);
  for (size_t i = 0; i < strips.size(); ++i) strips[i].age = uint32_t(i * 7) % kLife;
  fair_ratio::Timer t;
  for (auto _ : state) {
    host_frame(strips);
    benchmark::DoNotOptimize(strips.data());
  }
  fair_ratio::peer(state, t, "wind");
}
BENCHMARK(BM_PlainStripLoop);

void BM_WindFrame(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  std::vector<GuestAddress>& n = nodes();
  if (n.size() != size_t(kNodes) || n[0] == 0) {
    state.SkipWithError("the wind nodes could not be made");
    return;
  }
  fair_ratio::Timer t;
  for (auto _ : state) {
    effQueueClearAll();
    for (GuestAddress a : n) eff_kind_advance(kWindKind, a);
    for (GuestAddress a : n) eff_kind_queue(kWindKind, a);
  }
  fair_ratio::against(state, t, "wind");
}
BENCHMARK(BM_WindFrame);

}  // namespace
