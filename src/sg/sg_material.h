// Materials and material lists: the shared, reference-counted surfaces that triangles are drawn
// with (texture, colour, pipeline, surface coefficients, plug-in data), the arrays of material
// references that geometries and worlds hold, the material chunk (7) with its rights-to-render
// extension, and the material list chunk (8).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

struct SgSurfaceProperties {
  float ambient;
  float specular;
  float diffuse;
};
static_assert(sizeof(SgSurfaceProperties) == 12);

struct SgpMaterial {
  GuestAddress texture;  // SgTexture, one reference held; 0 for none
  uint8_t colour[4];     // red, green, blue, alpha
  GuestAddress pipeline;  // SgxPipeline, 0 for the default
  SgSurfaceProperties surface;
  int16_t refCount;
  uint16_t reserved;
};
static_assert(sizeof(SgpMaterial) == 28 && offsetof(SgpMaterial, colour) == 4 && offsetof(SgpMaterial, pipeline) == 8 &&
              offsetof(SgpMaterial, surface) == 12 && offsetof(SgpMaterial, refCount) == 24);

// Embedded in geometries and worlds; holds one reference on every entry.
struct SgpMaterialList {
  GuestAddress materials;  // array of material addresses
  int32_t count;
  int32_t space;
};
static_assert(sizeof(SgpMaterialList) == 12);

// The material chunk's struct (28 bytes).
struct SgpMaterialChunkInfo {
  int32_t flags;
  uint8_t colour[4];
  int32_t reserved;
  int32_t textured;
  SgSurfaceProperties surface;
};
static_assert(sizeof(SgpMaterialChunkInfo) == 28 && offsetof(SgpMaterialChunkInfo, textured) == 12);

// The rights-to-render record a material's (or atomic's) extension read fills.
struct SgRightsRecord {
  int32_t pluginId;
  int32_t extraData;
};

constexpr uint32_t kSgChunkMaterial = 7, kSgChunkMaterialList = 8;
constexpr uint32_t kSgMaterialPlugin = 1281;
constexpr uint32_t kSgRightsToRenderPlugin = 31;
constexpr int32_t kSgWorldErrorPlugin = 2;  // the world plug-ins report their errors under id 2
constexpr uint32_t kSgMaterialHint = 0x30007;
constexpr uint32_t kSgMaterialListHint = 0x40007;
constexpr uint32_t kSgMaterialArrayHint = 0x1030508;
constexpr uint32_t kSgMaterialIndexHint = 0x10501;
constexpr int32_t kSgMaterialListGrowth = 20;

constexpr GuestAddress kSgMaterialRegistry = 0x77DD60;
constexpr uint32_t kSgMaterialRecordSize = sizeof(SgpMaterial);
// The module's words: data offset, open count, free-list parameters and the free list's record.
constexpr GuestAddress kSgMaterialOffsetWord = 0x7CE950;
constexpr GuestAddress kSgMaterialOpenCount = 0x7CE954;
constexpr GuestAddress kSgMaterialEntriesPerBlock = 0x7CDD94;
constexpr GuestAddress kSgMaterialBlocksAtOnce = 0x7CDD98;
constexpr GuestAddress kSgMaterialFreeListRecord = 0x95E0A0;

// The process-wide rights record (shared with the atomic reader).
SgRightsRecord* sg_rights_record();
// Finds a chunk of the type for the material readers: its length, or false when none is found or
// its library version lies outside the accepted window.
bool sg_material_find_chunk(SgStream* stream, uint32_t type, uint32_t* length);

