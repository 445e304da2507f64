// The flash-quad kind (kind 10): its instance record and the rows of its variant table. Variants 1
// to 6 (rotating, radial, evolving radial, directional, textured and centred-strip flashes) share
// one parameter block head, one per-instance block of slot records behind a four-word header, one
// geometry holding every slot's piece, and one slot life cycle (wait, start, live, fade, die,
// respawn).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kFlashQuadKind = 10;
constexpr GuestAddress kFlashVariantTable = 0x69C850;
constexpr uint32_t kFlashVariantRowBytes = 28;
constexpr uint32_t kFlashVariantRows = 10;
constexpr EffVariantTable kFlashVariants{kFlashVariantTable, kFlashVariantRows, true};

// Console data the variants read.
constexpr GuestAddress kFlashRotatingIndices = 0x69BD60;  // 3 triangles x 3 s16
constexpr GuestAddress kFlashRadialIndices = 0x69BD80;    // 12 triangles x 3 s16
constexpr GuestAddress kFlashQuadIndices = 0x69BDC8;      // 2 triangles x 3 s16
constexpr GuestAddress kFlashTable1 = 0x69C6F0;           // T1..T4: 6 x f32 each
constexpr GuestAddress kFlashTable2 = 0x69C6B0;
constexpr GuestAddress kFlashTable3 = 0x69C708;
constexpr GuestAddress kFlashTable4 = 0x69C6C8;
constexpr GuestAddress kFlashFullTurn = 0x7CAE90;         // f32 G
constexpr GuestAddress kFlashDefaultScale = 0x69C4A0;     // 4 x f32 U
constexpr GuestAddress kFlashScratchVector = 0x69C4D0;    // 4 x f32
// Effect textures of the textured variants when the node names no image.
constexpr uint16_t kFlashTextureStreak = 18;
constexpr uint16_t kFlashTextureTextured = 19;

// The instance record: an 80-byte header, then the private copy of the parameter block.
struct FlashQuadInstance {
  float position[4];      // starts (0, 0, 0, 1)
  float rotation[4];      // quaternion, starts (0, 0, 0, 1)
  float scaleVector[4];   // starts as U
  uint32_t packedColor;   // RGBA, red in the low byte; starts 0xFFFFFFFF
  int32_t frameCounter;   // 0 at creation and reset, +1 after every rowAdvance
  uint32_t variant;
  GuestAddress block;     // the FlashBlock
  GuestAddress params;    // the instance + 80
  uint8_t unused68[12];
};
static_assert(sizeof(FlashQuadInstance) == 80 && offsetof(FlashQuadInstance, rotation) == 16 &&
              offsetof(FlashQuadInstance, scaleVector) == 32 && offsetof(FlashQuadInstance, packedColor) == 48 &&
              offsetof(FlashQuadInstance, frameCounter) == 52 && offsetof(FlashQuadInstance, variant) == 56 &&
              offsetof(FlashQuadInstance, block) == 60 && offsetof(FlashQuadInstance, params) == 64);
constexpr EffKindLayout kFlashQuadLayout{80, offsetof(FlashQuadInstance, frameCounter),
                                         offsetof(FlashQuadInstance, variant), offsetof(FlashQuadInstance, block),
                                         offsetof(FlashQuadInstance, params)};

// The head of the parameter block every variant shares; the variant fields follow from +0x60.
struct FlashParams {
  EffColorKeys colorKeys;
  uint8_t unused1C[8];
  EffAlphaEnvelope envelope;  // owner word: the draw queue slot (u16 at +0x28)
  uint32_t duration;          // 0 = without end
  int32_t slotCount;
  uint8_t unused3C[8];
  float slotFadeIn;
  float slotFadeOut;
  uint32_t slotLife;
  uint32_t spawnPerTick;
  uint8_t respawn;
  uint8_t prefill;
  uint8_t depthTest;
  uint8_t unused57;
  uint32_t innerColor;
  uint32_t outerColor;
};
static_assert(sizeof(FlashParams) == 0x60 && offsetof(FlashParams, envelope) == 0x24 &&
              offsetof(FlashParams, duration) == 0x34 && offsetof(FlashParams, slotCount) == 0x38 &&
              offsetof(FlashParams, slotFadeIn) == 0x44 && offsetof(FlashParams, slotLife) == 0x4C &&
              offsetof(FlashParams, spawnPerTick) == 0x50 && offsetof(FlashParams, respawn) == 0x54 &&
              offsetof(FlashParams, depthTest) == 0x56 && offsetof(FlashParams, innerColor) == 0x58 &&
              offsetof(FlashParams, outerColor) == 0x5C);
