// The battle camera's shared geometry: look-at frames, the battle-area test, the shot and near-lens
// marking of units, pose copies and the action predicates the camera states ask. Console float
// rules throughout.
#include "Battle/btl_camera_geom.h"

#include "Battle/btl_unit_anim.h"

#include <cstring>

#include "Battle/btl_action.h"
#include "Battle/btl_effect_calls.h"
#include "Battle/btl_light.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/accessors.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_math.h"

namespace {

// Row strides in bytes of the guest tables; the addresses below are computed from them, so they
// must match the table layout.
constexpr uint32_t kSkillRowBytes = 28;
constexpr uint32_t kSemblanRowBytes = 88;
constexpr uint8_t kSkillFlag10 = 0x10, kSkillFlag20 = 0x20;
constexpr uint32_t kStatusBit80 = 0x80;
constexpr uint32_t kMaxTargets = 12;

BtlUnit* unit_at(GuestAddress u) { return u ? qz_guest_ptr<BtlUnit>(u) : nullptr; }

// The entries are positional and must keep the order of the struct's fields. The lambdas turn
// guest addresses into host pointers and pass zero on as null.
const BtlCameraGeomCalls kDefaultCalls = {
    btlUnitGetSphereWorldCenter,
    btlTargetPointLineDistance,
    datCalcIsFusionSpell,
    FUN_002fdfe0,
    btlActionAnyTargetRepelled,
    [](GuestAddress u) { return btlUnitGetAnimFrame(unit_at(u)); },
    [](GuestAddress u, int32_t id, float factor) { return btlUnitGetAnimFrameCount(unit_at(u), id, factor); },
    [](GuestAddress u) { return btlUnitGetCurrentAnimId(unit_at(u)); },
};
// Never null: btlCameraGeomUseCalls swaps a null argument for the defaults, so callers use it
// unchecked.
const BtlCameraGeomCalls* sCalls = &kDefaultCalls;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float fabs_(float f) { return f < 0.0f ? -f : f; }
const float* data_vec(GuestAddress a) { return static_cast<const float*>(qz_g2h(a)); }

BtlAction* action_of(const BtlCameraWork* c) { return btl_action_at(c->camParam); }
BtlUnit* unit_of(const BtlAction* a) { return a ? btl_unit_at(a->unit) : nullptr; }
uint32_t target_count(const BtlAction* a) {
  // The count is guest data: it never reaches past the twelve slots.
  return a->command.targetCount < kMaxTargets ? a->command.targetCount : kMaxTargets;
}

// The skill table row of a skill, or null while the table is not loaded.
const uint8_t* skill_row(uint16_t skill) {
  // The word holds the table's address and is read on each call, so a table loaded later is picked
  // up. Skill 39 lies 39 x 28 = 1092 bytes in.
  const GuestAddress table = qz_guest_read32(kBtlSkillPresentationWord);
  return table ? static_cast<const uint8_t*>(qz_g2h(table + kSkillRowBytes * skill)) : nullptr;
}
uint8_t skill_flags(uint16_t skill) {
  const uint8_t* row = skill_row(skill);
  // A missing row reads as no flags set.
  return row ? row[2] : 0;
}

// The actor's Semblan has bit 0 of its Semblan row's first byte.
bool semblan_row_bit(const BtlAction* a) {
  // The row is chosen by the charId of the actor's Semblan, not of the actor; a missing unit,
  // Semblan or table answers false.
  const BtlUnit* u = unit_of(a);
  const BtlUnit* s = u ? btl_unit_at(u->semblan) : nullptr;
  const GuestAddress table = qz_guest_read32(kDatSemblanFlagRowsWord);
  if (!s || !table) return false;
  return (*static_cast<const uint8_t*>(qz_g2h(table + kSemblanRowBytes * s->charId)) & 0x1) != 0;
}

void set_alpha(BtlUnit* u, uint8_t alpha) { u->fadeColor[3] = alpha; }

// Unlike mark_visible, this leaves the visible flag as it was and only undoes the hiding.
void show(BtlUnit* u, uint16_t mode) {
  btlUnitClearFlags(u, kBtlCamUnitHidden);
  if (!(mode & kBtlCamGeomKeepShownAlpha)) set_alpha(u, 255);
}
void mark_visible(BtlUnit* u, uint16_t mode) {
  btlUnitClearFlags(u, kBtlCamUnitHidden);
  btlUnitSetFlags(u, kBtlCamUnitVisible);
  if (!(mode & kBtlCamGeomKeepShownAlpha)) set_alpha(u, 255);
}

// Accepts the bounds in either order and includes both: 5 lies within 10 and 0. Segment ends come
// unsorted, so this is needed.
bool within(float v, float a, float b) { return a <= b ? (v >= a && v <= b) : (v >= b && v <= a); }

// The distance test of the shot marking: hides the unit when it stands within the radius of the
// segment (or always without points).
void distance_test(BtlUnit* u, const float* a, const float* b, bool points, float r, uint16_t mode) {
  // Stays 0 without points; the radius is then 0 too, and the test below passes on equality.
  float e = 0.0f;
  if (points) {
    float c[3] = {};
    sCalls->sphere_center(qz_h2g(u), c);
    const float p[2] = {c[0], c[2]};
    float f[2] = {};
    const float d = sCalls->point_line_distance(a, b, p, f);
    // The nearest point on the line must fall between the segment's ends in both x and z; units
    // beyond either end are left alone.
    if (!within(f[0], a[0], b[0]) || !within(f[1], a[1], b[1])) return;
    // Measured to the unit's edge: a centre 85 away with a scaled radius of 40 gives 45, which a
    // radius of 50 hides.
    e = sub(d, u->radius * u->scale);
  }
  // Equality must hide, or the case without points would hide no unit.
  if (!(r >= e)) return;
  btlUnitSetFlags(u, kBtlCamUnitHidden);
  if (!(mode & kBtlCamGeomKeepHiddenAlpha)) set_alpha(u, 0);
  if (mode & kBtlCamGeomHiddenLoseVisible) btlUnitClearFlags(u, kBtlCamUnitVisible);
}

bool is_target_of(const BtlAction* g, GuestAddress record) {
  for (uint32_t i = 0; i < target_count(g); ++i)
    if (g->command.targets[i] == record) return true;
  return false;
}

}  // namespace

