// Pose animator: the registry of poses, the frame advance, the dependency-ordered evaluation over
// the work block's stack, the combining modes (sum, difference, product, aim), the value
// accessors and the main camera's screen projection.
#include "Main/Social/gc_pose.h"

#include "Kernel/accessors.h"
#include "Kernel/process.h"
#include "Main/Social/gc_pose_motion.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "Main/Battle/Cmd/gc_pose";

// The guest global word of the binding, in the program's data (guest-addressable through the
// image window).
GuestAddress sGcPoseWork = 0;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }

void check(bool ok, int line) {
  if (!ok) Q_Assert(kSource, line);
}

// The bound block; a failed check reaches the (empty) assertion hook.
GcPoseWork* bound() {
  check(sGcPoseWork != 0, 93);
  return sGcPoseWork ? qz_guest_ptr<GcPoseWork>(sGcPoseWork) : nullptr;
}

GcPose* pose_at(GuestAddress a) { return a ? qz_guest_ptr<GcPose>(a) : nullptr; }

bool dirty(const GcPose* p) { return (p->flags & kGcPoseDirty) != 0; }

// The referenced poses of a mode that combines others (empty for the other modes).
int references(GcPose* p, const GuestAddress** refs, int* line) {
  if (p->kind == kGcPosePosition && p->v3.mode == kGcPosSum) return *refs = p->v3.refs, *line = 306, 3;
  if (p->kind == kGcPoseVector && p->v3.mode == kGcVecDifference) return *refs = p->v3.refs, *line = 408, 2;
  if (p->kind == kGcPoseRotation && p->q.mode == kGcRotAim) return *refs = p->q.refs, *line = 452, 2;
  if (p->kind == kGcPoseRotation && p->q.mode == kGcRotProduct) return *refs = p->q.refs, *line = 530, 3;
  return 0;
}

void read_position(GcPose* ref, float* out) { gcPoseGetPosition(ref, out); }

void eval_sum(GcPose* p) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (GuestAddress r : p->v3.refs) {
    if (!r) continue;
    float w[3];
    read_position(pose_at(r), w);
    for (int i = 0; i < 3; ++i) v[i] = add(v[i], w[i]);
  }
  for (int i = 0; i < 3; ++i) p->v3.value[i] = v[i];
}

void eval_difference(GcPose* p) {
  float a[3], b[3];
  // Mend: a missing reference (owners must set both) leaves the value unchanged.
  if (!p->v3.refs[0] || !p->v3.refs[1]) return;
  read_position(pose_at(p->v3.refs[0]), a);
  read_position(pose_at(p->v3.refs[1]), b);
  for (int i = 0; i < 3; ++i) p->v3.value[i] = sub(b[i], a[i]);
}

SgtQuat quat_of(GcPose* ref) {
  SgtQuat q;
  gcPoseGetRotation(ref, &q.x);
  return q;
}

// p (x) q with the running product on the left.
SgtQuat product(const SgtQuat& p, const SgtQuat& q) {
  SgtQuat r;
  r.x = add(add(p.w * q.x, q.w * p.x), sub(p.y * q.z, p.z * q.y));
  r.y = add(add(p.w * q.y, q.w * p.y), sub(p.z * q.x, p.x * q.z));
  r.z = add(add(p.w * q.z, q.w * p.z), sub(p.x * q.y, p.y * q.x));
  r.w = sub(p.w * q.w, add(add(p.x * q.x, p.y * q.y), p.z * q.z));
  return r;
}

void eval_product(GcPose* p) {
  // Choice: with every slot empty the value becomes the identity, the empty product.
  SgtQuat acc{0.0f, 0.0f, 0.0f, 1.0f};
  bool first = true;
  for (GuestAddress r : p->q.refs) {
    if (!r) continue;
    const SgtQuat q = quat_of(pose_at(r));
    acc = first ? q : product(acc, q);
    first = false;
  }
  p->q.value[0] = acc.x, p->q.value[1] = acc.y, p->q.value[2] = acc.z, p->q.value[3] = acc.w;
}

float dot(const SgV3d& a, const SgV3d& b) { return add(add(a.x * b.x, a.y * b.y), a.z * b.z); }
SgV3d cross(const SgV3d& a, const SgV3d& b) {
  return {sub(a.y * b.z, a.z * b.y), sub(a.z * b.x, a.x * b.z), sub(a.x * b.y, a.y * b.x)};
}
bool unit_cosine(float c) { return c == -1.0f || c == 1.0f; }
float turn_degrees(float c) { return div(sub(c, 1.0f) * 180.0f, 2.0f); }

