// The collision mover: the point queue, the curve list sampled into move points, and the state
// machine that turns the model toward each leg, walks it by forward steps of its collision
// controller, waits looking around and turns toward turn points.
#include "Harlow/Field/fld_mover.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "Graphics/Model/mdl_control.h"
#include "Graphics/Model/mdl_model.h"
#include "Harlow/Field/fld_collision.h"
#include "Harlow/Field/fld_unit_calls.h"
#include "Harlow/Field/q_devtools.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Scene/mt_scene.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

namespace {

constexpr const char* kMoverTaskName = "collis mover";
constexpr uint32_t kMoverTaskPriority = 10;
constexpr uint32_t kResIndexMask = 0x3FF;
constexpr uint32_t kPartyResIndexLimit = 100;
constexpr uint32_t kModelAnimSet = 214;  // u16 of the model record
constexpr int32_t kIdleDelay = 8;
constexpr int32_t kOtherTurnTicks = 5;
constexpr uint32_t kMarkerColour = 0xff0000ffu;
// Move points are put on the ground: from 600 (random dungeon floors) or 200 above down to 1000 below.
constexpr float kGroundAboveRandomFloor = 600.0f, kGroundAbove = 200.0f, kGroundBelow = 1000.0f;
constexpr float kDegPerRad = 57.2957763671875f;
constexpr float kTwoPi = 6.28318548f;
constexpr float kAnimRateDivisor = 7.68f;
constexpr int32_t kSplineOpen = 1, kSplineSmoothPath = 10;
// Party animations that count as idle already.
constexpr int32_t kPartyIdleA = 4, kPartyIdleB = 21;

enum State : int32_t { kNew, kIdle, kStartLeg, kTurnToLeg, kWalk, kWait, kStartTurn, kTurn };

KwlnTask* task_at(GuestAddress a) { return a ? qz_guest_ptr<KwlnTask>(a) : nullptr; }
SceneRes* resource_of(const FldMover* m) { return m->resource ? qz_guest_ptr<SceneRes>(m->resource) : nullptr; }
void* model_of(const FldMover* m) {
  SceneRes* r = resource_of(m);
  const GuestAddress a = r ? res_word(r, scene_res::kModelCharNpc) : 0;
  return a ? qz_g2h(a) : nullptr;
}
KwlnTask* controller_of(const FldMover* m) {
  SceneRes* r = resource_of(m);
  return r ? task_at(res_word(r, scene_res::kCharCtlTask)) : nullptr;
}
bool is_party(const FldMover* m) {
  SceneRes* r = resource_of(m);
  return r && (r->resID & kResIndexMask) < kPartyResIndexLimit;
}
uint16_t model_anim_set(void* model) {
  uint16_t v;
  std::memcpy(&v, static_cast<uint8_t*>(model) + kModelAnimSet, 2);
  return v;
}

// Twice a tick count in half-ticks. Mend: computed wide and kept within the counter's range, so
// that a huge tick count (from a script) cannot overflow it.
int32_t twice(int64_t ticks, int32_t plus = 0) {
  const int64_t v = 2 * ticks + plus;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Half-tick counters advance by 2 per update, by 1 on an interpolated update.
int32_t half_ticks() { return qz_dt < 0.75f ? 1 : 2; }

float magnitude(float f) { return qzpc_ee_float(qzpc_ee_bits(f) & 0x7FFFFFFFu); }
float length(const float* v) {
  return qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]));
}
// The unit vector through the console division (a zero vector gives finite values, never NaN).
float normalize(float* v) {
  const float len = length(v);
  for (int i = 0; i < 3; ++i) v[i] = qzpc_ee_div(v[i], len);
  return len;
}
// The heading of a unit direction, degrees: 0 along +z, 90 along +x.
float heading(const float* d) {
  // Mend: the arc cosine's argument is kept within [-1, 1], so that a zero-length leg (whose
  // direction holds the console division's largest values) still gives a finite heading.
  float z = d[2];
  if (z > 1.0f) z = 1.0f;
  if (z < -1.0f) z = -1.0f;
  const float h = func_0052e9e8(z) * kDegPerRad;
  return d[0] < 0.0f ? qzpc_ee_float(qzpc_ee_bits(h) ^ 0x80000000u) : h;
}
// The turn from the model's yaw to heading h, the shorter way round (at most 180 degrees).
float turn_to(void* model, float h) {
  const float cur = qzpc_ee_add(QDraw_MatrixYawDeg(mdlGetMatrix(model)), 180.0f);
  const float tgt = qzpc_ee_add(h, 180.0f);
  const float direct = qzpc_ee_sub(tgt, cur);
  const float other = direct > 0.0f ? qzpc_ee_sub(direct, 360.0f) : qzpc_ee_add(direct, 360.0f);
  return magnitude(direct) < magnitude(other) ? direct : other;
}

