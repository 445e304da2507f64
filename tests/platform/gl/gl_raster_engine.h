// The engine over the GL device's raster functions, for the GL tests that make rasters through
// the engine (texture chunks, dictionaries, authored rasters, glyphs).
#pragma once
#include <cstdint>

#include "platform/gl/raster_table.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_image.h"
#include "sg_object_modules.h"

// An engine standard-function slot set to a GL device function.
inline void gl_standard_slot(uint32_t s, int (*f)(void*, void*, int32_t)) {
  qz_guest_write32(kSgStandardFunctions + 4 * s, sgtest::fn(f, "ippi"));
}
// The engine's base and object modules opened over the GL device's raster records (create,
// destroy, lock and unlock in slots 4, 5, 15 and 16); false when the modules do not open.
inline bool open_gl_raster_engine() {
  sgtest::open_engine_base(true);
  if (!sgtest::open_object_modules(true, false)) return false;
  gl_standard_slot(4, func_004db350);
  gl_standard_slot(5, func_004dd2e0);
  gl_standard_slot(15, func_004de0a0);
  gl_standard_slot(16, func_004dece0);
  return true;
}
