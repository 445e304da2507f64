// The battle camera's state machine: set-up at battle start, state changes (directly and through
// the set-state packet), the per-frame loop that runs the state, plays the curve and writes the
// main camera's view, the straight move-to packet, and the teardown of the curve's spline.
#include "Battle/btl_camera.h"

#include <cstdio>
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Harlow/Field/field.h"
#include "Kernel/accessors.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_camera.h"
#include "sg/sg_engine.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
#include "sg/sg_spline.h"

namespace {

// Runs the battle camera as a state machine over one shared camera block inside the battle work
// record. Setting a state picks its entry, the boss set's before the standard one, updates the
// bookkeeping and then calls the entry's init. Each frame the main loop runs the entry's update,
// steps the keyframe curve into the block's position and rotation, and writes that pose to the
// main camera. Packets only carry arguments until their update calls the same functions. Handlers
// are kept as guest addresses, with 0 for none, so the standard and boss entries are called alike.
constexpr FnSignature kVp = qz_fn_sig_parse("vp");

constexpr float kNearClip = 35.0f;
constexpr float kStartFovDegrees = 40.0f;
// The same angle as kStartFovDegrees: the block keeps radians while Q_View_SetFov takes degrees,
// so the two constants must change together.
constexpr float kStartFov = 0.6981317f;  // 40 degrees
constexpr float kStartRot[4] = {0.09328f, 0.35578f, -0.03572f, 0.9292f};
constexpr float kStartPos[3] = {-1025.9f, 510.1f, -981.2f};
// The ease-out parameter is a sum of float steps and may end just short of 1, so this slightly
// lower value counts as the end.
constexpr float kEaseEnd = 0.99999f;
constexpr float kSecondBlend = 0.6666667f;
constexpr uint32_t kSplinePoints = 4;
constexpr int32_t kSplineOpen = 1;
constexpr uint32_t kMatrixType = 3;
constexpr uint16_t kUnitFadeFlags = 0x1 | 0x2 | 0x4;

// One row of the host-side table. It holds plain function pointers and strings; qz_ginit_1 turns
// them into the guest addresses that the entries need.
struct Handler {
  void (*init)(BtlCameraWork*);
  void (*update)(BtlCameraWork*);
  uint32_t reenter, fadeCheck;
  const char* name;
};
// The row's position is the state number, so rows must not be reordered: OWN is row 9 like
// kBtlCamOwn, COMMAND is row 28 like kBtlCamCommand. A new state also needs kBtlCameraStateCount
// raised.
const Handler kHandlers[kBtlCameraStateCount] = {
    {nullptr, nullptr, 0, 0, nullptr},
    {nullptr, nullptr, 1, 0, "NOP"},
    {btlCameraInitStateEncount, nullptr, 1, 1, "ENCOUNT"},
    {btlCameraInitStateAnalyze, nullptr, 1, 1, "ANALYZE"},
    {btlCameraInitStateAssist, btlCameraUpdateStateAssist, 1, 1, "ASSIST"},
    {btlCameraInitStateReinforce, btlCameraUpdateStateReinforce, 1, 1, "REINFORCE"},
    {btlCameraInitStateRoundup, btlCameraUpdateStateRoundup, 1, 1, "ROUNDUP"},
    {btlCameraInitStateEscape, nullptr, 1, 1, "ESCAPE"},
    {btlCameraInitStateEscapeMes, nullptr, 1, 1, "ESCAPE_MES"},
    {btlCameraInitStateOwn, btlCameraUpdateStateOwn, 1, 1, "OWN"},
    {btlCameraInitStateAttackShort, btlCameraUpdateStateAttackShort, 1, 1, "ATTACK_SHORT"},
    {btlCameraInitStateAttackLong, btlCameraNoOp, 1, 1, "ATTACK_LONG"},
    {btlCameraInitStateAttackDownP, btlCameraUpdateStateAttackDownP, 1, 1, "ATTACK_DOWN_P"},
    {btlCameraInitStateAttackDownE, btlCameraUpdateStateAttackDownE, 1, 1, "ATTACK_DOWN_E"},
    {btlCameraInitStateAttackSlip, btlCameraUpdateStateAttackSlip, 1, 1, "ATTACK_SLIP"},
    {btlCameraInitStateAttackComb, btlCameraUpdateStateAttackComb, 1, 1, "ATTACK_COMB"},
    {btlCameraInitStateSkillReciteP, btlCameraUpdateStateSkillReciteP, 1, 1, "SKILL_RECITE_P"},
    {btlCameraInitStateSkillReciteE, btlCameraUpdateStateSkillReciteE, 1, 1, "SKILL_RECITE_E"},
    {btlCameraInitStateMoveTarget, btlCameraUpdateStateMoveTarget, 1, 1, "MOVE_TARGET"},
    {btlCameraInitStateMoveTargetA, btlCameraUpdateStateMoveTargetA, 1, 1, "MOVE_TARGET_A"},
    {btlCameraInitStateMoveHome, btlCameraUpdateStateMoveHome, 1, 1, "MOVE_HOME"},
    {btlCameraInitStateSkillExecPc, btlCameraUpdateStateSkillExecPc, 1, 1, "SKILL_EXEC_PC"},
    {btlCameraInitStateSkillExecEc, btlCameraUpdateStateSkillExecEc, 1, 1, "SKILL_EXEC_EC"},
    {btlCameraInitStateSkillExecOne, btlCameraUpdateStateSkillExecOne, 1, 0, "SKILL_EXEC_ONE"},
    {btlCameraInitStateSkillExecRec, btlCameraUpdateStateSkillExecRec, 1, 0, "SKILL_EXEC_REC"},
    {btlCameraInitStateSkillExecPs, btlCameraUpdateStateSkillExecPs, 1, 1, "SKILL_EXEC_PS"},
    {btlCameraInitStateSemblan, btlCameraUpdateStateSemblan, 1, 1, "SEMBLAN"},
    {btlCameraInitStateOverlimit, btlCameraUpdateStateOverlimit, 1, 1, "OVERLIMIT"},
    {btlCameraInitStateCommand, btlCameraUpdateStateCommand, 0, 1, "COMMAND"},
    {btlCameraInitStateTarget, btlCameraUpdateStateTarget, 0, 1, "TARGET"},
    {btlCameraInitStateFree, btlCameraUpdateStateFree, 0, 1, "FREE"},
    {btlCameraInitStateReset, btlCameraUpdateStateReset, 0, 1, "RESET"},
    {btlCameraInitStateWin, nullptr, 1, 0, "WIN"},
    {btlCameraInitStateCondition, nullptr, 1, 0, "CONDITION"},
    {btlCameraInitStateOrder, nullptr, 1, 1, "ORDER"},
    {btlCameraInitStateChangeForm, btlCameraUpdateStateChangeForm, 0, 1, "CHANGE FORM"},
    {btlCameraInitStateRudFeather, btlCameraUpdateStateRudFeather, 0, 1, "RUD FEATHER"},
    {btlCameraInitStateAll, nullptr, 1, 0, "ALL"},
    {btlCameraInitStateEnemyAll, nullptr, 1, 0, "ENEMY_ALL"},
    {btlCameraInitStateTargetOnly, nullptr, 1, 0, "TARGET_ONLY"},
};

BtlCameraStateEntry sEntries[kBtlCameraStateCount];

// Keeps a null pointer as guest address 0, which is what the users of these fields test for.
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// A missing handler must become 0 here, because run() takes any other value as an address to call.
void qz_ginit_1() {
  for (int i = 0; i < kBtlCameraStateCount; ++i) {
    const Handler& h = kHandlers[i];
    BtlCameraStateEntry& e = sEntries[i];
    e.init = h.init ? qz_fn_h2g_sig(reinterpret_cast<const void*>(h.init), "vp") : 0;
    e.update = h.update ? qz_fn_h2g_sig(reinterpret_cast<const void*>(h.update), "vp") : 0;
    e.reenter = h.reenter;
    e.fadeCheck = h.fadeCheck;
    e.name = h.name ? qz_h2g(h.name) : 0;
  }
}
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
// The constructor runs during static initialisation and only registers the fill; the address
// conversion itself waits for the guest's own initialisation.
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// The boss set's entry when it defines the state, else the standard one.
const BtlCameraStateEntry* entry_of(int32_t state) {
  // The boss set is asked on every lookup, so a state's init and its later updates each follow the
  // set that answers at that moment. The index is not checked here; callers test in_table first.
  if (const BtlCameraStateEntry* boss = btlBossGetCameraStateEntry(state)) return boss;
  return &sEntries[state];
}
bool in_table(int32_t state) { return state >= 0 && state < kBtlCameraStateCount; }

void run(GuestAddress fn, BtlCameraWork* camera) {
  if (fn) qz_fn_call_target<void(void*)>(fn, kVp)(camera);
}

void copy3(float* dst, const float* src) { std::memcpy(dst, src, 12); }
void copy4(float* dst, const float* src) { std::memcpy(dst, src, 16); }

// Empties the key ring and selects linear timing, since both timing bits are cleared. The spline
// address and the duration are left alone: the spline must outlive each reset, and the duration is
// set after the keys are in.
void reset_curve(BtlCameraCurve& c) {
  c.flags = kBtlCurveBezier;
  c.keyIndex = c.keyCount = c.writeIndex = 0;
  c.segmentTime = c.time = 0.0f;
}

SgCamera* main_camera() { return static_cast<SgCamera*>(kwlnGetMainCamera()); }

}  // namespace

