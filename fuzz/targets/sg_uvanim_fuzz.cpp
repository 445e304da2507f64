// UV animation's readers: the first byte picks the input (even: the body of a UV animation
// dictionary chunk 43, odd: a material's UV sub-chunk), the rest is that body in a memory
// stream. A read dictionary becomes current, each animation in it is set up on a stand-in
// material, applied and written back against its size, and the dictionary is destroyed; a read
// material is applied, written back against its size and destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_base.h"
#include "sg/sg_anim.h"
#include "sg/sg_math.h"
#include "sg/sg_matfx.h"
#include "sg/sg_uvanim.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr int32_t kDataOffset = 16;  // the UV data in the stand-in material (no effects record before it)

int used_custom() {
  static int n;
  n = 0;
  void (*count)(void*, void*) = [](void*, void*) { ++n; };
  qzsg_SgFreeListForAllUsed(qz_guest_ptr<SgFreeList>(qz_guest_read32(kSgUVAnimFreeListWord)), fn(count, "vpp"), nullptr);
  return n;
}

int32_t written_length(void* material) {
  auto* w = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamWrite, nullptr));
  if (!w) abort();
  qzsg_func_003d75b0(w, 0, material, kDataOffset, 48);
  SgMemory out{};
  qzsg_SgStreamClose(w, &out);
  if (out.start) sg_free_guest(out.start);
  return static_cast<int32_t>(out.length);
}

void check_material(GuestAddress m) {
  func_004b9370(m);
  const int32_t size = UVAnimSize(qz_g2h(m), kDataOffset, 48);
  // (A size of 0 writes no sub-chunk: the registry does not call the write.)
  if (size != 0 && written_length(qz_g2h(m)) != size) abort();
  qzsg_func_003d72a0(qz_g2h(m), kDataOffset, 48);
  const UVAnimMaterialData& e = *qz_guest_ptr<UVAnimMaterialData>(m + kDataOffset);
  if (e.matrix[0] || e.matrix[1] || qzsg_func_003d8150(m)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals || size < 1) return 0;
  QzpcEeFloatModeScope mode;
  qz_guest_write32(kSgMatrixEntriesPerBlock, 4);
  qz_guest_write32(kSgMatrixBlocksAtOnce, 1);
  if (!qzsg__sgMatrixOpen(globals, kMatrixOffset, kMathsGlobalsSize)) abort();
  // The executable's records the plug-in uses in place.
  *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimLinearScheme) = SgtAnimScheme{0x1C135, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  *qz_guest_ptr<SgtAnimScheme>(kSgUVAnimParametricScheme) = SgtAnimScheme{0x1D135, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  *qz_guest_ptr<SgtAnimDictKind>(kSgUVAnimDictKind) = SgtAnimDictKind{0, 0x135, 27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (GuestAddress v : {kSgUVAnimPivotA, kSgUVAnimPivotB}) *qz_guest_ptr<SgV3d>(v) = SgV3d{0.5f, 0.5f, 0};
  for (GuestAddress v : {kSgUVAnimApplyAxis, kSgUVAnimFromMatrixAxis}) *qz_guest_ptr<SgV3d>(v) = SgV3d{0, 0, 1};
  qz_guest_write32(kSgUVAnimEntriesPerBlock, 8);
  qz_guest_write32(kSgUVAnimBlocksAtOnce, 1);
  qz_guest_write32(kSgUVAnimFreeListWord, 0);
  qz_guest_write32(kSgUVAnimMaterialOffsetWord, kDataOffset);
  qz_guest_write32(kSgMatFXMaterialOffsetWord, 0);
  if (!UVAnimOpen(globals, 0, 0)) abort();
  const GuestAddress scratch = qz_h2g(arena_alloc(0x400, 0));
  qz_guest_write32(0x7CEB38, scratch + 0x400);
  qz_guest_write32(0x7CEB3C, scratch);
  const GuestAddress m = qz_h2g(arena_alloc(kDataOffset + 48, 0));
  std::memset(qz_g2h(m), 0, kDataOffset + 48);
  UVAnimConstructor(qz_g2h(m), kDataOffset, 48);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size), 0));
  if (!input) abort();
  std::memcpy(input, data + 1, size - 1);
  const SgMemory memory{qz_h2g(input), static_cast<uint32_t>(size - 1)};
  if (auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamMemory, kSgStreamRead, &memory))) {
    if (data[0] & 1) {
      if (qzsg_func_003d77f0(s, static_cast<int32_t>(size - 1), qz_g2h(m), kDataOffset, 48)) {
        uint64_t at = 0;
        if (sg_stream_tell(s, &at) && at != size - 1) abort();  // a read ends at its sub-chunk's end
      }
      check_material(m);
    } else if (const GuestAddress d = sg_anim_dict_read(kSgUVAnimDictKind, s)) {
      sg_anim_dict_make_current(kSgUVAnimDictKind, d);
      const SgSList& entries = *qz_guest_ptr<SgSList>(qz_guest_ptr<SgtAnimDictionary>(d)->entries);
      for (int32_t i = 0; i < entries.numElementsFilled && i < 8; ++i) {
        const GuestAddress a = qz_guest_read32(entries.entries + 4u * static_cast<uint32_t>(i));
        // The model code's set-up of an animation with its nodes; a refusal sets nothing.
        if (qzsg_func_003d5750(a) <= 64) qzsg_func_003d8070(m, a, i);
      }
      check_material(m);
      func_004b78b0(d);
    }
    qzsg_SgStreamClose(s, nullptr);
  }
  if (arena_live_with_hint(kSgAnimHint) != 0 || used_custom() != 0) abort();
  SgError e;
  qzsg_SgErrorGet(&e);
  UVAnimClose(globals, 0, 0);
  AnimClose(globals, 0, 0);
  qzsg__sgMatrixClose(globals, kMatrixOffset, kMathsGlobalsSize);
  qzsg__sgStreamModuleClose(globals, kStreamOffset, 4);
  qzsg__sgErrorClose(globals, kErrorOffset, 8);
  qzsg__sgMemoryClose();
  return 0;
}