constexpr uint32_t kFlashQueueSlotAt = 0x28;

// The per-instance block: this header, then the slot records.
struct FlashBlock {
  GuestAddress slots;     // the address right behind the header
  GuestAddress geometry;  // EffGeometryBlock
  GuestAddress self;      // the allocation
  uint32_t unused;
};
static_assert(sizeof(FlashBlock) == 16);

// Slot ages: dead for good, waiting; 0 or more alive.
constexpr int32_t kFlashSlotDead = -2;
constexpr int32_t kFlashSlotWaiting = -1;

struct FlashRotatingSlot {
  int32_t age;
  float speed, angle0, length, nearHalfWidth, farHalfWidth;
};
struct FlashRadialSlot {
  int32_t age;
  float speed, angle0, extentA, extentB, radius0, halfWidth;
};
struct FlashEvolvingRadialSlot {
  int32_t age;
  float rise, speed, angle0, extentA, extentB, radius0, radiusStep, halfWidth;
  uint32_t unused[2];
};
struct FlashDirectionalSlot {
  int32_t age;
  float speed, angle0, extent, growth, halfWidth;
};
struct FlashTexturedSlot {
  int32_t age;
  float speed, angle0, halfLength, radius0, halfWidth;
};
struct FlashCenteredStripSlot {
  int32_t age;
  float angle0, speed, length, lengthStep, radius, radiusStep, tilt, tiltStep, halfWidth;
};
static_assert(sizeof(FlashRotatingSlot) == 24 && sizeof(FlashRadialSlot) == 28 &&
              sizeof(FlashEvolvingRadialSlot) == 44 && sizeof(FlashDirectionalSlot) == 24 &&
              sizeof(FlashTexturedSlot) == 24 && sizeof(FlashCenteredStripSlot) == 40);

// Rows 1 to 6 of the variant table.
int32_t FlashRotatingResetGeometry(GuestAddress instance);
void* FlashRotatingCreateBlock(FlashParams* params);
int32_t FlashRotatingFreeBlock(FlashBlock* block);
int32_t FlashRotatingEmitQuads(FlashQuadInstance* instance);
int32_t FlashRotatingQueueDraw(FlashQuadInstance* instance);

int32_t FlashRadialResetGeometry(GuestAddress instance);
void* FlashRadialCreateBlock(FlashParams* params);
int32_t FlashRadialFreeBlock(FlashBlock* block);
int32_t FlashRadialEmitQuads(FlashQuadInstance* instance);
int32_t FlashRadialQueueDraw(FlashQuadInstance* instance);

int32_t FlashEvolvingRadialResetGeometry(GuestAddress instance);
void* FlashEvolvingRadialCreateBlock(FlashParams* params);
int32_t FlashEvolvingRadialFreeBlock(FlashBlock* block);
int32_t FlashEvolvingRadialEmitQuads(FlashQuadInstance* instance);
int32_t FlashEvolvingRadialQueueDraw(FlashQuadInstance* instance);

int32_t FlashDirectionalResetGeometry(GuestAddress instance);
void* FlashDirectionalCreateBlock(FlashParams* params, void* image);
int32_t FlashDirectionalFreeBlock(FlashBlock* block);
void* FlashDirectionalCloneBlock(GuestAddress source);
int32_t FlashDirectionalInitQuadUvs(FlashBlock* block, const FlashParams* params);
int32_t FlashDirectionalEmitQuads(FlashQuadInstance* instance);
int32_t FlashDirectionalQueueDraw(FlashQuadInstance* instance);

int32_t FlashTexturedResetGeometry(GuestAddress instance);
void* FlashTexturedCreateBlock(FlashParams* params, void* image);
int32_t FlashTexturedFreeBlock(FlashBlock* block);
void* FlashTexturedCloneBlock(GuestAddress source);
int32_t FlashTexturedInitQuadUvs(FlashBlock* block, const FlashParams* params);
int32_t FlashTexturedEmitDirectionalQuads(FlashQuadInstance* instance);
int32_t FlashTexturedQueueDraw(FlashQuadInstance* instance);

int32_t FlashCenteredStripResetGeometry(GuestAddress instance);
void* FlashCenteredStripCreateBlock(FlashParams* params, void* image);
int32_t FlashCenteredStripFreeBlock(FlashBlock* block);
void* FlashCenteredStripCloneBlock(GuestAddress source);
int32_t FlashCenteredStripInitQuadUvs(FlashBlock* block, const FlashParams* params);
int32_t FlashCenteredStripEmitQuads(FlashQuadInstance* instance);
int32_t FlashCenteredStripQueueDraw(FlashQuadInstance* instance);
