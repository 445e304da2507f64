// Effect tree placement: position, rotation, scale and colour handed to every node's kind, the
// camera-facing and camera-relative resolution, and the per-frame advance and queue.
#include <cstring>

#include "Graphics/Effect/eff_keys.h"
#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_misc.h"
#include "Graphics/Effect/eff_tree.h"
#include "Graphics/Effect/eff_tree_internal.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/vu0.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

using namespace efftree;

namespace {


// Sums and differences go through the console-float helpers; a plain + or - in their place would
// bypass that arithmetic.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

struct Vec {
  float v[4];
};

Vec load(const float* p) {
  Vec r;
  std::memcpy(r.v, p, 16);
  return r;
}

Vec add4(const Vec& a, const Vec& b) { return {{add(a.v[0], b.v[0]), add(a.v[1], b.v[1]), add(a.v[2], b.v[2]), add(a.v[3], b.v[3])}}; }
Vec mul4(const Vec& a, float k) { return {{a.v[0] * k, a.v[1] * k, a.v[2] * k, a.v[3] * k}}; }

// Rotation rows of a quaternion.
struct Rows {
  float r[3][4];
};
// The quaternion goes in through vf10 and the three rows come back in vf28 to vf30. They are
// copied out so that later use of those registers cannot change them.
Rows rows_of(const float* q) {
  std::memcpy(qzpc_vu0.vf[10], q, 16);
  effMiscBuildRotationVU();
  Rows r;
  for (int i = 0; i < 3; ++i) std::memcpy(r.r[i], qzpc_vu0.vf[28 + i], 16);
  return r;
}
// Treats o as a row vector: output component i sums o[j] times r[j][i]. The w of 0 means that
// adding the result to a base point leaves the base's w unchanged.
Vec turn(const Rows& r, const Vec& o) {
  Vec out{};
  for (int i = 0; i < 3; ++i) out.v[i] = add(add(o.v[0] * r.r[0][i], o.v[1] * r.r[1][i]), o.v[2] * r.r[2][i]);
  out.v[3] = 0.0f;
  return out;
}

// q1 x q2 through the effect maths.
Vec quat_product(const float* a, const float* b) {
  // vf10 is both the first operand and the result, so a quaternion still held there must be copied
  // out before this is called.
  std::memcpy(qzpc_vu0.vf[10], a, 16);
  std::memcpy(qzpc_vu0.vf[11], b, 16);
  effMiscQuatMultiplyVU();
  return load(qzpc_vu0.vf[10]);
}

// baseOffset is already turned by the tree's rotation, so it is added here without another turn.
Vec tree_base(const EffNodeHeader* t) { return add4(load(t->position), load(t->baseOffset)); }

Vec node_base(const Vec& p, const EffNodeHeader* n) {
  Vec b = p;
  // Replaces the height alone; x and z still follow the tree, and the node's own offset is added
  // afterwards.
  if (n->flags & kEffFlagBaseY5) b.v[1] = 5.0f;
  return b;
}

EffNodeKind* kind_of(GuestAddress n) { return kind_object(node(n)->kindObject); }

// Departure: the core hands nothing to the slots of a node whose instance is 0 (an empty kind or
// a refused image entry).
bool live(const EffNodeKind* k) { return k && k->instance != 0; }

// A vector for a slot, on the engine scratch stack.
template <class F>
void with_vector(const Vec& v, F f) {
  // The pointer is valid only while f runs, and f is not called at all when the scratch stack is
  // full, so the slot then keeps its earlier value.
  Scratch s(16);
  if (float* p = s.floats()) {
    std::memcpy(p, v.v, 16);
    f(p);
  }
}

void give_position(GuestAddress n, const Vec& v) {
  EffNodeKind* k = kind_of(n);
  if (!live(k)) return;
  with_vector(v, [&](float* p) { eff_kind_set_position(k->kind, k->instance, p, k); });
}
void give_rotation(GuestAddress n, const Vec& q) {
  EffNodeKind* k = kind_of(n);
  if (!live(k)) return;
  with_vector(q, [&](float* p) { eff_kind_set_rotation(k->kind, k->instance, p); });
}

// In a node's header, count is the start frame and frameCount holds flag bits, unlike in the
// tree's header. A node with count 3 is first due at frame 3, the fourth advance.
bool due(const EffNodeHeader* n, int32_t frame) { return frame >= n->count && !(n->frameCount & kEffNodeSkipped); }

// The facing step of a tree that faces the camera: every node turned and placed, the tree's own
// rotation kept.
void face_tree(GuestAddress root, const Vec& p) {
  EffNodeHeader* t = header(root);
  // FUN_00325d60 overwrites the tree's rotation with the facing one. Without the restore, yaw-only
  // facing, which multiplies the stored rotation, would build up with each call. The turned
  // baseOffset is not restored.
  const Vec kept = load(t->rotation);
  Scratch s(16);
  float* q = s.floats();
  if (!q) return;
  mdlEffectResolveChildOrientation(t, p.v, q);
  FUN_00325d60(root, q);
  std::memcpy(t->rotation, kept.v, 16);
}

// The camera-dependent steps of one node at tree base p with the offset multiplier m.
void resolve_node(GuestAddress n, const Vec& p, float m) {
  const EffNodeHeader* h = &node(n)->header;
  if (h->flags & (kEffFlagCameraOffset | kEffFlagCameraOffsetFlat)) {
    Vec o;
    mdlEffectResolveChildOffset(h, p.v, o.v);
    // m reaches only nodes with kEffFlagScaleOffset; others keep the full length of their offset.
    if (h->flags & kEffFlagScaleOffset) o = mul4(o, m);
    give_position(n, add4(node_base(p, h), o));
  }
  if (h->flags & (kEffFlagFaceCamera | kEffFlagFaceCameraYaw)) {
    Vec q;
    mdlEffectResolveChildOrientation(h, p.v, q.v);
    give_rotation(n, q);
  }
}

// The console square root as the resolution takes it: a NaN becomes 0.
float root_or_zero(float x) {
  const float r = qzpc_ee_sqrt(x);
  return r != r ? 0.0f : r;
}
// The console reciprocal square root with its clamping: NaN gives 0, beyond the largest float the
// largest float.
float rsqrt_clamped(float x) {
  const float r = qzpc_ee_rsqrt(1.0f, x);
  if (r != r) return 0.0f;
  const uint32_t u = qzpc_ee_bits(r);
  // With the sign bit masked off, float bits order like magnitudes, so an integer comparison finds
  // the overflow. The sign is put back on the clamped value.
  if ((u & 0x7FFFFFFFu) > kQzpcEeMaxBits) return qzpc_ee_float((u & 0x80000000u) | kQzpcEeMaxBits);
  return r;
}

}  // namespace

