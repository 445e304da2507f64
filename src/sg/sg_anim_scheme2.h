// The compressed bone keyframe scheme (id 2): rotation and translation keyframes in 16-bit
// compressed floats, the translation relative to an offset and a scale the animation carries as
// custom data; its node slots have the standard scheme's layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int32_t kSgAnimScheme2 = 2;
constexpr int32_t kSgAnimScheme2SlotSize = 36, kSgAnimScheme2KeySize = 24, kSgAnimScheme2CustomSize = 24;
// One keyframe in the stream: time, seven compressed values, the previous keyframe's offset.
constexpr uint32_t kSgAnimScheme2StreamKey = 22;

struct SgAnimKey2 {
  GuestAddress previous;
  float time;
  uint16_t q[4];  // x, y, z, w
  uint16_t t[3];
  uint16_t unused;
};
static_assert(sizeof(SgAnimKey2) == 24 && offsetof(SgAnimKey2, q) == 8 && offsetof(SgAnimKey2, t) == 16);

// Translation offset, then scale.
struct SgAnimKey2Custom {
  float offset[3];
  float scale[3];
};
static_assert(sizeof(SgAnimKey2Custom) == 24);

// A compressed value to a float and back (round half away at the kept precision, saturating).
float sg_anim_decompress(uint16_t h);
uint16_t sg_anim_compress(float x);
// The scheme's spherical blend of a and b by factor s, with their cosine d (d >= 0).
void qz_anim_slerp(float out[4], const float a[4], const float b[4], float s, float d);

// Registration and the eight callbacks.
int qzsg_func_00417470();
void qzsg_func_00415ad0(void* matrix, void* slot);
void qzsg_func_004165a0(void* out, void* slot1, void* slot2, float alpha);
void qzsg_func_00415bc0(void* out, void* key1, void* key2, float time, void* custom);
void qzsg_func_00417310(void* out, void* slot1, void* slot2);
void qzsg_func_00416e10(void* key, void* start);
void* qzsg_func_00416bc0(GuestAddress stream, void* animation);
int32_t qzsg_func_00416cf0(void* animation, GuestAddress stream);
int32_t qzsg_func_00416df0(void* animation);
