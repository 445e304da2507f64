// The movement action states: MOVE TARGET, MOVE HOME and END HOME, and the approach test. Packets
// are owned by the action's UID. Distances are measured in the ground plane; console float rules.
#include "Battle/btl_action_move.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_light.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

// Decides whether an acting unit walks up to its target, walks home first or stays put, and turns
// that decision into move, camera and rotate packets. The init handlers do the deciding and queue
// the packets; the updates poll is_moving and then switch the action on. An init that queues no
// walk therefore costs nothing extra, since its update passes straight through. END HOME also uses
// work[0] to tell its update whether a final turn is due. The unit must exist before a walking
// speed is asked for, which the init handlers ensure through no_unit or their own target checks.
constexpr uint32_t kFlagBossArena = 0x200000;
constexpr uint32_t kStatusDeadOrDown = 0x180000;
constexpr uint32_t kUnitStateStaysOnField = 0x40;
constexpr uint16_t kCameraMoveTarget = 18, kCameraMoveTargetQuick = 19, kCameraMoveHome = 20;
// kNear is the distance at or below which a walk to a fixed point or home is skipped. The spell
// constants work as a pair: with 300 and 200, a gap under 500 counts as near enough.
constexpr float kNear = 75.0f, kRangedReach = 500.0f, kSpellGap = 300.0f, kSpellSlack = 200.0f;
constexpr float kQuickMargin = 50.0f, kQuickSpeed = 1.4f, kMoveHomeSpeed = 1.075f;
constexpr int32_t kAnimSwing = 4, kAnimStumble = 11;
constexpr int32_t kModeStraight = 8, kModeToUnit = 0x40;
// Enemy battle table fields.
constexpr uint32_t kEnemyRangedAttacker = 34, kEnemySpeedApproach = 36, kEnemyPhysicalFromPlace = 38,
                   kEnemySpeedOther = 40;

// Filled at start-up from the defaults defined at the end of the file and replaced as a whole by
// btlActionMoveUseCalls.
BtlActionMoveCalls sCalls = btlActionMoveDefaultCalls();

GuestAddress g(const BtlAction* a) { return qz_h2g(a); }
BtlUnit* unit_of(const BtlAction* a) { return btl_unit_at(a->unit); }
DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }

void to(BtlAction* a, uint16_t state) { btlActionSetState(g(a), state); }
// Unlike its namesakes in the escape and skill files this returns no UID, because the movement
// packets are not chained to each other.
void put(BtlPacket* p, const BtlAction* a, uint8_t list) {
  if (!p) return;  // a creator still without a body gives no packet
  p->actionUid = a->uid;
  btlPacketRegister(p, list);
}

float body_radius(const BtlUnit* u) { return u->radius * u->scale; }

// Byte 0 bit 0x2 of the skill's row: carried out at the target.
bool approach_class(uint16_t skill) {
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: without a skill table, or for a skill id past it, the skill is not of the approach class.
  return rows && skill < kDatSkillRows && (*qz_guest_ptr<uint8_t>(rows + 44u * skill) & 0x2);
}
// Marks skills that are shown at the target through bit 0x1 of the presentation flags. The
// approach test consults it for physical skills outside the approach class.
bool presented_at_target(uint16_t skill) {
  const GuestAddress rows = qz_guest_read32(kBtlSkillPresentationWord);
  // Mend: no presentation table, or a skill id past it, marks nothing.
  return rows && skill < kDatSkillRows && (qz_guest_ptr<BtlSkillPresentation>(rows)[skill].flags & 0x1);
}
// The u16 at `offset` of the enemy's battle table row (0 without a table or a data unit: mend).
uint16_t enemy_field(const BtlUnit* u, uint32_t offset) {
  const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
  const DatUnit* d = dat_of(u);
  if (!rows || !d) return 0;
  uint16_t v;
  std::memcpy(&v, qz_g2h(rows + kBtlEnemyModelRowBytes * static_cast<uint16_t>(d->charId) + offset), sizeof v);
  return v;
}

// Enemies take their class from one of two row fields, depending on whether the skill is of the
// approach class; other units use class 2. The class indexes a table of 4-byte floats, so class 2
// reads at offset 8. The action must have a unit, because it is used without a test.
float walk_speed(const BtlAction* a) {
  const BtlUnit* u = unit_of(a);
  uint32_t cls = 2;
  if (u->side == kBtlSideEnemy)
    cls = enemy_field(u, approach_class(a->command.skillId) ? kEnemySpeedApproach : kEnemySpeedOther);
  return qzpc_ee_float(qz_guest_read32(kBtlWalkSpeedTable + 4 * cls));
}

float ground_distance(const float* a, const float* b) { return btlTargetVectorDistance(a, b); }

