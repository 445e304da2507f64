// Flash variant 9, the textured strip: camera-facing strips of three segments standing on a ring
// in the flash's local XZ plane, leaning outward by a tilt, on the ring life cycle of the box
// variants; with its developer tuning hook on the second pad port and its debug text lines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_flash_box.h"

constexpr GuestAddress kFlashStripIndices = 0x69C730;   // 18 s16: six triangles of a strip
constexpr GuestAddress kFlashDebugTextSwitch = 0x7CCA3C; // s32, 0: write the debug lines
constexpr GuestAddress kFlashDebugTextPos = 0x7CCA40;   // 2 x f32, x then y
constexpr GuestAddress kFlashTuningTask = 0x7CE548;     // the open colour-box task, 0: none
constexpr uint16_t kFlashStripTexture = 18;             // effect texture without a resource
constexpr int32_t kFlashStripVertices = 8, kFlashStripTriangles = 6;
constexpr uint32_t kFlashStripFlags = 76;               // pre-lit, textured, material colour

struct FlashStripParams {
  FlashRingParams ring;
  uint8_t pad88[8];
  FlashRandPair width, lengthStart, lengthEnd, radiusStart, radiusEnd, tiltStart, tiltEnd, angularSpeed;
  float angularAccel;
  float top;
  float bottom;
  uint32_t colour[4];  // tip, top, bottom, base rows; RGBA
  uint8_t pad188[8];
  uint8_t bgMode;      // non-zero: every strip takes the whole texture width
  uint8_t pad197[3];
};
static_assert(sizeof(FlashStripParams) == 200 && offsetof(FlashStripParams, width) == 96 &&
              offsetof(FlashStripParams, angularSpeed) == 152 && offsetof(FlashStripParams, angularAccel) == 160 &&
              offsetof(FlashStripParams, top) == 164 && offsetof(FlashStripParams, colour) == 172 &&
              offsetof(FlashStripParams, bgMode) == 196);

struct FlashStripElement {
  int32_t age;
  float startAngle;
  float angularSpeed;
  float length, lengthStep;
  float radius, radiusStep;
  float tilt, tiltStep;
  float width;
};
static_assert(sizeof(FlashStripElement) == 40);

// Row 9.
int32_t FlashTexturedStripResetGeometry(FlashQuadInstance* record);
void* FlashTexturedStripCreateBlock(const FlashStripParams* params, void* resource);
int32_t FlashTexturedStripFreeBlock(EffFlashBlock* block);
void* FlashTexturedStripCloneBlock(GuestAddress source);
int32_t FlashTexturedStripEmitQuads(FlashQuadInstance* record);
int32_t FlashTexturedStripQueueDraw(FlashQuadInstance* record);
void FlashTexturedStripInitQuadUvs(EffFlashBlock* block, const FlashStripParams* params);
