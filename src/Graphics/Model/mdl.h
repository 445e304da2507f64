// Models: the calls the game kernel's start-up makes.
#pragma once
#include <cstdint>

// Clears the per-type model list heads.
void mdlClearListTails();
// Registers the game's keyframe interpolation scheme: 1, or 0 when the engine refuses it.
int32_t PrimInterpRegister();

// ---- Models of the scene resources (models are records in guest memory) ----
struct SgMatrix;
void mdlDestroy(void* model);
SgMatrix* mdlGetMatrix(void* model);
void* mdlGetClumpFrame(void* model);
// Engine combine modes: 0 replace, 1 pre-concatenate, 2 post-concatenate.
void mdlTranslate(void* model, const float* vector, int32_t combine);
void mdlRotate(void* model, const float* axis, float angle, int32_t combine);
void mdlScale(void* model, const float* scale, int32_t combine);
// Animation: non-zero when the entry (group, motion) is an empty placeholder.
int32_t mdlAnimEntryIsPlaceholder(void* model, int32_t group, int32_t motion);
void mdlAnimSetSpeed(void* model, int32_t group, float speed);
void mdlAnimSet(void* model, int32_t group, int32_t motion, int32_t blend, int32_t loop);
void mdlAnim00318770(void* model, int32_t group, float time);  // the group's current time
// The model's RGBA colour (4 bytes, alpha last).
uint8_t* mdlGetColor(void* model);
void mdlSetColor(void* model, const uint8_t* rgba);
void mdlSetSpecialTransparency(void* model);
void mdlClearSpecialTransparency(void* model);
// The end flag of animation slot g of a model record: 1 when that slot's motion has ended.
constexpr uint32_t kMdlAnimSlotEnded = 238;
constexpr uint32_t kMdlAnimSlotStride = 156;
// Attached models and helper points: a helper point's world matrix; 1, or 0 when the model has no
// helper of that id.
int32_t mdlGetHelperMatrix(uint32_t model, uint16_t helper, SgMatrix* out);
// 3D debug primitives.
#include "Graphics/Model/mdl_prim.h"
// Draws the model with its colour.
void mdlDraw(void* model);
// Attachment slots 0 to 4 of a parent model: a new model by type and id (a twin is copied), or
// read from a path; the helper id a slot follows.
uint32_t func_00319490(uint32_t parent, uint16_t slot, uint16_t type, int16_t id, uint32_t flags);
uint32_t func_003192a0(uint32_t parent, uint16_t slot, uint16_t type, int16_t id, const char* path, uint32_t flags);
void mdl003196d0(uint32_t parent, uint16_t slot, int32_t helper);
