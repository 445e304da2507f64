// The engine over the GL device's raster functions, for the GL tests that make rasters through
// the engine (texture chunks, dictionaries, authored rasters, glyphs).
#pragma once
#include <cstdint>
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "platform/gl/gs_render_state.h"
#include "platform/gl/im2d.h"
#include "platform/gl/raster_table.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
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

// The engine for 2D drawing on GL: the raster engine, the texture slots 23 and 24, the renderer's
// 2D primitive and render-state words, and a main camera with near clip 1 at screen z 0.
inline bool open_gl_2d_engine() {
  if (!open_gl_raster_engine()) return false;
  gl_standard_slot(23, func_004def10);
  gl_standard_slot(24, func_004defd0);
  kwln::set_word(kwln::kSgIm2DRenderPrimitiveWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004edba0), "iipi"));
  kwln::set_word(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
  // A whole camera record, zeroed: the arena's next block must not lie inside it.
  const GuestAddress cam = qz_h2g(sgtest::arena_alloc(sizeof(SgCamera), 0));
  std::memset(qz_g2h(cam), 0, sizeof(SgCamera));
  const float near_clip = 1.0f, near_z = 0.0f;
  std::memcpy(qz_g2h(cam + kSgCameraNearClip), &near_clip, 4);
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &near_z, 4);
  qz_guest_write32(kwln::kMainCamera, cam);
  return true;
}
