// Track ribbons: the geometry all ribbons of one track node share (a multipart block of strips, a
// centre line with two edges per section, and a multipart block of eight-vertex caps), their
// head-to-tail colour gradient, and the per-tick ribbon advance that shifts the centre line,
// offsets the tapering edges sideways toward the camera and rebuilds the cap around the head.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Graphics/Effect/eff_geometry.h"
#include "platform/runtime/guest_memory.h"

// Console data the ribbons read.
constexpr GuestAddress kRibbonStripPattern = 0x69BCD0;  // 12 s16: 4 triangles per segment
constexpr GuestAddress kRibbonCapPattern = 0x69BDE0;    // 18 s16: 6 triangles per cap
constexpr GuestAddress kRibbonSideVector = 0x69C4C0;    // U, 16 bytes
constexpr GuestAddress kRibbonCapNose = 0x7CAE88;       // f32 h
// The effects' default material colour (packed, red in bits 0-7).
constexpr GuestAddress kEffDefaultColorWord = 0x7CE544;

constexpr uint32_t kRibbonMeshFlags = 0x48;
constexpr uint32_t kRibbonSectionVertices = 3;
constexpr uint32_t kRibbonCapVertices = 8;
constexpr uint32_t kRibbonCapTriangles = 6;

struct EffRibbonSet {
  float viewAxis[3];
  uint32_t zero12;
  GuestAddress strips;      // EffMultipartBlock
  GuestAddress caps;        // EffMultipartBlock
  GuestAddress fillCounts;  // s16 per ribbon, this record + 28
};
static_assert(sizeof(EffRibbonSet) == 28 && offsetof(EffRibbonSet, strips) == 16 &&
              offsetof(EffRibbonSet, caps) == 20 && offsetof(EffRibbonSet, fillCounts) == 24);

// Fill counters: -1 closed, 0 empty, 1 to S sections in use.
constexpr int16_t kRibbonClosed = -1;

// True when a set of `count` ribbons of `segments` segments can be made: both meshes fit the
// engine's counts and their 16-bit signed totals stay positive.
bool effRibbonSetFits(int64_t count, int64_t segments);

// Null when the counts do not fit (see effRibbonSetFits) or an allocation fails.
EffRibbonSet* FUN_003330e0(uint16_t count, uint16_t segments);
// colours: head centre, head edge, tail centre, tail edge.
void mdlEffectInterpolateRibbonColors(EffRibbonSet* set, const uint32_t* colours);
void mdlEffectCopyOriginAndLockGeometry(EffRibbonSet* set);
void mdlEffectAdvanceRibbon(EffRibbonSet* set, uint16_t ribbon, const float* head, float width);
void mdlEffectSetRibbonMaterialColor(EffRibbonSet* set, uint16_t ribbon, const uint32_t* colour);
void mdlEffectUnlockGeometryPair(EffRibbonSet* set);
void mdlEffectQueueGeometryPair(EffRibbonSet* set, uint16_t slot);
bool mdlEffectSlotIsFree(const EffRibbonSet* set, uint16_t ribbon);
void mdlEffectSlotRelease(EffRibbonSet* set, uint16_t ribbon);
void mdlEffectSlotSetZero(EffRibbonSet* set, uint16_t ribbon);
void mdlEffectDestroyGeometryPair(EffRibbonSet* set);

// The fill counter of a ribbon.
int16_t* effRibbonFill(const EffRibbonSet* set, uint32_t ribbon);
// A packed colour into an engine material under the alpha rule (alpha 255 stored as 254).
void effMaterialPutColor(GuestAddress material, uint32_t colour);
