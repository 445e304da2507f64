// The game's keyframe scheme (id 0x44A07195): keyframes with a rotation, a translation, a scale
// and a layer weight, interpolated, blended, composed and streamed under the console float rules.
#include "Graphics/Model/mdl_prim_interp.h"

#include <cstring>

#include "Graphics/Model/mdl.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_anim.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_hanim.h"

using namespace sgf;

namespace {

// Keyframes are read and written through copies (a keyframe array need not be 4-byte aligned).
MdlPrimKey load(GuestAddress a) {
  MdlPrimKey k;
  std::memcpy(&k, qz_g2h(a), sizeof k);
  return k;
}
void store(GuestAddress a, const MdlPrimKey& k) { std::memcpy(qz_g2h(a), &k, sizeof k); }

float sine(float x) { return func_0052e878(x); }

// a ⊗ b with the sums grouped as the console forms them.
void quat_product(float out[4], const float a[4], const float b[4]) {
  const float w = sub(a[3] * b[3], add(add(a[0] * b[0], a[1] * b[1]), a[2] * b[2]));
  const float x = add(a[0] * b[3], add(b[0] * a[3], sub(a[1] * b[2], a[2] * b[1])));
  const float y = add(a[1] * b[3], add(b[1] * a[3], sub(a[2] * b[0], a[0] * b[2])));
  const float z = add(a[2] * b[3], add(b[2] * a[3], sub(a[0] * b[1], a[1] * b[0])));
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

// The blend of two frames at t; frame B's quaternion is negated in place when the dot product is negative.
void slerp(GuestAddress out, GuestAddress fa, GuestAddress fb, float t) {
  const MdlPrimKey a = load(fa);
  MdlPrimKey b = load(fb);
  float d = add(add(add(a.q[0] * b.q[0], a.q[1] * b.q[1]), a.q[2] * b.q[2]), a.q[3] * b.q[3]);
  if (d < 0.0f) {
    d = neg(d);
    for (float& c : b.q) c = neg(c);
    std::memcpy(qz_g2h(fb + offsetof(MdlPrimKey, q)), b.q, sizeof b.q);
  }
  float wa = sub(1.0f, t), wb = t;
  if (d < pattern(0x3F7FBE77u)) {
    const float theta = func_0052abd8(d);
    const float s = sine(theta);
    wa = div(sine(wa * theta), s);
    wb = div(sine(t * theta), s);
  }
  MdlPrimKey o = load(out);
  for (int i = 0; i < 4; ++i) o.q[i] = add(a.q[i] * wa, b.q[i] * wb);
  for (int i = 0; i < 3; ++i) {
    o.t[i] = add(a.t[i], sub(b.t[i], a.t[i]) * wb);
    o.s[i] = add(a.s[i], sub(b.s[i], a.s[i]) * wb);
  }
  store(out, o);
}

}  // namespace

void PrimInterpToMatrix(GuestAddress matrix, GuestAddress frame) {
  // The rotation part is the standard scheme's (the keyframes share its first 36 bytes).
  qzsg_func_003954b0(matrix, frame);
  SgMatrix* m = qz_guest_ptr<SgMatrix>(matrix);
  SgMatrix r = *m;
  r.pos = {0.0f, 0.0f, 0.0f};
  const MdlPrimKey k = load(frame);
  SgMatrix s{};
  const SgV3d scale{k.s[0], k.s[1], k.s[2]};
  qzsg_SgMatrixScale(&s, &scale, 0);
  qzsg_SgMatrixMultiply(m, &s, &r);
  m->pos = {k.t[0], k.t[1], k.t[2]};
  m->flags &= ~kMatrixFlagIdentity;
}

void PrimInterpSlerp(GuestAddress out, GuestAddress a, GuestAddress b, float alpha) { slerp(out, a, b, alpha); }

void PrimInterpByTime(GuestAddress out, GuestAddress a, GuestAddress b, float time) {
  const float ta = load(a).time, tb = load(b).time;
  slerp(out, a, b, div(sub(time, ta), sub(tb, ta)));
  const float w = load(a).weight * load(b).weight;
  std::memcpy(qz_g2h(out + offsetof(MdlPrimKey, weight)), &w, 4);
}

void PrimInterpCompose(GuestAddress out, GuestAddress fa, GuestAddress fb) {
  const MdlPrimKey a = load(fa), b = load(fb);
  MdlPrimKey o = load(out);
  quat_product(o.q, a.q, b.q);
  for (int i = 0; i < 3; ++i) {
    o.t[i] = add(a.t[i], b.t[i]);
    o.s[i] = add(a.s[i], b.s[i]);
  }
  store(out, o);
}

void PrimInterpDelta(GuestAddress frame, GuestAddress start) {
  MdlPrimKey f = load(frame);
  const MdlPrimKey st = load(start);
  const float* s = st.q;
  const float n = add(add(add(s[0] * s[0], s[1] * s[1]), s[2] * s[2]), s[3] * s[3]);
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (n > 0.0f) {
    const float inv = div(1.0f, n);
    r[0] = neg(s[0]) * inv;
    r[1] = neg(s[1]) * inv;
    r[2] = neg(s[2]) * inv;
    r[3] = s[3] * inv;
  }
  float q[4];
  quat_product(q, r, f.q);
  std::memcpy(f.q, q, sizeof q);
  for (int i = 0; i < 3; ++i) {
    f.t[i] = sub(f.t[i], st.t[i]);
    f.s[i] = sub(f.s[i], st.s[i]);
  }
  store(frame, f);
}

int32_t PrimSerializeEntries(GuestAddress animation, GuestAddress stream) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(animation);
  for (int32_t i = 0; i < c.keyframe_count; ++i) {
    const GuestAddress k = c.keyframes + kMdlPrimKeySize * static_cast<uint32_t>(i);
    const uint32_t offset = qz_guest_read32(k) - c.keyframes;
    if (!qzsg_SgStreamWriteReal(st, qz_g2h(k + 4), kMdlPrimKeySize - 4) || !qzsg_SgStreamWriteInt32(st, &offset, 4))
      return 0;
  }
  return 1;
}

