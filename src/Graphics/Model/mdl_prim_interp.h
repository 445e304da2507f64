// The game's keyframe interpolation scheme: keyframes with rotation, translation, scale and layer
// weight, registered with the engine's animation toolkit at renderer start-up.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr uint32_t kMdlPrimSchemeId = 0x44A07195;
constexpr uint32_t kMdlPrimKeySize = 52;
// The scheme's registration record (48 bytes), a word of this module's own.
constexpr GuestAddress kMdlPrimSchemeRecord = 0x95FEC0;

// A keyframe, and an interpolated frame.
struct MdlPrimKey {
  GuestAddress previous;  // previous keyframe of the same node
  float time;
  float q[4];  // x, y, z, w
  float t[3];
  float s[3];
  float weight;  // layer weight
};
static_assert(sizeof(MdlPrimKey) == kMdlPrimKeySize && offsetof(MdlPrimKey, q) == 8 && offsetof(MdlPrimKey, t) == 24 &&
              offsetof(MdlPrimKey, s) == 36 && offsetof(MdlPrimKey, weight) == 48);

void PrimInterpToMatrix(GuestAddress matrix, GuestAddress frame);
void PrimInterpSlerp(GuestAddress out, GuestAddress a, GuestAddress b, float alpha);
void PrimInterpByTime(GuestAddress out, GuestAddress a, GuestAddress b, float time);
void PrimInterpCompose(GuestAddress out, GuestAddress a, GuestAddress b);
void PrimInterpDelta(GuestAddress frame, GuestAddress start);
int32_t PrimSerializeEntries(GuestAddress animation, GuestAddress stream);
// The animation, or 0 when a read fails or a keyframe's link is not an earlier keyframe.
GuestAddress PrimDeserializeEntries(GuestAddress stream, GuestAddress animation);
int32_t LAB_0035a850(GuestAddress animation);  // stream size
