// Battle unit motion: the per-frame mover and the motion packets.
#include "Battle/btl_unit_motion.h"

#include <cstring>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_route.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_unit_lookat.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/guestlib/dmath.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_math.h"

namespace {

// At identity rotation a unit faces +z. turn() rotates this forward vector to read the present
// heading, so a yaw of 0 is +z and 90 is +x.
constexpr SgV3d kPathForward{0.0f, 0.0f, 1.0f}, kPathUp{0.0f, 1.0f, 0.0f};
// Passed to each route search, whatever the unit's own radius.
constexpr float kRouteRadius = 50.0f;

float rand_float() { return effMiscRandFloat(); }

BtlUnitMotionCalls default_calls() {
  BtlUnitMotionCalls c{};
  // The unit's route block (its route points) is the route search's work record.
  c.reset_route = [](GuestAddress route) { btlTargetResetWork(qz_guest_ptr<BtlRouteWork>(route)); };
  c.find_route = [](GuestAddress route, const float* from, const float* to, float radius) {
    return btlTargetFindRoute(qz_guest_ptr<BtlRouteWork>(route), from, to, radius);
  };
  c.facing = btlTargetBlendVectors;
  c.actor_geometry = btlUnitGetActorGeometry;
  c.grid_sphere_center = btlUnitGetGridSphereCenter;
  c.opponents = btlUnit0027f7c0;
  c.disable_look_at = btlUnitDisableLookAt;
  c.rand_float = rand_float;
  return c;
}
// The table is built on first use, so it does not depend on the start-up order of other source
// files. btlUnitMotionUseCalls overwrites it in place.
BtlUnitMotionCalls& calls() {
  static BtlUnitMotionCalls c = default_calls();
  return c;
}

// Sums and differences in this module go through the runtime's ee helpers, while products use the
// plain operator. Keep new sums on the helpers so that they agree with the rest of the mover.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float data_float(GuestAddress a) {
  float f;
  std::memcpy(&f, qz_g2h(a), 4);
  return f;
}
SgV3d data_vec(GuestAddress a) {
  SgV3d v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}
// Views the unit's own rotation as a quaternion without copying it, so a rotate through this
// pointer changes the unit at once.
SgtQuat* quat_of(BtlUnit* u) { return reinterpret_cast<SgtQuat*>(u->rot); }
// Derived from the unit's host pointer, so the unit must lie in guest memory; a local copy of a
// BtlUnit would give a meaningless address.
GuestAddress route_of(BtlUnit* u) { return qz_h2g(u) + static_cast<GuestAddress>(offsetof(BtlUnit, routePoints)); }
bool rot_locked(const BtlUnit* u) { return (u->options & kBtlUnitOptRotLocked) != 0; }
bool no_move(const BtlUnit* u) { return (u->options & kBtlUnitOptNoMove) != 0; }

// A unit-space direction of the game data turned by the unit's rotation.
SgV3d turned(BtlUnit* u, GuestAddress dir) {
  const SgV3d in = data_vec(dir);
  SgV3d out{};
  qzsg_SgtQuatTransformVectors(&out, &in, 1, quat_of(u));
  return out;
}
SgV3d turned_by(const SgtQuat& q, const SgV3d& in) {
  SgV3d out{};
  qzsg_SgtQuatTransformVectors(&out, &in, 1, &q);
  return out;
}

// atan2(x, z) in degrees.
float yaw(float x, float z) { return func_0052ea18(x, z) * data_float(kBtlMotionDegPerRad); }

// The ease of the slides: ((-2 t t + (-1)) + 4 t - 0.5) x 2, that is 1 - 4 (1 - t)^2.
float ease(float t) { return sub(add(add(-2.0f * t * t, -1.0f), 4.0f * t), 0.5f) * 2.0f; }
// t + 1 / (frames x 2).
float advance(float t, uint16_t frames) {
  // From t = 0.5 with 10 frames a call adds 1 / 20 = 0.05, so t comes to 1 at about the tenth
  // call. A start of 0.6 gets there in about eight.
  return add(t, qzpc_ee_div(1.0f, static_cast<float>(static_cast<int32_t>(frames) * 2)));
}

// Cells are 25 units apart and cell 70 lies on the origin: 70 * 25 - 1750 = 0, cell 71 gives 25
// and cell 0 gives -1750.
float cell_centre(int16_t cell) { return static_cast<float>(cell * 25 - 1750); }

// Route points are pairs of x and z, without height. routeCurrent is left alone here; it has to be
// 0 for walk() to cross this single segment.
void straight_route(BtlUnit* u, const float* dest) {
  u->routePoints[0][0] = u->pos[0];
  u->routePoints[0][1] = u->pos[2];
  u->routePoints[1][0] = dest[0];
  u->routePoints[1][1] = dest[2];
  u->routeCount = 2;
}

// (x - tx, 0, z - tz) normalised, times k.
SgV3d toward_scaled(float x, float z, const float* t, float k) {
  // The vector points from t back toward (x, z), so adding it to t gives a spot k short of t. From
  // (0, 0) to t = (30, 40) with k = 10 it is (-6, -8), which leads to (24, 32).
  SgV3d d{sub(x, t[0]), 0.0f, sub(z, t[2])};
  qzsg_SgV3dNormalize(&d, &d);
  return {d.x * k, d.y * k, d.z * k};
}

