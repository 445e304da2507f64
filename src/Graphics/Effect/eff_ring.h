// The ring kind (kind 12): instances on the variant-table instance layer with an 80-byte header,
// and its three variants: a circle band whose radius grows with a speed and an acceleration, a
// ring of spikes around an inner circle band, and a filled disc.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kRingKind = 12;
constexpr GuestAddress kRingVariantTable = 0x69C650;
constexpr uint32_t kRingVariantRows = 4;
constexpr EffVariantTable kRingVariants{kRingVariantTable, kRingVariantRows, false};
constexpr uint32_t kRingCircle = 1, kRingSpokes = 2, kRingDisc = 3;

// Console data the variants read.
constexpr GuestAddress kRingScaleVector = 0x69C4A0;   // 16 bytes: default scale and the band factor Q
constexpr GuestAddress kRingBandPattern = 0x69BCF0;   // 18 s16: 6 triangles per segment
constexpr GuestAddress kRingSpokePattern = 0x69BD50;  // 6 s16: 2 triangles per spike
constexpr GuestAddress kRingFullTurn = 0x7CAE90;      // f32 G

struct RingKindInstance {
  float position[4];
  float rotation[4];
  float scaleVector[4];
  uint32_t packedColor;
  int32_t frame;
  uint32_t variant;
  GuestAddress state;
  GuestAddress params;
  uint8_t unused68[12];
};
static_assert(sizeof(RingKindInstance) == 80 && offsetof(RingKindInstance, scaleVector) == 32 &&
              offsetof(RingKindInstance, packedColor) == 48 && offsetof(RingKindInstance, frame) == 52 &&
              offsetof(RingKindInstance, variant) == 56 && offsetof(RingKindInstance, state) == 60 &&
              offsetof(RingKindInstance, params) == 64);
constexpr EffKindLayout kRingLayout{80, offsetof(RingKindInstance, frame), offsetof(RingKindInstance, variant),
                                    offsetof(RingKindInstance, state), offsetof(RingKindInstance, params)};

// The parameter block of variants 1 and 3 (variant 2 adds fields after +91).
struct RingParams {
  EffColorKeys colorKeys;
  uint8_t colorKeysTail[8];
  EffAlphaEnvelope envelope;  // owner word: the queue slot (u16 at +40)
  uint32_t duration;
  uint32_t segmentCount;
  uint8_t depthTest;
  uint8_t pad61[3];
  float startRadius;
  uint32_t innerColor;
  uint32_t bandColor;
  uint32_t outerColor;
  float innerWidth;
  float bandWidth;
  float outerWidth;
  uint32_t word92;  // variant 3: speed
  uint32_t word96;  // variant 1: speed; variant 3: acceleration
  uint32_t word100; // variant 1: acceleration; variant 3: reverse (u8)
  uint8_t reverse;  // variant 1
  uint8_t pad105[3];
};
static_assert(offsetof(RingParams, envelope) == 36 && offsetof(RingParams, duration) == 52 &&
              offsetof(RingParams, segmentCount) == 56 && offsetof(RingParams, depthTest) == 60 &&
              offsetof(RingParams, startRadius) == 64 && offsetof(RingParams, innerColor) == 68 &&
              offsetof(RingParams, innerWidth) == 80 && offsetof(RingParams, word92) == 92 &&
              offsetof(RingParams, reverse) == 104 && sizeof(RingParams) == 108);
constexpr uint32_t kRingQueueSlotAt = 40;
// Variant 2's fields.
constexpr uint32_t kRingInnerBlockAt = 92;
constexpr uint32_t kRingHeadBytes = 92;
constexpr uint32_t kRingSpokeFrozenAt = 196;  // u8
constexpr uint32_t kRingSpokeLengthAt = 200;  // f32
constexpr uint32_t kRingSpokeSpreadAt = 204;  // f32

struct RingCircleState {
  GuestAddress block;
};
struct RingSpokeState {
  GuestAddress lengths;
  GuestAddress inner;  // RingKindInstance of variant 1
  GuestAddress spikes; // EffGeometryBlock
  GuestAddress allocation;
};
static_assert(sizeof(RingSpokeState) == 16);

// Instance layer of kind 12; null (0) for a variant row without functions, a block the variant
// refuses or a failed allocation.
RingKindInstance* RingCreateInstance(uint16_t variant, void* block);
RingKindInstance* RingCreateFromScript(void* node_data);
GuestAddress RingCreateInstanceForRecord(GuestAddress instance);
int32_t RingInstanceAdvanceAndUpdate(GuestAddress instance);
int32_t RingInstanceAdvance(RingKindInstance* instance);
int32_t RingInstanceUpdateIfActive(RingKindInstance* instance);
int32_t RingInstanceDestroy(RingKindInstance* instance);
int32_t RingInstanceStop(RingKindInstance* instance);
int32_t RingSetFirstQuad(RingKindInstance* instance, const float* position);
int32_t RingSetSecondQuad(RingKindInstance* instance, const float* rotation);
int32_t RingSetUniformScale(RingKindInstance* instance, float scale);
int32_t RingSetVec3(RingKindInstance* instance, const float* scale);
int32_t RingSetPackedColor(RingKindInstance* instance, uint32_t colour);

// Variants 1 and 3 (variant 3 shares every row function but its advance).
RingCircleState* RingCircleCreateBlock(RingParams* block);
int32_t RingCircleResetTint(RingKindInstance* instance);
int32_t RingCircleFreeBlock(RingCircleState* state);
int32_t RingRebuildCircle(RingKindInstance* instance);
int32_t RingRebuildCircleScaled(RingKindInstance* instance);
int32_t RingCircleUpdateColor(RingKindInstance* instance);

// Variant 2.
RingSpokeState* RingLineCreateBlock(RingParams* block);
int32_t RingWriteLineColour(RingKindInstance* instance);
int32_t RingDestroyBlock(RingSpokeState* state);
int32_t FUN_003387c0(RingKindInstance* instance);
int32_t RingUpdateLineSegment(RingKindInstance* instance);

namespace ring {
// The instance's parameter copy.
RingParams* params_of(const RingKindInstance* instance);
// max(segmentCount, 3).
uint32_t segments(const RingParams* block);
// segmentCount 2 or less becomes 3 in the block; the count after.
uint32_t fix_segments(RingParams* block);
// The block's material colour from the colour track at the instance's frame times its packed
// colour (alpha 255 stored as 254); the alpha stored.
uint8_t put_material(const RingKindInstance* instance, EffGeometryBlock* block);
// duration is not 0 and frame has passed it.
bool ended(const RingKindInstance* instance);
// The depth-test bit, then the push on the engine-atomic queue at the block's queue slot.
void queue(const RingKindInstance* instance, EffGeometryBlock* block);
}  // namespace ring
