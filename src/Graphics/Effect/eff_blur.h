// The screen blur filter kinds (4, copied, and 5, direct): the shared instance record, the
// variant tables in console data, the kind handlers, the shared texture holder, the rectangle
// variants and the slot-set variants.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_screen_quad.h"
#include "platform/runtime/guest_memory.h"

struct EffBlurRecord {
  float position[4];
  uint32_t color;
  float scale;
  uint32_t variant;
  int32_t counter;
  GuestAddress state;    // the variant's slot set, or 0
  GuestAddress params;   // the parameter copy below
  GuestAddress texture;  // EffBlurTextureRef, or 0
  GuestAddress link;     // next in the same draw queue
};
static_assert(sizeof(EffBlurRecord) == 48 && offsetof(EffBlurRecord, variant) == 24 &&
              offsetof(EffBlurRecord, texture) == 40 && offsetof(EffBlurRecord, link) == 44);

struct EffBlurTextureRef {
  uint32_t type;  // 1: made from a TMX image; 4: from the effect texture table
  int32_t count;
  GuestAddress texture;
};
static_assert(sizeof(EffBlurTextureRef) == 12);

// The parameter block of the rectangle variants; the slot sets share its first 192 bytes.
struct EffBlurParams {
  EffColorKeys colorKeys;
  uint8_t pad28[8];
  EffAlphaEnvelope alpha;  // its owner word's low half is the draw queue slot (offset 40)
  EffScalarKeys zoomKeys;  // 52
  uint8_t pad88[8];
  EffScalarKeys angleKeys;  // 96
  uint8_t pad132[8];
  EffScalarKeys sizeKeys;  // 140
  uint8_t pad176[8];
  int32_t duration;  // 184; 0 = no limit
  uint8_t screenFixed;
  uint8_t pad189[3];
};
static_assert(sizeof(EffBlurParams) == 192 && offsetof(EffBlurParams, alpha) == 36 &&
              offsetof(EffBlurParams, zoomKeys) == 52 && offsetof(EffBlurParams, angleKeys) == 96 &&
              offsetof(EffBlurParams, sizeKeys) == 140 && offsetof(EffBlurParams, duration) == 184);

// The slot sets' tick record (the parameter copy from offset 192 on).
struct EffBlurTick {
  int32_t count;
  uint32_t delayOrStep;  // s32 maximum delay (3, 7) or f32 progress step (4)
  float step200;         // phase step (3, 7) or start spacing (4)
  uint32_t color;
  uint32_t word;
  float angle;
  float f216, f220, f224, f228;
  int32_t size;
  float ringMinY, ringMinX;  // variant 7
};
static_assert(sizeof(EffBlurTick) == 52 && offsetof(EffBlurTick, color) == 12 && offsetof(EffBlurTick, size) == 40);

// Variant tables: 24-byte rows of {allocate, free, advance, draw, texture byte, parameter size}.
constexpr GuestAddress kEffBlurCopiedTable = 0x69CB90;
constexpr GuestAddress kEffBlurDirectTable = 0x69CC50;
constexpr uint32_t kEffBlurCopiedRows = 8, kEffBlurDirectRows = 3;
// Console data of the slot sets.
constexpr GuestAddress kEffBlurPhaseLimit = 0x7CAE58;  // f32
constexpr GuestAddress kEffBlurAlphaKB = 0x7CAD00;     // f64
constexpr GuestAddress kEffBlurAlphaM = 0x7CAD08;      // f64
constexpr GuestAddress kEffBlurAlphaKA = 0x7CAD10;     // f64
// The start phase of a new slot (bits 0x408487EE).
constexpr uint32_t kEffBlurNewSlotPhaseBits = 0x408487EE;

