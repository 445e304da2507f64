// The guest heap's malloc/free mix against the host's, in one run over the same sizes: a ring of
// live blocks where each step frees the oldest and allocates the next size of a fixed table
// (mostly small blocks, some of a few KiB, a few large ones). Two guest paths, the allocator API
// and the console library's malloc and free entry points, each run beside its like-for-like host
// peer: calloc/free while the guest heap zero-fills its blocks (its default), malloc/free when
// QZPC_HEAP_ZERO=0 turns that off. The guest heap never gives memory back to the system, so
// glibc runs with trimming off and a fixed mmap threshold (mallopt): otherwise about one
// operation in 170 returns the top of its heap with brk and faults it in again, and the ratio
// swings with the machine's load.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/guestlib/heap.h"
#include "platform/guestlib/reent.h"
#include "platform/runtime/guest_memory.h"
#include "test_reent_record.h"

namespace {

constexpr GuestAddress kBenchRecord = kTestReentRecord;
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

// glibc without trimming: set before the first benchmark runs.
const bool g_host_untrimmed = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 20);  // fixed, so that it does not rise as blocks are freed
  return true;
}();

void BM_AllocatorApi_Guest(benchmark::State& state) {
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
  state.SetLabel(qzpc_heap_zero_on() ? "zero-filled: peer calloc" : "not zero-filled: peer malloc");
}

// The console library's malloc and free entry points (host pointers).
void BM_ConsoleEntries_Guest(benchmark::State& state) {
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
  state.SetLabel(qzpc_heap_zero_on() ? "zero-filled: peer calloc" : "not zero-filled: peer malloc");
}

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
  state.SetLabel("untrimmed");
}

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
  state.SetLabel("untrimmed");
}

// Each guest path beside its like-for-like peer, chosen by the guest heap's zero mode.
const bool g_registered = [] {
  const bool zero = qzpc_heap_zero_on() != 0;
  for (auto [name, fn] : {std::pair{"BM_AllocatorApi_Guest", &BM_AllocatorApi_Guest},
                          std::pair{"BM_ConsoleEntries_Guest", &BM_ConsoleEntries_Guest}}) {
    benchmark::RegisterBenchmark(name, fn);
    if (zero) benchmark::RegisterBenchmark((std::string(name, std::strlen(name) - 5) + "HostCalloc").c_str(), BM_HostCallocMix);
    else benchmark::RegisterBenchmark((std::string(name, std::strlen(name) - 5) + "HostMalloc").c_str(), BM_HostMallocMix);
  }
  return true;
}();

}  // namespace
