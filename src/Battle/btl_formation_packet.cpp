// The unit formation packets (kinds 0xB00 to 0xB04): the attacker's dash toward its reference,
// the step of an action's actor up to (or the pull of party members toward) its targets, the
// Semblan's placement beside its owner, the return of the units to their formation cells and the
// re-placement of the formation with the party stepping back. Each acts once, on the first frame
// its waits allow. Console float rules throughout, in the order written.
#include "Battle/btl_formation_packet.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_action_move.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_order.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_unit_motion.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

// `flags` holds kMoveMover and kMoveReference. With both set, the two units shift by the same
// vector and keep their spacing.
struct MovePayload {
  GuestAddress mover, reference;
  float distance;
  uint32_t flags;
};
static_assert(sizeof(MovePayload) == 16);
// Only the value 1 switches `move` or `turn` on. `move` is read by step_single alone, so
// step_group and step_enemy move units whatever it holds.
struct StepPayload {
  GuestAddress action;
  int32_t move, turn;
};
static_assert(sizeof(StepPayload) == 12);
// `semblan` is a unit, while `owner` and `target` are actions whose units are looked up when the
// packet runs. `target` may be 0.
struct PlacePayload {
  GuestAddress semblan, owner, target;
  uint16_t skill;
  uint8_t pad14[2];
};
static_assert(sizeof(PlacePayload) == 16);
// Bit s of `sideMask` selects unit list s. `flags` is signed because its sign bit carries a
// meaning of its own: units that are moving are left alone.
struct ResetPayload {
  uint16_t sideMask;
  int16_t flags;
};
static_assert(sizeof(ResetPayload) == 4);
struct ReplacePayload {
  uint16_t flags;
};
static_assert(sizeof(ReplacePayload) == 2);

constexpr uint32_t kMoveMover = 0x1, kMoveReference = 0x2;
constexpr int16_t kResetPosition = 0x1, kResetRotation = 0x2;
constexpr uint16_t kReplaceStepBack = 0x1;
constexpr int32_t kAnimDash = 9;
constexpr float kStepGap = 300.0f;
constexpr uint32_t kStepBackBadStatus = 0x180271;
// Pending resets the step asks the action's end for.
constexpr uint16_t kResetFormation = 0x2, kResetCamera = 0x4, kResetEffects = 0x8, kResetFadeIn = 0x10;

// Sums go through these helpers to follow the console's float rules. Rounding depends on order, so
// keep the nesting of the calls below when editing an expression.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float maxf(float a, float b) { return a > b ? a : b; }

// Binds only the update callback, so a packet that also needs init or destroy has to be built by
// hand, as btlFormationCreateTurnPacket does.
BtlPacket* make(uint32_t kind, int32_t size, int32_t (*update)(void*)) {
  BtlPacket* p = btlPacketCreate(kind, size);
  if (!p) return nullptr;
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  return p;
}
// Passes a failed creation on as a null payload, which lets the creators skip the filling and
// still return the null packet.
template <typename T>
T* payload_of(BtlPacket* p) {
  return p ? qz_guest_ptr<T>(p->payload) : nullptr;
}

GuestAddress g(const BtlUnit* u) { return qz_h2g(u); }
// The stored radius is unscaled, so distances must use this product.
float radius(const BtlUnit* u) { return u->radius * u->scale; }

// The horizontal direction of a - b, normalised; returns its length.
float flat_direction(const float* a, const float* b, float* out) {
  // Height is dropped before normalising, so the length is the ground distance: a difference of
  // (300, 50, 400) returns 500 and gives the direction (0.6, 0, 0.8).
  const SgV3d in = {sub(a[0], b[0]), 0.0f, sub(a[2], b[2])};
  SgV3d n;
  const float len = qzsg_SgV3dNormalize(&n, &in);
  out[0] = n.x, out[1] = n.y, out[2] = n.z;
  return len;
}

