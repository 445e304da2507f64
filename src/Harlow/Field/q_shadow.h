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
  void* (*field_state)();                                     // the field state record
};
FldShadowFieldCalls& fld_shadow_field_calls();
// The field fog-on word (Harlow/Field/q_scene.cpp).
int32_t FldShadow_GetFieldFogOn();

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

// ---- The per-unit shadow task ----
struct KwlnTask;

enum : uint16_t {
  kShadowNone = 0,
  kShadowProjected = 1,
  kShadowModel = 2,
  kShadowRing = 3,
  kShadowMirror = 4,
};
constexpr uint32_t kShadowTaskPriority = 4171;
constexpr float kShadowProjRadius = 90.0f;
constexpr float kShadowRingRadius = 30.0f;
constexpr int32_t kShadowTexSize = 128;
constexpr int32_t kShadowRasterType = 0x505;  // camera texture, 8888
constexpr int kResMirrorMarker = 19;
// The ring's fan is the field's ground fan (Harlow/Field/q_fan.h).

// The task's work record: 152 bytes, as its fields fill it (a 140-byte record would leave out
// the mirror axis).
struct ShadowTexWork {
  uint32_t state;  // 0 loading, 1 running, 2 ending
  uint32_t paused;
  uint16_t resId;
  uint16_t shadowType;
  GuestAddress resource;
  GuestAddress model;
  uint32_t reserved20[4];
  float radius;
  uint32_t reserved40[8];
  GuestAddress texture;
  GuestAddress raster;
  GuestAddress camera;
  GuestAddress context;  // ShadowProjContext
  GuestAddress ring;     // ShadowRing
  // 1 when the shadow map's last pass drew the texture (kept in the first reserved word): a unit
  // whose camera found no render target has no silhouette to project.
  uint32_t textureDrawn;
  uint32_t reserved96[8];
  float mirrorPoint[3];
  float mirrorAxis[3];
};
static_assert(sizeof(ShadowTexWork) == 152 && offsetof(ShadowTexWork, radius) == 36 &&
              offsetof(ShadowTexWork, texture) == 72 && offsetof(ShadowTexWork, ring) == 88 &&
              offsetof(ShadowTexWork, textureDrawn) == 92 &&
              offsetof(ShadowTexWork, mirrorPoint) == 128 && offsetof(ShadowTexWork, mirrorAxis) == 140);

struct ShadowRing {
  float radius;
  GuestAddress atomic;
  GuestAddress material;
};
static_assert(sizeof(ShadowRing) == 12);

// What the task calls of the models and reads of the console executable's data (tests put
// stand-ins here).
struct FldShadowModelCalls {
  int32_t (*stream_read)(void* model);
  void (*draw)(void* model);
  void (*update_matrix)(void* model);
  uint32_t (*ring_colour)();   // RGBA bytes of the ring material
  uint32_t (*clear_colour)();  // RGBA bytes the shadow cameras clear to
};
FldShadowModelCalls& fld_shadow_model_calls();
// The console executable's colour words. Their place in its data is not known, so defaults stand
// for them (RGBA bytes in memory order): the ring opaque black, so that the ring material's
// colour modulation keeps the fan's own alpha (128 at the centre, 0 at the rim), and the clear
// colour zero.
constexpr uint32_t kFldShadowRingColourDefault = 0xFF000000u;  // bytes 0, 0, 0, 255
constexpr uint32_t kFldShadowClearColourDefault = 0;
uint32_t FldShadow_GetRingColour();
uint32_t FldShadow_GetClearColour();

KwlnTask* Q_FldShadow_CreateRenderTexTask(KwlnTask* parent, int32_t resId, int32_t shadow);
GuestAddress Q_SPipe_UpdateRenderTexForShadowTask(KwlnTask* task);
void Q_SPipe_DestroyRenderTexForShadowTask(KwlnTask* task);
void Q_FldShadow_SetRenderTexPaused(KwlnTask* task, int32_t value);
int32_t Q_FldShadow_GetRenderTexMode(KwlnTask* task);
void Q_FldShadow_SetRenderTexMode(KwlnTask* task, int32_t mode);
// The ring: null when the task has no ring or the ring no atomic yet (the radius is kept).
void* Q_FldShadow_SetRingRadius(KwlnTask* task, float radius);
float Q_FldShadow_GetRingRadius(KwlnTask* task);
// Destroys a shadow camera with its frame and depth raster.
void FldShadow_DestroyCamera(SgCamera* camera);

// ---- The shadow map task ----
constexpr uint32_t kShadowMapTaskPriority = 2068;
constexpr uint32_t kShadowBandTest = 0x3C803;  // alpha test always passes, destination alpha test on
// The band colours, top to bottom (RGBA).
constexpr uint8_t kShadowBandColours[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}};
// The own lights of a character resource: the secondary light's matrix.
constexpr uint32_t kCharOwnSecondaryMatrix = 336;
constexpr uint32_t kNpcOwnSecondaryMatrix = 344;  // the same block, eight bytes later
constexpr uint32_t kResFlagCustomLight = 0x80000000u;

struct ShadowMapWork {
  uint32_t state;  // 0 starting, 1 running, 2 ending
  uint32_t reserved;
};
static_assert(sizeof(ShadowMapWork) == 8);

// What the shadow map task reaches of the scene light sets and the clump passes (tests put
// stand-ins here).
struct FldShadowMapCalls {
  const SgMatrix* (*char_light_matrix)();
  const SgMatrix* (*npc_light_matrix)();
  void (*set_kind6_draw)(int32_t on);  // the clump passes' kind 6 draw switch
};
FldShadowMapCalls& fld_shadow_map_calls();
// The scene light sets' first matrices (Harlow/Field/q_scene.cpp) and the clump passes' switch.
const SgMatrix* Q_Scene_GetCharDirLightMat();
const SgMatrix* Q_Scene_GetNpcDirLightMat();
void FldShadow_SetKind6DrawSwitch(int32_t on);

// 1 while a unit is drawn into its shadow texture (read by the translucent clump pass).
int32_t FldShadow_GetShadowMapPass();
KwlnTask* Q_FldShadow_CreateShadowMapTask(KwlnTask* parent);
GuestAddress Q_FldShadow_UpdateShadowMapTask(KwlnTask* task);
void Q_FldShadow_DestroyShadowMapTask(KwlnTask* task);
// A vertical gradient quad from colour 0 at y0 to colour 1 at y1; returns 1.
int32_t Q_FldShadow_Draw(float x0, float y0, float x1, float y1, const uint8_t* colour0, const uint8_t* colour1,
                         float screenZ, float recipZ);
// Renders one unit's shadow texture.
void FldShadow_RenderUnitTexture(SceneRes* resource, ShadowTexWork* work, bool character);
