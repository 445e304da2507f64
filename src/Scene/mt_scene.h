// The current 3D scene: its record, loading and teardown, the scene resources by type, their
// placement, animation, motions, footsteps, icons, cameras and the screen shake.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Scene/resrc_mng.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgMatrix;

// ---- The scene record ----
// The guest word that holds the scene record's guest address (console executable data).
constexpr GuestAddress kSceneInfoWord = 0x7CD540;

struct SceneInfo {
  int32_t major;  // -1 when none
  int32_t minor;
  GuestAddress manager;  // ResrcManager, 0 when none
  uint32_t loadFlags;
  GuestAddress envRequest;  // the field's environment, then camera file request
  int16_t npcSet;
  int16_t altMinor;
  uint32_t word24;
  uint8_t unused28[4];
  GuestAddress managerTask;  // "SceneManager Task"
  GuestAddress filterTask;   // the field filter task
};
static_assert(sizeof(SceneInfo) == 40 && offsetof(SceneInfo, manager) == 8 && offsetof(SceneInfo, loadFlags) == 12 &&
              offsetof(SceneInfo, npcSet) == 20 && offsetof(SceneInfo, altMinor) == 22 &&
              offsetof(SceneInfo, word24) == 24 && offsetof(SceneInfo, managerTask) == 32 &&
              offsetof(SceneInfo, filterTask) == 36);
// Load flag bits.
constexpr uint32_t kSceneLoadCached = 0x1;
constexpr uint32_t kSceneLoadNpcSetChanged = 0x2;
constexpr uint32_t kSceneLoadAltMinorChanged = 0x4;
constexpr uint32_t kSceneLoadIdsFromWorld = 0x80000000u;  // take the ids from the loaded world's name

// ---- Resource types and flags ----
enum : int {
  kResModelChar = 1,
  kResModelUnk = 2,
  kResModelNpc = 3,
  kResLightChar = 4,
  kResLightNpc = 5,
  kResEffect = 6,
  kResCamera = 7,
  kResPoint = 8,
  kResModelFld = 10,
  kResFldEffect = 11,
  kResFld = 12,
  kResFldHit = 13,
  kResFldPosFirst = 14,
  kResFldPosLast = 19,
  kResFldCamera = 20,
  kResFloorMaterial = 21,
};
constexpr uint32_t kResFlagMoving = 0x1;
constexpr uint32_t kResFlagActive = 0x2;
constexpr uint32_t kResFlagRotating = 0x4;
constexpr uint32_t kResFlagHeld = 0x8;
constexpr uint32_t kResFlagFastForward = 0x20;
constexpr uint32_t kResFlagPathLoop = 0x40;
constexpr uint32_t kResFlagFov = 0x400;
constexpr uint32_t kResFlagMotionQueued = 0x2000;
constexpr uint32_t kResFlagFade = 0x4000;
constexpr uint32_t kResFlagScale = 0x8000;

// Type-specific fields (offsets from the record's start).
namespace scene_res {
constexpr uint32_t kIconSlot0 = 256, kIconSlot1 = 260, kIcon10 = 264, kIconToggle = 268;  // types 1, 3
constexpr uint32_t kMotionSlotCharNpc = 272, kMotionSlotUnk = 256;
constexpr uint32_t kModelCharNpc = 296, kModelUnk = 280, kModelFld = 260, kModelFld2 = 300;
constexpr uint32_t kCharCtlTask = 480, kCharShadowTask = 484, kCharAttached = 488;
constexpr uint32_t kNpcCtlTask = 488, kNpcAttached = 492, kNpcShadowTask = 496;
constexpr uint32_t kNpcBlock0 = 512, kNpcBlock1 = 520;
constexpr uint32_t kEffectDrawMode = 256, kEffectTree = 260;  // types 6, 11
constexpr uint32_t kCameraFov = 256, kCameraFollowDistance = 260, kCameraActive = 264, kCameraFollowed = 268;
constexpr uint32_t kFldObject = 260;     // types 10, 11 (the model or the effect tree)
// Type 10: 1 when the field object has collision (the collision mover stands units on it).
constexpr uint32_t kModelFldCollision = 272;
constexpr uint32_t kFldResource = 352;  // type 12
constexpr uint32_t kHitValue = 256, kHitCentre = 260, kHitWidth = 272, kHitDepth = 276, kHitAngle = 280,
                   kHitCorners = 284, kHitMaterial = 332;  // types 13, 21
constexpr uint32_t kPosPosition = 256, kPosSize = 268;     // types 14 to 19
constexpr uint32_t kCamInt = 256, kCamFloat = 260, kCamMatrix = 264, kCamVector = 268, kCamFloat2 = 280,
                   kCamFloat3 = 284;  // type 20
}  // namespace scene_res

