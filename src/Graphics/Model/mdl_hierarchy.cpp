// The skeleton's pose with the head look-at and the scale key, and the skeleton lookups.
#include "Graphics/Model/mdl_hierarchy.h"

#include <cstring>

#include "Graphics/Model/mdl_anim.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_clump.h"
#include "sg/sg_frame.h"
#include "sg/sg_hanim.h"
#include "sg/sg_skin.h"

namespace {

// Poses a model's skeleton, turning the head node toward a target and scaling one keyed node, and
// looks up frames by node id. For a slot with a scale key, mdlHierarchyUpdateWithScaleKey fills
// the shared record at kMdlScaleState, puts mdlHierarchyScaleHook in place of the interpolator's
// apply function, and poses through mdl_pose_hierarchy. That function takes the plain update, or
// func_00311730 while a look mode is set, which has head compute the head node's matrix. Both head
// and the hook read the shared record, so it must be filled before such a slot is posed.
constexpr int32_t kReplace = 0, kPre = 1, kPost = 2;
constexpr int kRangeSteps = 64;
const float kDegrees = qzpc_ee_float(0x42652EE1u);      // 180 / pi
const float kRadians = qzpc_ee_float(0x3C8EFA35u);      // pi / 180 (0.017453292)
const float kFiveDegrees = qzpc_ee_float(0x3DB2B8C2u);  // 0.0872664600610733
const float kEighty = qzpc_ee_float(0x3FB2B8C2u);       // 1.3962634, 80 degrees in radians

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float neg(float a) { return qzpc_ee_float(qzpc_ee_bits(a) ^ 0x80000000u); }
float absf(float a) { return qzpc_ee_float(qzpc_ee_bits(a) & 0x7FFFFFFFu); }

uint16_t read16(GuestAddress a) {
  uint16_t v;
  std::memcpy(&v, qz_g2h(a), 2);
  return v;
}

MdlScaleState& scale_state() { return *qz_guest_ptr<MdlScaleState>(kMdlScaleState); }

SgV3d diff(const SgV3d& a, const SgV3d& b) { return {sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)}; }

// The terms are added from left to right; regrouping them could change the last bits of the
// result.
float dot4(const float* a, const float* b) {
  return add(add(add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]), a[3] * b[3]);
}

// The rotation matrix of a quaternion normalised by 2 / |q|^2, at the origin, flags 3.
SgMatrix quat_matrix(const float* q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Dividing by the squared length lets q have any length but 0. For q = (0, 0, 1, 1), n is 1 and
  // the rows come out as (0, 1, 0), (-1, 0, 0), (0, 0, 1), a quarter turn about z.
  const float n = div(2.0f, dot4(q, q));
  const float xs = x * n, ys = y * n, zs = z * n;
  const float wx = w * xs, wy = w * ys, wz = w * zs;
  const float xx = x * xs, xy = x * ys, xz = x * zs;
  const float yy = y * ys, yz = y * zs, zz = z * zs;
  SgMatrix m{};
  m.right = {sub(1.0f, add(yy, zz)), add(xy, wz), sub(xz, wy)};
  m.up = {sub(xy, wz), sub(1.0f, add(xx, zz)), add(yz, wx)};
  m.at = {add(xz, wy), sub(yz, wx), sub(1.0f, add(xx, yy))};
  m.flags = 3;
  return m;
}

void quat_of(float* q, const SgMatrix& m) { qzsg_SgtQuatConvertFromMatrix(reinterpret_cast<SgtQuat*>(q), &m); }


// Pitch (acos of y) and yaw (atan2 of x and z) of a unit direction, in degrees.
float pitch_of(const SgV3d& v) { return sub(func_0052e9e8(v.y) * kDegrees, 90.0f); }
// Adding 180 moves atan2's range to 0..360, so a direction along +z gives 180. The pitch runs from
// -90 at y = 1 to 90 at y = -1.
float yaw_of(const SgV3d& v) { return add(func_0052ea18(v.x, v.z) * kDegrees, 180.0f); }

