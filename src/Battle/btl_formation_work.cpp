// Formation works: the per-frame placement of a played part's effect trees on their units
// (attachment kinds, height classes, direction modes, camera pulls), each tree's rotation, and the
// drawing of a work.
#include <cstring>

#include "Battle/btl_formation.h"
#include "Battle/btl_unit.h"
#include "Graphics/Effect/eff_misc.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg_math.h"

namespace {

// Console data of the camera module: the forward and up axes.
constexpr GuestAddress kAxisFront = 0x697890, kAxisUp = 0x697880;
constexpr float sBtlAttachmentHeightScales[4] = {-1.0f, 0.0f, 1.0f, 1.5f};
constexpr float sBtlAttachmentYawAngles[12] = {0, 45, 90, 135, 180, -135, -90, -45, 0, 0, 0, 0};

const BtlFormationCalls& calls() { return btl_formation_calls(); }

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

SgV3d data_vec(GuestAddress a) {
  SgV3d v;
  std::memcpy(&v, qz_g2h(a), sizeof v);
  return v;
}

BtlFormationWork* work_at(GuestAddress a) { return a ? qz_guest_ptr<BtlFormationWork>(a) : nullptr; }

bool has_model(const BtlUnit* u) { return (u->state & kBtlUnitStateModel) && u->model; }

// The model of attachment slot i of the unit's model (the unit's own when the slot is empty).
GuestAddress slot_model(const BtlUnit* u, int slot) {
  const GuestAddress m = qz_guest_read32(u->model + 952 + 12 * slot);
  return m ? m : u->model;
}

// snapPos + (snapOffset x snapScale turned by snapRot).
void snapshot_centre(const BtlFormationWork* w, float* out) {
  const SgV3d o{w->snapOffset[0] * w->snapScale, w->snapOffset[1] * w->snapScale, w->snapOffset[2] * w->snapScale};
  SgV3d t{};
  qzsg_SgtQuatTransformVectors(&t, &o, 1, reinterpret_cast<const SgtQuat*>(w->snapRot));
  out[0] = add(w->snapPos[0], t.x);
  out[1] = add(w->snapPos[1], t.y);
  out[2] = add(w->snapPos[2], t.z);
}

void zero4(float* out) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

// Kind 0: the unit's sphere with the attachment rule.
void func_002b99d0(BtlFormationWork* w, BtlUnit* u, const BtlFormationAttach* a, float* out) {
  const float d = a->attachValue ? static_cast<float>(a->attachValue) : w->snapRadius * u->scale;
  const float h = w->snapHeight * u->scale * 0.5f;
  float b[3];
  snapshot_centre(w, b);
  btlFormationVuTransform(d, h, b, w->snapRot, a, out);
}

// Kinds 1, 7 (the unit's model), 8, 10 (slot 1) and 9, 11 (slot 0): a helper point of the model.
void helper_point(BtlFormationWork* w, BtlUnit* u, const BtlFormationAttach* a, float* out, int slot) {
  zero4(out);
  if (!has_model(u)) {
    calls().sphere_center(qz_h2g(u), out);
    return;
  }
  GuestAddress m = u->model;
  if (slot >= 0) {
    m = slot_model(u, slot);
    calls().model_refresh(m);
  }
  if (!calls().helper_position(m, a->attachValue, out)) {
    snapshot_centre(w, out);
    out[3] = 0.0f;
  }
}

// Kinds 2, 3 and 4: the centre of a side (or both) with the attachment rule.
void side_centre(BtlUnit* u, const BtlFormationAttach* a, float* out, int kind) {
  const bool party = u->side == kBtlSideParty;
  const int32_t mask = kind == 2 ? (party ? 0x1 : 0x2) : kind == 3 ? (party ? 0x2 : 0x1) : 0x3;
  float centre[3] = {0, 0, 0}, top = 0.0f;
  const float r = calls().group_bounds(mask, 0, centre, &top, nullptr, 0);
  const float d = a->attachValue ? static_cast<float>(a->attachValue) : r;
  const float identity[4] = {0, 0, 0, 1};
  btlFormationVuTransform(d, top * 0.5f, centre, identity, a, out);
}

// The kind table's functions (console data at kBtlFormationAttachTable binds them by kind).
void position_of(BtlFormationWork* w, BtlUnit* u, const BtlFormationAttach* a, float* out) {
  zero4(out);
  switch (a->attachKind) {
    case 0: func_002b99d0(w, u, a, out); break;
    case 1:
    case 7: helper_point(w, u, a, out, -1); break;
    case 2:
    case 3:
    case 4: side_centre(u, a, out, a->attachKind); break;
    case 8:
    case 10: helper_point(w, u, a, out, 1); break;
    case 9:
    case 11: helper_point(w, u, a, out, 0); break;
    // Choice: kinds 5 and 6 (no function in the table) and kinds beyond 12 place at the origin,
    // as kind 12.
    default: break;
  }
}

float size_scale(const BtlUnit* u) {
  const float r = u->radius * u->scale;
  const float h = u->height * u->scale * 0.5f;
  float s = add(r, h) * 0.5f * 0.0125f;
  if (s < 0.8f) s = 0.8f;
  if (s > 2.5f) s = 2.5f;
  return s;
}

void quat_from_vf10(float* out) { std::memcpy(out, qzpc_vu0.vf[10], 16); }

// The quaternion of a helper point's world matrix; the identity when the helper is not found.
void helper_rotation(GuestAddress model, uint16_t helper, float* out) {
  SgMatrix m{};
  if (!calls().helper_matrix(model, helper, &m)) {
    effectVuStore0(out);
    return;
  }
  float rows[16];
  std::memcpy(rows, &m, sizeof rows);
  for (int r = 0; r < 3; ++r) rows[4 * r + 3] = 0.0f;
  effMiscMatrixToQuatVU(rows);
  quat_from_vf10(out);
}

}  // namespace

