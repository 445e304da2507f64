// Screen quads of the screen filter kinds: four builders that fill one quad of the engine's
// immediate 2D vertices (a plain or whole-texture rectangle, a shifted window of the display
// raster, a zoomed and rotated window of it), the two-pass draw of a projected billboard, and the
// placing of a random quad slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgIm2DVertex;

struct EffScreenQuadDesc {
  uint8_t rgba[4];
  uint32_t unread;
  float angle;  // rotation (billboard) or offset direction (offset window)
  float zoom;   // zoom (billboard) or offset distance in pixels (offset window)
  float cx, cy;
  float x0, y0, x1, y1;
};
static_assert(sizeof(EffScreenQuadDesc) == 40 && offsetof(EffScreenQuadDesc, angle) == 8 &&
              offsetof(EffScreenQuadDesc, cx) == 16 && offsetof(EffScreenQuadDesc, x0) == 24);

// The direct rectangle's shorter description.
struct EffDirectRectDesc {
  uint8_t rgba[4];
  uint32_t unread;
  float x0, y0, x1, y1;
};
static_assert(sizeof(EffDirectRectDesc) == 24);

// A random quad slot of the screen filter kinds.
struct EffRandomQuadSlot {
  int32_t delay;
  float phase;
  uint32_t own;
  EffScreenQuadDesc quad;
};
static_assert(sizeof(EffRandomQuadSlot) == 52 && offsetof(EffRandomQuadSlot, quad) == 12);

// Console data the quads read.
constexpr GuestAddress kEffQuadIndices = 0x69CB80;      // six u16: two triangles of a quad
constexpr GuestAddress kEffSlotStartPhase = 0x7CAEAC;   // f32
// The texture clamp the billboard's second pass samples the display raster with: region clamp of
// u to 0-639 and v to 0-447.
constexpr uint64_t kEffDisplayRegionClamp = 0x6FC009FC00AULL;

void mdlEffectBuildRectQuad(const EffScreenQuadDesc* desc, SgIm2DVertex* v);
void mdlEffectBuildDirectRectQuad(const EffDirectRectDesc* desc, SgIm2DVertex* v);
void mdlEffectBuildOffsetQuad(const EffScreenQuadDesc* desc, SgIm2DVertex* v);
// 1 when a quad was built; 0 (and, for a rectangle off the screen, nothing written) when not.
int32_t mdlEffectProjectBillboardQuad(const EffScreenQuadDesc* desc, SgIm2DVertex* v);
// desc sits at offset 4 of its owner; the holder's first word is the filter texture's raster.
void mdlEffectDrawProjectedBillboard(const EffScreenQuadDesc* desc, const GuestAddress* holder);
void mdlEffectInitRandomQuad(GuestAddress params, EffRandomQuadSlot* slot);

// Where the offset window's angle factor (f32) lies in the game's data. It is not known: no word
// (0), so the offset window does not shift.
constexpr GuestAddress kEffOffsetQuadAngleFactorWordDefault = 0;
GuestAddress effOffsetQuadAngleFactorWord();
// Seam for tests: the word to read instead (0: effOffsetQuadAngleFactorWord).
void effOffsetQuadUseAngleFactorWord(GuestAddress word);

// Draws the quad (four vertices) as an indexed triangle list of the two triangles at
// kEffQuadIndices.
void effScreenQuadDraw(SgIm2DVertex* v);
