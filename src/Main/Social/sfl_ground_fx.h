// Card table ground's light rings and sparkles: the six ring-strip pairs of the intro and the 48
// sparkles drifting across the screen, both held in the ground's work record (sfl_ground.h,
// where the ground's entries are declared).
#pragma once
#include <cstdint>

#include "Main/Social/sfl_ground.h"

struct SgRaster;

// Places a ring pair: centre, direction and scale pair.
void func_0023c520(SflGroundRingPair* pair, const BpPoint* centre, const BpPoint* direction, float sx, float sy);
void func_0023c850(SflGroundRingPair* pair, const uint8_t* rgba);  // colours both quads

// What the rings and sparkles call of their neighbours; tests put recording stand-ins here.
struct SflGroundFxCalls {
  SgRaster* (*ground_raster)(int32_t n);                // sflResGetGroundRaster
  void (*quad_uv)(BpQuad* quad, const float* uvdudv);  // func_0021eb80
  void (*quad_corners)(BpQuad* quad, const BpPoint* corners);  // bpTexSetQuadCorners
  void (*quad_along)(BpQuad* quad, const BpPoint* centre, const BpPoint* direction, const BpPoint* size);  // func_0021e170
  void (*quad_color)(BpQuad* quad, const uint8_t* rgba);
  void (*render_state)(uint32_t state, uint32_t value);
  int (*gs_state)(int32_t state, uint32_t value);  // SgpGsRenderStateSet
  void (*triangle)(SgIm2DVertex* vertices, int32_t count, int32_t i1, int32_t i2, int32_t i3);
  void* (*main_camera)();  // kwlnGetMainCamera
  float (*near_z)();       // the engine's near screen depth
  uint32_t (*random)();    // SgpRandom
  SgRaster* (*effect_raster)(int32_t n);                     // sflResGetEffectRaster
  void (*quad_rect)(BpQuad* quad, const BpRect* rect);       // bpTexSetQuadRect
};
void sflGroundFxUseCalls(const SflGroundFxCalls* calls);  // null: the neighbours' own
const SflGroundFxCalls& sflGroundFxOwnCalls();             // the neighbours' own
