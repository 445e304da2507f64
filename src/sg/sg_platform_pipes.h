// The platform material, atomic and world-sector pipelines: the registry's pipelines 0x1001,
// 0x1002 and 0x1003 recorded in the platform pipeline words and made the current defaults.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"

// The engine's render-state setter: the device function in the engine word below, (state, value).
constexpr GuestAddress kSgRenderStateSetterWord = 0x960090;
constexpr uint32_t kSgStateTextureRaster = 1, kSgStateTextureAddress = 2, kSgStateTextureFilter = 9;
inline void sg_render_state_set(uint32_t state, uint32_t value) {
  if (const GuestAddress set = qz_guest_read32(kSgRenderStateSetterWord))
    qz_fn_call_target<int(uint32_t, uint32_t)>(set, qz_fn_sig_parse("iii"))(state, value);
}

// Creates: look the id up, store it as the platform pipeline and install it; 1, always (a missing
// pipeline leaves the default 0 and records the default-pipeline creation error).
int32_t func_004a5210();  // material, 0x1001
int32_t func_004a5330();  // atomic, 0x1002
int32_t func_004a52a0();  // world sector, 0x1003
// Destroys: the kind's platform pipeline becomes the current default again; the pipeline now current.
GuestAddress func_004a5200();  // material
GuestAddress func_004a5320();  // atomic
GuestAddress func_004a5290();  // world sector
// The world plug-in's further node body: 0 for an object whose first word is 0; else the object's
// word 1 goes to its word 6 and, unless bit 0 of its word 3 is set, the texture raster state to none.
int32_t func_0049c7a0(void* node, void* params);
