// Flash variants 7 (box) and 8 (aged box): rings of short-lived elements in the flash's local XZ
// plane, untextured five-vertex blades that turn about the ring or textured quads that fly out
// from it, with the element life cycle (spawn budget, pre-warm, fades, repeat or once) that the
// ring variants share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_flash.h"

// Console data of the two variants.
constexpr GuestAddress kFlashBoxIndices = kFlashRotatingIndices;  // 9 s16: three triangles of a blade
constexpr GuestAddress kFlashAgedBoxIndices = kFlashQuadIndices;    // 6 s16: two triangles of a quad
constexpr GuestAddress kFlashAngleRange = kFlashFullTurn;          // f32 Q
constexpr uint16_t kFlashAgedBoxTexture = 19;           // effect texture without a resource

// A randomised parameter: base x ((1 - spread) + spread x u).
struct FlashRandPair {
  float base;
  float spread;
};

// The element life parameters of the ring variants, after the common head.
struct FlashRingParams {
  EffFlashParams head;
  uint8_t pad60[8];
  float fadeIn;
  float fadeOut;
  uint32_t life;  // frames; 0: the emit does nothing
  int32_t spawnPerFrame;
  uint8_t repeat;
  uint8_t prewarm;
  uint8_t depthTest;
  uint8_t pad87;
};
static_assert(sizeof(FlashRingParams) == 88 && offsetof(FlashRingParams, fadeIn) == 68 &&
              offsetof(FlashRingParams, life) == 76 && offsetof(FlashRingParams, repeat) == 84 &&
              offsetof(FlashRingParams, depthTest) == kFlashDepthTestAt);

struct FlashBoxParams {
  FlashRingParams ring;
  uint32_t colorA;  // base, RGB used
  uint32_t colorB;  // tip, RGB used
  float baseHalfWidth;
  float tipHalfWidth;
  float widthSpread;
  FlashRandPair heightStart, heightEnd, radiusStart, radiusEnd, tiltStart, tiltEnd, angularSpeed;
  float angularAccel;
};
static_assert(sizeof(FlashBoxParams) == 168 && offsetof(FlashBoxParams, heightStart) == 108 &&
              offsetof(FlashBoxParams, angularSpeed) == 156 && offsetof(FlashBoxParams, angularAccel) == 164);

struct FlashAgedBoxParams {
  FlashRingParams ring;
  uint32_t colorA;  // bottom, RGBA
  uint32_t colorB;  // top, RGBA
  FlashRandPair halfWidth, halfHeight, radiusStart, radiusEnd, tilt, speed;
  float accel;  // negative: decelerate and stop
  uint8_t reverse;
  uint8_t pad149[3];
};
static_assert(sizeof(FlashAgedBoxParams) == 152 && offsetof(FlashAgedBoxParams, halfHeight) == 104 &&
              offsetof(FlashAgedBoxParams, tilt) == 128 && offsetof(FlashAgedBoxParams, accel) == 144 &&
              offsetof(FlashAgedBoxParams, reverse) == 148);

struct FlashBoxElement {
  int32_t age;
  float startAngle;
  float angularSpeed;
  float height, heightStep;
  float radius, radiusStep;
  float tilt, tiltStep;
  float baseHalfWidth;
  float tipHalfWidth;
};
static_assert(sizeof(FlashBoxElement) == 44);

struct FlashAgedBoxElement {
  int32_t counter;
  float speed;
  float angle;
  float halfHeight;
  float radius, radiusStep;
  float tilt;
  float halfWidth;
};
static_assert(sizeof(FlashAgedBoxElement) == 32);

// Row 7.
int32_t FlashBoxResetGeometry(FlashQuadInstance* record);
void* FlashBoxCreateBlock(const FlashBoxParams* params, void* resource);
int32_t FlashBoxFreeBlock(EffFlashBlock* block);
int32_t FlashBoxEmitQuads(FlashQuadInstance* record);
int32_t FlashBoxQueueDraw(FlashQuadInstance* record);
// Row 8.
int32_t FlashAgedBoxResetGeometry(FlashQuadInstance* record);
void* FlashAgedBoxCreateBlock(const FlashAgedBoxParams* params, void* resource);
int32_t FlashAgedBoxFreeBlock(EffFlashBlock* block);
void* FlashAgedBoxCloneBlock(GuestAddress source);
int32_t FlashAgedBoxEmitQuads(FlashQuadInstance* record);
int32_t FlashAgedBoxQueueDraw(FlashQuadInstance* record);
void FlashAgedBoxInitQuadUvs(EffFlashBlock* block, const FlashAgedBoxParams* params);

// The life cycle the ring variants share.
namespace flashring {

// A randomised parameter for one fresh effect random float.
float randomised(const FlashRandPair& pair);
// (end - start) / life.
float per_frame(float start, float end, uint32_t life);
// The fade factor at time t with the truncated fade frames fi and fo.
float fade(int32_t t, int32_t fi, int32_t fo, uint32_t life);
// channel = trunc(colour channel / 255 x u x a x 255).
uint8_t lit_channel(uint32_t colour, int i, float u, float a);
// An element block of `count` elements of `element_bytes` with a geometry block of the variant's
// counts, index table and flags; null (nothing left behind) when the count is refused or an
// allocation fails.
EffFlashBlock* create_block(int32_t count, uint32_t element_bytes, int32_t triangles, int32_t vertices,
                            GuestAddress indices, uint32_t flags);
// The same elements around a copy of the source block's geometry block (sharing its texture).
EffFlashBlock* clone_block(const EffFlashBlock* source, int32_t count, uint32_t element_bytes);
void free_block(EffFlashBlock* block);
// Clears every vertex position and marks every element free.
void reset(EffFlashBlock* block, int32_t count, uint32_t element_bytes);

}  // namespace flashring
