// Model nodes (kind 26: a model the effect places, scales, tints and animates, drawn by the layer
// pass's model queue) and helper nodes (kind 27: a model used as a rig whose helper frames each
// carry a child effect tree), both with effect models of type 6 under unique ids.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_keys.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kEffModelKind = 26, kEffHelperKind = 27;
constexpr uint16_t kEffModelType = 6;
// The effect-model id counter: 16 bits in the program's own data, never reset.
extern uint16_t gEffModelIdCounter;

// The 104-byte parameter block of both kinds.
struct EffModelParams {
  EffColorKeys colorKeys;
  uint8_t pad28[8];
  EffAlphaEnvelope envelope;  // kind 26: the queue slot is the u16 at 40
  EffScalarKeys scaleKeys;    // divided by 10
  uint8_t pad88[8];
  int32_t length;  // frames; 0 endless (kind 27: negative ends at once)
  uint32_t word100;  // kind 26: the depth byte; kind 27: the animation speed (f32)
};
static_assert(sizeof(EffModelParams) == 104 && offsetof(EffModelParams, envelope) == 36 &&
              offsetof(EffModelParams, scaleKeys) == 52 && offsetof(EffModelParams, length) == 96);
constexpr uint32_t kEffModelQueueSlotAt = 40;

struct EffModelRecord {
  float position[4];
  float rotation[4];
  float scale;
  float step;  // the speed of the next draw
  uint32_t tint;
  EffModelParams params;
  GuestAddress model;
  uint32_t count;
  GuestAddress queueLink;
};
static_assert(sizeof(EffModelRecord) == 160 && offsetof(EffModelRecord, params) == 44 &&
              offsetof(EffModelRecord, model) == 148 && offsetof(EffModelRecord, count) == 152 &&
              offsetof(EffModelRecord, queueLink) == 156);

struct EffHelperRecord {
  float position[4];
  float rotation[4];
  float scale;
  uint32_t colour;
  int32_t helperCount;
  int32_t count;
  EffModelParams params;
  GuestAddress trees;      // helperCount tree handles, or 0
  GuestAddress treesBase;  // the block that is freed
  GuestAddress model;
};
static_assert(sizeof(EffHelperRecord) == 164 && offsetof(EffHelperRecord, params) == 48 &&
              offsetof(EffHelperRecord, trees) == 152 && offsetof(EffHelperRecord, model) == 160);

// Effect models.
GuestAddress mdlEffectCreateUniqueModel(GuestAddress image, uint32_t size);
void FUN_0034bef0(GuestAddress model);
GuestAddress FUN_0034bf10(GuestAddress model);

// Kind 26.
GuestAddress EffModelCreate(void* node_data);
int32_t FUN_0034c5d0(GuestAddress record);
int32_t EffModelRollCycle(GuestAddress record);
int32_t FUN_0034c5a0(GuestAddress record);
int32_t EffModelFree(GuestAddress record);
GuestAddress EffModelClone(GuestAddress source);
int32_t EffModelRebindModel(GuestAddress destination, GuestAddress source);
int32_t EffModelResetLayerTime(GuestAddress record);
int32_t EffModelCopyQuad(GuestAddress record, const float* position);
int32_t EffModelCopyQuadSecond(GuestAddress record, const float* rotation);
int32_t EffModelSetScale(GuestAddress record, float scale);
int32_t EffModelSetTint(GuestAddress record, uint32_t tint);

// Kind 27.
GuestAddress EffHelperCreate(void* node_data);
int32_t mdlEffectAdvanceAndDrawChildren(GuestAddress record);
int32_t mdlEffectUpdateModelChildTransforms(GuestAddress record);
int32_t mdlEffectDrawModelChildren(GuestAddress record);
int32_t EffHelperFree(GuestAddress record);
GuestAddress EffHelperClone(GuestAddress source);
int32_t EffHelperRebindModel(GuestAddress destination, GuestAddress source);
int32_t EffModelDrawableReset(GuestAddress record);
int32_t FUN_0034d090(GuestAddress record, const float* position);
int32_t FUN_0034d0a0(GuestAddress record, const float* rotation);
int32_t FUN_0034d0c0(GuestAddress record, float scale);
int32_t FUN_0034d0b0(GuestAddress record, uint32_t colour);

// Seam for tests: the model layer's creation from a file image and by type and id (null: the
// model layer's own).
struct EffModelMaker {
  GuestAddress (*fromImage)(uint16_t type, int16_t id, GuestAddress image, uint32_t size, uint32_t flags);
  GuestAddress (*byTypeAndId)(uint16_t type, int16_t id, uint32_t flags);
};
void effModelUseMaker(const EffModelMaker* maker);