void eval_aim(GcPose* p) {
  // Mend: a missing reference (owners must set both) leaves the value unchanged.
  if (!p->q.refs[0] || !p->q.refs[1]) return;
  const float* av = gcPose0024faa0(pose_at(p->q.refs[0]));
  const float* bv = gcPose0024faa0(pose_at(p->q.refs[1]));
  SgV3d a{av[0], av[1], av[2]}, b{bv[0], bv[1], bv[2]};
  qzsg_SgV3dNormalize(&a, &a);
  qzsg_SgV3dNormalize(&b, &b);
  const float d = dot(a, b);
  SgV3d u{sub(b.x, a.x * d), sub(b.y, a.y * d), sub(b.z, a.z * d)};
  qzsg_SgV3dNormalize(&u, &u);

  auto* value = reinterpret_cast<SgtQuat*>(p->q.value);
  float c = add(add(u.x * 0.0f, u.y * 0.0f), u.z);
  SgV3d axis = unit_cosine(c) ? SgV3d{0.0f, 1.0f, 0.0f}
                              : SgV3d{sub(u.y * 1.0f, u.z * 0.0f), sub(u.z * 0.0f, u.x * 1.0f), sub(u.x * 0.0f, u.y * 0.0f)};
  qzsg_SgtQuatRotate(value, &axis, turn_degrees(c), 0);

  c = dot(b, u);
  axis = unit_cosine(c) ? SgV3d{0.0f, 1.0f, 0.0f} : cross(b, u);
  qzsg_SgtQuatRotate(value, &axis, turn_degrees(c), 2);
}

// The value of one pose whose dependencies are up to date.
void compute(GcPose* p) {
  switch (p->kind) {
    case kGcPosePosition:
      switch (p->v3.mode) {
        case kGcPosFixed: return;
        case kGcPosSway: return gc_pose_eval_position_sway(p);
        case kGcPosSum: return eval_sum(p);
        case kGcPosTimed: return gc_pose_eval_position_timed(p);
        default: return check(false, 381);
      }
    case kGcPoseVector:
      switch (p->v3.mode) {
        case kGcVecFixed: return;
        case kGcVecDifference: return eval_difference(p);
        default: return check(false, 425);
      }
    case kGcPoseRotation:
      switch (p->q.mode) {
        case kGcRotFixed: return;
        case kGcRotAim: return eval_aim(p);
        case kGcRotProduct: return eval_product(p);
        case kGcRotTimed: return gc_pose_eval_rotation_timed(p);
        case kGcRotSway: return gc_pose_eval_rotation_sway(p);
        default: return check(false, 677);
      }
    default: return check(false, 683);
  }
}

}  // namespace

GcPoseWork* gcPoseWork() { return sGcPoseWork ? qz_guest_ptr<GcPoseWork>(sGcPoseWork) : nullptr; }

void gcPoseInit(GcPoseWork* work) {
  work->head = 0;
  work->tail = 0;
  sGcPoseWork = qz_h2g(work);
}

void gcPoseShutdown() {
  bound();
  sGcPoseWork = 0;
}

void gcPoseRegister(GcPose* pose) {
  GcPoseWork* w = bound();
  pose->flags = 0;
  pose->counter = 0;
  if (!w) return;  // Mend: with no block bound there is no list to join.
  const GuestAddress self = qz_h2g(pose);
  pose->previous = w->tail;
  pose->next = 0;
  if (GcPose* last = pose_at(w->tail))
    last->next = self;
  else
    w->head = self;
  w->tail = self;
}

void gcPoseUnregister(GcPose* pose) {
  GcPoseWork* w = bound();
  if (!w) return;  // Mend: with no block bound there is no list to leave.
  const GuestAddress self = qz_h2g(pose);
  if (GcPose* n = pose_at(pose->next)) n->previous = pose->previous;
  if (GcPose* p = pose_at(pose->previous)) p->next = pose->next;
  if (w->head == self) w->head = pose->next;
  if (w->tail == self) w->tail = pose->previous;
}

