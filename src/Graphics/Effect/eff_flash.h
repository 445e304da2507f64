// The flash kind (kind 10): a record per node (transform, packed colour, frame counter and a copy
// of the node's parameters) whose life-cycle steps go to one row of the ten-row flash variant
// table in console data; each variant fills an element block of short-lived blades, quads or
// strips inside one effect geometry block. Variants 1 to 6 (rotating, radial, evolving radial,
// directional, textured and centred-strip flashes) share one parameter head, one element block of
// slot records, one geometry holding every slot's piece, and one slot life cycle (wait, start,
// live, fade, die, respawn).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

struct EffGeometryBlock;

constexpr uint32_t kFlashKind = 10;
// Ten rows of seven words: reset, create block, free block, clone block, emit, queue draw,
// parameter size. Row 0 has no handlers.
constexpr GuestAddress kFlashVariantTable = 0x69C850;
constexpr uint32_t kFlashVariantRows = 10;
constexpr EffVariantTable kFlashVariants{kFlashVariantTable, kFlashVariantRows, true};
// The effect module's unit-scale vector (16 bytes) that seeds a record's scale.
constexpr GuestAddress kFlashUnitVector = 0x69C4A0;
constexpr uint32_t kFlashVariantRowBytes = 28;

// Console data the variants read.
constexpr GuestAddress kFlashRotatingIndices = 0x69BD60;  // 3 triangles x 3 s16
constexpr GuestAddress kFlashRadialIndices = 0x69BD80;    // 12 triangles x 3 s16
constexpr GuestAddress kFlashQuadIndices = 0x69BDC8;      // 2 triangles x 3 s16
constexpr GuestAddress kFlashTable1 = 0x69C6F0;           // T1..T4: 6 x f32 each
constexpr GuestAddress kFlashTable2 = 0x69C6B0;
constexpr GuestAddress kFlashTable3 = 0x69C708;
constexpr GuestAddress kFlashTable4 = 0x69C6C8;
constexpr GuestAddress kFlashFullTurn = 0x7CAE90;         // f32 G
constexpr GuestAddress kFlashScratchVector = 0x69C4D0;    // 4 x f32
// Effect textures of the textured variants when the node names no image.
constexpr uint16_t kFlashTextureStreak = 18;
constexpr uint16_t kFlashTextureTextured = 19;

// The kind-10 record's 80-byte header; the parameter copy follows it.
struct FlashQuadInstance {
  float position[4];
  float rotation[4];
  float scale[4];
  uint32_t packedColor;
  int32_t frameCounter;
  int32_t variant;
  GuestAddress block;   // the variant's EffFlashBlock
  GuestAddress params;  // the copy, right after the header
  uint8_t reserved68[12];
};
static_assert(sizeof(FlashQuadInstance) == 80 && offsetof(FlashQuadInstance, rotation) == 16 &&
              offsetof(FlashQuadInstance, scale) == 32 && offsetof(FlashQuadInstance, packedColor) == 48 &&
              offsetof(FlashQuadInstance, frameCounter) == 52 && offsetof(FlashQuadInstance, variant) == 56 &&
              offsetof(FlashQuadInstance, block) == 60 && offsetof(FlashQuadInstance, params) == 64);
constexpr EffKindLayout kFlashLayout{sizeof(FlashQuadInstance), offsetof(FlashQuadInstance, frameCounter),
                                     offsetof(FlashQuadInstance, variant), offsetof(FlashQuadInstance, block),
                                     offsetof(FlashQuadInstance, params)};

// The element block's 16-byte head; the elements follow it.
struct EffFlashBlock {
  GuestAddress elements;
  GuestAddress geometry;  // EffGeometryBlock
  GuestAddress self;      // what is freed
  uint32_t reserved12;
};
static_assert(sizeof(EffFlashBlock) == 16);
// Element age words: free (may spawn) and finished for good.
constexpr int32_t kFlashElementFree = -1;
constexpr int32_t kFlashElementDone = -2;

// The fields of a flash node's parameter block that the kind and the shared queue draw read.
struct EffFlashParams {
  EffColorKeys colorKeys;
  uint8_t pad28[8];
  EffAlphaEnvelope envelope;  // its second word's low half is the queue slot
  uint32_t duration;          // 0: unlimited
  int32_t elementCount;       // read as s16
};
static_assert(offsetof(EffFlashParams, envelope) == 36 && offsetof(EffFlashParams, duration) == 52 &&
              offsetof(EffFlashParams, elementCount) == 56);
constexpr uint32_t kFlashQueueSlotAt = 40;  // u16
constexpr uint32_t kFlashDepthTestAt = 86;  // u8

