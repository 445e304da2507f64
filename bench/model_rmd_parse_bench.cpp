// The model file reader's parse rate on a builder-made 2 MB .RMD (1,024 entries, each with an
// entry record, shared data and effect data), loaded synchronously from memory and destroyed,
// against a plain chunk walk of the same bytes with the engine's stream reads (header, then the
// payload read into a scratch buffer), as a ratio. Engine readers are stand-ins (no clump), so
// the ratio is the reader's own cost. Both allocate through the same allocator that reuses what
// is freed.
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
#include "sg_reuse_arena.h"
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
    // Freed blocks are handed out again, so the timed loops (and their repetitions) can run as
    // long as they like; both cases allocate through it.
    sgtest::install_reuse_arena();
    MdlCalls& c = mdl_calls();
    c.pack_release_by_owner = [](GuestAddress) {};
    c.tree_create = [](const void*) -> void* { return sgtest::reuse_alloc(16, 0); };
    c.tree_destroy = [](void* t) { sgtest::reuse_free(t); };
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

void BM_PlainChunkWalk_floor(benchmark::State& state) {
  File& f = file();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const SgMemory m{f.image, f.size};
    SgStream* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &m));
    if (!s) {
      state.SkipWithError("the stream did not open");
      break;
    }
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
BENCHMARK(BM_PlainChunkWalk_floor);

void BM_RmdParse(benchmark::State& state) {
  File& f = file();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, f.image, f.size, kMdlCreateSync);
    if (!m || !(mdl_at(m)->flags & kMdlFlagReady) || !mdl_at(m)->slots[0].table) {
      state.SkipWithError("not read");
      if (m) mdlDestroy(qz_g2h(m));
      break;
    }
    mdlDestroy(qz_g2h(m));
    benchmark::ClobberMemory();
  }
  fair_ratio::against_floor(state, timer, "rmd");
  state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}
BENCHMARK(BM_RmdParse);

}  // namespace
