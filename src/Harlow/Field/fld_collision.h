// Field collision: the collision controller of every walking model ("collision controler", with
// its debug sphere child "collis sphere"), and the field raycasts with ground snapping against the
// field's sector world, its clump or the hit model of a dungeon cell.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Harlow/Field/fld_blocks.h"
#include "platform/runtime/guest_memory.h"
#include "sg/collision/coll.h"

struct KwlnTask;
struct SgMatrix;
struct SgpAtomic;
struct SgpClump;

// ---- Words of the console executable's data ----
constexpr GuestAddress kFldDistanceCap = 0x7CAEFC;       // f32: the distance a search starts from
constexpr GuestAddress kFldUnitScaleTable = 0x683780;    // 12-byte scale vectors by size class
constexpr GuestAddress kFldCollisSphereColour = 0x7CC218;  // RGBA word of the debug sphere
constexpr GuestAddress kFldWallLimit = 0x7CAD78;         // f32: |normal.y| above it is a floor or ceiling
constexpr GuestAddress kFldPushSpeed = 0x7CE230;         // f32: speed of the hero's push of a follower
constexpr GuestAddress kFldCurveMarkerColour = 0x7CC21C;  // RGBA word of a sampled curve point's marker

// ---- The collision controller ----
constexpr uint32_t kFldCtlTaskPriority = 10;  // base of the automatic priority
constexpr uint32_t kFldCollisSpherePriority = 4174;

enum : uint32_t {
  CTL_SHOW_SPHERE = 0x80000000u,
  CTL_GROUND_SNAP = 0x40000000u,
  CTL_NO_COLLISION = 0x10000000u,
  CTL_FROZEN = 0x08000000u,
};

// The controller's work record.
struct FldCtl {
  int32_t pending;  // 1 no step pending, 0 a step waits for the next update
  uint32_t flags;
  uint16_t resId;
  int16_t charId;
  GuestAddress unitRow;  // FldUnit, 0 when none
  GuestAddress model;    // MdlModel, 0 when none
  float step[3];
  float radius;
  float reserved36;
  int32_t totalDist;
  int32_t gridX;
  int32_t gridZ;
};
static_assert(sizeof(FldCtl) == 52 && offsetof(FldCtl, resId) == 8 && offsetof(FldCtl, unitRow) == 12 &&
              offsetof(FldCtl, step) == 20 && offsetof(FldCtl, radius) == 32 && offsetof(FldCtl, totalDist) == 40 &&
              offsetof(FldCtl, gridZ) == 48);

// The controller of a controller task (null for a null task).
FldCtl* fld_ctl(KwlnTask* task);

// (Q_FldFrame_CreateCtlTask is declared in field.h, where the scene layer finds it.)
KwlnTask* Q_FldFrame_CreateCollisSphereTask(KwlnTask* parent);
GuestAddress Q_FldFrame_UpdateCtlTask(KwlnTask* task);
void Q_FldFrame_DestroyCtlTask(KwlnTask* task);
GuestAddress Q_FldFrame_UpdateCollisSphereTask(KwlnTask* task);
void Q_FldFrame_DestroyCollisSphereTask(KwlnTask* task);
void Q_FldFrame_CollisSphereSetDrawEnabled(KwlnTask* sphere, int32_t on);
void Q_FldFrame_CtlSetFlags(KwlnTask* task, uint32_t bits);
void Q_FldFrame_CtlClearFlags(KwlnTask* task, uint32_t bits);
float Q_FldFrame_CtlGetSphereCollisRadius(KwlnTask* task);
void Q_FldFrame_CtlSetSphereCollisRadius(KwlnTask* task, float radius);
int32_t Q_FldFrame_CtlGetTotalDist(KwlnTask* task);
int32_t Q_FldFrame_CtlGetXGrid(KwlnTask* task);
int32_t Q_FldFrame_CtlGetZGrid(KwlnTask* task);
float* Q_FldFrame_CtlGetPos(float* out, KwlnTask* task);
void Q_FldFrame_CtlSetPosition(KwlnTask* task, const float* position);
void Q_FldFrame_UpdateCollisGrid(KwlnTask* task);
void Q_FldFrame_CtlMoveInDir(float speed, KwlnTask* task, const float* direction);
void Q_FldFrame_CtlMoveForward(KwlnTask* task, float speed);
void Q_FldFrame_CtlRotate(KwlnTask* task, const float* axis, float angle);
void Q_FldFrame_CtlUpdateMdlMat(KwlnTask* task, const SgMatrix* source);

