// Material effects (plug-in 0x120): a material's bump-map, environment-map, dual-texture and
// UV-transform passes in a 36-word record hanging off the material, the effects-enabled flags of
// atomics and world sectors that select the effect pipelines, and the material's effect chunk.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgMatFXPluginId = 0x120;
constexpr uint32_t kSgMatFXHint = 0x30120;
constexpr uint32_t kSgMatFXListHint = 0x40120;

// The extension offsets (GL drawing reads the material's from 0x7CE738).
constexpr GuestAddress kSgMatFXMaterialOffsetWord = 0x7CE738;
constexpr GuestAddress kSgMatFXAtomicOffsetWord = 0x7CE73C;
constexpr GuestAddress kSgMatFXSectorOffsetWord = 0x7CE740;
// The module's own engine words: the record free list's record (36 bytes), the open count, the
// free list, and its entries per block and blocks to preallocate.
constexpr GuestAddress kSgMatFXFreeListRecord = 0x95DE40;
constexpr GuestAddress kSgMatFXOpenCount = 0x95DE68;
constexpr GuestAddress kSgMatFXFreeListWord = 0x95DE6C;
constexpr GuestAddress kSgMatFXEntriesPerBlock = 0x95DE70;
constexpr GuestAddress kSgMatFXBlocksAtOnce = 0x95DE74;
// The game's 36-byte table of blend selector bytes: 6 destination classes of 6 source classes.
constexpr GuestAddress kSgMatFXBlendSelectors = 0x6B4EB0;

// Effect kinds (record word 32) and slot kinds.
enum SgMatFXKind : int32_t {
  kSgMatFXNone = 0,
  kSgMatFXBump = 1,
  kSgMatFXEnvironment = 2,
  kSgMatFXBumpEnvironment = 3,
  kSgMatFXDual = 4,
  kSgMatFXUvTransform = 5,
  kSgMatFXUvTransformDual = 6,
};
constexpr int32_t kSgMatFXKinds = 7;

// Words of a slot.
enum SgMatFXSlotWord : uint32_t {
  kSgMatFXBumpFrame = 0, kSgMatFXBumpedTexture = 1, kSgMatFXBumpTexture = 2, kSgMatFXBumpCoefficient = 3,
  kSgMatFXBumpWidthRecip = 4,
  kSgMatFXEnvFrame = 0, kSgMatFXEnvTexture = 1, kSgMatFXEnvCoefficient = 2, kSgMatFXEnvFbAlpha = 3,
  kSgMatFXDualTexture = 0, kSgMatFXDualSource = 1, kSgMatFXDualDestination = 2,
  kSgMatFXUvBase = 0, kSgMatFXUvDual = 1,
  kSgMatFXSlotKind = 8, kSgMatFXBlendSelector = 10, kSgMatFXBlendFix = 11, kSgMatFXRegister1 = 12,
  kSgMatFXRegister2 = 14,
};

struct SgpMatFXSlot {
  uint32_t w[16];
};
struct SgpMatFX {
  SgpMatFXSlot slot[2];
  int32_t kind;
  uint32_t unused[3];
};
static_assert(sizeof(SgpMatFXSlot) == 64 && sizeof(SgpMatFX) == 144 && offsetof(SgpMatFX, kind) == 128);

// The material's record (0 without one); an atomic's or sector's flag word.
GuestAddress sg_matfx_record(GuestAddress material);
uint32_t sg_matfx_atomic_flag(GuestAddress atomic);
uint32_t sg_matfx_sector_flag(GuestAddress sector);

// Plug-in.
int qzsg_func_003999a0();
void* MatFXOpen(void* instance, int32_t offset, int32_t size);
void* MatFXClose(void* instance, int32_t offset, int32_t size);
void* MatFXMaterialConstructor(void* material, int32_t offset, int32_t size);
void* MatFXMaterialDestructor(void* material, int32_t offset, int32_t size);
void* MatFXMaterialCopy(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_00398d20(SgStream* stream, int32_t length, void* material, int32_t offset, int32_t size);
SgStream* qzsg_func_00398970(SgStream* stream, int32_t length, const void* material, int32_t offset, int32_t size);
int32_t qzsg_func_003990a0(const void* material, int32_t offset, int32_t size);
void* MatFXFlagConstructor(void* object, int32_t offset, int32_t size);
void* MatFXFlagCopy(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* MatFXAtomicStreamRead(SgStream* stream, int32_t length, void* atomic, int32_t offset, int32_t size);
SgStream* MatFXSectorStreamRead(SgStream* stream, int32_t length, void* sector, int32_t offset, int32_t size);
SgStream* MatFXFlagStreamWrite(SgStream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t MatFXFlagStreamGetSize(const void* object, int32_t offset, int32_t size);

// Effect kind.
int32_t SgpMatFXMaterialGetEffects(GuestAddress material);
GuestAddress func_00468ea0(GuestAddress material, int32_t kind);

// Atomics and world sectors.
GuestAddress qzsg_func_00399b10(GuestAddress atomic);
GuestAddress func_00468dc0(GuestAddress atomic);  // the game's entry
GuestAddress qzsg_func_00399b80(GuestAddress sector);
GuestAddress _sgpMatFXPipelineAtomicSetup(GuestAddress atomic);
GuestAddress _sgpMatFXPipelineWorldSectorSetup(GuestAddress sector);

// Bump map.
GuestAddress qzsg_func_00399fd0(GuestAddress material, GuestAddress frame);
GuestAddress qzsg_func_0039a090(GuestAddress material);
GuestAddress qzsg_func_0039a030(GuestAddress material, float coefficient);
float qzsg_func_0039a0f0(GuestAddress material);
GuestAddress qzsg_func_00399db0(GuestAddress material, GuestAddress bumpTexture);

// Environment map.
GuestAddress qzsg_func_0039a200(GuestAddress material, GuestAddress frame);
GuestAddress qzsg_func_0039a3a0(GuestAddress material);
GuestAddress qzsg_func_0039a150(GuestAddress material, GuestAddress texture);
GuestAddress qzsg_func_0039a340(GuestAddress material);
GuestAddress qzsg_func_0039a2e0(GuestAddress material, float coefficient);
float qzsg_func_0039a460(GuestAddress material);
GuestAddress qzsg_func_0039a260(GuestAddress material, int32_t flag);
int32_t qzsg_func_0039a400(GuestAddress material);

// Dual texture.
GuestAddress qzsg_func_0039a4c0(GuestAddress material, GuestAddress texture);
GuestAddress qzsg_func_0039a630(GuestAddress material);
GuestAddress qzsg_func_0039a590(GuestAddress material, int32_t source, int32_t destination);
GuestAddress qzsg_func_0039a690(GuestAddress material, int32_t* source, int32_t* destination);

// UV transform (matrices are kept by address).
GuestAddress qzsg_func_0039a700(GuestAddress material, GuestAddress base, GuestAddress dual);
GuestAddress func_004699b0(GuestAddress material, GuestAddress base, GuestAddress dual);  // the game's entry
GuestAddress qzsg_func_0039a760(GuestAddress material, GuestAddress* base, GuestAddress* dual);
