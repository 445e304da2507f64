// Effects core: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

#include "Graphics/Effect/eff_misc.h"
#include "platform/runtime/guest_memory.h"

struct KwlnTask;

// Boots the effect system and its phase tasks.
void mdlEffectInit();
// Creates the after-effect render task.
KwlnTask* AfPackCreateAfterEffectRenderTask();

// ---- Effect trees (instances are records in guest memory) ----
// Creates an effect tree instance from an effect file image placed at the origin; null when none
// can be built.
void* FUN_0034fcd0(const void* image);
void FUN_0034fcf0(void* tree);  // destroys it
void FUN_0034fd30(void* tree);  // advances it one step (one frame)
// Queues the tree for drawing at effect draw layer n.
void func_0034fd70(void* tree, int32_t layer);
void FUN_0034ff70(void* tree, float scale);  // uniform scale
// Position of the tree's child nodes (three floats).
void mdlEffectSetChildPositionVec(void* tree, const float* position);
// The tree's packed colour: bytes red, green, blue, alpha.
void mdlEffectSetPackedColor(void* tree, const uint8_t* rgba);

// ---- Effect trees of the scene resources ----
struct SgMatrix;
void FUN_0034fd10(void* tree);  // restarts it from its beginning
// Position from the matrix's row 3 and rotation from its rows with their fourth elements 0.
void mdlEffectSetMatrixPose(void* tree, const SgMatrix* matrix);
// Rows 0-2 the rotation of the tree's (normalised) quaternion, row 3 its position, fourth elements 0.
void mdlEffectBuildObjectMatrix(void* tree, SgMatrix* out);
// Stores the tree's packed colour at rgba and returns it.
uint32_t mdlEffectGetPackedColor(void* tree, uint8_t* rgba);
// The effect module's shake sequence.
void mdlEffectSeqStart(int32_t frames, int32_t strength);
void mdlEffectSeqStop();

// ---- Further effect-tree and after-image pack calls of the models ----
void* FUN_0034fd50(void* tree);  // a new instance sharing the tree's loaded data
// Sets the draw layer, advances the tree one step and queues it there.
void FUN_0034fdb0(void* tree, int32_t layer);
// Rotation from Euler angles in degrees about x, y and z (times the degrees-to-radians word).
void mdlEffectSetEulerRotation(void* tree, float x, float y, float z);
int32_t mdlEffectGetFrameCount(void* tree);  // advances since creation or the last restart
// Empties the seven queue heads of layer n (low 16 bits) in every queue table, drawing nothing.
void FUN_00350080(int32_t layer);
// The console data's degrees-to-radians factor (f32).
constexpr GuestAddress kEffDegreesToRadians = 0x7CAF14;
// Seam for tests: the matrix-to-quaternion conversion of the matrix pose (null: the vector-unit one).
void mdlEffectUseMatrixToQuat(void (*convert)(const float* matrix));
void* AfPackCreate(const void* data, GuestAddress owner);
// The same over an image of `size` bytes, read no further.
void* AfPackCreateSized(const void* image, uint32_t size, GuestAddress owner);
void AfPackMarkDirty(void* pack);
void AfPackRefreshEndpoints(void* pack);
void AfPackRelease(void* pack);
void AfPackSetColor(void* pack, uint32_t colour);
void func_001ee220(void* pack);  // the after-image hook