BtlCameraWork* btlCameraWork() {
  BtlWork* w = btlWork();
  return w ? &w->camera : nullptr;
}

BtlCameraStateEntry* btlCameraStateTable() { return sEntries; }

void btlCameraNoOp(BtlCameraWork*) {}

// The camera matrix of a rotation quaternion and a position.
void btl_camera_matrix(const float* rot, const float* pos, SgMatrix* m) {
  const float x = rot[0], y = rot[1], z = rot[2], w = rot[3];
  const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
  // Dividing 2 by the squared length makes the result a pure rotation even when the quaternion is
  // not of unit length. For (0, 2, 0, 2) the squared length is 8 and s is 0.25, so right becomes
  // (0, 0, -1) and at becomes (1, 0, 0), a quarter turn about y.
  const float s = qzpc_ee_div(2.0f, qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(xx, yy), zz), ww));
  const float xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
  // Clears the words of the matrix that the assignments below do not set.
  std::memset(m, 0, sizeof *m);
  m->right = {qzpc_ee_sub(1.0f, s * qzpc_ee_add(yy, zz)), s * qzpc_ee_add(xy, wz), s * qzpc_ee_sub(xz, wy)};
  m->up = {s * qzpc_ee_sub(xy, wz), qzpc_ee_sub(1.0f, s * qzpc_ee_add(xx, zz)), s * qzpc_ee_add(yz, wx)};
  m->at = {s * qzpc_ee_add(xz, wy), s * qzpc_ee_sub(yz, wx), qzpc_ee_sub(1.0f, s * qzpc_ee_add(xx, yy))};
  m->pos = {pos[0], pos[1], pos[2]};
  m->flags = kMatrixType;
}

