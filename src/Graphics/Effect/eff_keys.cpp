// Keyed colour, alpha and scalar tracks, the particle key state, the Catmull-Rom point and the
// matrix to quaternion conversion, under the console float rules.
#include "Graphics/Effect/eff_keys.h"

#include <cstring>

#include "Graphics/Effect/eff_anchor.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"

namespace {

// Samples effect tracks at a frame and does two separate vector jobs. For a track, resolve picks
// the two keys around the frame and a weight u, and a sampler then blends those keys; the particle
// sampler stores several such results in one point record. Vector work runs through the shared
// qzpc_vu0 registers, with VF10 as the result and VF2, VF11, VF12 and the accumulator as scratch,
// so a caller must read VF10 before the next call that loads it.
constexpr int XYZW = kQzVu0XYZW;
constexpr int kAcc = kQzVu0Acc, kPer = kQzVu0PerLane, kLx = 0;

// The frame of a middle key: the single product truncated toward zero.
int32_t key_frame(float fraction, int32_t duration) { return qzpc_ee_ftoi(fraction * float(duration)); }

// The 64-bit arguments let callers subtract frame numbers without 32-bit overflow. A zero divisor
// is left to qzpc_ee_div.
float ratio(int64_t num, int64_t den) { return qzpc_ee_div(float(num), float(den)); }

// Which keys a frame lies between, and where: 0 start, 1 middle 1, 2 middle 2, 3 end.
struct Segment {
  int from, to;
  float u;
};

Segment resolve(uint8_t mode, float t1, float t2, int32_t f, int32_t d) {
  switch (mode) {
    case 0:
      return {0, 3, ratio(f, d)};
    case 1: {
      const int32_t k1 = key_frame(t1, d);
      if (f < k1) return {0, 1, ratio(f, k1)};
      return {1, 3, ratio(int64_t(f) - k1, int64_t(d) - k1)};
    }
    case 2: {
      const int32_t k1 = key_frame(t1, d), k2 = key_frame(t2, d);
      if (f < k1) return {0, 1, ratio(f, k1)};
      if (f < k2) return {1, 2, ratio(int64_t(f) - k1, int64_t(k2) - k1)};
      return {2, 3, ratio(int64_t(f) - k2, int64_t(d) - k2)};
    }
    default:
      return {0, 3, 0.0f};
  }
}

float scalar_key(const EffScalarKeys* k, int i) {
  switch (i) {
    case 0: return k->startValue;
    case 1: return k->midValue1;
    case 2: return k->midValue2;
    default: return k->endValue;
  }
}

uint32_t colour_key(const EffColorKeys* k, int i) {
  switch (i) {
    case 0: return k->startColor;
    case 1: return k->midColor1;
    case 2: return k->midColor2;
    default: return k->endColor;
  }
}

// Register r = the four bytes of c as floats scaled to 0..1 by the factor in VF2.x.
void unpack(int r, uint32_t c) {
  // VF2.x must already hold the scale, so r cannot be 2. The lowest byte goes to lane x.
  int32_t lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = int32_t((c >> (8 * i)) & 0xFF);
  std::memcpy(qzpc_vu0.vf[r], lanes, 16);
  qz_vu0_itof_s(r, XYZW, r);
  qz_vu0_mul_s(r, XYZW, r, 2, kLx);
}

// The fade-in is tested first and wins where the fades overlap. With d = 100, fadeInEnd = 0.25 and
// fadeOutStart = 0.75, frame 5 gives 5 / 25 = 0.2 and frame 90 gives 10 / 25 = 0.4.
float alpha_factor(const EffAlphaEnvelope* e, int32_t f, int32_t d) {
  const int32_t fade_in = key_frame(e->fadeInEnd, d);
  if (f < fade_in) return ratio(f, fade_in);
  const int32_t fade_out = key_frame(e->fadeOutStart, d);
  if (fade_out < f) return ratio(int64_t(d) - f, int64_t(d) - fade_out);
  return 1.0f;
}

void load(int r, const float* v) { std::memcpy(qzpc_vu0.vf[r], v, 16); }
void load_weight(int r, float h) {
  float* d = qzpc_vu0.vf[r];
  d[0] = d[1] = d[2] = h;
  d[3] = 0.0f;
}

}  // namespace

float mdlEffectSampleScalarKeys(const EffScalarKeys* k, int32_t frame, int32_t duration) {
  if (duration == 0) return k->startValue;
  const Segment s = resolve(k->mode, k->midTime1, k->midTime2, frame, duration);
  const float from = scalar_key(k, s.from), to = scalar_key(k, s.to);
  return qzpc_ee_add(from, s.u * qzpc_ee_sub(to, from));
}