// Keeps the pointer and not a copy, so the table passed in must outlive its use.
void btlCameraGeomUseCalls(const BtlCameraGeomCalls* calls) { sCalls = calls ? calls : &kDefaultCalls; }
const BtlCameraGeomCalls& btlCameraGeomDefaultCalls() { return kDefaultCalls; }

// Builds the axes by cross products: right is up x at, then up is at x right. With up (0,1,0) and
// a view along +z, right becomes (1,0,0) and up (0,1,0). The given up need not be at right angles
// to the view, but must not be parallel to it, or the cross product is zero.
void btlCameraBuildLookAtFrame(SgMatrix* m, const float* look, const float* eye, const float* up) {
  m->pos = {eye[0], eye[1], eye[2]};
  const SgV3d d = {sub(look[0], eye[0]), sub(look[1], eye[1]), sub(look[2], eye[2])};
  SgV3d at;
  qzsg_SgV3dNormalize(&at, &d);
  m->at = at;
  const SgV3d cross = {sub(up[1] * at.z, up[2] * at.y), sub(up[2] * at.x, up[0] * at.z),
                       sub(up[0] * at.y, up[1] * at.x)};
  SgV3d right;
  qzsg_SgV3dNormalize(&right, &cross);
  m->right = right;
  m->up = {sub(at.y * right.z, at.z * right.y), sub(at.z * right.x, at.x * right.z),
           sub(at.x * right.y, at.y * right.x)};
}

// Takes eye before look, while the frame builder takes look before eye. The matrix is cleared
// first because the builder fills only its position and three axes.
void btlCameraLookAtQuat(float* out, const float* eye, const float* look, const float* up) {
  SgMatrix m;
  std::memset(&m, 0, sizeof m);
  btlCameraBuildLookAtFrame(&m, look, eye, up);
  qzsg_SgtQuatConvertFromMatrix(reinterpret_cast<SgtQuat*>(out), &m);
}

// Returns 1 when x or z lies beyond the area limit; height is not tested. A null out asks the
// question only, and an out within the limit is not written.
int32_t btlCameraClampOffsetToLimit(const BtlCameraPose* pose, float* out) {
  // Both corrections start from the position as given, also when out is the pose's own.
  const float p[3] = {pose->pos[0], pose->pos[1], pose->pos[2]};
  SgV3d v = {};
  if (out) {
    qzsg_SgtQuatTransformVectors(&v, reinterpret_cast<const SgV3d*>(data_vec(kBtlCamAxisFront)), 1,
                                 reinterpret_cast<const SgtQuat*>(pose->rot));
  }
  int32_t result = 0;
  const auto correct = [&](float coordinate, float along) {
    result = 1;
    if (!out || along == 0.0f) return;
    // The step along the view that makes up the excess on this axis: 100 too far with a view
    // component of 0.5 gives 200 units. The zero check above guards this division.
    const float k = qzpc_ee_div(sub(fabs_(coordinate), kBtlCamAreaLimit), fabs_(along));
    out[0] = add(p[0], v.x * k);
    out[1] = add(p[1], v.y * k);
    out[2] = add(p[2], v.z * k);
  };
  if (fabs_(p[0]) > kBtlCamAreaLimit) correct(p[0], v.x);
  // Starts again from the original position, so when both axes are over, this result replaces the
  // x correction instead of adding to it.
  if (fabs_(p[2]) > kBtlCamAreaLimit) correct(p[2], v.z);
  return result;
}

