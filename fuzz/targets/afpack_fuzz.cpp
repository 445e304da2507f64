// After-image resources (the AfPackImage block of a model file): the input is bound into a pack
// on the real engine objects with a zeroed owner model that animates, refreshed, updated and
// drawn for three frames and released. Reads stay within the input; nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

// Helpers 0 to 3 exist and move a little each call; others do not.
int32_t helper(uint32_t, uint16_t id, SgMatrix* out) {
  static float t = 0.0f;
  if (id > 3) return 0;
  t = qzpc_ee_add(t, 0.25f);
  out->pos = SgV3d{t, float(id), t * 0.5f};
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClumpFuzzEngine engine(size);
  if (!engine.globals) return 0;
  QzpcEeFloatModeScope mode;
  AfPackUseHelperLookup(helper);
  datSetFlag(kAfPackOffFlag, 0);
  qz_guest_write32(kAfPackFirst, 0);
  qz_guest_write32(kAfPackLast, 0);
  qz_guest_write32(kAfPackTexture, 0);
  auto* owner = static_cast<MdlModel*>(arena_alloc(sizeof(MdlModel), 0));
  auto* input = static_cast<uint8_t*>(arena_alloc(static_cast<uint32_t>(size) + 1, 0));
  if (!owner || !input) abort();
  std::memset(owner, 0, sizeof(MdlModel));
  owner->matrix.right.x = owner->matrix.up.y = owner->matrix.at.z = 1.0f;
  owner->slots[0].speed = 1.0f;
  if (size) std::memcpy(input, data, size);
  FUZZ_POISON(input + size, 1);
  void* pack = AfPackCreateSized(input, static_cast<uint32_t>(size), qz_h2g(owner));
  FUZZ_UNPOISON(input + size, 1);
  for (int frame = 0; frame < 3 && pack; ++frame) {
    AfPackRefreshEndpoints(pack);
    AfPackSetColor(pack, 0xFF8040C0u + uint32_t(frame));
    AfPackMarkDirty(pack);
    AfPackUpdateAfterEffectRenderTask(nullptr);
  }
  AfPackRelease(pack);
  AfPackReleaseByOwner(qz_h2g(owner));
  if (qz_guest_read32(kAfPackFirst) != 0 || qz_guest_read32(kAfPackLast) != 0) abort();
  AfPackUseHelperLookup(nullptr);
  arena_free(input);
  arena_free(owner);
  engine.finish(true);
  return 0;
}