// The unit turns to look from `from` toward `to` and holds that facing.
void face(BtlUnit* u, const float* from, const float* to) {
  float q[4];
  btlTargetBlendVectors(q, from, to);
  btlUnitSetRot(g(u), q);
  btlUnitStopRotating(g(u));
  btlUnitDisableLookAt(g(u));
}

void set_pos(BtlUnit* u, const float* p) { btlUnitSetPos(g(u), p); }

// Adds to the resets already asked for instead of replacing them. The flag on the work has to go
// with the bits, as it marks that some are pending.
void ask_resets(BtlWork* w, uint16_t resets) {
  w->flags |= kBtlFlagResetsPending;
  w->pendingResets = static_cast<uint16_t>(w->pendingResets | resets);
}

bool on_field(const BtlUnit* u) { return (u->options & kBtlUnitOptOnField) != 0; }

// The single-target step of a party actor.
void step_single(BtlWork* w, const BtlAction* a, const StepPayload& s) {
  // Works in two parts: the target is turned to the actor when `turn` is 1, then the actor is set
  // back along the line from the target when `move` is 1. The caller has already checked that the
  // actor's unit exists.
  BtlUnit* u = btl_unit_at(a->unit);
  const BtlAction* t = a->command.targetCount ? btl_action_at(a->command.targets[0]) : nullptr;
  // Mend: without a first target (or its unit) there is nobody to step up to.
  if (!t || t == a || !btl_unit_at(t->unit)) return;
  BtlUnit* v = btl_unit_at(t->unit);
  BtlUnit* sem = btl_unit_at(u->semblan);
  // Asked for before `turn` and `move` are looked at, so a pair of the same genus gets these
  // resets even when nobody is displaced.
  if (btlBossUnitsSameGenus(u, v)) ask_resets(w, kResetFormation | kResetCamera | kResetEffects);
  float cu[3], wp[3];
  btlUnitGetSphereWorldCenter(a->unit, cu);
  btlUnitGetSphereCenterTowardTarget(g(v), a->unit, wp);
  // Both points take the actor's height, so the facing stays level and the final position, which
  // uses wp[1], does not lift or sink the actor.
  cu[1] = wp[1] = u->pos[1];
  if (s.turn == 1 && v != u && btlBossFlagPairOk(u, v)) {
    // In a boss battle the target only turns on the spot. Otherwise it is also moved, so that its
    // sphere centre stays put while it turns.
    if (w->flags & kBtlOptionBossBattle) {
      face(v, wp, cu);
    } else {
      float z[3], q[4], off[3], turned[3];
      btlUnitGetSphereWorldCenter(g(v), z);
      btlTargetBlendVectors(q, z, cu);
      for (int i = 0; i < 3; ++i) off[i] = v->sphereOffset[i] * v->scale;
      qzsg_SgtQuatTransformVectors(reinterpret_cast<SgV3d*>(turned), reinterpret_cast<const SgV3d*>(off), 1,
                                   reinterpret_cast<const SgtQuat*>(q));
      // The position is the centre minus the turned, scaled offset: with the centre at x 100 and a
      // turned offset of 20, the unit goes to x 80 and its sphere remains at 100.
      const float p[3] = {sub(z[0], turned[0]), v->pos[1], sub(z[2], turned[2])};
      set_pos(v, p);
      face(v, v->pos, u->pos);
      // From here on the distance is measured from the sphere centre instead of the point toward
      // the actor, and the actor will land at the target's height.
      wp[0] = z[0], wp[1] = v->pos[1], wp[2] = z[2];
    }
    btlUnitStopRotating(g(v));
    btlUnitDisableLookAt(g(v));
  }
  if (s.move != 1) return;
  float d[3];
  const float l = flat_direction(cu, wp, d);
  // Defaults for an actor without a Semblan: `h` is the distance to be judged, `reach` the radius
  // to leave room for, and `b` extra room behind it. `gated` lets an actor that is already far
  // enough stay where it is.
  float h = l, reach = radius(u), b = 0.0f;
  bool gated = true;
  if (sem) {
    const int32_t k = a->command.skillId;
    const int32_t m = btlCommandIsMovement(g(sem), k, 1);
    const int32_t cat = btlCommandGetPlacementCategory(g(sem), a->unit, k, 1);
    const float kk = sub(l, radius(u));
    float p[3] = {0.0f, 0.0f, 0.0f};
    btlUnitComputePlacement(g(sem), a->unit, g(v), cat, p, nullptr, m ? 2 : (cat & 1));
    // This overwrites `d`, so the actor is later set back along the line from the target to the
    // Semblan's planned place, even in the branches that fall back to the actor's own distance.
    const float r = flat_direction(p, wp, d);
    h = sub(r, radius(sem));
    reach = radius(sem);
    if (m) {
      float beside[3] = {0.0f, 0.0f, 0.0f};
      btlUnitComputePlacement(g(sem), a->unit, 0, -1, beside, nullptr, 0);
      const float e = sub(beside[2], cu[2]) < 0.0f ? -sub(beside[2], cu[2]) : sub(beside[2], cu[2]);
      // For a movement command, the actor's own clearance is kept when it covers both the sideways
      // room `e` and the Semblan's distance `r`. Otherwise `e` is added behind the Semblan's
      // clearance.
      if (kk >= add(e, r)) {
        h = kk, b = 0.0f;
      } else {
        b = e;
      }
      // A movement command repositions the actor even when the gap is already wide enough.
      gated = false;
    } else if (l >= r) {
      float unused[3];
      // The Semblan's place is no farther from the target than the actor, so the distance between
      // the two is added and the actor ends up behind it.
      b = flat_direction(cu, p, unused);
    } else {
      // The Semblan's place is farther out than the actor, so the actor is the one whose clearance
      // counts.
      h = kk, reach = radius(u), b = 0.0f;
    }
  }
  const float gap = sub(h, radius(v));
  if (gated && gap >= kStepGap) return;
  // The gap is widened to at least 300 and never narrowed. Without a Semblan, a distance of 350,
  // an actor radius of 50 and a target radius of 100 give a gap of 250, so the actor goes to 300 +
  // 50 + 100 = 450 from the target point.
  const float k = add(add(add(maxf(kStepGap, gap), reach), radius(v)), b);
  const float p[3] = {add(wp[0], d[0] * k), wp[1], add(wp[2], d[2] * k)};
  set_pos(u, p);
}

