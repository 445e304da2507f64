// The skeleton's pose: the hierarchy update with the head turned toward a target, the scale key
// of the model file applied through a keyframe-apply hook, and the skeleton lookups (the clump's
// hierarchy, a node's frame, skins bound to the hierarchy, helper-point world matrices).
#pragma once
#include <cstdint>

#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_math.h"

struct SgFrame;
struct SgpAtomic;

// The head's node id.
constexpr int32_t kMdlHeadNode = 5001;

// Look-at flags (slot +76).
constexpr uint16_t kMdlLookCamera = 0x0020, kMdlLookWorld = 0x0040, kMdlLookAngles = 0x0080,
                   kMdlLookRelease = 0x0100, kMdlLookReseed = 0x0200, kMdlLookSeeded = 0x0400,
                   kMdlLookHolding = 0x0800, kMdlLookHold = 0x1000, kMdlLookTotalLimit = 0x2000,
                   kMdlLookApplied = 0x4000;
constexpr uint16_t kMdlLookModes = 0x01E0;  // any of these makes the pose use the look-at

// The scale-key state of the update being made.
struct MdlScaleState {
  GuestAddress saved_apply;        // the interpolator's own keyframe apply
  GuestAddress key_frame;          // the key node's interpolated frame
  GuestAddress translation_frame;  // the same while the slot's speed is not 0, else 0
  GuestAddress vector;             // the slot's scale vector
  float kc, kd;
};
static_assert(sizeof(MdlScaleState) == 24);
constexpr GuestAddress kMdlScaleState = 0x9571B0;

// The scale chunk's payload fields.
constexpr uint32_t kMdlScaleChunkKa = 388, kMdlScaleChunkKeys = 408, kMdlScaleChunkKeyCount = 16;

// The look-at's angle solve: the forward pitch and yaw (degrees) and the pitch and yaw changes
// toward the direction, each brought into 0..360 and clamped to its limit on either side.
struct MdlLookChange {
  float pitch, yaw;
  float pitch_change, yaw_change;
  bool clamped;
};
MdlLookChange mdl_look_change(const SgV3d& forward, const SgV3d& direction, float limit1, float limit2);
float mdl_look_clamp(float change, float limit, bool* clamped);
// slerp(from, to, t) of quaternions {x, y, z, w} with the engine's set-up and the console sine;
// t at or below 0 gives from, at or above 1 to (out may be from).
void mdl_quat_slerp(float* out, const float* from, const float* to, float t);

int32_t func_00311730(GuestAddress hierarchy, MdlAnimSlotState* slot, MdlLookBlock* look, const SgMatrix* extra);
// The pose matrices of a slot without its scale key: the look-at update while a look mode is set,
// else the plain update (writes look-at flag 0x4000).
void mdl_pose_hierarchy(GuestAddress hierarchy, MdlAnimSlotState* slot);
void mdlApplyScaleChunk(MdlModel* model, GuestAddress payload);
void mdlHierarchyUpdateWithScaleKey(GuestAddress hierarchy, MdlAnimSlotState* slot);
void mdlHierarchyScaleHook(GuestAddress matrix, GuestAddress frame);

// Frame and atomic callbacks.
SgFrame* mdlFindFrameHierarchy(SgFrame* frame, void* result);
SgpAtomic* mdl00311610(SgpAtomic* atomic, void* hierarchy);
struct MdlFrameSearch {
  GuestAddress frame;  // result
  int32_t node_id;
};
SgFrame* mdlFindFrameById(SgFrame* frame, void* search);

int32_t mdlComputeAttachMatrix(SgMatrix* out, GuestAddress helpers, uint16_t helper, GuestAddress clump);
void mdlUpdateModelMatrix(MdlModel* model);
int32_t mdl00319770(MdlModel* model, uint16_t attachment);

// Attached models: hands the model's frame matrix to its attached models as their parent matrix.
void mdlSetAttachedWpnParentMatrix(MdlModel* model, const SgMatrix* matrix);
// Model loading: 1 when the model is ready.
int32_t mdlStreamRead(GuestAddress model);
