// The compressed bone keyframe scheme (id 2): decompression and compression of the 16-bit
// values, the spherical blend with the set-up's arc cosine and the console sine, the eight
// callbacks and the registration the engine set-up makes before the engine opens.
#include "sg/sg_anim_scheme2.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_hanim.h"
#include "sg/sg_math.h"
#include "sg/sg_memory.h"

using namespace sgf;

namespace {

// Keyframes and slots go through copies: a stream's slot stride need not keep them aligned.
template <class T>
T load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Slot {
  GuestAddress k1, k2;
  float q[4];
  float t[3];
};
static_assert(sizeof(Slot) == kSgAnimScheme2SlotSize);

void store_value(void* slot, const float q[4], const float t[3]) {
  auto* p = static_cast<uint8_t*>(slot);
  std::memcpy(p + offsetof(Slot, q), q, 16);
  std::memcpy(p + offsetof(Slot, t), t, 12);
}

// Dot product of two quaternions, in the scheme's order.
float dot(const float a[4], const float b[4]) {
  return add(add(add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]), a[3] * b[3]);
}

const SgtAnimClip& clip(const void* animation) { return *static_cast<const SgtAnimClip*>(animation); }

}  // namespace

float sg_anim_decompress(uint16_t h) {
  const uint32_t sign = (h & 0x8000u) << 16;
  if ((h & 0x7FFFu) == 0) return pattern(sign);
  return pattern(sign | 0x38000000u | (static_cast<uint32_t>(h & 0x7FFFu) << 12));
}

uint16_t sg_anim_compress(float x) {
  uint32_t b = bits(x);
  const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000u);
  const uint32_t e = (b >> 23) & 0xFFu;
  // Half of the kept precision's unit is added with x's sign: rounding half away from zero.
  if (e > 12 && (b & 0x800u) && !(e >= 254 && ((b >> 12) & 0x7FFu) == 0x7FFu))
    b = bits(add(x, pattern((b & 0x80000000u) | ((e - 12) << 23))));
  if ((b & 0x7FFFFFFFu) >= 0x40000000u) return static_cast<uint16_t>(sign | 0x7FFFu);
  const uint32_t er = (b >> 23) & 0xFFu;
  if (er < 112) return sign;
  return static_cast<uint16_t>(sign | ((er - 112) << 11) | ((b >> 12) & 0x7FFu));
}

void qz_anim_slerp(float out[4], const float a[4], const float b[4], float s, float d) {
  float w1 = sub(1.0f, s), w2 = s;
  if (d < 0.999f) {
    const float theta = sg_slerp_acos(d);
    const float k = div(1.0f, qz_anim_sin(theta));
    w1 = qz_anim_sin(w1 * theta) * k;
    w2 = qz_anim_sin(s * theta) * k;
  }
  for (int i = 0; i < 4; ++i) out[i] = add(b[i] * w2, a[i] * w1);
}

// The slot layout is the standard scheme's: its apply and add serve this scheme too.
void qzsg_func_00415ad0(void* matrix, void* slot) { qzsg_func_003954b0(qz_h2g(matrix), qz_h2g(slot)); }
void qzsg_func_00417310(void* out, void* slot1, void* slot2) {
  qzsg_func_00396520(qz_h2g(out), qz_h2g(slot1), qz_h2g(slot2));
}

void qzsg_func_00415bc0(void* out, void* key1, void* key2, float time, void* custom) {
  const auto k1 = load<SgAnimKey2>(key1), k2 = load<SgAnimKey2>(key2);
  SgAnimKey2Custom c{{0, 0, 0}, {1, 1, 1}};
  if (qz_h2g(custom) != 0) c = load<SgAnimKey2Custom>(custom);
  const float s = div(sub(time, k1.time), sub(k2.time, k1.time));
  float q1[4], q2[4], t[3];
  for (int i = 0; i < 4; ++i) {
    q1[i] = sg_anim_decompress(k1.q[i]);
    q2[i] = sg_anim_decompress(k2.q[i]);
  }
  float d = dot(q1, q2);
  for (int i = 0; i < 3; ++i) {
    const float a = sg_anim_decompress(k1.t[i]), b = sg_anim_decompress(k2.t[i]);
    t[i] = add(add(a, sub(b, a) * s) * c.scale[i], c.offset[i]);
  }
  // Only the decompressed copy is negated: the keyframe keeps its stored values.
  if (d < 0.0f) {
    for (float& v : q2) v = neg(v);
    d = neg(d);
  }
  float q[4];
  qz_anim_slerp(q, q1, q2, s, d);
  store_value(out, q, t);
}

void qzsg_func_004165a0(void* out, void* slot1, void* slot2, float alpha) {
  const auto s1 = load<Slot>(slot1);
  auto s2 = load<Slot>(slot2);
  float d = dot(s1.q, s2.q);
  float t[3];
  for (int i = 0; i < 3; ++i) t[i] = add(s1.t[i], sub(s2.t[i], s1.t[i]) * alpha);
  // Here slot 2 itself has its quaternion's sign bits flipped.
  if (d < 0.0f) {
    for (float& v : s2.q) v = neg(v);
    std::memcpy(static_cast<uint8_t*>(slot2) + offsetof(Slot, q), s2.q, 16);
    d = neg(d);
  }
  float q[4];
  qz_anim_slerp(q, s1.q, s2.q, alpha, d);
  store_value(out, q, t);
}

