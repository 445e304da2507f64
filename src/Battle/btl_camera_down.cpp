// The ATTACK_DOWN_P shot (a party member's hit played as a scripted sequence of up to four
// keyframed moves, each expressed in a frame that turns with the line from attacker to target;
// the sequence player is shared with the boss sets), the ATTACK_DOWN_E chase and the ATTACK_SLIP
// cut. Console float rules throughout, in the order written.
#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_attack.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_camera_boss.h"
#include "Battle/btl_camera_curve.h"
#include "Battle/btl_camera_frame.h"
#include "Battle/btl_camera_geom.h"
#include "Battle/btl_camera_states.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// The sequence player inside the camera block's scratch (20 bytes).
struct Player {
  GuestAddress actorAction;
  GuestAddress targetAction;
  // Frames counted over the whole sequence, those that enter a step included.
  int16_t totalFrames;
  // Index of the current step; -1 means the player has been started but has not entered a step
  // yet.
  int16_t step;
  uint16_t stepFrame;
  uint16_t options;
  // Guest address of the sequence: a 16-bit step count in its first two bytes, then the step
  // records from byte 4. Zero means there is no sequence.
  GuestAddress table;
};
// The player is overlaid on the scratch at offset 236 and the recorded target sits at 256, so 20
// bytes is the exact room it has; a larger struct would overwrite the target.
static_assert(sizeof(Player) == 20);

// Bits kept in Player::options. Their values differ from the request bits given to FUN_002b6bf0,
// where 0x2, 0x4 and 0x8 select the 150 cap, the 250 cap and the sphere frame.
constexpr uint16_t kPlaying = 0x1, kMirrored = 0x2, kCap150 = 0x4, kCap250 = 0x8, kSphereFrame = 0x10;
// The standard request of 3 is the mirror draw (0x1) plus the 150 height cap (0x2).
constexpr uint16_t kRequestMirror = 0x1, kStandardRequest = 3;
constexpr int kMaxSteps = 4;
constexpr uint32_t kStepBytes = 60, kFirstStep = 4;
// A step of a sequence (byte offsets).
constexpr uint32_t kFrames = 0, kEyeMode = 2, kEyeStart = 4, kEyeEnd = 16, kLookMode = 28, kLookStart = 32,
                   kLookEnd = 44, kRoll = 56;
// The state's scratch (offsets from the camera block).
constexpr uint32_t kDownPlayer = 236, kDownTarget = 256, kDownLookActor = 272, kDownFixedHide = 276;
constexpr int32_t kHideActor = 0x1, kHideActorSide = 0x8, kHideBetweenFirst = 0xA, kHideFixed = 0x81;
constexpr int32_t kHideLine = 0x3, kHideLineFade = 0x33;

float add(float a, float b) { return qzpc_ee_add(a, b); }
int16_t step_i16(GuestAddress step, uint32_t off) { return *qz_guest_ptr<int16_t>(step + off); }
void step_vec(GuestAddress step, uint32_t off, float* out) { std::memcpy(out, qz_g2h(step + off), 12); }
// For example, step 2 starts at table + 4 + 120 = table + 124. The index must be 0 or more, so
// callers test for step -1 first.
GuestAddress step_at(const Player* p, int s) { return p->table + kFirstStep + kStepBytes * static_cast<uint32_t>(s); }
int32_t step_count(const Player* p) { return *qz_guest_ptr<uint16_t>(p->table); }

// The index of the step the next frame plays; -1 when there is none.
int next_step(const Player* p) {
  // This makes the same choice as FUN_002b64d0 without changing the player: a step whose frame
  // count is used up, or the starting -1, leads to the following index. The test for -1 comes
  // first so that no record is read in front of the table.
  int s = p->step;
  if (s == -1 || p->stepFrame >= static_cast<uint16_t>(step_i16(step_at(p, s), kFrames))) s += 1;
  return s <= kMaxSteps - 1 && s < step_count(p) ? s : -1;
}

template <typename T>
T& field(BtlCameraWork* c, uint32_t offset) {
  // The offset is in bytes from the start of the camera block, and the caller must ask for the
  // same type at an offset each time, since nothing here checks it.
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(c) + offset);
}

