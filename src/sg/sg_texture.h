// Textures and texture dictionaries: named, reference-counted handles on rasters with their
// filtering and addressing modes; the texture module (free lists, the engine's dictionary list,
// the current dictionary, the read, find and mipmap callbacks and the mipmapping flags); the
// dictionaries that hold textures by name.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_raster.h"

constexpr uint32_t kSgTextureNameSize = 32;

struct SgTexture {
  GuestAddress raster;      // SgRaster, 0 for none
  GuestAddress dictionary;  // SgTexDictionary holding it, 0 for none
  GuestAddress linkNext;    // link in the dictionary's texture list
  GuestAddress linkPrev;
  char name[kSgTextureNameSize];
  char mask[kSgTextureNameSize];
  uint32_t filterAddressing;  // bits 0-7 filter, 8-11 U addressing, 12-15 V addressing
  int32_t refCount;
};
static_assert(sizeof(SgTexture) == 88 && offsetof(SgTexture, linkNext) == 8 &&
              offsetof(SgTexture, name) == kSgTextureName && offsetof(SgTexture, mask) == kSgTextureMask &&
              offsetof(SgTexture, filterAddressing) == kSgTextureFilter && offsetof(SgTexture, refCount) == kSgTextureRefs);

struct SgTexDictionary {
  uint8_t type;  // 6
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  GuestAddress parent;
  GuestAddress texturesNext;  // head of the texture list (through SgTexture::linkNext)
  GuestAddress texturesPrev;
  GuestAddress linkNext;  // link in the engine's dictionary list
  GuestAddress linkPrev;
};
static_assert(sizeof(SgTexDictionary) == 24 && offsetof(SgTexDictionary, texturesNext) == 8 &&
              offsetof(SgTexDictionary, linkNext) == 16);

// The texture module's 52-byte block in the engine globals.
struct SgTextureGlobals {
  GuestAddress dictionariesNext;  // head of the engine's dictionary list
  GuestAddress dictionariesPrev;
  GuestAddress textureFreeList;
  GuestAddress dictionaryFreeList;
  GuestAddress currentDictionary;
  GuestAddress readCallBack;  // (name, mask) -> texture or 0, "ppp"
  GuestAddress findCallBack;  // (name) -> texture or 0, "pp"
  int32_t mipmapping;
  int32_t autoMipmapping;
  GuestAddress scratch;
  uint16_t scratchSize;
  uint16_t pad;
  GuestAddress mipmapGenerationCallBack;  // (raster, image) -> raster or 0, "ppp"
  GuestAddress mipmapNameCallBack;        // (name, mask, level, raster flags) -> bool, "ippii"
};
static_assert(sizeof(SgTextureGlobals) == 52 && offsetof(SgTextureGlobals, readCallBack) == 20 &&
              offsetof(SgTextureGlobals, mipmapping) == 28 && offsetof(SgTextureGlobals, scratchSize) == 40 &&
              offsetof(SgTextureGlobals, mipmapNameCallBack) == 48);

constexpr uint8_t kSgTexDictionaryType = 6;
constexpr uint32_t kSgTextureDefaultFilter = 0x1101;
constexpr uint32_t kSgTextureHint = 0x30006;
constexpr uint32_t kSgTextureListHint = 0x40006;
constexpr uint32_t kSgTexDictionaryHint = 0x30016;
constexpr uint32_t kSgTexDictionaryListHint = 0x40408;
constexpr int32_t kSgErrStringTruncation = static_cast<int32_t>(0x8000001Eu);
// The module's words outside its block: data offset, open count, default dictionary, the four
// free-list parameters and the two free lists' records. (Registries: sg/sg_object_streams.h.)
constexpr GuestAddress kSgTextureOffsetWord = 0x7CE940;
constexpr GuestAddress kSgTextureOpenCount = 0x7CE944;
constexpr GuestAddress kSgTextureDefaultDictionary = 0x7CE948;
constexpr GuestAddress kSgTextureEntriesPerBlock = 0x7CDD84;
constexpr GuestAddress kSgTextureBlocksAtOnce = 0x7CDD88;
constexpr GuestAddress kSgTexDictionaryEntriesPerBlock = 0x7CDD8C;
constexpr GuestAddress kSgTexDictionaryBlocksAtOnce = 0x7CDD90;
constexpr GuestAddress kSgTextureFreeListRecord = 0x95E040;
constexpr GuestAddress kSgTexDictionaryFreeListRecord = 0x95E070;

