// The particle-tank plug-in's pipeline set: made at engine open, destroyed at engine close. The
// pipelines are never executed (tanks draw through GL directly); a builder that fails leaves its
// word 0 and the open goes on.
#include <cstring>
#include <initializer_list>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_memory.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ptank.h"

void* qzsg_func_003a2ce0(void* instance, int32_t offset, int32_t) {
  const GuestAddress word = qz_h2g(instance) + static_cast<uint32_t>(offset);
  const GuestAddress set = sg_malloc_guest(4 * kPTankPipeCount, kSgPTankSetHint);
  qz_guest_write32(word, set);
  if (!set) return nullptr;
  std::memset(qz_g2h(set), 0, 4 * kPTankPipeCount);
  auto store = [set](int slot, GuestAddress pipeline) { qz_guest_write32(set + 4 * uint32_t(slot), pipeline); };
  store(kPTankPipe3DMaterial, qzsg_func_003a7f80(set));
  store(kPTankPipe3DObject, qzsg_func_003a8500(set));
  store(kPTankPipe2DMaterial, qzsg_func_003a6ba0(set));
  store(kPTankPipe2DObject, qzsg_func_003a7160(set));
  store(kPTankPipeDefault, qzsg_func_003a8ca0(set));
  store(kPTankPipePlainObject, qzsg_func_003a92d0(set));
  return instance;
}
QZ_HOSTFN(qzsg_func_003a2ce0, "ppii");

void* qzsg_func_003a2d90(void* instance, int32_t offset, int32_t) {
  const GuestAddress word = qz_h2g(instance) + static_cast<uint32_t>(offset);
  const GuestAddress set = qz_guest_read32(word);
  if (!set) return instance;
  for (int slot : {kPTankPipe2DObject, kPTankPipe2DMaterial, kPTankPipe3DObject, kPTankPipe3DMaterial,
                   kPTankPipePlainObject, kPTankPipeDefault}) {
    const GuestAddress pipeline = qz_guest_read32(set + 4 * uint32_t(slot));
    if (pipeline) qzsg__sgxPipelineDestroy(pipeline);
  }
  sg_free_guest(set);
  qz_guest_write32(word, 0);
  return instance;
}
QZ_HOSTFN(qzsg_func_003a2d90, "ppii");