// Re-expresses a keyframe relative to a start keyframe: rotation r q with r the start's inverse
// (the identity when its squared length is not positive), translation minus the start's.
void qzsg_func_00416e10(void* key, void* start) {
  auto k = load<SgAnimKey2>(key);
  const auto st = load<SgAnimKey2>(start);
  SgtQuat q{}, r{0, 0, 0, 1};
  float* qv = &q.x;
  float sv[4];
  for (int i = 0; i < 4; ++i) {
    qv[i] = sg_anim_decompress(k.q[i]);
    sv[i] = sg_anim_decompress(st.q[i]);
  }
  const float len2 = dot(sv, sv);
  if (len2 > 0.0f) {
    const float inv = div(1.0f, len2);
    r = SgtQuat{neg(sv[0]) * inv, neg(sv[1]) * inv, neg(sv[2]) * inv, sv[3] * inv};
  }
  SgtQuat p;
  rwcQuatMultiply(&p, &r, &q);
  const float* pv = &p.x;
  for (int i = 0; i < 4; ++i) k.q[i] = sg_anim_compress(pv[i]);
  for (int i = 0; i < 3; ++i) k.t[i] = sg_anim_compress(sub(sg_anim_decompress(k.t[i]), sg_anim_decompress(st.t[i])));
  std::memcpy(key, &k, sizeof k);
}

void* qzsg_func_00416bc0(GuestAddress stream, void* animation) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = clip(animation);
  const uint32_t count = static_cast<uint32_t>(c.keyframe_count);
  for (uint32_t i = 0; i < count; ++i) {
    SgAnimKey2 k{};
    uint32_t offset = 0;
    // Mend: a previous-keyframe link at or past the keyframe count is refused, like a short read.
    if (!qzsg_SgStreamReadReal(st, &k.time, 4) || !qzsg_SgStreamReadInt16(st, k.q, 14) ||
        !qzsg_SgStreamReadInt32(st, &offset, 4) || offset / kSgAnimScheme2KeySize >= count) {
      // The keyframes not read are left harmless: linked to themselves at time 0 with no rotation.
      for (uint32_t j = i; j < count; ++j) {
        const GuestAddress a = c.keyframes + kSgAnimScheme2KeySize * j;
        SgAnimKey2 rest{a, 0.0f, {0, 0, 0, 0x7800}, {0, 0, 0}, 0};
        std::memcpy(qz_g2h(a), &rest, sizeof rest);
      }
      return nullptr;
    }
    k.previous = c.keyframes + kSgAnimScheme2KeySize * (offset / kSgAnimScheme2KeySize);
    std::memcpy(qz_g2h(c.keyframes + kSgAnimScheme2KeySize * i), &k, sizeof k);
  }
  if (c.custom == 0) return animation;
  SgAnimKey2Custom custom;
  if (!qzsg_SgStreamReadReal(st, &custom, sizeof custom)) return nullptr;
  std::memcpy(qz_g2h(c.custom), &custom, sizeof custom);
  return animation;
}

int32_t qzsg_func_00416cf0(void* animation, GuestAddress stream) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = clip(animation);
  for (int32_t i = 0; i < c.keyframe_count; ++i) {
    const auto k = load<SgAnimKey2>(qz_g2h(c.keyframes + kSgAnimScheme2KeySize * static_cast<uint32_t>(i)));
    const uint32_t offset = k.previous - c.keyframes;
    if (!qzsg_SgStreamWriteReal(st, &k.time, 4) || !qzsg_SgStreamWriteInt16(st, k.q, 14) ||
        !qzsg_SgStreamWriteInt32(st, &offset, 4))
      return 0;
  }
  SgAnimKey2Custom custom{};
  if (c.custom != 0) custom = load<SgAnimKey2Custom>(qz_g2h(c.custom));
  return qzsg_SgStreamWriteReal(st, &custom, sizeof custom) ? 1 : 0;
}

int32_t qzsg_func_00416df0(void* animation) {
  return clip(animation).keyframe_count * static_cast<int32_t>(kSgAnimScheme2StreamKey) + kSgAnimScheme2CustomSize;
}

QZ_HOSTFN(qzsg_func_00415ad0, "vpp");
QZ_HOSTFN(qzsg_func_004165a0, "vpppx");
QZ_HOSTFN(qzsg_func_00415bc0, "vpppxp");
QZ_HOSTFN(qzsg_func_00417310, "vppp");
QZ_HOSTFN(qzsg_func_00416e10, "vpp");
QZ_HOSTFN(qzsg_func_00416bc0, "pip");
QZ_HOSTFN(qzsg_func_00416cf0, "ipi");
QZ_HOSTFN(qzsg_func_00416df0, "ip");

int qzsg_func_00417470() {
  const SgtAnimScheme scheme{kSgAnimScheme2,
                             kSgAnimScheme2SlotSize,
                             kSgAnimScheme2KeySize,
                             sg_host_fn(qzsg_func_00415ad0, "vpp"),
                             sg_host_fn(qzsg_func_004165a0, "vpppx"),
                             sg_host_fn(qzsg_func_00415bc0, "vpppxp"),
                             sg_host_fn(qzsg_func_00417310, "vppp"),
                             sg_host_fn(qzsg_func_00416e10, "vpp"),
                             sg_host_fn(qzsg_func_00416bc0, "pip"),
                             sg_host_fn(qzsg_func_00416cf0, "ipi"),
                             sg_host_fn(qzsg_func_00416df0, "ip"),
                             kSgAnimScheme2CustomSize};
  // The registry copies the record from guest memory: it is built in a block of its own for the call.
  const GuestAddress record = sg_malloc_guest(sizeof scheme, kSgAnimHint);
  if (!record) return 0;
  std::memcpy(qz_g2h(record), &scheme, sizeof scheme);
  const int32_t ok = qzsg_func_003d5000(record);
  sg_free_guest(record);
  return ok ? 1 : 0;
}
