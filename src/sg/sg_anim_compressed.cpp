// The compressed rotation-translation keyframe scheme (id 2): compressed floats, the spherical
// interpolation with the console-exact arc cosine and sine, the scheme's callbacks and its
// registration with the animation toolkit. All arithmetic is console float arithmetic.
#include "sg/sg_anim_compressed.h"

#include <cstddef>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_float.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg/sg_stream.h"

using namespace sgf;

namespace {

constexpr uint32_t kKeySize = sizeof(SgpCompressedKey);
constexpr uint32_t kKeyStreamBytes = 22;  // time, seven compressed values, previous-keyframe offset

// Keyframes and slots are copied in and out: a guest caller need not keep them aligned.
SgpCompressedKey load_key(GuestAddress a) {
  SgpCompressedKey k;
  std::memcpy(&k, qz_g2h(a), sizeof k);
  return k;
}
// A slot (the standard bone layout): keyframe pair, quaternion, translation.
SgpHAnimKey load_slot(GuestAddress a) {
  SgpHAnimKey s;
  std::memcpy(&s, qz_g2h(a), sizeof s);
  return s;
}
void store_value(GuestAddress slot, const float q[4], const float t[3]) {
  std::memcpy(qz_g2h(slot + offsetof(SgpHAnimKey, q)), q, 16);
  std::memcpy(qz_g2h(slot + offsetof(SgpHAnimKey, t)), t, 12);
}

float dot(const float a[4], const float b[4]) {
  return add(add(add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]), a[3] * b[3]);
}

// A read of exactly n bytes (the stream and the host are both little-endian); a short one fails.
bool read_exact(SgStream* s, void* buffer, uint32_t n) { return qzsg_SgStreamRead(s, buffer, n) == n; }

const SgtAnimClip& clip(GuestAddress animation) { return *qz_guest_ptr<const SgtAnimClip>(animation); }

}  // namespace

// ---- Compressed floats ----

float sg_anim_expand(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  if (!(h & 0x7FFFu)) return pattern(sign);
  return pattern(sign | 0x38000000u | (static_cast<uint32_t>(h & 0x7FFFu) << 12));
}

uint16_t sg_anim_compress(float x) {
  uint32_t b = bits(x);
  const uint32_t exponent = (b >> 23) & 0xFFu;
  // Round half away from zero at the kept precision, unless that would carry out of the largest exponent.
  if (exponent > 12 && (b & 0x800u) && !(exponent >= 254 && (b & 0x7FF000u) == 0x7FF000u))
    b = bits(add(x, pattern((b & 0x80000000u) | ((exponent - 12) << 23))));
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000u);
  // |x| >= 2 by its bits (the console has no infinities or NaNs to tell apart).
  if ((b & 0x7FFFFFFFu) >= 0x40000000u) return static_cast<uint16_t>(sign | 0x7FFFu);
  const uint32_t e = (b >> 23) & 0xFFu;
  if (e < 112) return sign;
  return static_cast<uint16_t>(sign | ((e - 112) << 11) | ((b >> 12) & 0x7FFu));
}

// ---- Spherical interpolation ----

void qz_anim_slerp(float out[4], const float q1[4], const float q2[4], float cosine, float t) {
  float w1 = sub(1.0f, t), w2 = t;
  if (cosine < pattern(0x3F7FBE77u)) {  // 0.999
    const float theta = sg_slerp_acos(cosine);
    // The reciprocal of sin theta weights both sines, as the scheme's keyframe blend forms it.
    const float k = div(1.0f, qz_anim_sin(theta));
    w1 = qz_anim_sin(w1 * theta) * k;
    w2 = qz_anim_sin(t * theta) * k;
  }
  for (int i = 0; i < 4; ++i) out[i] = add(q1[i] * w1, q2[i] * w2);
}

// ---- Callbacks ----

void qzsg_func_00415ad0(GuestAddress matrix, GuestAddress frame) { qzsg_func_003954b0(matrix, frame); }