// The down states' gate: the attacker still names the recorded target first, alone, and takes part.
const BtlAction* gated_action(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Both the ATTACK_DOWN_P and ATTACK_DOWN_E inits record the target in this word. Zero never
  // passes the gate, so a state without a target does nothing.
  const uint32_t down_target = field<uint32_t>(c, kDownTarget);
  if (!action || action->command.targetCount != 1 || !down_target || down_target != action->command.targets[0] ||
      !(action->flagsB & kBtlActBHasUnit))
    return nullptr;
  return action;
}

// The standard sequence of a party member's attack, by its character (0: none).
GuestAddress sequence_for(const BtlUnit* actor) {
  DatUnit* data = actor->datUnit ? qz_guest_ptr<DatUnit>(actor->datUnit) : nullptr;
  // A nonzero result here overrides the unit's own character number and sends it to the case 3
  // sequences.
  const int32_t who = FUN_002d5bf0(qz_h2g(actor)) ? 3 : actor->charId;
  switch (who) {
    // One 244-byte sequence per weapon type: a 4-byte head and four 60-byte steps. Type 1 gives
    // 0x693D10 + 0xF4 = 0x693E04; types 0 to 7 fill the span up to 0x6944B0, where the next
    // character's sequence begins.
    case 1:
      // Mend: a unit without a data unit counts as holding weapon type 0.
      return 0x693D10 + 244u * static_cast<uint32_t>(data ? datCalcGetHeldWeaponType(data) : 0);
    case 2: return 0x6944B0;
    case 3:
      switch (data ? FUN_003093a0(data) : 0) {
        case 1: return 0x6945B0;
        case 2: return 0x6946A4;
        case 3: return 0x694798;
        default: return 0;
      }
    case 4: return 0x694890;
    case 5: return 0x694990;
    case 7: return 0x694A90;
    case 8: return 0x694B90;
    case 9: return 0x694C90;
    case 10: return 0x694D90;
    default: return 0;
  }
}

// The result goes through a local vector, so out may be the same array as v.
void rotate(const float* q, const float* v, float* out) {
  SgV3d r;
  qzsg_SgtQuatTransformVectors(&r, reinterpret_cast<const SgV3d*>(v), 1, reinterpret_cast<const SgtQuat*>(q));
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

// Turns a start and an end offset by the same rotation and adds both to one base, so the two
// points of a move share a single frame.
void offset_points(const float* base, const float* q, const float* o0, const float* o1, float* p0, float* p1) {
  float r0[3], r1[3];
  rotate(q, o0, r0);
  rotate(q, o1, r1);
  for (int i = 0; i < 3; ++i) p0[i] = add(base[i], r0[i]), p1[i] = add(base[i], r1[i]);
}

// The target's front point: s units from its framed point toward the attacker, height capped.
void front_point(const Player* p, GuestAddress target_unit, const float* q, float* out) {
  BtlUnit* v = btl_unit_at(target_unit);
  float at[3], s;
  // With a row, the point and its reach come from the model: the 16-bit value at byte 8 times the
  // unit's scale, so 40 at scale 1.5 gives 60 units. Without one, the centre of the animated
  // bounds and the scaled unit radius stand in.
  if (const GuestAddress row = func_002fc520(v)) {
    btlUnitModelOffsetToWorld(target_unit, row, at);
    s = static_cast<float>(*qz_guest_ptr<uint16_t>(row + 8)) * v->scale;
  } else {
    btl_cam_calls().anim_bounds_center(target_unit, at);
    s = v->scale * v->radius;
  }
  float back[3];
  btl_cam_back(q, back);
  for (int i = 0; i < 3; ++i) out[i] = add(at[i], back[i] * s);
  // The floor of 100 applies whatever the options are. When both caps are set the 250 one wins, as
  // it is tested first. Under the standard request a height of 80 becomes 100 and 180 becomes 150.
  if (out[1] < 100.0f) {
    out[1] = 100.0f;
  } else if (p->options & kCap250) {
    if (out[1] > 250.0f) out[1] = 250.0f;
  } else if (p->options & kCap150) {
    if (out[1] > 150.0f) out[1] = 150.0f;
  }
}

}  // namespace