// Each channel is handled alone, channel 2 being bits 16 to 23 for instance, and a 0 in either
// colour gives 0 there. The mask keeps a result from spilling into the next channel.
uint32_t effModulateColor(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float x = float((a >> (8 * c)) & 0xFF) * kEffColorScale;
    const float y = float((b >> (8 * c)) & 0xFF) * kEffColorScale;
    const int32_t v = qzpc_ee_ftoi(x * y * 255.0f);
    out |= (uint32_t(v) & 0xFF) << (8 * c);
  }
  return out;
}

void FUN_00325c10(GuestAddress root, const float* position) {
  EffNodeHeader* t = header(root);
  // memmove allows position to point at the tree's own position.
  std::memmove(t->position, position, 16);
  const Vec p = tree_base(t);
  const Rows r = rows_of(t->rotation);
  // With scale 2 and scaleFactor 1.5, k is 3, so a node offset of (0, 5, 0) becomes (0, 15, 0)
  // before it is turned.
  const float k = t->scale * t->scaleFactor;
  for (GuestAddress n = t->firstNode; n; n = node(n)->next) {
    const EffNodeHeader* h = &node(n)->header;
    Vec o = load(h->position);
    if (h->flags & kEffFlagScaleOffset) o = mul4(o, k);
    give_position(n, add4(node_base(p, h), turn(r, o)));
  }
}
QZ_NATIVE(0x325C10, FUN_00325c10, "vip");