// The group step of a party actor.
void step_group(BtlWork* w, const BtlAction* a, const StepPayload& s) {
  BtlUnit* u = btl_unit_at(a->unit);
  if (w->flags & kBtlOptionBossBattle) {
    // In a boss battle the group step does nothing without this rule. With it, every party member
    // on the field goes to its cell plus 200 in z, and no target is turned.
    if (!(w->encounterFlags & kBtlBossTurnRule)) return;
    for (BtlUnit* m = btl_unit_at(w->unitLists[kBtlSideParty].oldest); m; m = btl_unit_at(m->next)) {
      if (!on_field(m)) continue;
      float cell[3];
      btlUnit0027f7c0(g(m), cell, nullptr, nullptr);
      cell[2] = add(cell[2], 200.0f);
      set_pos(m, cell);
    }
    ask_resets(w, kResetFormation | kResetCamera);
    return;
  }
  if (s.turn == 1)
    for (int i = 0; i < a->command.targetCount && i < 12; ++i) {
      const BtlAction* t = btl_action_at(a->command.targets[i]);
      BtlUnit* tu = t ? btl_unit_at(t->unit) : nullptr;
      // The actor's own action can be among the targets and must not be turned toward itself.
      if (!tu || t == a || !(t->flagsB & kBtlActBHasUnit)) continue;
      face(tu, tu->pos, u->pos);
    }
  float cu[3], gc[3] = {0.0f, 0.0f, 0.0f};
  btlUnitGetSphereWorldCenter(a->unit, cu);
  btlUnitGetGroupBounds(0x2, 0, gc, nullptr, nullptr, 1);
  cu[1] = gc[1] = u->pos[1];
  // The line runs on the ground from the actor to the centre of the group. Each enemy is projected
  // onto it, and the foot nearest the actor decides how close the group is.
  const float line_a[2] = {cu[0], cu[2]}, line_b[2] = {gc[0], gc[2]};
  float best[2] = {gc[0], gc[2]}, best_d = 0.0f;
  // Needed because best_d starts at 0, which no real distance could beat. With no enemy on the
  // field, the group centre and the distance 0 stand, and the step is taken from there.
  bool any = false;
  for (BtlUnit* e = btl_unit_at(w->unitLists[kBtlSideEnemy].oldest); e; e = btl_unit_at(e->next)) {
    if (!on_field(e)) continue;
    float pn[3], foot[2] = {0.0f, 0.0f};
    btlUnitGetSphereCenterTowardTarget(g(e), a->unit, pn);
    const float pg[2] = {pn[0], pn[2]};
    btlTargetPointLineDistance(line_a, line_b, pg, foot);
    const SgV2d df = {sub(cu[0], foot[0]), sub(cu[2], foot[1])};
    const float dd = qzsg_SgV2dLength(&df);
    if (!any || dd < best_d) best[0] = foot[0], best[1] = foot[1], best_d = dd, any = true;
  }
  // With a radius of 50 and the nearest foot 200 away, the clearance is 150, so the actor is set
  // 350 from that foot. At a clearance of 300 or more it stays.
  if (sub(best_d, radius(u)) < kStepGap) {
    const float fn[3] = {best[0], u->pos[1], best[1]};
    float d[3];
    flat_direction(cu, fn, d);
    const float k = add(radius(u), kStepGap);
    const float p[3] = {add(fn[0], d[0] * k), u->pos[1], add(fn[2], d[2] * k)};
    set_pos(u, p);
  }
}

