// The effect random generator per draw (state update and the log report) against
// std::minstd_rand, and the quaternion-to-rotation-rows routine on the vector unit against a plain
// host float loop of the same products and sums, each pair in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "Graphics/Effect/eff_misc.h"
#include "fair_ratio.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/vu0.h"

namespace {

constexpr int kDraws = 1024;

void BM_MinstdRand(benchmark::State& state) {
  std::minstd_rand rng(0x12345678);
  fair_ratio::Timer t;
  for (auto _ : state)
    for (int i = 0; i < kDraws; ++i) benchmark::DoNotOptimize(rng());
  fair_ratio::peer(state, t, "rand");
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_MinstdRand);

void BM_EffMiscRand(benchmark::State& state) {
  EffRandState st;
  effMiscRandInit(&st, 0x12345678);
  fair_ratio::Timer t;
  for (auto _ : state)
    for (int i = 0; i < kDraws; ++i) benchmark::DoNotOptimize(effMiscRand(&st));
  fair_ratio::against(state, t, "rand");
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_EffMiscRand);

// The same rows as the routine, in host floats.
void plain_rows(const float* q, float* m) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float x2 = x + x, y2 = y + y, z2 = z + z;
  const float xx = x * x2, yy = y * y2, zz = z * z2, xy = y * x2, xz = z * x2, yz = z * y2;
  const float wx = w * x2, wy = w * y2, wz = w * z2;
  const float rows[16] = {(1 - yy) - zz, xy - wz, xz + wy, 0, xy + wz, (1 - xx) - zz, yz - wx, 0,
                          xz - wy,       yz + wx, (1 - xx) - yy, 0, 0, 0, 0, 1};
  std::memcpy(m, rows, sizeof rows);
}

constexpr float kQuat[4] = {0.18257418f, 0.36514837f, 0.5477226f, 0.73029673f};

void BM_PlainRotationRows(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  alignas(16) float q[4], m[16];
  std::memcpy(q, kQuat, 16);
  fair_ratio::Timer t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(q);
    plain_rows(q, m);
    benchmark::DoNotOptimize(m);
  }
  fair_ratio::peer(state, t, "rows");
}
BENCHMARK(BM_PlainRotationRows);

void BM_EffMiscBuildRotationVU(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  qzpc_vu0_simd_init(1);
  fair_ratio::Timer t;
  for (auto _ : state) {
    std::memcpy(qzpc_vu0.vf[10], kQuat, 16);
    effMiscBuildRotationVU();
    benchmark::DoNotOptimize(qzpc_vu0.vf[28]);
  }
  fair_ratio::against(state, t, "rows");
}
BENCHMARK(BM_EffMiscBuildRotationVU);

// The generator reports to the log and reads its global state from guest memory.
const bool kGuest = qz_guest_init() == 0;

}  // namespace