// Reaches head through the hook's data pointer and lives on func_00311730's stack, so it is valid
// for that one update.
struct HeadContext {
  MdlAnimSlotState* slot;
  MdlLookBlock* look;
  const SgMatrix* extra;
};

// The head's scale: the block's scale vector, with the scale key's factors when it is active.
SgV3d head_scale(const MdlLookBlock& look, bool keyed) {
  SgV3d s{look.scale[0], look.scale[1], look.scale[2]};
  if (keyed) {
    // kc and kd come from the shared record, not from the slot.
    const float kc = scale_state().kc, kckd = kc * scale_state().kd;
    s = {s.x * kc, s.y * kckd, s.z * kckd};
  }
  return s;
}

// The head's world matrix: the look quaternion's rotation, scaled, at the head position.
void head_matrix(SgMatrix* out, const MdlLookBlock& look, bool keyed, const SgV3d& h) {
  *out = quat_matrix(look.q);
  const SgV3d s = head_scale(look, keyed);
  qzsg_SgMatrixScale(out, &s, kPre);
  out->pos = h;
}

void head(void* data, const SgMatrix& l, const SgMatrix& p, const SgMatrix& w, SgMatrix* out) {
  const HeadContext& c = *static_cast<const HeadContext*>(data);
  MdlLookBlock& look = *c.look;
  const bool keyed = c.slot->flags & kMdlSlotScaleKey;
  // The first look-at update asks for a reseed, so that the blend starts from the animated pose
  // and not from whatever look.q held.
  if (!c.extra && !(look.flags & kMdlLookSeeded)) look.flags |= kMdlLookSeeded | kMdlLookReseed;
  // These are divisors, so no component of look.scale may be 0.
  SgV3d r{div(1.0f, look.scale[0]), div(1.0f, look.scale[1]), div(1.0f, look.scale[2])};
  if (keyed) {
    const float kc = scale_state().kc, kd = scale_state().kd;
    const float rx = div(1.0f, kc), ryz = div(kd, kc);
    r = {r.x * rx, r.y * ryz, r.z * ryz};
  }
  SgMatrix pp = p, n;
  qzsg_SgMatrixScale(&pp, &r, kPre);
  qzsg_SgMatrixMultiply(&n, &l, &pp);
  // The position comes from the animated pose on every path; the look-at changes only the
  // rotation.
  const SgV3d h = n.pos;
  if (c.extra) {
    SgMatrix m;
    head_matrix(&m, look, keyed, h);
    qzsg_SgMatrixMultiply(out, &m, c.extra);
    return;
  }
  // From here on n is read only through quat_of, as the animated pose's rotation.
  qzsg_SgMatrixScale(&n, &r, kPre);
  SgMatrix turn{}, rf;
  const SgV3d y_axis{0.0f, 1.0f, 0.0f}, z_axis{0.0f, 0.0f, 1.0f};
  qzsg_SgMatrixRotate(&turn, &y_axis, 180.0f, kReplace);
  qzsg_SgMatrixRotate(&turn, &z_axis, -90.0f, kPost);
  // With w as identity, rf.right lies along the y axis and rf.up along the x axis, which is why
  // yaw turns about rf.right and pitch about rf.up below.
  qzsg_SgMatrixMultiply(&rf, &turn, &w);

  float q[4];
  bool clamped = false, angles = false;
  const uint16_t f = look.flags;
  // Releasing makes the animated pose itself the goal, so the head blends back to it. Release wins
  // over the other modes, then angles, then world, then camera.
  if (f & kMdlLookRelease) {
    quat_of(q, n);
  } else if (f & (kMdlLookAngles | kMdlLookWorld | kMdlLookCamera)) {
    SgMatrix m{}, t;
    if (f & kMdlLookAngles) {
      const SgV3d x_axis{1.0f, 0.0f, 0.0f};
      qzsg_SgMatrixRotate(&m, &x_axis, look.target[0], kReplace);
      qzsg_SgMatrixRotate(&m, &y_axis, look.target[1], kPost);
    } else {
      SgMatrix wi;
      qzsg_SgMatrixInvert(&wi, &w);
      const SgV3d target{look.target[0], look.target[1], look.target[2]};
      // In world mode the target is a point, otherwise a direction that ignores where the head is.
      // Both vectors run backward, from target to head, to match fw: a head at (0, 10, 0) and a
      // target at (0, 10, 50) give (0, 0, -50).
      SgV3d d = (f & kMdlLookWorld) ? diff(h, target) : SgV3d{neg(target.x), neg(target.y), neg(target.z)};
      SgV3d u;
      qzsg_SgV3dNormalize(&u, &d);
      // Taking the direction through the inverse of w makes the limits relative to w's
      // orientation, not to the world axes. It is normalised again because w may carry a scale.
      qzsg_SgV3dTransformVector(&d, &u, &wi);
      qzsg_SgV3dNormalize(&d, &d);
      const SgV3d probe_local{0.0f, 0.0f, -100.0f};
      SgV3d probe, fw;
      qzsg_SgV3dTransformPoint(&probe, &probe_local, &pp);
      const SgV3d hp = diff(h, probe);
      qzsg_SgV3dTransformVector(&fw, &hp, &wi);
      qzsg_SgV3dNormalize(&fw, &fw);
      const MdlLookChange a = mdl_look_change(fw, d, look.limit1, look.limit2);
      clamped = a.clamped;
      // The angles used are forward plus clamped change, so an unclamped look lands on the
      // direction's own pitch and yaw.
      qzsg_SgMatrixRotate(&m, &rf.up, neg(add(a.pitch, a.pitch_change)), kReplace);
      qzsg_SgMatrixRotate(&m, &rf.right, add(a.yaw, a.yaw_change), kPost);
      angles = true;
    }
    qzsg_SgMatrixMultiply(&t, &rf, &m);
    quat_of(q, t);
    // With the hold flag, the rotation of the first clamped update is kept until the target comes
    // back within the limits; without it, the head follows along the edge of the limit.
    if (clamped && (f & kMdlLookHold)) {
      if (!(look.flags & kMdlLookHolding)) std::memcpy(look.held, q, 16);
      look.flags |= kMdlLookHolding;
    } else {
      look.flags &= static_cast<uint16_t>(~kMdlLookHolding);
    }
    if (look.flags & kMdlLookHolding) std::memcpy(q, look.held, 16);
  }

  // A reseed takes the animated rotation at once and drops the q worked out above for this update.
  if (look.flags & kMdlLookReseed) {
    quat_of(look.q, n);
    look.flags &= static_cast<uint16_t>(~kMdlLookReseed);
    // The mask clears the mode, release, seeded and holding bits, so the look-at ends here and a
    // later one seeds afresh.
    if (look.flags & kMdlLookRelease) look.flags &= 0xF01F;
  } else {
    if (look.flags & kMdlLookRelease) {
      // The absolute value is needed because q and -q are the same rotation; twice the acos is the
      // angle between the two.
      const float c2 = func_0052e9e8(absf(dot4(q, look.q))) * 2.0f;
      // Within five degrees of the animated pose the release is finished: the mode and seeded bits
      // go, and the next pose takes the plain update. Further away, only holding is cleared.
      look.flags &= c2 < kFiveDegrees ? 0xF21F : 0xF7FF;
    }
    float u[4];
    // The blend is a share of the angle still left: at 0.25, a gap of 40 degrees becomes 30, then
    // 22.5 if the goal stays put.
    mdl_quat_slerp(u, look.q, q, look.blend);
    if ((look.flags & kMdlLookTotalLimit) && angles) {
      float a[4];
      quat_of(a, n);
      const float c2 = func_0052e9e8(absf(dot4(a, u))) * 2.0f;
      if (c2 <= look.limit2 * kRadians) {
        std::memcpy(look.q, u, 16);
      } else {
        // Pulls the result back toward the animated pose until 80 degrees remain: at 100 degrees,
        // t is 0.2, which takes off 20. Below 80 degrees t is negative and mdl_quat_slerp returns
        // u unchanged.
        mdl_quat_slerp(look.q, u, a, sub(1.0f, div(kEighty, c2)));
      }
    } else {
      std::memcpy(look.q, u, 16);
    }
  }
  head_matrix(out, look, keyed, h);
}

}  // namespace

