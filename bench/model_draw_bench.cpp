// One frame of 100 models, each a 60-node skeleton playing a looped animation on slot 0: the
// update alone (frame matrix, slot advance and pose) and the update with the draw (render states,
// material colours, the clump draw spied to nothing, the planar shadow off), in time per model,
// the draw case as a ratio over the update alone in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_anim.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg.h"
#include "sg/sg_anim.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_hanim.h"
#include "sg/sg_material.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int32_t kNodes = 60, kModels = 100;

GuestAddress zeroed(uint32_t n) {
  const GuestAddress a = qz_h2g(sgtest::arena_alloc(n, 0));
  std::memset(qz_g2h(a), 0, n);
  return a;
}

GuestAddress words(const std::vector<int32_t>& v) {
  const GuestAddress a = zeroed(4 * static_cast<uint32_t>(v.size()));
  std::memcpy(qz_g2h(a), v.data(), 4 * v.size());
  return a;
}

// A looped walk: each node turns a little between keyframes at 0 and 1 s.
GuestAddress animation() {
  const GuestAddress a = qzsg_func_003d51c0(1, 2 * kNodes, 0, 1.0f);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t n = 0; n < kNodes; ++n) {
      const float h = 0.01f * static_cast<float>(n) + 0.2f * static_cast<float>(k);
      SgpHAnimKey key{k ? c.keyframes + 36u * static_cast<uint32_t>(n) : 0, static_cast<float>(k),
                      {0, std::sin(h), 0, std::cos(h)}, {0, 0.5f, 0.1f}};
      std::memcpy(qz_g2h(c.keyframes + 36u * static_cast<uint32_t>(k * kNodes + n)), &key, sizeof key);
    }
  return a;
}

// A clump of one atomic with one material, on a frame.
GuestAddress clump() {
  const GuestAddress material = zeroed(sizeof(SgpMaterial) + 8), geometry = zeroed(sizeof(SgpGeometry)),
                     list = zeroed(4), c = zeroed(sizeof(SgpClump)), atomic = zeroed(sizeof(SgpAtomic));
  qz_guest_write32(list, material);
  SgpGeometry* g = qz_guest_ptr<SgpGeometry>(geometry);
  g->matList = {list, 1, 1};
  qz_guest_ptr<SgpAtomic>(atomic)->geometry = geometry;
  const GuestAddress head = c + offsetof(SgpClump, atomics), link = atomic + offsetof(SgpAtomic, inClumpLink);
  qz_guest_write32(head, link);
  qz_guest_write32(head + 4, link);
  qz_guest_write32(link, head);
  qz_guest_write32(link + 4, head);
  qz_guest_ptr<SgpClump>(c)->frame = qz_h2g(qzsg_SgFrameCreate());
  return c;
}

std::vector<MdlModel*>& models() {
  static std::vector<MdlModel*> all = [] {
    std::vector<MdlModel*> out;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    qzsg__sgPluginRegistryOpen();
    sgtest::reset_object_registries(16);
    if (!sgtest::open_frame_objects()) std::abort();
    sgtest::open_hanim_data();
    // The draws are spied to nothing: the clump passes, render states and material user data.
    MdlCalls& c = mdl_calls();
    c.render_visible_atomics = [](GuestAddress) {};
    c.gs_state_set = [](int32_t, uint32_t) { return 1; };
    c.state_set = [](uint32_t, uint32_t) {};
    c.state_get = [](uint32_t) -> uint32_t { return 0; };
    c.mat_user_int = [](GuestAddress, const char*) { return static_cast<int32_t>(0xFF808080u); };
    std::vector<int32_t> flags(kNodes, 0), ids;
    flags[9] = kSgHAnimPush;
    flags[39] = kSgHAnimPop;
    flags[59] = kSgHAnimPop;
    for (int32_t i = 0; i < kNodes; ++i) ids.push_back(100 + i);
    const GuestAddress table = mdlCreateAnimEntryTable(1);
    qz_guest_ptr<MdlAnimEntry>(table + 16)->animation = animation();
    mdlClearListTails();
    QzpcEeFloatModeScope mode;
    for (int i = 0; i < kModels; ++i) {
      MdlModel* m = mdl_at(mdlInit(kMdlTypeEnemy, static_cast<int16_t>(i)));
      m->clump = clump();
      m->flags |= kMdlFlagReady;
      m->slots[0].hierarchy = qzsg_func_00396fb0(kNodes, words(flags), words(ids), 0, 36);
      m->slots[0].table = table;
      mdlAnimSet(m, 0, 0, 0, kMdlStartLoop);
      out.push_back(m);
    }
    return out;
  }();
  return all;
}

// Frames of every model through `each`, at one game tick per update; the time per model as the
// counter "per_model" (seconds, shown in the counter's own unit). Returns the loop's timer.
fair_ratio::Timer frames(benchmark::State& state, void (*each)(void*)) {
  std::vector<MdlModel*>& all = models();
  QzpcEeFloatModeScope mode;
  qz_dt = 1.0f;
  qz_dt_ticks = 1;
  fair_ratio::Timer timer;
  for (auto _ : state)
    for (MdlModel* m : all) each(m);
  state.counters["per_model"] = benchmark::Counter(static_cast<double>(state.iterations() * kModels),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  return timer;
}

void BM_ModelUpdate_floor(benchmark::State& state) {
  models();
  fair_ratio::peer(state, frames(state, mdlUpdate), "update");
}
BENCHMARK(BM_ModelUpdate_floor)->Unit(benchmark::kMicrosecond);

// The draw updates each model first (its flag 0x0004 is clear).
void BM_ModelUpdateAndDraw(benchmark::State& state) {
  models();
  fair_ratio::against_floor(state, frames(state, mdlDraw), "update");
}
BENCHMARK(BM_ModelUpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