// Prepares the player without moving the camera: step -1 makes the next FUN_002b64d0 call enter
// step 0. A zero sequence is accepted, and the player then yields no step and builds no curve.
void FUN_002b6bf0(void* player, GuestAddress attacker, GuestAddress target, GuestAddress sequence, uint16_t options) {
  auto* p = static_cast<Player*>(player);
  p->actorAction = attacker;
  p->targetAction = target;
  p->table = sequence;
  p->totalFrames = 0;
  p->step = -1;
  p->stepFrame = 0;
  p->options = static_cast<uint16_t>((p->options & ~(kPlaying | kMirrored)) | kPlaying);
  // The side is drawn once per start, so the whole sequence stays on one side of the line. The
  // random call is made only when the mirror is requested; a draw of 50 or more mirrors.
  if ((options & kRequestMirror) && btl_cam_calls().rand(100) >= 50) p->options |= kMirrored;
  if (options & 0x2) p->options |= kCap150;
  if (options & 0x4) p->options |= kCap250;
  if (options & 0x8) p->options |= kSphereFrame;
}

// Looks ahead without advancing, so the states can set up hiding for the step that the next frame
// will play.
GuestAddress FUN_002b6cd0(void* player) {
  const auto* p = static_cast<const Player*>(player);
  // Choice: a stopped player or one without a sequence has no next step.
  if (!(p->options & kPlaying) || !p->table) return 0;
  const int s = next_step(p);
  return s < 0 ? 0 : step_at(p, s);
}