// Materials (create: sg/sg.h).
int qzsg_SgpMaterialDestroy(SgpMaterial* material);
SgpMaterial* qzsg_SgpMaterialClone(const SgpMaterial* material);
SgpMaterial* qzsg_SgpMaterialSetTexture(SgpMaterial* material, void* texture);
void qzsg__sgpMaterialSetDefaultSurfaceProperties(const SgSurfaceProperties* surface);
const SgSurfaceProperties* sg_material_default_surface();
int32_t qzsg_SgpMaterialRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgpMaterialRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpMaterialSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpMaterialSetStreamRightsCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpMaterialGetPluginOffset(uint32_t id);
int qzsg_SgpMaterialValidatePlugins(const SgpMaterial* material);
SgPluginRegistry* qzsg_SgpMaterialGetRegistry();
void qzsg_SgpMaterialSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
// Guest-callable registration forms (callbacks as guest function addresses).
int32_t qzsg_func_003c4310(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_func_003c4340(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_func_003c4370(uint32_t id, GuestAddress rights);
// The further bodies: a destroy that drops the texture by clearing it, and the game's forms.
int qzsg_func_003c4220(SgpMaterial* material);
int32_t func_00494cc0(GuestAddress material);

// Module.
void* qzsg__sgpMaterialOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpMaterialClose(void* instance, int32_t offset, int32_t size);
GuestAddress qzsg_func_003c4040(GuestAddress instance, int32_t offset, int32_t size);
GuestAddress qzsg_func_003c40d0(GuestAddress instance, int32_t offset, int32_t size);

// The material chunk.
SgpMaterial* qzsg_SgpMaterialStreamRead(SgStream* stream);
GuestAddress qzsg_func_003c4390(GuestAddress stream);
GuestAddress func_00494e30(GuestAddress stream);
const SgpMaterial* qzsg_func_003c4820(const SgpMaterial* material, SgStream* stream);  // writer
uint32_t qzsg_func_003c47c0(const SgpMaterial* material);                              // chunk size
SgpMaterialChunkInfo* qzsg__sgpMaterialChunkInfoRead(SgStream* stream, SgpMaterialChunkInfo* info, int32_t* consumed);
// The rights-to-render extension's stream callbacks (plug-in id 31).
SgStream* qzsg__sgpReadMaterialRights(SgStream* stream, int32_t length, void* material, int32_t offset, int32_t size);
SgStream* qzsg__sgpWriteMaterialRights(SgStream* stream, int32_t length, void* material, int32_t offset, int32_t size);
int32_t qzsg__sgpSizeMaterialRights(void* material, int32_t offset, int32_t size);

// Material lists.
SgpMaterialList* qzsg__sgpMaterialListInitialize(SgpMaterialList* list);
SgpMaterialList* qzsg__sgpMaterialListDeinitialize(SgpMaterialList* list);
GuestAddress* qzsg__sgpMaterialListAlloc(int32_t count);
SgpMaterialList* qzsg__sgpMaterialListCopy(SgpMaterialList* destination, const SgpMaterialList* source);
SgpMaterial* qzsg__sgpMaterialListGetMaterial(const SgpMaterialList* list, int32_t index);
SgpMaterialList* qzsg__sgpMaterialListSetSize(SgpMaterialList* list, int32_t count);
int32_t qzsg__sgpMaterialListAppendMaterial(SgpMaterialList* list, SgpMaterial* material);
int32_t qzsg__sgpMaterialListFindMaterialIndex(const SgpMaterialList* list, const SgpMaterial* material);
SgpMaterialList* qzsg__sgpMaterialListStreamRead(SgStream* stream, SgpMaterialList* list);
const SgpMaterialList* qzsg__sgpMaterialListStreamWrite(const SgpMaterialList* list, SgStream* stream);
uint32_t qzsg__sgpMaterialListStreamGetSize(const SgpMaterialList* list);
// The other bodies of teardown and append (guest-callable and game forms).
SgpMaterialList* qzsg_func_003c49a0(SgpMaterialList* list);
int32_t qzsg_func_003c4a80(SgpMaterialList* list, SgpMaterial* material);
GuestAddress func_00495260(GuestAddress list);
int32_t func_00495340(GuestAddress list, GuestAddress material);