SgTextureGlobals* sg_texture_globals();

// Callback types (native forms of the stored guest functions).
using SgTextureReadCallBack = SgTexture* (*)(const char* name, const char* mask);
using SgTextureFindCallBack = SgTexture* (*)(const char* name);
using SgTextureMipmapGenerationCallBack = SgRaster* (*)(SgRaster* raster, SgImage* image);
using SgTextureMipmapNameCallBack = int32_t (*)(char* name, char* mask, uint32_t level, int32_t rasterFlags);
using SgTextureCallBack = SgTexture* (*)(SgTexture* texture, void* data);
using SgTexDictionaryCallBack = SgTexDictionary* (*)(SgTexDictionary* dictionary, void* data);

// Module (open and close: sg/sg_lifecycle.h).
void qzsg_SgTextureSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);
void qzsg_SgTexDictionarySetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);

// Textures (destroy: sg/sg.h; the texture read: sg/sg.h).
SgTexture* qzsg_SgTextureCreate(SgRaster* raster);
SgTexture* qzsg_SgTextureSetRaster(SgTexture* texture, SgRaster* raster);
SgTexture* qzsg_func_003ef470(SgTexture* texture, const char* name);  // set name
SgTexture* qzsg_func_003ef510(SgTexture* texture, const char* mask);  // set mask name
int32_t qzsg_SgTextureRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgTextureGetPluginOffset(uint32_t id);
int qzsg_SgTextureValidatePlugins();

// Callbacks and flags (the mipmapping flag accessors: sg/sg_object_streams.h).
int qzsg_SgTextureSetFindCallBack(SgTextureFindCallBack callback);
SgTextureFindCallBack qzsg_SgTextureGetFindCallBack();
int qzsg_SgTextureSetReadCallBack(SgTextureReadCallBack callback);
SgTextureReadCallBack qzsg_SgTextureGetReadCallBack();
int qzsg_SgTextureSetMipmapGenerationCallBack(SgTextureMipmapGenerationCallBack callback);
SgTextureMipmapGenerationCallBack qzsg_SgTextureGetMipmapGenerationCallBack();
int qzsg_SgTextureSetMipmapNameCallBack(SgTextureMipmapNameCallBack callback);
SgTextureMipmapNameCallBack qzsg_SgTextureGetMipmapNameCallBack();
int qzsg__sgTextureSetAutoMipMapState(int32_t on);
int32_t qzsg__sgTextureGetAutoMipMapState();
int32_t qzsg_SgTextureRasterGenerateMipmaps(SgRaster* raster, SgImage* image);
int32_t qzsg_func_003ef6f0(char* name, char* mask, uint32_t level, int32_t rasterFlags);  // mipmap name

// Dictionaries (create, destroy, add: sg/sg_object_streams.h).
SgTexture* qzsg_SgTexDictionaryRemoveTexture(SgTexture* texture);
SgTexture* qzsg_func_003ef650(SgTexDictionary* dictionary, const char* name);  // find a named texture
SgTexDictionary* qzsg_SgTexDictionaryForAllTextures(SgTexDictionary* dictionary, SgTextureCallBack callback, void* data);
inline constexpr auto& qzsg_func_003ef260 = qzsg_SgTexDictionaryForAllTextures;
int qzsg_SgTexDictionaryForAllTexDictionaries(SgTexDictionaryCallBack callback, void* data);
SgTexDictionary* qzsg_SgTexDictionarySetCurrent(SgTexDictionary* dictionary);
SgTexDictionary* qzsg_SgTexDictionaryGetCurrent();
SgTexture* qzsg_TextureDefaultFind(const char* name);
int32_t qzsg_StringCompare(const char* a, const char* b);
int32_t qzsg_SgTexDictionaryRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                           GuestAddress copy);
int32_t qzsg_SgTexDictionaryGetPluginOffset(uint32_t id);
int qzsg_SgTexDictionaryValidatePlugins();

// The default read and mipmap callbacks that the module installs (the texture reading's).
SgTexture* qzsg_TextureDefaultRead(const char* name, const char* mask);
SgRaster* qzsg_TextureRasterDefaultBuildMipmaps(SgRaster* raster, SgImage* image);
int32_t qzsg_TextureDefaultMipmapName(char* name, char* mask, uint32_t level, int32_t rasterFlags);
