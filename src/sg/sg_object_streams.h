// The camera (5), frame-list (14), texture (6) and texture-dictionary (22) chunks, their readers,
// writers and sizes, the frame list a clump writer builds, the frame-list auto-update switch,
// the chunk-info readers and the per-class plug-in stream registrations.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_stream.h"

constexpr uint32_t kSgChunkCamera = 5, kSgChunkTexture = 6, kSgChunkFrameList = 14,
                   kSgChunkNativeTexture = 21, kSgChunkTexDictionary = 22;
constexpr GuestAddress kSgTextureRegistry = 0x77E6D0;
constexpr GuestAddress kSgTexDictionaryRegistry = 0x77E6F0;
constexpr GuestAddress kSgFrameListAutoUpdateWord = 0x7CDD60;
// Frame record: parent at 4, modelling matrix at 16, first child at 152, next sibling at 156.
constexpr uint32_t kSgFrameParent = 4, kSgFrameMatrix = 16, kSgFrameChild = 152, kSgFrameNext = 156;
// Texture record: raster at 0, name at 16, mask name at 48, filter and addressing at 80,
// reference count at 84; raster format byte at 35 (0x10: automatic mip levels).
constexpr uint32_t kSgTextureName = 16, kSgTextureMask = 48, kSgTextureFilter = 80, kSgTextureRefs = 84;
constexpr uint32_t kSgRasterFormat = 35;

struct SgCameraChunkInfo {
  SgV2d viewWindow;
  SgV2d viewOffset;
  float nearPlane, farPlane, fogPlane;
  uint32_t projection;
};
static_assert(sizeof(SgCameraChunkInfo) == 32);

struct SgFrameList {
  GuestAddress frames;  // array of n frame addresses
  int32_t count;
};
static_assert(sizeof(SgFrameList) == 8);

struct SgTextureChunkInfo {
  uint32_t filter, addressU, addressV;
};

uint32_t qzsg_SgCameraStreamGetSize(const SgCamera* camera);
const SgCamera* qzsg_SgCameraStreamWrite(const SgCamera* camera, SgStream* stream);
SgCamera* qzsg_SgCameraStreamRead(SgStream* stream);
SgCameraChunkInfo* qzsg_SgCameraChunkInfoRead(SgStream* stream, SgCameraChunkInfo* info, int32_t* length);

SgFrameList* qzsg__sgFrameListInitialize(SgFrameList* list, void* root);
SgFrameList* qzsg__sgFrameListDeinitialize(SgFrameList* list);
int32_t qzsg__sgFrameListFindFrame(const SgFrameList* list, const void* frame, int32_t* index);
uint32_t qzsg__sgFrameListStreamGetSize(const SgFrameList* list);
const SgFrameList* qzsg__sgFrameListStreamWrite(const SgFrameList* list, SgStream* stream);
SgFrameList* qzsg__sgFrameListStreamRead(SgStream* stream, SgFrameList* list);

uint32_t qzsg_SgTextureStreamGetSize(const void* texture);
const void* qzsg_SgTextureStreamWrite(const void* texture, SgStream* stream);
void* qzsg_SgTextureStreamRead(SgStream* stream);
SgTextureChunkInfo* qzsg__sgTextureChunkInfoRead(SgStream* stream, SgTextureChunkInfo* info, int32_t* length);

uint32_t qzsg_SgTexDictionaryStreamGetSize(const void* dictionary);
const void* qzsg_SgTexDictionaryStreamWrite(const void* dictionary, SgStream* stream);
// (qzsg_SgTexDictionaryStreamRead is declared in sg/sg.h.)

int32_t qzsg_SgFrameRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
inline constexpr auto& qzsg_func_003e5520 = qzsg_SgFrameRegisterPluginStream;
int32_t qzsg_SgTextureRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgTexDictionaryRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgFrameSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgTextureSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgTexDictionarySetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);

// ---- What the streams use of frames, textures and dictionaries (replaceable by tests) ----
using SgTextureCallback = void* (*)(void* texture, void* data);
struct SgObjectServices {
  void* (*frameCreate)();
  void* (*addChild)(void* parent, void* child);
  void* (*addChildNoUpdate)(void* parent, void* child);
  int32_t (*destroyHierarchy)(void* frame);
  int32_t (*frameCount)(void* frame);
  void* (*textureRead)(const char* name, const char* mask);
  int32_t (*textureDestroy)(void* texture);
  int32_t (*getMipmapping)();
  int32_t (*getAutoMipmapping)();
  int32_t (*setMipmapping)(int32_t on);
  int32_t (*setAutoMipmapping)(int32_t on);
  void* (*dictionaryCreate)();
  int32_t (*dictionaryDestroy)(void* dictionary);
  void* (*dictionaryAddTexture)(void* dictionary, void* texture);
  const void* (*forAllTextures)(const void* dictionary, SgTextureCallback callback, void* data);
};
SgObjectServices& sg_object_services();

// Subsystem 8 entries the streams call.
int32_t qzsg_SgTextureGetMipmapping();
int32_t qzsg_SgTextureGetAutoMipmapping();
int32_t qzsg_SgTextureSetMipmapping(int32_t on);
int32_t qzsg_SgTextureSetAutoMipmapping(int32_t on);
void* qzsg_SgTexDictionaryCreate();
int32_t qzsg_SgTexDictionaryDestroy(void* dictionary);
void* qzsg_SgTexDictionaryAddTexture(void* dictionary, void* texture);
const void* SgTexDictionaryForAllTextures(const void* dictionary, SgTextureCallback callback, void* data);
