// Root scenes: the read of a root scene with its subtree from a scene chunk, the final-matrix
// update pass over a scene tree, and the mark that makes a scene re-sort its drawing order.
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_math.h"

GuestAddress func_004aeea0(GuestAddress stream) {
  const GuestAddress scene = func_004adca0();
  if (!scene) return 0;
  func_004adcc0(scene, kSgt2dScene);
  if (!func_004addb0(scene, stream)) {
    FUN_004adc70(scene);
    return 0;
  }
  if (!func_004aebf0(scene, stream, 0)) {
    func_004ae4e0(scene);
    FUN_004adc70(scene);
    return 0;
  }
  return scene;
}
QZ_NATIVE(0x4AEEA0, func_004aeea0, "ii");

static GuestAddress t2d_update_matrices(GuestAddress scene) {
  Sgt2dObject* s = t2d_object(scene);
  const bool dirty = (s->flags & kSgt2dMatrixDirty) != 0;
  const bool pushed = t2d_push_object(scene);
  for (int32_t i = 0, n = t2d_order_count(s); i < n; ++i) {
    const GuestAddress child = t2d_order_child(s, i);
    Sgt2dObject* c = t2d_object(child);
    if (dirty) c->flags |= kSgt2dMatrixDirty;
    if (c->kind == kSgt2dScene) {
      t2d_update_matrices(child);
      continue;
    }
    const bool childPushed = t2d_push_object(child);
    if (c->kind == kSgt2dRegion) qzsg_SgMatrixInvert(&c->region.inverseMatrix, &c->finalMatrix);
    if (childPushed) func_004aad50();  // Mend: pop only after a push the stack took.
  }
  if (pushed) func_004aad50();
  return scene;
}
GuestAddress func_004aef60(void* scene) { return t2d_update_matrices(qz_h2g(scene)); }
QZ_NATIVE(0x4AEF60, func_004aef60, "ip");

GuestAddress FUN_004aef50(GuestAddress scene) {
  t2d_object(scene)->scene.orderStale = 1;
  return scene;
}
QZ_NATIVE(0x4AEF50, FUN_004aef50, "ii");
