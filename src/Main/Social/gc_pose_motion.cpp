// Pose animator: the motion curves. The random sway of positions and rotations (cubic Bezier
// segments that join smoothly and circle the origin), the timed linear and quadratic moves of
// positions and the eased turn of rotations, with their starters, tuners, stops and queries.
#include "Kernel/process.h"
#include "Main/Social/gc_pose.h"
#include "Main/Social/gc_pose_motion.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_engine.h"
#include "sg/sg_math.h"

namespace {

constexpr const char* kSource = "Main/Battle/Cmd/gc_pose";
constexpr float kFramesPerSecond = 1966080.0f;  // 30 frames of 65536
constexpr float kTwoPi = 6.2831855f;

uint32_t (*sDraw)() = nullptr;
uint32_t draw() { return sDraw ? sDraw() : qzsg_SgpRandom(); }

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float neg(float a) { return qzpc_ee_float(qzpc_ee_bits(a) ^ 0x80000000u); }

void check(bool ok, int line) {
  if (!ok) Q_Assert(kSource, line);
}
void check_kind_mode(const GcPose* p, int32_t kind, int32_t mode, int kindLine) {
  check(p->kind == kind, kindLine);
  check((kind == kGcPoseRotation ? p->q.mode : p->v3.mode) == mode, kindLine + 1);
}

// A random offset of amplitude m: between -m/2 + m/4096 and +m/2.
float random_of(float m) {
  const float n = static_cast<float>(draw() & 0xFFF);
  return sub(div(m, 2.0f), div(n * m, 4096.0f));
}

SgV3d v3(const float* p) { return {p[0], p[1], p[2]}; }

// The four points of a sway segment, as positions or angle triples.
struct Segment {
  float* start;
  float* control1;
  float* control2;
  float* end;
  float tangentLength;
};

void control_points(const Segment& s, const float* v) {
  for (int i = 0; i < 3; ++i) s.control1[i] = add(s.start[i], v[i]);
  SgV3d a{sub(0.0f, s.end[0]), sub(0.0f, s.end[1]), sub(0.0f, s.end[2])};
  SgV3d b{sub(s.end[0], s.start[0]), sub(s.end[1], s.start[1]), sub(s.end[2], s.start[2])};
  qzsg_SgV3dNormalize(&a, &a);
  qzsg_SgV3dNormalize(&b, &b);
  const SgV3d c{sub(b.y * a.z, b.z * a.y), sub(b.z * a.x, b.x * a.z), sub(b.x * a.y, b.y * a.x)};
  const SgV3d d{sub(c.y * a.z, c.z * a.y), sub(c.z * a.x, c.x * a.z), sub(c.x * a.y, c.y * a.x)};
  for (int i = 0; i < 3; ++i) s.control2[i] = add(s.end[i], d[i] * s.tangentLength);
}

Segment position_segment(GcPose* p) {
  GcPosSway& s = p->v3.sway;
  return {s.start, s.control1, s.control2, s.end, s.tangentLength};
}
Segment rotation_segment(GcPose* p) {
  GcRotSway& s = p->q.sway;
  return {s.start, s.control1, s.control2, s.end, s.tangentLength};
}

void draw_position_ends(GcPosSway& s) {
  for (float& x : s.start) x = random_of(s.amplitude);
  for (float& x : s.end) x = random_of(s.amplitude);
}
void draw_rotation_ends(GcRotSway& s) {
  for (int i = 0; i < 3; ++i) s.start[i] = random_of(s.amplitude[i]);
  for (int i = 0; i < 3; ++i) s.end[i] = random_of(s.amplitude[i]);
}

// The segment's point at the pose's counter, with a new segment begun at its end. `amplitude`
// gives the new end point's draw for axis i.
template <class Amplitude>
void bezier(GcPose* p, const Segment& s, int32_t segmentFrames, float scale, Amplitude amplitude, float* out) {
  const int32_t length = segmentFrames * kGcPoseFrame;
  float t = div(static_cast<float>(p->counter), static_cast<float>(length));
  if (p->counter >= length) {
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = neg(sub(s.control2[i], s.end[i]));
    for (int i = 0; i < 3; ++i) s.start[i] = s.end[i];
    for (int i = 0; i < 3; ++i) s.end[i] = random_of(amplitude(i));
    control_points(s, v);
    p->counter = 0;
    t = 0.0f;
  }
  const float u = sub(1.0f, t);
  for (int i = 0; i < 3; ++i) {
    const float a = s.start[i] * u * u * u;
    const float b = s.control1[i] * 3.0f * t * u * u;
    const float c = s.control2[i] * 3.0f * t * t * u;
    const float d = s.end[i] * t * t * t;
    out[i] = add(add(add(a, b), c), d) * scale;
  }
}

void quat_rotate(float* q, const SgV3d& axis, float degrees, int32_t combine) {
  qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(q), &axis, degrees, combine);
}
float degrees_of(float radians) { return div(radians, kTwoPi) * 360.0f; }

