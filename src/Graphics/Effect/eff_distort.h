// Distortion particles (kind 29): per-slot wobble records, the texture scroll and the node's TMX
// texture; each live particle is drawn as a screen-space quad that stamps a mask into the frame's
// alpha (pass 0) and a subtractive quad (pass 1).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct EffParticlePoint;

struct EffDistortParams {
  float spread;  // amplitude spread s
  float amplitude1, amplitude2;
  float speed;
  float scrollU, scrollV;
  float sizeSpread;  // z
  float pass1Width, pass1Height;
  uint8_t drawFlags;  // bit 0: depth test
  uint8_t unused37[35];
};
static_assert(sizeof(EffDistortParams) == 72 && offsetof(EffDistortParams, pass1Width) == 28 &&
              offsetof(EffDistortParams, drawFlags) == 36);

struct EffDistortWobble {
  float phase1, speed1, amplitude1;
  float phase2, speed2, amplitude2;
  float sizeFactor;
};
static_assert(sizeof(EffDistortWobble) == 28);

struct EffDistortParticleRecord {
  uint32_t limit;
  uint32_t color;
  float scale;
  EffDistortParams params;
  float scrollU, scrollV;
  GuestAddress emitter;
  GuestAddress texture;  // SgTexture, reference counted
  GuestAddress wobbles;
  GuestAddress wobbleBlock;
  GuestAddress link;  // the distortion queue's
};
static_assert(sizeof(EffDistortParticleRecord) == 112 && offsetof(EffDistortParticleRecord, params) == 12 &&
              offsetof(EffDistortParticleRecord, scrollU) == 84 && offsetof(EffDistortParticleRecord, emitter) == 92 &&
              offsetof(EffDistortParticleRecord, link) == 108);

// The effect angle constant K: wobble phases start in [0, K).
constexpr GuestAddress kEffDistortPhaseRange = 0x7CAE50;
// Effect texture 21: the mask of both passes.
constexpr uint16_t kEffDistortMaskTexture = 21;

GuestAddress DistortParticleCreateFromSource(void* node_data);
int32_t DistortParticleUpdateAndAppendNode(GuestAddress record);
int32_t DistortParticleUpdateRecords(GuestAddress record);
int32_t DistortParticleAppendNode(GuestAddress record);
void DistortParticleFree(GuestAddress record);
GuestAddress DistortParticleCreateFromParent(GuestAddress source);
int32_t DistortParticleShareTexture(GuestAddress record, GuestAddress source);
void DistortParticleResetEmitterTicks(GuestAddress record);
void DistortParticleStorePosition(GuestAddress record, const float* position);
void DistortParticleStoreRotation(GuestAddress record, const float* rotation);
void DistortParticleSetScale(GuestAddress record, float scale);
void DistortParticleSetPackedColor(GuestAddress record, uint32_t colour);
void FUN_0034e820(GuestAddress record, uint16_t shape, GuestAddress emitter_data);
void DistortParticleSeedRecord(GuestAddress record, EffDistortWobble* wobble);
void DistortParticleUploadTexture(GuestAddress record, GuestAddress tmx);

// The draw (eff_particle_draw.cpp): one pass over the record's live particles (FUN_0034f910 in
// eff_layer.h) and one particle's quad. `colour` holds the record's colour factors, `size` the
// mask texture's width and height.
void DistortParticleDrawSky(GuestAddress record, const EffDistortWobble* wobble, const EffParticlePoint* slot,
                            const float* position, const float* colour, const float* size, int32_t pass);
void DistortParticleDrawPass0(GuestAddress record);
void DistortParticleDrawPass1(GuestAddress record);
