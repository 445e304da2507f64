// UV animation (plug-in 0x135): materials play up to eight animations of the two UV schemes
// (linear matrix values, parametric angle/scale/skew/offset); every node drives texture channel
// 0 or 1, and the composed channel matrices go to the material-effects UV transform. Animations
// carry a named custom-data entry with their channel map and reference count, and live in the UV
// animation dictionary kind (chunk 43). Records live in guest memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgUVAnimPluginId = 0x135;
constexpr uint32_t kSgUVAnimListHint = 0x40135;
constexpr uint32_t kSgUVAnimEntryHint = 0x30135;
constexpr uint32_t kSgUVAnimDictChunk = 43;
constexpr int32_t kSgUVAnimSlots = 8;
constexpr int32_t kSgUVAnimMapNodes = 8;

// The plug-in's engine words.
constexpr GuestAddress kSgUVAnimOpenCount = 0x7CE8AC;
constexpr GuestAddress kSgUVAnimFreeListWord = 0x7CE8B0;
constexpr GuestAddress kSgUVAnimMaterialOffsetWord = 0x7CE8B4;
constexpr GuestAddress kSgUVAnimEntriesPerBlock = 0x7CDCFC;
constexpr GuestAddress kSgUVAnimBlocksAtOnce = 0x7CDD00;
// Records of the executable's data, used in place.
constexpr GuestAddress kSgUVAnimDictKind = 0x77E4E0;
constexpr GuestAddress kSgUVAnimLinearScheme = 0x77E520;
constexpr GuestAddress kSgUVAnimParametricScheme = 0x77E550;
constexpr GuestAddress kSgUVAnimPivotA = 0x7BCBC8;
constexpr GuestAddress kSgUVAnimPivotB = 0x7BCBD8;
constexpr GuestAddress kSgUVAnimApplyAxis = 0x77E580;
constexpr GuestAddress kSgUVAnimFromMatrixAxis = 0x77E4D0;

// One 68-byte free-list entry.
struct UVAnimCustomData {
  char name[32];
  uint32_t channel[kSgUVAnimMapNodes];  // channel of nodes 0 to 7; 2 or more drives nothing
  int32_t refs;
};
static_assert(sizeof(UVAnimCustomData) == 68 && offsetof(UVAnimCustomData, refs) == 64);

// The material extension (48 bytes; the last two words are unused).
struct UVAnimMaterialData {
  GuestAddress matrix[2];
  GuestAddress slot[kSgUVAnimSlots];  // interpolators, or 0
  uint32_t unused[2];
};
static_assert(sizeof(UVAnimMaterialData) == 48);

// Keyframe and node slot of both schemes: the 8-byte header, then k0 to k5.
struct UVAnimKey {
  GuestAddress previous;  // (keyframe1 in a node slot)
  float time;             // (keyframe2 in a node slot)
  float k[6];
};
static_assert(sizeof(UVAnimKey) == 32);

