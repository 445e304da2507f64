// Field shadows: the interrupt hook, and the projection of a unit's shadow texture onto the
// field's triangles found by collision queries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct CollQuery;
struct CollTriangleHit;
struct SgCamera;
struct SgpAtomic;
struct SceneRes;

// ---- What the shadows read of the field and its units (tests put stand-ins here) ----
struct FldShadowFieldCalls {
  int32_t (*fog_on)();                    // the field fog-on word
  int32_t (*is_dungeon_or_boss_floor)();  // a random dungeon floor or a boss floor
  int32_t (*is_tower_field)();            // on a dungeon tower field
  void (*hero_cell)(SceneRes* hero, int32_t* x, int32_t* z);  // the hero's dungeon grid cell
};
FldShadowFieldCalls& fld_shadow_field_calls();
// Of the field parts not built yet (trap bodies in this folder's pending.cpp).
int32_t FldShadow_GetFieldFogOn();
int32_t Q_FldFrame_CtlGetXGrid(void* controller);
int32_t Q_FldFrame_CtlGetZGrid(void* controller);

// ---- The interrupt hook ----
constexpr int kFldShadowIntcCause = 2;  // VBLANK start
// The kernel calls the hook goes through (tests put stand-ins here).
struct FldShadowIntcCalls {
  int (*add)(int cause, int32_t (*handler)(int32_t), int next);
  int (*enable)(int cause);
  int (*remove)(int cause, int id);
};
FldShadowIntcCalls& fld_shadow_intc_calls();
// 0 while bit 13 of the graphics-synthesiser status register is set, else -1.
int32_t FldShadow_PollIntcBit13(int32_t cause);
// The handler id kept by the install (-1 after a failed enable) and the enable's result.
int32_t FldShadow_GetIntcHandlerId();
int32_t FldShadow_GetIntcEnableResult();

// ---- Projection onto the world ----
constexpr uint32_t kShadowProjVertexMax = 600;
constexpr float kShadowProjLift = 1.5f;

struct ShadowProjVertex {
  float pos[3];
  uint8_t rgba[4];
  float normal[3];  // not written
  float u, v;
};
static_assert(sizeof(ShadowProjVertex) == 36);

struct ShadowProjContext {
  ShadowProjVertex vertices[kShadowProjVertexMax];
  uint32_t vertexCount;    // a multiple of 3
  uint32_t triangleCount;  // of the last projection, flushed ones included
  uint32_t reserved21608[2];
  SgV3d light;
  uint32_t reserved21628;
  SgMatrix texMatrix;  // world to shadow-texture space
  uint8_t intensity;
  uint8_t reserved21697[3];
  uint32_t fade;
  uint32_t flushCount;
  uint32_t reserved21708;
};
static_assert(sizeof(ShadowProjContext) == 21712 && offsetof(ShadowProjContext, vertexCount) == 21600 &&
              offsetof(ShadowProjContext, light) == 21616 && offsetof(ShadowProjContext, texMatrix) == 21632 &&
              offsetof(ShadowProjContext, intensity) == 21696 && offsetof(ShadowProjContext, flushCount) == 21704);

// The record an atomic query runs with.
struct ShadowAtomicQuery {
  GuestAddress shape;    // CollQuery
  GuestAddress context;  // ShadowProjContext
  GuestAddress atomic;   // the atomic being queried
};
static_assert(sizeof(ShadowAtomicQuery) == 12);

// Receivers of a projection.
constexpr int32_t kShadowProjWorld = 0;
constexpr int32_t kShadowProjAtomics = 1;

// The field resource record fields the projection reads (the record of a type-12 scene resource).
constexpr uint32_t kFldRcFlags = 0;
constexpr uint32_t kFldRcFlagWorld = 0x1;  // the file held a world
constexpr uint32_t kFldRcPrimary = 8;
constexpr uint32_t kFldRcShadowCollis = 16;
constexpr uint32_t kFldRcClumpCount = 20;
constexpr uint32_t kFldRcClumps = 24;
constexpr int32_t kFldRcMaxClumps = 32;
// The dungeon cell grid of the field state: cell (x, z) at 72 + 256 z + 16 x, its room's
// scene resource id (i16) at byte 4.
constexpr uint32_t kFldStateCellGrid = 72;
constexpr int32_t kFldCellGridSide = 16;
constexpr uint32_t kFldCellRoomResId = 4;
constexpr uint32_t kFldHeroResId = 0x400;

int32_t FldShadow_ProjectOntoWorld(SgCamera* camera, void* raster, int32_t mode, CollQuery* shape, float intensity,
                                   float depth, int32_t fade, ShadowProjContext* context);
// The world-query callback: one triangle; returns the triangle so that the query goes on.
void* FldShadow_ProjectTriangle(void* shape, void* sector, CollTriangleHit* triangle, float distance,
                                ShadowProjContext* context);
SgpAtomic* FldShadow_ProjectAtomic(SgpAtomic* atomic, ShadowAtomicQuery* record);
// The atomic-query callback: the triangle's vertices moved to world space by the atomic's frame.
void* FldShadow_ProjectSkinnedTriangle(void* shape, CollTriangleHit* triangle, ShadowAtomicQuery* record,
                                       float distance);
// The projection's draw of the filled buffer (an immediate 3D triangle list).
void FldShadow_DrawProjBuffer(ShadowProjContext* context);