GuestAddress PrimDeserializeEntries(GuestAddress stream, GuestAddress animation) {
  SgStream* st = qz_guest_ptr<SgStream>(stream);
  const SgtAnimClip& c = *qz_guest_ptr<SgtAnimClip>(animation);
  const uint32_t count = c.keyframe_count > 0 ? static_cast<uint32_t>(c.keyframe_count) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const GuestAddress k = c.keyframes + kMdlPrimKeySize * i;
    uint32_t offset = 0;
    const bool read = qzsg_SgStreamReadInt32(st, qz_g2h(k + 4), kMdlPrimKeySize - 4) &&
                      qzsg_SgStreamReadInt16(st, &offset, 4);
    // Mend: a link from the file must name an earlier keyframe of the array (keyframe 0, which has
    // none, only itself); anything else would point outside the array or make a cycle.
    const bool link_ok = offset % kMdlPrimKeySize == 0 && (offset / kMdlPrimKeySize < i || offset == 0);
    if (!read || !link_ok) {
      // The keyframes not read are left harmless: linked to keyframe 0, no rotation, unit scale.
      for (uint32_t j = i; j < count; ++j) {
        MdlPrimKey rest{};
        rest.previous = c.keyframes;
        rest.q[3] = 1.0f;
        rest.s[0] = rest.s[1] = rest.s[2] = 1.0f;
        store(c.keyframes + kMdlPrimKeySize * j, rest);
      }
      return 0;
    }
    qz_guest_write32(k, c.keyframes + offset);
  }
  return animation;
}

int32_t LAB_0035a850(GuestAddress animation) {
  return qz_guest_ptr<SgtAnimClip>(animation)->keyframe_count * static_cast<int32_t>(kMdlPrimKeySize);
}

int32_t PrimInterpRegister() {
  const SgtAnimScheme scheme{static_cast<int32_t>(kMdlPrimSchemeId),
                             kMdlPrimKeySize,
                             kMdlPrimKeySize,
                             sg_host_fn(PrimInterpToMatrix, "vii"),
                             sg_host_fn(PrimInterpSlerp, "viiix"),
                             sg_host_fn(PrimInterpByTime, "viiix"),
                             sg_host_fn(PrimInterpCompose, nullptr),
                             sg_host_fn(PrimInterpDelta, "vii"),
                             sg_host_fn(PrimDeserializeEntries, "iii"),
                             sg_host_fn(PrimSerializeEntries, "iii"),
                             sg_host_fn(LAB_0035a850, "ii"),
                             0};
  // The registration reads its record from guest memory: the module's own word holds it.
  std::memcpy(qz_g2h(kMdlPrimSchemeRecord), &scheme, sizeof scheme);
  return func_004b6680(kMdlPrimSchemeRecord);
}

QZ_HOSTFN(PrimInterpToMatrix, "vii");
QZ_HOSTFN(PrimInterpSlerp, "viiix");
QZ_HOSTFN(PrimInterpByTime, "viiix");
QZ_HOSTFN_NOSIG(PrimInterpCompose);
QZ_HOSTFN(PrimInterpDelta, "vii");
QZ_HOSTFN(PrimDeserializeEntries, "iii");
QZ_HOSTFN(PrimSerializeEntries, "iii");
QZ_HOSTFN(LAB_0035a850, "ii");
