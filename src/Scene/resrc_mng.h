// The scene resource manager: one doubly linked list of resource records per resource type,
// records created zero-filled by resource id and found by id.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// A resource id: type << 10 | index. Valid types are 1 to 21 other than 9.
constexpr int kSceneResTypeCount = 22;  // list heads 0..21; head 0 is never used
constexpr uint32_t kSceneResIdLimit = 0x5800;
constexpr int kSceneResTypeShift = 10;
constexpr uint32_t kSceneResIndexMask = 0x3FF;
inline int scene_res_type(uint32_t resId) { return static_cast<int>((resId & 0xFFFF) >> kSceneResTypeShift); }

// The manager: the guest address of the first record of each type (88 bytes of engine memory).
struct ResrcManager {
  GuestAddress head[kSceneResTypeCount];
};
static_assert(sizeof(ResrcManager) == 88);

// The common header of every scene resource record (256 bytes); the tail by type follows.
struct SceneRes {
  uint16_t resID;
  uint8_t unused2[2];
  float pos[3];
  float rot[3];  // degrees
  float scale[3];
  uint32_t flags;
  float moveStart[3];
  float moveTarget[3];
  uint8_t unused68[12];
  uint8_t moveKind;  // 0 speed move, 1 timed move, 2 path animation
  uint8_t moveEase;
  uint8_t unused82[2];
  GuestAddress path;     // ScenePath block, 0 when none
  float moveSpeed;
  uint32_t moveProgress;  // frames (timed move) or the distance's float pattern (path)
  int32_t moveLength;     // frames (timed move) or the length's float pattern (path)
  float rotStart[3];
  float rotTarget[3];
  uint8_t rotByte124;
  uint8_t rotEase;
  uint8_t unused126[2];
  int32_t rotFrames;
  uint32_t rotDone;
  float scaleStart[3];
  float scaleTarget[3];
  int32_t scaleFrames;
  uint32_t scaleDone;
  uint8_t stepMode;  // footsteps: 0 off, 1 until the move ends, 2 until the rotation ends
  uint8_t stepNumber;
  uint8_t stepSet;
  uint8_t unused171;
  uint16_t stepCounter;
  uint16_t stepInterval;
  uint16_t stepDelay;
  uint8_t unused178[2];
  uint8_t fadeStart;
  uint8_t fadeTarget;
  uint8_t unused182[2];
  uint32_t fadeFrames;
  uint32_t fadeDone;
  uint8_t specialTrans;
  uint8_t unused193[3];
  float fovStart;
  float fovTarget;
  int32_t fovFrames;
  int32_t fovDone;
  uint8_t unused212[32];
  int32_t fastForward;
  GuestAddress next;
  GuestAddress prev;
};
static_assert(sizeof(SceneRes) == 256);
static_assert(offsetof(SceneRes, pos) == 4 && offsetof(SceneRes, rot) == 16 && offsetof(SceneRes, scale) == 28 &&
              offsetof(SceneRes, flags) == 40 && offsetof(SceneRes, moveStart) == 44 &&
              offsetof(SceneRes, moveTarget) == 56 && offsetof(SceneRes, moveKind) == 80 &&
              offsetof(SceneRes, path) == 84 && offsetof(SceneRes, moveSpeed) == 88 &&
              offsetof(SceneRes, moveProgress) == 92 && offsetof(SceneRes, moveLength) == 96 &&
              offsetof(SceneRes, rotStart) == 100 && offsetof(SceneRes, rotTarget) == 112 &&
              offsetof(SceneRes, rotByte124) == 124 && offsetof(SceneRes, rotFrames) == 128 &&
              offsetof(SceneRes, rotDone) == 132 && offsetof(SceneRes, scaleStart) == 136 &&
              offsetof(SceneRes, scaleTarget) == 148 && offsetof(SceneRes, scaleFrames) == 160 &&
              offsetof(SceneRes, scaleDone) == 164 && offsetof(SceneRes, stepMode) == 168 &&
              offsetof(SceneRes, stepCounter) == 172 && offsetof(SceneRes, stepInterval) == 174 &&
              offsetof(SceneRes, stepDelay) == 176 && offsetof(SceneRes, fadeStart) == 180 &&
              offsetof(SceneRes, fadeFrames) == 184 && offsetof(SceneRes, fadeDone) == 188 &&
              offsetof(SceneRes, specialTrans) == 192 && offsetof(SceneRes, fovStart) == 196 &&
              offsetof(SceneRes, fovDone) == 208 && offsetof(SceneRes, fastForward) == 244 &&
              offsetof(SceneRes, next) == 248 && offsetof(SceneRes, prev) == 252);

// The record size of a type (the whole record), 0 for a refused type.
uint32_t resrcMngRecordSize(int type);

ResrcManager* resrcMngCreate();
void resrcMngDestroy(ResrcManager* manager);
SceneRes* resrcMngCreateRes(ResrcManager* manager, uint32_t resId);
void resrcMngDestroyRes(ResrcManager* manager, SceneRes* record);
SceneRes* resrcMngGetListHead(ResrcManager* manager, uint32_t type);
SceneRes* resrcMngGetListTail(ResrcManager* manager, uint32_t type);
SceneRes* resrcMngGetRes(ResrcManager* manager, uint32_t resId);
int32_t resrcMngGetTotalResInList(ResrcManager* manager, uint32_t type);

// The record at a guest address, null for 0.
inline SceneRes* scene_res_at(GuestAddress a) { return a ? qz_guest_ptr<SceneRes>(a) : nullptr; }
