// The game library's single-precision maths against the host maths library, each pair in one
// run over the same arguments: the console routines in the console float mode, the host ones in
// the host's default mode. The host results differ from the console's; only the cost is compared.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"

namespace {

// Length of each argument set. The two-argument loop indexes both of its sets by the length of the
// first, so the sets must stay equally long.
constexpr size_t kCount = 1024;

// Deterministic arguments, uniform in [lo, hi).
std::vector<float> arguments(float lo, float hi, uint32_t seed) {
  std::vector<float> v(kCount);
  for (float& x : v) {
    // The multiply and add wrap modulo 2^32, which unsigned arithmetic defines, so a seed gives
    // the same sequence on every run.
    seed = seed * 1664525u + 1013904223u;
    // The shift keeps the top 24 bits, which a float holds exactly, and the last factor is 2^-24,
    // so the fraction lies in [0, 1). Seed 1 steps to 1015568748, whose top bits are 3967065, a
    // fraction of about 0.2365; over -6.5 to 6.5 that gives about -3.426.
    x = lo + (hi - lo) * static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  }
  return v;
}

const std::vector<float>& angles() {  // what the camera and the models turn by
  // Filled on the first call and shared afterwards, so a console case and its host peer read
  // identical values. Callers evaluate this as an argument, before the console float mode is
  // entered, so the mode does not affect the values.
  static const std::vector<float> v = arguments(-6.5f, 6.5f, 1);
  return v;
}
const std::vector<float>& huge_angles() {  // timers fed to a sine: the huge reduction
  static const std::vector<float> v = arguments(3.0e4f, 1.0e6f, 2);
  return v;
}
const std::vector<float>& positives() {
  // The lower bound stays above zero, which keeps the logarithm finite and the power's base
  // positive.
  static const std::vector<float> v = arguments(1.0e-3f, 1.0e4f, 3);
  return v;
}
const std::vector<float>& units() {
  // This is the domain of the arc cosine.
  static const std::vector<float> v = arguments(-1.0f, 1.0f, 4);
  return v;
}
const std::vector<float>& exponents() {
  // With bases up to 1.0e4 the powers stay within about 1e-16 to 1e16, well inside float range.
  static const std::vector<float> v = arguments(-4.0f, 4.0f, 5);
  return v;
}

template <class Fn>
void unary(benchmark::State& state, const std::vector<float>& args, Fn fn, bool console_mode) {
  // The optional makes the scope conditional yet keeps it alive until the function returns; a
  // scope declared inside the if would end before the loop.
  std::optional<QzpcEeFloatModeScope> mode;
  if (console_mode) mode.emplace();
  for (auto _ : state) {
    // Summing uses every result, so the calls cannot be discarded, and both sides of a pair pay
    // for the same addition.
    float sum = 0.0f;
    for (float x : args) sum += fn(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.size()));
}

template <class Fn>
void binary(benchmark::State& state, const std::vector<float>& a, const std::vector<float>& b, Fn fn,
            bool console_mode) {
  std::optional<QzpcEeFloatModeScope> mode;
  if (console_mode) mode.emplace();
  for (auto _ : state) {
    float sum = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) sum += fn(a[i], b[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(a.size()));
}

void BM_ConsoleSin(benchmark::State& s) { unary(s, angles(), func_0052e878, true); }
// std::sin is overloaded, so the lambda is needed to select the float version.
void BM_HostSinf(benchmark::State& s) { unary(s, angles(), [](float x) { return std::sin(x); }, false); }
void BM_ConsoleCos(benchmark::State& s) { unary(s, angles(), func_0052e6d8, true); }
void BM_HostCosf(benchmark::State& s) { unary(s, angles(), [](float x) { return std::cos(x); }, false); }
void BM_ConsoleTan(benchmark::State& s) { unary(s, angles(), func_0052e930, true); }
void BM_HostTanf(benchmark::State& s) { unary(s, angles(), [](float x) { return std::tan(x); }, false); }
void BM_ConsoleSinHuge(benchmark::State& s) { unary(s, huge_angles(), func_0052e878, true); }
void BM_HostSinfHuge(benchmark::State& s) {
  unary(s, huge_angles(), [](float x) { return std::sin(x); }, false);
}
void BM_ConsoleSqrt(benchmark::State& s) { unary(s, positives(), func_0052c398, true); }
void BM_HostSqrtf(benchmark::State& s) { unary(s, positives(), [](float x) { return std::sqrt(x); }, false); }
void BM_ConsoleAcos(benchmark::State& s) { unary(s, units(), func_0052abd8, true); }
void BM_HostAcosf(benchmark::State& s) { unary(s, units(), [](float x) { return std::acos(x); }, false); }
void BM_ConsoleLog(benchmark::State& s) { unary(s, positives(), func_0052b548, true); }
void BM_HostLogf(benchmark::State& s) { unary(s, positives(), [](float x) { return std::log(x); }, false); }
void BM_ConsoleAtan2(benchmark::State& s) { binary(s, angles(), units(), func_0052b380, true); }
void BM_HostAtan2f(benchmark::State& s) {
  // Both coordinates take either sign, so all four quadrants occur.
  binary(s, angles(), units(), [](float y, float x) { return std::atan2(y, x); }, false);
}
void BM_ConsolePow(benchmark::State& s) { binary(s, positives(), exponents(), func_0052b800, true); }
void BM_HostPowf(benchmark::State& s) {
  binary(s, positives(), exponents(), [](float x, float y) { return std::pow(x, y); }, false);
}

}  // namespace

// Registration order is the default run order, so keeping peers adjacent runs them back to back.
BENCHMARK(BM_ConsoleSin);
BENCHMARK(BM_HostSinf);
BENCHMARK(BM_ConsoleCos);
BENCHMARK(BM_HostCosf);
BENCHMARK(BM_ConsoleTan);
BENCHMARK(BM_HostTanf);
BENCHMARK(BM_ConsoleSinHuge);
BENCHMARK(BM_HostSinfHuge);
BENCHMARK(BM_ConsoleSqrt);
BENCHMARK(BM_HostSqrtf);
BENCHMARK(BM_ConsoleAcos);
BENCHMARK(BM_HostAcosf);
BENCHMARK(BM_ConsoleLog);
BENCHMARK(BM_HostLogf);
BENCHMARK(BM_ConsoleAtan2);
BENCHMARK(BM_HostAtan2f);
BENCHMARK(BM_ConsolePow);
BENCHMARK(BM_HostPowf);
