// Scene resources in motion: Bezier paths and easing, the timed jobs and the per-frame update,
// motions and footsteps, model icons, scene cameras and the screen shake.
#pragma once
#include <cstdint>

#include "Scene/mt_scene.h"

// ---- Bezier paths and easing ----
// A path of up to 8 cubic Bezier segments (304 bytes): segment i uses points 3i to 3i + 3.
struct ScenePath {
  int8_t count;
  uint8_t unused1[3];
  float points[25][3];
};
static_assert(sizeof(ScenePath) == 304);
constexpr int kScenePathMaxSegments = 8;
constexpr GuestAddress kSceneEasingCurves = 0x6A2AF0;  // six {x1, x2, y1, y2}
constexpr int kSceneEasingCount = 6;
constexpr GuestAddress kSceneChordStep = 0x7CB0B8;
constexpr GuestAddress kSceneEndParameter = 0x7CAEA4;

void MT_Scene_EvalCubicBezier(float t, const float* x, const float* y, const float* z, float* ox, float* oy, float* oz);
float MT_Scene_GetCurveSegmentLength(float t0, float t1, const float* x, const float* y, const float* z, float* p0,
                                     float* p1);
float MT_Scene_GetCurveLength(const ScenePath* path);
float FUN_003bc730(const ScenePath* path, int32_t k);
int32_t FUN_003bc8f0(const ScenePath* path);
void MT_Scene_SampleCurve(const ScenePath* path, float u, float* out);
void MT_Scene_SamplePath(const ScenePath* path, float distance, float length, float* position, float* rotation);
// Drops the chord totals the distance sampling keeps per path block (the next sample of each path
// measures its chords again).
void MT_Scene_ForgetPathChords();
float MT_Scene_EvalEasing(int32_t kind, float duration, float elapsed);
GuestAddress FUN_003b55b0(int32_t k);
void FUN_003b55d0(uint32_t k, const void* curve);

// ---- Timed jobs and the per-frame update ----
int32_t MT_Scene_BeginResMove(SceneRes* record, const float* target, float speed);
int32_t MT_Scene_BeginResMoveById(uint32_t resId, const float* target, float speed);
int32_t MT_Scene_BeginResTimedMoveById(uint32_t resId, const float* target, int32_t frames, int32_t easing);
int32_t MT_Scene_BeginResPathAnim(SceneRes* record, const ScenePath* path, float speed, int32_t loop);
int32_t MT_Scene_BeginResPathAnimById(uint32_t resId, const ScenePath* path, float speed, int32_t loop);
int32_t MT_Scene_BeginResRotate(SceneRes* record, const float* target, int32_t frames, int32_t easing);
int32_t MT_Scene_BeginResRotateById(uint32_t resId, const float* target, int32_t frames, int32_t easing);
int32_t MT_Scene_BeginResScaleById(uint32_t resId, const float* target, int32_t frames);
int32_t MT_Scene_BeginResFade(SceneRes* record, int32_t alpha, int32_t frames, int32_t mode);
int32_t MT_Scene_BeginResFadeById(uint32_t resId, int32_t alpha, int32_t frames, int32_t mode);
int32_t MT_Scene_BeginCameraFovById(uint32_t resId, float fov, int32_t frames);
int32_t MT_Scene_StopResAnimsById(uint32_t resId);
void MT_Scene_UpdateRes(SceneRes* record);

// ---- Motions, footsteps and floor material ----
constexpr GuestAddress kSceneFloorTables = 0x67EF00;  // per major: guest address of a byte table by minor
constexpr GuestAddress kSceneFloorUp = 0x6A2DA0;
int32_t MT_Scene_ChangeResMotion(SceneRes* record, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                 int32_t start, float speed);
int32_t MT_Scene_ChangeResMotionById(uint32_t resId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                     int32_t start, float speed);
int32_t MT_Scene_QueueResMotion(SceneRes* record, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                int32_t start, float speed);
int32_t MT_Scene_QueueResMotionById(uint32_t resId, int32_t group, int32_t motion, int32_t blend, int32_t loop,
                                    int32_t start, float speed);
void MT_Scene_SetResMotionSlot(uint32_t npcIndex, int32_t motion, int32_t blend, int32_t nextMotion,
                               int32_t nextBlend);
int32_t MT_Scene_SetResFootsteps(uint32_t resId, int32_t mode, int32_t soundSet, int32_t interval, int32_t delay);
void sceneUpdateFootstep(SceneRes* record);
int32_t MT_Scene_GetFloorMaterial(const float* position);

// ---- Model icons ----
constexpr GuestAddress kSceneIconTable = 0x6A3130;     // 26 words: guest address of icon k's path
constexpr GuestAddress kSceneIconRequests = 0x95B000;  // 25 words
constexpr int kSceneIconCount = 26;
void* MT_Scene_FindIconEffectData(uint32_t icon);
int32_t MT_Scene_SetModelIcon(SceneRes* record, int32_t icon);
int32_t MT_Scene_SetModelIconById(uint32_t resId, int32_t icon);
int32_t MT_Scene_SetNpcModelIconById(uint32_t npcIndex, int32_t icon);
int32_t MT_SceneFunc_CmdSetHeroIcon();
GuestAddress MT_Scene_UpdateIconEplDestroyDellTask(KwlnTask* task);
void MT_Scene_DestroyIconEplDestroyDellTask(KwlnTask* task);

// ---- Scene cameras and the screen shake ----
constexpr GuestAddress kSceneShakeActive = 0x7CE658;   // i16
constexpr GuestAddress kSceneShakeFrames = 0x7CE65C;   // i16, -1 runs until stopped
constexpr GuestAddress kSceneShakeAmpH = 0x7CE660;     // u16, hundredths
constexpr GuestAddress kSceneShakeAmpV = 0x7CE664;     // u16
constexpr GuestAddress kSceneShakeOffset = 0x95AFF0;   // 2 floats, then 2 words cleared with them
constexpr GuestAddress kSceneShakeReturnH = 0x7CD560;  // f32
constexpr GuestAddress kSceneShakeReturnV = 0x7CD564;  // f32
int32_t MT_Scene_SetActiveCameraRes(uint32_t resId);
void MT_Scene_ClearActiveCameraRes();
void FUN_003bb390(uint32_t cameraId, uint32_t followedId, float distance);
void FUN_003bb400(uint32_t cameraId);
void FUN_003bb620(float* out, SceneRes* camera, float distance);
void MT_Scene_ApplyCameraResource(SceneRes* camera);
void MT_Scene_StartShake(int32_t frames, int32_t strength);
void MT_Scene_StopShake();
void MT_Scene_UpdateShake();
int32_t MT_Scene_GetShakeOffset(float* out);