// The battle work record must exist before this call, because the block is written without a null
// test.
void btlCameraInit() {
  BtlCameraWork* c = btlCameraWork();
  if (SgCamera* camera = main_camera()) {
    qzsg_SgCameraSetNearClipPlane(camera, kNearClip);
    Q_View_SetFov(camera, kStartFovDegrees);
  }
  reset_curve(c->curve);
  // The block is only handed over for the spline's copy; the lifetime class says so.
  if (void* points = sg_malloc(kSplinePoints * 12, kSgHintFreedInCall)) {
    std::memset(points, 0, kSplinePoints * 12);
    // The zeroed points only give the spline its size of four control points. The block stores the
    // spline as a guest address, and btlCameraFreeCurveSpline reads it from there.
    c->curve.spline = g(func_0048dab0(kSplinePoints, kSplineOpen, static_cast<const float*>(points)));
    sg_free(points);
  }
  copy4(c->camRot, kStartRot);
  copy3(c->camPos, kStartPos);
  c->camFov = kStartFov;
  // State 0 is the empty first row of the standard table, without init or update, until a first
  // state is set.
  c->camState = c->camRepeat = c->camPrevState = c->reserved230 = c->reserved232 = 0;
  c->camFlags |= kBtlCamFadeCheck;
  std::memset(c->camStateWork, 0, 20);
}