void gcPose0024f090(GcPose* pose) {
  pose->flags |= kGcPoseActive;
  switch (pose->kind) {
    case kGcPosePosition:
      if (pose->v3.mode == kGcPosSway)
        gcPose0024f350(pose);
      else if (pose->v3.mode == kGcPosTimed)
        pose->v3.timed.motion = 0;
      else if (pose->v3.mode > kGcPosTimed)
        check(false, 724);
      return;
    case kGcPoseVector:
      if (pose->v3.mode >= 2) check(false, 740);
      return;
    case kGcPoseRotation:
      if (pose->q.mode == kGcRotTimed)
        pose->q.timed.motion = 0;
      else if (pose->q.mode == kGcRotSway)
        gcPose0024fe40(pose);
      else if (pose->q.mode > kGcRotSway)
        check(false, 763);
      return;
    default: check(false, 770);
  }
}
QZ_NATIVE(0x24F090, gcPose0024f090, "vp");

void func_0024db90() {
  GcPoseWork* w = bound();
  if (!w) return;
  for (GcPose* p = pose_at(w->head); p; p = pose_at(p->next)) {
    if (!(p->flags & kGcPoseActive)) continue;
    p->counter += kGcPoseFrame;
    p->flags |= kGcPoseDirty;
  }
}
QZ_NATIVE(0x24DB90, func_0024db90, "v");

void func_0024dc10() {
  GcPoseWork* w = bound();
  if (!w) return;
  w->depth = 0;
  for (GcPose* p = pose_at(w->head); p; p = pose_at(p->next)) func_0024dc90(p);
}
QZ_NATIVE(0x24DC10, func_0024dc10, "v");

void func_0024dc90(GcPose* pose) {
  GcPoseWork* w = bound();
  if (!w) return;  // Mend: with no block bound there is no stack to walk.
  check(w->depth == 0, 230);
  // Mend: a stack left out of range (the check above only reports) starts empty again.
  if (w->depth < 0 || w->depth >= kGcPoseStack) w->depth = 0;
  w->stack[w->depth++] = qz_h2g(pose);
  while (w->depth > 0) {
    GcPose* top = pose_at(w->stack[w->depth - 1]);
    const uint32_t live = kGcPoseActive | kGcPoseDirty;
    if ((top->flags & live) != live) {
      top->flags &= ~kGcPoseDirty;
      --w->depth;
      continue;
    }
    const GuestAddress* refs = nullptr;
    int line = 0;
    const int n = references(top, &refs, &line);
    bool pushed = false;
    for (int i = 0; i < n; ++i) {
      GcPose* r = pose_at(refs[i]);
      if (!r || !dirty(r)) continue;
      check(w->depth < kGcPoseStack, line);
      // Choice: on a full stack (a cycle or a chain deeper than the stack) the push is refused;
      // the reference stays dirty and this pose is computed from its current value.
      if (w->depth >= kGcPoseStack) continue;
      w->stack[w->depth++] = refs[i];
      pushed = true;
    }
    if (pushed) continue;
    compute(top);
    top->flags &= ~kGcPoseDirty;
    --w->depth;
  }
}
QZ_NATIVE(0x24DC90, func_0024dc90, "vp");

void gcPose00251030(GcPose* pose) { pose->flags |= kGcPoseDirty; }
QZ_NATIVE(0x251030, gcPose00251030, "vp");

void gcPose00251010(GcPose* pose, int32_t amount) {
  pose->counter += amount;
  pose->flags |= kGcPoseDirty;
}
QZ_NATIVE(0x251010, gcPose00251010, "vpi");

// ---- Mode selectors ----

namespace {
void select3(GcPose* p, int32_t kind, int32_t mode) { p->kind = kind, p->v3.mode = mode; }
void select4(GcPose* p, int32_t mode) { p->kind = kGcPoseRotation, p->q.mode = mode; }
}  // namespace

