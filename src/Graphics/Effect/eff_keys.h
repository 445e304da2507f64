// Keyed tracks of effect data: colour, alpha and scalar tracks over a lifetime (a start key, an end
// key and up to two middle keys at fractions of the duration), the per-particle sampling every
// emitter shape calls each tick, the Catmull-Rom point of particle trails and the rotation matrix
// to quaternion conversion. Vector results are left in VF10.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Track modes: 0 two keys, 1 three keys, 2 four keys, anything else the start key throughout.
struct EffColorKeys {
  uint8_t mode;
  uint8_t pad[3];
  uint32_t startColor;
  uint32_t endColor;
  uint32_t midColor1;
  float midTime1;
  uint32_t midColor2;
  float midTime2;
};
static_assert(sizeof(EffColorKeys) == 28 && offsetof(EffColorKeys, midTime2) == 24);

struct EffAlphaEnvelope {
  uint32_t alpha;
  uint32_t ownerWord;  // not read by the sampler (the particle emitter's queue slot)
  float fadeInEnd;
  float fadeOutStart;
};
static_assert(sizeof(EffAlphaEnvelope) == 16);

struct EffScalarKeys {
  uint8_t mode;
  uint8_t pad[3];
  float startValue;
  float endValue;
  uint32_t ownerWord12;  // not read by the sampler
  uint32_t ownerWord16;  // not read by the sampler (the angle track's spin mode byte)
  float midValue1;
  float midTime1;
  float midValue2;
  float midTime2;
};
static_assert(sizeof(EffScalarKeys) == 36 && offsetof(EffScalarKeys, midValue1) == 20);

// The colour-byte scale, slightly above 1/255: its bits and its value.
constexpr uint32_t kEffColorScaleBits = 0x3B808081;
constexpr float kEffColorScale = 0x1.010102p-8f;
static_assert(std::bit_cast<uint32_t>(kEffColorScale) == kEffColorScaleBits);

// Offsets in the emitter parameters of the tracks the particle sampler reads.
constexpr uint32_t kEffParamsColorKeys = 0x2C;
constexpr uint32_t kEffParamsAlpha = 0x50;
constexpr uint32_t kEffParamsSizeKeys = 0x60;
constexpr uint32_t kEffParamsAngleKeys = 0x8C;
constexpr uint32_t kEffParamsSpinMode = 0x9C;
constexpr uint32_t kEffParamsLifetime = 0xB8;

float mdlEffectSampleScalarKeys(const EffScalarKeys* keys, int32_t frame, int32_t duration);
// alpha << 24 | blue << 16 | green << 8 | red.
uint32_t mdlEffectSamplePackedColor(const EffColorKeys* keys, const EffAlphaEnvelope* envelope, int32_t frame,
                                    int32_t duration);
// Writes the point's colour, size and angle for its age; `previous` is the point's position before
// this tick's move (16 bytes).
void mdlEffectSampleKeyState(GuestAddress point, const void* params, int32_t age, GuestAddress previous);
// VF10 = the curve point between C1 (t = 0) and C2 (t = 1) of four consecutive 16-byte vectors.
void mdlEffectCatmullRomVU(const float* control_points, float t);
// VF10 = the quaternion of a row-vector rotation matrix (three 16-byte rows), in the effect code's
// convention (it stands for the inverse rotation).
void effMiscMatrixToQuatVU(const float* matrix);
