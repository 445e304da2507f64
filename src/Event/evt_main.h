// Frame evaluation of an event: one fixed sequence of per-kind passes over the node tree that
// turns the keys of the evaluated frame into effects on the scene, sound, fades, portraits, comic
// panels, message windows, waits and frame jumps; and the playback of unit nodes.
#pragma once
#include <cstdint>

#include "Event/evt_work.h"
#include "platform/runtime/guest_memory.h"

struct SceneRes;

// Node kinds played here.
enum : int32_t {
  kEvtKindFade = 6,
  kEvtKindShake = 7,
  kEvtKindPadVibration = 28,
  kEvtKindMovie = 29,
  kEvtKindCtlCamera = 33,
  kEvtKindWait = 34,
  kEvtKindBustUp = 35,
  kEvtKindKoma = 36,
  kEvtKindJQEffect = 37,
  kEvtKindJump = 38,
  kEvtKindKeyfree = 39,
  kEvtKindRandomJump = 40,
  kEvtKindConditionJump = 42,
  kEvtKindPhysicalCondition = 43,
  kEvtKindLinkJump = 44,
  kEvtKindCountJump = 45,
  kEvtKindHolidayJump = 46,
  kEvtKindFieldObject = 47,
  kEvtKindFieldEffect = 49,
  kEvtKindSdkSound = 50,
};

// Unit modes (body+8 of a unit key).
enum : int32_t {
  kEvtUnitDisp = 0,
  kEvtUnitPosChangeD = 1,
  kEvtUnitMotionChange = 2,
  kEvtUnitPosChange = 3,
  kEvtUnitRotChange = 4,
  kEvtUnitIconDisp = 5,
  kEvtUnitKubi = 6,
  kEvtUnitModelAttach = 7,
  kEvtUnitAlphaChange = 8,
  kEvtUnitShadowOnOff = 9,
  kEvtUnitScaleChange = 10,
};

// ---- The evaluation ----
void evtMainEvaluateFrame(int32_t frame, EvtWork* work);
int32_t evtMainSetKeyfree(int32_t on);
// 1 when the key's condition passes.
int32_t evt_key_enabled(const EvtChild* key);
// A motion speed of percent / 100; 1.0 unless the percent is positive.
float evt_percent_speed(int32_t percent);

void evtMainUpdateCtlCamNodes(int32_t frame, EvtWork* work);
void evtCtlCamUpdate(int32_t frame, EvtNode* node);
void evtMainUpdateFieldObjNodes(int32_t frame, EvtWork* work);
void evtMainUpdateFieldEffNodes(int32_t frame, EvtWork* work);
void evtMainUpdateBustUpNodes(int32_t frame, EvtWork* work);
void evtMainUpdateJQEffNodes(int32_t frame, EvtWork* work);
void evtMainUpdateMessageNodes(int32_t frame, EvtWork* work);
void evtMainUpdateWaitNodes(int32_t frame, EvtWork* work);
void evtMainUpdateJumpNodes(int32_t frame, EvtWork* work);
void evtMainUpdateRanJumpNodes(int32_t frame, EvtWork* work);
void evtMainPlayInstantChild(EvtNode* node, EvtChild* key, int32_t frame, EvtWork* work);
void evtMainPlayKeyedNode(EvtNode* node, EvtChild* next, EvtChild* prev, int32_t frame, EvtWork* work);

// ---- Unit nodes ----
// The unit default scale: three floats of the console executable's data. Its place is not known
// to this build: while it is 0 the start-frame reset of a unit stops at a trap naming it.
extern GuestAddress gEvtUnitDefaultScale;
// While the scale's place is not known (the word 0): (1, 1, 1).
constexpr float kEvtUnitDefaultScale[3] = {1.0f, 1.0f, 1.0f};

void evtMainUpdateUnitMotions(int32_t frame, EvtWork* work);
void evtMainUpdateUnitNodes(int32_t frame, EvtWork* work);
void evtUnitUpdatePosChange(int32_t frame, EvtNode* node);
void evtUnitUpdatePosChangeD(int32_t frame, EvtNode* node);
void evtUnitUpdateRotChange(int32_t frame, EvtNode* node);
void evtUnitUpdateScaleChange(int32_t frame, EvtNode* node);
void evtUnitUpdateDisp(int32_t frame, EvtNode* node, EvtWork* work);
void evtUnitUpdateShadowOnOff(int32_t frame, EvtNode* node);
void evtUnitUpdateModelAttach(int32_t frame, EvtNode* node, EvtWork* work);
void evtUnitUpdateKubi(int32_t frame, EvtNode* node, EvtWork* work);
void evtUnitUpdateIconDisp(int32_t frame, EvtNode* node, EvtWork* work);
void evtUnitUpdateAlphaChange(int32_t frame, EvtNode* node);
void evtUnitUpdateMotionChange(int32_t frame, SceneRes* resource, EvtNode* node, EvtWork* work);
EvtChild* evtUnitFindMotionChild(EvtWork* work, EvtNode* node, int32_t frame, int32_t group);

// ---- Reading key bodies ----
template <typename T>
inline T evt_body(const EvtChild* key, int offset) {
  T v;
  __builtin_memcpy(&v, key->body + offset, sizeof v);
  return v;
}