void effectVuStore0(float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
}

void btlFormationClearAttachVector(GuestAddress, GuestAddress, GuestAddress, float* out) { zero4(out); }

void btlFormationVuTransform(float d, float h, const float* b, const float* quat, const BtlFormationAttach* a,
                             float* out) {
  const uint8_t c = a->heightClass, m = a->directionMode;
  const uint16_t u = a->attachValue;
  float y;
  if (c == 4) {
    y = (m == 8 && u != 0) ? d : 2.0f;
  } else {
    // Choice: a height class beyond 4 takes no height factor.
    y = c < 4 ? add(b[1], sBtlAttachmentHeightScales[c] * h) : b[1];
    if (m == 8 && u != 0) y = add(y, d);
  }
  out[3] = 0.0f;
  if (m < 8 || m == 11) {
    SgtQuat q;
    std::memcpy(&q, quat, sizeof q);
    const SgV3d up = data_vec(kAxisUp), front = data_vec(kAxisFront);
    qzsg_SgtQuatRotate(&q, &up, sBtlAttachmentYawAngles[m], CombinePostConcat);
    SgV3d f{};
    qzsg_SgtQuatTransformVectors(&f, &front, 1, &q);
    out[0] = add(b[0], f.x * d);
    out[1] = add(y, f.y * d);
    out[2] = add(b[2], f.z * d);
    return;
  }
  if (m == 9 || m == 10) {
    float e[4] = {0, 0, 0, 0};
    calls().camera_position(e);
    const float p[3] = {b[0], m == 9 ? b[1] : y, b[2]};
    float w[3] = {sub(p[0], e[0]), m == 10 ? 0.0f : sub(p[1], e[1]), sub(p[2], e[2])};
    const float len2 = add(add(w[0] * w[0], w[1] * w[1]), w[2] * w[2]);
    // A zero vector stays zero: 0 times the clamped reciprocal root is 0.
    const float k = qzpc_ee_rsqrt(1.0f, len2);
    const float pull = d > h ? d : h;
    for (int i = 0; i < 3; ++i) out[i] = sub(p[i], (w[i] * k) * pull);
    return;
  }
  // Mode 8, and (a choice) modes beyond 11: no horizontal offset.
  out[0] = b[0];
  out[1] = y;
  out[2] = b[2];
}

int32_t func_002ba0f0(GuestAddress work, GuestAddress unit, const BtlFormationAttach* a, float* out) {
  const BtlFormationWork* w = work_at(work);
  const BtlUnit* u = btl_unit_at(unit);
  if (!w || !u) return 0;
  switch (a->attachKind) {
    case 0: {
      const SgV3d front = data_vec(kAxisFront);
      SgV3d f{};
      qzsg_SgtQuatTransformVectors(&f, &front, 1, reinterpret_cast<const SgtQuat*>(w->snapRot));
      if (f.x == 0.0f && f.z == 0.0f) {
        effectVuStore0(out);
        return 1;
      }
      effMiscEulerToQuatVU(0.0f, func_0052ea18(f.x, f.z), 0.0f);
      quat_from_vf10(out);
      return 1;
    }
    case 1:
      if (has_model(u))
        helper_rotation(u->model, a->attachValue, out);
      else
        effectVuStore0(out);
      return 1;
    case 8:
    case 9: {
      if (!has_model(u)) {
        effectVuStore0(out);
        return 1;
      }
      const GuestAddress m = qz_guest_read32(u->model + 952 + 12 * (a->attachKind == 8 ? 1 : 0));
      // Choice: with the slot empty no rotation is produced; the tree keeps the one it has.
      if (!m) return 0;
      helper_rotation(m, a->attachValue, out);
      return 1;
    }
    case 5:
    case 6: return 0;
    default:
      // Choice: kinds beyond 12 turn as kind 12 (the identity).
      effectVuStore0(out);
      return 1;
  }
}