void play(void* model, int32_t id, int32_t blend) {
  mdlAnimSet(model, 0, id, blend, 1);
  mdlAnimSetSpeed(model, 0, 1.0f);
}
void play_unless_playing(void* model, int32_t id, int32_t blend) {
  if (mdlAnimGetId(model, 0) != id) mdlAnimSet(model, 0, id, blend, 1);
}

void end_marker(FldMovePoint& p) {
  if (p.marker) kwlnTaskDestroy(qz_guest_ptr<KwlnTask>(p.marker));
  p.marker = 0;
}
GuestAddress make_marker(KwlnTask* task, const float* pos, const uint8_t* colour) {
  KwlnTask* marker = Q_Draw_CreatePositionTask(task);
  if (!marker) return 0;
  Q_Draw_SetPositionColor(marker, colour);
  Q_Draw_SetPositionPos(marker, pos);
  return qz_h2g(marker);
}

// Appends a point (the caller checked the room).
void append(KwlnTask* task, FldMover* m, int32_t kind, const float* pos, float value, const uint8_t* colour) {
  FldMovePoint& p = m->points[m->count];
  p.kind = kind;
  std::memcpy(p.pos, pos, sizeof p.pos);
  p.value = value;
  p.marker = (m->flags & kFldMoverMarkers) && colour ? make_marker(task, pos, colour) : 0;
  m->count += 1;
}
const uint8_t* default_colour() {
  static const uint32_t word = kMarkerColour;
  return reinterpret_cast<const uint8_t*>(&word);
}

// The position put on the ground below (or a little above) it, when there is ground.
void on_ground(const float* position, float* out) {
  std::memcpy(out, position, 12);
  const float above = fld_unit_calls().is_random_dungeon_floor() ? kGroundAboveRandomFloor : kGroundAbove;
  const float segment[6] = {position[0], qzpc_ee_add(position[1], above), position[2],
                            position[0], qzpc_ee_sub(position[1], kGroundBelow), position[2]};
  float hit[3];
  if (Q_FldFrame_Raycast(segment, hit)) std::memcpy(out, hit, 12);
}

int32_t add_move(KwlnTask* task, FldMover* m, int32_t kind, const float* position, float speed) {
  if (m->count > kFldMoverQueueMax - 1) return 0;
  float pos[3];
  on_ground(position, pos);
  append(task, m, kind, pos, speed, default_colour());
  return 1;
}

