// Drawing 2D objects: the dispatch by kind, scenes in depth order with their combined colours,
// the root entry with the executable's colour records, and pick regions, which draw nothing and
// only keep their final and inverse matrices current; and the pick region's point test.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_text.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"
#include "sg/sg_math.h"

namespace {

SgSList* list_at(GuestAddress a) { return qz_guest_ptr<SgSList>(a); }

}  // namespace

int32_t t2d_order_count(const Sgt2dObject* scene) {
  if (!scene->scene.orderList) return 0;
  const int32_t n = list_at(scene->scene.orderList)->numElementsFilled;
  return scene->scene.childCount < n ? scene->scene.childCount : n;
}
GuestAddress t2d_order_child(const Sgt2dObject* scene, int32_t i) {
  return qz_guest_ptr<Sgt2dOrderEntry>(list_at(scene->scene.orderList)->entries)[i].object;
}

GuestAddress t2d_draw_object(GuestAddress object, const float* mult, const float* offset) {
  switch (t2d_object(object)->kind) {
    case kSgt2dPlain: return object;
    case kSgt2dScene: t2d_draw_scene(object, mult, offset); return object;
    case kSgt2dShape: t2d_shape_draw(object, mult, offset); return object;
    case kSgt2dRegion: func_004ae2f0(object); return object;
    case kSgt2dLabel: func_004ad750(object); return object;
    default: return 0;  // other kinds draw nothing
  }
}

GuestAddress func_004adf30(GuestAddress object, GuestAddress mult, GuestAddress offset) {
  return t2d_draw_object(object, qz_guest_ptr<float>(mult), qz_guest_ptr<float>(offset));
}
QZ_NATIVE(0x4ADF30, func_004adf30, "iiii");

GuestAddress t2d_draw_scene(GuestAddress scene, const float* pm, const float* po) {
  Sgt2dObject* s = t2d_object(scene);
  if (!(s->flags & kSgt2dVisible)) return scene;
  const bool dirty = (s->flags & kSgt2dMatrixDirty) != 0;
  const bool pushed = t2d_push_object(scene);
  // Linux form: the combined records live in this host frame, not in a guest stack frame; only
  // native draws below read them.
  float m[4], o[4];
  for (int c = 0; c < 4; ++c) {
    m[c] = s->colourMult[c] * pm[c];
    o[c] = sgf::add(po[c], sgf::div(s->colourOffset[c], 255.0f) * pm[c]);
  }
  if (s->scene.orderStale) {
    func_004ae690(scene);
    s->scene.orderStale = 0;
  }
  for (int32_t i = 0, n = t2d_order_count(s); i < n; ++i) {
    const GuestAddress child = t2d_order_child(s, i);
    if (dirty) t2d_object(child)->flags |= kSgt2dMatrixDirty;
    t2d_draw_object(child, m, o);
  }
  // Mend: the pop follows only a push the stack took; a refused push popped the caller's level.
  if (pushed) func_004aad50();
  return scene;
}

GuestAddress func_004ae960(GuestAddress scene, GuestAddress mult, GuestAddress offset) {
  return t2d_draw_scene(scene, qz_guest_ptr<float>(mult), qz_guest_ptr<float>(offset));
}
QZ_NATIVE(0x4AE960, func_004ae960, "iiii");

GuestAddress func_004ae940(GuestAddress scene) { return func_004ae960(scene, kRootColourMult, kRootColourOffset); }
QZ_NATIVE(0x4AE940, func_004ae940, "ii");

// ---- Pick regions ----

GuestAddress func_004ae2f0(GuestAddress region) {
  Sgt2dObject* o = t2d_object(region);
  if (!(o->flags & kSgt2dVisible)) return region;
  const bool dirty = (o->flags & kSgt2dMatrixDirty) != 0;
  const bool pushed = t2d_push_object(region);
  if (dirty) qzsg_SgMatrixInvert(&o->region.inverseMatrix, &o->finalMatrix);
  if (pushed) func_004aad50();  // Mend: pop only after a push the stack took.
  return region;
}
QZ_NATIVE(0x4AE2F0, func_004ae2f0, "ii");

int func_004ae1f0(GuestAddress region, GuestAddress point) {
  const Sgt2dObject* o = t2d_object(region);
  if (!(o->flags & kSgt2dVisible)) return 0;
  const auto* p = qz_guest_ptr<float>(point);
  const SgV3d in{p[0], p[1], 0.0f};
  SgV3d out;
  qzsg_SgV3dTransformPoints(&out, &in, 1, &o->region.inverseMatrix);
  // Linux form: the transformed point stays in this host frame and goes to the test's native
  // body directly; guest callers reach the same body through the thunk at 0x4ACE60.
  return t2d_point_in_path(out.x, out.y, o->region.path);
}
QZ_NATIVE(0x4AE1F0, func_004ae1f0, "iii");
