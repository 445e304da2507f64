// The game's keyframe interpolation (PrimInterpByTime) per key pair under the console float
// helpers, against the same interpolation in host float in the same run: the cost of exactness.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "Graphics/Model/mdl_prim_interp.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

namespace {

constexpr int kPairs = 64;

// Guest addresses: `keys` is a packed array of 2 * kPairs keys, `out` a single key that each
// interpolation overwrites.
struct Keys {
  GuestAddress keys = 0, out = 0;
};

// 64 key pairs turning about y by various angles, with translations and scales.
Keys& keys() {
  // The static initialiser runs once, and guest memory must be up before the arena allocations
  // below it.
  static Keys k = [] {
    Keys s;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    s.keys = qz_h2g(sgtest::arena_alloc(2 * kPairs * kMdlPrimKeySize, 0));
    s.out = qz_h2g(sgtest::arena_alloc(kMdlPrimKeySize, 0));
    for (int i = 0; i < 2 * kPairs; ++i) {
      const float half = 0.02f * static_cast<float>(i);
      // The low bit of i gives each pair times 0 and 1. Neighbours differ by 0.02 in half angle,
      // so their quaternion dot is cos(0.02), about 0.9998.
      MdlPrimKey key{0, static_cast<float>(i & 1), {0, std::sin(half), 0, std::cos(half)}, {1, 2, 3}, {1, 1, 1}, 0.5f};
      std::memcpy(qz_g2h(s.keys + kMdlPrimKeySize * static_cast<uint32_t>(i)), &key, sizeof key);
    }
    return s;
  }();
  return k;
}

struct HostKey {
  float time, q[4], t[3], s[3], weight;
};

// Needs differing key times, as their difference is the divisor. b is not const because a sign
// flip is written back to it; out.time is left alone.
void host_by_time(HostKey& out, const HostKey& a, HostKey& b, float time) {
  const float u = (time - a.time) / (b.time - a.time);
  float d = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
  // q and -q are the same rotation, so negating b makes the blend take the shorter arc.
  if (d < 0) {
    d = -d;
    for (float& c : b.q) c = -c;
  }
  float wa = 1 - u, wb = u;
  // Close to 1 the sine of theta nears zero and would be a poor divisor, so the linear weights
  // stay. The benchmark's pairs, at 0.9998, take this path.
  if (d < 0.999f) {
    const float theta = std::acos(d), s = std::sin(theta);
    wa = std::sin(wa * theta) / s;
    wb = std::sin(u * theta) / s;
  }
  for (int i = 0; i < 4; ++i) out.q[i] = a.q[i] * wa + b.q[i] * wb;
  for (int i = 0; i < 3; ++i) {
    out.t[i] = a.t[i] + (b.t[i] - a.t[i]) * wb;
    out.s[i] = a.s[i] + (b.s[i] - a.s[i]) * wb;
  }
  out.weight = a.weight * b.weight;
}

void BM_HostInterpolation(benchmark::State& state) {
  HostKey k[2 * kPairs];
  for (int i = 0; i < 2 * kPairs; ++i) {
    const float half = 0.02f * static_cast<float>(i);
    k[i] = {static_cast<float>(i & 1), {0, std::sin(half), 0, std::cos(half)}, {1, 2, 3}, {1, 1, 1}, 0.5f};
  }
  HostKey out{};
  float t = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    // Steps by 0.01 and wraps after passing 0.9, so t stays inside the pair's 0 to 1 span.
    t = t > 0.9f ? 0.0f : t + 0.01f;
    for (int p = 0; p < kPairs; ++p) host_by_time(out, k[2 * p], k[2 * p + 1], t);
    benchmark::DoNotOptimize(out);
  }
  fair_ratio::peer(state, timer, "interp");
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_HostInterpolation);

void BM_ConsoleInterpolation(benchmark::State& state) {
  // Fetched before the timer starts, which keeps the one-time setup out of the measurement.
  Keys& k = keys();
  QzpcEeFloatModeScope mode;
  float t = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    t = t > 0.9f ? 0.0f : qzpc_ee_add(t, 0.01f);
    for (uint32_t p = 0; p < kPairs; ++p) {
      // Pair p begins at key 2p: p = 3 reads keys 6 and 7.
      const GuestAddress a = k.keys + 2 * kMdlPrimKeySize * p;
      PrimInterpByTime(k.out, a, a + kMdlPrimKeySize, t);
    }
    benchmark::ClobberMemory();
  }
  fair_ratio::against(state, timer, "interp");
  state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_ConsoleInterpolation);

}  // namespace
