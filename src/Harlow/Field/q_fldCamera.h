// The field camera: the "field camera controler" task that carries the main camera on a rig frame
// through a dead-zone cylinder, the "field camera rotation" tasks that turn it to a heading, the
// CMR camera files, the saved camera state, the scene camera resource and the opmap table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;

// The guest word that holds the opmap table's buffer (console executable data).
constexpr GuestAddress kFldOpmapTable = 0x7CE2B0;
constexpr uint32_t kOpmapTableSize = 8 * 964;  // the blocks of majors 31 to 38

// Camera types (shared by the CMR file, the saved state and the scene camera resource).
enum : int32_t {
  kFldCameraFollow = 0,
  kFldCameraHeld = 1,
  kFldCameraFixedEye = 2,
  kFldCameraPath = 3,
  kFldCameraPathMarkers = 4,
  kFldCameraFixedHeading = 5,
};
constexpr int kFldCameraPathPoints = 9;
constexpr uint32_t kFldCameraDrawCylinder = 0x80000000u;

// The controller task's work record (engine memory, zeroed).
struct FldCameraWork {
  int32_t suspend;
  uint32_t flags;  // kFldCameraDrawCylinder
  int32_t type;
  GuestAddress rig;           // SgFrame created by the controller
  GuestAddress cameraParent;  // the main camera frame's parent at creation
  SgV3d offset;
  float radius;
  float height;
  uint32_t unused40[6];
  GuestAddress extraMarker;
  GuestAddress projectionMarker;
  GuestAddress segmentStartMarker;
  GuestAddress segmentEndMarker;
  uint32_t unused80[4];
  SgV3d path[kFldCameraPathPoints];
  GuestAddress followed;  // type-1 scene resource, or 0
};
static_assert(sizeof(FldCameraWork) == 208 && offsetof(FldCameraWork, offset) == 20 &&
              offsetof(FldCameraWork, radius) == 32 && offsetof(FldCameraWork, extraMarker) == 64 &&
              offsetof(FldCameraWork, path) == 96 && offsetof(FldCameraWork, followed) == 204);

// The rotation task's work record (engine memory, zeroed).
struct FldCameraRotationWork {
  int32_t state;  // 0 start, 1 turning, 2 done
  int32_t duration;
  int32_t counter;  // half frames
  float initialAngle;
  float totalAngle;
  float eased;
};
static_assert(sizeof(FldCameraRotationWork) == 24);

// The CMR file image (little-endian; 104 bytes are read).
struct CmrFile {
  uint8_t unread0[8];
  float fov;
  uint8_t unread12[4];
  SgMatrix matrix;
  uint16_t type;
  uint8_t unread82[2];
  SgV3d offset;
  float radius;  // 0 stands for 50 except on random dungeon floors
  float height;
};
static_assert(sizeof(CmrFile) == 104 && offsetof(CmrFile, fov) == 8 && offsetof(CmrFile, matrix) == 16 &&
              offsetof(CmrFile, type) == 80 && offsetof(CmrFile, offset) == 84 && offsetof(CmrFile, radius) == 96 &&
              offsetof(CmrFile, height) == 100);

// The saved camera state (96 bytes of guest memory).
struct FldCameraState {
  SgMatrix matrix;
  float fov;
  int32_t type;
  SgV3d offset;
  float radius;
  float height;
  uint32_t zero;
};
static_assert(sizeof(FldCameraState) == 96 && offsetof(FldCameraState, fov) == 64 &&
              offsetof(FldCameraState, offset) == 72 && offsetof(FldCameraState, height) == 88);

// ---- The controller ----
KwlnTask* Q_FldCamera_CreateFieldCameraControlerTask(KwlnTask* parent);
int32_t Q_FldCamera_GetType(KwlnTask* task);
void Q_FldCamera_SetType(KwlnTask* task, int32_t type);
float* Q_FldCamera_GetPos(KwlnTask* task);  // the rig frame's translation
void Q_FldCamera_RotateAroundUp(KwlnTask* task, float degrees);
void Q_FldCamera_SetPlayerResrcByTypeid(KwlnTask* task, uint32_t resId);
int32_t FldCamera_FindNearestPathPoint(KwlnTask* task);
GuestAddress FldCamera_UpdateFieldCameraControlerTask(KwlnTask* task);
void FldCamera_DestroyFieldCameraControlerTask(KwlnTask* task);

// ---- Rotation tasks ----
// angle -1: the hero's heading snapped to the nearest quarter turn; else the hero's heading + angle.
KwlnTask* Q_FldCamera_CreateRotationToPlayerHeadingTask(KwlnTask* parent, int32_t duration, int32_t angle);
KwlnTask* Q_FldCamera_CreateRotationToHeadingTask(KwlnTask* parent, int32_t duration, int32_t heading);
GuestAddress Q_FldCamera_UpdateFieldCameraRotationTask(KwlnTask* task);
void Q_FldCamera_DestroyFieldCameraRotationTask(KwlnTask* task);

// ---- Camera files, camera state, the scene camera resource and the opmap table ----
// A file request, the pack marker (guest address 1) or null.
void* Q_FldCamera_RequestCmr();
// 1 when done, 0 while the disc request loads. A null matrix applies the file instead.
int32_t Q_FldCamera_ReadCmr(void* request, SgMatrix* matrix, float* fov, int32_t* type, float* offset, float* radius,
                            float* height);
void FldCamera_ApplyCmr(void* image);
void Q_FldCamera_SaveCmr(void* state, KwlnTask* controller);
void Q_FldCamera_RestoreCmr(KwlnTask* controller, const void* state);
int32_t Q_FldCamera_ApplySceneCameraResource();
void Q_FldCamera_LoadOpmap();  // declared in field.h too

// ---- What the field root calls ----
// The controller under the root, stored in FldState, with the scene's camera resource applied.
// Q_FldCamera_CreateTask and Q_FldCamera_FollowHero are declared in field.h.