// Route step of the mover: walk `moveSpeed` along the route from the current point.
void walk(BtlUnit* u) {
  const int32_t n = u->routeCount, last = n - 1;
  int32_t i = u->routeCurrent;
  float remaining = u->moveSpeed;
  // The walk is measured from where the unit stands, not from the current route point, because a
  // frame usually ends partway along a leg.
  SgV2d s{u->pos[0], u->pos[2]};
  SgV2d d{0.0f, 0.0f};
  while (i < last) {
    const SgV2d p{u->routePoints[i + 1][0], u->routePoints[i + 1][1]};
    d = {sub(p.x, s.x), sub(p.y, s.y)};
    const float l = qzsg_SgV2dNormalize(&d, &d);
    // Whole legs are used up while the step is longer than they are: with 10 to walk and the next
    // point 4 away, 6 carry over to the following leg. A leg of exactly the remaining length
    // breaks out here, and the index moves on in the next frame.
    if (!(remaining > l)) break;
    s = p;
    remaining = sub(remaining, l);
    ++i;
  }
  // This option skips the rest of the route in one frame, whatever the speed.
  if (u->moveOptions & kBtlMoveToLastPoint) i = last;
  SgV2d nxt;
  float face[3];
  if (i < last) {
    nxt = {add(s.x, d.x * remaining), add(s.y, d.y * remaining)};
    const SgV2d toLast{sub(s.x, u->routePoints[n - 1][0]), sub(s.y, u->routePoints[n - 1][1])};
    const float l2 = qzsg_SgV2dLength(&toLast);
    if (u->stopDistance > l2) {
      const float e = sub(add(l2, remaining), u->stopDistance);
      nxt = {add(s.x, d.x * e), add(s.y, d.y * e)};
      u->motion &= static_cast<uint16_t>(~(kBtlMotionMoving | kBtlMotionRoute));
    }
    // The face target lies one unit ahead along the leg, so turn() has a direction to work with
    // even right after the unit has moved.
    face[0] = add(nxt.x, d.x);
    face[1] = u->pos[1];
    face[2] = add(nxt.y, d.y);
  } else {
    // Mend: an empty route with the last-point option gives point -1, before the route block;
    // the walk ends where the unit stands and the current point stays 0.
    nxt = i >= 0 ? SgV2d{u->routePoints[i][0], u->routePoints[i][1]} : s;
    if (i < 0) i = 0;
    // Dropping both flags ends the walk. btlUnitUpdateMovePacket polls the moving flag to learn
    // that its unit has arrived.
    u->motion &= static_cast<uint16_t>(~(kBtlMotionMoving | kBtlMotionRoute));
    // The unit is told to face its own spot. turn() then finds no offset and clears the turning
    // flag, so the unit keeps the heading it has, even if the turn had not yet caught up with the
    // last leg.
    face[0] = nxt.x;
    face[1] = u->pos[1];
    face[2] = nxt.y;
  }
  // The walk changes x and z; the height stays as it was.
  u->pos[0] = nxt.x;
  u->pos[2] = nxt.y;
  u->state |= kBtlUnitStateDirty;
  u->routeCurrent = static_cast<uint16_t>(i);
  std::memcpy(u->faceTarget, face, sizeof face);
  // btlUnitUpdateMovement runs turn() right after the walk, so this takes effect in the same
  // frame.
  u->motion |= kBtlMotionTurning;
}

// Turn step of the mover: toward `faceTarget`, at once or by 1 / `turnDivisor` of what is left.
void turn(BtlUnit* u) {
  const float dx = sub(u->faceTarget[0], u->pos[0]), dz = sub(u->faceTarget[2], u->pos[2]);
  // Without a direction, or with a locked rotation, the turn counts as finished. The flag must
  // still be cleared, since the packets wait on it and would otherwise not end.
  if ((dx == 0.0f && dz == 0.0f) || rot_locked(u)) {
    u->motion &= static_cast<uint16_t>(~kBtlMotionTurning);
    return;
  }
  const float y = yaw(dx, dz);
  // The present heading is found by turning the forward vector and taking its yaw, in the same
  // degrees as the wanted one.
  const SgV3d f = turned_by(*quat_of(u), kPathForward);
  float diff = sub(y, yaw(f.x, f.z));
  // Within 0.05 degrees the rotation snaps to the exact yaw. Dividing what is left again and again
  // would only creep toward it. Mode 0 goes with an absolute yaw, mode 2 below with a difference.
  if (qzpc_ee_fabs(diff) <= 0.05 || (u->moveOptions & kBtlMoveTurnAtOnce)) {
    qzsg_SgtQuatRotate(quat_of(u), &kPathUp, y, 0);
    u->motion &= static_cast<uint16_t>(~kBtlMotionTurning);
    u->state |= kBtlUnitStateDirty;
    return;
  }
  // Takes the short way round. From a heading of 170 to one of -170 the difference is -340, which
  // becomes +20.
  if (qzpc_ee_fabs(diff) > 180.0000076) diff = diff > 0.0f ? sub(diff, 360.0f) : add(diff, 360.0f);
  // The step shrinks with what is left: with a divisor of 4 and 80 degrees to go, the frames turn
  // 20, then 15, then 11.25.
  qzsg_SgtQuatRotate(quat_of(u), &kPathUp, qzpc_ee_div(diff, u->turnDivisor), 2);
  u->state |= kBtlUnitStateDirty;
}