// An enemy's pull of the party members it targets.
void step_enemy(BtlWork* w, const BtlAction* a, const StepPayload& s) {
  BtlUnit* u = btl_unit_at(a->unit);
  // Applies only outside boss battles, to a command whose genus mask is exactly 0x1 and whose
  // target count is not 1.
  if (a->command.targetCount == 1 || (w->flags & kBtlOptionBossBattle) ||
      btlTargetGetGenusMask(&a->command) != 0x1)
    return;
  float cu[3];
  btlUnitGetSphereWorldCenter(a->unit, cu);
  if (s.turn == 1) {
    // The enemy turns to the target farthest from the centre of the group, not to the centre
    // itself.
    float gp[3] = {0.0f, 0.0f, 0.0f}, far[3] = {0.0f, 0.0f, 0.0f}, far_d = 0.0f;
    btlUnitGetGroupBounds(0x1, 0x1, gp, nullptr, nullptr, 1);
    for (int i = 0; i < a->command.targetCount && i < 12; ++i) {
      const BtlAction* t = btl_action_at(a->command.targets[i]);
      if (!t || !(t->flagsB & kBtlActBHasUnit) || !btl_unit_at(t->unit)) continue;
      float p[3];
      btlUnitGetGridSphereCenter(t->unit, p);
      const SgV3d dv = {sub(p[0], gp[0]), sub(p[1], gp[1]), sub(p[2], gp[2])};
      const float d = qzsg_SgV3dLength(&dv);
      if (d > far_d) far_d = d, std::memcpy(far, p, sizeof far);
    }
    face(u, cu, far);
  }
  bool moved = false;
  // Walks all party members on the field, not the command's target list.
  for (BtlUnit* m = btl_unit_at(w->unitLists[kBtlSideParty].oldest); m; m = btl_unit_at(m->next)) {
    if (!on_field(m)) continue;
    float p[3], d[3];
    btlUnitGetSphereCenterTowardTarget(g(m), a->unit, p);
    const float l = flat_direction(p, cu, d);
    // Keeps 70 percent of the distance beyond the enemy's radius: a member at 1000 from an enemy
    // of radius 100 comes to 900 * 0.7 + 100 = 730.
    const float i = add(sub(l, radius(u)) * 0.7f, radius(u));
    // The first test leaves out members already within the enemy's radius, the second those who
    // would end up at 300 or closer. At 350 with radius 100 the result is 275, so that member
    // stays.
    if (l > i && i > kStepGap) {
      const float np[3] = {add(cu[0], d[0] * i), 0.0f, add(cu[2], d[2] * i)};
      set_pos(m, np);
      moved = true;
    }
  }
  if (moved) ask_resets(w, kResetFormation | kResetCamera | kResetEffects | kResetFadeIn);
}