// Kind handlers: copied (kind 4) and direct (kind 5).
GuestAddress FUN_0034b1a0(void* node_data);
GuestAddress FUN_0034b6b0(void* node_data);
int32_t effBlurFilterCopiedAdvanceAndSync(GuestAddress o);
int32_t effBlurFilterDirectAdvanceAndSync(GuestAddress o);
int32_t effBlurFilterCopiedAdvance(GuestAddress o);
int32_t effBlurFilterDirectAdvance(GuestAddress o);
int32_t effBlurFilterCopiedSync(GuestAddress o);
int32_t effBlurFilterDirectSync(GuestAddress o);
int32_t effBlurFilterCopiedDestroy(GuestAddress o);
int32_t effBlurFilterDirectDestroy(GuestAddress o);
GuestAddress effBlurFilterCopiedDuplicate(GuestAddress source);
GuestAddress effBlurFilterDirectDuplicate(GuestAddress source);
int32_t effBlurFilterCopiedResetCounter(GuestAddress o);
int32_t effBlurFilterDirectResetCounter(GuestAddress o);
int32_t effBlurFilterCopiedStoreVector(GuestAddress o, const float* v, void* kind_object);
int32_t effBlurFilterDirectStoreVector(GuestAddress o, const float* v, void* kind_object);
int32_t effBlurFilterCopiedSetScale(GuestAddress o, float s);
int32_t effBlurFilterDirectSetScale(GuestAddress o, float s);
int32_t effBlurFilterCopiedSetColor(GuestAddress o, uint32_t c, void* kind_object);
int32_t effBlurFilterDirectSetColor(GuestAddress o, uint32_t c, void* kind_object);

// Texture holders.
GuestAddress FUN_0034bbc0(GuestAddress resource, uint32_t type);
GuestAddress FUN_0034bcf0(GuestAddress ref);
int32_t FUN_0034bc80(GuestAddress ref);

// Rectangle variants: advance and draw (instance).
int32_t effBlurFilterUpdateScreenRect(GuestAddress o);
int32_t FUN_00349a30(GuestAddress o);
int32_t effBlurFilterUpdateRectFromScale(GuestAddress o);
int32_t effBlurFilterDrawRefPass(GuestAddress o);
int32_t effBlurFilterUpdateScreenRectSimple(GuestAddress o);
int32_t effBlurFilterDrawOverlay(GuestAddress o);
int32_t effBlurFilterUpdateScreenRectFlagged(GuestAddress o);
int32_t effBlurFilterDrawAux(GuestAddress o);
int32_t effBlurFilterUpdateRectFromScaleAux(GuestAddress o);
int32_t effBlurFilterDrawPassB(GuestAddress o);

// Slot sets.
GuestAddress effBlurFilterAllocSlots(GuestAddress params);
GuestAddress effBlurFilterAllocSlotsSmall(GuestAddress params);
GuestAddress effBlurFilterAllocSpawnSlots(GuestAddress params);
int32_t effBlurFilterFreeSlots(GuestAddress set);
int32_t effBlurFilterFreeSlotsSmall(GuestAddress set);
int32_t effBlurFilterFreeSpawnSlots(GuestAddress set);
int32_t effBlurFilterStepSlotsA(GuestAddress o);
int32_t effBlurFilterStepSlotsB(GuestAddress o);
int32_t effBlurFilterStepSlotsC(GuestAddress o);
void effBlurFilterTickSlotsA(GuestAddress tick, EffRandomQuadSlot* slots);
void effBlurFilterTickSlotsB(GuestAddress tick, EffRandomQuadSlot* slots);
void effBlurFilterAdvanceSlots(GuestAddress tick, EffRandomQuadSlot* slots);
void effBlurFilterSpawnSlot(GuestAddress tick, EffRandomQuadSlot* slot);
int32_t effBlurFilterSubmitZeroTimerSlots(GuestAddress o);
int32_t effBlurFilterSubmitZeroTimerSlotsChecked(GuestAddress o);
int32_t effBlurFilterSubmitActiveSlots(GuestAddress o);

// Shared by the variants' advances: the keyed frame of counter c, or -1 when the quad is hidden.
// Also the instance's parameter copy and the sampled colour product.
EffBlurParams* effBlurParams(GuestAddress o);
uint32_t effBlurColor(GuestAddress o, int32_t frame);
// The screen point of the instance (screen-fixed: the centre and `size`); returns the spread.
float effBlurAnchor(GuestAddress o, float size, float* x, float* y);