// The families hold their unit(s) through `packetCount` while they live.
void hold(GuestAddress a, int16_t by) {
  // An address that gives no unit is passed over. An init's +1 must be matched by a -1 for the
  // same unit in the destroy, so the unit addresses in a payload must not change while the packet
  // lives.
  if (BtlUnit* u = btl_unit_at(a)) u->packetCount = static_cast<int16_t>(u->packetCount + by);
}
GuestAddress word_at(void* payload, size_t offset) {
  GuestAddress a;
  std::memcpy(&a, static_cast<uint8_t*>(payload) + offset, 4);
  return a;
}

template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*), int32_t (*destroy)(void*)) {
  // On failure p stays null, and the creators return it as it is. The creators leave step and
  // count unwritten, and the updates take 0 there as the first call, so both rely on the payload
  // starting out zeroed.
  p = btlPacketCreate(kind, sizeof(T));
  if (!p) return nullptr;
  // The scheduler calls every callback with the payload as "ip"; the init and destroy answer 0.
  if (init) p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  if (destroy) p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

void copy_or_zero(float* dst, const float* src) {
  if (src)
    std::memcpy(dst, src, 12);
  else
    std::memcpy(dst, qz_g2h(kBtlZeroVector), 12);
}

}  // namespace

BtlUnitMotionCalls btlUnitMotionDefaultCalls() { return default_calls(); }
// The table is copied, so the caller's struct need not outlive the call.
void btlUnitMotionUseCalls(const BtlUnitMotionCalls* c) { calls() = c ? *c : default_calls(); }

// ---- The mover ----

void btlUnitUpdateMovement(BtlUnit* u) {
  if (!u) return;
  // walk() goes first because it sets the new position, the face target and the turning flag that
  // turn() then uses. It needs both flags, so clearing the moving flag alone is enough to halt it.
  if ((u->motion & (kBtlMotionMoving | kBtlMotionRoute)) == (kBtlMotionMoving | kBtlMotionRoute)) walk(u);
  if (u->motion & kBtlMotionTurning) turn(u);
}

// A unit that merely turns on the spot counts as not moving, and so does an address without a
// unit.
int32_t btlUnitIsMoving(GuestAddress unit) {
  const BtlUnit* u = btl_unit_at(unit);
  return u && (u->motion & kBtlMotionMoving) ? 1 : 0;
}
// The route and turning flags stay. A move packet that already waits for the walk ends once the
// turning is over too, but one still waiting for its route search sets the moving flag again.
void btlUnitStopMoving(GuestAddress unit) {
  if (BtlUnit* u = btl_unit_at(unit)) u->motion &= static_cast<uint16_t>(~kBtlMotionMoving);
}
// While the unit walks, the next walk step sets the turning flag again.
void btlUnitStopRotating(GuestAddress unit) {
  if (BtlUnit* u = btl_unit_at(unit)) u->motion &= static_cast<uint16_t>(~kBtlMotionTurning);
}

// ---- Init and destroy of the families ----

#define BTL_MOTION_HOLD(Init, Destroy, offset)                  \
  int32_t Init(void* payload) {                                 \
    hold(word_at(payload, offset), 1);            \
    return 0;                                                   \
  }                                                             \
  int32_t Destroy(void* payload) {                              \
    hold(word_at(payload, offset), -1);           \
    return 0;                                                   \
  }
// The last argument is the byte offset of the unit's address in the payload. It is the first word
// in these families except the arc move, where it is at 12; it must follow a change in the
// struct's layout.
BTL_MOTION_HOLD(btlUnitInitPosRotColPacket, btlUnitDestroyPosRotColPacket, 0)
BTL_MOTION_HOLD(btlUnitInitMovePacket, btlUnitDestroyMovePacket, 0)
BTL_MOTION_HOLD(btlUnitInitRotatePacket, btlUnitDestroyRotatePacket, 0)
BTL_MOTION_HOLD(btlUnitInitArcMovePacket, btlUnitDestroyArcMovePacket, 12)
BTL_MOTION_HOLD(btlUnitInitResNullifiedAnimPacket, btlUnitDestroyResNullifiedAnimPacket, 0)
BTL_MOTION_HOLD(btlUnitInitEnmDodgeAnimPacket, btlUnitDestroyEnmDodgeAnimPacket, 0)
#undef BTL_MOTION_HOLD

