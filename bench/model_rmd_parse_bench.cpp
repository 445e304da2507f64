// The model file reader's parse rate on a builder-made 2 MB .RMD (1,024 entries, each with an
// entry record, shared data and effect data), loaded synchronously from memory and destroyed,
// against a plain chunk walk of the same bytes with the engine's stream reads (header, then the
// payload read into a scratch buffer), as a ratio. Engine readers are stand-ins (no clump), so
// the ratio is the reader's own cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "rmd_builder.h"
#include "sg/sg_stream.h"
#include "sg_test_arena.h"

namespace {

struct File {
  GuestAddress image = 0;
  uint32_t size = 0;
  GuestAddress scratch = 0;
};
File& file() {
  static File f = [] {
    File k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    MdlCalls& c = mdl_calls();
    c.pack_release_by_owner = [](GuestAddress) {};
    c.tree_create = [](const void*) -> void* { return sgtest::arena_alloc(16, 0); };
    c.tree_destroy = [](void* t) { sgtest::arena_free(t); };
    rmd::Builder b;
    b.count(1024);
    for (int e = 0; e < 1024; ++e) b.entry(1.0f, 16).shared(1024).effect(uint16_t(e), uint16_t(e), 900).next_entry();
    const std::vector<uint8_t> bytes = b.build();
    k.size = uint32_t(bytes.size());
    k.image = qz_h2g(sgtest::arena_alloc(k.size, 0));
    std::memcpy(qz_g2h(k.image), bytes.data(), bytes.size());
    k.scratch = qz_h2g(sgtest::arena_alloc(4096, 0));
    return k;
  }();
  return f;
}

void BM_PlainChunkWalk(benchmark::State& state) {
  File& f = file();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const SgMemory m{f.image, f.size};
    SgStream* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    SgChunkHeaderInfo info{};
    while (qzsg_SgStreamReadChunkHeaderInfo(s, &info) && info.type != 0)
      for (uint32_t left = info.length; left;) {
        const uint32_t n = left < 4096 ? left : 4096;
        qzsg_SgStreamRead(s, qz_g2h(f.scratch), n);
        left -= n;
      }
    qzsg_SgStreamClose(s, nullptr);
    benchmark::ClobberMemory();
  }
  fair_ratio::peer(state, timer, "rmd");
  state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(BM_PlainChunkWalk);

void BM_RmdParse(benchmark::State& state) {
  File& f = file();
  QzpcEeFloatModeScope mode;
  // The test arena never reuses a freed block: every iteration gives its blocks back by resetting
  // the arena to the mark after the destruction (a bump allocator, cheaper than the game's heap).
  sgtest::ArenaState& a = sgtest::arena();
  const GuestAddress mark = a.top;
  const uint32_t live = a.live;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, f.image, f.size, kMdlCreateSync);
    if (!m || !(mdl_at(m)->flags & kMdlFlagReady) || !mdl_at(m)->slots[0].table) state.SkipWithError("not read");
    mdlDestroy(qz_g2h(m));
    a.top = mark;
    a.live = live;
    a.hints.clear();
    a.sizes.clear();
    benchmark::ClobberMemory();
  }
  fair_ratio::against(state, timer, "rmd");
  state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(BM_RmdParse);

}  // namespace