// slerp(from, to, t) from the engine's set-up record; t at or below 0 gives from, at or above 1 to.
void mdl_quat_slerp(float* out, const float* from, const float* to, float t) {
  if (t <= 0.0f) return void(std::memmove(out, from, 16));
  if (t >= 1.0f) return void(std::memmove(out, to, 16));
  SgtQuatSlerpState r{};
  qzsg_SgtQuatPrepareSlerp(reinterpret_cast<const SgtQuat*>(from), reinterpret_cast<const SgtQuat*>(to), &r);
  float w1 = sub(1.0f, t), w2 = t;
  // For small angles the linear weights stand. The sine weights are not divided by sin(angle)
  // here, so the sum must read the record's from and to, as the set-up prepared them, and not the
  // caller's.
  if (!r.smallAngle) {
    w1 = qz_anim_sin(w1 * r.angle);
    w2 = qz_anim_sin(t * r.angle);
  }
  const float* a = &r.from.x;
  const float* b = &r.to.x;
  for (int i = 0; i < 4; ++i) out[i] = add(a[i] * w1, b[i] * w2);
}

// The limit holds on both sides of 0 in a 0..360 range. With a limit of 60, 90 becomes 60, 200
// becomes 300 (60 the other way), and -30 becomes 330 and is kept. The flag is only ever set, so
// one flag can serve several calls.
float mdl_look_clamp(float change, float limit, bool* clamped) {
  // Mend: a change from a degenerate pose (extreme scale factors of a model file) can be so large
  // that adding 360 never brings it into range; the loops stop when a step changes nothing or after
  // 64 steps (a change of two angles in range needs one).
  for (int i = 0; change < 0.0f && i < kRangeSteps; ++i) {
    const float next = add(change, 360.0f);
    if (next == change) break;
    change = next;
  }
  for (int i = 0; change > 360.0f && i < kRangeSteps; ++i) {
    const float next = sub(change, 360.0f);
    if (next == change) break;
    change = next;
  }
  if (change > limit && change < sub(360.0f, limit)) {
    change = change < 180.0f ? limit : sub(360.0f, limit);
    *clamped = true;
  }
  return change;
}