// The curve list into the queue, when the queue has room for it.
void take_curve(KwlnTask* task, FldMover* m, void* model) {
  const int32_t cc = m->curveCount;
  if (cc > 2 && m->count + 4 * cc <= kFldMoverQueueMax) {
    // Control points: the last queued move point (or the model position), then the curve points.
    float points[3 * (kFldMoverCurveMax + 1)];
    std::memcpy(points, &mdlGetMatrix(model)->pos, 12);
    for (int i = m->count - 1; i >= 0; --i)
      if (m->points[i].kind == kMoveTo) {
        std::memcpy(points, m->points[i].pos, 12);
        break;
      }
    for (int i = 0; i < cc; ++i) std::memcpy(points + 3 * (i + 1), m->curvePoints[i].pos, 12);
    const FldUnitCalls& calls = fld_unit_calls();
    void* spline = calls.spline_create(cc + 1, kSplineOpen, points);
    if (spline) {
      const float samples = static_cast<float>(4 * cc);
      // The last curve point itself is not queued: the samples stop a quarter segment before it.
      for (int k = 1; k < 4 * cc; ++k) {
        float pos[3];
        calls.spline_eval(spline, kSplineSmoothPath, qzpc_ee_div(static_cast<float>(k), samples), pos, nullptr);
        append(task, m, kMoveTo, pos, m->curvePoints[k / 4].value, qz_guest_ptr<uint8_t>(kFldCurveMarkerColour));
      }
      calls.spline_destroy(spline);
    }
    m->curveCount = 0;
  } else if ((cc == 1 || cc == 2) && m->count + cc <= kFldMoverQueueMax) {
    for (int i = 0; i < cc; ++i)
      append(task, m, kMoveTo, m->curvePoints[i].pos, m->curvePoints[i].value, default_colour());
    m->curveCount = 0;
  }
}

void rotate_step(FldMover* m) {
  const float axis[3] = {0.0f, 1.0f, 0.0f};
  Q_FldFrame_CtlRotate(controller_of(m), axis, m->turnStep * qz_dt);
  m->turnCounter += half_ticks();
}

// The model faces `yaw` degrees through its controller.
void face(FldMover* m, float yaw) {
  auto* w = qz_guest_ptr<SgMatrix>(m->workMatrix);
  mdlInitIdentityMatrix(w);
  const SgV3d up{0.0f, 1.0f, 0.0f};
  qzsg_SgMatrixRotate(w, &up, yaw, CombinePostConcat);
  Q_FldFrame_CtlUpdateMdlMat(controller_of(m), w);
}

void start_leg(KwlnTask* task, FldMover* m, void* model) {
  if (m->curveCount > 0) take_curve(task, m, model);
  if (m->count < 1) {
    m->state = kIdle;
    return;
  }
  const FldMovePoint& head = m->points[0];
  const SgV3d& p = mdlGetMatrix(model)->pos;
  m->legStart[0] = p.x, m->legStart[1] = 0.0f, m->legStart[2] = p.z;
  m->legDir[0] = qzpc_ee_sub(head.pos[0], m->legStart[0]);
  m->legDir[1] = 0.0f;
  m->legDir[2] = qzpc_ee_sub(head.pos[2], m->legStart[2]);
  m->legLength = normalize(m->legDir);
  const float h = heading(m->legDir);
  if (m->turnTicks != 0) {
    m->turnStep = qzpc_ee_div(turn_to(model, h), static_cast<float>(m->turnTicks));
    m->turnCounter = 0;
  }
  m->targetYaw = qzpc_ee_add(h, 180.0f);
  const float speed = head.value;
  const int32_t n = qzpc_ee_ftoi(qzpc_ee_div(m->legLength, speed));  // saturating
  m->legRemainder = qzpc_ee_sub(m->legLength, static_cast<float>(n) * speed);
  if (!(speed > 0.0f)) {
    // Mend: a leg at speed 0 or below cannot be walked (its step count saturates); it ends at the
    // first check, as the console's wrapped count did, and the count cannot overflow.
    m->countdown = 1;
  } else {
    // Mend: the count is kept from overflowing (a very long leg at a small speed).
    const int64_t c = 2 * (static_cast<int64_t>(n) + (m->legRemainder > 0.0f ? 1 : 0)) + 1;
    m->countdown = c > INT32_MAX ? INT32_MAX : static_cast<int32_t>(c);
  }
  m->state = kTurnToLeg;
}

void idle(FldMover* m, void* model) {
  if (m->idleDelay > 0 && qz_dt_ticks != 0) m->idleDelay -= 1;
  if (m->idleDelay > 0) return;
  const int32_t current = mdlAnimGetId(model, 0);
  if (is_party(m)) {
    const int32_t id = fld_unit_calls().idle_anim_id(m->animSet);
    if (current == kPartyIdleA || current == kPartyIdleB || current == id) return;
    play(model, id, 8);
  } else {
    if (current == 0 || current == 3) return;
    play(model, 0, 8);
  }
}