// To be called once a frame. It either counts a frame of the current step or enters the next step
// and builds its curve from c. It returns 1 while it has done something, including the frame on
// which it stops, and 0 once stopped or without a sequence.
int32_t FUN_002b64d0(BtlCameraWork* c, void* player) {
  auto* p = static_cast<Player*>(player);
  if (!(p->options & kPlaying) || !p->table || p->step >= kMaxSteps) return 0;
  // The entering call leaves stepFrame at 0, so a step of 30 frames takes 31 calls: one to build
  // the curve and 30 to count up to 30. The call after those enters the next step.
  if (p->step != -1 && p->stepFrame < static_cast<uint16_t>(step_i16(step_at(p, p->step), kFrames))) {
    p->stepFrame += 1;
    p->totalFrames += 1;
    return 1;
  }
  const int n = p->step + 1;
  const BtlAction* attacker = btl_action_at(p->actorAction);
  const BtlAction* target = btl_action_at(p->targetAction);
  // The sequence ends when the steps run out or when either unit no longer has an action to be
  // found by. The null tests come before the lookups because those read the actions. The curve
  // already set is left as it is.
  if (n >= step_count(p) || n > kMaxSteps - 1 || !attacker || !target || !btlActionFindByUnit(attacker->unit) ||
      !btlActionFindByUnit(target->unit)) {
    p->options &= static_cast<uint16_t>(~kPlaying);
    p->totalFrames += 1;
    return 1;
  }
  const GuestAddress step = step_at(p, n);
  const BtlUnit* u = btl_unit_at(attacker->unit);
  const BtlUnit* v = btl_unit_at(target->unit);
  float a[3], b[3];
  // These two points feed only the rotation r. The step's offsets are still added to the
  // attacker's own position, whichever pair is used here.
  if (p->options & kSphereFrame) {
    btlUnitGetSphereCenterTowardTarget(attacker->unit, p->targetAction, a);
    btlUnitGetSphereCenterTowardTarget(target->unit, p->actorAction, b);
  } else {
    std::memcpy(a, u->pos, 12);
    std::memcpy(b, v->pos, 12);
  }
  float r[4];
  btlTargetBlendVectors(r, a, b);
  const bool mirrored = p->options & kMirrored;
  float o0[3], o1[3];
  float eye0[3] = {}, eye1[3] = {}, look0[3] = {}, look1[3] = {};
  step_vec(step, kEyeStart, o0);
  step_vec(step, kEyeEnd, o1);
  // Negating x before the rotation flips the offset to the other side within the
  // attacker-to-target frame. The look offsets below get the same flip, so that eye and look point
  // stay on matching sides.
  if (mirrored) o0[0] = -o0[0], o1[0] = -o1[0];
  if (step_i16(step, kEyeMode) == 1) offset_points(u->pos, r, o0, o1, eye0, eye1);
  step_vec(step, kLookStart, o0);
  step_vec(step, kLookEnd, o1);
  if (mirrored) o0[0] = -o0[0], o1[0] = -o1[0];
  // Mode 1 moves the look point between two offsets from the attacker. Mode 2 holds it on the
  // target's front point for both ends, so the stored look offsets are not used. Other modes leave
  // it at zero.
  switch (step_i16(step, kLookMode)) {
    case 1:
      offset_points(u->pos, r, o0, o1, look0, look1);
      break;
    case 2:
      front_point(p, target->unit, r, look0);
      std::memcpy(look1, look0, 12);
      break;
    default:
      break;
  }
  const float* up = qz_guest_ptr<float>(kBtlCamAxisUp);
  BtlCameraPose start, end;
  std::memcpy(start.pos, eye0, 12);
  // The start pose uses the plain up axis and the end pose the rolled one, so a step with a roll
  // tilts gradually over its length instead of starting tilted.
  btlCameraLookAtQuat(start.rot, eye0, look0, up);
  float up1[3];
  std::memcpy(up1, up, 12);
  const float roll = qzpc_ee_float(qz_guest_read32(step + kRoll));
  // Turns the up axis about the front axis by the roll angle; a roll of zero keeps the up axis
  // copied above.
  if (roll != 0.0f) {
    SgMatrix m;
    qzsg_SgMatrixRotate(&m, qz_guest_ptr<SgV3d>(kBtlCamAxisFront), roll, CombineReplace);
    SgV3d turned;
    qzsg_SgV3dTransformVector(&turned, qz_guest_ptr<SgV3d>(kBtlCamAxisUp), &m);
    up1[0] = turned.x, up1[1] = turned.y, up1[2] = turned.z;
  }
  std::memcpy(end.pos, eye1, 12);
  btlCameraLookAtQuat(end.rot, eye1, look1, up1);
  // The step's frame count is turned into a length at 30 frames to the unit: 45 frames give 1.5.
  btl_cam_set_curve(c, start, end, qzpc_ee_div(static_cast<float>(step_i16(step, kFrames)), 30.0f));
  // The index changes only once the curve is set. Resetting stepFrame with it is what makes the
  // following calls count this step from 0.
  p->step = static_cast<int16_t>(n);
  p->stepFrame = 0;
  p->totalFrames += 1;
  return 1;
}

// Records the target, starts the player with the attacker's sequence and sets up hiding for the
// first step before any frame has played. No curve is built here; the first update does that.
void btlCameraInitStateAttackDownP(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without an action the camera stays (instead of reading address 0).
  if (!action) return;
  field<uint32_t>(c, kDownTarget) = action->command.targets[0];
  const BtlUnit* actor = btl_unit_at(action->unit);
  // Mend: an action without a unit frames nothing, like an enemy's.
  if (!actor || actor->side != kBtlSideParty) return;
  void* player = &field<uint8_t>(c, kDownPlayer);
  FUN_002b6bf0(player, c->camParam, action->command.targets[0], sequence_for(actor), kStandardRequest);
  // A character without a sequence gives no step, so no hiding is requested.
  if (const GuestAddress step = FUN_002b6cd0(player)) {
    const int32_t action_word = static_cast<int32_t>(c->camParam);
    // Look mode 1 aims at the attacker, so the hiding is set for it with two separate calls. The
    // flag stored after them tells the update which kind of step came last.
    if (step_i16(step, kLookMode) == 1) {
      btl_cam_calls().setup_geometry(action_word, 0, 0, 0.0f, kHideActor);
      btl_cam_calls().setup_geometry(action_word, 0, 0, 0.0f, kHideActorSide);
      field<int32_t>(c, kDownLookActor) = 1;
    } else {
      btl_cam_calls().setup_geometry(action_word, 0, 0, 0.0f, kHideBetweenFirst);
      field<int32_t>(c, kDownLookActor) = 0;
    }
  }
  field<int32_t>(c, kDownFixedHide) = 0;
}

