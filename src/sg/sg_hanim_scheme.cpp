// The standard bone keyframe scheme (id 1): rotation quaternion and translation keyframes,
// slerp with the console-exact sine and the guest library's arc cosine, matrices from slots,
// products of slots, and the keyframe stream.
#include <cstddef>
#include <cstring>

#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_anim.h"
#include "sg/sg_float.h"
#include "sg/sg_hanim.h"

using namespace sgf;

namespace {

// Keyframes and slots are read and written through copies: a slot stride from a stream need not
// keep them 4-byte aligned.
SgpHAnimKey load(GuestAddress a) {
  SgpHAnimKey k;
  std::memcpy(&k, qz_g2h(a), sizeof k);
  return k;
}
// The value part (quaternion and translation) of a slot or keyframe; its header stays.
void store_value(GuestAddress a, const float q[4], const float t[3]) {
  std::memcpy(qz_g2h(a + offsetof(SgpHAnimKey, q)), q, 16);
  std::memcpy(qz_g2h(a + offsetof(SgpHAnimKey, t)), t, 12);
}

// fdlibm's single-precision sine kernel without argument reduction, every sum a console add.
float sine(float x) {
  const float z = x * x;
  float r = add(pattern(0xB2D72F34u), pattern(0x2F2EC9D3u) * z);
  r = add(pattern(0x3638EF1Bu), r * z);
  r = add(pattern(0xB9500D01u), r * z);
  r = add(pattern(0x3C088889u), r * z);
  r = add(pattern(0xBE2AAAABu), r * z);
  return add(add(x, 0.0f), (z * x) * r);
}

// Steps 2 to 6 of the interpolation: k2's quaternion is negated in place when the dot product is negative.
void slerp(GuestAddress out, GuestAddress a1, GuestAddress a2, float s, float (*sin_fn)(float)) {
  const SgpHAnimKey k1 = load(a1);
  SgpHAnimKey k2 = load(a2);
  float t[3];
  for (int i = 0; i < 3; ++i) t[i] = add(add(k1.t[i], 0.0f), sub(k2.t[i], k1.t[i]) * s);
  float d = add(add(add(k1.q[0] * k2.q[0], k1.q[1] * k2.q[1]), k1.q[2] * k2.q[2]), k1.q[3] * k2.q[3]);
  if (d < 0.0f) {
    d = neg(d);
    for (float& c : k2.q) c = neg(c);
    std::memcpy(qz_g2h(a2 + offsetof(SgpHAnimKey, q)), k2.q, 16);
  }
  float w1 = sub(1.0f, s), w2 = s;
  if (d < 0.999f) {
    const float theta = func_0052abd8(d);
    const float k = div(1.0f, sin_fn(theta));
    w1 = sin_fn(w1 * theta) * k;
    w2 = sin_fn(s * theta) * k;
  }
  float q[4];
  for (int i = 0; i < 4; ++i) q[i] = add(k2.q[i] * w2, k1.q[i] * w1);
  store_value(out, q, t);
}

// a b as quaternions: the product the add callback and the auxiliary use.
void quat_product(float out[4], const float a[4], const float b[4]) {
  float v[3] = {sub(a[1] * b[2], a[2] * b[1]), sub(a[2] * b[0], a[0] * b[2]), sub(a[0] * b[1], a[1] * b[0])};
  for (int i = 0; i < 3; ++i) v[i] = add(v[i], a[3] * b[i]);
  for (int i = 0; i < 3; ++i) v[i] = add(v[i], b[3] * a[i]);
  out[3] = sub(a[3] * b[3], add(add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]));
  std::memcpy(out, v, sizeof v);
}

}  // namespace

float qz_sin_poly_003955a0(float x) { return sine(x); }
float qz_sin_poly_00395bd0(float x) { return sine(x); }

void qzsg_func_003954b0(GuestAddress matrix, GuestAddress slot) {
  const SgpHAnimKey s = load(slot);
  const float x = s.q[0], y = s.q[1], z = s.q[2], w = s.q[3];
  auto twice = [](float v) { return v + v; };
  SgMatrix* m = qz_guest_ptr<SgMatrix>(matrix);
  m->right = {sub(1.0f, twice(add(y * y, z * z))), twice(add(x * y, z * w)), twice(sub(x * z, y * w))};
  m->up = {twice(sub(x * y, z * w)), sub(1.0f, twice(add(x * x, z * z))), twice(add(y * z, x * w))};
  m->at = {twice(add(x * z, y * w)), twice(sub(y * z, x * w)), sub(1.0f, twice(add(x * x, y * y)))};
  m->pos = {s.t[0], s.t[1], s.t[2]};
  m->flags = 3;
}

