// The skin's bone-matrix palette of a 64-bone hierarchy (local space: one console-add 4x4
// product a bone) against 64 plain host 4x4 products of the same matrices in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg/sg_skin.h"
#include "sg_test_arena.h"

namespace {

// Times the guest palette builder and a plain host loop over the same 64 pairs of matrices. Both
// cases share one scene, made by whichever runs first: it keeps the matrices in host arrays for
// the host loop and copies them into guest memory, where the hierarchy and the skin record hold
// their addresses. The engine base is opened before the first arena allocation, and a failed start
// aborts the program.
constexpr uint32_t kBones = 64;

struct Scene {
  GuestAddress atomic = 0, skin = 0;
  float k[kBones][16], a[kBones][16], out[kBones][16];
};

Scene& scene() {
  static Scene s = [] {
    Scene c{};
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    qz_guest_write32(kSgSkinEntriesPerBlock, 4);
    qz_guest_write32(kSgSkinBlocksAtOnce, 1);
    if (!qzsg_func_003b7860(qz_g2h(kSgEngineGlobals), 0, 0)) std::abort();
    // No two bones share a matrix: bone 0 starts k at -0.2 and a at 0.1, and bone 63 ends them at
    // 0.88 and 2.92.
    for (uint32_t i = 0; i < kBones; ++i)
      for (uint32_t e = 0; e < 16; ++e) {
        c.k[i][e] = 0.01f * static_cast<float>(i + 3 * e) - 0.2f;
        c.a[i][e] = 0.02f * static_cast<float>(2 * i + e) + 0.1f;
      }
    auto guest = [](const void* from, uint32_t n) {
      const GuestAddress b = qz_h2g(sgtest::arena_alloc(n, 0));
      std::memcpy(qz_g2h(b), from, n);
      return b;
    };
    // A stand-in atomic (no frame) whose hierarchy extension word follows it, as the skin's offset says.
    qz_guest_write32(kSgSkinAtomicOffsetWord, sizeof(SgpAtomic));
    c.atomic = qz_h2g(sgtest::arena_alloc(sizeof(SgpAtomic) + 4, 0));
    std::memset(qz_g2h(c.atomic), 0, sizeof(SgpAtomic));
    SgpHAnimHierarchy h{};
    h.flags = kSgHAnimLocalSpace;
    h.node_count = kBones;
    // The matrices are placed first, because the hierarchy is copied as it stands two lines down
    // and must already hold their address.
    h.matrices = guest(c.a, sizeof c.a);
    qzsg_func_003b83d0(c.atomic, guest(&h, sizeof h));
    SkinRecord r{};
    r.bone_count = kBones;
    r.inverse_bind_matrices = guest(c.k, sizeof c.k);
    c.skin = guest(&r, sizeof r);
    return c;
  }();
  return s;
}

void BM_SkinPalette64(benchmark::State& state) {
  Scene& s = scene();
  // Lives until the function returns, so entering and leaving the mode stays outside the timed
  // loop.
  QzpcEeFloatModeScope mode;
  for (auto _ : state) benchmark::DoNotOptimize(func_0046b510(s.atomic, s.skin));
  state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SkinPalette64);

void BM_HostProducts64(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    for (uint32_t b = 0; b < kBones; ++b)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // The fourth column of k is not read: it counts as 0 in rows 0 to 2 and as 1 in row 3,
          // which is why only row 3 adds a's last row.
          float v = s.k[b][4 * i] * s.a[b][j] + s.k[b][4 * i + 1] * s.a[b][4 + j] + s.k[b][4 * i + 2] * s.a[b][8 + j];
          if (i == 3) v += s.a[b][12 + j];
          s.out[b][4 * i + j] = v;
        }
    // Nothing reads out later, so without these two barriers the compiler could drop the stores.
    benchmark::DoNotOptimize(s.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_HostProducts64);

}  // namespace

BENCHMARK_MAIN();
