// The asynchronous model load's poll: one poll of a model still waiting for its clump, with and
// without a UV dictionary of an entry (whose request array the poll walks), and the whole load of
// a small model (made from memory, polled until ready, destroyed) with and without one, each as a
// ratio over the load without the dictionary (a floor: the same file less that chunk). The worker
// is a stand-in that answers at the first take (the polled model's clump never), so the figures
// are the model manager's own cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "Graphics/Model/mdl_reader.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "rmd_builder.h"
#include "sg/sg_clump.h"
#include "sg_reuse_arena.h"
#include "sg_test_arena.h"

namespace {

// A stand-in request record: {kind, stream}.
struct Record {
  int32_t kind;
  GuestAddress stream;
};
bool g_clumps_finish = true;

GuestAddress empty_clump() {
  auto* c = static_cast<SgpClump*>(sgtest::reuse_alloc(sizeof(SgpClump), 0));
  std::memset(c, 0, sizeof(SgpClump));
  const GuestAddress head = qz_h2g(c) + offsetof(SgpClump, atomics);
  qz_guest_write32(head, head);
  qz_guest_write32(head + 4, head);
  return qz_h2g(c);
}

GuestAddress request(int32_t kind, const char*, const char*, int32_t, void* stream, void*, int32_t, const char*, void*,
                     void*, const char*, int32_t) {
  auto* r = static_cast<Record*>(sgtest::reuse_alloc(sizeof(Record), 0));
  *r = {kind, stream ? qz_h2g(stream) : 0};
  return qz_h2g(r);
}
GuestAddress take(GuestAddress record, int32_t* done, uint32_t* stream) {
  auto* r = qz_guest_ptr<Record>(record);
  *done = r->kind != kMdlRequestClump || g_clumps_finish;
  *stream = 0;
  if (!*done) return 0;
  *stream = r->stream;
  const int32_t kind = r->kind;
  sgtest::reuse_free(r);
  if (kind == kMdlRequestClump) return empty_clump();
  if (kind == kMdlRequestUvDict) return qz_h2g(sgtest::reuse_alloc(16, kMdlHint));
  return 0;
}

struct Files {
  GuestAddress plain = 0, with_uv = 0;
  uint32_t plain_size = 0, with_uv_size = 0;
};
GuestAddress place(const std::vector<uint8_t>& bytes, uint32_t* size) {
  *size = uint32_t(bytes.size());
  void* p = sgtest::arena_alloc(*size, 0);
  std::memcpy(p, bytes.data(), bytes.size());
  return qz_h2g(p);
}
Files& files() {
  static Files f = [] {
    Files k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    sgtest::install_reuse_arena();
    MdlCalls& c = mdl_calls();
    c.async_request = request;
    c.async_take = take;
    c.clump_destroy = [](SgpClump* k) -> int {
      sgtest::reuse_free(k);
      return 1;
    };
    c.dict_destroy = [](GuestAddress d) -> int32_t {
      sgtest::reuse_free(qz_g2h(d));
      return 1;
    };
    c.uv_dict_current = [](GuestAddress, GuestAddress d) { return d; };
    c.texture_list_destroy = [](GuestAddress) {};
    c.buckets_create = [](GuestAddress) -> GuestAddress { return 0; };
    c.pack_release_by_owner = [](GuestAddress) {};
    c.update_objects = [](GuestAddress, GuestAddress) {};
    c.anim_set = [](void*, int32_t, int32_t, int32_t, int32_t) {};
    k.plain = place(rmd::Builder().clump().end().build(), &k.plain_size);
    k.with_uv = place(rmd::Builder().clump().uv_dict().end().build(), &k.with_uv_size);
    return k;
  }();
  return f;
}

bool ready(GuestAddress m) { return (mdl_at(m)->flags & kMdlFlagReady) != 0; }

// One poll of a model whose clump never arrives.
void poll_loading(benchmark::State& state, bool uv, const char* key) {
  Files& f = files();
  QzpcEeFloatModeScope mode;
  g_clumps_finish = false;
  const GuestAddress m = uv ? mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, f.with_uv, f.with_uv_size, 0)
                            : mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, f.plain, f.plain_size, 0);
  mdlStreamRead(m);  // the UV dictionary taken, the clump asked for
  if (!m || ready(m) || (uv && !qz_guest_ptr<MdlLoadStream>(mdl_at(m)->load_stream)->uv_requests)) {
    state.SkipWithError("the model is not waiting for its clump as it should");
    return;
  }
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) benchmark::DoNotOptimize(mdlStreamRead(m));
  if (uv)
    fair_ratio::against_floor(state, timer, key);
  else
    fair_ratio::peer(state, timer, key);
  g_clumps_finish = true;
  mdlStreamRead(m);
  mdlDestroy(qz_g2h(m));
}
void BM_PollLoadingModel_floor(benchmark::State& state) { poll_loading(state, false, "poll"); }
BENCHMARK(BM_PollLoadingModel_floor);
void BM_PollLoadingModelWithUvDictionary(benchmark::State& state) { poll_loading(state, true, "poll"); }
BENCHMARK(BM_PollLoadingModelWithUvDictionary);

// A small model made from memory, polled until ready and destroyed.
void load_small(benchmark::State& state, bool uv, const char* key) {
  Files& f = files();
  QzpcEeFloatModeScope mode;
  g_clumps_finish = true;
  const GuestAddress image = uv ? f.with_uv : f.plain;
  const uint32_t size = uv ? f.with_uv_size : f.plain_size;
  fair_ratio::Timer timer(fair_ratio::Clock::thread_cpu);
  for (auto _ : state) {
    const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, image, size, 0);
    for (int i = 0; i < 8 && !ready(m); ++i) mdlStreamRead(m);
    if (!ready(m) || !mdl_at(m)->clump) {
      state.SkipWithError("the model did not load");
      mdlDestroy(qz_g2h(m));
      break;
    }
    mdlDestroy(qz_g2h(m));
  }
  if (uv)
    fair_ratio::against_floor(state, timer, key);
  else
    fair_ratio::peer(state, timer, key);
}
void BM_LoadSmallModel_floor(benchmark::State& state) { load_small(state, false, "load"); }
BENCHMARK(BM_LoadSmallModel_floor);
void BM_LoadSmallModelWithUvDictionary(benchmark::State& state) { load_small(state, true, "load"); }
BENCHMARK(BM_LoadSmallModelWithUvDictionary);

}  // namespace