void qzsg_func_003955a0(GuestAddress out, GuestAddress k1, GuestAddress k2, float time) {
  const float t1 = load(k1).time;
  const float s = div(sub(time, t1), sub(load(k2).time, t1));
  slerp(out, k1, k2, s, qz_sin_poly_003955a0);
}

void qzsg_func_00395bd0(GuestAddress out, GuestAddress s1, GuestAddress s2, float alpha) {
  slerp(out, s1, s2, alpha, qz_sin_poly_00395bd0);
}

void qzsg_func_00396520(GuestAddress out, GuestAddress a, GuestAddress b) {
  const SgpHAnimKey ka = load(a), kb = load(b);
  float q[4], t[3];
  quat_product(q, ka.q, kb.q);
  for (int i = 0; i < 3; ++i) t[i] = add(ka.t[i], kb.t[i]);
  store_value(out, q, t);
}

void qzsg_func_003963c0(GuestAddress k, GuestAddress start) {
  SgpHAnimKey kf = load(k);
  const SgpHAnimKey st = load(start);
  const float* s = st.q;
  const float len2 = add(add(add(s[0] * s[0], s[1] * s[1]), s[2] * s[2]), s[3] * s[3]);
  if (len2 > 0.0f) {
    const float r = div(1.0f, len2);
    const float inverse[4] = {neg(s[0]) * r, neg(s[1]) * r, neg(s[2]) * r, s[3] * r};
    float q[4];
    quat_product(q, kf.q, inverse);
    std::memcpy(kf.q, q, sizeof q);
  }
  for (int i = 0; i < 3; ++i) kf.t[i] = sub(kf.t[i], st.t[i]);
  store_value(k, kf.q, kf.t);
}

GuestAddress qzsg_func_003961f0(GuestAddress stream, GuestAddress animation) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(animation);
  const uint32_t count = static_cast<uint32_t>(c.keyframe_count);
  for (uint32_t i = 0; i < count; ++i) {
    SgpHAnimKey* k = qz_guest_ptr<SgpHAnimKey>(c.keyframes + 36 * i);
    float v[8];
    uint32_t offset = 0;
    // A link at or past the last keyframe is refused; so is a short read.
    if (!qzsg_SgStreamReadReal(st, v, sizeof v) || !qzsg_SgStreamReadInt32(st, &offset, 4) || offset / 36 >= count) {
      // The keyframes not read are left harmless: linked to themselves at time 0 with no rotation.
      for (uint32_t j = i; j < count; ++j) {
        SgpHAnimKey* rest = qz_guest_ptr<SgpHAnimKey>(c.keyframes + 36 * j);
        std::memset(rest, 0, sizeof *rest);
        rest->previous = c.keyframes + 36 * j;
        rest->q[3] = 1.0f;
      }
      return 0;
    }
    k->time = v[0];
    std::memcpy(k->q, v + 1, 16);
    std::memcpy(k->t, v + 5, 12);
    k->previous = c.keyframes + 36 * (offset / 36);
  }
  return animation;
}
GuestAddress func_004654a0(GuestAddress stream, GuestAddress animation) { return qzsg_func_003961f0(stream, animation); }

int32_t qzsg_func_003962e0(GuestAddress animation, GuestAddress stream) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(animation);
  for (int32_t i = 0; i < c.keyframe_count; ++i) {
    const SgpHAnimKey& k = *qz_guest_ptr<SgpHAnimKey>(c.keyframes + 36 * static_cast<uint32_t>(i));
    float v[8] = {k.time, k.q[0], k.q[1], k.q[2], k.q[3], k.t[0], k.t[1], k.t[2]};
    const uint32_t offset = k.previous - c.keyframes;
    if (!qzsg_SgStreamWriteReal(st, v, sizeof v) || !qzsg_SgStreamWriteInt32(st, &offset, 4)) return 0;
  }
  return 1;
}

int32_t qzsg_func_003963b0(GuestAddress animation) { return qz_guest_ptr<SgtAnimClip>(animation)->keyframe_count * 36; }

QZ_NATIVE(0x4654A0, func_004654a0, "iii");
QZ_HOSTFN(qzsg_func_003954b0, "vii");
// The game's entry point of the standard keyframe apply runs this same body.
QZ_NATIVE(0x464760, qzsg_func_003954b0, "vii");
QZ_HOSTFN(qzsg_func_003955a0, "viiix");
QZ_HOSTFN(qzsg_func_00395bd0, "viiix");
QZ_HOSTFN(qzsg_func_00396520, "viii");
QZ_HOSTFN(qzsg_func_003963c0, "vii");
QZ_HOSTFN(qzsg_func_003961f0, "iii");
QZ_HOSTFN(qzsg_func_003962e0, "iii");
QZ_HOSTFN(qzsg_func_003963b0, "ii");