MdlLookChange mdl_look_change(const SgV3d& forward, const SgV3d& direction, float limit1, float limit2) {
  MdlLookChange c{pitch_of(forward), yaw_of(forward), 0.0f, 0.0f, false};
  // A difference across the wrap comes out right: from yaw 350 to yaw 10 is -340, which the clamp
  // turns into 20.
  c.pitch_change = mdl_look_clamp(sub(pitch_of(direction), c.pitch), limit1, &c.clamped);
  c.yaw_change = mdl_look_clamp(sub(yaw_of(direction), c.yaw), limit2, &c.clamped);
  return c;
}

int32_t func_00311730(GuestAddress hierarchy, MdlAnimSlotState* slot, MdlLookBlock* look, const SgMatrix* extra) {
  HeadContext c{slot, look, extra};
  const SgHAnimNodeHook hook{kMdlHeadNode, head, &c, true};
  sg_hanim_update(hierarchy, &hook);
  return 1;
}

void mdl_pose_hierarchy(GuestAddress hierarchy, MdlAnimSlotState* s) {
  if (s->look.flags & kMdlLookModes) {
    func_00311730(hierarchy, s, &s->look, nullptr);
    // Set after the update because head may clear the mode bits during it; the flag still records
    // that the look-at made this pose.
    s->look.flags |= kMdlLookApplied;
  } else {
    func_00466ef0(hierarchy);
    s->look.flags &= static_cast<uint16_t>(~kMdlLookApplied);
  }
}