void qzsg_func_00417310(GuestAddress out, GuestAddress frame1, GuestAddress frame2) {
  qzsg_func_00396520(out, frame1, frame2);
}

void qzsg_func_004165a0(GuestAddress out, GuestAddress frame1, GuestAddress frame2, float alpha) {
  const SgpHAnimKey f1 = load_slot(frame1);
  SgpHAnimKey f2 = load_slot(frame2);
  float t[3];
  for (int i = 0; i < 3; ++i) t[i] = add(f1.t[i], sub(f2.t[i], f1.t[i]) * alpha);
  float d = dot(f1.q, f2.q);
  if (d < 0.0f) {
    d = neg(d);
    for (float& c : f2.q) c = neg(c);
    std::memcpy(qz_g2h(frame2 + offsetof(SgpHAnimKey, q)), f2.q, 16);
  }
  float q[4];
  qz_anim_slerp(q, f1.q, f2.q, d, alpha);
  store_value(out, q, t);
}

void qzsg_func_00415bc0(GuestAddress out, GuestAddress key1, GuestAddress key2, float time, GuestAddress custom) {
  const SgpCompressedKey k1 = load_key(key1), k2 = load_key(key2);
  SgpCompressedCustom c;
  std::memcpy(&c, qz_g2h(custom), sizeof c);
  const float f = div(sub(time, k1.time), sub(k2.time, k1.time));
  float t[3], q1[4], q2[4];
  for (int i = 0; i < 3; ++i) {
    const float c1 = sg_anim_expand(k1.t[i]), c2 = sg_anim_expand(k2.t[i]);
    t[i] = add(c.offset[i], add(c1, sub(c2, c1) * f) * c.scale[i]);
  }
  for (int i = 0; i < 4; ++i) {
    q1[i] = sg_anim_expand(k1.q[i]);
    q2[i] = sg_anim_expand(k2.q[i]);
  }
  float d = dot(q1, q2);
  if (d < 0.0f) {
    d = neg(d);
    for (float& v : q2) v = neg(v);
  }
  float q[4];
  qz_anim_slerp(q, q1, q2, d, f);
  store_value(out, q, t);
}

void qzsg_func_00416e10(GuestAddress key, GuestAddress start) {
  SgpCompressedKey k = load_key(key);
  const SgpCompressedKey s = load_key(start);
  float q[4], r[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 4; ++i) q[i] = sg_anim_expand(k.q[i]);
  float sq[4];
  for (int i = 0; i < 4; ++i) sq[i] = sg_anim_expand(s.q[i]);
  const float len2 = dot(sq, sq);
  if (len2 > 0.0f) {
    for (int i = 0; i < 3; ++i) r[i] = div(neg(sq[i]), len2);
    r[3] = div(sq[3], len2);
  }
  // r q, in the product's written order.
  const float w = sub(r[3] * q[3], add(add(r[0] * q[0], r[1] * q[1]), r[2] * q[2]));
  const float x = sub(add(add(r[3] * q[0], r[0] * q[3]), r[1] * q[2]), r[2] * q[1]);
  const float y = sub(add(add(r[3] * q[1], r[1] * q[3]), r[2] * q[0]), r[0] * q[2]);
  const float z = sub(add(add(r[3] * q[2], r[2] * q[3]), r[0] * q[1]), r[1] * q[0]);
  const float product[4] = {x, y, z, w};
  for (int i = 0; i < 4; ++i) k.q[i] = sg_anim_compress(product[i]);
  for (int i = 0; i < 3; ++i) k.t[i] = sg_anim_compress(sub(sg_anim_expand(k.t[i]), sg_anim_expand(s.t[i])));
  std::memcpy(qz_g2h(key + offsetof(SgpCompressedKey, q)), k.q, 14);
}

