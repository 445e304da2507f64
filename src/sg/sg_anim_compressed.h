// The compressed rotation-translation keyframe scheme (id 2): keyframes whose quaternion and
// translation are 16-bit compressed floats, the translation relative to an offset and a scale kept
// as the animation's custom data. Its node slot has the standard bone layout, so a hierarchy's
// matrix update reads it unchanged.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr int32_t kSgCompressedSchemeId = 2;
// Where the registration lays out its scheme record for the toolkit to copy.
constexpr GuestAddress kSgCompressedSchemeRecord = 0x95FE50;

// A keyframe (24 bytes in guest memory).
struct SgpCompressedKey {
  GuestAddress previous;  // the node's previous keyframe
  float time;
  uint16_t q[4];  // x, y, z, w
  uint16_t t[3];  // stored translation; offset + value x scale
  uint16_t pad;
};
static_assert(sizeof(SgpCompressedKey) == 24);

// The animation's custom data (24 bytes after its keyframes).
struct SgpCompressedCustom {
  float offset[3];
  float scale[3];
};
static_assert(sizeof(SgpCompressedCustom) == 24);

// The 16-bit compressed float: bit 15 sign, bits 11-14 exponent (bias 15), 11 mantissa bits.
float sg_anim_expand(uint16_t h);
uint16_t sg_anim_compress(float x);

// Spherical interpolation of q1 to q2 by t, with their cosine already made non-negative.
void qz_anim_slerp(float out[4], const float q1[4], const float q2[4], float cosine, float t);

// Registers the scheme with the animation toolkit (qzsg_func_00417470, sg/sg_engine.h).

// The scheme's callbacks (guest addresses of slots, keyframes, animations and streams). Apply and
// add are the standard bone scheme's: the slots share its layout.
void qzsg_func_00415ad0(GuestAddress matrix, GuestAddress frame);                           // apply
void qzsg_func_00417310(GuestAddress out, GuestAddress frame1, GuestAddress frame2);        // add
void qzsg_func_004165a0(GuestAddress out, GuestAddress frame1, GuestAddress frame2, float alpha);  // blend
void qzsg_func_00415bc0(GuestAddress out, GuestAddress key1, GuestAddress key2, float time,
                        GuestAddress custom);                                     // interpolate
void qzsg_func_00416e10(GuestAddress key, GuestAddress start);                    // multiply by reciprocal
GuestAddress qzsg_func_00416bc0(GuestAddress stream, GuestAddress animation);    // stream read
int32_t qzsg_func_00416cf0(GuestAddress animation, GuestAddress stream);         // stream write
int32_t qzsg_func_00416df0(GuestAddress animation);                              // stream size
