// The platform material, atomic and world-sector pipelines that the world plug-in installs when
// the engine opens and removes when it closes, and the bindings of the console callback words
// that the pipeline descriptions and node definitions name. Callback words whose engine body is
// not built here (the object set-ups and the resource-entry allocation of the console object
// pipelines) keep no binding and reach the trap handler.
#include "sg/sg_platform_pipes.h"

#include "platform/runtime/bindings.h"
#include "sg/sg_pipeline.h"
#include "sg/sg_ps2all.h"
#include "sg/sg_world.h"

namespace {
constexpr uint32_t kMaterialPipelineId = 0x1001, kAtomicPipelineId = 0x1002, kSectorPipelineId = 0x1003;
}  // namespace

int32_t func_004a5210() {
  sg_world_open_default_pipeline(kSgPlatformMaterialPipeline, kMaterialPipelineId);
  return 1;
}
QZ_NATIVE(0x4A5210, func_004a5210, "i");
int32_t func_004a5330() {
  sg_world_open_default_pipeline(kSgPlatformAtomicPipeline, kAtomicPipelineId);
  return 1;
}
QZ_NATIVE(0x4A5330, func_004a5330, "i");
int32_t func_004a52a0() {
  sg_world_open_default_pipeline(kSgPlatformSectorPipeline, kSectorPipelineId);
  return 1;
}
QZ_NATIVE(0x4A52A0, func_004a52a0, "i");

GuestAddress func_004a5200() { return qzsg_SgpMaterialSetDefaultPipeline(0); }
QZ_NATIVE(0x4A5200, func_004a5200, "i");
GuestAddress func_004a5320() { return qzsg_SgpAtomicSetDefaultPipeline(0); }
QZ_NATIVE(0x4A5320, func_004a5320, "i");
GuestAddress func_004a5290() { return qzsg_SgpWorldSetDefaultSectorPipeline(0); }
QZ_NATIVE(0x4A5290, func_004a5290, "i");

// The drawing node's body and node initialisation, and the material node's initialisation: the
// engine's own bodies of those roles.
QZ_NATIVE(0x49F5D0, qzsg_func_003cf140, "ipp");
QZ_NATIVE(0x49F500, qzsg_func_003cf070, "ip");
QZ_NATIVE(0x4A3540, qzsg_func_003d30b0, "ip");

int32_t func_0049c7a0(void*, void* params) {
  const GuestAddress object = static_cast<const SgxNodeBodyParams*>(params)->data;
  // (An execution without an object counts as an object whose first word is 0.)
  if (!object || !qz_guest_read32(object)) return 0;
  qz_guest_write32(object + 24, qz_guest_read32(object + 4));
  if (!(qz_guest_read32(object + 12) & 1)) sg_render_state_set(kSgStateTextureRaster, 0);
  return 1;
}
QZ_NATIVE(0x49C7A0, func_0049c7a0, "ipp");
