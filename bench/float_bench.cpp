// Console float arithmetic against the plain host operations, all in the console float mode, each
// console case followed by its host peer: the add (inlined at the call site as game code gets it,
// and its integer adder), the divide, the square root and the reciprocal square root (the divide
// and the roots are out-of-line calls by design, called directly); and the two paths of vector
// unit 0 on a multiply-add. The operations go in as lambdas, never as function pointers, so that
// nothing is measured through an indirect call. For run-to-run drift, run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace {

constexpr size_t kCount = 4096;

// Finite operands of moderate size, so that neither side takes a rare path.
const std::vector<float>& operands() {
  static const std::vector<float> v = [] {
    std::mt19937 rng(7);
    std::vector<float> out(kCount);
    for (float& f : out) f = qzpc_ee_float((rng() & 0x807FFFFF) | ((110 + rng() % 36) << 23));
    return out;
  }();
  return v;
}

template <class Op>
void run_binary(benchmark::State& state, Op op) {
  QzpcEeFloatModeScope mode;
  const std::vector<float>& v = operands();
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < kCount; ++i) {
      float r = op(v[i], v[i + 1]);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (kCount - 1)));
}

void BM_ConsoleAdd(benchmark::State& s) { run_binary(s, [](float a, float b) { return qzpc_ee_add(a, b); }); }
void BM_HostAdd(benchmark::State& s) { run_binary(s, [](float a, float b) { return a + b; }); }
void BM_ConsoleAdderSlowPath(benchmark::State& s) {
  run_binary(s, [](float a, float b) {
    return qzpc_ee_float(qzpc_ee_add_slow_bits(qzpc_ee_bits(a), qzpc_ee_bits(b)));
  });
}
void BM_ConsoleDiv(benchmark::State& s) { run_binary(s, [](float a, float b) { return qzpc_ee_div(a, b); }); }
void BM_HostDiv(benchmark::State& s) { run_binary(s, [](float a, float b) { return a / b; }); }
void BM_ConsoleSqrt(benchmark::State& s) {
  run_binary(s, [](float a, float) { return qzpc_ee_sqrt(a); });
}
void BM_HostSqrt(benchmark::State& s) {
  run_binary(s, [](float a, float) { return std::sqrt(std::fabs(a)); });
}
void BM_ConsoleRsqrt(benchmark::State& s) { run_binary(s, [](float a, float b) { return qzpc_ee_rsqrt(a, b); }); }
void BM_HostRsqrt(benchmark::State& s) {
  run_binary(s, [](float a, float b) { return a / std::sqrt(std::fabs(b)); });
}

BENCHMARK(BM_ConsoleAdd);
BENCHMARK(BM_HostAdd);
BENCHMARK(BM_ConsoleAdderSlowPath);
BENCHMARK(BM_ConsoleDiv);
BENCHMARK(BM_HostDiv);
BENCHMARK(BM_ConsoleSqrt);
BENCHMARK(BM_HostSqrt);
BENCHMARK(BM_ConsoleRsqrt);
BENCHMARK(BM_HostRsqrt);

void BM_Vu0Madd(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  const int32_t saved = qzpc_vu0_simd;
  qzpc_vu0_simd = static_cast<int32_t>(state.range(0));
  const std::vector<float>& v = operands();
  for (int r = 1; r < 4; ++r)
    for (int l = 0; l < 4; ++l) qzpc_vu0.vf[r][l] = v[static_cast<size_t>(r * 4 + l)];
  for (auto _ : state) {
    qz_vu0_madd_s(4, kQzVu0XYZW, 1, 2, kQzVu0PerLane);
    qz_vu0_madd_s(5, kQzVu0X | kQzVu0Y, 3, 2, 0);
    benchmark::ClobberMemory();
  }
  qzpc_vu0_simd = saved;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2));
}
BENCHMARK(BM_Vu0Madd)->ArgName("simd")->Arg(1)->Arg(0);

}  // namespace