// Setting the current state again counts up camRepeat when its entry allows re-entry: OWN set
// three times in a row after COMMAND leaves camRepeat at 0, 1 and 2, and camPrevState at 28, 9 and
// 9.
void btlCameraSetState(int32_t state, GuestAddress parameter, int32_t reset) {
  BtlCameraWork* c = btlCameraWork();
  if (!c) return;
  // Mend: an index outside the table (from a battle script) keeps the current state instead of
  // reading past the table.
  if (!in_table(state)) {
    std::fprintf(stderr, "jqpc: battle camera: state %d is outside the state table; keeping state %d\n", state,
                 c->camState);
    return;
  }
  const BtlCameraStateEntry* e = entry_of(state);
  // For a state such as COMMAND, whose reenter is 0, this return keeps the running shot, its frame
  // count and also its old parameter.
  if (state == c->camState && !e->reenter) return;
  c->camPrevState = c->camState;
  // Compares with the old state, so this line and the one before it must run before camState is
  // overwritten.
  c->camRepeat = state == c->camState ? static_cast<int16_t>(c->camRepeat + 1) : 0;
  c->camState = static_cast<int16_t>(state);
  c->camStateFrames = 0;
  c->camDelay = 0;
  c->camParam = parameter;
  // Changes the fade bit alone; a frozen camera stays frozen through a state change.
  c->camFlags = e->fadeCheck ? (c->camFlags | kBtlCamFadeCheck) : (c->camFlags & ~kBtlCamFadeCheck);
  if (reset) FUN_002a42a0();
  // Runs last, so that init sees the new parameter and previous state and its own writes, for
  // example to camDelay, are not overwritten.
  run(e->init, c);
}

// Returns 0 without a battle, the same value as the start state. The cast keeps the result from
// being sign-extended.
int32_t btlCameraGetState() {
  const BtlCameraWork* c = btlCameraWork();
  return c ? static_cast<uint16_t>(c->camState) : 0;
}

void btlCameraMain() {
  BtlCameraWork* c = btlCameraWork();
  if (!c) return;
  if (!(c->camFlags & kBtlCamFrozen)) {
    // A delay of 2 holds the update and the curve for two frames and lets them run on the third.
    // The frame count stands still meanwhile.
    if (c->camDelay > 0) {
      c->camDelay -= 1;
    } else {
      // The update comes before the curve step, so changes it makes to the curve show in the same
      // frame. The frame count rises afterwards, so the first update after a state change reads 0.
      if (in_table(c->camState)) run(entry_of(c->camState)->update, c);
      btlCameraUpdate(c);
      c->camStateFrames += 1;
    }
    // Also runs in delayed frames, so the held pose is written to the camera again each time.
    if (SgCamera* camera = main_camera()) {
      SgMatrix m;
      btl_camera_matrix(c->camRot, c->camPos, &m);
      if (camera->frame) qzsg_SgFrameTransform(qz_g2h(camera->frame), &m, CombineReplace);
      Q_View_SetFov(camera, c->camFov * qzpc_ee_float(qz_guest_read32(kBtlCamDegPerRad)));
    }
  }
  // Stands outside the frozen test: units are still checked against the lens while the camera is
  // frozen.
  if (c->camFlags & kBtlCamFadeCheck) btlCameraCheckUnitFade();
}

