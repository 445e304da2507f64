// The vector module: the four transform slots with their default (console-add) transforms,
// lengths and normalisation.
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_math.h"

using namespace sgf;

namespace {

// Transforms, measures and normalises 3D and 2D vectors. The transform entry points do no
// arithmetic themselves: they call through four function slots in the engine globals, which hold
// guest addresses and can be replaced at run time. Opening the module stores its block offset and
// fills the slots with the defaults defined here, so it has to come before a transform call.
// Lengths and normalisation bypass the slots and share no state.
constexpr int32_t kZeroLengthError = 25;

// The offset word is read again on each call, so the address is meaningful once qzsg__sgVectorOpen
// has stored the offset.
VectorModuleGlobals* globals() {
  return qz_guest_ptr<VectorModuleGlobals>(kSgEngineGlobals + qz_guest_read32(kSgVectorOffsetWord));
}

// out = ((x*R + y*U) + z*A) (+ P), then + 0.0, per component; the input is read first.
void transform(SgV3d* out, const SgV3d* in, const SgMatrix* m, bool point) {
  // Copying the input first lets out and in be the same vector. The row pointers below treat x, y,
  // z as three consecutive floats. With identity rows, P = (10, 0, 0) and input (1, 2, 3), a point
  // gives (11, 2, 3) and a direction gives (1, 2, 3).
  const float x = in->x, y = in->y, z = in->z;
  const float* r = &m->right.x;
  const float* u = &m->up.x;
  const float* a = &m->at.x;
  const float* p = &m->pos.x;
  float* o = &out->x;
  for (int c = 0; c < 3; ++c) {
    float s = add3(x * r[c], y * u[c], z * a[c]);
    if (point) s = add(s, p[c]);
    // Not a no-op: in ordinary IEEE addition -0.0 + 0.0 gives +0.0, so dropping this add could
    // change the sign of a zero result.
    o[c] = add(s, 0.0f);
  }
}

// The call-site signatures of the slots: single and array forms.
constexpr FnSignature kSingleSite = qz_fn_sig_parse("pppp");
// The first letter is the return type and the rest are the arguments in order, so this string has
// to stay in step with ArrayFn below.
constexpr FnSignature kArraySite = qz_fn_sig_parse("pppip");
using SingleFn = SgV3d*(SgV3d*, const SgV3d*, const SgMatrix*);
using ArrayFn = SgV3d*(SgV3d*, const SgV3d*, int32_t, const SgMatrix*);

// Normalises n components; *k receives the factor (the reciprocal length, or the length when it is zero).
float normalise(float* out, const float* in, int n, bool report, float* k_out) {
  // For (3, 4, 0) the sum is 25, len is 5 and k is 0.2, which gives (0.6, 0.8, 0).
  float sum = in[0] * in[0];
  for (int i = 1; i < n; ++i) sum = add(sum, in[i] * in[i]);
  const float len = root(sum);
  float k;
  // Written as "greater than zero" so that a NaN length also takes the else branch instead of
  // being divided into 1.
  if (len > 0.0f) {
    k = div(1.0f, len);
  } else {
    if (report) sg_error(kSgCorePlugin, kZeroLengthError);
    // With a zero length k is 0, so the output components become zero products rather than the
    // result of a division by zero.
    k = len;
  }
  // Copied before the writes so that out may equal in. For n == 2 the third component is neither
  // read nor written, because a 2D vector ends there.
  const float x = in[0], y = in[1], z = n == 3 ? in[2] : 0.0f;
  out[0] = x * k;
  out[1] = y * k;
  if (n == 3) out[2] = z * k;
  *k_out = k;
  return len;
}

}  // namespace

void* qzsg__sgVectorOpen(void* instance, int32_t offset, int32_t) {
  // The offset must be stored before globals() is called, since globals() computes the block
  // address from this word.
  qz_guest_write32(kSgVectorOffsetWord, static_cast<uint32_t>(offset));
  VectorModuleGlobals* g = globals();
  g->reserved[0] = g->reserved[1] = 0;
  // Four nulls select the four default transforms, so the slots are callable as soon as the module
  // is open.
  qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);
  qz_guest_write32(kSgVectorOpenCount, qz_guest_read32(kSgVectorOpenCount) + 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgVectorOpen, "ppii");

void* qzsg__sgVectorClose(void* instance, int32_t, int32_t) {
  const uint32_t n = qz_guest_read32(kSgVectorOpenCount);
  // The count stops at 0, so a surplus close cannot wrap it round. The slots keep their functions.
  if (n) qz_guest_write32(kSgVectorOpenCount, n - 1);
  return instance;
}
QZ_HOSTFN(qzsg__sgVectorClose, "ppii");