// Walks the action list once and decides for each unit on the field whether it is shown, marked
// visible or put to the distance test. An encounter with the no-hiding flag leaves the units
// untouched.
void btlCameraSetupActionGeometry(int32_t action, int32_t point_a, int32_t point_b, float radius, int32_t mode_word) {
  BtlWork* w = btlWork();
  if (!w || (w->encounterFlags & kBtlCamNoUnitHiding)) return;
  const uint16_t mode = static_cast<uint16_t>(mode_word);
  const GuestAddress g_address = static_cast<GuestAddress>(action);
  const BtlAction* g = btl_action_at(g_address);
  // Both points are needed; if either is null, the radius passed in is dropped as well.
  const bool points = point_a && point_b;
  const float r = points ? radius : 0.0f;
  float a[2] = {}, b[2] = {};
  if (points) {
    const float* pa = data_vec(static_cast<GuestAddress>(point_a));
    const float* pb = data_vec(static_cast<GuestAddress>(point_b));
    // Only x and z are kept, since the test works on the ground.
    a[0] = pa[0], a[1] = pa[2], b[0] = pb[0], b[1] = pb[2];
  }
  const BtlUnit* g_unit = unit_of(g);
  for (GuestAddress cur = w->actionList; cur; cur = btl_action_at(cur)->next) {
    const BtlAction* x = btl_action_at(cur);
    BtlUnit* u = btl_unit_at(x->unit);
    if (!(x->flagsB & kBtlActBHasUnit) || !u || !(u->options & kBtlUnitOptOnField)) continue;
    // The first matching case wins, so the order matters: show-all overrides the rest, and the
    // hero is exempt even without an action. The actor, target and side cases need g, so they come
    // after the check for it.
    if (mode & kBtlCamGeomShowAll) {
      show(u, mode);
    } else if ((mode & kBtlCamGeomHero) && cur == w->heroAction) {
      mark_visible(u, mode);
    } else if (!g) {
      distance_test(u, a, b, points, r, mode);
    } else if ((mode & kBtlCamGeomActor) && cur == g_address) {
      mark_visible(u, mode);
    } else if ((mode & kBtlCamGeomTargets) && is_target_of(g, cur)) {
      // Targets are matched by action record address, the same kind of value the list walk holds
      // in cur.
      mark_visible(u, mode);
    } else if ((mode & kBtlCamGeomKeepSide) && g_unit && u->side == g_unit->side) {
      show(u, mode);
    } else {
      distance_test(u, a, b, points, r, mode);
    }
  }
}

// Sets or clears the near flag on each fielded unit of both sides, so a unit the lens has left
// loses it on the next call. Without a camera frame the flags stay as they are.
void btlCameraCheckUnitFade() {
  BtlWork* w = btlWork();
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!w || !camera || !camera->frame) return;
  const SgV3d p = qz_guest_ptr<SgFrame>(camera->frame)->modelling.pos;
  for (int side : {kBtlSideParty, kBtlSideEnemy}) {
    for (BtlUnit* u = btl_unit_at(w->unitLists[side].oldest); u; u = btl_unit_at(u->next)) {
      if (!(u->options & kBtlUnitOptOnField)) continue;
      float c[3] = {};
      sCalls->sphere_center(qz_h2g(u), c);
      const SgV3d d = {sub(p.x, c[0]), sub(p.y, c[1]), sub(p.z, c[2])};
      // A full 3D distance, unlike the ground distance of the shot marking. A radius of 40 at
      // scale 1.5 gives 60 plus the margin, and equality counts as near.
      if (qzsg_SgV3dLength(&d) <= add(u->radius * u->scale, kBtlCamNearMargin))
        btlUnitSetFlags(u, kBtlCamUnitNear);
      else
        btlUnitClearFlags(u, kBtlCamUnitNear);
    }
  }
}

// memmove allows out and in to be the same pose or to overlap.
void FUN_002a4470(BtlCameraPose* out, const BtlCameraPose* in) { std::memmove(out, in, sizeof *out); }
void FUN_002a44b0(BtlCameraPose* out, const BtlCameraPose* in) { std::memmove(out, in, sizeof *out); }
void FUN_002a44f0(BtlCameraPose* out, const BtlCameraPose* in) { std::memmove(out, in, sizeof *out); }
QZ_NATIVE(0x2A4470, FUN_002a4470, "vpp");
QZ_NATIVE(0x2A44B0, FUN_002a44b0, "vpp");
QZ_NATIVE(0x2A44F0, FUN_002a44f0, "vpp");