void dispatch(FldMover* m, void* model) {
  if (m->count <= 0 && m->curveCount <= 0) {
    idle(m, model);
    return;
  }
  const FldMovePoint& head = m->points[0];
  const bool party = is_party(m);
  const FldUnitCalls& calls = fld_unit_calls();
  switch (head.kind) {
    case kMoveWait:
    case kMoveWaitFixed:
      play(model, party ? calls.idle_anim_id(m->animSet) : 0, party ? 2 : 8);
      m->countdown = twice(qzpc_ee_ftoi(head.value), 1);
      m->state = kWait;
      break;
    case kMoveTurn:
      play(model, party ? calls.idle_anim_id(m->animSet) : 1, party ? 2 : 8);
      m->countdown = qzpc_ee_ftoi(head.value);
      m->state = kStartTurn;
      break;
    case kMoveHold:
      break;
    default:
      play_unless_playing(model, party ? calls.run_anim_id(m->animSet) : 1, 8);
      m->idleDelay = kIdleDelay;
      m->state = kStartLeg;
      break;
  }
}

void walk(FldMover* m, void* model) {
  const FldMovePoint& head = m->points[0];
  if (is_party(m)) play_unless_playing(model, fld_unit_calls().run_anim_id(m->animSet), 2);
  Q_FldFrame_CtlMoveForward(controller_of(m), head.value);
  if (!is_party(m))
    mdlAnimSetSpeed(model, 0,
                    model_anim_set(model) == 3 ? 1.0f : qzpc_ee_div(2.0f * head.value, kAnimRateDivisor));
  m->countdown -= half_ticks();
}

}  // namespace

FldMover* fld_mover(KwlnTask* task) { return task ? static_cast<FldMover*>(kwlnTaskGetWorkData(task)) : nullptr; }

KwlnTask* Q_FldFrame_CreateCollisMoverTask(KwlnTask* parent, GuestAddress resource) {
  auto* m = static_cast<FldMover*>(sg_calloc(1, kFldMoverWorkSize, 0));
  if (!m) return nullptr;
  KwlnTask* task = kwlnTaskCreateWithAutoPriority(parent, kMoverTaskPriority, kMoverTaskName,
                                                  Q_FldFrame_UpdateCollisMoverTask, Q_FldFrame_DestroyCollisMoverTask, m);
  if (!task) {
    // Mend: no work block outlives a task that could not be made.
    sg_free(m);
    return nullptr;
  }
  m->resource = resource;
  if (is_party(m)) {
    void* model = model_of(m);
    const int32_t set = model ? model_anim_set(model) : 0;
    m->animSet = set >= 256 ? set >> 8 : set;
    m->turnTicks = 0;
  } else {
    m->turnTicks = kOtherTurnTicks;
  }
  return task;
}

void Q_FldFrame_DestroyCollisMoverTask(KwlnTask* task) {
  FldMover* m = fld_mover(task);
  if (!m) return;
  if (m->workMatrix) qzsg_SgMatrixDestroy(qz_guest_ptr<SgMatrix>(m->workMatrix));
  sg_free(m);
}
QZ_HOSTFN(Q_FldFrame_DestroyCollisMoverTask, "vp");