float seconds(int32_t count) { return div(static_cast<float>(count), kFramesPerSecond); }

// Counter 0, the end count and the moving bit: the common tail of every position starter.
void begin_motion(GcPosTimed& m, GcPose* p, int32_t frames) {
  p->counter = 0;
  m.endCount = frames * kGcPoseFrame;
  m.motion |= kGcPoseMoving;
}

// The quadratic starters' common head: curve 1, the requested target and the start point kept;
// D = target - start and T, the length in seconds.
struct Quadratic {
  float d[3];
  float t;
};
Quadratic begin_quadratic(GcPose* p, const float* target, int32_t frames) {
  GcPosTimed& m = p->v3.timed;
  m.curve = 1;
  Quadratic q;
  for (int i = 0; i < 3; ++i) {
    m.target[i] = target[i];
    m.origin[i] = p->v3.value[i];
    q.d[i] = sub(target[i], m.origin[i]);
  }
  q.t = seconds(frames * kGcPoseFrame);
  return q;
}

}  // namespace

void gcPoseUseRandom(uint32_t (*fn)()) { sDraw = fn; }

// ---- Evaluation ----

void gc_pose_eval_position_sway(GcPose* p) {
  GcPosSway& s = p->v3.sway;
  const float amplitude = s.amplitude;
  bezier(p, position_segment(p), s.segmentFrames, s.scale, [&](int) { return amplitude; }, p->v3.value);
}

void gc_pose_eval_rotation_sway(GcPose* p) {
  GcRotSway& s = p->q.sway;
  float angles[3];
  bezier(p, rotation_segment(p), s.segmentFrames, s.scale, [&](int i) { return s.amplitude[i]; }, angles);
  quat_rotate(p->q.value, {1.0f, 0.0f, 0.0f}, angles[0], 0);
  quat_rotate(p->q.value, {0.0f, 1.0f, 0.0f}, angles[1], 2);
  quat_rotate(p->q.value, {0.0f, 0.0f, 1.0f}, angles[2], 2);
}

void gc_pose_eval_position_timed(GcPose* p) {
  GcPosTimed& m = p->v3.timed;
  if (!(m.motion & kGcPoseMoving)) return;
  const bool ends = m.endCount <= p->counter;
  if (ends) p->counter = m.endCount;
  if (m.curve == 0) {
    const float f = div(static_cast<float>(p->counter), static_cast<float>(m.endCount));
    for (int i = 0; i < 3; ++i) p->v3.value[i] = add(sub(m.a[i], m.b[i]) * f, m.b[i]);
  } else if (m.curve == 1) {
    const float s = seconds(p->counter);
    const float h = s * 0.5f;
    for (int i = 0; i < 3; ++i) p->v3.value[i] = add(add(m.b[i], m.a[i] * h) * s, m.origin[i]);
  }
  if (ends) m.motion &= ~kGcPoseMoving;
}

void gc_pose_eval_rotation_timed(GcPose* p) {
  GcRotTimed& m = p->q.timed;
  if (!(m.motion & kGcPoseMoving)) return;
  const bool ends = m.endCount <= p->counter;
  if (ends) p->counter = m.endCount;
  float angle;
  bool computed = true;
  if (m.curve == 1) {
    const float s = seconds(p->counter);
    angle = add(m.startAngle, add(m.velocity * s, m.acceleration * 0.5f * s * s));
  } else if (m.curve == 0) {
    const float f = div(static_cast<float>(p->counter), static_cast<float>(m.endCount));
    angle = add(m.startAngle, f * sub(m.endAngle, m.startAngle));
  } else {
    computed = false;
    angle = 0.0f;
  }
  if (computed) quat_rotate(p->q.value, v3(m.axis), degrees_of(angle), 0);
  if (ends) m.motion &= ~kGcPoseMoving;
}