// Advances the player first and then asks for the upcoming step. On the frame where a step's count
// is used up that is already the next step, so its hiding is requested one frame before its curve
// is built.
void btlCameraUpdateStateAttackDownP(BtlCameraWork* c) {
  auto* player = reinterpret_cast<Player*>(&field<uint8_t>(c, kDownPlayer));
  if (!gated_action(c) || !(player->options & kPlaying)) return;
  const uint32_t down_target = field<uint32_t>(c, kDownTarget);
  FUN_002b64d0(c, player);
  const GuestAddress step = FUN_002b6cd0(player);
  if (!step) return;
  const int32_t action_word = static_cast<int32_t>(c->camParam);
  const bool fixed = field<int32_t>(c, kDownFixedHide) != 0;
  if (step_i16(step, kLookMode) == 1) {
    if (fixed) btl_cam_calls().setup_geometry(action_word, 0, 0, 0.0f, kHideFixed);
    field<int32_t>(c, kDownLookActor) = 1;
    return;
  }
  // The flag still describes the previous frame here and is cleared at the end, so the first frame
  // after an attacker-look step passes 0x3 and the following ones 0x33. Clearing it earlier would
  // lose that first frame.
  const int32_t m = field<int32_t>(c, kDownLookActor) == 1 ? kHideLine : kHideLineFade;
  if (fixed) {
    btl_cam_calls().setup_geometry(action_word, 0, 0, 0.0f, m);
  } else {
    // The hiding line runs from the camera's present position to the target's, so it is renewed
    // each frame that gets here. A dead target is left out.
    const BtlAction* target = btl_action_at(down_target);
    BtlUnit* v = target ? btl_unit_at(target->unit) : nullptr;
    // Mend: a target without a unit or data unit is not hidden around.
    if (v && v->datUnit && !datCalcIsDead(v->datUnit, 0))
      btl_cam_calls().setup_geometry(action_word, static_cast<int32_t>(qz_h2g(c->camPos)),
                                     static_cast<int32_t>(qz_h2g(v->pos)), 50.0f, m);
  }
  field<int32_t>(c, kDownLookActor) = 0;
}

// ---- ATTACK_SLIP: a single side framing of the target, cut to at once ----