// Returns with the action switched when it has no unit: the states then have nothing to walk.
bool no_unit(BtlAction* a, uint16_t next) {
  if (unit_of(a)) return false;
  to(a, next);  // Mend: an action without a unit goes straight on
  return true;
}

}  // namespace

// Shared exit of the two movement states that run before a command, so a new command kind needs a
// case here or its action ends up in NON.
uint16_t btlActionExecutionState(int16_t kind) {
  switch (kind) {
    case kBtlCommandAttack: return kBtlActAttack;
    case kBtlCommandSkill:
    case kBtlCommandItem: return kBtlActSkill;
    case kBtlCommandSummon: return kBtlActSummon;
    default: return kBtlActNon;
  }
}

// Three tests in order. A nonzero result from the target collection rules the walk out.
// Approach-class skills then walk, and so do physical skills presented at the target, except for
// an enemy whose matching row field is 1. The remaining skills stay in place.
int32_t btlActionShouldMoveToTarget(GuestAddress action) {
  const BtlAction* a = btl_action_at(action);
  const BtlUnit* u = unit_of(a);
  if (!u) return 0;  // Mend: an action without a unit does not walk
  const uint16_t s = a->command.skillId;
  if (sCalls.collect_for_skill(action, nullptr, s, 0) != 0) return 0;
  const bool enemy = u->side == kBtlSideEnemy;
  if (approach_class(s)) return enemy && enemy_field(u, kEnemyRangedAttacker) == 1 ? 0 : 1;
  if (sCalls.skill_is_physical(s) && presented_at_target(s))
    return enemy && enemy_field(u, kEnemyPhysicalFromPlace) == 1 ? 0 : 1;
  return 0;
}

// ---- MOVE TARGET ----

