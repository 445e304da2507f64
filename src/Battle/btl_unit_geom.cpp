// Battle unit geometry: sphere and grid centres, geometry blocks, side bounds, the opposing-side
// framing, the attack reach, the Semblan placement and alpha, and the placement category.
#include "Battle/btl_unit_geom.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_light.h"
#include "Battle/btl_table.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_lookat.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Graphics/Model/mdl_control.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"

namespace {

constexpr int32_t kAnimDown = 9;
constexpr uint32_t kGeometryDown = 10;  // the second geometry block of a row
constexpr uint32_t kSkillRowBytes = 28;
constexpr uint16_t kSkillCount = 464;
constexpr uint8_t kSidesCount = 4;
constexpr uint32_t kModeGrid = 0x1;

BtlUnitGeomCalls default_calls() {
  BtlUnitGeomCalls c{};
  c.face = btlTargetBlendVectors;
  c.boss_geometry = func_002fc410;
  c.boss_reach = func_002fc5d0;
  c.boss_placement = func_002f8ea0;
  c.held_weapon_type = datCalcGetHeldWeaponType;
  c.helper_position = mdlGetHelperPosition;
  c.skill_is_physical = btlSkillIsPhysical;
  c.skill_attribute = datCalcGetSkillAttribute;
  c.disable_look_at = btlUnitDisableLookAt;
  return c;
}
// All the functions here reach other modules through this one table, created on first use and
// replaced as a whole by btlUnitGeomUseCalls.
BtlUnitGeomCalls& calls() {
  static BtlUnitGeomCalls c = default_calls();
  return c;
}

// Sums and differences of coordinates go through the EE helpers to keep the console's float
// results. Plain operators in their place could shift positions slightly.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float max_of(float a, float b) { return a < b ? b : a; }

BtlUnit* unit_at(GuestAddress a) { return btl_unit_at(a); }
DatUnit* dat_of(const BtlUnit* u) { return u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
int16_t read_i16(GuestAddress a) {
  int16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}
// A record's position is three floats that start four bytes in, after its first word.
const float* record_pos(GuestAddress record) { return static_cast<const float*>(qz_g2h(record + 4)); }

// World coordinate of a cell index.
float cell_world(int16_t cell) { return static_cast<float>(cell * 25 - 1750); }

GuestAddress semblan_row(uint16_t id) { return qz_guest_read32(kDatSemblanFlagRowsWord) + kBtlSemblanModelRowBytes * id; }

// v x scale, turned by q, added to base.
void place(const float* base, const float* q, const float* v, float scale, float* out) {
  // The order matters: the offset is scaled in model space, then turned, and only then moved to
  // the base. The quaternion is copied because callers pass it as a plain float array.
  const SgV3d s = {v[0] * scale, v[1] * scale, v[2] * scale};
  SgtQuat quat;
  std::memcpy(&quat, q, sizeof quat);
  SgV3d r;
  qzsg_SgtQuatTransformVectors(&r, &s, 1, &quat);
  out[0] = add(base[0], r.x);
  out[1] = add(base[1], r.y);
  out[2] = add(base[2], r.z);
}
// A geometry or offset block begins with three 16-bit values, x, y and z, in unscaled model units.
void block_offset(GuestAddress block, float* v) {
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(read_i16(block + 2 * i));
}

void cell_centre(const BtlUnit* u, float* out) {
  // Cell 70 lies at coordinate 0 and cell 72 at 50. The height is not part of the grid and comes
  // from the unit's real position.
  out[0] = cell_world(u->cellX);
  out[1] = u->pos[1];
  out[2] = cell_world(u->cellZ);
}
void facing(float* q, const float* from, const float* to) { calls().face(q, from, to); }

void sphere_centre(const BtlUnit* u, float* out) { place(u->pos, u->rot, u->sphereOffset, u->scale, out); }

// Sphere centre raised by height x scale x factor.
void raised_centre(GuestAddress unit, float factor, float* out) {
  // The lift starts from the sphere centre and not from the feet: a height of 200 at scale 1 with
  // factor 0.25 raises the point by 50.
  const BtlUnit* u = unit_at(unit);
  sphere_centre(u, out);
  out[1] = add(out[1], u->height * u->scale * factor);
}

// A unit's centre as the group bounds take it.
void bounds_point(const BtlUnit* u, int32_t mode, float* p) {
  // In grid mode the unit counts as standing in the middle of its cell, and its sphere offset adds
  // only height. Otherwise the full offset is used, turned with the unit.
  if (mode & kModeGrid) {
    p[0] = cell_world(u->cellX);
    p[1] = add(u->pos[1], u->sphereOffset[1] * u->scale);
    p[2] = cell_world(u->cellZ);
  } else {
    sphere_centre(u, p);
  }
}
// A unit must be on the field and have none of the excluded option bits. An exclude value of 0
// shuts nobody out.
bool counted(const BtlUnit* u, int32_t exclude) {
  return (u->options & kBtlUnitOptOnField) && !(u->options & static_cast<uint32_t>(exclude));
}
template <class F>
void each_counted(int32_t sideMask, int32_t exclude, F&& f) {
  // Without battle work nothing is visited. Bit s of the mask selects side s, and each list is
  // walked from its newest unit through prev, so the callback must not relink units while it runs.
  BtlWork* w = btlWork();
  if (!w) return;
  for (uint8_t s = 0; s < kSidesCount; ++s) {
    if (!(sideMask & (1 << s))) continue;
    for (BtlUnit* u = unit_at(w->unitLists[s].newest); u; u = unit_at(u->prev))
      if (counted(u, exclude)) f(u);
  }
}

float horizontal_distance(const float* a, const float* b) {
  // The height difference is set to 0, so units at different heights but the same spot have
  // distance 0.
  const SgV3d d = {sub(a[0], b[0]), 0.0f, sub(a[2], b[2])};
  return qzsg_SgV3dLength(&d);
}

}  // namespace

BtlUnitGeomCalls btlUnitGeomDefaultCalls() { return default_calls(); }
void btlUnitGeomUseCalls(const BtlUnitGeomCalls* c) { calls() = c ? *c : default_calls(); }

// ---- Centres ----

void btlUnitGetSphereWorldCenter(GuestAddress unit, float* out) { sphere_centre(unit_at(unit), out); }

void btlUnitGetGridSphereCenter(GuestAddress unit, float* out) {
  const BtlUnit* u = unit_at(unit);
  float k[3];
  cell_centre(u, k);
  place(k, u->rot, u->sphereOffset, u->scale, out);
}

// Gives the place the sphere centre would have if the unit faced the record. The unit itself is
// not turned.
void btlUnitGetSphereCenterTowardTarget(GuestAddress unit, GuestAddress record, float* out) {
  const BtlUnit* u = unit_at(unit);
  float q[4];
  facing(q, u->pos, record_pos(record));
  place(u->pos, q, u->sphereOffset, u->scale, out);
}

void btlUnitGetGridSphereCenterTowardTarget(GuestAddress unit, GuestAddress other, float* out) {
  const BtlUnit* u = unit_at(unit);
  float k[3], q[4];
  cell_centre(u, k);
  // The direction is taken between the real positions, although the offset is then applied from
  // the cell centre.
  facing(q, u->pos, unit_at(other)->pos);
  place(k, q, u->sphereOffset, u->scale, out);
}

// Animation 9 selects the second block, 10 bytes further on, for party and enemy rows, while a
// Semblan has the same block for every animation. A boss answer other than 0 replaces the enemy
// row altogether. Zero means no geometry, and btlUnitAnimate then keeps its old values.
GuestAddress btlUnitGetActorGeometry(BtlUnit* u, int32_t anim) {
  const uint32_t down = anim == kAnimDown ? kGeometryDown : 0;
  switch (u->side) {
    case kBtlSideSemblan:
      return semblan_row(u->charId) + kBtlSemblanRowGeometry;
    case kBtlSideEnemy:
      if (const GuestAddress boss = calls().boss_geometry(u)) return boss;
      return qz_guest_read32(kBtlEnemyModelTableWord) + kBtlEnemyModelRowBytes * u->charId + down;
    case kBtlSideParty:
      if (u->charId == 1) {
        const auto type = static_cast<uint32_t>(calls().held_weapon_type(dat_of(u)));
        return qz_guest_read32(kBtlHeroActorTableWord) + kBtlHeroActorRowBytes * type + down;
      }
      return qz_guest_read32(kBtlMemberActorTableWord) + kBtlMemberActorRowBytes * u->charId + down;
    default:
      return 0;
  }
}

void btlUnitGetAnimBoundsWorldCenter(GuestAddress unit, float* out) {
  BtlUnit* u = unit_at(unit);
  // Asking for animation 0 gives the ordinary block even while the unit is down, unlike the sphere
  // centre, which uses the values copied when the last animation started.
  btlUnitModelOffsetToWorld(unit, btlUnitGetActorGeometry(u, 0), out);
}

void btlUnitModelOffsetToWorld(GuestAddress unit, GuestAddress block, float* out) {
  const BtlUnit* u = unit_at(unit);
  float v[3];
  block_offset(block, v);
  place(u->pos, u->rot, v, u->scale, out);
}

void func_00280390(GuestAddress unit, GuestAddress record, float* out) {
  BtlUnit* u = unit_at(unit);
  float v[3], q[4];
  // The block of animation 9 is used whatever the unit is playing, so the point can be had before
  // the unit goes down.
  block_offset(btlUnitGetActorGeometry(u, kAnimDown), v);
  facing(q, u->pos, record_pos(record));
  place(u->pos, q, v, u->scale, out);
}
QZ_NATIVE(0x280390, func_00280390, "viip");

void btlUnitGetModelCenterWorld(GuestAddress unit, float* out) {
  const BtlUnit* u = unit_at(unit);
  float p[3];
  // The helper writes to a local point, so a failed lookup leaves the output untouched until the
  // sphere centre replaces it as the fallback.
  if ((u->state & kBtlUnitStateModel) && u->model && calls().helper_position(u->model, 0, p)) {
    std::memcpy(out, p, sizeof p);
    return;
  }
  sphere_centre(u, out);
}

void btlUnitGetHudAnchor(GuestAddress unit, float* out) { raised_centre(unit, 0.1f, out); }
void btlUnitGetStatusMarkerPoint(GuestAddress unit, float* out) { raised_centre(unit, 0.25f, out); }

void btlUnitFaceTarget(GuestAddress unit, const float* point) {
  float q[4];
  facing(q, unit_at(unit)->pos, point);
  btlUnitSetRot(unit, q);  // left alone while the rotation is locked
  // Looking at a target is switched off even if the locked rotation kept the unit from turning.
  calls().disable_look_at(unit);
}

// ---- Bounds and framing ----

float btlUnitGetGroupBounds(int32_t sideMask, int32_t exclude, float* centre, float* highest, float* lowest,
                            int32_t mode) {
  float sum[3];
  std::memcpy(sum, qz_g2h(kBtlZeroVector), sizeof sum);
  // Both limits follow the top edge of the units, the centre plus half the height: a centre at 100
  // with height 80 gives 140. The lowest value is therefore the lowest top edge. The highest
  // starts from 0 and cannot come out negative.
  float top = 0.0f, bottom = 100000000.0f;
  int32_t count = 0;
  const BtlUnit* only = nullptr;
  float first[3] = {};
  each_counted(sideMask, exclude, [&](const BtlUnit* u) {
    float p[3];
    bounds_point(u, mode, p);
    for (int i = 0; i < 3; ++i) sum[i] = add(sum[i], p[i]);
    const float t = add(p[1], u->height * u->scale * 0.5f);
    top = max_of(top, t);
    if (t < bottom) bottom = t;
    if (count++ == 0) {
      only = u;
      std::memcpy(first, p, sizeof p);
    }
  });
  // With nobody counted the outputs are not written, so callers must fill them beforehand, as
  // btlUnit0027f7c0 does with its point at the origin.
  if (count == 0) return 0.0f;
  float c[3];
  float radius = 0.0f;
  if (count == 1) {
    std::memcpy(c, first, sizeof c);
    // For a single unit the larger of its radius and half its height is taken, so a tall, thin
    // unit still fits. With several units the height plays no part in the radius.
    radius = max_of(only->radius * only->scale, only->height * only->scale * 0.5f);
  } else {
    const float inv = qzpc_ee_div(1.0f, static_cast<float>(count));
    for (int i = 0; i < 3; ++i) c[i] = sum[i] * inv;
    // A second pass is needed because the centre is known only after the first. Two units at x 0
    // and 100 with radius 20 give a centre of 50 and a radius of 70.
    each_counted(sideMask, exclude, [&](const BtlUnit* u) {
      float p[3];
      bounds_point(u, mode, p);
      radius = max_of(radius, add(horizontal_distance(p, c), u->radius * u->scale));
    });
  }
  if (centre) std::memcpy(centre, c, sizeof c);
  if (highest) *highest = top;
  if (lowest) *lowest = bottom;
  return radius;
}

void btlUnit0027f7c0(GuestAddress unit, float* cellOut, float* facingOut, float* opponentOut) {
  const BtlUnit* u = unit_at(unit);
  float k[3];
  cell_centre(u, k);
  if (cellOut) std::memcpy(cellOut, k, sizeof k);
  // The search for the opponent is skipped when the caller wants only the cell centre.
  if (!facingOut && !opponentOut) return;
  float o[3] = {0.0f, 0.0f, 0.0f};
  if (u->side == kBtlSideEnemy) {
    // An answer of 1 means that the boss code has filled the point. Any other answer falls back to
    // the unit of the hero's action.
    if (calls().boss_placement(const_cast<BtlUnit*>(u), o) != 1) {
      // Mend: without a hero's action (or its unit) the point stays at the origin instead of
      // reading a unit at guest address 0.
      const BtlWork* w = btlWork();
      const BtlAction* hero = w ? btl_action_at(w->heroAction) : nullptr;
      if (hero && hero->unit) btlUnitGetGridSphereCenter(hero->unit, o);
    }
  } else if (u->side == kBtlSideParty) {
    // The party looks at the middle of the living enemies on the grid, and the radius is not
    // needed. If none are counted the point stays at the origin.
    btlUnitGetGroupBounds(1 << kBtlSideEnemy, kBtlUnitOptDead, o, nullptr, nullptr, kModeGrid);
  }
  if (opponentOut) std::memcpy(opponentOut, o, sizeof o);
  if (facingOut) facing(facingOut, k, o);
}
QZ_NATIVE(0x27F7C0, btlUnit0027f7c0, "vippp");

// ---- Reach and Semblan placement ----

float btlUnitGetAnimReach(GuestAddress unit, GuestAddress target, int32_t anim) {
  BtlUnit* u = unit_at(unit);
  BtlUnit* t = unit_at(target);
  const auto index = static_cast<uint32_t>(btlUnitGetAnimIndex(u, anim));
  if (index >= u->animCount) return 0.0f;
  BtlAnimEntry e;
  std::memcpy(&e, qz_g2h(u->animTable + sizeof(BtlAnimEntry) * index), sizeof e);
  // A negative boss answer means no override, and the target's scaled radius is used; 0 is a valid
  // reach. An entry reach of 100 at scale 1.5, a target radius of 40 and a forward offset of 10
  // give 150 + 40 + 15 = 205.
  float r = calls().boss_reach(u, t, anim);
  if (r < 0.0f) r = t->radius * t->scale;
  return add(add(static_cast<float>(e.reach) * u->scale, r), u->sphereOffset[2] * u->scale);
}

void btlUnitComputePlacement(GuestAddress semblan, GuestAddress owner, GuestAddress target, int32_t anim,
                             float* position, float* rotation, int32_t mode) {
  const BtlUnit* s = unit_at(semblan);
  const BtlUnit* o = unit_at(owner);
  const GuestAddress row = semblan_row(s->charId);
  // Only the low eight bits of the mode count, so 258 is treated as 2.
  const auto m = static_cast<uint8_t>(mode);
  if (m == 2) {
    float t[3];
    // The owner is passed where a record is expected, so its position must also lie four bytes
    // into the unit.
    btlUnitGetSphereCenterTowardTarget(target, owner, t);
    const float reach = add(btlUnitGetAnimReach(semblan, target, anim), 50.0f);
    float q[4];
    facing(q, o->pos, t);
    SgtQuat quat;
    std::memcpy(&quat, q, sizeof quat);
    // The sideways shift is the first value of the offset block that mode 0 uses, scaled by the
    // Semblan and not by the owner.
    const float side = static_cast<float>(read_i16(row + kBtlSemblanRowOffsets)) * s->scale;
    SgV3d a, b;
    qzsg_SgtQuatTransformVectors(&a, qz_guest_ptr<SgV3d>(kBtlUnitDirD), 1, &quat);
    qzsg_SgtQuatTransformVectors(&b, qz_guest_ptr<SgV3d>(kBtlUnitDirA), 1, &quat);
    a = {a.x * reach, a.y * reach, a.z * reach};
    b = {b.x * side, b.y * side, b.z * side};
    // The point is the target's centre moved by the reach along one direction and by the shift
    // along the other, with the height set to 0. It is worked out even without a position output,
    // because the rotation is measured from it.
    const float p[3] = {add(t[0], add(a.x, b.x)), 0.0f, add(t[2], add(a.z, b.z))};
    if (position) std::memcpy(position, p, sizeof p);
    if (rotation) facing(rotation, p, t);
    return;
  }
  if (rotation) std::memcpy(rotation, o->rot, sizeof o->rot);
  if (!position) return;
  float foot[3];
  sphere_centre(o, foot);
  // Half the owner's height below its sphere centre is taken as the foot, so the offsets of these
  // modes count from there.
  foot[1] = sub(foot[1], o->height * o->scale * 0.5f);
  float v[3];
  // Each mode has a block of three 16-bit values, six bytes apart, so mode 1 starts at byte 6. The
  // offset turns with the owner but scales with the Semblan.
  block_offset(row + kBtlSemblanRowOffsets + 6u * m, v);
  place(foot, o->rot, v, s->scale, position);
}

uint32_t btlUnitGetSemblanAlphaColor(GuestAddress unit) {
  const BtlUnit* u = unit_at(unit);
  if (u->side != kBtlSideSemblan || u->charId == kBtlSemblanOpaqueId) return 0xFFFFFFFFu;
  const uint8_t alpha = *qz_guest_ptr<uint8_t>(semblan_row(u->charId) + kBtlSemblanRowAlpha);
  // An alpha of 0x80 gives 0x80FFFFFF. The widening to 32 bits comes before the shift, since a
  // byte would be promoted to a signed int and its top bit would land in the sign.
  return (uint32_t{alpha} << 24) | 0x00FFFFFFu;
}

int32_t btlCommandGetPlacementCategory(GuestAddress, GuestAddress caster, int32_t skill, int32_t flag) {
  // Compared as an unsigned 16-bit id: -1 (0xFFFF) and every other out-of-table id give 1.
  const auto id = static_cast<uint16_t>(skill);
  if (id >= kSkillCount) return 1;
  if (!calls().skill_is_physical(id)) {
    // The caster is looked up only for skills that are not physical, so it must be a real unit in
    // that case. Attributes 16 and 17 share category 1 with the out-of-table ids.
    const int32_t attribute = calls().skill_attribute(dat_of(unit_at(caster)), id);
    return attribute == 16 || attribute == 17 ? 1 : 3;
  }
  const GuestAddress row = qz_guest_read32(kBtlSkillPresentationWord) + kSkillRowBytes * id;
  // This bit is tested before the flag and so gives 0 whatever the flag is. The byte is the upper
  // half of the 16-bit word read below, whose lowest bit then separates category 1 from 2.
  if (*qz_guest_ptr<uint8_t>(row + 3) & 0x02) return 0;
  if (flag == 0) return 1;
  uint16_t bits;
  std::memcpy(&bits, qz_g2h(row + 2), 2);
  return 1 + (bits & 0x1);
}