void btlCameraInitStateAttackSlip(BtlCameraWork* c) {
  // Works out one pose from the two units and the present camera position, stores it as a one-key
  // curve and requests hiding along its view line.
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlAction* first = action ? btl_action_at(action->command.targets[0]) : nullptr;
  // Mend: without the attacker's unit or a first target's unit there is nothing to frame.
  if (!action || !btl_unit_at(action->unit) || !first || !btl_unit_at(first->unit)) return;
  const BtlUnit* u = btl_unit_at(action->unit);
  const BtlUnit* v = btl_unit_at(first->unit);
  const float rv = btl_cam_r(v);
  float tv[3], tu[3];
  btlUnitGetSphereWorldCenter(first->unit, tv);
  btlUnitGetSphereWorldCenter(action->unit, tu);
  // Brings the two heights closer by lowering the higher centre and raising the lower one. With
  // btl_cam_h at 200 for both, an attacker centre at 180 and a target centre at 100 become 150 and
  // 130. When the target is the higher one, the attacker is raised by only 0.05 of its value.
  if (tu[1] >= tv[1]) {
    tv[1] = add(tv[1], 0.15f * btl_cam_h(v));
    tu[1] = qzpc_ee_sub(tu[1], 0.15f * btl_cam_h(u));
  } else {
    tv[1] = qzpc_ee_sub(tv[1], 0.15f * btl_cam_h(v));
    tu[1] = add(tu[1], 0.05f * btl_cam_h(u));
  }
  if (tv[1] < 65.0f) tv[1] = 65.0f;
  // The look point is written into the camera block and not into a local, because the geometry
  // call further down takes it as a guest address. It lies 40 percent of the way from target to
  // attacker.
  float* l = btl_cam_field(c, kBtlCamPointB);
  for (int i = 0; i < 3; ++i) l[i] = add(tv[i], qzpc_ee_sub(tu[i], tv[i]) * 0.4f);
  SgV2d h;
  const SgV2d h_in = {qzpc_ee_sub(tv[0], c->camPos[0]), qzpc_ee_sub(tv[2], c->camPos[2])};
  qzsg_SgV2dNormalize(&h, &h_in);
  float s[3];
  rotate(v->rot, qz_guest_ptr<float>(kBtlCamAxisPitch), s);
  SgV2d s2;
  const SgV2d s2_in = {s[0], s[2]};
  qzsg_SgV2dNormalize(&s2, &s2_in);
  // The sign tells whether the target's side axis points along the horizontal view direction
  // (positive) or back toward the camera (negative).
  const float e = add(s2.x * h.x, s2.y * h.y);
  const bool enemy = u->side != kBtlSideParty;
  const float k = enemy ? 1.5f * rv : 0.5f * rv;
  for (float& x : s) x = x * k;
  float eye[3];
  // With an enemy attacker the eye goes to whichever side of the target faces the present camera:
  // plus the axis when it points back at the camera, minus otherwise. With a party attacker it is
  // always on the minus side, at 0.5 of the radius instead of 1.5.
  for (int i = 0; i < 3; ++i) eye[i] = enemy && e < 0.0f ? add(tv[i], s[i]) : qzpc_ee_sub(tv[i], s[i]);
  BtlCameraPose pose;
  btl_cam_look_at(pose.rot, eye, l);
  const float lg[2] = {l[0], l[2]}, eg[2] = {eye[0], eye[2]}, tg[2] = {tv[0], tv[2]};
  float foot[2];
  const float d = btlTargetPointLineDistance(lg, eg, tg, foot);
  const float least = enemy ? 125.0f : 100.0f;
  // The half width to fit is the measured distance plus the target's radius, the radius counting
  // as at least 125 or 100. For an enemy attacker, 20 and a radius of 80 give 145, which the next
  // line lifts to 160.
  const float w = add(d, rv > least ? rv : least);
  const float wide = w > 160.0f ? w : 160.0f;
  const SgV3d le = {qzpc_ee_sub(l[0], eye[0]), qzpc_ee_sub(l[1], eye[1]), qzpc_ee_sub(l[2], eye[2])};
  // Measured from the look point, the first term reaches the eye and the second backs off far
  // enough for the width to fit the view. A distance of 100, a width of 160 and a tangent of 0.5
  // give 420.
  float pull = add(qzsg_SgV3dLength(&le), qzpc_ee_div(wide, btl_cam_tan(c)));
  if (pull < 0.0f) pull = 0.0f;
  float back[3];
  btl_cam_back(pose.rot, back);
  float* p = btl_cam_field(c, kBtlCamPointA);
  for (int i = 0; i < 3; ++i) p[i] = add(l[i], back[i] * pull);
  if (p[1] < 25.0f) p[1] = 25.0f;
  std::memcpy(pose.pos, p, sizeof pose.pos);
  btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(p)),
                                 static_cast<int32_t>(qz_h2g(l)), 400.0f, kHideLine);
  // The reset reads a whole BtlCameraPose through this pointer, rotation included, so it must
  // point at the start of a filled pose. A single key samples as that exact pose, which makes the
  // shot a cut.
  btlMainCurveReset(qz_h2g(&c->curve), pose.pos);
}

// The one-key curve set by the init already holds the shot, so there is nothing to advance.
void btlCameraUpdateStateAttackSlip(BtlCameraWork*) {}

// ---- ATTACK_DOWN_E: a side-on framing of attacker and target, chased every frame ----

namespace {

// These words follow the recorded target at 256 and end before 272, so the chase can keep using
// that target word through gated_action.
constexpr uint32_t kChaseSideActor = 260, kChaseSideRight = 264, kChaseFrames = 268, kChaseAnimFrames = 270;
// Read as the look point's share of the line when the attacker is framed, and as a radius factor
// when the target is.
constexpr GuestAddress kLookFraction = 0x7CAD88;
constexpr int32_t kDefaultSwing = 4, kHideGlide = 0x23;
constexpr float kChaseTurnLimit = 0.7853982f;  // pi / 4

}  // namespace

