// Battle effect nodes (kind 31): nodes that draw nothing and, while a battle runs, drive one of the
// thirteen battle-effect controllers of the console table at 0x69CCF0 in step with the effect's
// frames (unit lights and colours, light sets, field tint, scene light override, unit animation and
// placement, the battle camera and the pad rumble).
#pragma once
#include <cstddef>
#include <cstdint>

#include "Battle/btl_effect_calls.h"
#include "platform/runtime/guest_memory.h"

struct SgMatrix;

constexpr uint32_t kEffBattleKind = 31;

// The controller table: 13 entries of reset, create, destroy, clone, advance, update and the
// parameter length.
constexpr GuestAddress kBtlEplControllerTable = 0x69CCF0;
constexpr uint32_t kBtlEplControllerCount = 13;
constexpr uint32_t kBtlEplEntryBytes = 28;
enum BtlEplOp : uint32_t { kBtlEplReset, kBtlEplCreate, kBtlEplDestroy, kBtlEplClone, kBtlEplAdvance, kBtlEplUpdate };
constexpr uint32_t kBtlEplLengthWord = 6;

// The selected units: actor, target and extra units 1 to 3 (BtlUnit guest addresses, 0 none).
constexpr GuestAddress kBtlEplSelection = 0x957BD0;
constexpr uint32_t kBtlEplSelectionWords = 5;

// Resting colours and the effect angle constant of the console data.
constexpr GuestAddress kBtlEplUnitLightBase = 0x7CE544;
constexpr GuestAddress kBtlEplColourBase = 0x7CCA38;
constexpr GuestAddress kBtlEplAngleConstant = 0x7CAE50;

// The kind object: a 64-byte header followed by the controller's parameter copy.
struct EffBattleRecord {
  float position[4];
  float rotation[4];
  float scale;
  uint32_t colour;
  uint32_t frame;
  uint16_t controller;
  uint16_t pad;
  GuestAddress handle;
  GuestAddress params;
  uint8_t pad56[8];
};
static_assert(sizeof(EffBattleRecord) == 64 && offsetof(EffBattleRecord, frame) == 40 &&
              offsetof(EffBattleRecord, controller) == 44 && offsetof(EffBattleRecord, handle) == 48 &&
              offsetof(EffBattleRecord, params) == 52);

// Model handles of controllers 1, 8 (BtlEplIdHandle), 6 (wide: two saved colours) and 9 (camera:
// a helper pair index).
struct BtlEplIdHandle {
  GuestAddress model;
};
struct BtlEplWideIdHandle {
  GuestAddress model;
  float saved[2][4];
};
static_assert(sizeof(BtlEplWideIdHandle) == 36);
struct BtlEplCameraModel {
  GuestAddress model;
  uint16_t pair;
  uint16_t pad;
};
static_assert(sizeof(BtlEplCameraModel) == 8);

// Where a controller's fade stands at frame t.
enum class BtlEplPhase { Finished, Direct, FadeIn, Hold, FadeOut, Idle };
struct BtlEplFade {
  BtlEplPhase phase;
  bool save;  // the first frame of the fade: the start value is saved first
  float g;    // the weight
};
BtlEplFade btlEplEnvelope(uint32_t duration, uint16_t fade_in, uint16_t fade_out, uint32_t t);

// The battle's calls the controllers make; tests put recorders in their place (null: the battle
// core's own and the pad service's).
struct EffBattleCalls {
  float* (*fieldLightSet)();
  float* (*charLightSet)();
  float* (*charLightSetBackup)();
  float* (*fieldTint)();
  float* (*cameraFov)();
  GuestAddress (*cameraCurve)();
  void (*curveReset)(GuestAddress curve, const float* pose);
  int32_t (*isDead)(GuestAddress data_unit, int32_t delta);
  void (*sphereCenter)(GuestAddress unit, float* out);
  void (*setPos)(GuestAddress unit, const float* position);
  void (*setRot)(GuestAddress unit, const float* rotation);
  void (*setRotFromMat)(GuestAddress unit, const SgMatrix* matrix);
  void (*home)(GuestAddress unit, float* position, float* rotation, float* framing);
  void (*updateIdle)(GuestAddress unit, int32_t arg);
  void (*animate)(GuestAddress unit, int32_t anim, int32_t arg, float speed, int32_t mode);
  void (*optionOn)(GuestAddress unit, int32_t option);
  void (*optionOff)(GuestAddress unit, int32_t option);
  GuestAddress (*findAction)(GuestAddress unit);
  void (*cameraSetState)(int32_t state, GuestAddress parameter, int32_t reset);
  int32_t (*cameraGetState)();
  void (*cameraSetup)(int32_t a, int32_t b, int32_t c, float d, int32_t e);
  void (*lookAt)(float* out, const float* eye, const float* target, const float* up);
  float* (*sceneAmbient)();
  float* (*sceneDirectional)();
  void (*setFieldColourScale)(const float* scale);
  int32_t (*startRumble)(int32_t total, int32_t intensity, int32_t on, int32_t off);
  void (*stopRumble)();
};
void effBattleUseCalls(const EffBattleCalls* calls);
const EffBattleCalls& effBattleCalls();