// Choice: the move-to-unit family holds its moving unit as well as its target, so that the moving
// unit cannot be released while the packet still walks it.
int32_t btlUnitInitMoveToUnitPacket(void* payload) {
  auto* m = static_cast<BtlMoveToUnitPayload*>(payload);
  hold(m->target, 1);
  hold(m->move.unit, 1);
  return 0;
}
int32_t btlUnitDestroyMoveToUnitPacket(void* payload) {
  auto* m = static_cast<BtlMoveToUnitPayload*>(payload);
  hold(m->target, -1);
  hold(m->move.unit, -1);
  return 0;
}
// Choice: the backstep holds its unit for the same reason.
int32_t btlUnitInitBackstepPacket(void* payload) {
  hold(static_cast<BtlBackstepPayload*>(payload)->unit, 1);
  return 0;
}
int32_t btlUnitDestroyBackstepPacket(void* payload) {
  hold(static_cast<BtlBackstepPayload*>(payload)->unit, -1);
  return 0;
}
int32_t btlUnitInitRotateTowardUnitPacket(void* payload) {
  // Turner and target are both read in the update, so both are held. If they are the same unit it
  // is counted twice, and the destroy takes both counts back.
  auto* r = static_cast<BtlRotateTowardPayload*>(payload);
  hold(r->unit, 1);
  hold(r->target, 1);
  return 0;
}
int32_t btlUnitDestroyRotateTowardUnitPacket(void* payload) {
  auto* r = static_cast<BtlRotateTowardPayload*>(payload);
  hold(r->unit, -1);
  hold(r->target, -1);
  return 0;
}

// These names match the callbacks that make() turns into guest function addresses, with the same
// "ip" signature. A new family needs its init, destroy and update registered likewise.
QZ_HOSTFN(btlUnitInitPosRotColPacket, "ip");
QZ_HOSTFN(btlUnitDestroyPosRotColPacket, "ip");
QZ_HOSTFN(btlUnitInitMovePacket, "ip");
QZ_HOSTFN(btlUnitDestroyMovePacket, "ip");
QZ_HOSTFN(btlUnitInitMoveToUnitPacket, "ip");
QZ_HOSTFN(btlUnitDestroyMoveToUnitPacket, "ip");
QZ_HOSTFN(btlUnitInitBackstepPacket, "ip");
QZ_HOSTFN(btlUnitDestroyBackstepPacket, "ip");
QZ_HOSTFN(btlUnitInitRotatePacket, "ip");
QZ_HOSTFN(btlUnitDestroyRotatePacket, "ip");
QZ_HOSTFN(btlUnitInitRotateTowardUnitPacket, "ip");
QZ_HOSTFN(btlUnitDestroyRotateTowardUnitPacket, "ip");
QZ_HOSTFN(btlUnitInitArcMovePacket, "ip");
QZ_HOSTFN(btlUnitDestroyArcMovePacket, "ip");
QZ_HOSTFN(btlUnitInitResNullifiedAnimPacket, "ip");
QZ_HOSTFN(btlUnitDestroyResNullifiedAnimPacket, "ip");
QZ_HOSTFN(btlUnitInitEnmDodgeAnimPacket, "ip");
QZ_HOSTFN(btlUnitDestroyEnmDodgeAnimPacket, "ip");

// ---- Creators ----

BtlPacket* btlUnitCreatePosRotColPacket(GuestAddress unit, const float* position, const float* rotation,
                                        const uint8_t* colour) {
  BtlPacket* p = nullptr;
  auto* c = make<BtlPosRotColPayload>(p, kBtlPacketUnitPosRotCol, btlUnitInitPosRotColPacket,
                                      btlUnitUpdatePosRotColPacket, btlUnitDestroyPosRotColPacket);
  if (!c) return p;
  c->unit = unit;
  // The mask records which arguments were given. The update applies just those, so a null argument
  // leaves that part of the unit unchanged.
  c->mask = 0;
  if (position) {
    std::memcpy(c->pos, position, sizeof c->pos);
    c->mask |= kBtlPrcPosition;
  }
  if (rotation) {
    std::memcpy(c->rot, rotation, sizeof c->rot);
    c->mask |= kBtlPrcRotation;
  }
  if (colour) {
    std::memcpy(c->colour, colour, sizeof c->colour);
    c->mask |= kBtlPrcColour;
  }
  return p;
}

BtlPacket* btlUnitCreateMovePacket(GuestAddress unit, const float* point, float speed, int32_t mode) {
  BtlPacket* p = nullptr;
  auto* m = make<BtlMovePayload>(p, kBtlPacketUnitMove, btlUnitInitMovePacket, btlUnitUpdateMovePacket,
                                 btlUnitDestroyMovePacket);
  if (!m) return p;
  m->unit = unit;
  copy_or_zero(m->dest, point);
  m->flags = mode;
  m->speed = speed;
  return p;
}

BtlPacket* btlUnitCreateMoveToUnitPacket(GuestAddress unit, GuestAddress target, float stopDistance, float speed,
                                         int32_t flags) {
  BtlPacket* p = nullptr;
  auto* m = make<BtlMoveToUnitPayload>(p, kBtlPacketUnitMoveToUnit, btlUnitInitMoveToUnitPacket,
                                       btlUnitUpdateMoveToUnitPacket, btlUnitDestroyMoveToUnitPacket);
  if (!m) return p;
  m->move.unit = unit;
  // A placeholder: the first update works out the destination from where the target stands at that
  // time.
  copy_or_zero(m->move.dest, nullptr);
  m->move.flags = flags;
  m->move.stopDistance = stopDistance;
  m->move.speed = speed;
  m->target = target;
  return p;
}

