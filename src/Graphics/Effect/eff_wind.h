// The wind kind (kind 16): bundles of soft ribbon strips turning about a node's vertical axis, as
// a funnel, a falling funnel or a spiral. Instances on the variant-table instance layer, the wind
// variant table of four 28-byte rows, the strip block with its multipart geometry, the initial
// fill, the per-frame colouring and queueing, and the strip animation of the three variants.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_variant.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kWindKind = 16;
constexpr GuestAddress kWindVariantTable = 0x69C970;
constexpr uint32_t kWindVariantRows = 4;
constexpr EffVariantTable kWindVariants{kWindVariantTable, kWindVariantRows, true};
// A row of the wind's table: init, create, free, clone, update strips, queue, parameter size (the
// table has the clone word, so the row read is the row's own layout).
using EffWindVariantRow = EffVariantRow;
constexpr uint32_t kWindFunnel = 1, kWindFallingFunnel = 2, kWindSpiral = 3;

// Console data the kind reads.
constexpr GuestAddress kWindScaleVector = 0x69C4A0;    // 4 x f32, the start scale
constexpr GuestAddress kWindStripPattern = 0x69BCF0;   // 18 s16: 6 triangles between rows of 4
constexpr GuestAddress kWindDefaultColour = 0x7CE544;  // u32, the effects' default material colour
constexpr GuestAddress kWindFullTurn = 0x7CAE50;       // f32
constexpr uint32_t kWindRowVertices = 4;
constexpr uint32_t kWindGeometryFlags = 0x4C;
constexpr uint32_t kWindResourceNoImage = 4;
constexpr uint16_t kWindEffectTexture = 20;

struct EffWindRecord {
  float position[4];
  float rotation[4];
  float scale[4];
  uint32_t packedColor;
  int32_t frame;
  int32_t variant;
  GuestAddress block;
  GuestAddress params;
  uint8_t unused[12];
};
static_assert(sizeof(EffWindRecord) == 80 && offsetof(EffWindRecord, scale) == 32 &&
              offsetof(EffWindRecord, packedColor) == 48 && offsetof(EffWindRecord, frame) == 52 &&
              offsetof(EffWindRecord, block) == 60 && offsetof(EffWindRecord, params) == 64);
constexpr EffKindLayout kWindLayout{80, offsetof(EffWindRecord, frame), offsetof(EffWindRecord, variant),
                                    offsetof(EffWindRecord, block), offsetof(EffWindRecord, params)};

// The parameter block's common fields; the variant fields from 168 on are read by offset.
struct EffWindParams {
  EffColorKeys colorKeys;
  uint8_t colorKeysTail[8];
  EffAlphaEnvelope envelope;  // owner word: the queue slot (u16 at 40)
  uint32_t duration;
  int32_t stripCount;
  EffColorKeys stripKeys;
  uint8_t stripKeysTail[8];
  EffAlphaEnvelope stripEnvelope;
  uint32_t unused112[2];
  float vertexFadeIn;
  float vertexFadeOut;
  uint32_t life;
  uint32_t spawnPerFrame;
  uint8_t respawn;
  uint8_t pad137[3];
  int32_t segments;
  float uExtent;
  uint32_t unused148;
  float vLength;
  float vVariance;
  uint32_t unused160;
  float vScroll;
  float f168, f172, f176, f180;
  uint8_t prewarm;
  uint8_t zTest;
  uint8_t pad186[2];
  float f188[15];  // offsets 188 to 244
};
static_assert(offsetof(EffWindParams, envelope) == 36 && offsetof(EffWindParams, duration) == 52 &&
              offsetof(EffWindParams, stripCount) == 56 && offsetof(EffWindParams, stripKeys) == 60 &&
              offsetof(EffWindParams, stripEnvelope) == 96 && offsetof(EffWindParams, vertexFadeIn) == 120 &&
              offsetof(EffWindParams, life) == 128 && offsetof(EffWindParams, respawn) == 136 &&
              offsetof(EffWindParams, segments) == 140 && offsetof(EffWindParams, vLength) == 152 &&
              offsetof(EffWindParams, vScroll) == 164 && offsetof(EffWindParams, prewarm) == 184 &&
              offsetof(EffWindParams, zTest) == 185 && offsetof(EffWindParams, f188) == 188 &&
              sizeof(EffWindParams) == 248);
constexpr uint32_t kWindQueueSlotAt = 40;