void btlActionInitStateMoveTarget(BtlAction* a) {
  if (no_unit(a, btlActionExecutionState(a->command.kind))) return;
  const GuestAddress ug = a->unit;
  BtlUnit* u = unit_of(a);
  const GuestAddress target = a->command.targets[0];
  const BtlAction* ta = btl_action_at(target);
  const GuestAddress tg = ta ? ta->unit : 0;
  const BtlUnit* t = btl_unit_at(tg);
  put(sCalls.look_at(0, ug, 3), a, 1);
  put(sCalls.look_at_off(ug, 0), a, 1);
  a->flagsA |= kBtlActALookAtReleased;
  if (!t) {  // Mend: without a target unit there is nothing to approach
    a->flagsA |= kBtlActANoApproach;
    return;
  }
  const float rU = body_radius(u), rT = body_radius(t);
  float cU[3], cT[3];
  sCalls.centre(ug, cU);
  // The target's centre is taken from its grid as seen from the walker, while the walker's own is
  // its sphere centre. The distances below are measured between these two.
  sCalls.grid_centre_toward(tg, ug, cT);
  const uint16_t skill = a->command.skillId;
  const bool enemy = u->side == kBtlSideEnemy;

  bool toPoint = false;
  float point[3] = {0, 0, 0};
  float reach = 0.0f;
  uint16_t cam = kCameraMoveTarget;
  // A swing that will stumble plays another animation, and the reach is measured for the animation
  // that will be used.
  const auto swing_reach = [&] {
    return sCalls.anim_reach(ug, tg, sCalls.stumbles(g(a)) ? kAnimStumble : kAnimSwing);
  };
  if (approach_class(skill)) {
    if (a->flagsA & kBtlActAQuick) cam = kCameraMoveTargetQuick;
    if (u->side == kBtlSideParty && sCalls.ranged(g(a))) {
      // A ranged attacker stands still when approaching is not allowed or the target is closer
      // than 500. At 499 it stays; at 620 it walks until the reach of 500.
      if (!sCalls.approach_allowed() || ground_distance(cU, cT) < kRangedReach) return;
      reach = kRangedReach;
    } else if (enemy && sCalls.boss_point(g(a), point)) {
      // The point filled in by boss_point replaces the target as the destination, so the reach
      // stays 0 and is not used for the walk itself.
      toPoint = true;
    } else {
      reach = swing_reach();
    }
  } else if (enemy) {
    reach = swing_reach();
  } else if (u->side == kBtlSideSemblan) {
    reach = 0.0f;
  } else {
    // Spells of units that are neither enemy nor Semblan: the caster walks only if its Semblan's
    // placement needs the room.
    const GuestAddress s = u->semblan;
    const int32_t n = sCalls.no_target_class(g(a));
    bool stay = !sCalls.is_movement(s, skill, n) || !sCalls.spell_move_allowed();
    float gap = 0.0f;
    if (!stay) {
      // The gap runs between the two bodies, not their centres. With a distance of 590 and radii
      // 40 and 60 it is 490, and 490 - 300 = 190 is under 200, so the caster stays. At a distance
      // of 700 the gap is 600 and the test passes on to the placement.
      gap = qzpc_ee_sub(qzpc_ee_sub(ground_distance(cU, cT), rU), rT);
      stay = gap < kSpellGap || qzpc_ee_sub(gap, kSpellGap) < kSpellSlack;
    }
    if (!stay) {
      const int32_t category = sCalls.placement_category(s, ug, skill, n);
      // p1 is the Semblan's place for this target, and p2 its place with no target given. The
      // offset of p2 from the caster is added to the reach because the Semblan does not stand on
      // the caster's own spot.
      float p1[3] = {0, 0, 0}, p2[3] = {0, 0, 0};
      sCalls.placement(s, ug, tg, category, p1, nullptr, 2);
      const float A = ground_distance(p1, cT);
      const float H = qzpc_ee_add(qzpc_ee_add(kSpellGap, rU), rT);
      sCalls.placement(s, ug, 0, -1, p2, nullptr, 0);
      // The height difference is zeroed, so the offset is a ground distance like the others.
      SgV3d off{qzpc_ee_sub(p2[0], cU[0]), 0.0f, qzpc_ee_sub(p2[2], cU[2])};
      const float O = qzsg_SgV3dLength(&off);
      // The larger of the two clearances wins. With radii 40 and 60, H is 400; with A at 450 and O
      // at 30 the reach becomes 480.
      reach = qzpc_ee_add(H > A ? H : A, O);
      // Adding the radii back restores the distance between centres. A caster already inside the
      // reach, say at 470 of 480, does not walk.
      stay = qzpc_ee_add(qzpc_ee_add(gap, rU), rT) < reach;
    }
    if (stay) {
      // The SKILL state reads this flag and passes it to the step packet as 1.
      a->flagsA |= kBtlActANoApproach;
      return;
    }
  }

  // Pending resets are flushed here, after the cases that stay in place have returned.
  sCalls.flush_resets(g(a));
  float speed = walk_speed(a);
  int32_t mode = 0;
  if (cam == kCameraMoveTargetQuick) {
    SgV3d dir{qzpc_ee_sub(cU[0], cT[0]), 0.0f, qzpc_ee_sub(cU[2], cT[2])};
    qzsg_SgV3dNormalize(&dir, &dir);
    // The quick approach first puts the unit down on its own side of the target, 50 beyond both
    // radii plus the reach. Radii 40 and 60 with a reach of 100 give 250 from the target's centre.
    // The walk from there is 1.4 times as fast.
    const float k = qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(rU, rT), reach), kQuickMargin);
    // The unit keeps its own height; the line from the target fixes just the ground coordinates.
    const float down[3] = {qzpc_ee_add(cT[0], dir.x * k), u->pos[1], qzpc_ee_add(cT[2], dir.z * k)};
    put(sCalls.set_down(ug, down, nullptr, nullptr), a, 0);
    mode = kModeStraight;
    speed = speed * kQuickSpeed;
  }
  if (!toPoint) {
    put(sCalls.move_to_unit(ug, tg, reach, speed, mode | kModeToUnit), a, 0);
    put(sCalls.camera(g(a), cam), a, 0);
  } else if (ground_distance(u->pos, point) > kNear) {
    // A point within 75 units is treated as reached, and neither a move nor a camera change is
    // queued.
    put(sCalls.move(ug, point, speed, mode), a, 0);
    put(sCalls.camera(g(a), cam), a, 0);
  }
  // Clears what an earlier decision may have left, so the later step packet treats this action as
  // one that approached.
  a->flagsA &= static_cast<uint16_t>(~kBtlActANoApproach);
}

void btlActionUpdateStateMoveTarget(BtlAction* a) {
  if (a->unit && sCalls.is_moving(a->unit)) return;
  to(a, btlActionExecutionState(a->command.kind));
}

// ---- MOVE HOME ----

void btlActionInitStateMoveHome(BtlAction* a) {
  const uint16_t next = btlActionExecutionState(a->command.kind);
  const BtlWork* w = btlWork();
  // With a formation reset pending the unit does not walk home by itself, and the command starts
  // at once.
  if ((w->flags & kBtlFlagResetsPending) && (w->pendingResets & kBtlResetFormation)) {
    to(a, next);
    return;
  }
  if (no_unit(a, next)) return;
  float home[3] = {0, 0, 0};
  sCalls.home(a->unit, home, nullptr, nullptr);
  // Beyond 75 units the walk is queued, slightly faster than the normal walking speed, and the
  // update does the switching. Nearer than that, the switch is made here without waiting for the
  // update.
  if (ground_distance(unit_of(a)->pos, home) > kNear) {
    sCalls.flush_resets(g(a));
    put(sCalls.move(a->unit, home, walk_speed(a) * kMoveHomeSpeed, 0), a, 1);
    put(sCalls.camera(g(a), kCameraMoveHome), a, 0);
    return;
  }
  to(a, next);
}