// Counts the packet on the Semblan's unit. Init adds 1 and destroy takes 1 away, so the two
// callbacks must stay paired or the count drifts.
void hold(void* payload, int16_t by) {
  BtlUnit* s = btl_unit_at(static_cast<PlacePayload*>(payload)->semblan);
  if (s) s->packetCount = static_cast<int16_t>(s->packetCount + by);
}

}  // namespace

BtlPacket* btlFormationCreateMovePacket(GuestAddress unit, GuestAddress toward, float distance, int32_t mode) {
  BtlPacket* p = make(kBtlPacketFormationMove, sizeof(MovePayload), btlFormationUpdateMovePacket);
  if (auto* m = payload_of<MovePayload>(p)) {
    m->mover = unit, m->reference = toward, m->distance = distance, m->flags = static_cast<uint32_t>(mode);
  }
  return p;
}

// Shifts along the ground line from the point func_00280390 gives to the mover. A positive length
// moves the mover away from that point, a negative one toward it; heights do not change.
int32_t btlFormationUpdateMovePacket(void* payload) {
  const auto* m = static_cast<const MovePayload*>(payload);
  BtlUnit* u = btl_unit_at(m->mover);
  BtlUnit* r = btl_unit_at(m->reference);
  // Mend: a move without its mover or its reference moves nobody.
  if (!u || !r) return 1;
  float p[3], v[3];
  func_00280390(m->reference, m->mover, p);
  flat_direction(u->pos, p, v);
  // The mover stands on the point, so there is no direction to move in.
  if (v[0] == 0.0f && v[2] == 0.0f) return 1;
  const GuestAddress geom = btlUnitGetActorGeometry(r, kAnimDash);
  // Stays 0 when the reference has no geometry for this animation, and the full distance is then
  // used.
  int16_t z = 0;
  if (geom) std::memcpy(&z, qz_g2h(geom + 4), 2);
  // With a distance of 100, a geometry value of 40 and a scale of 1.5, the shift is 100 - 60 = 40.
  const float t = sub(m->distance, static_cast<float>(z) * r->scale);
  for (float& x : v) x *= t;
  if (m->flags & kMoveMover) {
    const float np[3] = {add(u->pos[0], v[0]), add(u->pos[1], v[1]), add(u->pos[2], v[2])};
    set_pos(u, np);
    // The mover's Semblan gets the same shift, which keeps its place relative to the owner.
    if (BtlUnit* s = btl_unit_at(u->semblan)) {
      const float sp[3] = {add(s->pos[0], v[0]), add(s->pos[1], v[1]), add(s->pos[2], v[2])};
      set_pos(s, sp);
    }
  }
  if (m->flags & kMoveReference) {
    const float rp[3] = {add(r->pos[0], v[0]), add(r->pos[1], v[1]), add(r->pos[2], v[2])};
    set_pos(r, rp);
  }
  return 1;
}