int32_t qzsg__sgVectorSetMultFn(SgV3dTransformFn point, SgV3dTransformArrayFn points, SgV3dTransformFn vector,
                                SgV3dTransformArrayFn vectors) {
  // All four slots are rewritten on each call: a null argument puts that slot's default back
  // rather than leaving the current function. To change one slot, pass the present functions for
  // the others.
  VectorModuleGlobals* g = globals();
  g->multPoint = qz_fn_h2g(reinterpret_cast<const void*>(point ? point : &qzsg_VectorMultPoint));
  g->multPoints = qz_fn_h2g(reinterpret_cast<const void*>(points ? points : &qzsg_VectorMultPoints));
  g->multVector = qz_fn_h2g(reinterpret_cast<const void*>(vector ? vector : &qzsg_VectorMultVector));
  g->multVectors = qz_fn_h2g(reinterpret_cast<const void*>(vectors ? vectors : &qzsg_VectorMultVectors));
  return 1;
}
QZ_NATIVE(0x4C68C0, qzsg__sgVectorSetMultFn, "iffff");

SgV3d* qzsg_VectorMultPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  transform(out, in, m, true);
  return out;
}
QZ_HOSTFN(qzsg_VectorMultPoint, "pppp");

SgV3d* qzsg_VectorMultPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  // A count of 0 or less writes nothing. Each element is read whole before it is written, so the
  // array may be transformed in place.
  for (int32_t i = 0; i < count; ++i) transform(out + i, in + i, m, true);
  return out;
}
QZ_HOSTFN(qzsg_VectorMultPoints, "pppip");

SgV3d* qzsg_VectorMultVector(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  transform(out, in, m, false);
  return out;
}
QZ_HOSTFN(qzsg_VectorMultVector, "pppp");

SgV3d* qzsg_VectorMultVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  for (int32_t i = 0; i < count; ++i) transform(out + i, in + i, m, false);
  return out;
}
QZ_HOSTFN(qzsg_VectorMultVectors, "pppip");

SgV3d* qzsg_SgV3dTransformPoint(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  // The slot is read at call time, so a function installed by qzsg__sgVectorSetMultFn takes effect
  // from the next call. It must match the single-form signature.
  return qz_fn_call_target<SingleFn>(globals()->multPoint, kSingleSite)(out, in, m);
}
QZ_NATIVE(0x4C6BE0, qzsg_SgV3dTransformPoint, "pppp");

SgV3d* qzsg_SgV3dTransformPoints(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  return qz_fn_call_target<ArrayFn>(globals()->multPoints, kArraySite)(out, in, count, m);
}
QZ_NATIVE(0x4C6C20, qzsg_SgV3dTransformPoints, "pppip");

SgV3d* qzsg_SgV3dTransformVector(SgV3d* out, const SgV3d* in, const SgMatrix* m) {
  return qz_fn_call_target<SingleFn>(globals()->multVector, kSingleSite)(out, in, m);
}
QZ_NATIVE(0x4C6C60, qzsg_SgV3dTransformVector, "pppp");

SgV3d* qzsg_SgV3dTransformVectors(SgV3d* out, const SgV3d* in, int32_t count, const SgMatrix* m) {
  return qz_fn_call_target<ArrayFn>(globals()->multVectors, kArraySite)(out, in, count, m);
}
QZ_NATIVE(0x4C6CA0, qzsg_SgV3dTransformVectors, "pppip");

float qzsg_SgV3dLength(const SgV3d* v) { return root(add3(v->x * v->x, v->y * v->y, v->z * v->z)); }
QZ_NATIVE(0x4C6AC0, qzsg_SgV3dLength, "xp");

float qzsg_SgV2dLength(const SgV2d* v) { return root(add(v->x * v->x, v->y * v->y)); }
QZ_NATIVE(0x4C6AF0, qzsg_SgV2dLength, "xp");

float qzsg_SgV3dNormalize(SgV3d* out, const SgV3d* in) {
  float k;
  // Returns the length before normalising; the factor in k is dropped. A zero length is reported
  // through sg_error.
  return normalise(&out->x, &in->x, 3, true, &k);
}
QZ_NATIVE(0x4C69F0, qzsg_SgV3dNormalize, "xpp");

float qzsg_SgV2dNormalize(SgV2d* out, const SgV2d* in) {
  float k;
  return normalise(&out->x, &in->x, 2, true, &k);
}
QZ_NATIVE(0x4C6B20, qzsg_SgV2dNormalize, "xpp");

// Differs from qzsg_SgV3dNormalize in two ways: it returns the factor instead of the length, and
// it reports no error. Input (0, 3, 4) returns 0.2, and a zero vector returns 0.
float qzsg_rwcV3dNormalizeReciprocal(SgV3d* out, const SgV3d* in) {
  float k;
  normalise(&out->x, &in->x, 3, false, &k);
  return k;
}
QZ_NATIVE(0x4C6970, qzsg_rwcV3dNormalizeReciprocal, "xpp");

float qzsg__sgV3dNormalize(SgV3d* out, const SgV3d* in) { return qzsg_rwcV3dNormalizeReciprocal(out, in); }
QZ_HOSTFN(qzsg__sgV3dNormalize, "xpp");