GuestAddress qzsg_func_00416bc0(GuestAddress stream, GuestAddress animation) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = clip(animation);
  const uint32_t count = c.keyframe_count > 0 ? static_cast<uint32_t>(c.keyframe_count) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    SgpCompressedKey k{};
    uint32_t offset = 0;
    // Mend: the previous-keyframe offset comes from outside; one at or past the last keyframe
    // would link outside the keyframe array, so it fails the read like a short one.
    if (!read_exact(st, &k.time, 4) || !read_exact(st, k.q, 14) || !read_exact(st, &offset, 4) ||
        offset >= count * kKeySize) {
      // The toolkit keeps the animation whatever this returns: the keyframes not read are left
      // harmless, linked to themselves at time 0 with no rotation and no translation.
      for (uint32_t j = i; j < count; ++j) {
        const GuestAddress a = c.keyframes + kKeySize * j;
        SgpCompressedKey rest{a, 0.0f, {0, 0, 0, 0x7800}, {0, 0, 0}, 0};
        std::memcpy(qz_g2h(a), &rest, sizeof rest);
      }
      return 0;
    }
    k.previous = c.keyframes + kKeySize * (offset / kKeySize);
    std::memcpy(qz_g2h(c.keyframes + kKeySize * i), &k, offsetof(SgpCompressedKey, pad));
  }
  SgpCompressedCustom custom{};
  if (!read_exact(st, &custom, sizeof custom)) return 0;
  std::memcpy(qz_g2h(c.custom), &custom, sizeof custom);
  return animation;
}

int32_t qzsg_func_00416cf0(GuestAddress animation, GuestAddress stream) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = clip(animation);
  for (int32_t i = 0; i < c.keyframe_count; ++i) {
    const SgpCompressedKey k = load_key(c.keyframes + kKeySize * static_cast<uint32_t>(i));
    const uint32_t offset = k.previous - c.keyframes;
    if (!qzsg_SgStreamWriteReal(st, &k.time, 4) || !qzsg_SgStreamWrite(st, k.q, 14) ||
        !qzsg_SgStreamWriteInt32(st, &offset, 4))
      return 0;
  }
  SgpCompressedCustom custom;
  std::memcpy(&custom, qz_g2h(c.custom), sizeof custom);
  return qzsg_SgStreamWriteReal(st, &custom, sizeof custom) ? 1 : 0;
}

int32_t qzsg_func_00416df0(GuestAddress animation) {
  return clip(animation).keyframe_count * static_cast<int32_t>(kKeyStreamBytes) +
         static_cast<int32_t>(sizeof(SgpCompressedCustom));
}

// ---- Registration ----

int qzsg_func_00417470() {
  const SgtAnimScheme scheme{kSgCompressedSchemeId,
                             sizeof(SgpHAnimKey),
                             sizeof(SgpCompressedKey),
                             sg_host_fn(qzsg_func_00415ad0, "vii"),
                             sg_host_fn(qzsg_func_004165a0, "viiix"),
                             sg_host_fn(qzsg_func_00415bc0, "viiixi"),
                             sg_host_fn(qzsg_func_00417310, "viii"),
                             sg_host_fn(qzsg_func_00416e10, "vii"),
                             sg_host_fn(qzsg_func_00416bc0, "iii"),
                             sg_host_fn(qzsg_func_00416cf0, "iii"),
                             sg_host_fn(qzsg_func_00416df0, "ii"),
                             sizeof(SgpCompressedCustom)};
  // The toolkit copies the record from guest memory: it is laid out in the scheme's own word.
  std::memcpy(qz_g2h(kSgCompressedSchemeRecord), &scheme, sizeof scheme);
  return qzsg_func_003d5000(kSgCompressedSchemeRecord) ? 1 : 0;
}

QZ_HOSTFN(qzsg_func_00415ad0, "vii");
QZ_HOSTFN(qzsg_func_004165a0, "viiix");
QZ_HOSTFN(qzsg_func_00415bc0, "viiixi");
QZ_HOSTFN(qzsg_func_00417310, "viii");
QZ_HOSTFN(qzsg_func_00416e10, "vii");
QZ_HOSTFN(qzsg_func_00416bc0, "iii");
QZ_HOSTFN(qzsg_func_00416cf0, "iii");
QZ_HOSTFN(qzsg_func_00416df0, "ii");