// Plug-in.
int qzsg_SgpUVAnimPluginAttach();
void* UVAnimOpen(void* instance, int32_t offset, int32_t size);
void* UVAnimClose(void* instance, int32_t offset, int32_t size);
void* UVAnimConstructor(void* material, int32_t offset, int32_t size);
void* qzsg_func_003d72a0(void* material, int32_t offset, int32_t size);
void* func_004b8920(void* material, int32_t offset, int32_t size);
void* qzsg_func_003d7350(void* destination, const void* source, int32_t offset, int32_t size);
void* func_004b89d0(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_003d77f0(SgStream* stream, int32_t length, void* material, int32_t offset, int32_t size);
SgStream* func_004b8e70(SgStream* stream, int32_t length, void* material, int32_t offset, int32_t size);
SgStream* qzsg_func_003d75b0(SgStream* stream, int32_t length, const void* material, int32_t offset, int32_t size);
int32_t UVAnimSize(const void* material, int32_t offset, int32_t size);

// Scheme callbacks (slots and keyframes are guest addresses of UVAnimKey).
void SgpUVAnimLinearKeyFrameApply(GuestAddress matrix, GuestAddress slot);
void qzsg_func_003d6c50(GuestAddress matrix, GuestAddress slot);
void func_004b82d0(GuestAddress matrix, GuestAddress slot);
void SgpUVAnimLinearKeyFrameBlend(GuestAddress out, GuestAddress s1, GuestAddress s2, float alpha);
void qzsg_func_003d6e80(GuestAddress out, GuestAddress s1, GuestAddress s2, float alpha);
void func_004b8500(GuestAddress out, GuestAddress s1, GuestAddress s2, float alpha);
void qzsg_func_003d6950(GuestAddress out, GuestAddress k1, GuestAddress k2, float time);
void func_004b7fd0(GuestAddress out, GuestAddress k1, GuestAddress k2, float time);
void qzsg_func_003d6d50(GuestAddress out, GuestAddress k1, GuestAddress k2, float time);
void func_004b83d0(GuestAddress out, GuestAddress k1, GuestAddress k2, float time);
void SgpUVAnimLinearKeyFrameAdd(GuestAddress out, GuestAddress s1, GuestAddress s2);
void qzsg_func_003d6fa0(GuestAddress out, GuestAddress s1, GuestAddress s2);
void qzsg_func_003d6aa0(GuestAddress out, GuestAddress in);
void func_004b8120(GuestAddress out, GuestAddress in);
void qzsg_func_003d6f90(GuestAddress out, GuestAddress in);
GuestAddress qzsg_func_003d6680(GuestAddress stream, GuestAddress animation);
GuestAddress func_004b7d00(GuestAddress stream, GuestAddress animation);
GuestAddress qzsg_func_003d6790(GuestAddress animation, GuestAddress stream);
int32_t qzsg_func_003d68b0(GuestAddress animation);

// Animations.
GuestAddress qzsg_func_003d7b40(GuestAddress name, int32_t nodes, int32_t keyframes, GuestAddress map, int32_t scheme,
                                float duration);
GuestAddress func_004b91c0(GuestAddress name, int32_t nodes, int32_t keyframes, GuestAddress map, int32_t scheme,
                           float duration);
GuestAddress qzsg_func_003d76d0(GuestAddress name);
GuestAddress func_004b8d50(GuestAddress name);
GuestAddress qzsg_func_003d7cd0(GuestAddress animation);  // add a reference; the animation
GuestAddress func_004b9350(GuestAddress animation);  // the game's entry
int32_t qzsg_func_003d7c50(GuestAddress animation);        // release a reference: 1
int32_t func_004b92d0(GuestAddress animation);
GuestAddress qzsg_func_003d8060(GuestAddress animation);  // its custom data
int32_t qzsg_func_003d65e0(GuestAddress animation, GuestAddress key, GuestAddress previous, GuestAddress matrix,
                           float time);
int32_t func_004b7c60(GuestAddress animation, GuestAddress key, GuestAddress previous, GuestAddress matrix, float time);
GuestAddress SgpUVAnimLinearKeyFrameDataInitFromMatrix(GuestAddress values, GuestAddress matrix);
GuestAddress qzsg_func_003d6fb0(GuestAddress values, GuestAddress matrix);
GuestAddress qzsg_func_003d7a20(GuestAddress stream);
GuestAddress qzsg_func_003d7ac0(GuestAddress custom, GuestAddress stream);
// The plane angle that the parametric values from a matrix take, of (-right.y, right.x).
float UVAnimParametricAngle(float y, float x);
// The UV kind's reader of dictionary streams older than its compatibility version: refuses them.
GuestAddress UVAnimDictLegacyRead(GuestAddress stream);

// Materials.
GuestAddress qzsg_func_003d8070(GuestAddress material, GuestAddress animation, int32_t slot);
GuestAddress func_004b96f0(GuestAddress material, GuestAddress animation, int32_t slot);
GuestAddress qzsg_func_003d7490(GuestAddress data);
GuestAddress func_004b8b10(GuestAddress data);
GuestAddress qzsg_func_003d7cf0(GuestAddress material);
GuestAddress func_004b9370(GuestAddress material);
GuestAddress qzsg_func_003d8130(GuestAddress material, int32_t slot);
GuestAddress func_004b97b0(GuestAddress material, int32_t slot);  // the game's entry
void func_004b97d0(GuestAddress material, GuestAddress value, int32_t slot);
int32_t qzsg_func_003d8150(GuestAddress material);
// The material's extension.
GuestAddress sg_uvanim_data(GuestAddress material);
