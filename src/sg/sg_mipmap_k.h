// The mip-map K pass over a field's main world: for every texture of the current dictionary, the
// mean ratio of screen pixels to texels over the world's triangles that use it, stored as the
// texture's mip-map K through the driver's K write.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/collision/coll_bounds.h"
#include "sg/sg_world.h"

// The pass record is the collision module's texel-density record, whose sector and triangle
// measures the pass runs.
using SgMipKPass = TexelDensityContext;

constexpr uint32_t kSgWorldTexCoordBits = 0x04 | 0x80;
constexpr uint32_t kSgWorldNativeFlag = 0x01000000;

void func_004bcbf0(GuestAddress world, GuestAddress camera);
GuestAddress func_004bcb30(GuestAddress texture, SgMipKPass* pass);
GuestAddress func_004bcae0(GuestAddress sector, SgMipKPass* pass);
int32_t qzsg_func_003db480(const void* material, GuestAddress texture);
// The engine's own names of the pass and its per-texture, per-sector and per-triangle steps.
inline void qzsg_func_003db550(GuestAddress world, GuestAddress camera) { func_004bcbf0(world, camera); }
inline GuestAddress qzsg_func_003db490(GuestAddress texture, SgMipKPass* pass) { return func_004bcb30(texture, pass); }
inline GuestAddress qzsg_func_003db440(GuestAddress sector, SgMipKPass* pass) { return func_004bcae0(sector, pass); }
inline SgpWorldSector* qzsg_func_003db360(SgpWorldSector* sector, SgMipKPass* pass) {
  return func_004bca00(sector, pass);
}
inline int32_t qzsg_func_003db190(const float* uv, const float* pos, int32_t i0, int32_t i1, int32_t i2,
                                  SgMipKPass* pass) {
  return func_004bc830(uv, pos, i0, i1, i2, pass);
}