BtlPacket* btlUnitCreateBackstepPacket(GuestAddress unit, int32_t frames) {
  BtlPacket* p = nullptr;
  auto* b = make<BtlBackstepPayload>(p, kBtlPacketUnitBackstep, btlUnitInitBackstepPacket,
                                     btlUnitUpdateBackstepPacket, btlUnitDestroyBackstepPacket);
  if (!b) return p;
  b->unit = unit;
  // Start point and offset are taken in the first update, so the step begins where the unit stands
  // when the packet runs, not where it stood at creation.
  b->frames = static_cast<uint16_t>(frames);
  return p;
}

BtlPacket* btlUnitCreateRotatePacket(GuestAddress unit, const float* point, int32_t mode) {
  BtlPacket* p = nullptr;
  auto* r = make<BtlRotatePayload>(p, kBtlPacketUnitRotate, btlUnitInitRotatePacket, btlUnitUpdateRotatePacket,
                                   btlUnitDestroyRotatePacket);
  if (!r) return p;
  r->unit = unit;
  copy_or_zero(r->point, point);
  r->options = mode;
  return p;
}

BtlPacket* btlUnitCreateRotateTowardUnitPacket(GuestAddress unit, GuestAddress target, int32_t mode) {
  BtlPacket* p = nullptr;
  auto* r = make<BtlRotateTowardPayload>(p, kBtlPacketUnitRotateToward, btlUnitInitRotateTowardUnitPacket,
                                         btlUnitUpdateRotateTowardUnitPacket, btlUnitDestroyRotateTowardUnitPacket);
  if (!r) return p;
  r->unit = unit;
  r->target = target;
  r->options = mode;
  return p;
}

BtlPacket* btlUnitCreateArcMovePacket(GuestAddress unit, int32_t frames) {
  BtlPacket* p = nullptr;
  auto* a = make<BtlArcMovePayload>(p, kBtlPacketUnitArcMove, btlUnitInitArcMovePacket, btlUnitUpdateArcMovePacket,
                                    btlUnitDestroyArcMovePacket);
  if (!a) return p;
  a->unit = unit;
  a->frames = static_cast<uint16_t>(frames);
  return p;
}

BtlPacket* btlUnitCreateResNullifiedAnimPacket(GuestAddress unit, float amplitude) {
  BtlPacket* p = nullptr;
  auto* s = make<BtlShakePayload>(p, kBtlPacketUnitShake, btlUnitInitResNullifiedAnimPacket,
                                  btlUnitUpdateResNullifiedAnimPacket, btlUnitDestroyResNullifiedAnimPacket);
  if (!s) return p;
  s->unit = unit;
  // An amplitude of 0.5 or less ends the shake on its first update.
  s->amplitude = amplitude;
  return p;
}

BtlPacket* btlUnitCreateEnmDodgeAnimPacket(GuestAddress unit) {
  BtlPacket* p = nullptr;
  auto* d = make<BtlDodgePayload>(p, kBtlPacketUnitDodge, btlUnitInitEnmDodgeAnimPacket,
                                  btlUnitUpdateEnmDodgeAnimPacket, btlUnitDestroyEnmDodgeAnimPacket);
  if (!d) return p;
  d->unit = unit;
  return p;
}

// ---- Updates ----

int32_t btlUnitUpdatePosRotColPacket(void* payload) {
  auto* c = static_cast<BtlPosRotColPayload*>(payload);
  BtlUnit* u = btl_unit_at(c->unit);
  // An update returns 1 when its packet is finished and 0 to be called again. A unit that can no
  // longer be found ends the packet, here and in the other updates.
  if (!u) return 1;
  if (c->mask & kBtlPrcPosition) btlUnitSetPos(c->unit, c->pos);
  if (c->mask & kBtlPrcRotation) btlUnitSetRot(c->unit, c->rot);
  if (c->mask & kBtlPrcColour) btlUnitSetColor(u, c->colour);
  return 1;
}

