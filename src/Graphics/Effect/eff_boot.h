// The effect boot's guest globals and the phase tasks' update functions.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct KwlnTask;
struct SgMatrix;

constexpr GuestAddress kEffTextureTable = 0x957A20;  // 22 engine textures, "effect/be_%04d.tmx" 1..22
constexpr uint32_t kEffTextureCount = 22;
constexpr GuestAddress kEffLightMatrix = 0x957270;
constexpr GuestAddress kEffLightAmbient = 0x9572B0;
constexpr GuestAddress kEffLightDirectional = 0x9572C0;
constexpr GuestAddress kEffLightPending = 0x9572D0;
constexpr GuestAddress kEffCustomMatrix = 0x9572E0;
constexpr GuestAddress kEffCustomFlag = 0x7CE540;
constexpr GuestAddress kEffShakeRequest = 0x7CE54C;  // u8
constexpr GuestAddress kEffShakeAmplitudeH = 0x7CE554;
constexpr GuestAddress kEffShakeAmplitudeV = 0x7CE558;
constexpr GuestAddress kEffShakeFrame = 0x7CE560;
constexpr GuestAddress kEffShakeOffsetH = 0x7CE568;
constexpr GuestAddress kEffShakeOffsetV = 0x7CE56C;
constexpr GuestAddress kEffSeqCounter = 0x7CE574;
constexpr GuestAddress kEffSeqActive = 0x7CE578;
constexpr GuestAddress kEffSeqEnvelope = 0x7CCA48;
constexpr GuestAddress kEffShakeRest = 0x957A90;
constexpr GuestAddress kEffSeqDuration = 0x957BC0;
constexpr GuestAddress kEffSeqStrength = 0x957BC4;  // u16
constexpr GuestAddress kEffSeqFadeIn = 0x957BC8;
constexpr GuestAddress kEffSeqFadeOut = 0x957BCC;
constexpr GuestAddress kEffDisplayRaster = 0x957BA8;  // then width and height as f32
// The current field record's guest pointer.
constexpr GuestAddress kEffFieldRecordWord = 0x7CD540;

// Whether the engine has started (a run without a drawing device never starts it).
bool effEngineStarted();
// An engine texture read by name (no mask); null when it cannot be read.
void* effReadTexture(const char* name);
void mdlEffectCacheDisplayRaster();
void FUN_00347d00();
void FUN_00321320(const SgMatrix* matrix);
void func_00321fe0();
void mdlFileRestoreFrame1Packet();
void mdlEffectEmitMaskedTagPair();
void mdlEffectSeqStep();
void mdlEffectUpdateShakeFrame();
KwlnTask* mdlEffectCreateCrossfadeTask();

GuestAddress mdlEffectUpdateProgramTask(KwlnTask* task);
GuestAddress mdlEffectUpdateBackTask(KwlnTask* task);
GuestAddress mdlEffectUpdateAttachTask(KwlnTask* task);
GuestAddress mdlEffectUpdate3dTask(KwlnTask* task);
GuestAddress mdlEffectUpdateFrontTask(KwlnTask* task);
GuestAddress mdlEffectUpdateCustomTask(KwlnTask* task);
GuestAddress mdlEffectUpdate2dTask(KwlnTask* task);
GuestAddress mdlEffectUpdateBustupTask(KwlnTask* task);
GuestAddress mdlEffectUpdateFadeTask(KwlnTask* task);

// The after-image start-up's globals.
constexpr GuestAddress kAfPackLast = 0x7CE2C8;
constexpr GuestAddress kAfPackFirst = 0x7CE2CC;
constexpr GuestAddress kAfPackTask = 0x7CE2D0;
constexpr GuestAddress kAfPackTexture = 0x7CE2D4;
GuestAddress AfPackUpdateAfterEffectRenderTask(KwlnTask* task);
// Updates, reaps and draws the packs of a non-empty list (not built yet).
void AfPackRunPacks();
