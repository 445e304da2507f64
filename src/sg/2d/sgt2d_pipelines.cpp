// The render-pipeline slots of the engine-side path and text drawing: filled from the pipeline
// registry at the toolkit's open, cleared at its close.
#include <initializer_list>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/sg_pds_lookup.h"

Sgt2dPipelineLookup& t2d_pipeline_lookup() {
  static Sgt2dPipelineLookup lookup = qzsg_func_0039b6e0;
  return lookup;
}

int FUN_004b1100() {
  GuestAddress(&pairs)[4][2] = t2d().pipelines;
  pairs[0][0] = pairs[0][1] = 0;
  // Each id is looked up twice, in this order: pair 1, pair 3, pair 2.
  struct Slot {
    int pair;
    uint32_t id;
  };
  for (const Slot& s : {Slot{1, kPathPipelineA}, Slot{3, kPathPipelineFill}, Slot{2, kPathPipelineText}}) {
    pairs[s.pair][0] = t2d_pipeline_lookup()(s.id);
    pairs[s.pair][1] = t2d_pipeline_lookup()(s.id);
  }
  return 1;
}
QZ_NATIVE(0x4B1100, FUN_004b1100, "i");

int FUN_004b11a0() {
  for (auto& pair : t2d().pipelines) pair[0] = pair[1] = 0;
  return 1;
}
QZ_NATIVE(0x4B11A0, FUN_004b11a0, "i");
