// Object-particle helpers: the per-slot direction entries (direction, speed, spin start, palette
// variant), the six-colour palette tint and the clump colour callbacks of the object particles.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgpAtomic;

struct EffDirectionEntry {
  float direction[3];  // unit length
  float startAngle;    // radians, [0, 2 pi)
  float speed;
  int8_t variant;  // palette variant 0-5, -1 for none
  uint8_t unused[3];
};
static_assert(sizeof(EffDirectionEntry) == 24 && offsetof(EffDirectionEntry, variant) == 20);

// The object-particle parameters at the head of a node's parameter block.
struct EffObjectParticleParams {
  uint8_t randomDirection;
  uint8_t pad1[3];
  float direction[3];
  uint8_t pad16[4];
  float speed;
  float speedVariation;  // 0 to 1
  uint8_t pad28[6];
  uint8_t depthFlags;  // bit 0: depth test
  uint8_t pad35;
  int32_t variantMode;  // 1 random, 2 by slot, other none
  int32_t paletteCycle;  // frames; below 6 no cycling
  uint32_t palette[6];
};
static_assert(sizeof(EffObjectParticleParams) == 68 && offsetof(EffObjectParticleParams, speed) == 20 &&
              offsetof(EffObjectParticleParams, depthFlags) == 34 &&
              offsetof(EffObjectParticleParams, variantMode) == 36 && offsetof(EffObjectParticleParams, palette) == 44);

// The object-particle kind's record.
struct EffObjectParticleRecord {
  uint32_t limit;
  uint32_t color;
  float scale;
  uint16_t resourceType;
  uint16_t pad;
  EffObjectParticleParams params;
  GuestAddress clump;
  GuestAddress emitter;
  GuestAddress directions;      // one entry per emitter slot
  GuestAddress directionBlock;  // the same allocation, for freeing
  GuestAddress link;            // the object-particle queue's
};
static_assert(sizeof(EffObjectParticleRecord) == 104 && offsetof(EffObjectParticleRecord, params) == 16 &&
              offsetof(EffObjectParticleRecord, clump) == 84 && offsetof(EffObjectParticleRecord, directions) == 92 &&
              offsetof(EffObjectParticleRecord, link) == 100);

// The vector-unit register that holds the colour (red, green, blue, alpha as floats) the palette
// tint multiplies.
constexpr int kEffColorVf = 9;

void mdlEffectInitDirectionEntry(GuestAddress record, EffDirectionEntry* entry);
void mdlEffectMultiplyPaletteColorVU(const EffObjectParticleRecord* record, const EffDirectionEntry* entry, int32_t t);
SgpAtomic* mdlEffectSetAllColors(SgpAtomic* atomic, void* packed_colour);
SgpAtomic* mdlEffectSetFlag40(SgpAtomic* atomic, void* unused);

// ---- Kind 28, the object particles: one clump copy drawn at every live emitter slot ----
GuestAddress ObjectParticleCreateFromSource(void* node_data);
int32_t ObjectParticleUpdateAndAppendNode(GuestAddress record);
int32_t ObjectParticleUpdateRecords(GuestAddress record);
int32_t ObjectParticleAppendNode(GuestAddress record);
void ObjectParticleFree(GuestAddress record);
GuestAddress ObjectParticleCreateFromParent(GuestAddress source);
int32_t ObjectParticleShareClump(GuestAddress record, GuestAddress source);
void ObjectParticleResetEmitterTicks(GuestAddress record);
void ObjectParticleStorePosition(GuestAddress record, const float* position);
void ObjectParticleStoreRotation(GuestAddress record, const float* rotation);
void ObjectParticleSetScale(GuestAddress record, float scale);
void ObjectParticleSetPackedColor(GuestAddress record, uint32_t colour);
// The emitter and the direction entries of (shape, emitter data); the clump of a chunk stream.
void FUN_0034d8a0(GuestAddress record, uint16_t shape, GuestAddress emitter_data);
void FUN_0034d990(GuestAddress record, GuestAddress resource, uint32_t size);
// The particle limit of a record of kind 28 or 29: count A x count B of the emitter data, at most 100.
uint32_t effObjectParticleLimit(GuestAddress emitter_data);
