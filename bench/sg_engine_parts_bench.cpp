// The engine random generator's draw against std::minstd_rand (the same work: one draw of a
// linear congruential generator), and the pipeline heap's allocate/free of mixed 32-4096-byte
// blocks beside the guest heap that serves as the engine allocator in the program, over the same
// sizes. The two allocators are different kinds of work (the pipeline heap carves one arena that
// its pipeline frees whole; the guest heap is a general allocator), so they are shown side by
// side and no ratio is taken between them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_random.h"
#include "sg_test_arena.h"
#include "test_reent_record.h"

namespace {

using namespace sgtest;

constexpr int32_t kRandomOffset = 0x380;
constexpr GuestAddress kBenchRecord = kTestReentRecord;
constexpr size_t kRing = 256;
constexpr size_t kSizes = 4096;

// Guest memory, the engine base over the test arena, the random plug-in opened and the guest heap.
bool ready() {
  static const bool ok = [] {
    if (qz_guest_init() != 0) return false;
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kSgRandomOffsetWord, kRandomOffset);
    if (!qzsg_func_003b6e70(qz_g2h(kSgEngineGlobals), kRandomOffset, 16)) return false;
    qz_guest_write32(kGuestReentWord, kBenchRecord);
    return qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0;
  }();
  return ok;
}

const std::vector<uint32_t>& sizes() {
  static const std::vector<uint32_t> v = [] {
    std::vector<uint32_t> s(kSizes);
    std::minstd_rand r(11);
    for (uint32_t& n : s) n = 32 + static_cast<uint32_t>(r() % (4096 - 32 + 1));
    return s;
  }();
  return v;
}

void BM_SgpRandom(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  for (auto _ : state) benchmark::DoNotOptimize(qzsg_SgpRandom());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SgpRandom);

void BM_MinstdRand(benchmark::State& state) {
  std::minstd_rand r(0x9A319039);
  for (auto _ : state) benchmark::DoNotOptimize(r());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MinstdRand);

void BM_PipelineHeapMix(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  const GuestAddress heap = qzsg_func_00415070(16384);
  if (!heap) return state.SkipWithError("no pipeline heap");
  const std::vector<uint32_t>& n = sizes();
  std::vector<GuestAddress> ring(kRing, 0);
  size_t i = 0;
  for (auto _ : state) {
    GuestAddress& slot = ring[i % kRing];
    qzsg_SgxHeapFree(heap, slot);
    slot = qzsg_SgxHeapAlloc(heap, n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  qzsg_func_00414fd0(heap);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PipelineHeapMix);

void BM_EngineAllocatorMix(benchmark::State& state) {
  if (!ready()) return state.SkipWithError("no engine");
  const std::vector<uint32_t>& n = sizes();
  std::vector<void*> ring(kRing, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = ring[i % kRing];
    qzpc_heap_free(slot);
    slot = qzpc_heap_malloc(n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (void* b : ring) qzpc_heap_free(b);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_EngineAllocatorMix);

}  // namespace