// A word of a record's tail.
inline uint32_t& res_word(SceneRes* r, uint32_t offset) {
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(r) + offset);
}
inline float& res_float(SceneRes* r, uint32_t offset) {
  return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(r) + offset);
}
inline uint8_t& res_byte(SceneRes* r, uint32_t offset) { return reinterpret_cast<uint8_t*>(r)[offset]; }
// The host object behind a word of a record's tail, null for 0.
inline void* res_object(SceneRes* r, uint32_t offset) {
  const GuestAddress a = res_word(r, offset);
  return a ? qz_g2h(a) : nullptr;
}

// ---- Scene lifecycle ----
void MT_Scene_Load(int32_t major, int32_t minor);
void FUN_003b58c0(int32_t npcSet);
void MT_Scene_SetAltMinorId(int32_t altMinor);
int32_t MT_Scene_TryLoadFinish();
void MT_Scene_Destroy();
SceneInfo* MT_Scene_GetScene();
// Ends the run in order naming the scene record word, which the executable's data left 0.
[[noreturn]] void mt_scene_stop_without_record();
ResrcManager* MT_Scene_GetResManager();
SceneRes* MT_Scene_GetRes(uint32_t resId);
SceneRes* MT_Scene_GetResListHead(uint32_t type);
SceneRes* MT_Scene_GetResTail(uint32_t type);
int32_t MT_Scene_GetTotalResInList(uint32_t type);
int32_t FUN_003b5620(int32_t major, int32_t minor);
KwlnTask* MT_SceneFunc_CreateTasks();
GuestAddress MT_SceneFunc_UpdateSceneMngTask(KwlnTask* task);
void MT_SceneFunc_DestroySceneMngTask(KwlnTask* task);
GuestAddress MT_SceneFunc_UpdateSceneMngDrawTask(KwlnTask* task);
void FUN_003bceb0(SceneRes* first);
int32_t MT_Scene_CompareEffectDistance(const GuestAddress* a, const GuestAddress* b);

// ---- Creation, destruction and flags ----
uint32_t MT_Scene_CreateResModelChar(uint32_t index, int32_t shadow, void* model);
uint32_t MT_Scene_003b6000(uint32_t index, void* model);
uint32_t MT_Scene_CreateResModelUnk(uint32_t index, void* model);
uint32_t MT_Scene_CreateResModelNpc(uint32_t index, int32_t shadow, void* model);
uint32_t MT_Scene_CreateResLightChar(uint32_t index);
uint32_t MT_Scene_CreateResLightNpc(uint32_t index);
uint32_t MT_Scene_CreateResType06(uint32_t index, const void* image, int32_t drawMode);
uint32_t MT_Scene_CreateResType07(uint32_t index);
uint32_t MT_Scene_CreateResType08(uint32_t index);
uint32_t MT_Scene_CreateResModelFld(uint32_t index, void* model);
uint32_t MT_Scene_CreateResType11(uint32_t index, void* tree);
uint32_t MT_Scene_CreateResFld(uint32_t index, void* resource);
uint32_t MT_Scene_CreateResFldHit(uint32_t index, const float* centre, float width, float depth, float angle,
                                  int32_t value);
