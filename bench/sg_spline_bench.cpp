// Evaluating a 64-point closed spline at 10,000 parameters (console float, table weights) against
// a host Catmull-Rom evaluation through the same 64 points at the same parameters, in one run;
// the spline case reports its time over the host loop's as x_peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_spline.h"
#include "sg_test_arena.h"

namespace {

// Compares two ways of evaluating a closed curve through one ring of points. The ring is generated
// afresh for each side from the same formula, so both start from equal data; the guest spline is
// built once and kept for the whole run. The host loop is registered first and records its time
// under the label that the spline case then compares itself with.
constexpr int kPoints = 64, kParameters = 10000;

std::vector<float> ring() {
  std::vector<float> p(3 * kPoints);
  for (int i = 0; i < kPoints; ++i) {
    // One full turn of radius 10 in x and z, with y stepping through 0 to 2: point 16 is a quarter
    // turn, about (0, 0.5, 10).
    const float a = 6.2831853f * static_cast<float>(i) / kPoints;
    p[3 * i] = 10 * std::cos(a);
    p[3 * i + 1] = 0.5f * static_cast<float>(i % 5);
    p[3 * i + 2] = 10 * std::sin(a);
  }
  return p;
}

void* spline() {
  static void* s = [] {
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    // Covers both the open and the build, so the spline is made in the same float mode as it is
    // evaluated in.
    QzpcEeFloatModeScope mode;
    if (!SplineOpen(qz_g2h(kSgEngineGlobals), 0, 0)) std::abort();
    const std::vector<float> p = ring();
    void* r = func_0048dab0(kPoints, 2, p.data());
    if (!r) std::abort();
    return r;
  }();
  return s;
}

void BM_HostCatmullRom(benchmark::State& state) {
  const std::vector<float> p = ring();
  float sum = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (int k = 0; k < kParameters; ++k) {
      // The whole part of u picks the segment and the rest is t: k = 5000 gives u = 32, so segment
      // 32 at t = 0.
      const float u = static_cast<float>(k) / kParameters * kPoints;
      const int s = static_cast<int>(u);
      const float t = u - static_cast<float>(s), t2 = t * t, t3 = t2 * t;
      // Adding kPoints before taking 1 away keeps the index from going negative at s = 0, where
      // the neighbour is point 63. At s = 63 the four points are 62, 63, 0 and 1.
      const float* a = &p[3 * ((s + kPoints - 1) % kPoints)];
      const float* b = &p[3 * (s % kPoints)];
      const float* c = &p[3 * ((s + 1) % kPoints)];
      const float* d = &p[3 * ((s + 2) % kPoints)];
      // The cubic gives b at t = 0 and c at t = 1, so neighbouring segments meet at the points.
      for (int ax = 0; ax < 3; ++ax)
        sum += 0.5f * (2 * b[ax] + (-a[ax] + c[ax]) * t + (2 * a[ax] - 5 * b[ax] + 4 * c[ax] - d[ax]) * t2 +
                       (-a[ax] + 3 * b[ax] - 3 * c[ax] + d[ax]) * t3);
    }
    benchmark::DoNotOptimize(sum);
  }
  fair_ratio::peer(state, timer, "spline");
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_HostCatmullRom);

void BM_ClosedSplineEvaluate(benchmark::State& state) {
  void* s = spline();
  QzpcEeFloatModeScope mode;
  float p[3], sum = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (int k = 0; k < kParameters; ++k) {
      // The parameter here spans the whole loop, from 0 to 0.9999, where the host loop scales it
      // to 64 segments.
      func_0048d480(s, 10, static_cast<float>(k) / kParameters, p, nullptr);
      sum += p[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  fair_ratio::against(state, timer, "spline");
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_ClosedSplineEvaluate);

}  // namespace
