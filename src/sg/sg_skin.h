// The skin (plug-in 0x116): a geometry's skin record with per-vertex bone indices and prepared
// weights, inverse bind matrices and split data, read and written in the plain and the
// console-native forms (and read from the older atomic form), the atomic's hierarchy and skin
// type with its pipeline from the platform registry, and the 256-matrix bone palette.
#pragma once
#include <cstdint>

#include "platform/guestlib/skin_shims.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_plugin_statics.h"
#include "sg/sg_stream.h"

// The record GL drawing reads (its layout: platform/guestlib/skin_shims.h).
using SkinRecord = SgSkinData;

constexpr uint32_t kSgSkinPluginId = 0x116;
constexpr uint32_t kSgSkinRecordHint = 0x30116;
constexpr int32_t kSgSkinErrBadVersion = static_cast<int32_t>(0x80000004u);
// The plug-in's engine words beside those of sg/sg_plugin_statics.h (GL drawing reads the atomic
// and geometry offsets).
constexpr GuestAddress kSgSkinEngineOffsetWord = 0x95DE10;
constexpr GuestAddress kSgSkinAtomicOffsetWord = 0x95DE14;
constexpr GuestAddress kSgSkinGeometryOffsetWord = 0x95DE18;
static_assert(kSgSkinGeometryOffsetWord == kSgSkinPluginOffsetWord);
constexpr uint32_t kSgSkinPaletteMatrices = 256;
// Pipeline ids of the skin types.
constexpr uint32_t kSgSkinPipeline = 0x11002, kSgSkinMatFXPipeline = 0x11013, kSgSkinMatFXUv2Pipeline = 0x11014;
// The engine plug-in the type-3 variant needs (never registered here).
constexpr uint32_t kSgSkinVariantPluginId = 0x12E;

// Plug-in.
int qzsg_func_003b82d0();
void* qzsg_func_003b7970(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003b7a90(void* atomic, int32_t offset, int32_t size);
void* qzsg_func_003b7ad0(void* atomic, int32_t offset, int32_t size);
void* qzsg_func_003b7b00(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_003b8050(SgStream* stream, int32_t length, void* atomic, int32_t offset, int32_t size);
SgStream* qzsg_func_003b82b0(SgStream* stream, int32_t length, const void* atomic, int32_t offset, int32_t size);
int32_t qzsg_func_003b82c0(const void* atomic, int32_t offset, int32_t size);
int32_t SkinAtomicAlways(void* atomic, int32_t offset, int32_t size);
int32_t SkinAtomicRights(void* atomic, int32_t offset, int32_t size, uint32_t extra);
void* qzsg_func_003b79f0(void* geometry, int32_t offset, int32_t size);
void* qzsg_func_003b7a10(void* geometry, int32_t offset, int32_t size);
void* qzsg_func_003b7a80(void* destination, const void* source, int32_t offset, int32_t size);
SgStream* qzsg_func_003b7e00(SgStream* stream, int32_t length, void* geometry, int32_t offset, int32_t size);
SgStream* qzsg_func_003b7ca0(SgStream* stream, int32_t length, const void* geometry, int32_t offset, int32_t size);
int32_t qzsg_func_003b7c10(const void* geometry, int32_t offset, int32_t size);

// Skins on geometries and hierarchies on atomics.
GuestAddress qzsg_func_003b83f0(GuestAddress geometry);
GuestAddress qzsg_func_003b8410(GuestAddress geometry, GuestAddress skin);
GuestAddress qzsg_func_003b83d0(GuestAddress atomic, GuestAddress hierarchy);
GuestAddress sg_skin_atomic_hierarchy(GuestAddress atomic);
uint32_t qzsg_func_003b8500(GuestAddress skin);
GuestAddress qzsg_func_003b8510(GuestAddress skin);
int32_t qzsg_func_003b84a0(GuestAddress skin);
int32_t qzsg_func_003b7150(GuestAddress skin);
// The same operations at the game's own entries.
GuestAddress func_0048a2c0(GuestAddress geometry);
GuestAddress FUN_0048a2a0(GuestAddress atomic, GuestAddress hierarchy);
uint32_t func_0048a3d0(GuestAddress skin);

// Skin types and their pipelines.
GuestAddress qzsg_func_003b8520(GuestAddress atomic, int32_t type);
int32_t qzsg_func_003b85b0(GuestAddress atomic);
GuestAddress func_0048a3f0(GuestAddress atomic, int32_t type);
int32_t func_0048a480(GuestAddress atomic);
GuestAddress _sgpSkinPipelinesAttach(GuestAddress atomic, int32_t type);
// Creating and destroying the skin pipelines: they come from the platform registry, so both
// only report success.
int32_t qzsg_func_003b8d20(int32_t typeMask);
int32_t qzsg_func_003b8d30();

// Weights.
void SkinFindMaxWeights(SkinRecord* skin, const uint32_t* weights, uint32_t vertices);
void SkinFindNumUsedBones(const SkinRecord* skin, const uint32_t* indices, const uint32_t* weights, uint8_t* out,
                          uint32_t* count, uint32_t vertices);

// Streams.
uint32_t _sgpSkinSplitDataStreamGetSize(const SkinRecord* skin);
uint32_t _sgpSkinGeometryNativeSize(const SkinRecord* skin);
GuestAddress func_0048a9a0(GuestAddress stream, GuestAddress geometry);
SgStream* qzsg_func_003b8ad0(SgStream* stream, GuestAddress geometry);
SgStream* qzsg_func_003b8930(SgStream* stream, GuestAddress geometry);
GuestAddress func_00489160(GuestAddress stream, GuestAddress skin);
SgStream* qzsg_func_003b7290(SgStream* stream, GuestAddress skin);
SgStream* qzsg_func_003b71b0(SgStream* stream, GuestAddress skin);

// The bone-matrix palette of the console skin pipeline: its guest address.
GuestAddress func_0046b510(GuestAddress atomic, GuestAddress skin);