void btlCameraUpdate(BtlCameraWork* camera) {
  BtlCameraCurve& c = camera->curve;
  float step;
  // The smooth bit is tested first and wins if both timing bits are set.
  if (c.flags & kBtlCurveSmooth) {
    const float before = c.time;
    // The five floats from duration to easeParam double as the smooth-step record of total,
    // remaining, acceleration, speed and value, so their order in BtlCameraCurve must not change.
    c.time = btlTargetSmoothStep(1.0f, &c.duration);
    step = qzpc_ee_sub(c.time, before);
  } else if (c.flags & kBtlCurveEaseOut) {
    // Once the ease has ended the step is 0 and the time holds, while the curve is still sampled
    // below.
    step = 0.0f;
    if (c.easeParam < kEaseEnd) {
      const float before = c.time;
      c.easeParam = qzpc_ee_add(c.easeParam, qzpc_ee_div(1.0f, c.duration));
      const float e = c.easeParam;
      // Together with the next line this gives time = -4e² + 8e - 3. With e at 0.5 the time is 0,
      // at 0.75 it is 0.75 and at 1 it is 1, so the visible move uses the upper half of e and
      // slows towards the end.
      const float inner = qzpc_ee_sub(qzpc_ee_add(-2.0f * (e * e), 4.0f * e), 1.0f);
      c.time = qzpc_ee_sub(2.0f * inner, 1.0f);
      step = qzpc_ee_sub(c.time, before);
    }
  } else {
    // Equal steps: a duration of 30 takes the time from 0 to 1 in 30 calls.
    step = qzpc_ee_div(1.0f, c.duration);
    c.time = qzpc_ee_add(c.time, step);
  }
  // The running segment must be brought up to date before the pose is sampled from it.
  btlCameraAdvanceKeyframes(&c, step);
  btlCameraSampleKeyframes(&c, camera->camPos, camera->camRot);
}

void FUN_002a42a0() {
  BtlWork* w = btlWork();
  if (!w) return;
  for (int side = 0; side < 2; ++side)
    for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u; u = btl_unit_at(u->next))
      btlUnitClearFlags(u, kUnitFadeFlags);
}

// Returns null when no packet could be created. The state is stored in 16 bits, so -1 arrives as
// 65535 and btlCameraSetState turns it down as outside the table.
BtlPacket* btlCameraCreateSetStatePacket(GuestAddress action, uint16_t state) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindCameraSetState, sizeof(BtlCameraSetStatePayload));
  if (!p) return nullptr;
  auto* pl = qz_guest_ptr<BtlCameraSetStatePayload>(p->payload);
  pl->param = action;
  pl->state = state;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlCameraUpdateSetStatePacket), "ip");
  return p;
}

int32_t btlCameraUpdateSetStatePacket(void* payload) {
  const auto* pl = static_cast<const BtlCameraSetStatePayload*>(payload);
  btlCameraSetState(pl->state, pl->param, 1);
  return 1;
}
QZ_HOSTFN(btlCameraUpdateSetStatePacket, "ip");

