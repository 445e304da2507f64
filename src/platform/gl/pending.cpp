// Trap bodies of the parts of GL drawing not built yet.
#include "platform/gl/atomic.h"
#include "platform/gl/device.h"
#include "platform/gl/gl_load.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

// Skinning of atomics and the material-effect passes.
int skin_gpu_prepare(QzglAtomicEntry*, SgpGeometry*, const void*, const void*, const void*) {
  return QZPC_PENDING("skin_gpu_prepare");
}
int skin_upload(QzglAtomicEntry*, SgpGeometry*, const void*, const void*, const void*) {
  return QZPC_PENDING("skin_upload");
}
int atomic_panel_adjust(QzglAtomicEntry*, const QzglGeometryView&, const SgpMaterial*, const float*) {
  return QZPC_PENDING("atomic_panel_adjust");
}
void atomic_dual_pass(const SgpMaterial*, const QzglBucketRange&, size_t) { QZPC_PENDING("atomic_dual_pass"); }
void atomic_env_pass(const SgpMaterial*, const QzglBucketRange&, size_t) { QZPC_PENDING("atomic_env_pass"); }
int qzgl_atomic_test_gpu_skin(int) { return QZPC_PENDING("qzgl_atomic_test_gpu_skin"); }
int qzgl_atomic_test_gpu_skin_draws() { return QZPC_PENDING("qzgl_atomic_test_gpu_skin_draws"); }
QZ_HOSTFN(qzgl_atomic_test_gpu_skin, "ii");
QZ_HOSTFN(qzgl_atomic_test_gpu_skin_draws, "i");
