// The field's clump drawing over a clump of 200 atomics whose materials carry "tarn*" draw kinds
// (all ten kinds, two materials each): building the bucket record (and freeing it), and the
// opaque, kind-9 and translucent passes, beside a plain loop that culls and renders the same
// atomics once. The render callback and the render-state set are empty host functions, so the
// figures are the walking, culling and state-setting of the passes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Harlow/Field/q_clump.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_userdata.h"
#include "sg_clump_modules.h"
#include "sg_reuse_arena.h"

namespace {

using namespace sgtest;

// With 200 atomics, the loop index modulo 10 spreads them evenly, 20 to each remainder.
constexpr int kAtomics = 200;
constexpr GuestAddress kCamera = 0x3710100;
int64_t sRendered = 0;

// Returns the atomic it was given. The count gives each render call a visible effect, which the
// loops pass to DoNotOptimize.
GuestAddress on_render(GuestAddress atomic) {
  ++sRendered;
  return atomic;
}
int no_state(uint32_t, uint32_t) { return 1; }
void backup_present(GuestAddress) {}

// The user-data calls take keys by guest address, so the host string is copied, terminator
// included, into the arena.
GuestAddress text(const char* s) {
  const GuestAddress a = qz_h2g(arena_alloc(static_cast<uint32_t>(std::strlen(s)) + 1, 0));
  std::strcpy(static_cast<char*>(qz_g2h(a)), s);
  return a;
}
// Adds a one-element array under the key and stores the value at index 0. A negative slot means
// the array was not added, and aborting keeps the benchmark from timing a material with missing
// kinds.
void add_int(GuestAddress m, const char* key, int32_t value) {
  const int32_t slot = SgpMaterialAddUserDataArray(m, text(key), 1, 1);
  if (slot < 0) std::abort();
  SgpUserDataArraySetInt(SgpMaterialGetUserDataArray(m, slot), 0, value);
}

struct Setup {
  GuestAddress clump = 0, buckets = 0, callback = 0;
  Setup() {
    const bool open = open_reusing_clump_engine(256, [] {
      // Material records are enlarged to hold a user-data list straight after the plain record,
      // and the second word stores that offset. Both must be in place before the first material is
      // created.
      set_registry(kSgMaterialRegistry, kSgMaterialRecordSize + sizeof(SgUserDataList));
      qz_guest_write32(kSgUserDataResults + 8u * kSgUserDataMaterialKind, kSgMaterialRecordSize);
    });
    if (!open) std::abort();
    kwln::set_word(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&no_state), "iii"));
    q_clump_calls().ensure_colour_backup = backup_present;
    callback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&on_render), "ii");
    // A camera that keeps atomics with x - 10 <= radius: nine in ten are inside.
    std::memset(qz_g2h(kCamera), 0, sizeof(SgCamera));
    // A sphere of radius 1 at x = 0 gives 0 - 10 <= 1 and is kept; one at x = 100 gives 90 and is
    // culled.
    qz_guest_ptr<SgCamera>(kCamera)->planes[0] = SgFrustumPlane{{1, 0, 0}, 10, 0, 0, 0, 0};
    qz_guest_write32(kSgCurrentCameraWord, kCamera);
    Q_Clump_InitDrawSwitches();
    SgpClump* c = qzsg_SgpClumpCreate();
    for (int i = 0; i < kAtomics; ++i) {
      SgpGeometry* g = qzsg_SgpGeometryCreate(3, 0, 0);
      sg_geometry_morph_target(g, 0)->boundingSphere = SgSphere{{i % 10 == 9 ? 100.0f : 0.0f, 0, 0}, 1};
      for (int k = 0; k < 2; ++k) {
        auto* m = static_cast<SgpMaterial*>(qzsg_SgpMaterialCreate());
        const GuestAddress mg = qz_h2g(m);
        // The list must start empty, since add_int appends to it.
        std::memset(qz_g2h(mg + kSgMaterialRecordSize), 0, sizeof(SgUserDataList));
        m->colour[3] = k ? 255 : 128;
        // The first material has kind 0 and alpha 128; the second is opaque and runs through kinds
        // 0 to 9.
        add_int(mg, "tarnMatAlpha", k ? i % 10 : 0);
        add_int(mg, "tarnmodelMatColor", int32_t(0xFF808080u));
        // Holds for i = 0, 7, up to 196, so 29 atomics carry this key on both their materials.
        if (i % 7 == 0) add_int(mg, "tarnTrnsWall", 1);
        qzsg__sgpMaterialListAppendMaterial(&g->matList, m);
      }
      SgpAtomic* a = qzsg_func_003c00e0();
      qzsg_SgpAtomicSetFrame(a, qzsg_SgFrameCreate());
      qzsg_func_003c0210(a, g, 0);
      a->renderCallBack = callback;
      qzsg_SgpClumpAddAtomic(c, a);
    }
    clump = qz_h2g(c);
    // Built last, once the clump holds all its atomics and their materials carry their keys.
    buckets = Q_Clump_CreateBuckets(clump);
    if (!buckets) std::abort();
  }
};
// Built on the first call and shared by the three benchmarks, which call it before starting their
// timers, so construction is not measured.
Setup& setup() {
  static Setup s;
  return s;
}

// Has to be registered ahead of the other two: they divide by the median stored under "plain" and
// report no ratio if it is absent.
void BM_PlainLoopOnce_floor(benchmark::State& state) {
  const Setup& s = setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    Q_Clump_RenderVisibleAtomics(s.clump);
    benchmark::DoNotOptimize(sRendered);
  }
  fair_ratio::peer(state, timer, "plain");
}
BENCHMARK(BM_PlainLoopOnce_floor);

void BM_ThreePasses(benchmark::State& state) {
  const Setup& s = setup();
  QzpcEeFloatModeScope mode;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    // Emptied every iteration so that no nodes carry over from the one before.
    Q_Clump_ClearNodeList(kSortedTransNodes);
    func_001a7b50(s.buckets, 1);
    func_001a7fc0(s.buckets, 1);
    func_001a8140(s.buckets, 1);
    benchmark::DoNotOptimize(sRendered);
  }
  fair_ratio::against_floor(state, timer, "plain");
}
BENCHMARK(BM_ThreePasses);

// Each record is freed in the iteration that built it, so memory does not pile up, and the shared
// s.buckets is left alone for the passes.
void BM_BucketBuildAndFree(benchmark::State& state) {
  const Setup& s = setup();
  fair_ratio::Timer timer;
  for (auto _ : state) {
    const GuestAddress b = Q_Clump_CreateBuckets(s.clump);
    benchmark::DoNotOptimize(b);
    Q_Clump_FreeState(b);
  }
  fair_ratio::against_floor(state, timer, "plain");
}
BENCHMARK(BM_BucketBuildAndFree);

}  // namespace
