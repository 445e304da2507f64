// Effect file images (.EPL): the input is instanced into a tree whose 32 kinds are stand-ins that
// allocate an instance on create and clone and free it on free; the tree runs two frames, is
// restarted, shared, and both trees are destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_tree.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {

constexpr GuestAddress kKindFns = 0x6E0000;
constexpr uint32_t kInstanceHint = 0x7E57;

GuestAddress make_instance(void*) { return qz_h2g(arena_alloc(16, kInstanceHint)); }
GuestAddress clone_instance(GuestAddress) { return qz_h2g(arena_alloc(16, kInstanceHint)); }
int32_t free_instance(GuestAddress i) {
  arena_free(qz_g2h(i));
  return 0;
}
int32_t nothing(GuestAddress) { return 0; }

void plant_kinds() {
  qz_fn_register_sig(kKindFns, reinterpret_cast<const void*>(&make_instance), "ip");
  qz_fn_register_sig(kKindFns + 0x10, reinterpret_cast<const void*>(&clone_instance), "ii");
  qz_fn_register_sig(kKindFns + 0x20, reinterpret_cast<const void*>(&free_instance), "ii");
  qz_fn_register_sig(kKindFns + 0x30, reinterpret_cast<const void*>(&nothing), "ii");
  for (uint32_t k = 0; k < kEffKindCount; ++k) {
    const GuestAddress row = kEffKindTable + kEffKindRowBytes * k;
    for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(row + 4 * s, 0);
    qz_guest_write32(row + 4 * kEffSlotCreate, kKindFns);
    qz_guest_write32(row + 4 * kEffSlotClone, kKindFns + 0x10);
    qz_guest_write32(row + 4 * kEffSlotFree, kKindFns + 0x20);
    for (uint32_t s : {kEffSlotAdvanceAndQueue, kEffSlotAdvance, kEffSlotQueue, kEffSlotShareResource, kEffSlotReset})
      qz_guest_write32(row + 4 * s, kKindFns + 0x30);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  plant_kinds();
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  const float unit[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  std::memcpy(qz_g2h(kEffDefaultScaleVector), unit, 16);

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  // A file names no node chain: the chain form is that of a running tree, not of a file's bytes.
  if (size >= 144) std::memset(input + 140, 0, 4);
  FUZZ_POISON(input + size, 1);
  const GuestAddress root = effTreeInstance(qz_h2g(input), static_cast<uint32_t>(size));
  if (root) {
    FUN_003257a0(root);
    FUN_003257a0(root);
    FUN_00325b80(root);
    const GuestAddress shared = FUN_00325920(root);
    if (shared) FUN_003257e0(shared);
    FUN_003257e0(root);
  }
  FUZZ_UNPOISON(input + size, 1);
  arena_free(input);
  if (arena_live_with_hint(kInstanceHint) != 0 || arena().live != 0 || arena().bad_frees != 0) abort();
  close_engine_base(false);
  return 0;
}