// A key of 0 is an empty entry. Every slot gets the same key, and as a slot holds just one, the
// last non-zero entry stands. With ka 2, kb 1, kc 4 and kd 0.5, x is scaled by 2 and y and z by 1.
void mdlApplyScaleChunk(MdlModel* model, GuestAddress payload) {
  auto f = [&](uint32_t i) {
    float v;
    std::memcpy(&v, qz_g2h(payload + kMdlScaleChunkKa + 4 * i), 4);
    return v;
  };
  const float ka = f(0), kb = f(1), kc = f(2), kd = f(3);
  auto key = [&](uint32_t i) { return read16(payload + kMdlScaleChunkKeys + 2 * i); };
  float v[3] = {0.0f, 0.0f, 0.0f};
  if (key(0) != 0) {
    const float yz = div(kc * kd, ka * kb);
    v[0] = div(kc, ka);
    v[1] = v[2] = yz;
  }
  for (uint32_t i = 0; i < kMdlScaleChunkKeyCount; ++i) {
    const uint16_t node = key(i);
    if (node == 0) continue;
    for (MdlAnimSlotState& s : model->slots) {
      s.scale_key = MdlScaleKey{node, {v[0], v[1], v[2]}, kc, kd};
      s.flags |= kMdlSlotScaleKey;
    }
  }
}

void mdlHierarchyUpdateWithScaleKey(GuestAddress hierarchy, MdlAnimSlotState* s) {
  const GuestAddress ia = qz_guest_ptr<SgpHAnimHierarchy>(hierarchy)->interpolator;
  if (!ia) return;
  SgtAnimInterpolator& ip = *qz_guest_ptr<SgtAnimInterpolator>(ia);
  MdlScaleState& st = scale_state();
  // Must be saved before the hook goes in, since the hook calls it. There is a single record, so
  // these updates cannot be nested.
  st.saved_apply = ip.apply;
  ip.apply = sg_host_fn(mdlHierarchyScaleHook, "vii");
  // Mend: a node index at or beyond the hierarchy's node count names no frame; it is ignored.
  const bool inside = s->scale_key.node < static_cast<uint32_t>(ip.node_count);
  st.key_frame = inside ? sg_anim_slot(ia, static_cast<int32_t>(s->scale_key.node)) : 0;
  // The hook multiplies the frame's translation in place. On a frame not interpolated afresh that
  // would build up, a factor of 2 giving 4 the second time, so it is left out at speed 0.
  st.translation_frame = s->speed != 0.0f ? st.key_frame : 0;
  // Only the address is stored; the slot must stay in place until the pose is done.
  st.vector = qz_h2g(s->scale_key.scale);
  st.kc = s->scale_key.kc;
  st.kd = s->scale_key.kd;
  mdl_pose_hierarchy(hierarchy, s);
  // Left in place, the hook would be saved as the interpolator's own function next time and would
  // call itself without end.
  ip.apply = st.saved_apply;
}

// Works in three steps whose order matters: scale the key node's stored translation, let the
// interpolator's own function build the matrix from it, then scale that matrix. A frame address of
// 0 in the record matches no node.
void mdlHierarchyScaleHook(GuestAddress matrix, GuestAddress frame) {
  const MdlScaleState st = scale_state();
  SgV3d v;
  std::memcpy(&v, qz_g2h(st.vector), sizeof v);
  if (frame && frame == st.translation_frame) {
    float t[3];
    std::memcpy(t, qz_g2h(frame + 24), sizeof t);
    t[0] = t[0] * v.x;
    t[1] = t[1] * v.y;
    t[2] = t[2] * v.z;
    std::memcpy(qz_g2h(frame + 24), t, sizeof t);
  }
  qz_fn_call_target<void(GuestAddress, GuestAddress)>(st.saved_apply, qz_fn_sig_parse("vii"))(matrix, frame);
  if (frame && frame == st.key_frame) qzsg_SgMatrixScale(qz_guest_ptr<SgMatrix>(matrix), &v, kPre);
}