// Builds one frame of the chase: a side-on end pose from where the units are now, and a curve to
// it from the present camera pose. A nonzero first also picks the sides, which later calls read
// back from the scratch, so it must be set on the first call.
void FUN_002b21f0(BtlCameraWork* c, float length, int32_t first) {
  const BtlAction* action = btl_action_at(c->camParam);
  const BtlAction* target = action ? btl_action_at(action->command.targets[0]) : nullptr;
  // Mend: without the attacker's unit or the target's unit there is nothing to frame.
  if (!action || !btl_unit_at(action->unit) || !target || !btl_unit_at(target->unit)) return;
  const BtlUnit* u = btl_unit_at(action->unit);
  const BtlUnit* v = btl_unit_at(target->unit);
  float a[3], t[3];
  btl_cam_calls().anim_bounds_center(action->unit, a);
  btl_cam_calls().anim_bounds_center(target->unit, t);
  SgV3d d;
  SgV3d d_in = {qzpc_ee_sub(a[0], t[0]), qzpc_ee_sub(a[1], t[1]), qzpc_ee_sub(a[2], t[2])};
  float len = qzsg_SgV3dNormalize(&d, &d_in);
  SgV2d cv;
  const SgV2d c_in = {qzpc_ee_sub(c->camPos[0], a[0]), qzpc_ee_sub(c->camPos[2], a[2])};
  qzsg_SgV2dNormalize(&cv, &c_in);
  // Positive when the camera stands on the attacker's far side from the target. With the target at
  // z -200, the attacker at 0 and the camera at z 300, both directions are +z and the result is 1.
  const float j = add(d.x * cv.x, d.z * cv.y);
  int32_t& side_actor = field<int32_t>(c, kChaseSideActor);
  if (first) {
    const BtlWork* w = btlWork();
    // Decided once and kept, so the framing does not switch between units while they move. In a
    // boss encounter the target is framed whatever the camera's place.
    side_actor = (w && (w->flags & kBtlCamBossEncounter)) ? 0 : (j >= 0.0f ? 1 : 0);
  }
  const float fraction = qzpc_ee_float(qz_guest_read32(kLookFraction));
  float b[3], l[3], r, k;
  const BtlUnit* framed;
  const BtlUnit* other;
  if (side_actor == 1) {
    b[0] = a[0], b[1] = a[1] > 100.0f ? a[1] : 100.0f, b[2] = a[2];
    r = u->radius * u->scale * 1.25f;
    const float f = len * fraction;
    for (int i = 0; i < 3; ++i) l[i] = add(t[i], (&d.x)[i] * f);
    k = 1.35f, framed = u, other = v;
  } else {
    std::memcpy(b, t, sizeof b);
    r = v->radius * v->scale * fraction;
    const float low = qzpc_ee_sub(a[1], v->height * v->scale * 0.25f);
    // Lowers the attacker's point by a quarter of the target's scaled height, but not below 100:
    // 180 with a height of 200 gives 130. The direction and length are then taken again, since
    // they were measured from the old height.
    a[1] = low > 100.0f ? low : 100.0f;
    d_in = {qzpc_ee_sub(a[0], t[0]), qzpc_ee_sub(a[1], t[1]), qzpc_ee_sub(a[2], t[2])};
    len = qzsg_SgV3dNormalize(&d, &d_in);
    const float f = len * 0.25f;
    for (int i = 0; i < 3; ++i) l[i] = add(t[i], (&d.x)[i] * f);
    k = 2.5f, framed = v, other = u;
  }
  int32_t& side_right = field<int32_t>(c, kChaseSideRight);
  // The sign tells on which side of the line between the units the camera stands. With d along +z
  // and the camera toward +x it is positive, and the eye is then offset toward +x as well, so the
  // camera does not cross the line.
  if (first) side_right = add(d.z * cv.x, -d.x * cv.y) >= 0.0f ? 1 : 0;
  float e[3];
  if (side_right == 1) {
    e[0] = add(b[0], d.z * r), e[1] = b[1], e[2] = qzpc_ee_sub(b[2], d.x * r);
  } else {
    e[0] = qzpc_ee_sub(b[0], d.z * r), e[1] = b[1], e[2] = add(b[2], d.x * r);
  }
  BtlCameraPose start, end;
  btl_cam_look_at(end.rot, e, l);
  float back[3];
  btl_cam_back(end.rot, back);
  const float lg[2] = {l[0], l[2]}, eg[2] = {e[0], e[2]}, bg[2] = {b[0], b[2]};
  float foot[2] = {};
  const float dl = btlTargetPointLineDistance(lg, eg, bg, foot);
  // The framed unit's scaled radius is widened by k, 1.35 for the attacker and 2.5 for the target.
  // A radius of 60 at scale 1 adds 81 for an attacker.
  const float w = add(dl, k * (framed->radius * framed->scale));
  float dist = qzpc_ee_div(w, btl_cam_tan(c));
  if (dist < 500.0f) dist = 500.0f;
  const float base[3] = {foot[0], b[1], foot[1]};
  for (int i = 0; i < 3; ++i) end.pos[i] = add(base[i], back[i] * dist);
  if (end.pos[1] < 12.5f) end.pos[1] = 12.5f;
  // Starting from the camera's present pose on each call is what turns a series of short curves
  // into a continuous chase.
  std::memcpy(start.pos, c->camPos, sizeof start.pos);
  std::memcpy(start.rot, c->camRot, sizeof start.rot);
  if (first) {
    int32_t mode = kHideGlide;
    // A turn of more than 45 degrees becomes a cut, by making the start equal to the end; smaller
    // turns glide. The negated test also sends an unordered (NaN) angle to the cut.
    if (!(btl_cam_angle(c->camRot, end.rot) <= kChaseTurnLimit)) {
      start = end;
      mode = kHideLine;
    }
    // The end position is copied into the block so that the geometry call can be given its guest
    // address.
    float* point = btl_cam_field(c, kBtlCamPointA);
    std::memcpy(point, end.pos, 12);
    btl_cam_calls().setup_geometry(static_cast<int32_t>(c->camParam), static_cast<int32_t>(qz_h2g(other->pos)),
                                   static_cast<int32_t>(qz_h2g(point)), 50.0f, mode);
  }
  btl_cam_set_curve(c, start, end, length);
}