// ---- Sway ----

void gcPose0024f210(GcPose* pose, float amplitude, int32_t segmentFrames, float tangentLength) {
  check_kind_mode(pose, kGcPosePosition, kGcPosSway, 779);
  GcPosSway& s = pose->v3.sway;
  s.amplitude = amplitude;
  s.segmentFrames = segmentFrames;
  s.tangentLength = tangentLength;
  pose->flags |= kGcPoseDirty;
}
QZ_NATIVE(0x24F210, gcPose0024f210, "vpxix");

void gcPose0024f2c0(GcPose* pose, float scale) {
  check_kind_mode(pose, kGcPosePosition, kGcPosSway, 795);
  pose->v3.sway.scale = scale;
  pose->flags |= kGcPoseDirty;
}
QZ_NATIVE(0x24F2C0, gcPose0024f2c0, "vpx");

void gcPose0024f350(GcPose* pose) {
  check_kind_mode(pose, kGcPosePosition, kGcPosSway, 809);
  GcPosSway& s = pose->v3.sway;
  s.amplitude = 10.0f;
  s.segmentFrames = 180;
  s.tangentLength = 10.0f;
  s.scale = 1.0f;
  draw_position_ends(s);
  const float v[3] = {0.0f, 0.0f, s.tangentLength};
  gcPose0024f7f0(pose, v);
}
QZ_NATIVE(0x24F350, gcPose0024f350, "vp");

void gcPose0024f410(GcPose* pose) {
  check_kind_mode(pose, kGcPosePosition, kGcPosSway, 833);
  draw_position_ends(pose->v3.sway);
}
QZ_NATIVE(0x24F410, gcPose0024f410, "vp");

void gcPose0024f7f0(GcPose* pose, const float* tangent) { control_points(position_segment(pose), tangent); }
QZ_NATIVE(0x24F7F0, gcPose0024f7f0, "vpp");

void gcPose0024fe40(GcPose* pose) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotSway, 1051);
  GcRotSway& s = pose->q.sway;
  s.amplitude[0] = 5.0f, s.amplitude[1] = 15.0f, s.amplitude[2] = 15.0f;
  s.segmentFrames = 180;
  s.tangentLength = 1.0f;
  s.scale = 1.0f;
  draw_rotation_ends(s);
  const float v[3] = {0.0f, 0.0f, s.tangentLength};
  gcPose00250280(pose, v);
}
QZ_NATIVE(0x24FE40, gcPose0024fe40, "vp");

void gcPose0024ff10(GcPose* pose) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotSway, 1076);
  draw_rotation_ends(pose->q.sway);
}
QZ_NATIVE(0x24FF10, gcPose0024ff10, "vp");

void gcPose00250280(GcPose* pose, const float* tangent) { control_points(rotation_segment(pose), tangent); }
QZ_NATIVE(0x250280, gcPose00250280, "vpp");

void gcPose00250ef0(GcPose* pose, float scale) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotSway, 1416);
  pose->q.sway.scale = scale;
  pose->flags |= kGcPoseDirty;
}
QZ_NATIVE(0x250EF0, gcPose00250ef0, "vpx");

// ---- Timed position motion ----

void gcPose00250500(GcPose* pose, const float* target, int32_t frames) {
  check(pose->v3.mode == kGcPosTimed, 1137);
  GcPosTimed& m = pose->v3.timed;
  m.curve = 0;
  for (int i = 0; i < 3; ++i) m.a[i] = target[i], m.b[i] = pose->v3.value[i];
  begin_motion(m, pose, frames);
}
QZ_NATIVE(0x250500, gcPose00250500, "vppi");

void gcPoseStartEaseInTranslation(GcPose* pose, const float* target, int32_t frames) {
  check_kind_mode(pose, kGcPosePosition, kGcPosTimed, 1269);
  GcPosTimed& m = pose->v3.timed;
  const Quadratic q = begin_quadratic(pose, target, frames);
  const float k = div(2.0f, q.t * q.t);
  for (int i = 0; i < 3; ++i) m.a[i] = q.d[i] * k, m.b[i] = 0.0f;
  begin_motion(m, pose, frames);
}