// Selection.
void mdlEffectSetSelectedUnitsPair(GuestAddress actor, GuestAddress target);
void mdlEffectSetSelectedUnitsTriple(GuestAddress unit1, GuestAddress unit2, GuestAddress unit3);
// Clears the five selection words; battle start and end call it so no freed unit stays selected.
void mdlEffectClearSelectedUnits();
int32_t btlEplUnitIsSelected(GuestAddress unit, const uint8_t* selector);

// The running battle's BtlWork, 0 when none.
GuestAddress effBattleWork();
// Calls fn(unit) for each unit of lists first..last in link order.
template <class F>
void effBattleEachUnit(uint32_t first, uint32_t last, F fn);

// Kind 31's slots.
GuestAddress EffBattleCreate(void* node_data);
int32_t mdlEffectInstanceAdvanceAndUpdate(GuestAddress record);
int32_t mdlEffectInstanceAdvance(GuestAddress record);
int32_t mdlEffectInstanceUpdate(GuestAddress record);
int32_t EffBattleDestroy(GuestAddress record);
GuestAddress mdlEffectCloneKindBlock(GuestAddress source);
int32_t FUN_00357ba0(GuestAddress record);
int32_t EffBattleStorePosition(GuestAddress record, const float* position);
int32_t EffBattleStoreRotation(GuestAddress record, const float* rotation);
int32_t EffBattleSetScale(GuestAddress record, float scale);
int32_t EffBattleSetPackedColor(GuestAddress record, uint32_t colour);
GuestAddress FUN_00357770(uint16_t controller, const void* params, uint32_t length);

// Controller handles (create(params, resource type, resource, size) / clone(source) / destroy).
GuestAddress btlEplNewIdHandle(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
GuestAddress btlEplNewIdHandleFromUnit(GuestAddress source);
void btlEplFreeIdHandle(GuestAddress handle);
GuestAddress btlEplNewWideIdHandle(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
GuestAddress btlEplNewWideIdHandleFromUnit(GuestAddress source);
void btlEplFreeWideIdHandle(GuestAddress handle);
GuestAddress btlEplNewZeroedIdHandle(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
GuestAddress btlEplNewZeroedIdHandleFromUnit(GuestAddress source);
void btlEplFreeZeroedIdHandle(GuestAddress handle);
GuestAddress btlEplNewCameraModel(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
GuestAddress btlEplNewCameraModelFromUnit(GuestAddress source);
void btlEplFreeCameraModel(GuestAddress handle);
GuestAddress btlEplAllocColorPair(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
void btlEplFreeColorPair(GuestAddress handle);
GuestAddress btlEplAllocColorValueTarget(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
void btlEplFreeColorValueTarget(GuestAddress handle);
GuestAddress btlEplAllocColor(GuestAddress params, int32_t type, GuestAddress resource, uint32_t size);
void btlEplFreeColor(GuestAddress handle);
void btlEplUnitRgbaDestroyNoop(GuestAddress handle);
void btlEplResetCameraFov(GuestAddress handle);
void FUN_00357540(GuestAddress handle);
void mdlEffectStopRumble(GuestAddress handle);

// Controller steps (advance(record)).
void btlEplStepUnitFadeInOut(GuestAddress record);
void btlEplStepColorPairFade(GuestAddress record);
void btlEplStepUnitRgbaFade(GuestAddress record);
void btlEplStepColorValueTargetFade(GuestAddress record);
void btlEplStepColorFade(GuestAddress record);
void btlEplStepLightFadeInOut(GuestAddress record);
void FUN_003569e0(GuestAddress record);
void btlEplStepUnitPlacement(GuestAddress record);
void btlEplStepCameraModel(GuestAddress record);
void btlEplStepCameraFov(GuestAddress record);
void FUN_00357550(GuestAddress record);
void mdlEffectStartRumble(GuestAddress record);

// ---- inline ----

template <class F>
void effBattleEachUnit(uint32_t first, uint32_t last, F fn) {
  const GuestAddress work = effBattleWork();
  if (!work) return;
  for (uint32_t s = first; s <= last; ++s) {
    GuestAddress u = qz_guest_read32(work + kBtlWorkUnitListFirst + 8 * s);
    while (u) {
      const GuestAddress next = qz_guest_ptr<BtlUnit>(u)->next;
      fn(u);
      u = next;
    }
  }
}
