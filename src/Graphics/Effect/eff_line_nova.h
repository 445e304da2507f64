// The line-nova kind (kind 30): thin lines from the border of the main camera's near-plane
// rectangle toward a centre point, re-rolled every few frames, all in one effect geometry block
// laid in camera space. Its records sit on the variant-table instance layer; the two-row variant
// table in console data has one real row, the random-line variant.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kLineNovaKind = 30;
// Rows of six words: reset, create block, free block, emit, queue draw, parameter size.
constexpr GuestAddress kLineNovaVariantTable = 0x69CCC0;
constexpr uint32_t kLineNovaVariantRows = 2;
constexpr EffVariantTable kLineNovaVariants{kLineNovaVariantTable, kLineNovaVariantRows, false};
// Console data the random-line variant reads.
constexpr GuestAddress kLineNovaIndices = 0x69BCD0;     // 12 s16: four triangles per line
constexpr GuestAddress kLineNovaAxisVector = 0x69C4B0;  // V, 4 x f32
constexpr GuestAddress kLineNovaDefaultTint = 0x7CE544; // u32 RGBA

// The 48-byte header; the parameter copy follows it.
struct EffLineNovaRecord {
  float position[4];
  uint32_t packedColor;
  int32_t frameCounter;
  int32_t variant;
  GuestAddress block;   // EffLineNovaBlock
  GuestAddress params;  // the copy, right after the header
  uint8_t reserved36[12];
};
static_assert(sizeof(EffLineNovaRecord) == 48 && offsetof(EffLineNovaRecord, packedColor) == 16 &&
              offsetof(EffLineNovaRecord, frameCounter) == 20 && offsetof(EffLineNovaRecord, variant) == 24 &&
              offsetof(EffLineNovaRecord, block) == 28 && offsetof(EffLineNovaRecord, params) == 32);
constexpr EffKindLayout kLineNovaLayout{sizeof(EffLineNovaRecord), offsetof(EffLineNovaRecord, frameCounter),
                                        offsetof(EffLineNovaRecord, variant), offsetof(EffLineNovaRecord, block),
                                        offsetof(EffLineNovaRecord, params)};

struct EffLineNovaBlock {
  GuestAddress lines;
  GuestAddress geometry;  // EffGeometryBlock
  GuestAddress self;
  uint32_t reserved12;
};
static_assert(sizeof(EffLineNovaBlock) == 16);

struct EffNovaLine {
  uint16_t phase;  // 0..65535 along the edge
  uint8_t width;   // 0..255
  uint8_t pad3;
  float gap;       // fraction of the centre-to-border distance left empty
};
static_assert(sizeof(EffNovaLine) == 8 && offsetof(EffNovaLine, gap) == 4);

struct EffLineNovaParams {
  EffColorKeys colorKeys;
  uint8_t pad28[8];
  EffAlphaEnvelope envelope;  // u16 at 40: queue slot
  uint32_t duration;          // 0: unlimited
  int32_t lineCount;          // read as s16
  uint8_t pad60[16];
  uint32_t period;
  uint8_t pad80[4];
  uint32_t innerColor;
  uint32_t outerColor;
  float innerHalfWidth;
  float outerHalfWidth;
  float widthSpread;
  uint8_t layer;
  uint8_t pad105[19];
  uint8_t centreMode;
  uint8_t pad125;
  int16_t screenX;
  int16_t screenY;
  uint8_t pad130[2];
  float minGapPercent;
  float gapSpread;
};
static_assert(offsetof(EffLineNovaParams, envelope) == 36 && offsetof(EffLineNovaParams, duration) == 52 &&
              offsetof(EffLineNovaParams, lineCount) == 56 && offsetof(EffLineNovaParams, period) == 76 &&
              offsetof(EffLineNovaParams, innerColor) == 84 && offsetof(EffLineNovaParams, widthSpread) == 100 &&
              offsetof(EffLineNovaParams, layer) == 104 && offsetof(EffLineNovaParams, centreMode) == 124 &&
              offsetof(EffLineNovaParams, screenX) == 126 && offsetof(EffLineNovaParams, screenY) == 128 &&
              offsetof(EffLineNovaParams, minGapPercent) == 132 && sizeof(EffLineNovaParams) == 140);
constexpr uint32_t kLineNovaQueueSlotAt = 40;
constexpr int32_t kNovaLineVertices = 6, kNovaLineTriangles = 4;
constexpr uint32_t kLineNovaFlags = 72;  // pre-lit, material colour modulation, no texture

// Kind-30 slots.
EffLineNovaRecord* LineNovaCreateFromScript(void* node_data);
GuestAddress LineNovaCreateInstanceForRecord(GuestAddress source);
int32_t LineNovaInstanceAdvanceAndUpdate(GuestAddress record);
int32_t LineNovaInstanceAdvance(EffLineNovaRecord* record);
int32_t LineNovaInstanceUpdateIfActive(EffLineNovaRecord* record);
int32_t LineNovaInstanceDestroy(EffLineNovaRecord* record);
int32_t LineNovaInstanceStop(EffLineNovaRecord* record);
int32_t LineNovaInstanceStorePosition(EffLineNovaRecord* record, const float* position);
int32_t LineNovaInstanceSetPackedColor(EffLineNovaRecord* record, uint32_t colour);

// Row 1: the random-line variant.
int32_t FlashRandomResetTint(EffLineNovaRecord* record);
void* FlashRandomCreateBlock(const EffLineNovaParams* params);
int32_t FlashRandomFreeBlock(EffLineNovaBlock* block);
int32_t FlashRefreshRandomRows(EffLineNovaRecord* record);
int32_t FlashRandomQueueDraw(EffLineNovaRecord* record);