// Step 0 settles the destination, step 1 sets up the unit and its route, step 2 waits for the
// search and step 3 for the unit to come to rest. Steps 0 and 1 run on into the next within one
// call. Apart from the immediate jump, the walking itself is done by btlUnitUpdateMovement.
int32_t btlUnitUpdateMovePacket(void* payload) {
  auto* m = static_cast<BtlMovePayload*>(payload);
  BtlUnit* u = btl_unit_at(m->unit);
  if (!u) return 1;
  const bool straight = (m->flags & kBtlMoveNoSearch) != 0;
  if (m->step == 0) {
    if (m->flags & kBtlMoveToOwnCell) {
      m->dest[0] = cell_centre(u->cellX);
      m->dest[1] = u->pos[1];
      m->dest[2] = cell_centre(u->cellZ);
    }
    m->step = 1;
  }
  if (m->step == 1) {
    // The reset works on the block that holds the route points, so it has to come before a new
    // route is written.
    calls().reset_route(route_of(u));
    // The mover reads these settings from the unit and knows nothing of the packet, so they are
    // copied over before the motion flags are set.
    u->stopDistance = m->stopDistance;
    u->moveOptions = static_cast<uint32_t>(m->flags);
    // The factor is 27: a packet speed of 2 makes the unit walk 54 units per mover call.
    u->moveSpeed = m->speed * 13.5f * 2.0f;
    if (straight) {
      if (m->flags & kBtlMoveToLastPoint) {
        if (m->stopDistance != 0.0f) {
          // The jump stops short on the unit's side: from x = 0 to a destination at x = 100 with a
          // stop distance of 20 it lands at 80. The vector must be taken before the position is
          // overwritten.
          const SgV3d v = toward_scaled(u->pos[0], u->pos[2], m->dest, m->stopDistance);
          u->pos[0] = add(m->dest[0], v.x);
          u->pos[2] = add(m->dest[2], v.z);
        } else {
          u->pos[0] = m->dest[0];
          u->pos[2] = m->dest[2];
        }
        u->state |= kBtlUnitStateDirty;
        // Ends a walk left over from an earlier move, which would otherwise carry the unit off
        // from its new place.
        u->motion &= static_cast<uint16_t>(~(kBtlMotionMoving | kBtlMotionRoute));
      } else {
        straight_route(u, m->dest);
        u->motion |= kBtlMotionMoving | kBtlMotionRoute;
      }
      std::memcpy(u->moveDest, m->dest, sizeof u->moveDest);
      m->step = 2;
      ++m->count;
      // Even a jump is finished in a later call. That call passes over the search step and goes to
      // the wait at the end.
      return 0;
    }
    const float from[2] = {u->pos[0], u->pos[2]}, to[2] = {m->dest[0], m->dest[2]};
    // The outcome is not taken from the return value; step 2 polls routeState for it.
    calls().find_route(route_of(u), from, to, kRouteRadius);
    const int32_t n = u->routeCount;
    // A route of fewer than two points has no point before the last: the destination stands.
    if (n >= 2) {
      // moveDest lies stopDistance before the destination, measured back along the last leg of the
      // route rather than from the unit.
      const SgV3d v = toward_scaled(u->routePoints[n - 2][0], u->routePoints[n - 2][1], m->dest, m->stopDistance);
      u->moveDest[0] = add(m->dest[0], v.x);
      u->moveDest[1] = 0.0f;
      u->moveDest[2] = add(m->dest[2], v.z);
    } else {
      std::memcpy(u->moveDest, m->dest, sizeof u->moveDest);
    }
    m->step = 2;
  }
  if (m->step == 2 && !straight) {
    // State 2 walks the points as they are and state 3 replaces them with a straight line to the
    // destination. Other values keep the packet waiting.
    if (u->routeState == 3 || u->routeState == 2) {
      if (u->routeState == 3) straight_route(u, m->dest);
      u->motion |= kBtlMotionMoving | kBtlMotionRoute;
      m->step = 3;
    }
    ++m->count;
    return 0;
  }
  // Turning counts as well, so a following packet does not start while the unit is still swinging
  // round.
  if (u->motion & (kBtlMotionMoving | kBtlMotionTurning)) {
    ++m->count;
    return 0;
  }
  return 1;
}

int32_t btlUnitUpdateMoveToUnitPacket(void* payload) {
  auto* m = static_cast<BtlMoveToUnitPayload*>(payload);
  BtlUnit* u = btl_unit_at(m->move.unit);
  BtlUnit* t = btl_unit_at(m->target);
  if (!u || !t) return 1;
  // The move update raises count in its first call, so the destination is worked out once. A
  // target that moves afterwards is not followed.
  if (m->move.count == 0) {
    SgV3d o{};
    if (m->move.flags & kBtlMoveToGeometry) {
      // Mend: a unit without a geometry block (a fourth-list unit) gives no offset instead of a
      // read of guest address 0.
      if (const GuestAddress g = calls().actor_geometry(t, 0)) {
        BtlGeometryBlock b;
        std::memcpy(&b, qz_g2h(g), sizeof b);
        o = {static_cast<float>(b.x) * t->scale, static_cast<float>(b.y) * t->scale,
             static_cast<float>(b.z) * t->scale};
      }
    } else {
      o = {t->sphereOffset[0] * t->scale, t->sphereOffset[1] * t->scale, t->sphereOffset[2] * t->scale};
    }
    // A target with a locked rotation is approached on a side fixed by its own rotation. The stop
    // distance is already built into the destination here, so it is set to 0 to keep the move from
    // applying it a second time.
    if (rot_locked(t)) {
      const SgV3d r = turned_by(*quat_of(t), o);
      const SgV3d v = turned(t, kBtlMotionDirV);
      const float k = m->move.stopDistance;
      m->move.dest[0] = add(add(t->pos[0], r.x), v.x * k);
      m->move.dest[1] = add(add(t->pos[1], r.y), v.y * k);
      m->move.dest[2] = add(add(t->pos[2], r.z), v.z * k);
      m->move.stopDistance = 0.0f;
    } else {
      SgtQuat f{0.0f, 0.0f, 0.0f, 1.0f};
      // Otherwise the offset is turned by a facing made from the two positions, not by the
      // target's rotation, and the stop distance is left to the move.
      calls().facing(&f.x, t->pos, u->pos);
      const SgV3d r = turned_by(f, o);
      m->move.dest[0] = add(t->pos[0], r.x);
      m->move.dest[1] = add(t->pos[1], r.y);
      m->move.dest[2] = add(t->pos[2], r.z);
    }
  }
  return btlUnitUpdateMovePacket(&m->move);
}