// ---- Kind-10 slots ----
// Allocates a record for `variant` (header initialised, not cleared otherwise) and copies the
// variant's parameter size bytes of `params` into it; 0 when the variant has no row (0, 10 and
// more) or the allocation fails.
GuestAddress FlashQuadAllocInstance(uint32_t variant, const void* params);
FlashQuadInstance* FlashQuadCreateFromScript(void* node_data);
GuestAddress FlashQuadCopyAllocFromRecord(GuestAddress source);
int32_t FlashQuadAdvanceAndUpdate(GuestAddress record);
int32_t FlashQuadAdvance(FlashQuadInstance* record);
int32_t FlashQuadUpdateIfActive(FlashQuadInstance* record);
int32_t FlashQuadDestroy(FlashQuadInstance* record);
int32_t FlashQuadStop(FlashQuadInstance* record);
int32_t FlashQuadSetFirstQuad(FlashQuadInstance* record, const float* position);
int32_t FlashQuadSetSecondQuad(FlashQuadInstance* record, const float* rotation);
int32_t FlashQuadSetUniformScale(FlashQuadInstance* record, float scale);
int32_t FlashQuadSetScaleVec3(FlashQuadInstance* record, const float* scale);
int32_t FlashQuadSetPackedColor(FlashQuadInstance* record, uint32_t colour);

// The queue draw shared by the box, aged-box and textured-strip variants: colour, matrix and depth
// flag into the block's geometry block, then the push on the current layer's atomic queue.
void effFlashQueueDraw(FlashQuadInstance* record);
// The record's parameter copy and element block.
inline uint8_t* effFlashParamBytes(const FlashQuadInstance* r) { return qz_guest_ptr<uint8_t>(r->params); }
inline EffFlashBlock* effFlashBlockOf(const FlashQuadInstance* r) {
  return r->block ? qz_guest_ptr<EffFlashBlock>(r->block) : nullptr;
}

// The parameter head of variants 1 to 6: the common head, the slot life cycle, then the two
// colours; the variant fields follow from +0x60.
struct FlashSlotParams {
  EffFlashParams head;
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
static_assert(sizeof(FlashSlotParams) == 0x60 && offsetof(FlashSlotParams, slotFadeIn) == 0x44 &&
              offsetof(FlashSlotParams, slotLife) == 0x4C && offsetof(FlashSlotParams, spawnPerTick) == 0x50 &&
              offsetof(FlashSlotParams, respawn) == 0x54 && offsetof(FlashSlotParams, depthTest) == kFlashDepthTestAt &&
              offsetof(FlashSlotParams, innerColor) == 0x58 && offsetof(FlashSlotParams, outerColor) == 0x5C);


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

// Rows 1 to 6 of the variant table. Every create handler takes (parameters, image) as the kind's
// create does for every row; rows 1 to 3 draw untextured and leave the image.
int32_t FlashRotatingResetGeometry(GuestAddress instance);
void* FlashRotatingCreateBlock(FlashSlotParams* params, void* image);  // image unused
int32_t FlashRotatingFreeBlock(EffFlashBlock* block);
int32_t FlashRotatingEmitQuads(FlashQuadInstance* instance);
int32_t FlashRotatingQueueDraw(FlashQuadInstance* instance);

int32_t FlashRadialResetGeometry(GuestAddress instance);
void* FlashRadialCreateBlock(FlashSlotParams* params, void* image);  // image unused
int32_t FlashRadialFreeBlock(EffFlashBlock* block);
int32_t FlashRadialEmitQuads(FlashQuadInstance* instance);
int32_t FlashRadialQueueDraw(FlashQuadInstance* instance);

int32_t FlashEvolvingRadialResetGeometry(GuestAddress instance);
void* FlashEvolvingRadialCreateBlock(FlashSlotParams* params, void* image);  // image unused
int32_t FlashEvolvingRadialFreeBlock(EffFlashBlock* block);
int32_t FlashEvolvingRadialEmitQuads(FlashQuadInstance* instance);
int32_t FlashEvolvingRadialQueueDraw(FlashQuadInstance* instance);

int32_t FlashDirectionalResetGeometry(GuestAddress instance);
void* FlashDirectionalCreateBlock(FlashSlotParams* params, void* image);
int32_t FlashDirectionalFreeBlock(EffFlashBlock* block);
void* FlashDirectionalCloneBlock(GuestAddress source);
int32_t FlashDirectionalInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params);
int32_t FlashDirectionalEmitQuads(FlashQuadInstance* instance);
int32_t FlashDirectionalQueueDraw(FlashQuadInstance* instance);

int32_t FlashTexturedResetGeometry(GuestAddress instance);
void* FlashTexturedCreateBlock(FlashSlotParams* params, void* image);
int32_t FlashTexturedFreeBlock(EffFlashBlock* block);
void* FlashTexturedCloneBlock(GuestAddress source);
int32_t FlashTexturedInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params);
int32_t FlashTexturedEmitDirectionalQuads(FlashQuadInstance* instance);
int32_t FlashTexturedQueueDraw(FlashQuadInstance* instance);

int32_t FlashCenteredStripResetGeometry(GuestAddress instance);
void* FlashCenteredStripCreateBlock(FlashSlotParams* params, void* image);
int32_t FlashCenteredStripFreeBlock(EffFlashBlock* block);
void* FlashCenteredStripCloneBlock(GuestAddress source);
int32_t FlashCenteredStripInitQuadUvs(EffFlashBlock* block, const FlashSlotParams* params);
int32_t FlashCenteredStripEmitQuads(FlashQuadInstance* instance);
int32_t FlashCenteredStripQueueDraw(FlashQuadInstance* instance);