void FUN_00325d60(GuestAddress root, const float* rotation) {
  EffNodeHeader* t = header(root);
  std::memmove(t->rotation, rotation, 16);
  const Rows r = rows_of(t->rotation);
  // Rebuilt from the untouched local offset on each call, so repeated turns do not accumulate.
  const Vec b = turn(r, load(t->baseOffsetLocal));
  std::memcpy(t->baseOffset, b.v, 16);
  for (GuestAddress n = t->firstNode; n; n = node(n)->next)
    give_rotation(n, quat_product(node(n)->header.rotation, t->rotation));
  // Placement comes last because it reads both the new rotation and the new baseOffset.
  Scratch s(16);
  if (float* p = s.floats()) {
    std::memcpy(p, t->position, 16);
    FUN_00325c10(root, p);
  }
}
QZ_NATIVE(0x325D60, FUN_00325d60, "vip");

void mdlEffectSetChildScales(GuestAddress root, float scale) {
  EffNodeHeader* t = header(root);
  t->scale = scale;
  const float s = scale * t->scaleFactor;
  const Vec p = tree_base(t);
  for (GuestAddress n = t->firstNode; n; n = node(n)->next) {
    const EffNodeHeader* h = &node(n)->header;
    EffNodeKind* k = kind_of(n);
    if (!live(k)) continue;
    float m = h->scale;
    // For a node scale of 2, a tree scale of 3 and a scaleFactor of 0.5, s is 1.5: an inheriting
    // node gets 3, any other stays at 2.
    if (h->frameCount & kEffNodeInheritScale) m = m * s;
    if (h->flags & kEffFlagScaleVector)
      with_vector(mul4(load(h->scaleVector), m), [&](float* v) { eff_kind_set_scale_vector(k->kind, k->instance, v, k); });
    else
      eff_kind_set_scale(k->kind, k->instance, m);
    if (h->flags & kEffFlagScaleOffset) give_position(n, add4(node_base(p, h), mul4(load(h->position), s)));
  }
}

void mdlEffectApplyPackedColor(GuestAddress root, uint32_t colour) {
  EffNodeHeader* t = header(root);
  t->packedColor = colour;
  for (GuestAddress n = t->firstNode; n; n = node(n)->next) {
    EffNodeKind* k = kind_of(n);
    // The product starts from the node's stored colour, not the last one handed out, so a new tree
    // colour replaces the old one.
    if (live(k)) eff_kind_set_color(k->kind, k->instance, effModulateColor(node(n)->header.packedColor, colour), k);
  }
}

void FUN_003252a0(GuestAddress root) {
  EffNodeHeader* t = header(root);
  const Vec p = tree_base(t);
  if (t->flags & (kEffFlagFaceCamera | kEffFlagFaceCameraYaw)) face_tree(root, p);
  // Nodes are tested against the count before it is incremented, so the first advance after a
  // restart runs as frame 0.
  const int32_t f = t->frameCount;
  for (GuestAddress n = t->firstNode; n; n = node(n)->next) {
    if (!due(&node(n)->header, f)) continue;
    resolve_node(n, p, 0.0f);
    EffNodeKind* k = kind_of(n);
    if (live(k)) eff_kind_advance(k->kind, k->instance);
  }
  // Tells the next queue that facing and camera offsets were already resolved in this advance.
  t->flags |= kEffFlagAdvanced;
  t->frameCount += 1;
}
QZ_NATIVE(0x3252A0, FUN_003252a0, "vi");

void FUN_00325500(GuestAddress root) {
  EffNodeHeader* t = header(root);
  // A tree that has not advanced since it was made or restarted queues nothing.
  if (t->frameCount < 1) return;
  const Vec p = tree_base(t);
  // The first queue after an advance reuses what the advance resolved. A further queue without an
  // advance finds the flag cleared and resolves again, since the camera may have moved.
  const bool advanced = t->flags & kEffFlagAdvanced;
  if ((t->flags & (kEffFlagFaceCamera | kEffFlagFaceCameraYaw)) && !advanced) face_tree(root, p);
  const float k = t->scale * t->scaleFactor;
  // The advance has already incremented the counter, so one is taken off to test the same frame:
  // after the advance of frame 3 the counter is 4 and g is 3.
  const int32_t g = t->frameCount - 1;
  for (GuestAddress n = t->firstNode; n; n = node(n)->next) {
    if (!due(&node(n)->header, g)) continue;
    if (!advanced) resolve_node(n, p, k);
    EffNodeKind* ko = kind_of(n);
    if (live(ko)) eff_kind_queue(ko->kind, ko->instance);
  }
  t->flags &= ~kEffFlagAdvanced;
}
QZ_NATIVE(0x325500, FUN_00325500, "vi");