// Returning null ends only the walk over the current siblings. The levels above go on, so a
// hierarchy found later in another branch replaces the first. The result is untouched when none is
// found, so the caller sets it to 0 beforehand.
SgFrame* mdlFindFrameHierarchy(SgFrame* frame, void* result) {
  if (const GuestAddress h = SgpHAnimFrameGetHierarchy(qz_h2g(frame))) {
    *static_cast<GuestAddress*>(result) = h;
    return nullptr;
  }
  qzsg_SgFrameForAllChildren(frame, mdlFindFrameHierarchy, result);
  return frame;
}

SgpAtomic* mdl00311610(SgpAtomic* atomic, void* hierarchy) {
  FUN_0048a2a0(qz_h2g(atomic), qz_h2g(hierarchy));
  return atomic;
}

// Tests the frame before its children, and stops only the sibling walk on a match. The caller sets
// the result to 0 first.
SgFrame* mdlFindFrameById(SgFrame* frame, void* search) {
  MdlFrameSearch& s = *static_cast<MdlFrameSearch*>(search);
  if (func_00466720(qz_h2g(frame)) == s.node_id) {
    s.frame = qz_h2g(frame);
    return nullptr;
  }
  qzsg_SgFrameForAllChildren(frame, mdlFindFrameById, search);
  return frame;
}

// Each helper record is 80 bytes: a matrix, then the helper id at 64 and its node id at 68. The
// first record with the id decides. Returns 0 and leaves out unwritten when no record matches or
// the node has no frame.
int32_t mdlComputeAttachMatrix(SgMatrix* out, GuestAddress helpers, uint16_t helper, GuestAddress clump) {
  const uint16_t count = read16(helpers);
  const GuestAddress first = qz_guest_read32(helpers + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const GuestAddress point = first + 80 * i;
    if (qz_guest_read32(point + 64) != helper) continue;
    const int32_t node = static_cast<int32_t>(qz_guest_read32(point + 68));
    const GuestAddress root = qz_guest_ptr<SgpClump>(clump)->frame;
    MdlFrameSearch search{0, node};
    // The walk below visits only the root's descendants, so the root is tested by itself.
    if (func_00466720(root) == node) {
      search.frame = root;
    } else {
      qzsg_SgFrameForAllChildren(qz_guest_ptr<SgFrame>(root), mdlFindFrameById, &search);
    }
    if (!search.frame) return 0;
    qzsg_SgMatrixMultiply(out, qz_guest_ptr<SgMatrix>(point), qzsg_SgFrameGetLTM(qz_g2h(search.frame)));
    return 1;
  }
  return 0;
}

// The base matrix applies before the model's own. The clump and its root frame are used without a
// test, so the model must have its clump by now.
void mdlUpdateModelMatrix(MdlModel* model) {
  SgMatrix m;
  qzsg_SgMatrixMultiply(&m, &model->base, &model->matrix);
  qzsg_SgFrameTransform(qz_g2h(qz_guest_ptr<SgpClump>(model->clump)->frame), &m, kReplace);
  mdlSetAttachedWpnParentMatrix(model, &m);
}

// An empty attachment counts as ready. For a filled one, mdlStreamRead also moves its load
// forward, so this is more than a query. The index must lie within the attach array.
int32_t mdl00319770(MdlModel* model, uint16_t attachment) {
  const GuestAddress m = model->attach[attachment].model;
  return m == 0 || mdlStreamRead(m) ? 1 : 0;
}

// The signature has to match the one given to sg_host_fn when the hook is installed.
QZ_HOSTFN(mdlHierarchyScaleHook, "vii");
