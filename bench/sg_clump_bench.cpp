// Reading a clump of 100 atomics over 10 shared geometries of 1,000 vertices each (10,000 vertices)
// and 20 frames from a memory stream, and destroying it again, beside a plain copy of the same
// bytes. The read again with the callback registrations made anew for every object created (the
// engine's old way) shows what keeping standing registrations saves. The engine's memory words point at a size-class allocator over the test arena that
// reuses what is freed, so the timed loop can run for as long as it likes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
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
#include "sg_reuse_arena.h"

namespace {

using namespace sgtest;

struct Setup {
  GuestAddress bytes = 0, copy = 0;
  uint32_t size = 0;
  Setup() {
    if (!open_reusing_clump_engine(128)) std::abort();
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