// Measures the attacker's swing and records the target. The frame counter at 0 is what marks the
// first update, so no pose is worked out here.
void btlCameraInitStateAttackDownE(BtlCameraWork* c) {
  const BtlAction* action = btl_action_at(c->camParam);
  // Mend: without the attacker's unit the camera stays (instead of reading address 0).
  if (!action || !btl_unit_at(action->unit)) return;
  int32_t swing = func_002f8eb0(action->unit, action->command.skillId);
  if (swing == -1) swing = kDefaultSwing;
  field<int16_t>(c, kChaseAnimFrames) =
      static_cast<int16_t>(btlUnitGetAnimFrameCount(btl_unit_at(action->unit), swing, 1.0f));
  field<uint32_t>(c, kDownTarget) = action->command.targets[0];
  field<int16_t>(c, kChaseFrames) = 0;
}

// When the gate fails no new curve is built and the counter stands still, so the chase resumes at
// the same count if the gate opens again.
void btlCameraUpdateStateAttackDownE(BtlCameraWork* c) {
  if (!gated_action(c)) return;
  int16_t& frames = field<int16_t>(c, kChaseFrames);
  // The curve stays slow while the swing lasts and tightens afterwards. With a 40-frame swing,
  // counts 0 to 39 use 1.15, and from 40 on the length depends on the side kept in the scratch.
  const float length = frames < field<int16_t>(c, kChaseAnimFrames) ? 1.15f
                       : field<int32_t>(c, kChaseSideRight) != 0   ? 0.415f
                                                                   : 0.3f;
  // The counter is tested before it is raised, so the call made at count 0 is the one that picks
  // the sides.
  FUN_002b21f0(c, length, frames == 0);
  frames = static_cast<int16_t>(frames + 1);
}