GuestAddress Q_FldFrame_UpdateCollisMoverTask(KwlnTask* task) {
  FldMover* m = fld_mover(task);
  if (!m || m->updateMode == 1) return 0;
  if (m->state == kNew) {
    SgMatrix* w = qzsg_SgMatrixCreate();
    m->workMatrix = w ? qz_h2g(w) : 0;
    m->state = kIdle;
    return 0;
  }
  // Mend: a queue cleared before the first update sets state 1 and skips state 0, which makes
  // the work matrix; it is made here then, or the mover would build orientations in no matrix.
  if (!m->workMatrix) {
    SgMatrix* w = qzsg_SgMatrixCreate();
    m->workMatrix = w ? qz_h2g(w) : 0;
  }
  void* model = model_of(m);
  // A mover without a model or a work matrix has nothing to walk.
  if (!model || !m->workMatrix) return 0;
  switch (m->state) {
    case kIdle:
      dispatch(m, model);
      break;
    case kStartLeg:
      start_leg(task, m, model);
      if (m->state != kTurnToLeg) break;
      [[fallthrough]];
    case kTurnToLeg:
      if (m->turnCounter < twice(m->turnTicks)) {
        rotate_step(m);
        break;
      }
      face(m, qzpc_ee_add(m->targetYaw, 180.0f));
      m->state = kWalk;
      [[fallthrough]];
    case kWalk: {
      walk(m, model);
      if (m->countdown >= 0) break;
      Q_FldFrame_PopMovePoint(task);
      const int32_t kind = m->points[0].kind;
      m->state = kind == kMoveWait || kind == kMoveTurn || kind == kMoveWaitFixed ? kIdle : kStartLeg;
      break;
    }
    case kWait: {
      const float value = m->points[0].value;
      if (is_party(m)) {
        const float phase =
            qzpc_ee_div(static_cast<float>(m->countdown - 1) * 0.5f * kTwoPi, value);
        mdlLookAtSetTargetPosXY(model, 0.0f, qzpc_ee_sub(magnitude(func_0052e878(phase)) * 180.0f, 90.0f));
      }
      m->countdown -= half_ticks();
      if (m->countdown >= 0) break;
      if (is_party(m)) {
        mdlLookAtSetBlendRotFactor(model, 0.2f);
        mdlLookAtDisableTarget(model);
      }
      Q_FldFrame_PopMovePoint(task);
      m->state = kIdle;
      break;
    }
    case kStartTurn: {
      const FldMovePoint& head = m->points[0];
      const SgV3d& p = mdlGetMatrix(model)->pos;
      float d[3] = {qzpc_ee_sub(head.pos[0], p.x), qzpc_ee_sub(head.pos[1], p.y), qzpc_ee_sub(head.pos[2], p.z)};
      normalize(d);
      const float h = heading(d);
      m->turnStep = qzpc_ee_div(turn_to(model, h), head.value);
      m->turnCounter = 0;
      m->targetYaw = qzpc_ee_add(h, 180.0f);
      m->state = kTurn;
      [[fallthrough]];
    }
    case kTurn:
      if (m->turnCounter < twice(qzpc_ee_ftoi(m->points[0].value))) {
        rotate_step(m);
        break;
      }
      face(m, qzpc_ee_sub(m->targetYaw, 180.0f));
      Q_FldFrame_PopMovePoint(task);
      m->state = kIdle;
      break;
    default:
      break;
  }
  return 0;
}
QZ_HOSTFN(Q_FldFrame_UpdateCollisMoverTask, "ip");

// ---- The queue ----

int32_t Q_FldFrame_AddMovePoint(KwlnTask* task, const float* position, float speed) {
  FldMover* m = fld_mover(task);
  if (!m) return 0;
  if (m->pathMode == 0) return add_move(task, m, kMoveTo, position, speed);
  if (m->pathMode != 1 || m->curveCount > kFldMoverCurveMax - 1) return 0;
  float pos[3];
  on_ground(position, pos);
  FldMovePoint& p = m->curvePoints[m->curveCount];
  std::memcpy(p.pos, pos, 12);
  p.value = speed;
  m->curveCount += 1;
  return 1;
}

int32_t func_001afd40(KwlnTask* task, const float* position, float speed) {
  FldMover* m = fld_mover(task);
  return m ? add_move(task, m, kMovePush, position, speed) : 0;
}

