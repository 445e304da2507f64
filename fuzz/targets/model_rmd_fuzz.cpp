// The model file reader: the input is a whole .RMD file, loaded synchronously from memory into a
// fresh model (stand-in engine readers give an empty clump and no dictionaries or animations;
// effect trees are stand-ins), set up, then destroyed. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_manager.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_clump.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {
void* tree_stand_in(const void*) { return arena_alloc(16, 0); }
void* tree_share(void*) { return arena_alloc(16, 0); }
void tree_free(void* t) { arena_free(t); }
void tree_nothing(void*) {}
int32_t no_helper(GuestAddress, uint16_t, SgMatrix*) { return 0; }
// An empty clump: its atomic list is an empty ring.
void* clump_read(void*) {
  auto* c = static_cast<uint8_t*>(arena_alloc(sizeof(SgpClump), 0));
  if (!c) return nullptr;
  std::memset(c, 0, sizeof(SgpClump));
  const GuestAddress head = qz_h2g(c) + offsetof(SgpClump, atomics);
  qz_guest_write32(head, head);
  qz_guest_write32(head + 4, head);
  return c;
}
int clump_free(SgpClump* c) {
  arena_free(c);
  return 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  mdlClearListTails();
  MdlCalls saved = mdl_calls();
  MdlCalls& c = mdl_calls();
  c.tree_create = tree_stand_in;
  c.tree_share = tree_share;
  c.tree_destroy = tree_free;
  c.tree_step = tree_nothing;
  c.helper_matrix = no_helper;
  c.clump_read = clump_read;
  c.clump_destroy = clump_free;
  c.texdict_read = [](void*) -> void* { return nullptr; };
  c.anim_read = [](GuestAddress) -> GuestAddress { return 0; };
  c.pi_texdict_read = [](GuestAddress) -> GuestAddress { return 0; };
  c.uv_dict_read = [](GuestAddress, GuestAddress) -> GuestAddress { return 0; };
  c.texture_list_destroy = [](GuestAddress) {};
  c.update_objects = [](GuestAddress, GuestAddress) {};
  c.buckets_create = [](GuestAddress) -> GuestAddress { return 0; };
  c.pack_release_by_owner = [](GuestAddress) {};
  c.anim_set = [](void*, int32_t, int32_t, int32_t, int32_t) {};

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  FUZZ_POISON(input + size, 1);
  const GuestAddress m = mdlCreateFromRmdMemory(kMdlTypeWeapon, 1, qz_h2g(input), static_cast<uint32_t>(size),
                                                kMdlCreateSync);
  if (!m || !(mdl_at(m)->flags & kMdlFlagReady)) abort();  // a synchronous load is ready at once
  const GuestAddress copy = mdlClone(m);
  mdlDestroy(qz_g2h(m));
  mdlDestroy(qz_g2h(copy));
  FUZZ_UNPOISON(input + size, 1);
  arena_free(input);
  if (arena_live_with_hint(kMdlHint) != 0) abort();
  mdl_calls() = saved;
  close_engine_base(true);
  return 0;
}
