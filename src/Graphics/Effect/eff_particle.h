// The particle kind (kind 1): the particle node with its visual, the emitter block (also used by
// the object and distortion particle kinds and the track kinds), the 32-byte point, the emitter
// parameters of effect data and the emitter shape table; creation from effect data, sharing,
// visual resources and release.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct EffParticleNode {
  uint32_t capacity;  // 0 to 300
  uint32_t color;
  float scale;
  uint16_t visual;    // kEffVisual*; 0 until the visual resource was resolved
  uint8_t nodeFlags;  // bit 0: the node owns its emitter
  uint8_t zero15[37];
  GuestAddress children;  // one kind object per point (visual 5)
  GuestAddress childBlock;
  GuestAddress trees;  // one tree per point (visual 6)
  GuestAddress treeBlock;
  GuestAddress uvTrack;     // sprite track instance (visual 2)
  GuestAddress textureSet;  // (visual 7)
  GuestAddress emitter;
  GuestAddress geometry;  // particle-tank block (visuals 1, 2, 4)
  float spriteUnitX, spriteUnitY;
  GuestAddress queueLink;
};
static_assert(sizeof(EffParticleNode) == 96 && offsetof(EffParticleNode, visual) == 12 &&
              offsetof(EffParticleNode, nodeFlags) == 14 && offsetof(EffParticleNode, children) == 52 &&
              offsetof(EffParticleNode, uvTrack) == 68 && offsetof(EffParticleNode, emitter) == 76 &&
              offsetof(EffParticleNode, spriteUnitX) == 84 && offsetof(EffParticleNode, queueLink) == 92);
constexpr uint8_t kEffNodeOwnsEmitter = 0x1;

enum EffParticleVisual : uint16_t {
  kEffVisualTankTexture = 1,
  kEffVisualTankUvTrack = 2,
  kEffVisualNone = 3,
  kEffVisualTankTableTexture = 4,
  kEffVisualChildNodes = 5,
  kEffVisualChildTrees = 6,
  kEffVisualBillboards = 7,
};
constexpr uint32_t kEffTankFlagsConstUv = 0x20080027;
constexpr uint32_t kEffTankFlagsUvPerParticle = 0x200000A7;

struct EffEmitter {
  uint16_t shape;
  uint16_t pad2;
  int32_t capacity;
  int32_t pointCount;
  uint32_t flags;  // bit 0: local space
  int32_t ticks;
  float spawnAccumulator;
  GuestAddress points;
  GuestAddress shapeState;
  GuestAddress params;      // working copy
  GuestAddress baseParams;  // base copy
  GuestAddress self;
  uint32_t word44;
};
static_assert(sizeof(EffEmitter) == 48 && offsetof(EffEmitter, ticks) == 16 && offsetof(EffEmitter, points) == 24 &&
              offsetof(EffEmitter, params) == 32 && offsetof(EffEmitter, self) == 40);
// The name the particle kinds know the emitter by.
using EffParticleEmitter = EffEmitter;

struct EffParticlePoint {
  float position[4];
  int32_t age;  // -1 free, -2 finished, else age in ticks
  uint32_t color;
  float size;
  float angle;
};
static_assert(sizeof(EffParticlePoint) == 32 && offsetof(EffParticlePoint, age) == 16);

// Fields of the emitter parameters (the 200-byte common head; the shape's words follow).
constexpr uint32_t kEffParamsHeadBytes = 0xC8;
constexpr uint32_t kEffParamsEmitDuration = 0x20;
constexpr uint32_t kEffParamsEmitRate = 0x24;
constexpr uint32_t kEffParamsLocalSpace = 0xBC;
constexpr uint32_t kEffParamsTrailSteps = 0xC0;
constexpr uint32_t kEffParamsPointsPerStep = 0xC4;
constexpr uint32_t kEffParticleCap = 300;

// The emitter shape table in console data: rows 1 to 11 of {update "ip", apply-scale "ipx",
// per-particle state bytes, parameter bytes}.
constexpr GuestAddress kEffEmitterShapeTable = 0x69C510;
constexpr uint32_t kEffEmitterShapeCount = 12;
struct EffEmitterShapeRow {
  GuestAddress update;
  GuestAddress applyScale;
  int32_t stateBytes;
  int32_t paramBytes;
};
static_assert(sizeof(EffEmitterShapeRow) == 16);

// (emitDuration, or lifetime when it is 0) x emitRate as an unsigned product, capped at 300.
uint32_t effParticleCapacity(GuestAddress params);

// Kind 1's slots built here.
GuestAddress ParticleCreateFromSource(void* node_data);
GuestAddress ParticleCreateFromParent(GuestAddress parent);
int32_t ParticleCopyModeFromSource(GuestAddress node, GuestAddress source);
void ParticleFree(GuestAddress node);
void mdlSetObjectHeaderValue(GuestAddress node, uint32_t colour);

// Emitter blocks; null or 0 when the shape, the sizes or the parameters are refused.
GuestAddress ParticleAllocRecords(GuestAddress node, uint16_t shape, GuestAddress params);
EffEmitter* FUN_00332070(uint16_t shape, int32_t capacity, GuestAddress params);
void mdlEffectFreeEmitterAllocation(EffEmitter* emitter);

// Visual resources.
void ParticleSetMaterialSlot(GuestAddress node, int32_t vertex_count, uint16_t visual);
void ParticleSetTextureFromHandle(GuestAddress node, GuestAddress tmx);
void ParticleSetTextureById(GuestAddress node, uint32_t texture_word);
void ParticleSetLinkedGroup(GuestAddress node, GuestAddress track_source);
void FUN_00326f60(GuestAddress node, GuestAddress child_data);
void FUN_00327090(GuestAddress node, GuestAddress epl_image);
void ParticleSetAuxResource(GuestAddress node, GuestAddress set_source);

// Kind 1's per-tick slots (eff_particle_update.cpp).
int32_t ParticleAdvanceEmitterAndProject(GuestAddress node);
int32_t ParticleAdvanceEmitterAndUpdate(GuestAddress node);
int32_t ParticleProjectVerticesUnitScale(GuestAddress node);
void ParticleResetEmitterTicks(GuestAddress node);
void ParticleSetEmitterPosition(GuestAddress node, const float* position);
void ParticleSetEmitterRotation(GuestAddress node, const float* rotation);
void mdlEffectSetScaleAndNotify(GuestAddress node, float scale);
