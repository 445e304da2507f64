// One frame's UV application on a material of eight parametric animations of two nodes each:
// the apply that builds the two scheme matrices in place, against the same material whose
// interpolators carry an apply the code does not recognise (the parametric apply behind a
// registered wrapper), which goes through the function registry for every node.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg/sg_anim.h"
#include "sg/sg_math.h"
#include "sg/sg_matfx.h"
#include "sg/sg_uvanim.h"
#include "sg_test_arena.h"

namespace {

// Applies one material's animations again and again, with the two cases differing only in the
// apply address held by the interpolators. The scene is built once: matrix module, scheme records
// and offsets first, then the module that uses them, then one clip attached to each slot of the
// material. As both cases share that material, each one stores its own apply address before its
// loop starts.
constexpr int32_t kMatrixOffset = 0x3A0, kMathsSize = 24, kDataOffset = 16;

// Forwards its arguments unchanged, so the matrix work is the same and only the function's address
// differs from the one the code recognises.
void wrapped_apply(GuestAddress m, GuestAddress s) { qzsg_func_003d6c50(m, s); }

struct Scene {
  GuestAddress material = 0;
};

Scene& scene() {
  static Scene s = [] {
    Scene k;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    sgtest::open_engine_base(true);
    void* g = qz_g2h(kSgEngineGlobals);
    qz_guest_write32(kSgMatrixEntriesPerBlock, 8);
    qz_guest_write32(kSgMatrixBlocksAtOnce, 1);
    qzsg__sgMatrixOpen(g, kMatrixOffset, kMathsSize);
    *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimLinearScheme) = SgtAnimScheme{0x1C135, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimParametricScheme) = SgtAnimScheme{0x1D135, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind) = SgtAnimDictKind{0, 0x135, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Both pivots are the middle of the unit square in u and v.
    for (GuestAddress v : {kSgUVAnimPivotA, kSgUVAnimPivotB}) *qz_guest_ptr<SgV3d>(v) = SgV3d{0.5f, 0.5f, 0};
    *qz_guest_ptr<SgV3d>(kSgUVAnimApplyAxis) = SgV3d{0, 0, 1};
    qz_guest_write32(kSgUVAnimEntriesPerBlock, 16);
    qz_guest_write32(kSgUVAnimBlocksAtOnce, 1);
    qz_guest_write32(kSgUVAnimMaterialOffsetWord, kDataOffset);
    qz_guest_write32(kSgMatFXMaterialOffsetWord, 0);
    UVAnimOpen(g, 0, 0);
    const GuestAddress scratch = qz_h2g(sgtest::arena_alloc(0x400, 0));
    // The first word takes the end of the 0x400-byte block and the second its start, so the two
    // must be set from the same allocation.
    qz_guest_write32(0x7CEB38, scratch + 0x400);
    qz_guest_write32(0x7CEB3C, scratch);
    // The material is 16 bytes followed by 48 bytes of animation data. It is cleared before any
    // clip is attached, so that every slot starts out empty.
    k.material = qz_h2g(sgtest::arena_alloc(kDataOffset + 48, 0));
    std::memset(qz_g2h(k.material), 0, kDataOffset + 48);
    const GuestAddress name = qz_h2g(sgtest::arena_alloc(8, 0));
    std::strcpy(static_cast<char*>(qz_g2h(name)), "uv");
    const GuestAddress map = qz_h2g(sgtest::arena_alloc(8, 0));
    const uint32_t channels[2] = {0, 1};
    std::memcpy(qz_g2h(map), channels, 8);
    // Each clip has two nodes with two keys apiece, stored alternately 32 bytes apart. Keys 0 and
    // 1 are at time 0 and link to nothing; keys 2 and 3 are at time 1 and link back two places, so
    // key 3 points to key 1. The first parameter varies with slot and key: slot 2, key 3 gets 0.5.
    for (int32_t slot = 0; slot < kSgUVAnimSlots; ++slot) {
      const GuestAddress a = qzsg_func_003d7b40(name, 2, 4, map, 1, 1.0f);
      const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(a);
      for (uint32_t i = 0; i < 4; ++i) {
        auto* key = qz_guest_ptr<UVAnimKey>(c.keyframes + 32 * i);
        *key = UVAnimKey{i < 2 ? 0 : c.keyframes + 32 * (i - 2), i < 2 ? 0.0f : 1.0f,
                         {0.1f * static_cast<float>(slot + i), 1, 1, 0, 0.25f, 0.5f}};
      }
      qzsg_func_003d8070(k.material, a, slot);
    }
    return k;
  }();
  return s;
}

// Overwrites the apply address in every slot's interpolator. No slot is tested for null, so the
// scene must have attached a clip to each one first.
void set_apply(GuestAddress apply) {
  const auto& e = *qz_guest_ptr<UVAnimMaterialData>(scene().material + kDataOffset);
  for (const GuestAddress s : e.slot) qz_guest_ptr<SgtAnimInterpolator>(s)->apply = apply;
}

void BM_UvApplyInPlace(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  // Set again here because the other case leaves its own address in the shared interpolators.
  set_apply(qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_func_003d6c50), "vii"));
  for (auto _ : state) func_004b9370(s.material);
  // An item is one node, two for each slot, so the rates of the two cases compare directly.
  state.SetItemsProcessed(state.iterations() * 2 * kSgUVAnimSlots);
}

void BM_UvApplyThroughRegistry(benchmark::State& state) {
  Scene& s = scene();
  QzpcEeFloatModeScope mode;
  // The signature must fit the wrapper: no result and two 32-bit guest addresses.
  set_apply(sgtest::fn(&wrapped_apply, "vii"));
  for (auto _ : state) func_004b9370(s.material);
  state.SetItemsProcessed(state.iterations() * 2 * kSgUVAnimSlots);
}

}  // namespace

BENCHMARK(BM_UvApplyInPlace);
BENCHMARK(BM_UvApplyThroughRegistry);
