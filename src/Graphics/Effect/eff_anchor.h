// Screen anchors of the effect code: where a world point lands on the 640 x 448 effect screen
// through the main camera, whether it is visible, and how large a world size looks there; the main
// camera's direction and position; an axis-angle rotation basis; and the hooks that set the
// renderer's frame write mask and texture clamp override. Points pass in VF10.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The effect scratch vector in console data: the anchors store their input point there.
constexpr GuestAddress kEffScratchVector = 0x69C4D0;

// Camera-space depth of the world point in VF10; VF10 = (screen x, screen y, 0, 0).
float mdlEffectProjectAnchorDepth();
// 1 with VF10 = (screen x, screen y, 0, 0) when the point in VF10 is visible; else 0, VF10 kept.
int32_t mdlEffectAnchorOnScreen();
// The on-screen scale of `size` at the point in VF10 (0.0 outside the clip range, at most 1500.0);
// VF10 = (screen x, screen y, 0, 0).
float mdlEffectAnchorScreenScale(float size);
// The main camera's viewing direction and position (16 bytes each, w = 0).
void mdlEffectCopyCameraAt(float* out);
void mdlEffectCopyCameraPosition(float* out);
// VF28..VF30 = the rotation basis about the unit axis in VF10 by `angle` radians.
void mdlEffectAxisAngleBasisVU(float angle);
// The texture clamp override: set from a clamp register value, and cleared.
void mdlEffectEmitValuePacket(uint64_t clamp);
void mdlEffectEmitSlotPacket();