// The strip block: header, then one entry per strip (48 bytes, 44 for the spiral).
struct EffWindBlock {
  GuestAddress entries;
  GuestAddress geometry;  // EffMultipartBlock
  GuestAddress self;
};
static_assert(sizeof(EffWindBlock) == 12);
// A strip entry (EffWindStrip): 32-bit words, word 0 the state (free, retired or the age in
// frames), the others the variant's own per-strip values.
constexpr int32_t kWindStripFree = -1, kWindStripRetired = -2;
constexpr uint32_t kWindEntryBytes = 48, kWindSpiralEntryBytes = 44;

// Kind 16's slots.
GuestAddress WindCreateKindEntry(void* node_data);
GuestAddress WindCreateKindEntryAlt(GuestAddress source);
int32_t WindInstanceAdvanceAndUpdate(GuestAddress instance);
int32_t WindInstanceAdvance(GuestAddress instance);
int32_t WindInstanceUpdateIfActive(GuestAddress instance);
int32_t WindInstanceDestroy(GuestAddress instance);
int32_t FUN_00345fa0(GuestAddress instance);
int32_t WindSetFirstQuad(GuestAddress instance, const float* position);
int32_t WindSetSecondQuad(GuestAddress instance, const float* rotation);
int32_t WindSetUniformScale(GuestAddress instance, float scale);
int32_t WindSetVec3(GuestAddress instance, const float* scale);
int32_t WindSetPackedColor(GuestAddress instance, uint32_t colour);

// A new instance of `variant` with a copy of `params`; 0 for a variant without functions or a
// failed allocation.
GuestAddress FUN_00345cf0(uint32_t variant, const void* params);
// The colour product of two packed colours.
uint32_t windColourProduct(uint32_t a, uint32_t b);
uint32_t windModulateParticleColor(const EffWindParams* params, int32_t age, uint32_t life, uint32_t colour);

// The variant rows (reset, create, free, clone, update, queue).
int32_t FunnelWindResetEntries(GuestAddress instance);
GuestAddress FunnelWindAllocBlock(EffWindParams* params, GuestAddress image);
int32_t FunnelWindFreeBlock(GuestAddress instance);
GuestAddress FunnelWindAllocFromParent(GuestAddress source);
int32_t FunnelWindUpdateStrip(GuestAddress instance);
int32_t FunnelWindPackColors(GuestAddress instance);
int32_t FunnelWindInitEntries(GuestAddress block, const EffWindParams* params);
int32_t FallingFunnelWindResetEntries(GuestAddress instance);
GuestAddress FallingFunnelWindAllocBlock(EffWindParams* params, GuestAddress image);
int32_t FallingFunnelWindFreeBlock(GuestAddress instance);
GuestAddress FallingFunnelWindAllocFromParent(GuestAddress source);
int32_t FallingFunnelWindUpdateStrip(GuestAddress instance);
int32_t FallingFunnelWindPackColors(GuestAddress instance);
int32_t FallingFunnelWindInitEntries(GuestAddress block, const EffWindParams* params);
int32_t SpiralWindResetEntries(GuestAddress instance);
GuestAddress SpiralWindAllocBlock(EffWindParams* params, GuestAddress image);
int32_t SpiralWindFreeBlock(GuestAddress instance);
GuestAddress SpiralWindAllocFromParent(GuestAddress source);
int32_t SpiralWindUpdateStrip(GuestAddress instance);
int32_t SpiralWindPackColors(GuestAddress instance);
int32_t SpiralWindInitEntries(GuestAddress block, const EffWindParams* params);

namespace wind {

EffWindRecord* record_at(GuestAddress a);
EffWindParams* params_of(const EffWindRecord* r);
EffWindBlock* block_of(const EffWindRecord* r);
EffMultipartBlock* geometry_of(const EffWindBlock* b);
// Variant field at `offset` of the parameter block (168 and on).
float field(const EffWindParams* p, uint32_t offset);
// The material colour rule: an alpha of 255 is stored as 254.
void set_material_colour(GuestAddress material, uint32_t colour);
// Entry size of a variant: 44 for the spiral, else 48.
uint32_t entry_bytes(uint32_t variant);
// The frame loop shared by the variants; `spawn` and `shape` are the variant's.
using SpawnFn = void (*)(uint32_t* entry, const EffWindParams* p, bool prewarm);
using ShapeFn = void (*)(uint32_t* entry, const EffWindParams* p, float* verts, float* uv);
// `v_offset_word` is the entry word of the V offset (10 for the spiral, else 11).
void update_strips(GuestAddress instance, SpawnFn spawn, ShapeFn shape, uint32_t v_offset_word);
// rnd(base, variance) of the parameters at the two offsets.
float rnd(const EffWindParams* p, uint32_t base_at, uint32_t variance_at);

}  // namespace wind
