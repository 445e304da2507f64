// The track kinds (kinds 2 and 15): a node owns an emitter block whose shape moves up to 100
// points and one ribbon per point that trails behind it; kind 15 adds a head particle node that
// shares the emitter and draws a sprite, a child node or a child tree at every ribbon head.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_ribbon.h"
#include "platform/runtime/guest_memory.h"

constexpr uint32_t kTrackKind = 2;
constexpr uint32_t kTrackResourceKind = 15;
constexpr uint32_t kTrackRibbonCap = 100;
constexpr uint32_t kTrackHeadBytes = 28;  // the head of the parameters a node copies
constexpr uint32_t kTrackEmitterParamsAt = 28;

// The head of EffTrackParams (the EffEmitterParams follow at +28).
struct EffTrackHead {
  uint16_t segmentCount;
  uint16_t unused2;
  uint32_t headStartTick;
  uint32_t headCenterColor;
  uint32_t headEdgeColor;
  uint32_t tailCenterColor;
  uint32_t tailEdgeColor;
  float headParticleScale;  // ten times the head particle node's scale
};
static_assert(sizeof(EffTrackHead) == kTrackHeadBytes && offsetof(EffTrackHead, headCenterColor) == 8 &&
              offsetof(EffTrackHead, headParticleScale) == 24);

struct EffTrackNode {
  uint32_t ribbonCount;
  uint32_t color;
  float scale;
  EffTrackHead paramHead;
  GuestAddress ribbons;        // EffRibbonSet
  GuestAddress headParticles;  // EffParticleNode, 0 for none
  GuestAddress emitter;        // EffEmitter
  int16_t word52;              // 1 at creation
  uint16_t zero54;
};
static_assert(sizeof(EffTrackNode) == 56 && offsetof(EffTrackNode, paramHead) == 12 &&
              offsetof(EffTrackNode, ribbons) == 40 && offsetof(EffTrackNode, headParticles) == 44 &&
              offsetof(EffTrackNode, emitter) == 48 && offsetof(EffTrackNode, word52) == 52);

// Kind slots. Creation and cloning give 0 (or null) when the parameters are unreadable, the
// emitter cannot be made or the ribbon meshes do not fit.
GuestAddress TrackCreateFromScript(void* node_data);
EffTrackNode* TrackCreateFromScriptWithResource(void* node_data);
GuestAddress TrackCopyFromRecord(GuestAddress source);
EffTrackNode* TrackCopyFromRecordWithResource(EffTrackNode* source);
int32_t TrackRefresh(GuestAddress node);
int32_t TrackUpdateSlots(GuestAddress node);
int32_t TrackApplyWidth(GuestAddress node);
int32_t TrackFreeInstance(GuestAddress node);
int32_t TrackReleaseSubobject(GuestAddress node);
int32_t TrackSetPosition(GuestAddress node, const float* position);
int32_t TrackSetSecondQuad(GuestAddress node, const float* rotation);
int32_t TrackSetScale(GuestAddress node, float scale);
int32_t TrackSetColor(GuestAddress node, uint32_t colour);

// The pieces the slots are made of.
// False when a new ribbon set was needed and could not be made.
bool TrackLoadRecord(EffTrackNode* node, uint32_t unused, const EffTrackHead* head);
// False when the emitter cannot be made.
bool FUN_00332ac0(EffTrackNode* node, uint16_t shape, GuestAddress params);
void FUN_00332470(EffTrackNode* node, uint16_t visual, GuestAddress resource);
void FUN_00332990(EffTrackNode* node, GuestAddress source);