uint32_t mdlEffectSamplePackedColor(const EffColorKeys* k, const EffAlphaEnvelope* e, int32_t frame,
                                    int32_t duration) {
  if (duration == 0) return e->alpha << 24 | (k->startColor & 0xFFFFFFu);
  const Segment s = resolve(k->mode, k->midTime1, k->midTime2, frame, duration);
  // VF2.x carries the scalar factors in turn: byte scale, u, 1 - u, then 255. Both colours must be
  // unpacked before the scale is overwritten.
  float* f2 = qzpc_vu0.vf[2];
  f2[0] = qzpc_ee_float(kEffColorScaleBits);
  unpack(11, colour_key(k, s.to));
  unpack(10, colour_key(k, s.from));
  // from (1 - u) + to u.
  f2[0] = s.u;
  // The accumulator takes the later key times u, and the multiply-add puts the earlier key's share
  // on top. A channel going from 0 to 255 at u = 0.25 reaches 63.75 and is truncated to 63.
  qz_vu0_mul_s(kAcc, XYZW, 11, 2, kLx);
  f2[0] = qzpc_ee_sub(1.0f, s.u);
  qz_vu0_madd_s(10, XYZW, 10, 2, kLx);
  f2[0] = 255.0f;
  qz_vu0_mul_s(10, XYZW, 10, 2, kLx);
  qz_vu0_ftoi_s(10, XYZW, 10);
  uint32_t lanes[4];
  std::memcpy(lanes, qzpc_vu0.vf[10], 16);
  // Lane w is dropped because alpha comes from the envelope. The masks keep a channel outside
  // 0..255 from spilling into its neighbour.
  const uint32_t rgb = (lanes[0] & 0xFF) | (lanes[1] & 0xFF) << 8 | (lanes[2] & 0xFF) << 16;
  const float a = alpha_factor(e, frame, duration);
  const uint32_t alpha = uint32_t(qzpc_ee_ftoi(float(e->alpha) * a));
  return alpha << 24 | rgb;
}

// Fills bytes 20 to 31 of the point and leaves its leading position alone. In spin mode 2 the
// angle comes from the projected step between the current and previous positions, otherwise from
// the angle track.
void mdlEffectSampleKeyState(GuestAddress point, const void* params, int32_t age, GuestAddress previous) {
  const auto* p = static_cast<const uint8_t*>(params);
  int32_t lifetime;
  std::memcpy(&lifetime, p + kEffParamsLifetime, 4);
  auto* pt = static_cast<uint8_t*>(qz_g2h(point));
  const uint32_t colour =
      mdlEffectSamplePackedColor(reinterpret_cast<const EffColorKeys*>(p + kEffParamsColorKeys),
                                 reinterpret_cast<const EffAlphaEnvelope*>(p + kEffParamsAlpha), age, lifetime);
  std::memcpy(pt + 20, &colour, 4);
  const float size = mdlEffectSampleScalarKeys(reinterpret_cast<const EffScalarKeys*>(p + kEffParamsSizeKeys), age,
                                               lifetime);
  std::memcpy(pt + 24, &size, 4);
  float angle;
  if (p[kEffParamsSpinMode] == 2) {
    load(10, reinterpret_cast<const float*>(pt));
    mdlEffectProjectAnchorDepth();
    // Copied out because the second projection reuses VF10.
    const float cx = qzpc_vu0.vf[10][0], cy = qzpc_vu0.vf[10][1];
    load(10, static_cast<const float*>(qz_g2h(previous)));
    mdlEffectProjectAnchorDepth();
    const float dx = qzpc_ee_sub(qzpc_vu0.vf[10][0], cx), dy = qzpc_ee_sub(qzpc_vu0.vf[10][1], cy);
    // A NaN difference counts as movement.
    angle = (dx != 0.0f || dy != 0.0f) ? func_0052ea18(dy, dx) : 0.0f;
  } else {
    angle = mdlEffectSampleScalarKeys(reinterpret_cast<const EffScalarKeys*>(p + kEffParamsAngleKeys), age, lifetime);
  }
  std::memcpy(pt + 28, &angle, 4);
}