void gcPoseStartEaseOutTranslation(GcPose* pose, const float* target, int32_t frames) {
  check_kind_mode(pose, kGcPosePosition, kGcPosTimed, 1238);
  GcPosTimed& m = pose->v3.timed;
  const Quadratic q = begin_quadratic(pose, target, frames);
  const float k = div(2.0f, q.t * q.t);
  for (int i = 0; i < 3; ++i) {
    const float dk = q.d[i] * k;
    m.a[i] = neg(dk);
    m.b[i] = q.t * dk;
  }
  begin_motion(m, pose, frames);
}

void gcPoseStartDirectedTranslation(GcPose* pose, const float* target, int32_t frames, const float* velocity) {
  check_kind_mode(pose, kGcPosePosition, kGcPosTimed, 1193);
  GcPosTimed& m = pose->v3.timed;
  const Quadratic q = begin_quadratic(pose, target, frames);
  const SgV3d v = v3(velocity);
  SgV3d dn{q.d[0], q.d[1], q.d[2]}, vn = v;
  for (int i = 0; i < 3; ++i) m.b[i] = v[i];
  qzsg_SgV3dNormalize(&dn, &dn);
  qzsg_SgV3dNormalize(&vn, &vn);
  const float c = add(add(dn.x * vn.x, dn.y * vn.y), dn.z * vn.z);
  const float along = qzsg_SgV3dLength(&v) * c;
  const float k = div(-1.0f, q.t * q.t);
  for (int i = 0; i < 3; ++i) {
    const float w = along * dn[i];
    const float r = sub(q.t * w, q.d[i]);
    const float rest = sub(v[i], w);
    const float first = add(r, r) * k;
    m.a[i] = add(first, add(rest * q.t, rest * q.t) * k);
  }
  begin_motion(m, pose, frames);
}

void gcPose00250480(GcPose* pose) {
  check_kind_mode(pose, kGcPosePosition, kGcPosTimed, 1126);
  pose->v3.timed.motion &= ~kGcPoseMoving;
}
QZ_NATIVE(0x250480, gcPose00250480, "vp");

void gcPose0024f780(GcPose* pose) {
  check_kind_mode(pose, kGcPosePosition, kGcPosTimed, 853);
  pose->v3.timed.motion = 0;
}
QZ_NATIVE(0x24F780, gcPose0024f780, "vp");

int32_t gcPose00250b90(GcPose* pose) {
  check(pose->v3.mode == kGcPosTimed, 1298);
  return (pose->v3.timed.motion & kGcPoseMoving) ? 1 : 0;
}
QZ_NATIVE(0x250B90, gcPose00250b90, "ip");

// ---- Timed rotation ----

void gcPoseStartRotation(GcPose* pose, const float* axis, float startAngle, float endAngle, int32_t frames) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotTimed, 1373);
  GcRotTimed& m = pose->q.timed;
  m.curve = 1;
  for (int i = 0; i < 3; ++i) m.axis[i] = axis[i];
  m.startAngle = startAngle;
  m.endAngle = endAngle;
  quat_rotate(pose->q.value, v3(m.axis), degrees_of(startAngle), 0);
  const float delta = sub(endAngle, startAngle);
  const float t = seconds(frames * kGcPoseFrame);
  const float alpha = div(add(delta, delta), t * t);
  m.velocity = t * alpha;
  m.acceleration = neg(alpha);
  pose->counter = 0;
  m.endCount = frames * kGcPoseFrame;
  m.motion |= kGcPoseMoving;
}

void gcPose00250c70(GcPose* pose) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotTimed, 1337);
  pose->q.timed.motion &= ~kGcPoseMoving;
}
QZ_NATIVE(0x250C70, gcPose00250c70, "vp");

int32_t gcPose00250e70(GcPose* pose) {
  check_kind_mode(pose, kGcPoseRotation, kGcRotTimed, 1405);
  return (pose->q.timed.motion & kGcPoseMoving) ? 1 : 0;
}
QZ_NATIVE(0x250E70, gcPose00250e70, "ip");
