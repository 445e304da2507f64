// The per-frame pose of 16 model effect nodes on a 60-node skeleton (helper lookup, the rotation
// cleaned of scale through a quaternion, pose and step), against the engine's plain frame-matrix
// update (local x parent) of the same 16 nodes in the same run. The effect trees are stand-ins
// that take the pose, so the ratio is the models' own cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_model.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"
#include "sg_test_arena.h"

namespace {

constexpr int kNodes = 60, kEffects = 16;

struct Skeleton {
  SgMatrix world[kNodes];
  SgMatrix local[kNodes];
  SgMatrix out[kNodes];
};
Skeleton& skeleton() {
  static Skeleton s = [] {
    Skeleton k{};
    for (int i = 0; i < kNodes; ++i) {
      const float a = 0.05f * static_cast<float>(i), c = std::cos(a) * 1.5f, n = std::sin(a) * 1.5f;
      k.world[i] = SgMatrix{{c, 0, -n}, 0, {0, 1.5f, 0}, 0, {n, 0, c}, 0, {float(i), 1, 2}, 0};
      k.local[i] = SgMatrix{{c, n, 0}, 0, {-n, c, 0}, 0, {0, 0, 1}, 0, {0, 0.1f, 0}, 0};
    }
    return k;
  }();
  return s;
}

int32_t helper(GuestAddress, uint16_t id, SgMatrix* out) {
  Skeleton& s = skeleton();
  for (int i = 0; i < kNodes; ++i)
    if (i + 100 == id) {
      *out = s.world[i];
      return 1;
    }
  return 0;
}
void* tree_new(const void*) { return sgtest::arena_alloc(16, 0); }
void* tree_share(void*) { return sgtest::arena_alloc(16, 0); }
void pose(void* t, const SgMatrix* m) { std::memcpy(t, &m->pos, 12); }
void step(void*) {}

struct Setup {
  GuestAddress list = 0, model = 0;
};
Setup& setup() {
  static Setup s = [] {
    Setup k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    MdlCalls& c = mdl_calls();
    c.helper_matrix = helper;
    c.tree_create = tree_new;
    c.tree_share = tree_share;
    c.tree_pose = pose;
    c.tree_step = step;
    k.model = qz_h2g(sgtest::arena_alloc(sizeof(MdlModel), 0));
    std::memset(qz_g2h(k.model), 0, sizeof(MdlModel));
    k.list = mdlEffectListCreate();
    const GuestAddress payload = qz_h2g(sgtest::arena_alloc(16, 0));
    // Helpers 100, 103, ... 145: every third skeleton node.
    for (int e = 0; e < kEffects; ++e)
      mdlEffectListAddData(k.list, payload, 16, static_cast<uint16_t>(100 + 3 * e), 0);
    mdlEffectListRefreshHandles(k.list);
    return k;
  }();
  return s;
}

void BM_FrameMatrixUpdate_floor(benchmark::State& state) {
  Skeleton& s = skeleton();
  setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    for (int e = 0; e < kEffects; ++e) qzsg_SgMatrixMultiply(&s.out[3 * e], &s.local[3 * e], &s.world[3 * e]);
    benchmark::ClobberMemory();
  }
  fair_ratio::peer(state, timer, "pose");
  state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_FrameMatrixUpdate_floor);

void BM_EffectListPose(benchmark::State& state) {
  Setup& k = setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    mdlEffectListUpdatePoses(k.list, k.model);
    benchmark::ClobberMemory();
  }
  fair_ratio::against_floor(state, timer, "pose");
  state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_EffectListPose);

}  // namespace
