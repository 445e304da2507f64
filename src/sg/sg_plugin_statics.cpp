// Twister seeding, the spline point setter, the collision plug-in's free wrapper, the skin
// plug-in's open step and the immediate-3D globals word (see sg_plugin_statics.h).
#include "sg/sg_plugin_statics.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_memory.h"

GuestAddress qzsg__sgIm3DGlobals;

namespace {

// The word is cleared as soon as guest memory exists; the module's open stores the real address.
void clear_im3d_globals() { qzsg__sgIm3DGlobals = 0; }
const bool kIm3DHookRegistered = (qz_guest_on_init(clear_im3d_globals), true);

int32_t field(const void* record, uint32_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
  return v;
}

}  // namespace

void qzsg_SgpRandomSeedMT(uint32_t seed) {
  qz_guest_write32(kSgRandomMTPosition, 0);
  uint32_t x = seed | 1u;
  for (uint32_t i = 0; i < kSgRandomMTWords; ++i) {
    qz_guest_write32(kSgRandomMTState + 4 * i, x);
    x *= 69069u;
  }
}

void* qzsg_func_003bb4a0(void* spline, int32_t index, const float* point) {
  if (index < 0) {
    sg_error(kSgSplinePluginId, kSgErrBadParam);
    return nullptr;
  }
  const int32_t type = field(spline, kSgSplineType);
  if (type != 1 && type != 2) {
    sg_error(kSgSplinePluginId, 1);
    sg_error(kSgSplinePluginId, kSgErrBadParam);
    return nullptr;
  }
  if (index >= field(spline, kSgSplinePointCount) - type - 1) {
    sg_error(kSgSplinePluginId, kSgErrBadParam);
    return nullptr;
  }
  auto* points = static_cast<float*>(qz_g2h(static_cast<GuestAddress>(field(spline, kSgSplineUserPoints))));
  std::memcpy(points + 3 * index, point, 12);
  return qzsg_func_003b9a40(spline, points);
}
void* FUN_0048d370(void* spline, int32_t index, const float* point) { return qzsg_func_003bb4a0(spline, index, point); }
QZ_NATIVE(0x48D370, FUN_0048d370, "ppip");

// The engine's free function returns nothing in this system, so neither does its wrapper.
void qzsg_func_0038fb10(GuestAddress block) { sg_free_guest(block); }

void* qzsg_func_003b7860(void* instance, int32_t, int32_t) {
  const uint32_t opens = qz_guest_read32(kSgSkinOpenCount);
  if (opens == 0) {
    void* list = qzsg_SgFreeListCreateAndPreallocateSpace(
        72, static_cast<int32_t>(qz_guest_read32(kSgSkinEntriesPerBlock)), 4,
        static_cast<int32_t>(qz_guest_read32(kSgSkinBlocksAtOnce)), qz_g2h(kSgSkinFreeListRecord), kSgSkinHint);
    // A failed free list or scratch allocation fails the open instead of being written through.
    if (!list) return nullptr;
    const GuestAddress block = sg_malloc_guest(kSgSkinScratchSize, kSgSkinHint);
    if (!block) {
      qzsg_SgFreeListDestroy(static_cast<SgFreeList*>(list));
      return nullptr;
    }
    std::memset(qz_g2h(block), 0, kSgSkinScratchSize);
    qz_guest_write32(kSgSkinFreeList, qz_h2g(list));
    qz_guest_write32(kSgSkinPaletteBlock, block);
    qz_guest_write32(kSgSkinPalette, (block + 15u) & ~15u);
  }
  qz_guest_write32(kSgSkinOpenCount, opens + 1);
  return instance;
}
