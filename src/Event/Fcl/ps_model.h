// The facilities' Semblan model viewer ("psModel"): one Semblan's model in front of the main
// camera, placed, lit and faded per Semblan from the Semblan model table; and the fusion's
// skill-rank map.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct KwlnTask;

// The viewer's work record (a 256-byte block from the engine's allocator).
struct PsModelWork {
  int16_t tableSet;
  uint16_t reserved2;
  uint32_t flags;  // kPsModelReady, option bits << 16
  uint32_t state;  // 1 created, 2 load, 3 loading, 4 running
  int16_t semblanId;
  int16_t pendingId;
  GuestAddress model;
  int16_t offset[3];
  uint16_t reserved26;
  float scaleOffset;
  SgMatrix baseMatrix;
  uint8_t color[4];
  float ambient[4];
  float directional[4];
  uint8_t colorTarget[4], colorStart[4];
  int16_t colorCount, colorFrames;
  float ambientTarget[4], ambientStart[4];
  int16_t ambientCount, ambientFrames;
  float directionalTarget[4], directionalStart[4];
  int16_t directionalCount, directionalFrames;
};
static_assert(sizeof(PsModelWork) <= 256 && offsetof(PsModelWork, baseMatrix) == 32 &&
              offsetof(PsModelWork, color) == 96);
constexpr uint32_t kPsModelWorkSize = 256;
constexpr uint32_t kPsModelReady = 0x1, kPsModelShown = 0x10000;

// Creates the viewer task "psModel"; the second value is ignored.
KwlnTask* psModelCreateTask(KwlnTask* parent, int32_t unused);
// An unchanged id changes nothing; a new one is taken while the viewer is ready, else kept pending.
int32_t psModelSetSemblan(KwlnTask* viewer, int32_t semblanId);
// The ready bit: the model, if any, is loaded and set up.
int32_t func_003cdc80(KwlnTask* viewer);
// Plays an animation of the model (0 when not ready or without a model).
int32_t FUN_003cdcd0(KwlnTask* viewer, int32_t animation, int32_t blend, int32_t loop);
// 1 when the model's animation has finished (or there is no model to wait for).
int32_t FUN_003cdd80(KwlnTask* viewer);
// Sets and clears option bits (1: shown).
int32_t FUN_003cde00(KwlnTask* viewer, int32_t option);
int32_t FUN_003cde70(KwlnTask* viewer, int32_t option);
// The placement set of the model table.
int32_t FUN_003cdee0(KwlnTask* viewer, int32_t set);
// Fades the model's colour to the RGBA bytes at `rgba` over `frames` frames (0: at once).
int32_t psModelFadeColor(KwlnTask* viewer, const void* rgba, int32_t frames);
// Fades the ambient or directional light colour to the four floats at `colour`.
int32_t psModelFadeAmbientLight(KwlnTask* viewer, const void* colour, int32_t frames);
int32_t psModelFadeDirectionalLight(KwlnTask* viewer, const void* colour, int32_t frames);
GuestAddress psModelUpdateTask(KwlnTask* task);
void psModelDestroyTask(KwlnTask* task);
GuestAddress psModelDummyUpdateTask(KwlnTask* task);
int32_t psModelRender(PsModelWork* work);

// What the viewer calls of the model layer (tests put recording stand-ins here; null restores
// the model layer's own).
struct PsModelCalls {
  GuestAddress (*create)(uint16_t type, int16_t id, uint32_t flags);  // mdlCreateAndResolvePath
  int32_t (*ready)(GuestAddress model);                               // mdlStreamRead
  void (*destroy)(void* model);                                       // mdlDestroy
  void (*effectLayer)(GuestAddress model, int16_t layer);             // mdlSetEffectLayer
  void (*specialOn)(void* model);                                     // mdlSetSpecialTransparency
  void (*specialOff)(void* model);                                    // mdlClearSpecialTransparency
  int32_t (*displayKind)(int32_t semblanId);                          // FUN_0017c0e0
  void (*animSet)(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);  // mdlAnimSet
  int32_t (*render)(PsModelWork* work);                               // psModelRender
};
void psModelUseCalls(const PsModelCalls* calls);

// The fusion skill-rank map: one signed rank per skill id 0..623.
const int8_t* fclCombineGetSkillRankMap();
