// One frame of a 64-bone skeleton: an add-time step of its scheme-1 interpolator (console slerp
// through the registry) and the hierarchy's matrix update, per node, against a plain host loop
// of 64 quaternion slerps and 4x4 matrix products in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int32_t kNodes = 64, kKeysPerNode = 4;
constexpr int32_t kMatrixOffset = 0x3A0, kMathsSize = 24;

struct Skeleton {
  GuestAddress hierarchy = 0, animation = 0, interpolator = 0;
};

// A chain of 64 bones, each with four keyframes a second apart turning about z.
Skeleton& skeleton() {
  static Skeleton s = [] {
    Skeleton k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    void* g = qz_g2h(kSgEngineGlobals);
    qzsg__sgMatrixOpen(g, kMatrixOffset, kMathsSize);
    sgtest::open_hanim_data();
    std::vector<int32_t> flags(kNodes, 0);
    flags.back() = 1;
    const GuestAddress f = qz_h2g(sgtest::arena_alloc(4 * kNodes, 0));
    std::memcpy(qz_g2h(f), flags.data(), 4 * kNodes);
    k.hierarchy = qzsg_func_00396fb0(kNodes, f, 0, 0, 36);
    k.animation = qzsg_func_003d51c0(1, kNodes * kKeysPerNode, 0, 3.0f);
    const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(k.animation);
    for (int32_t r = 0; r < kKeysPerNode; ++r) {
      for (int32_t n = 0; n < kNodes; ++n) {
        const int32_t i = r * kNodes + n;
        auto* key = qz_guest_ptr<SgpHAnimKey>(c.keyframes + 36u * static_cast<uint32_t>(i));
        const float half = 0.1f * static_cast<float>(r) + 0.01f * static_cast<float>(n);
        key->previous = c.keyframes + 36u * static_cast<uint32_t>(r ? i - kNodes : i);
        key->time = static_cast<float>(r);
        *key = SgpHAnimKey{key->previous, key->time, {0, 0, std::sin(half), std::cos(half)}, {0, 1, 0}};
      }
    }
    k.interpolator = qz_guest_ptr<SgpHAnimHierarchy>(k.hierarchy)->interpolator;
    qzsg_func_003d5840(k.interpolator, k.animation);
    return k;
  }();
  return s;
}

void BM_SkeletonFrame(benchmark::State& state) {
  Skeleton& s = skeleton();
  QzpcEeFloatModeScope mode;
  for (auto _ : state) {
    qzsg_func_003d5bc0(s.interpolator, 1.0f / 60.0f);
    qzsg_func_00397c40(s.hierarchy);
  }
  benchmark::DoNotOptimize(qz_guest_ptr<SgpHAnimHierarchy>(s.hierarchy)->matrices);
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SkeletonFrame);

struct HostQuat {
  float x, y, z, w;
};
HostQuat host_slerp(const HostQuat& a, const HostQuat& b, float s) {
  const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float w1 = 1 - s, w2 = s;
  if (d < 0.999f) {
    const float theta = std::acos(d), k = 1 / std::sin(theta);
    w1 = std::sin(w1 * theta) * k;
    w2 = std::sin(s * theta) * k;
  }
  return {a.x * w1 + b.x * w2, a.y * w1 + b.y * w2, a.z * w1 + b.z * w2, a.w * w1 + b.w * w2};
}
void host_matrix(float out[16], const HostQuat& q, const float parent[16]) {
  const float l[16] = {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.z * q.w), 2 * (q.x * q.z - q.y * q.w), 0,
                       2 * (q.x * q.y - q.z * q.w), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z + q.x * q.w), 0,
                       2 * (q.x * q.z + q.y * q.w), 2 * (q.y * q.z - q.x * q.w), 1 - 2 * (q.x * q.x + q.y * q.y), 0,
                       0, 1, 0, 1};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out[4 * r + c] = l[4 * r] * parent[c] + l[4 * r + 1] * parent[4 + c] + l[4 * r + 2] * parent[8 + c] +
                       l[4 * r + 3] * parent[12 + c];
}

void BM_HostSlerpAndProducts(benchmark::State& state) {
  HostQuat a[kNodes], b[kNodes];
  for (int n = 0; n < kNodes; ++n) {
    const float h = 0.01f * static_cast<float>(n);
    a[n] = {0, 0, std::sin(h), std::cos(h)};
    b[n] = {0, 0, std::sin(h + 0.1f), std::cos(h + 0.1f)};
  }
  float m[kNodes + 1][16] = {};
  for (int i = 0; i < 4; ++i) m[0][5 * i] = 1;
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    if (t > 1) t -= 1;
    for (int n = 0; n < kNodes; ++n) host_matrix(m[n + 1], host_slerp(a[n], b[n], t), m[n]);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(m);
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_HostSlerpAndProducts);

}  // namespace
