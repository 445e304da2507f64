// The guest heap's malloc/free mix against the host's malloc, in one run over the same sizes:
// a ring of live blocks where each step frees the oldest and allocates the next size of a fixed
// table (mostly small blocks, some of a few KiB, a few large ones). The guest allocator works on
// guest memory and zero-fills every block (its default); the host pair is plain malloc/free and
// calloc/free, the latter the fairer comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kBenchRecord = 0x790000;
constexpr size_t kRing = 256;
constexpr size_t kSizes = 4096;

const std::vector<uint32_t>& sizes() {
  static const std::vector<uint32_t> v = [] {
    std::vector<uint32_t> s(kSizes);
    uint32_t seed = 7;
    for (uint32_t& n : s) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t r = seed >> 8;
      n = r % 100 < 80 ? 8 + r % 248 : r % 100 < 98 ? 256 + r % 4096 : 16384 + r % 65536;
    }
    return s;
  }();
  return v;
}

bool guest_heap_ready() {
  static const bool ready = [] {
    if (qz_guest_init() != 0) return false;
    qz_guest_write32(kGuestReentWord, kBenchRecord);
    return qzpc_heap_init(qz_g2h(kHeapStartupBase), kHeapStartupSize) == 0;
  }();
  return ready;
}

void BM_GuestAllocatorMix(benchmark::State& state) {
  if (!guest_heap_ready()) {
    state.SkipWithError("no guest heap");
    return;
  }
  qzpc_ee_heap_reset(kHeapStartupBase);
  const std::vector<uint32_t>& n = sizes();
  std::vector<GuestAddress> ring(kRing, 0);
  size_t i = 0;
  for (auto _ : state) {
    GuestAddress& slot = ring[i % kRing];
    qzpc_ee_heap_free(kBenchRecord, slot);
    slot = qzpc_ee_heap_malloc(kBenchRecord, n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (GuestAddress b : ring) qzpc_ee_heap_free(kBenchRecord, b);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GuestAllocatorMix);

// The same through the console library's malloc and free entry points (host pointers).
void BM_GuestEntryMix(benchmark::State& state) {
  if (!guest_heap_ready()) {
    state.SkipWithError("no guest heap");
    return;
  }
  qzpc_ee_heap_reset(kHeapStartupBase);
  const std::vector<uint32_t>& n = sizes();
  std::vector<void*> ring(kRing, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = ring[i % kRing];
    func_00520748(slot);
    slot = func_00520728(n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (void* b : ring) func_00520748(b);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_GuestEntryMix);

void BM_HostMallocMix(benchmark::State& state) {
  const std::vector<uint32_t>& n = sizes();
  std::vector<void*> ring(kRing, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = ring[i % kRing];
    std::free(slot);
    slot = std::malloc(n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (void* b : ring) std::free(b);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HostMallocMix);

void BM_HostCallocMix(benchmark::State& state) {
  const std::vector<uint32_t>& n = sizes();
  std::vector<void*> ring(kRing, nullptr);
  size_t i = 0;
  for (auto _ : state) {
    void*& slot = ring[i % kRing];
    std::free(slot);
    slot = std::calloc(1, n[i % kSizes]);
    benchmark::DoNotOptimize(slot);
    ++i;
  }
  for (void* b : ring) std::free(b);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_HostCallocMix);

}  // namespace
