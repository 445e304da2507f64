// An atomic drawn through the platform atomic pipeline (render callback, pipeline execution, the
// object node's hand-over) beside the direct call of the GL atomic draw on the same atomic; the
// ratio is the road's own cost. The GL draw is a stand-in that only reads the atomic's kind byte,
// so the numbers measure the road and not GL work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_atomic.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_pds_lookup.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_world.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

uint32_t g_draws = 0;
int draw_stand_in(void* object) {
  g_draws += *static_cast<const uint8_t*>(object);
  return 1;
}

// The pipeline module, the registry with pipes 0x1001 and 0x1002 built, the default atomic
// pipeline installed, and one atomic without a pipeline of its own.
SgpAtomic* atomic() {
  static SgpAtomic* const a = [] {
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kSgxHeapSizeSetting, 4096);
    qz_guest_write32(kSgxMaxNodesSetting, 8);
    qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
    if (!qzsg__sgRenderPipelineOpen(qz_g2h(kSgEngineGlobals), 0x300, 96)) std::abort();
    sg_ps2all_services().draw = draw_stand_in;
    std::memset(qz_g2h(0x6B4F20), 0, 33 * 4);
    qz_guest_write32(0x6B4F20 + 22 * 4, 3);
    std::memset(qz_g2h(0x6B4FB0), 0, 5 * 4);
    qzsg_PDSRegistrySetup(kSgPdsRegistry, 7);
    const SgPdsPipeRecord pipes[] = {{0x6B4F20, 0, 0x1001, 1, 0}, {0x6B4FB0, 0x1001, 0x1002, 2, 0}};
    for (const SgPdsPipeRecord& p : pipes) qzsg_func_0039b680(&p);
    qz_guest_write32(kSgPdsOpenCount, 0);
    qzsg_func_0039b450(nullptr, 0, 0);
    qzsg_func_003d4ea0();
    if (!sg_default_pipeline(kSgDefaultAtomicPipeline)) std::abort();
    auto* at = static_cast<SgpAtomic*>(arena_alloc(sizeof(SgpAtomic), 0));
    std::memset(at, 0, sizeof *at);
    at->type = 1;
    return at;
  }();
  return a;
}

void BM_DirectAtomicDraw_floor(benchmark::State& state) {
  SgpAtomic* a = atomic();
  fair_ratio::Timer timer;
  for (auto _ : state) benchmark::DoNotOptimize(sg_ps2all_services().draw(a));
  fair_ratio::peer(state, timer, "atomic");
}
BENCHMARK(BM_DirectAtomicDraw_floor);

void BM_AtomicThroughPipe1002(benchmark::State& state) {
  SgpAtomic* a = atomic();
  fair_ratio::Timer timer;
  for (auto _ : state) benchmark::DoNotOptimize(qzsg_AtomicDefaultRenderCallBack(a));
  fair_ratio::against_floor(state, timer, "atomic");
}
BENCHMARK(BM_AtomicThroughPipe1002);

}  // namespace
