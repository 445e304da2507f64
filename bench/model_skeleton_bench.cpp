// One update of a 60-node model skeleton on its animation slot while a cross-fade runs (a blend
// of two poses into the hierarchy and the matrix update), without and with the head look-at,
// against the plain hierarchy matrix update of the same skeleton in the same run, as ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_hierarchy.h"
#include "Graphics/Model/mdl_model.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_anim.h"
#include "sg/sg_hanim.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int32_t kNodes = 60, kHead = 19;
constexpr int32_t kMatrixOffset = 0x3A0, kVectorOffset = 0x380, kMathsSize = 24;

GuestAddress words(const std::vector<int32_t>& v) {
  const GuestAddress a = qz_h2g(sgtest::arena_alloc(4 * static_cast<uint32_t>(v.size()), 0));
  std::memcpy(qz_g2h(a), v.data(), 4 * v.size());
  return a;
}

// Two poses of the skeleton (keyframes at 0 and 1 s per node), turning each node a little.
GuestAddress animation(float phase) {
  const GuestAddress a = qzsg_func_003d51c0(1, 2 * kNodes, 0, 1.0f);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t n = 0; n < kNodes; ++n) {
      const float h = phase + 0.01f * static_cast<float>(n) + 0.1f * static_cast<float>(k);
      SgpHAnimKey key{k ? c.keyframes + 36u * static_cast<uint32_t>(n) : 0, static_cast<float>(k),
                      {0, std::sin(h), 0, std::cos(h)}, {0, 0.5f, 0.1f}};
      std::memcpy(qz_g2h(c.keyframes + 36u * static_cast<uint32_t>(k * kNodes + n)), &key, sizeof key);
    }
  return a;
}

struct Rig {
  GuestAddress hierarchy = 0;
  MdlAnimSlotState* slot = nullptr;
};

// A spine of 20 (the head at its top) with two arms of 20 from node 9; a slot with two animations.
Rig& rig() {
  static Rig r = [] {
    Rig k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    void* g = qz_g2h(kSgEngineGlobals);
    qzsg__sgMatrixOpen(g, kMatrixOffset, kMathsSize);
    qzsg__sgVectorOpen(g, kVectorOffset, kMathsSize);
    sgtest::open_hanim_data();
    std::vector<int32_t> flags(kNodes, 0), ids;
    flags[9] = kSgHAnimPush;
    flags[39] = kSgHAnimPop;
    flags[59] = kSgHAnimPop;
    for (int32_t i = 0; i < kNodes; ++i) ids.push_back(i == kHead ? kMdlHeadNode : 100 + i);
    k.hierarchy = qzsg_func_00396fb0(kNodes, words(flags), words(ids), 0, 36);
    const GuestAddress table = mdlCreateAnimEntryTable(2);
    qz_guest_ptr<MdlAnimEntry>(table + 16)->animation = animation(0.0f);
    qz_guest_ptr<MdlAnimEntry>(table + 96)->animation = animation(0.5f);
    mdlClearListTails();
    k.slot = &mdl_at(mdlInit(kMdlTypeNpc, 1))->slots[0];
    k.slot->hierarchy = k.hierarchy;
    k.slot->table = table;
    func_003138e0(k.slot, 0, 0, kMdlStartLoop);
    return k;
  }();
  return r;
}

// One slot update; a fade of 30 frames toward the other animation is started whenever one ends.
void fading_update(Rig& r) {
  if (r.slot->fade_progress >= 1.0f) func_003138e0(r.slot, static_cast<int16_t>(r.slot->anim_id ^ 1), 30, kMdlStartLoop);
  func_00313490(r.slot, nullptr);
}

void BM_PlainHierarchyUpdate_floor(benchmark::State& state) {
  Rig& r = rig();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) func_00466ef0(r.hierarchy);
  fair_ratio::peer(state, timer, "plain");
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_PlainHierarchyUpdate_floor);

// Arg 0: no look-at; 1: the head looks at a world position.
void BM_SlotUpdateWithCrossFade(benchmark::State& state) {
  Rig& r = rig();
  QzpcEeFloatModeScope mode;
  qz_dt = 1.0f;
  r.slot->look.flags = state.range(0) ? kMdlLookWorld : 0;
  const float target[3] = {3.0f, 8.0f, -40.0f};
  std::memcpy(r.slot->look.target, target, sizeof target);
  fair_ratio::Timer timer;
  for (auto _ : state) fading_update(r);
  fair_ratio::against_floor(state, timer, "plain");
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SlotUpdateWithCrossFade)->ArgName("look_at")->Arg(0)->Arg(1);

}  // namespace