void gcPose0024fd10(GcPose* pose) { select3(pose, kGcPosePosition, kGcPosFixed); }
QZ_NATIVE(0x24FD10, gcPose0024fd10, "vp");
void gcPose0024fd20(GcPose* pose) { select3(pose, kGcPosePosition, kGcPosSway); }
QZ_NATIVE(0x24FD20, gcPose0024fd20, "vp");
void gcPose0024fd40(GcPose* pose) {
  select3(pose, kGcPosePosition, kGcPosSum);
  for (GuestAddress& r : pose->v3.refs) r = 0;
}
QZ_NATIVE(0x24FD40, gcPose0024fd40, "vp");
void gcPose0024fd80(GcPose* pose) { select3(pose, kGcPosePosition, kGcPosTimed); }
QZ_NATIVE(0x24FD80, gcPose0024fd80, "vp");
void gcPose0024fda0(GcPose* pose) { select3(pose, kGcPoseVector, kGcVecFixed); }
QZ_NATIVE(0x24FDA0, gcPose0024fda0, "vp");
void gcPose0024fdc0(GcPose* pose) {
  select4(pose, kGcRotProduct);
  for (GuestAddress& r : pose->q.refs) r = 0;
}
QZ_NATIVE(0x24FDC0, gcPose0024fdc0, "vp");
void gcPose0024fe00(GcPose* pose) { select4(pose, kGcRotTimed); }
QZ_NATIVE(0x24FE00, gcPose0024fe00, "vp");
void gcPose0024fe20(GcPose* pose) { select4(pose, kGcRotSway); }
QZ_NATIVE(0x24FE20, gcPose0024fe20, "vp");

// ---- Values and references ----

void gcPoseGetPosition(GcPose* pose, float* out) {
  check(pose->kind == kGcPosePosition, 885);
  check(pose->v3.mode <= kGcPosTimed, 886);
  for (int i = 0; i < 3; ++i) out[i] = pose->v3.value[i];
}

void gcPoseSetPosition(GcPose* pose, const float* in) {
  check(pose->v3.mode <= kGcPosTimed, 893);
  if (pose->v3.mode != kGcPosFixed && pose->v3.mode != kGcPosTimed) return check(false, 902);
  for (int i = 0; i < 3; ++i) pose->v3.value[i] = in[i];
}

float* gcPose0024faa0(GcPose* pose) {
  check(pose->v3.mode <= 1, 910);
  return pose->v3.value;
}
QZ_NATIVE(0x24FAA0, gcPose0024faa0, "pp");

void gcPose0024faf0(GcPose* pose, const float* in) {
  check(pose->v3.mode <= 1, 917);
  if (pose->v3.mode != 0 && pose->v3.mode != 1) return check(false, 926);
  for (int i = 0; i < 3; ++i) pose->v3.value[i] = in[i];
}
QZ_NATIVE(0x24FAF0, gcPose0024faf0, "vpp");

void gcPoseGetRotation(GcPose* pose, float* out) {
  check(pose->kind == kGcPoseRotation, 934);
  check(pose->q.mode <= kGcRotSway, 935);
  for (int i = 0; i < 4; ++i) out[i] = pose->q.value[i];
}

void gcPoseSetRotation(GcPose* pose, const float* in) {
  check(pose->kind == kGcPoseRotation, 942);
  if (pose->q.mode < 0 || pose->q.mode > kGcRotTimed) return check(false, 953);
  for (int i = 0; i < 4; ++i) pose->q.value[i] = in[i];
}

void gcPose002503f0(GcPose* pose, int32_t slot, GcPose* ref) {
  check(pose->v3.mode == kGcPosSum, 1116);
  check(slot >= 0 && slot < 3, 1117);
  // Mend: a slot outside the three is not written (it would land in another field or record).
  if (slot < 0 || slot >= 3) return;
  pose->v3.refs[slot] = ref ? qz_h2g(ref) : 0;
}
QZ_NATIVE(0x2503F0, gcPose002503f0, "vpip");

void gcPoseSetRotationVectorElement(GcPose* pose, int32_t slot, GcPose* ref) {
  check(pose->kind == kGcPoseRotation, 1327);
  check(pose->q.mode == kGcRotProduct, 1328);
  // Mend: the slot is not range-checked by the animator; one outside the three is not written.
  if (slot < 0 || slot >= 3) return;
  pose->q.refs[slot] = ref ? qz_h2g(ref) : 0;
}

void gcPoseProjectToScreen(float* out, const float* position) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!camera) return;  // Mend: without a main camera there is no view to project through; out stays.
  const SgV3d in{position[0], position[1], position[2]};
  SgV3d p;
  qzsg_SgV3dTransformPoint(&p, &in, &camera->viewMatrix);
  out[0] = div(p.x, p.z) * 640.0f;
  out[1] = div(p.y, p.z) * 448.0f;
}