int32_t btlUnitUpdateBackstepPacket(void* payload) {
  auto* b = static_cast<BtlBackstepPayload*>(payload);
  BtlUnit* u = btl_unit_at(b->unit);
  if (!u) return 1;
  if (b->count == 0) {
    // The ease is already 1 - 4 * 0.16 = 0.36 at 0.6, so the step starts fast. With 10 frames the
    // first call has t = 0.65 and an ease of 0.51, which is 204 of the 400 units.
    b->t = 0.6f;
    std::memcpy(b->start, u->pos, sizeof b->start);
    // The direction is fixed here, so a turn of the unit during the step does not bend its path.
    const SgV3d d = turned(u, kBtlMotionDirD);
    b->offset[0] = d.x * 400.0f;
    b->offset[1] = d.y * 400.0f;
    b->offset[2] = d.z * 400.0f;
  }
  b->t = advance(b->t, b->frames);
  const float e = ease(b->t);
  const bool done = !(e < data_float(kBtlMotionEaseEnd));
  // The last call uses the full offset instead of the eased one, so the end point does not depend
  // on how far t overshot.
  for (int i = 0; i < 3; ++i) u->pos[i] = add(b->start[i], done ? b->offset[i] : b->offset[i] * e);
  u->state |= kBtlUnitStateDirty;
  ++b->count;
  return done ? 1 : 0;
}

int32_t btlUnitUpdateArcMovePacket(void* payload) {
  auto* a = static_cast<BtlArcMovePayload*>(payload);
  BtlUnit* u = btl_unit_at(a->unit);
  if (!u) return 1;
  u->state |= kBtlUnitStateDirty;
  if (a->count == 0) {
    // The ease is 0 at 0.5, so this slide starts from the unit's place without a jump, unlike the
    // backstep.
    a->t = 0.5f;
    std::memcpy(a->start, u->pos, sizeof a->start);
  }
  a->t = advance(a->t, a->frames);
  const float e = ease(a->t);
  const float r = u->radius * u->scale * 1.25f;
  // The slide covers at least 75 units: a scaled radius of 40 gives 50 and is raised to 75, one of
  // 80 gives 100.
  const float distance = r > 75.0f ? r : 75.0f;
  const bool done = !(e < data_float(kBtlMotionEaseEnd));
  const float m = done ? distance : e * distance;
  // A unit that may not move keeps its place, but the packet still lasts as long. The direction is
  // taken anew in each call, so here a turn during the slide does bend the path.
  if (!no_move(u)) {
    const SgV3d d = turned(u, kBtlMotionDirA);
    u->pos[0] = add(a->start[0], d.x * m);
    u->pos[1] = add(a->start[1], d.y * m);
    u->pos[2] = add(a->start[2], d.z * m);
    u->state |= kBtlUnitStateDirty;
  }
  ++a->count;
  return done ? 1 : 0;
}

int32_t btlUnitUpdateResNullifiedAnimPacket(void* payload) {
  auto* s = static_cast<BtlShakePayload*>(payload);
  BtlUnit* u = btl_unit_at(s->unit);
  if (!u) return 1;
  u->state |= kBtlUnitStateDirty;
  // The shake works on posOffset and leaves the real position alone, so clearing the offset puts
  // the unit back exactly.
  if (!(s->amplitude > 0.5f)) {
    std::memset(u->posOffset, 0, sizeof u->posOffset);
    u->animFlags &= static_cast<uint16_t>(~0x1u);
    return 1;
  }
  // The sign flips with each call, which throws the unit from side to side. The random factor
  // scales the swing from half the amplitude at 0 to the full amplitude at 1.
  const float signed_amp = (s->count & 1) ? s->amplitude : -s->amplitude;
  const float k = signed_amp * add(0.5f, 0.5f * calls().rand_float());
  const SgV3d a = turned(u, kBtlMotionDirA);
  u->posOffset[0] = a.x * k;
  u->posOffset[1] = a.y * k;
  u->posOffset[2] = a.z * k;
  // The decay is what ends the packet: the factor from the game data has to bring the amplitude
  // down to 0.5.
  s->amplitude = s->amplitude * data_float(kBtlMotionShakeDecay);
  u->animFlags |= 0x1;
  ++s->count;
  return 0;
}

