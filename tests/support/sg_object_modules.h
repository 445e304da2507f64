// The engine's raster, texture (with its dictionaries) and material modules opened for tests and
// fuzz targets over the engine base of sg_test_arena.h, at fixed data offsets, with their
// registries holding only the base records; every standard function answers success unless the
// caller puts its own fake in a slot afterwards.
#pragma once
#include <cstdint>

#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_material.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace sgtest {

constexpr int32_t kRasterOffset = 0x300, kTextureOffset = 0x380, kMaterialOffset = 0x3C0;

inline int32_t device_accepts(void*, void*, int32_t) { return 1; }

// Opens the raster module, and with `textures` the texture module, and with `materials` the
// material module; false when one cannot be opened.
inline bool open_object_modules(bool textures, bool materials) {
  for (uint32_t s = 0; s < kSgStandardFunctionCount; ++s)
    qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&device_accepts, "ippi"));
  *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgMaterialRegistry) = SgPluginRegistry{28, 28, 0, 0, 0, 0};
  qzsg_SgRasterSetFreeListCreateParams(8, 1);
  qzsg_SgTextureSetFreeListCreateParams(8, 1);
  qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
  qzsg_SgpMaterialSetFreeListCreateParams(8, 1);
  void* globals = qz_g2h(kSgEngineGlobals);
  if (!qzsg__sgRasterOpen(globals, kRasterOffset, 100)) return false;
  if (textures && !qzsg__sgTextureOpen(globals, kTextureOffset, 52)) return false;
  return !materials || qzsg__sgpMaterialOpen(globals, kMaterialOffset, 4);
}

inline void close_object_modules(bool textures, bool materials) {
  void* globals = qz_g2h(kSgEngineGlobals);
  if (materials) qzsg__sgpMaterialClose(globals, kMaterialOffset, 4);
  if (textures) qzsg__sgTextureClose(globals, kTextureOffset, 52);
  qzsg__sgRasterClose(globals, kRasterOffset, 100);
}

}  // namespace sgtest