int32_t btlCameraActionIsItem(BtlCameraWork* camera) {
  const BtlAction* a = action_of(camera);
  return a && a->command.kind == kBtlCommandItem ? 1 : 0;
}

int32_t FUN_002a3550(BtlCameraWork* camera) {
  const BtlAction* a = action_of(camera);
  // Asks about chosenSkillId, whereas the skill-row predicates below use skillId.
  return a && sCalls->is_fusion_spell(a->command.chosenSkillId) ? 1 : 0;
}
QZ_NATIVE(0x2A3550, FUN_002a3550, "ip");

// Mend (these three): without an action, or before the skill table is loaded, they answer 0
// instead of reading through a null record.
int32_t FUN_002a3820(BtlCameraWork* camera) {
  const BtlAction* a = action_of(camera);
  const uint8_t* row = a ? skill_row(a->command.skillId) : nullptr;
  if (!row) return 0;
  uint16_t word;
  // Copied out so the read needs no alignment. A word of 0x4000 answers 1; the swing over the
  // group uses this to pick its descending start.
  std::memcpy(&word, row + 2, 2);
  return (word >> 14) & 1;
}
QZ_NATIVE(0x2A3820, FUN_002a3820, "ip");

int32_t FUN_002a3380(BtlCameraWork* camera) {
  const BtlAction* a = action_of(camera);
  // A set Semblan row bit decides the answer before the skill's flags are looked at.
  if (!a || semblan_row_bit(a)) return 0;
  return (skill_flags(a->command.skillId) & kSkillFlag10) ? 0 : 1;
}
QZ_NATIVE(0x2A3380, FUN_002a3380, "ip");

int32_t FUN_002a3420(BtlCameraWork* camera) {
  const BtlWork* w = btlWork();
  // A boss encounter answers 1 before the action is fetched, so even a camera without an action
  // gets 1 there.
  if (w && (w->flags & kBtlCamBossEncounter)) return 1;
  const BtlAction* a = action_of(camera);
  if (!a) return 0;
  const uint8_t flags = skill_flags(a->command.skillId);
  // Flag 0x10 outweighs 0x20: flags of 0x30 answer 0, and 0x20 alone answers 1 if the Semblan bit
  // is clear.
  if (semblan_row_bit(a) || (flags & kSkillFlag10)) return 0;
  return (flags & kSkillFlag20) ? 1 : 0;
}
QZ_NATIVE(0x2A3420, FUN_002a3420, "ip");

int32_t btlCameraAnyTargetIsDead(BtlCameraWork* camera) {
  const BtlAction* a = action_of(camera);
  if (!a) return 0;
  for (uint32_t i = 0; i < target_count(a); ++i) {
    const BtlUnit* u = unit_of(btl_action_at(a->command.targets[i]));
    // Targets without a unit or without its data record are passed over, and the first dead one
    // ends the search.
    if (u && u->datUnit && datCalcIsDead(u->datUnit, 0)) return 1;
  }
  return 0;
}

int32_t FUN_002a32f0(GuestAddress camera) {
  const BtlAction* a = camera ? action_of(qz_guest_ptr<BtlCameraWork>(camera)) : nullptr;
  if (!a) return 0;
  // Three causes, tried in this order: the boss shot rule, status bit 0x80 on the actor, then a
  // repelled target. Any one is enough, and later ones are not asked.
  if (sCalls->boss_shot_rule(camera)) return 1;
  const BtlUnit* u = unit_of(a);
  if (u && u->datUnit && datCalcChkBadStatus(qz_guest_ptr<DatUnit>(u->datUnit), kStatusBit80)) return 1;
  return sCalls->any_target_repelled(qz_guest_ptr<BtlCameraWork>(camera)->camParam) ? 1 : 0;
}
QZ_NATIVE(0x2A32F0, FUN_002a32f0, "ii");

int32_t btlCameraUnitAnimFinished(BtlCameraWork*, BtlUnit* unit) {
  // A unit that is missing, has zero base alpha or has no model counts as not finished, and its
  // animation is not queried.
  if (!unit || unit->baseColor[3] == 0 || !(unit->state & kBtlUnitStateModel)) return 0;
  const GuestAddress u = qz_h2g(unit);
  // The count is that of the animation now playing, taken at factor 1; reaching it is enough, so
  // frame 30 of 30 answers 1.
  return sCalls->anim_frame(u) >= sCalls->anim_frame_count(u, sCalls->current_anim(u), 1.0f) ? 1 : 0;
}