int32_t btlUnitUpdateEnmDodgeAnimPacket(void* payload) {
  auto* d = static_cast<BtlDodgePayload*>(payload);
  BtlUnit* u = btl_unit_at(d->unit);
  if (!u) return 1;
  if (d->count == 0) {
    d->fraction = 0.0f;
    d->rate = 0.3f;
  }
  // The sign of rate tells the phase: zero or more moves out, negative comes back.
  if (d->rate >= 0.0f) {
    // Closes a growing share of the gap to 1: the fraction goes from 0 to 0.3, then with a rate of
    // 0.32 to 0.524. From 0.99 on, the rate turns negative and the way back begins.
    d->fraction = add(d->fraction, sub(1.0f, d->fraction) * d->rate);
    d->rate = add(d->rate, 0.02f);
    if (d->fraction >= 0.99f) d->rate = -0.18f;
  } else {
    // rate is negative here, so this takes off a share of the fraction: 1 falls to 0.82, then at
    // -0.19 to about 0.664.
    d->fraction = sub(d->fraction, -d->rate * d->fraction);
    d->rate = sub(d->rate, 0.01f);
    if (d->fraction <= 0.01f) {
      // For a unit that may not move this packet has not written the offset, so it does not clear
      // it either.
      if (!no_move(u)) std::memset(u->posOffset, 0, sizeof u->posOffset);
      return 1;
    }
  }
  if (!no_move(u)) {
    const float r = u->radius * u->scale * 0.8f;
    // The sidestep is capped at 100 units: a scaled radius of 100 gives 80, one of 200 gives 160
    // and is cut to 100.
    const float reach = r < 100.0f ? r : 100.0f;
    const SgV3d a = turned(u, kBtlMotionDirA);
    u->posOffset[0] = a.x * reach * d->fraction;
    u->posOffset[1] = a.y * reach * d->fraction;
    u->posOffset[2] = a.z * reach * d->fraction;
  }
  ++d->count;
  return 0;
}

int32_t btlUnitUpdateRotatePacket(void* payload) {
  auto* r = static_cast<BtlRotatePayload*>(payload);
  BtlUnit* u = btl_unit_at(r->unit);
  if (!u) return 1;
  if (r->count == 0) {
    // The service gets r->point to fill, so it must run before the point is copied to faceTarget.
    if (r->options & kBtlRotateFaceOpponents) calls().opponents(r->unit, nullptr, nullptr, r->point);
    std::memcpy(u->faceTarget, r->point, sizeof u->faceTarget);
    u->turnWord = 0;
    u->stopDistance = 0.0f;
    // Replaces the unit's options, so turn() sees the turn-at-once bit of this packet and not one
    // left by an earlier move.
    u->moveOptions = static_cast<uint32_t>(r->options);
    u->motion |= kBtlMotionTurning;
    ++r->count;
    return 0;
  }
  // The mover clears the flag when the heading is reached; until then the packet just counts its
  // calls.
  if (!(u->motion & kBtlMotionTurning)) return 1;
  ++r->count;
  return 0;
}

int32_t btlUnitUpdateRotateTowardUnitPacket(void* payload) {
  auto* r = static_cast<BtlRotateTowardPayload*>(payload);
  BtlUnit* u = btl_unit_at(r->unit);
  BtlUnit* t = btl_unit_at(r->target);
  if (!u || !t) return 1;
  if (r->count == 0) {
    const bool grid = (r->options & kBtlRotateToGrid) != 0;
    // The immediate turn is done here without the mover. With the turning flag cleared, control
    // falls through to the end and the packet finishes in this same call.
    if (r->options & kBtlMoveTurnAtOnce) {
      float point[3] = {0.0f, 0.0f, 0.0f};
      if (grid)
        calls().grid_sphere_center(r->target, point);
      else
        std::memcpy(point, t->pos, sizeof point);
      const float dx = sub(point[0], u->pos[0]), dz = sub(point[2], u->pos[2]);
      // Equal positions give no direction to face, so the rotation is left as it is.
      if ((dx != 0.0f || dz != 0.0f) && !rot_locked(u)) {
        const SgV3d b = data_vec(kBtlMotionDirB);
        qzsg_SgtQuatRotate(quat_of(u), &b, yaw(dx, dz), 0);
        u->state |= kBtlUnitStateDirty;
      }
      u->motion &= static_cast<uint16_t>(~kBtlMotionTurning);
      calls().disable_look_at(r->unit);
    } else {
      if (grid) {
        u->faceTarget[0] = cell_centre(t->cellX);
        u->faceTarget[1] = t->pos[1];
        u->faceTarget[2] = cell_centre(t->cellZ);
      } else {
        std::memcpy(u->faceTarget, t->pos, sizeof u->faceTarget);
      }
      // The options are added to those already on the unit, whereas the plain rotate packet
      // replaces them.
      u->moveOptions |= static_cast<uint32_t>(r->options);
      u->motion |= kBtlMotionTurning;
    }
  }
  if (u->motion & kBtlMotionTurning) {
    ++r->count;
    return 0;
  }
  return 1;
}

QZ_HOSTFN(btlUnitUpdatePosRotColPacket, "ip");
QZ_HOSTFN(btlUnitUpdateMovePacket, "ip");
QZ_HOSTFN(btlUnitUpdateMoveToUnitPacket, "ip");
QZ_HOSTFN(btlUnitUpdateBackstepPacket, "ip");
QZ_HOSTFN(btlUnitUpdateRotatePacket, "ip");
QZ_HOSTFN(btlUnitUpdateRotateTowardUnitPacket, "ip");
QZ_HOSTFN(btlUnitUpdateArcMovePacket, "ip");
QZ_HOSTFN(btlUnitUpdateResNullifiedAnimPacket, "ip");
QZ_HOSTFN(btlUnitUpdateEnmDodgeAnimPacket, "ip");
