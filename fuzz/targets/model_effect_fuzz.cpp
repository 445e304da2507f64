// The model file's effect-data chunks: the input is a run of chunk payloads read one after the
// other into one effect list, as the model reader does (a refused chunk ends the run). The list
// is then copied, instanced with stand-in trees, posed and released, and copied again while memory
// runs out. Nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Model/mdl_calls.h"
#include "Graphics/Model/mdl_effect_list.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg_test_arena.h"

using namespace sgtest;

namespace {
void* tree_stand_in(const void*) { return arena_alloc(16, 0); }
void* tree_share(void*) { return arena_alloc(16, 0); }
void tree_free(void* t) { arena_free(t); }
void tree_nothing(void*) {}
void tree_pose(void*, const SgMatrix*) {}
int32_t no_helper(GuestAddress, uint16_t, SgMatrix*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* globals = fuzz_engine_start(size, true);
  if (!globals) return 0;
  QzpcEeFloatModeScope mode;
  MdlCalls& calls = mdl_calls();
  calls.tree_create = tree_stand_in;
  calls.tree_share = tree_share;
  calls.tree_destroy = tree_free;
  calls.tree_step = tree_nothing;
  calls.tree_pose = tree_pose;
  calls.helper_matrix = no_helper;

  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!input) abort();
  if (size) std::memcpy(input, data, size);
  FUZZ_POISON(input + size, 1);
  const GuestAddress image = qz_h2g(input);
  const GuestAddress list = mdlEffectListCreate();
  bool reported = false;
  uint32_t at = 0;
  // A chunk can hold up to 0xFFFF helper ids; cap the run so one input stays fast.
  for (int chunks = 0; chunks < 8 && at < size; ++chunks) {
    const uint8_t* p = input + at;
    uint16_t first = 0, last = 0;
    if (size - at >= 4) {
      std::memcpy(&first, p, 2);
      std::memcpy(&last, p + 2, 2);
      if (last > first && last - first > 256) break;
    }
    const uint32_t used = mdl_read_effect_data(list, image + at, static_cast<uint32_t>(size) - at, &reported);
    if (used == 0) break;
    at += used;
  }
  const GuestAddress copy = mdlEffectListCopy(list);
  mdlEffectListRefreshHandles(copy);
  const GuestAddress model = qz_h2g(arena_alloc(sizeof(MdlModel), 0));
  std::memset(qz_g2h(model), 0, sizeof(MdlModel));
  mdlEffectListUpdatePoses(copy, model);
  mdlEffectListDestroy(copy);
  // A copy made while memory runs out after a few allocations (as many as the input's length
  // modulo 8) holds what was made before and frees all of it.
  arena().fail_after = int64_t(size % 8);
  const GuestAddress partial = mdlEffectListCopy(list);
  arena().fail_after = -1;
  if (partial) mdlEffectListDestroy(partial);
  mdlEffectListDestroy(list);
  arena_free(qz_g2h(model));
  FUZZ_UNPOISON(input + size, 1);
  arena_free(input);
  if (arena_live_with_hint(kMdlHint) != 0) abort();
  close_engine_base(true);
  return 0;
}
