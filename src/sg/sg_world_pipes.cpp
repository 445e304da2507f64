// The default object pipelines (atomic, world sector, material) and their set-up when the world
// module opens: the console pipeline registry's pipelines 0x1001 to 0x1003 become the platform
// defaults.
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_platform_pipes.h"
#include "sg/sg_world.h"

namespace {

constexpr uint32_t kDefaultPipelineCreation = 0x80000006u;  // E_RW_DEFAULTPIPELINECREATION

GuestAddress word(uint32_t i) { return kSgEngineGlobals + qz_guest_read32(kSgRenderPipelineOffsetWord) + 4 * i; }

GuestAddress set_default(SgDefaultPipelineWord current, SgDefaultPipelineWord platform, GuestAddress pipeline) {
  if (!pipeline) pipeline = qz_guest_read32(word(platform));
  qz_guest_write32(word(current), pipeline);
  return pipeline;
}

}  // namespace

void sg_world_open_default_pipeline(SgDefaultPipelineWord platform, uint32_t id) {
  const GuestAddress p = sg_world_services().pipelineLookup(id);
  qz_guest_write32(word(platform), p);
  set_default(SgDefaultPipelineWord(platform - kSgPlatformAtomicPipeline), platform, p);
  if (!p) sg_error(kSgpWorldPlugin, static_cast<int32_t>(kDefaultPipelineCreation));
}

GuestAddress sg_default_pipeline(SgDefaultPipelineWord w) { return qz_guest_read32(word(w)); }

GuestAddress qzsg_SgpAtomicSetDefaultPipeline(GuestAddress pipeline) {
  return set_default(kSgDefaultAtomicPipeline, kSgPlatformAtomicPipeline, pipeline);
}
GuestAddress qzsg_SgpWorldSetDefaultSectorPipeline(GuestAddress pipeline) {
  return set_default(kSgDefaultSectorPipeline, kSgPlatformSectorPipeline, pipeline);
}
GuestAddress qzsg_SgpMaterialSetDefaultPipeline(GuestAddress pipeline) {
  return set_default(kSgDefaultMaterialPipeline, kSgPlatformMaterialPipeline, pipeline);
}

// The platform pipelines' creates and destroys do the work, in the world plug-in's order.
int qzsg__sgpWorldPipelineOpen() {
  for (uint32_t i = 0; i < 9; ++i) qz_guest_write32(word(i), 0);
  if (func_004a5210() && func_004a5330() && func_004a52a0()) return 1;
  qzsg__sgpWorldPipelineClose();
  return 0;
}

// The world device-open step as the world module's open reaches it.
int qzsg_func_003cc170() { return qzsg__sgpWorldPipelineOpen(); }

int qzsg__sgpWorldPipelineClose() {
  func_004a5290();
  func_004a5320();
  func_004a5200();
  return 1;
}

int qzsg__sgpWorldPipeAttach() { return 1; }