void FUN_003257a0(GuestAddress root) {
  // The advance must come first, because the queue returns early while frameCount is 0.
  FUN_003252a0(root);
  FUN_00325500(root);
}
QZ_NATIVE(0x3257A0, FUN_003257a0, "vi");

void mdlEffectAimDirection(const float* point, float* out) {
  // The origin stands in for the camera position when there is no camera or it has no frame.
  float c[3] = {0.0f, 0.0f, 0.0f};
  if (const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera()); camera && camera->frame) {
    const SgMatrix* m = qzsg_SgFrameGetLTM(qz_g2h(camera->frame));
    c[0] = m->pos.x, c[1] = m->pos.y, c[2] = m->pos.z;
  }
  // Points from the camera to the point: camera (0, 0, 10) and point (0, 0, 4) give (0, 0, -6),
  // normalised to (0, 0, -1).
  const float v[3] = {sub(point[0], c[0]), sub(point[1], c[1]), sub(point[2], c[2])};
  const float r = rsqrt_clamped(add(add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]));
  out[0] = v[0] * r, out[1] = v[1] * r, out[2] = v[2] * r;
  out[3] = point[3];
}

void mdlEffectResolveChildOffset(const EffNodeHeader* h, const float* point, float* out) {
  const bool flat = h->flags & kEffFlagCameraOffsetFlat;
  if (!(h->flags & (kEffFlagCameraOffset | kEffFlagCameraOffsetFlat))) {
    std::memcpy(out, h->position, 16);
    return;
  }
  // The stored position serves as a distance, and its direction is replaced by the one towards the
  // camera. Flat mode leaves height out of that distance and wins when both flags are set.
  const float oy = flat ? 0.0f : h->position[1];
  const float len = root_or_zero(add(add(h->position[0] * h->position[0], oy * oy), h->position[2] * h->position[2]));
  float d[4];
  mdlEffectAimDirection(point, d);
  float v[3] = {-d[0], flat ? 0.0f : -d[1], -d[2]};
  // Dropping y in flat mode leaves a vector shorter than 1, so it is normalised again before len
  // is applied.
  const float r = rsqrt_clamped(add(add(v[0] * v[0], v[1] * v[1]), v[2] * v[2]));
  for (float& x : v) x = x * r;
  // Flat example: position (3, 7, 4) gives len 5, and with the camera along +z from the point the
  // result is (0, 7, 5, 0).
  out[0] = v[0] * len, out[1] = flat ? h->position[1] : v[1] * len, out[2] = v[2] * len, out[3] = 0.0f;
}

void mdlEffectResolveChildOrientation(const EffNodeHeader* h, const float* point, float* out) {
  const bool yaw_only = h->flags & kEffFlagFaceCameraYaw;
  if (!(h->flags & (kEffFlagFaceCamera | kEffFlagFaceCameraYaw))) {
    std::memcpy(out, h->rotation, 16);
    return;
  }
  float d[4];
  mdlEffectAimDirection(point, d);
  const float yaw = func_0052ea18(d[0], d[2]);
  // Yaw-only facing wins when both flags are set and keeps the pitch at 0.
  const float pitch = yaw_only ? 0.0f : -func_0052e9e8(-d[1]);
  effMiscEulerToQuatVU(pitch, yaw, 0.0f);
  // Copied out first because quat_product loads its own operands over vf10. Yaw-only facing is
  // combined with the stored rotation, while full facing replaces it.
  const Vec q = load(qzpc_vu0.vf[10]);
  const Vec r = yaw_only ? quat_product(h->rotation, q.v) : q;
  std::memcpy(out, r.v, 16);
}