int32_t Q_FldFrame_AddWaitPoint(KwlnTask* task, int32_t ticks) {
  FldMover* m = fld_mover(task);
  if (!m || m->count > kFldMoverQueueMax - 1) return 0;
  if (m->count > 0 && m->points[m->count - 1].kind == kMoveWait) return 0;
  const float here[3] = {0.0f, 0.0f, 0.0f};
  append(task, m, kMoveWait, here, static_cast<float>(ticks), nullptr);
  return 1;
}

int32_t Q_FldFrame_AddTurnPoint(KwlnTask* task, const float* position, int32_t ticks) {
  FldMover* m = fld_mover(task);
  if (!m || m->count > kFldMoverQueueMax - 1) return 0;
  append(task, m, kMoveTurn, position, static_cast<float>(ticks), default_colour());
  return 1;
}

void Q_FldFrame_ClearMovePoints(KwlnTask* task) {
  FldMover* m = fld_mover(task);
  if (!m) return;
  // The head guards the queue only while it is queued (an emptied queue's stale head does not).
  if (m->count > 0 && (m->points[0].kind == kMovePush || m->points[0].kind == kMoveWaitFixed)) return;
  if (m->flags & kFldMoverMarkers)
    for (int i = 0; i < m->count; ++i) end_marker(m->points[i]);
  if (m->count > 0)
    if (void* model = model_of(m)) mdlLookAtDisableTarget(model);
  std::memset(m->points, 0, sizeof m->points);
  m->count = 0;
  m->curveCount = 0;
  m->state = kIdle;
}

int32_t Q_FldFrame_PopMovePoint(KwlnTask* task) {
  FldMover* m = fld_mover(task);
  if (!m || m->count <= 0) return 0;
  if (m->flags & kFldMoverMarkers) end_marker(m->points[0]);
  const int n = m->count > kFldMoverSlots ? kFldMoverSlots : m->count;
  std::memset(&m->points[0], 0, sizeof(FldMovePoint));
  std::memmove(&m->points[0], &m->points[1], sizeof(FldMovePoint) * static_cast<size_t>(n - 1));
  m->points[n - 1].marker = 0;
  m->count -= 1;
  return 1;
}

int32_t Q_FldFrame_GetMovePointCount(KwlnTask* task) {
  const FldMover* m = fld_mover(task);
  return m ? m->count : 0;
}

// Mend: counts and indexes are kept within 0..47 (a read outside gives a zero point, a write
// outside is ignored).
void Q_FldFrame_SetMovePointCount(KwlnTask* task, int32_t count) {
  if (FldMover* m = fld_mover(task)) m->count = count < 0 ? 0 : count > kFldMoverQueueMax ? kFldMoverQueueMax : count;
}

FldMovePoint* Q_FldFrame_GetMovePoint(KwlnTask* task, int32_t index) {
  FldMover* m = fld_mover(task);
  if (m && index >= 0 && index <= kFldMoverQueueMax) return &m->points[index];
  static FldMovePoint outside;
  outside = FldMovePoint{};
  return &outside;
}

void Q_FldFrame_SetMovePoint(KwlnTask* task, int32_t index, const FldMovePoint* point) {
  FldMover* m = fld_mover(task);
  if (m && index >= 0 && index <= kFldMoverQueueMax) std::memcpy(&m->points[index], point, sizeof *point);
}

void Q_FldFrame_SetMovePathMode(KwlnTask* task, int32_t mode) {
  if (FldMover* m = fld_mover(task)) m->pathMode = mode;
}
void Q_FldFrame_SetMoveTurnMode(KwlnTask* task, int32_t ticks) {
  if (FldMover* m = fld_mover(task)) m->turnTicks = ticks;
}

void Q_FldFrame_SetMoverUpdateMode(KwlnTask* task, int32_t mode) {
  FldMover* m = fld_mover(task);
  if (!m) return;
  m->updateMode = mode;
  KwlnTask* ctl = controller_of(m);
  if (mode == 1)
    Q_FldFrame_CtlSetFlags(ctl, CTL_FROZEN);
  else
    Q_FldFrame_CtlClearFlags(ctl, CTL_FROZEN);
}