BtlPacket* btlFormationCreateStepPacket(GuestAddress action, int32_t move, int32_t turn) {
  BtlPacket* p = make(kBtlPacketFormationStep, sizeof(StepPayload), btlFormationUpdateStepPacket);
  if (auto* s = payload_of<StepPayload>(p)) s->action = action, s->move = move, s->turn = turn;
  return p;
}

// Chooses the step by the side of the acting unit, and for the party by whether the target class
// check returns exactly 1. Units of other sides are left alone.
int32_t btlFormationUpdateStepPacket(void* payload) {
  const auto* s = static_cast<const StepPayload*>(payload);
  BtlWork* w = btlWork();
  const BtlAction* a = btl_action_at(s->action);
  // Mend: without the battle, the action or its unit nothing steps.
  if (!w || !a || !btl_unit_at(a->unit)) return 1;
  const BtlUnit* u = btl_unit_at(a->unit);
  if (u->side == kBtlSideParty) {
    if (btlActionHasNoTargetClass(s->action) == 1) {
      step_single(w, a, *s);
    } else {
      step_group(w, a, *s);
    }
  } else if (u->side == kBtlSideEnemy) {
    step_enemy(w, a, *s);
  }
  return 1;
}

// `action` is stored as the owner, and `skill` is cut to 16 bits. Init and destroy are bound here
// as well, to keep the Semblan's packet count.
BtlPacket* btlFormationCreateTurnPacket(GuestAddress semblan, GuestAddress action, GuestAddress target, int32_t skill) {
  BtlPacket* p = btlPacketCreate(kBtlPacketFormationPlace, sizeof(PlacePayload));
  if (!p) return nullptr;
  p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&LAB_002b8970), "vp");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlFormationPlaceStep), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(&LAB_002b8b50), "vp");
  auto* pl = qz_guest_ptr<PlacePayload>(p->payload);
  pl->semblan = semblan, pl->owner = action, pl->target = target, pl->skill = static_cast<uint16_t>(skill);
  return p;
}

void LAB_002b8970(void* payload) { hold(payload, 1); }
void LAB_002b8b50(void* payload) { hold(payload, -1); }

