// Effect file images (.EPL): the input is instanced into a tree whose 32 kinds are stand-ins that
// allocate an instance on create and clone and free it on free; the tree runs two frames, is
// restarted, shared, and both trees are destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../effect_file_run.h"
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
  effect_file_run::plant_tree_words();
  effect_file_run::run(data, size);
  if (arena_live_with_hint(kInstanceHint) != 0 || arena().live != 0 || arena().bad_frees != 0) abort();
  close_engine_base(false);
  return 0;
}
