// One tick of a track's ribbons: 100 ribbons of 16 segments advanced behind moving heads (centre
// line shift, tapering band turned toward the camera, cap rebuild and material colour on the
// console float rules, with the meshes' lock and unlock), against a plain host loop writing the
// same strip and cap vertices with host floats, in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_ribbon.h"
#include "fair_ratio.h"
#include "platform/runtime/ee_float.h"
#include "ring_track_console.h"
#include "sg/sg.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

// Two benchmarks feed the same circling heads from head_at to two implementations of the ribbon
// tick. The plain one makes fresh host arrays on each call and runs host_tick over them. The other
// borrows the engine set that ribbon_set builds once, so its ribbons keep their state from one
// call to the next. Both report to fair_ratio under the name "ribbons".
constexpr int kRibbons = 100, kSegments = 16, kSections = kSegments + 1;

EffRibbonSet* ribbon_set() {
  static EffRibbonSet* s = nullptr;
  static bool tried = false;
  // A failed start is remembered too: later calls return null without trying the engine again.
  if (tried) return s;
  tried = true;
  if (!sgtest::fuzz_engine_start(0, false)) return nullptr;
  qzsg__sgPluginRegistryOpen();
  sgtest::reset_object_registries();
  sg_atomic_services() = sgtest::quiet_atomic_services();
  sgtest::open_clump_objects();
  ringtest::plant_console_data();
  ringtest::plant_camera();
  s = FUN_003330e0(kRibbons, kSegments);
  return s;
}

float head_at(int ribbon, int tick, int axis) {
  const float t = 0.1f * float(tick) + 0.05f * float(ribbon);
  return axis == 0 ? 30.0f * std::cos(t) : axis == 1 ? 2.0f * float(ribbon) : 30.0f * std::sin(t);
}

// The plain peer: the same shift, band and cap arithmetic with host floats into host arrays.
struct HostRibbon {
  // Three vertices per section k: the centre at 3k + 1, with the band's edges at 3k and 3k + 2.
  float v[kSections * 3][3];
  float cap[8][3];
  int fill = 0;
  uint32_t colour = 0;
};

void host_tick(std::vector<HostRibbon>& ribbons, int tick) {
  const float u[3] = {0, 1, 0};
  for (int i = 0; i < kRibbons; ++i) {
    HostRibbon& r = ribbons[size_t(i)];
    // Runs from the tail to the head, so each centre is read before it is overwritten.
    for (int k = kSegments; k >= 1; --k) std::memcpy(r.v[3 * k + 1], r.v[3 * (k - 1) + 1], 12);
    for (int a = 0; a < 3; ++a) r.v[1][a] = head_at(i, tick, a);
    // Stops at 17, one centre per section.
    if (r.fill <= kSegments) ++r.fill;
    const int f = r.fill;
    // inv is always 1/16. A full ribbon (f = 17) starts at k_width 1.0625 and reaches 0.125 at
    // section 15, so its half-width 2 * k_width tapers from 2.125 to 0.25.
    const float hn = float(f) / kSegments, inv = hn / float(f);
    float k_width = hn;
    float w0[3] = {0, 0, 0}, d0[3] = {0, 0, 0}, w = 0;
    for (int k = 0; k + 1 < f; ++k) {
      float d[3], len = 0;
      for (int a = 0; a < 3; ++a) d[a] = r.v[3 * (k + 1) + 1][a] - r.v[3 * k + 1][a], len += d[a] * d[a];
      // Two equal centres give a zero direction instead of a division by zero.
      const float q = len > 0 ? 1.0f / std::sqrt(len) : 0.0f;
      for (float& x : d) x *= q;
      const float ww = 2.0f * k_width;
      for (int a = 0; a < 3; ++a) {
        r.v[3 * k][a] = r.v[3 * k + 1][a] + u[a] * ww;
        r.v[3 * k + 2][a] = r.v[3 * k + 1][a] - u[a] * ww;
      }
      if (k == 0) std::memcpy(d0, d, 12), std::memcpy(w0, u, 12), w = ww;
      k_width -= inv;
    }
    // Sections from the tail on fold into one point, so the unfilled part has no area: with f = 5,
    // sections 4 to 16 all sit on centre 4.
    const int tail = f < 2 ? 0 : f - 1;
    for (int k = tail; k <= kSegments; ++k)
      for (int j = 0; j < 3; ++j) std::memcpy(r.v[3 * k + j], r.v[3 * tail + 1], 12);
    for (int a = 0; a < 3; ++a) {
      // d0 points back along the ribbon, so fw points ahead of the head. With a single centre d0
      // and w are zero and the whole cap falls on the head.
      const float c = r.v[1][a], fw = -d0[a] * 2 * w;
      r.cap[0][a] = c, r.cap[1][a] = r.v[0][a], r.cap[7][a] = r.v[2][a];
      r.cap[2][a] = c + 0.25f * fw + 0.75f * w0[a] * 1.3f * w;
      r.cap[3][a] = c + fw * 2 / 3 + w0[a] * 1.7f * w / 3;
      r.cap[6][a] = c + 0.25f * fw - 0.75f * w0[a] * 1.3f * w;
      r.cap[5][a] = c + fw * 2 / 3 - w0[a] * 1.7f * w / 3;
      r.cap[4][a] = c + fw * 2 / 3;
    }
    r.colour = 0xFEFFFFFFu;
  }
}

void BM_PlainRibbonLoop(benchmark::State& state) {
  std::vector<HostRibbon> ribbons(kRibbons);
  int tick = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    host_tick(ribbons, ++tick);
    benchmark::DoNotOptimize(ribbons.data());
  }
  fair_ratio::peer(state, t, "ribbons");
}
BENCHMARK(BM_PlainRibbonLoop);

void BM_TrackRibbonAdvance(benchmark::State& state) {
  // Stays in force to the end of the function, covering the set's creation as well as the timed
  // loop.
  QzpcEeFloatModeScope mode;
  EffRibbonSet* s = ribbon_set();
  if (!s) {
    state.SkipWithError("the ribbon set could not be made");
    return;
  }
  const uint32_t white = 0xFFFFFFFFu;
  int tick = 0;
  fair_ratio::Timer t;
  for (auto _ : state) {
    ++tick;
    // One lock and one unlock enclose all 100 ribbons, so their cost is spread over the tick.
    mdlEffectCopyOriginAndLockGeometry(s);
    for (int i = 0; i < kRibbons; ++i) {
      const float head[3] = {head_at(i, tick, 0), head_at(i, tick, 1), head_at(i, tick, 2)};
      mdlEffectAdvanceRibbon(s, uint16_t(i), head, 2.0f);
      mdlEffectSetRibbonMaterialColor(s, uint16_t(i), &white);
    }
    mdlEffectUnlockGeometryPair(s);
  }
  fair_ratio::against(state, t, "ribbons");
}
BENCHMARK(BM_TrackRibbonAdvance);

}  // namespace
