// The flash kind (kind 10): a record per node (transform, packed colour, frame counter and a copy
// of the node's parameters) whose life-cycle steps go to one row of the ten-row flash variant
// table in console data; each variant fills an element block of short-lived blades, quads or
// strips inside one effect geometry block.
#pragma once
#include <cstddef>
#include <cstdint>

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