void btlActionUpdateStateMoveHome(BtlAction* a) {
  if (a->unit && sCalls.is_moving(a->unit)) return;
  to(a, btlActionExecutionState(a->command.kind));
}

// ---- END HOME ----

void btlActionInitStateEndHome(BtlAction* a) {
  // Must come before the early returns, because the update reads this word and a value left by
  // another state would trigger a turn.
  a->work[0] = 0;
  if (no_unit(a, kBtlActStandBy)) return;
  BtlUnit* u = unit_of(a);
  BtlWork* w = btlWork();
  // Mend: a unit without a data unit is not read as dead (the test would read guest address 0).
  if (u->datUnit && sCalls.is_dead(u->datUnit, 0)) {
    // A dead unit that remains on the field does not walk; formation and camera resets are
    // requested instead.
    if (u->state & kUnitStateStaysOnField) {
      w->flags |= kBtlFlagResetsPending;
      w->pendingResets |= kBtlResetFormation | kBtlResetCamera;
    }
    to(a, kBtlActStandBy);
    return;
  }
  if (sCalls.playing() == g(a)) {
    to(a, kBtlActStandBy);
    return;
  }
  // The pending formation reset takes the place of the walk. work[0] is still 0, so the update
  // does not turn the unit either.
  if ((w->flags & kBtlFlagResetsPending) && (w->pendingResets & kBtlResetFormation)) return;
  DatUnit* d = dat_of(u);
  if (d && datCalcChkBadStatus(d, kStatusDeadOrDown)) return;
  float home[3] = {0, 0, 0};
  sCalls.home(a->unit, home, nullptr, nullptr);
  // Party units turn to the focus point even when they are already home; other units do so only
  // after a walk.
  if (u->side == kBtlSideParty) a->work[0] = 1;
  if (ground_distance(u->pos, home) > kNear) {
    put(sCalls.move(a->unit, home, walk_speed(a), 0), a, 1);
    a->work[0] = 1;
  }
}

void btlActionUpdateStateEndHome(BtlAction* a) {
  if (a->unit && sCalls.is_moving(a->unit)) return;
  if (a->work[0] == 1) {
    float focus[3] = {0, 0, 0};
    // Just the focus point is asked for. work[0] is set to 1 only after the init found a unit, so
    // the address is valid to use here.
    sCalls.home(a->unit, nullptr, nullptr, focus);
    put(sCalls.rotate(a->unit, focus, 0), a, 1);
  }
  to(a, kBtlActStandBy);
}

// ---- Services ----

BtlActionMoveCalls btlActionMoveDefaultCalls() {
  // Zeroed first, so an entry missing below would be a null pointer. Some defaults are trap bodies
  // until their module exists.
  BtlActionMoveCalls c{};
  c.collect_for_skill = btlTargetSelectionCollectForSkill;
  c.skill_is_physical = btlSkillIsPhysical;
  c.ranged = btlActionUsesRangedAttack;
  c.approach_allowed = FUN_002fdb70;
  c.spell_move_allowed = FUN_002fdb90;
  c.boss_point = FUN_002fde40;
  c.stumbles = btlActionAnyTargetResultHasStumble;
  c.no_target_class = btlActionHasNoTargetClass;
  c.is_movement = btlCommandIsMovement;
  c.placement_category = btlCommandGetPlacementCategory;
  c.placement = btlUnitComputePlacement;
  c.anim_reach = btlUnitGetAnimReach;
  c.centre = btlUnitGetSphereWorldCenter;
  c.grid_centre_toward = btlUnitGetGridSphereCenterTowardTarget;
  c.home = btlUnit0027f7c0;
  c.is_moving = btlUnitIsMoving;
  c.is_dead = datCalcIsDead;
  c.playing = btlOrderGetActionPlaying;
  c.flush_resets = btlActionFlushPendingResets;
  c.look_at = btlUnitCreateLookAtUnitPacket;
  c.look_at_off = btlUnitCreateLookAtDeactivatePacket;
  c.set_down = btlUnitCreatePosRotColPacket;
  c.move_to_unit = btlUnitCreateMoveToUnitPacket;
  c.move = btlUnitCreateMovePacket;
  c.rotate = btlUnitCreateRotatePacket;
  c.camera = btlCameraCreateSetStatePacket;
  return c;
}

void btlActionMoveUseCalls(const BtlActionMoveCalls* calls) {
  sCalls = calls ? *calls : btlActionMoveDefaultCalls();
}

// The same precondition as walk_speed holds for outside callers: the action must have a unit.
float btlActionWalkSpeed(const BtlAction* a) { return walk_speed(a); }
