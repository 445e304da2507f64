// The battle camera's keyframe curve: appends into the key ring (mirrored into the engine spline),
// the builders, the key blend, the linear, Bezier and spherical evaluators, the per-frame advance,
// the sampling into the camera's pose and the two timing set-ups. Console float rules throughout.
#include "Battle/btl_camera_curve.h"

#include <cstring>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_work.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_math.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_spline.h"

namespace {

constexpr uint32_t kSecondBlendBits = 0x3F2AAAABu;  // 0.6666667
constexpr uint32_t kFourKeyEndBits = 0x3F7FF972u;   // 0.9999
constexpr uint32_t kSinC11Bits = 0xB2D72F34u;
constexpr uint32_t kSinC7Bits = 0xB9500D01u;
constexpr uint32_t kSinC5Bits = 0x3C088889u;
constexpr uint32_t kEvalSinC9Bits = 0x3638EF1Bu;
constexpr int kSegmentSteps = 4;

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float pattern(uint32_t u) { return qzpc_ee_float(u); }
float data_f32(GuestAddress a) { return qzpc_ee_float(qz_guest_read32(a)); }
float segment_length() { return data_f32(kBtlCamKeySpacing); }

// The odd polynomial c13, c9 and c3 of which come from the caller's console data.
struct SinTerms {
  float c13, c9, c3;
};
SinTerms blend_terms() {
  return {data_f32(kBtlCurveBlendSinC13), data_f32(kBtlCurveBlendSinC9), data_f32(kBtlCurveBlendSinC3)};
}
SinTerms eval_terms() {
  return {data_f32(kBtlCurveEvalSinC13), pattern(kEvalSinC9Bits), data_f32(kBtlCurveEvalSinC3)};
}

float poly_sin(float x, const SinTerms& k) {
  const float x2 = x * x;
  float p = add(k.c13 * x2, pattern(kSinC11Bits));
  p = add(p * x2, k.c9);
  p = add(p * x2, pattern(kSinC7Bits));
  p = add(p * x2, pattern(kSinC5Bits));
  p = add(p * x2, k.c3);
  return add(x, (x2 * x) * p);
}

// Spherical interpolation from q0 to q1 at t; out may be either input.
void slerp(float* out, const float* q0, const float* q1, float t, const SinTerms& k) {
  SgtQuatSlerpState s;
  qzsg_SgtQuatPrepareSlerp(reinterpret_cast<const SgtQuat*>(q0), reinterpret_cast<const SgtQuat*>(q1), &s);
  if (t <= 0.0f) {
    std::memmove(out, q0, 16);
    return;
  }
  if (t >= 1.0f) {
    std::memmove(out, q1, 16);
    return;
  }
  float wf = sub(1.0f, t), wt = t;
  if (!s.smallAngle) {
    wf = poly_sin(wf * s.angle, k);
    wt = poly_sin(wt * s.angle, k);
  }
  const float* from = &s.from.x;
  const float* to = &s.to.x;
  for (int i = 0; i < 4; ++i) out[i] = add(from[i] * wf, to[i] * wt);
}

void* spline_of(const BtlCameraCurve* c) { return c->spline ? qz_g2h(c->spline) : nullptr; }

// The segment of a parameter: first key slot i, next slot j and the fraction between them.
struct Segment {
  int i, j;
  float f;
};
Segment segment_at(const BtlCameraCurve* c, float p) {
  const float s = segment_length();
  int i = c->keyIndex;
  // Mend: the walk is bounded (the ring has four slots) so that a zero or tiny segment length in
  // the data cannot hang the frame.
  for (int n = 0; s > 0.0f && p >= s && n < kSegmentSteps; ++n) {
    p = sub(p, s);
    i += 1;
  }
  i &= 3;
  return {i, i == 3 ? 0 : i + 1, qzpc_ee_div(p, s)};
}

void clear_curve(BtlCameraCurve* c, uint16_t flags) {
  c->flags = flags;
  c->keyIndex = c->keyCount = c->writeIndex = 0;
  c->segmentTime = c->time = 0.0f;
}

void append_key(BtlCameraCurve* c, const BtlCameraPose* key) { btlMainCurveAppendKeyframe(c, key->pos, key->rot); }

BtlCameraCurve* curve_at(GuestAddress a) { return a ? qz_guest_ptr<BtlCameraCurve>(a) : nullptr; }

}  // namespace

int32_t btlMainCurveAppendKeyframe(BtlCameraCurve* curve, const float* position, const float* rotation) {
  if (curve->keyCount > 3) return 0;
  // The slot word lives in guest memory: it stays inside the ring.
  const int k = curve->writeIndex & 3;
  BtlCameraPose& key = curve->keys[k];
  if (position) {
    std::memmove(key.pos, position, sizeof key.pos);
    // Mend: a curve whose spline was never made keeps its keys only.
    if (!(curve->flags & kBtlCurveBezier))
      if (void* spline = spline_of(curve)) FUN_0048d370(spline, k, key.pos);
  }
  if (rotation) std::memmove(key.rot, rotation, sizeof key.rot);
  curve->writeIndex = static_cast<uint16_t>(k + 1 == 4 ? 0 : k + 1);
  curve->keyCount = static_cast<uint16_t>(curve->keyCount + 1);
  return 1;
}

// Departure: the reset keeps the effect controllers' existing call form (curve address, pose) and
// gives no result; the key count it would return is always 1.
void btlMainCurveReset(GuestAddress curve_address, const float* pose) {
  BtlCameraCurve* curve = curve_at(curve_address);
  if (!curve) return;
  clear_curve(curve, 0);
  append_key(curve, reinterpret_cast<const BtlCameraPose*>(pose));
}