int32_t func_002ba3a0(GuestAddress work) {
  BtlFormationWork* w = work_at(work);
  if (!w) return 0;
  if (w->workFlags & kBtlWorkFrozen) return 1;
  if ((w->color >> 24) == 0) return 0;
  BtlUnit* u = btl_unit_at(w->unitA);
  BtlUnit* v = btl_unit_at(w->unitB);
  const auto* set = qz_guest_ptr<BtlFormationSet>(w->set);
  auto* part = qz_guest_ptr<BtlFormationPart>(w->part);
  if (!u) return 0;  // Mend: a work without its first unit has nothing to follow.

  const bool refresh = w->frame == 0 || (w->workFlags & kBtlWorkRefreshEveryFrame) ||
                       ((w->workFlags & kBtlWorkRefreshAtSwitch) &&
                        static_cast<uint32_t>(w->frame) == set->parts[1].switchFrame);
  if (refresh) {
    if (const GuestAddress row = calls().boss_geometry(u)) {
      const auto* r = qz_guest_ptr<uint8_t>(row);
      int16_t o[3];
      uint16_t hr[2];
      std::memcpy(o, r, 6);
      std::memcpy(hr, r + 6, 4);
      for (int i = 0; i < 3; ++i) w->snapOffset[i] = static_cast<float>(o[i]);
      w->snapHeight = static_cast<float>(hr[0]);
      w->snapRadius = static_cast<float>(hr[1]);
    } else {
      std::memcpy(w->snapOffset, u->sphereOffset, 12);
      w->snapHeight = u->height;
      w->snapRadius = u->radius;
    }
    std::memcpy(w->snapPos, u->pos, 12);
    w->snapScale = u->scale;
    if (!v || v == u || (u->side == kBtlSideEnemy && v->side == kBtlSideEnemy)) {
      std::memcpy(w->snapRot, u->rot, 16);
    } else {
      float a[3], b[3];
      calls().sphere_center(w->unitA, a);
      calls().sphere_center(w->unitB, b);
      calls().face(w->snapRot, a, b);
    }
  }

  calls().select_pair(w->unitA, w->unitB);

  const int n = part->nodeCount < w->treeCount ? part->nodeCount : w->treeCount;
  for (int i = 0; i < n; ++i) {
    const BtlFormationNode& node = part->nodes[i];
    // Choice: a node runs from the frame that equals its start frame on (so a node starting at 0
    // gets its tree on the first update), as the start frames' own edge case has it.
    if (node.startFrame > static_cast<uint32_t>(w->frame) || node.nodeType == kBtlNodeNoTree) continue;
    const GuestAddress slot = w->trees + 4 * static_cast<GuestAddress>(i);
    GuestAddress tree = qz_guest_read32(slot);
    if (!tree) {
      if (!node.tree) continue;  // a shared node whose reference gave no tree
      tree = calls().tree_clone(node.tree);
      qz_guest_write32(slot, tree);
      const uint8_t k = node.attach.attachKind;
      if (tree && part->scaleSource != 0 && (k == 0 || k == 1 || k == 6 || k == 7)) {
        const BtlUnit* s = part->scaleSource == 1 ? u : v;
        if (s) calls().tree_scale(tree, size_scale(s));
      }
      continue;
    }
    if (node.randomGate != 0 && ((w->workFlags & 0x1E) || w->roll < 50)) continue;
    float pos[4], rot[4];
    position_of(w, u, &node.attach, pos);
    calls().tree_place(tree, pos);
    if (func_002ba0f0(work, w->unitA, &node.attach, rot)) calls().tree_rotate(tree, rot);
    calls().tree_colour(tree, w->color);
    calls().tree_advance(tree);
  }
  w->frame += 1;
  return 0;
}

void func_002ba900(GuestAddress work) {
  const BtlFormationWork* w = work_at(work);
  if (!w || (w->workFlags & kBtlWorkNotDrawn)) return;
  const auto queue_all = [w] {
    for (int i = 0; i < w->treeCount; ++i)
      if (const GuestAddress t = qz_guest_read32(w->trees + 4 * static_cast<GuestAddress>(i))) calls().tree_queue(t);
  };
  if (w->workFlags & kBtlWorkLitLayer) {
    const uint32_t kept = calls().get_layer();
    calls().light_set(qz_guest_ptr<SgMatrix>(kBtlFormationLightBlock));
    calls().set_layer(4);
    queue_all();
    calls().set_layer(kept);
    return;
  }
  queue_all();
}