uint32_t MT_Scene_CreateResType14(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType15(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType16(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType17(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType18(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType19(uint32_t index, const float* position, float size);
uint32_t MT_Scene_CreateResType20(uint32_t index, int32_t value, float valueF, const SgMatrix* matrix,
                                  const float* vector, float f1, float f2);
uint32_t MT_Scene_CreateResType21(uint32_t index, const float* centre, float width, float depth, float angle,
                                  int32_t value);
void MT_Scene_DestroyRes(uint32_t resId);
int32_t MT_Scene_SetResEnabled(SceneRes* record, int32_t on);
int32_t MT_Scene_SetResEnabledById(uint32_t resId, int32_t on);
int32_t MT_Scene_IsResEnabled(SceneRes* record);
int32_t MT_Scene_SetResActive(SceneRes* record, int32_t on);
int32_t MT_Scene_SetResActiveById(uint32_t resId, int32_t on);
int32_t MT_Scene_IsResMoving(uint32_t resId);
void FUN_003b83d0(int32_t frames);
int32_t FUN_003bb0c0(SceneRes* record, int32_t on);
int32_t FUN_003bb180(uint32_t resId, int32_t on);

// ---- Placement and orientation ----
// Fixed vectors and values of the console executable's data.
constexpr GuestAddress kSceneAxisX = 0x6A2A60;
constexpr GuestAddress kSceneAxisY = 0x6A2A70;
constexpr GuestAddress kSceneAxisZ = 0x6A2A80;
constexpr GuestAddress kSceneSegmentForward = 0x6A2DC8;
constexpr GuestAddress kSceneDirectionForward = 0x6A2F48;
constexpr GuestAddress kSceneOffsetReference = 0x6A2ED8;
constexpr GuestAddress kSceneOffsetAxisX = 0x6A2EE8;
constexpr GuestAddress kSceneOffsetAxisY = 0x6A2EF8;
constexpr GuestAddress kSceneOffsetAxisZ = 0x6A2F08;
constexpr GuestAddress kSceneDecomposeThreshold = 0x7CAF24;
constexpr GuestAddress kSceneDecomposeFactor = 0x7CAF34;
constexpr GuestAddress kSceneNoModelMessage = 0x6A2D60;
constexpr GuestAddress kSceneNoTreeMessage = 0x6A2D80;
constexpr GuestAddress kSceneNoImageMessage = 0x6A2C00;

void MT_Scene_ApplyResTransform(SceneRes* record, const float* position, const float* rotation, const float* scale);
void MT_Scene_SetResPlacement(uint32_t resId, const float* position, const float* rotation);
void MT_Scene_SetResScale(uint32_t resId, const float* scale);
int32_t MT_Scene_CopyResPosition(uint32_t destId, uint32_t sourceId);
SgMatrix* MT_Scene_BuildResMatrix(SgMatrix* out, const float* position, const float* rotation);
void MT_Scene_MatrixToPlacement(const SgMatrix* matrix, float* rotation, float* position);
void MT_Scene_WrapAngles(float* angles);
void MT_Scene_WrapObjectAngles(GuestAddress record);
void MT_Scene_GetAngleDelta(const float* from, const float* to, float* out);
int32_t MT_Scene_GetSegmentHeading(const float* start, const float* end, float* delta, float* heading);
int32_t MT_Scene_GetSegmentHeadingAngle(const float* start, const float* end, float* heading);
void MT_Scene_GetDirectionYaw(const float* direction, float* rotation);
void MT_Scene_OffsetPointByRotation(const float* point, float distance, float ax, float ay, float az, float* out);

// ---- Model icons ----
// Reads the icon files at start-up.
void MT_SceneFunc_LoadIconEffects();

// The guest word that holds the guest address of the current scene record, whose first word is
// the scene's major id and second word its minor id (0: no scene).
constexpr uint32_t kMtCurrentSceneWord = 0x7CD540;