// ---- Sphere collision and move resolution ----
constexpr int kFldSphereHitMax = 64;
// The contact record of one resolution (on the guest stack; the query callbacks get its address).
struct FldSphereHits {
  float points[kFldSphereHitMax][3];
  float normals[kFldSphereHitMax][3];
  float dists[kFldSphereHitMax];  // every slot starts at the distance cap
  int32_t marked[kFldSphereHitMax];
  int32_t mode;  // 1 the first pass, 0 the second
  int32_t count;
  int32_t markedCount;
  float moveDir[3];
  CollQuery query;  // the sphere: centre, radius, type 3
  GuestAddress atomic;
};
static_assert(sizeof(FldSphereHits) == 2048 + 12 + 12 + 28 + 4 && offsetof(FldSphereHits, mode) == 2048);

// The sub-step's move vector adjusted against the field's geometry; 1 when it changed.
int32_t Q_FldFrame_HandleCollis(const float* centre, float* move, float radius, uint16_t resId);
int32_t FldFrame_SphereSweepWorld(GuestAddress world, const float* centre, float* move, float radius);
int32_t FldFrame_ResolveSphereMove(GuestAddress clump, const float* centre, float* move, float radius,
                                   uint16_t resId);
// The world-sector callback ("ppppxp") and the atomic callbacks ("pp", "ppppx").
void* FldFrame_SectorSphereHit(void* query, void* sector, CollTriangleHit* triangle, float distance,
                               FldSphereHits* hits);
SgpAtomic* FldFrame_SphereAtomicCallback(SgpAtomic* atomic, void* hits);
void* FldFrame_CollectSphereHits(void* query, CollTriangleHit* triangle, FldSphereHits* hits, float distance);
// (Q_FldFrame_IsPointInTriangle is declared in field.h, where the scene layer finds it.)
float* FldFrame_ClosestPointOnSegment(float* out, const float* point, const float* a, const float* b);

// ---- Geometry of the field ----
// The field geometry record (FldState's first resource record): bit 0 of its first byte marks a
// sector world, held at +12; the field clump is at +8.
constexpr uint32_t kFldGeomFlags = 0, kFldGeomIsWorld = 0x1, kFldGeomClump = 8, kFldGeomWorld = 12;
// The record's address (0 when the field has none).
GuestAddress fld_geometry_record();
// Dungeon fields: the random dungeon floors and the fields of majors 51 to 78; their geometry is
// the hit model of each cell.
bool fld_is_dungeon_field();
// The hit clump of dungeon cell (column, row): the cell's room resource id looked up in the
// scene's type-12 list; 0 for a cell beyond the grid, an id not in the list or an empty list.
GuestAddress fld_cell_clump(int32_t column, int32_t row);

// ---- Raycasts ----
// The query record of one raycast (the world raycast uses the fields up to the query).
struct FldRayQuery {
  GuestAddress out;  // f32 x3 written on a hit
  int32_t hit;
  CollQuery query;  // the line: start, end, type 1
  float nearest;    // line fraction of the recorded hit
  GuestAddress atomic;
};
static_assert(sizeof(FldRayQuery) == 44 && offsetof(FldRayQuery, query) == 8 && offsetof(FldRayQuery, nearest) == 36);

// Segment: start f32 x3 then end f32 x3. 1 and the point written to out on a hit; 0 and out
// untouched otherwise.
int32_t Q_FldFrame_Raycast(const float* segment, float* out);
int32_t FldFrame_RaycastWorld(SgpClump* clump, const float* segment, float* out);
SgpAtomic* FldFrame_RaycastAtomicCallback(SgpAtomic* atomic, void* record);
void* FldFrame_RaycastHitCallback(void* query, CollTriangleHit* triangle, FldRayQuery* record, float distance);
// The world-sector callback ("ppppp": it takes no distance).
void* FldFrame_RaycastSector(void* query, void* sector, CollTriangleHit* triangle, FldRayQuery* record);
void Q_FldFrame_SnapToGround(KwlnTask* task);
