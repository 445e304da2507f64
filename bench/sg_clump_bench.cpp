// Reading a clump of 100 atomics over 10 shared geometries of 1,000 vertices each (10,000 vertices)
// and 20 frames from a memory stream, and destroying it again, beside a plain copy of the same
// bytes. The read again with the callback registrations made anew for every object created (the
// engine's old way) shows what keeping standing registrations saves. The engine's memory words point at a size-class allocator over the test arena that
// reuses what is freed, so the timed loop can run for as long as it likes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "clump_builder.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_atomic.h"
#include "sg/sg_clump.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_mesh.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// Freed blocks kept by rounded size and handed out again.
std::map<uint32_t, std::vector<void*>>& spare() {
  static std::map<uint32_t, std::vector<void*>> m;
  return m;
}
uint32_t rounded(uint32_t size) { return (size + 15) & ~15u; }
void* reuse_alloc(uint32_t size, uint32_t hint) {
  std::vector<void*>& list = spare()[rounded(size)];
  if (list.empty()) return arena_alloc(rounded(size), hint);
  void* p = list.back();
  list.pop_back();
  return p;
}
void reuse_free(void* p) {
  if (p) spare()[arena_header(p)[0]].push_back(p);
}
void* reuse_realloc(void* p, uint32_t size, uint32_t hint) {
  void* fresh = reuse_alloc(size, hint);
  if (fresh && p) {
    const uint32_t old = arena_header(p)[0];
    std::memcpy(fresh, p, old < size ? old : size);
    reuse_free(p);
  }
  return fresh;
}
void* reuse_calloc(uint32_t count, uint32_t size, uint32_t hint) {
  void* p = reuse_alloc(count * size, hint);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void* no_pipeline(void* pipeline, void*, int32_t) { return pipeline; }
void* no_default() { return nullptr; }
void* no_world(const SgpAtomic*) { return nullptr; }
int32_t no_native(SgpGeometry*) { return 1; }

struct Setup {
  GuestAddress bytes = 0, copy = 0;
  uint32_t size = 0;
  Setup() {
    qz_guest_init();
    qzpc_apply_patches();
    open_engine_base(false);
    static const SgMemoryFunctions reuse{fn(&reuse_alloc, "pii"), fn(&reuse_free, "vp"), fn(&reuse_realloc, "ppii"),
                                         fn(&reuse_calloc, "piii")};
    qzsg__sgMemoryClose();
    qzsg__sgMemoryOpen(&reuse);
    sg_install_free_list_words(true);
    qzsg__sgPluginRegistryOpen();
    reset_object_registries(128);
    sg_atomic_services() = SgAtomicServices{no_pipeline, no_default, no_world, no_native};
    if (!open_clump_objects()) std::abort();
    const std::vector<uint8_t> body = clump::body(clump::many(20, 10, 100, 1000));
    size = static_cast<uint32_t>(body.size());
    bytes = qz_h2g(arena_alloc(size, 0));
    copy = qz_h2g(arena_alloc(size, 0));
    std::memcpy(qz_g2h(bytes), body.data(), size);
  }
};
Setup& setup() {
  static Setup s;
  return s;
}

void BM_ClumpStreamRead(benchmark::State& state, bool register_each_object) {
  Setup& s = setup();
  qz_fn_h2g_memo_enable(!register_each_object);
  const SgMemory memory{s.bytes, s.size};
  for (auto _ : state) {
    auto* stream = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory));
    auto* c = static_cast<SgpClump*>(qzsg_SgpClumpStreamRead(stream));
    if (!c) {
      state.SkipWithError("the clump was not read");
      break;
    }
    benchmark::DoNotOptimize(c);
    qzsg_SgpClumpDestroy(c);
    qzsg_SgStreamClose(stream, nullptr);
  }
  qz_fn_h2g_memo_enable(1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size);
}
BENCHMARK_CAPTURE(BM_ClumpStreamRead, registering_each_object, true);
BENCHMARK_CAPTURE(BM_ClumpStreamRead, registering_once, false);

void BM_CopyOfTheSameBytes(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    std::memcpy(qz_g2h(s.copy), qz_g2h(s.bytes), s.size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * s.size);
}
BENCHMARK(BM_CopyOfTheSameBytes);

}  // namespace