void mdlEffectCatmullRomVU(const float* c, float t) {
  // Evaluates a cubic Hermite segment whose tangents are half the span between the neighbouring
  // points. For x values 0, 1, 2, 3 both tangents are 1, and t = 0.5 gives 0.5 * 1 + 0.125 * 1 -
  // 0.125 * 1 + 0.5 * 2 = 1.5. The weights have w = 0, so the point's w is 0 too.
  const float* c0 = c;
  const float* c1 = c + 4;
  const float* c2 = c + 8;
  const float* c3 = c + 12;
  alignas(16) static constexpr float kHalf[4] = {0.5f, 0.5f, 0.5f, 0.0f};
  alignas(16) float m1[4], m2[4];
  // m1 = 0.5 ((C1 - C0) + (C2 - C1)).
  load(10, c1), load(11, c0);
  qz_vu0_sub_s(10, XYZW, 10, 11, kPer);
  load(11, c2), load(12, c1);
  qz_vu0_sub_s(11, XYZW, 11, 12, kPer);
  qz_vu0_add_s(10, XYZW, 10, 11, kPer);
  load(12, kHalf);
  qz_vu0_mul_s(10, XYZW, 10, 12, kPer);
  std::memcpy(m1, qzpc_vu0.vf[10], 16);
  // m2 = 0.5 ((C2 - C1) + (C3 - C2)), with C2 - C1 still in VF11.
  load(12, c3), load(10, c2);
  qz_vu0_sub_s(12, XYZW, 12, 10, kPer);
  qz_vu0_add_s(11, XYZW, 11, 12, kPer);
  load(12, kHalf);
  qz_vu0_mul_s(11, XYZW, 11, 12, kPer);
  std::memcpy(m2, qzpc_vu0.vf[11], 16);
  // Hermite weights.
  const float t2 = t * t, t3 = t * t2;
  const float h00 = qzpc_ee_add(qzpc_ee_sub(2.0f * t3, 3.0f * t2), 1.0f);
  const float h10 = qzpc_ee_add(qzpc_ee_sub(t3, 2.0f * t2), t);
  const float h11 = qzpc_ee_sub(t3, t2);
  const float h01 = qzpc_ee_add(-2.0f * t3, 3.0f * t2);
  // ((h00 C1 + h10 m1) + h11 m2) + h01 C2.
  load_weight(12, h00), load(10, c1);
  qz_vu0_mul_s(kAcc, XYZW, 10, 12, kPer);
  load_weight(12, h10), load(10, m1);
  qz_vu0_madd_s(kAcc, XYZW, 10, 12, kPer);
  load_weight(12, h11), load(10, m2);
  qz_vu0_madd_s(kAcc, XYZW, 10, 12, kPer);
  load_weight(12, h01), load(10, c2);
  qz_vu0_madd_s(10, XYZW, 10, 12, kPer);
}

void effMiscMatrixToQuatVU(const float* matrix) {
  auto m = [&](int r, int col) { return matrix[4 * r + col]; };
  float q[4];
  const float s0 = qzpc_ee_add(qzpc_ee_add(qzpc_ee_add(m(0, 0), m(1, 1)), m(2, 2)), 1.0f);
  if (s0 >= 1.0f) {
    const float s = 2.0f * func_0052c398(s0);
    q[3] = -qzpc_ee_div(s, 4.0f);
    q[0] = qzpc_ee_div(qzpc_ee_sub(m(1, 2), m(2, 1)), s);
    q[1] = qzpc_ee_div(qzpc_ee_sub(m(2, 0), m(0, 2)), s);
    q[2] = qzpc_ee_div(qzpc_ee_sub(m(0, 1), m(1, 0)), s);
  } else {
    // With a negative trace the largest diagonal element leads, which keeps the divisor s well
    // away from 0 for a rotation. The diagonal 1, -1, -1 gives i = 0, s = 2 * sqrt(4) = 4 and q[0]
    // = 1, the other parts being zero.
    int i = m(0, 0) <= m(1, 1) ? 1 : 0;
    if (m(2, 2) > m(i, i)) i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const float s = 2.0f * qzpc_ee_sqrt(qzpc_ee_add(qzpc_ee_sub(qzpc_ee_sub(m(i, i), m(j, j)), m(k, k)), 1.0f));
    if (s != 0.0f) {
      q[i] = qzpc_ee_div(s, 4.0f);
      q[j] = qzpc_ee_div(qzpc_ee_add(m(i, j), m(j, i)), s);
      q[k] = qzpc_ee_div(qzpc_ee_add(m(i, k), m(k, i)), s);
      q[3] = -qzpc_ee_div(qzpc_ee_sub(m(j, k), m(k, j)), s);
    } else {
      // Only rows that do not form a rotation get here; they yield a unit quaternion on axis i
      // instead of a division by zero.
      q[i] = 1.0f;
      q[j] = q[k] = 0.0f;
      q[3] = 0.0f;
    }
  }
  std::memcpy(qzpc_vu0.vf[10], q, 16);
}