BtlPacket* btlCameraCreateMoveToPacket(GuestAddress param, const float* startEye, const float* startAt,
                                       const float* endEye, const float* endAt, float length) {
  BtlPacket* p = btlPacketCreate(kBtlPacketKindCameraMoveTo, sizeof(BtlCameraMoveToPayload));
  if (!p) return nullptr;
  auto* pl = qz_guest_ptr<BtlCameraMoveToPayload>(p->payload);
  pl->param = param;
  // Both start points are needed to look from one to the other: with either missing the move
  // starts from the current pose.
  pl->fromCurrent = (startEye && startAt) ? 0 : 1;
  // Without both start points these payload fields stay unwritten, and the update does not read
  // them when fromCurrent is 1. The end points have no such test and must not be null.
  if (!pl->fromCurrent) {
    copy3(pl->startEye, startEye);
    copy3(pl->startAt, startAt);
  }
  copy3(pl->endEye, endEye);
  copy3(pl->endAt, endAt);
  pl->length = length;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlCameraUpdateMoveToPacket), "ip");
  return p;
}

int32_t btlCameraUpdateMoveToPacket(void* payload) {
  const auto* pl = static_cast<const BtlCameraMoveToPayload*>(payload);
  // NOP has neither init nor update in the standard table, so no state code refills the curve
  // built below. This must come first, since the call also runs a state's init.
  btlCameraSetState(kBtlCamNop, pl->param, 1);
  BtlCameraWork* c = btlCameraWork();
  if (!c) return 1;
  const float* up = static_cast<const float*>(qz_g2h(kBtlCamAxisUp));
  BtlCameraPose start{}, end{}, blend{};
  if (pl->fromCurrent) {
    copy3(start.pos, c->camPos);
    copy4(start.rot, c->camRot);
  } else {
    copy3(start.pos, pl->startEye);
    btlCameraLookAtQuat(start.rot, pl->startEye, pl->startAt, up);
  }
  copy3(end.pos, pl->endEye);
  btlCameraLookAtQuat(end.rot, pl->endEye, pl->endAt, up);
  BtlCameraCurve& curve = c->curve;
  // Keys left from the last shot would otherwise count towards the four appended here. The order
  // of the appends is the order of the Bezier's control points.
  reset_curve(curve);
  btlMainCurveAppendKeyframe(&curve, start.pos, start.rot);
  btlMainBlendCameraKeyFrames(&blend, &start, &end, qzpc_ee_float(qz_guest_read32(kBtlCamKeySpacing)));
  btlMainCurveAppendKeyframe(&curve, blend.pos, blend.rot);
  btlMainBlendCameraKeyFrames(&blend, &start, &end, kSecondBlend);
  btlMainCurveAppendKeyframe(&curve, blend.pos, blend.rot);
  btlMainCurveAppendKeyframe(&curve, end.pos, end.rot);
  btlCameraSetCurveDuration(&curve, pl->length);
  return 1;
}
QZ_HOSTFN(btlCameraUpdateMoveToPacket, "ip");

// Matches by running id, not by address, so a different record carrying the same id is dropped
// too. The record is read here, so call this while it is still valid.
void btlCameraClearActionRefs(GuestAddress action) {
  BtlCameraWork* c = btlCameraWork();
  if (!c || !action) return;
  const auto running_id = [](GuestAddress a) { return qz_guest_ptr<BtlAction>(a)->runningId; };
  const int32_t id = running_id(action);
  if (c->camParam && running_id(c->camParam) == id) c->camParam = 0;
  // Other states use the same scratch bytes for their own data, so the word is read as an action
  // address in this state only.
  if (c->camState == kBtlCamAttackDownP) {
    auto* word = reinterpret_cast<GuestAddress*>(reinterpret_cast<uint8_t*>(c) + kBtlCamDownActionOffset);
    if (*word && running_id(*word) == id) *word = 0;
  }
}

// Neither btlCameraInit nor btlCameraSetState clears this bit.
void btlCameraFreeze() {
  if (BtlCameraWork* c = btlCameraWork()) c->camFlags |= kBtlCamFrozen;
}

void btlCameraFreeCurveSpline() {
  BtlCameraWork* c = btlCameraWork();
  if (c && c->curve.spline) qzsg_func_003bbb60(qz_g2h(c->curve.spline));
}
