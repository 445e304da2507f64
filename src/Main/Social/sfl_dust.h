// Card table dust: 128 soft motes held in a cube in front of the camera, drawn as one particle
// tank. The record (SflEffWork) lives at the end of the ground's work record; the ground's
// entries (func_00249680 and the rest) are declared in sfl_ground.h.
#pragma once
#include <cstdint>

#include "Main/Social/sfl_ground.h"

struct SgMatrix;
struct SgV3d;
struct SgpAtomic;
struct SgpPTankRecord;

// What the dust calls of the engine; tests put recording stand-ins here.
struct SflDustCalls {
  SgpAtomic* (*tank_create)(int32_t max, uint32_t flags, uint32_t platform);  // particle-tank create
  int32_t (*tank_lock)(SgpAtomic* atomic, void* lock, uint32_t component, uint32_t lock_flags);
  void (*tank_unlock)(SgpAtomic* atomic);
  int (*atomic_destroy)(SgpAtomic* atomic);
  SgpPTankRecord* (*tank_record)(const SgpAtomic* atomic);  // the tank's settings
  void (*set_frame)(SgpAtomic* atomic, void* frame);
  void* (*frame_create)();
  int (*frame_destroy)(void* frame);
  void (*frame_translate)(void* frame, const SgV3d* v, int32_t combine);
  GuestAddress (*effect_texture)(uint16_t index);  // mdlEffectGetTexture
  void (*material_texture)(SgpAtomic* atomic, GuestAddress texture);  // the first material's texture
  uint32_t (*random)();                                               // SgpRandom
  const SgMatrix* (*camera_ltm)();  // the main camera frame's world matrix (null without a camera)
  SgMatrix* (*matrix_create)();
  void (*matrix_destroy)(SgMatrix* m);
  SgMatrix* (*matrix_invert)(SgMatrix* out, const SgMatrix* in);
  SgV3d* (*transform_point)(SgV3d* out, const SgV3d* in, const SgMatrix* m);
  void (*render_state)(uint32_t state, uint32_t value);
  void (*render)(SgpAtomic* atomic);  // the atomic's render callback
};
void sflDustUseCalls(const SflDustCalls* calls);  // null: the engine's own