int32_t btlFormationPlaceStep(void* payload) {
  const auto* pl = static_cast<const PlacePayload*>(payload);
  const BtlAction* owner = btl_action_at(pl->owner);
  const BtlAction* target = btl_action_at(pl->target);
  // Mend: without the Semblan, its owner's action or the owner's unit there is nothing to place.
  if (!btl_unit_at(pl->semblan) || !owner || !btl_unit_at(owner->unit)) return 1;
  // Tells the command queries whether there is a target. step_single passes a fixed 1 when it
  // plans the same placement, since it has a target by then.
  const int32_t f = target ? 1 : 0;
  const int32_t cat = btlCommandGetPlacementCategory(pl->semblan, owner->unit, pl->skill, f);
  const int32_t m = btlCommandIsMovement(pl->semblan, pl->skill, f);
  float pos[3] = {0.0f, 0.0f, 0.0f}, rot[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Only a movement command is placed with regard to the target. For the others the low bit of the
  // category picks the last argument.
  if (m) {
    btlUnitComputePlacement(pl->semblan, owner->unit, target ? target->unit : 0, cat, pos, rot, 2);
  } else {
    btlUnitComputePlacement(pl->semblan, owner->unit, 0, cat, pos, rot, cat & 1);
  }
  btlUnitSetRot(pl->semblan, rot);
  btlUnitSetPos(pl->semblan, pos);
  return 1;
}

BtlPacket* btlFormationCreateResetPacket(int16_t sideMask, int16_t flags) {
  BtlPacket* p = make(kBtlPacketFormationReset, sizeof(ResetPayload), btlFormationUpdateResetPacket);
  if (auto* r = payload_of<ResetPayload>(p)) r->sideMask = static_cast<uint16_t>(sideMask), r->flags = flags;
  return p;
}

// Returns the units of the chosen sides to the cell and facing that btlUnit0027f7c0 gives. Units
// without the obstacle option are passed over.
int32_t btlFormationUpdateResetPacket(void* payload) {
  const auto* r = static_cast<const ResetPayload*>(payload);
  BtlWork* w = btlWork();
  if (!w) return 1;
  for (int s = 0; s < 4; ++s) {
    if (!(r->sideMask & (1u << s))) continue;
    for (BtlUnit* u = btl_unit_at(w->unitLists[s].newest); u; u = btl_unit_at(u->prev)) {
      if (!(u->options & kBtlUnitOptObstacle)) continue;
      // The sign bit spares units in motion: flags 0x8001 restore the position of resting units
      // only, while 0x3 restores position and facing of all eligible ones.
      if (r->flags < 0 && btlUnitIsMoving(g(u))) continue;
      float cell[3], facing[4];
      btlUnit0027f7c0(g(u), cell, facing, nullptr);
      if (r->flags & kResetPosition) {
        btlUnitSetPos(g(u), cell);
        // Ends a move still under way, which could otherwise carry the unit off its cell. The
        // obstacle is refreshed last so that it follows the new position.
        btlUnitStopMoving(g(u));
        btlTargetRefreshUnitObstacle(g(u));
      }
      if (r->flags & kResetRotation) {
        btlUnitSetRot(g(u), facing);
        btlUnitStopRotating(g(u));
        btlUnitDisableLookAt(g(u));
      }
    }
  }
  return 1;
}

BtlPacket* btlFormation002b8f40(int32_t flags) {
  BtlPacket* p = make(kBtlPacketFormationReplace, sizeof(ReplacePayload), func_002b8dc0);
  if (auto* r = payload_of<ReplacePayload>(p)) r->flags = static_cast<uint16_t>(flags);
  return p;
}

// Places the whole formation whatever the flags say; the bit only decides whether the party then
// steps back from its cells.
int32_t func_002b8dc0(void* payload) {
  const auto* r = static_cast<const ReplacePayload*>(payload);
  const GuestAddress playing = btlOrderGetActionPlaying();
  btlFormationPlaceUnits();
  BtlWork* w = btlWork();
  if (!w || !(r->flags & kReplaceStepBack)) return 1;
  const BtlAction* p = btl_action_at(playing);
  const GuestAddress playing_unit = p ? p->unit : 0;
  for (BtlUnit* u = btl_unit_at(w->unitLists[kBtlSideParty].newest); u; u = btl_unit_at(u->prev)) {
    DatUnit* d = u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
    // Mend: a member without game data cannot be judged fit to step back and stays on its cell.
    if (!d || datCalcChkBadStatus(d, kStepBackBadStatus) || datCalcIsDead(u->datUnit, 0)) continue;
    float cell[3], opponent[3], dir[3];
    btlUnit0027f7c0(g(u), cell, nullptr, opponent);
    // Points from the opponent to the cell, so adding it moves the member away from the opponent.
    flat_direction(cell, opponent, dir);
    // The unit of the playing action steps back 100 less than the rest: from a cell at z 400 with
    // direction (0, 0, 1) it goes to 650, the others to 750.
    const float x = g(u) == playing_unit ? 250.0f : 350.0f;
    const float np[3] = {add(cell[0], dir[0] * x), add(cell[1], dir[1] * x), add(cell[2], dir[2] * x)};
    btlUnitSetPos(g(u), np);
  }
  return 1;
}

// Each callback bound to a packet above has its entry here with the same signature string; change
// both together.
QZ_HOSTFN(btlFormationUpdateMovePacket, "ip");
QZ_HOSTFN(btlFormationUpdateStepPacket, "ip");
QZ_HOSTFN(LAB_002b8970, "vp");
QZ_HOSTFN(btlFormationPlaceStep, "ip");
QZ_HOSTFN(LAB_002b8b50, "vp");
QZ_HOSTFN(btlFormationUpdateResetPacket, "ip");
QZ_HOSTFN(func_002b8dc0, "ip");