void btlMainCurveSetPoses(BtlCameraCurve* curve, const BtlCameraPose* from, const BtlCameraPose* to, uint16_t flags) {
  clear_curve(curve, flags);
  BtlCameraPose blend;
  append_key(curve, from);
  btlMainBlendCameraKeyFrames(&blend, from, to, data_f32(kBtlCurveFirstBlend));
  append_key(curve, &blend);
  btlMainBlendCameraKeyFrames(&blend, from, to, pattern(kSecondBlendBits));
  append_key(curve, &blend);
  append_key(curve, to);
}

void btlMainCurveSetFourPoses(BtlCameraCurve* curve, const BtlCameraPose* k0, const BtlCameraPose* k1,
                              const BtlCameraPose* k2, const BtlCameraPose* k3, uint16_t flags) {
  clear_curve(curve, flags);
  for (const BtlCameraPose* k : {k0, k1, k2, k3}) append_key(curve, k);
}

void btlMainBlendCameraKeyFrames(BtlCameraPose* out, const BtlCameraPose* a, const BtlCameraPose* b, float t) {
  const float u = sub(1.0f, t);
  BtlCameraPose r;
  for (int i = 0; i < 3; ++i) r.pos[i] = add(a->pos[i] * u, b->pos[i] * t);
  slerp(r.rot, a->rot, b->rot, t, blend_terms());
  *out = r;
}

void btlMainEvalLinearPosition(BtlCameraCurve* curve, float* position, float parameter) {
  const Segment s = segment_at(curve, parameter);
  const float u = sub(1.0f, s.f);
  const float* a = curve->keys[s.i].pos;
  const float* b = curve->keys[s.j].pos;
  for (int k = 0; k < 3; ++k) position[k] = add(a[k] * u, b[k] * s.f);
}

void btlMainEvalBezierPosition(BtlCameraCurve* curve, float* position, float parameter) {
  const float p = parameter;
  const float s = sub(1.0f, p);
  const float w[4] = {s * (s * s), ((s * s) * p) * 3.0f, (s * (p * p)) * 3.0f, (p * p) * p};
  float r[3];
  std::memcpy(r, qz_g2h(kBtlCurveOrigin), sizeof r);
  for (int n = 0; n < 4; ++n) {
    const float* k = curve->keys[(curve->keyIndex + n) & 3].pos;
    for (int i = 0; i < 3; ++i) r[i] = add(r[i], k[i] * w[n]);
  }
  std::memcpy(position, r, sizeof r);
}

void btlMainEvalSlerpRotation(BtlCameraCurve* curve, float* rotation, float parameter) {
  const Segment s = segment_at(curve, parameter);
  slerp(rotation, curve->keys[s.i].rot, curve->keys[s.j].rot, s.f, eval_terms());
}

int32_t btlCameraAdvanceKeyframes(BtlCameraCurve* curve, float step) {
  if (curve->keyCount < 2) {
    curve->segmentTime = 0.0f;
    return 0;
  }
  float p = add(curve->segmentTime, step);
  const auto finish = [&](int consumed, float rest) {
    curve->keyCount = 1;
    curve->keyIndex = static_cast<uint16_t>(curve->keyIndex + consumed);
    p = rest;
  };
  switch (curve->keyCount) {
    case 2:
      if (p >= segment_length()) finish(1, 0.0f);
      break;
    case 3:
      if (p >= pattern(kSecondBlendBits)) finish(2, 0.0f);
      break;
    case 4:
      if (p >= pattern(kFourKeyEndBits)) finish(3, sub(p, 1.0f));
      break;
    default:
      break;
  }
  if (curve->keyIndex >= 4) curve->keyIndex &= 3;
  curve->segmentTime = p;
  return 1;
}

int32_t btlCameraSampleKeyframes(BtlCameraCurve* curve, float* position, float* rotation) {
  const uint16_t count = curve->keyCount;
  if (count == 0) return 0;
  if (count == 1) {
    const BtlCameraPose& k = curve->keys[curve->keyIndex & 3];
    std::memmove(position, k.pos, sizeof k.pos);
    std::memmove(rotation, k.rot, sizeof k.rot);
    return 0;
  }
  const float p = curve->segmentTime;
  if (count < 4) {
    btlMainEvalLinearPosition(curve, position, p);
  } else if (curve->flags & kBtlCurveBezier) {
    btlMainEvalBezierPosition(curve, position, p);
  } else if (void* spline = spline_of(curve)) {
    // (A curve without a spline leaves the position where it was.)
    func_0048d480(spline, kSgSplinePathDirect, p, position, nullptr);
  }
  btlMainEvalSlerpRotation(curve, rotation, p);
  return 1;
}

void btlCameraSetCurveDuration(BtlCameraCurve* curve, float seconds) {
  curve->duration = qzpc_ee_div(add(seconds, seconds) * 60.0f, 2.0f);
  curve->easeParam = 0.5f;
  curve->flags = static_cast<uint16_t>((curve->flags & ~kBtlCurveSmooth) | kBtlCurveEaseOut);
}

void FUN_002a3160(BtlCameraCurve* curve, float value) {
  curve->duration = qzpc_ee_div(value * 60.0f, 2.0f);
  curve->flags = static_cast<uint16_t>(curve->flags & ~(kBtlCurveSmooth | kBtlCurveEaseOut));
}
QZ_NATIVE(0x2A3160, FUN_002a3160, "vpx");

float* btlMainGetCameraFov() {
  BtlWork* w = btlWork();
  return w ? &w->camera.camFov : nullptr;
}

GuestAddress btlMainGetCameraCurve() {
  BtlWork* w = btlWork();
  return w ? qz_h2g(&w->camera.curve) : 0;
}
