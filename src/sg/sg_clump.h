// Clumps: groups of atomics, lights and cameras under one frame hierarchy; the clump module (the
// atomic and clump free lists, the clump extensions of lights and cameras), the clump operations,
// and the clump stream (clump 16, geometry list 26, atomic 20).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg_atomic.h"
#include "sg/sg_camera.h"
#include "sg/sg_light.h"
#include "sg/sg_object_streams.h"
#include "sg/sg_plugin.h"
#include "sg/sg_stream.h"

// Lays out the clump record and declares what is done with it: the module, creation and
// destruction, membership, iteration, drawing and streaming. A clump holds ring-list heads;
// atomics carry their link inside themselves, while lights and cameras carry it in the extension
// declared here. Shared state sits at fixed guest addresses. Extensions have to be registered
// before lights or cameras are added, and the module opened before a clump is created. For
// streaming, frame and geometry lists turn addresses into indices.
struct SgpClump {
  uint8_t type;  // 2
  uint8_t subType, flags, privateFlags;
  // Root of the hierarchy, or 0 until one is given; destroying the clump destroys it.
  GuestAddress frame;
  // Rings in guest memory: an empty list's head points at itself, and additions go to the front.
  GuestAddress atomics[2];  // list heads {next, previous}
  GuestAddress lights[2];
  GuestAddress cameras[2];
  GuestAddress worldLink[2];
  GuestAddress callBack;  // (clump, data) -> clump, "ppp"
};
// The struct overlays guest memory, so its offsets are fixed: 4 bytes of small fields and the
// 4-byte frame put the first head at 8, three 8-byte heads lead to 32, the world link to 40, and
// the callback ends at 44.
static_assert(sizeof(SgpClump) == 44 && offsetof(SgpClump, atomics) == 8 && offsetof(SgpClump, lights) == 16 &&
              offsetof(SgpClump, cameras) == 24 && offsetof(SgpClump, worldLink) == 32 &&
              offsetof(SgpClump, callBack) == 40);

// The clump extension of lights and cameras: {clump, link next, link previous}.
struct SgpClumpExtension {
  // Zero while the object is in no clump.
  GuestAddress clump;
  // At byte 4, which is why the link helpers add 4 to the extension's offset.
  GuestAddress link[2];
};
static_assert(sizeof(SgpClumpExtension) == 12);

constexpr uint8_t kSgpClumpObjectType = 2;
constexpr uint32_t kSgpClumpPlugin = 1284;
constexpr uint32_t kSgpClumpExtensionId = 16;
constexpr uint32_t kSgpClumpHint = 0x30010;
constexpr uint32_t kSgpAtomicListHint = 0x40010, kSgpClumpListHint = 0x40014;
constexpr uint32_t kSgChunkClump = 16, kSgChunkGeometryList = 26;
constexpr uint32_t kSgGeometryListHint = 0x3000F;

constexpr GuestAddress kSgClumpRegistry = 0x77DD00;
constexpr GuestAddress kSgClumpOffsetWord = 0x7CEA08;
constexpr GuestAddress kSgClumpOpenCount = 0x7CEA0C;
// This word and the next hold byte offsets from the start of a camera or light to its extension,
// not addresses. They are set when the extensions are registered.
constexpr GuestAddress kSgClumpCameraExtOffset = 0x7CEA10;
constexpr GuestAddress kSgClumpLightExtOffset = 0x7CEA14;
constexpr GuestAddress kSgAtomicEntriesPerBlock = 0x7CDDB8;
constexpr GuestAddress kSgAtomicBlocksAtOnce = 0x7CDDBC;
constexpr GuestAddress kSgClumpEntriesPerBlock = 0x7CDDC0;
constexpr GuestAddress kSgClumpBlocksAtOnce = 0x7CDDC4;
constexpr GuestAddress kSgAtomicFreeListRecord = 0x95E230;
constexpr GuestAddress kSgClumpFreeListRecord = 0x95E260;

SgPluginRegistry* sg_clump_registry();
// The module's free lists (0 while it is closed).
SgFreeList* sg_atomic_free_list();
SgFreeList* sg_clump_free_list();

// The module.
void* qzsg__sgpClumpOpen(void* instance, int32_t offset, int32_t size);
void* qzsg__sgpClumpClose(void* instance, int32_t offset, int32_t size);
int qzsg__sgpClumpRegisterExtensions();
void* qzsg_func_003bfd00(void* instance, int32_t offset, int32_t size);
void* qzsg_func_003bfc40(void* instance, int32_t offset, int32_t size);
int qzsg_func_003bfdf0();
void qzsg_SgpClumpSetFreeListCreateParams(int32_t entriesPerBlock, int32_t blocks);

// Life cycle.
SgpClump* qzsg_SgpClumpCreate();
SgpClump* qzsg_func_003c0640();
int qzsg_SgpClumpDestroy(SgpClump* clump);
int qzsg_func_003c0700(SgpClump* clump);
SgpClump* qzsg_SgpClumpClone(SgpClump* clump);
SgpClump* qzsg_func_003c0520(SgpClump* clump);
// The clone record {source clump, new clump, success flag}.
struct SgpClumpClone {
  SgpClump* source;
  SgpClump* clone;
  // Starts at 1 and is set to 0 by an atomic that cannot be copied; the walk itself reports no
  // failure.
  int32_t success;
};
SgpAtomic* qzsg_ClumpAtomicCloneAndAttach(SgpAtomic* atomic, SgpClumpClone* record);
SgpClump* qzsg_SgpClumpCreateSpace(const SgV3d* position, float radius);
// The small callbacks of the clump's destruction: each returns its argument.
SgpAtomic* qzsg_func_003bf330(SgpAtomic* atomic, void* data);
SgpLight* qzsg_func_003bf200(SgpLight* light, void* data);
SgCamera* qzsg_func_003bf240(SgCamera* camera, void* data);

// Members.
SgpClump* qzsg_SgpClumpAddAtomic(SgpClump* clump, SgpAtomic* atomic);
SgpClump* qzsg_SgpClumpRemoveAtomic(SgpClump* clump, SgpAtomic* atomic);
SgpClump* qzsg_SgpClumpAddLight(SgpClump* clump, SgpLight* light);
SgpClump* qzsg_SgpClumpRemoveLight(SgpClump* clump, SgpLight* light);
SgpClump* qzsg_func_003c0880(SgpClump* clump, SgpLight* light);
SgpClump* qzsg_SgpClumpAddCamera(SgpClump* clump, SgCamera* camera);
SgpClump* qzsg_SgpClumpRemoveCamera(SgpClump* clump, SgCamera* camera);
SgpClump* qzsg_SgpLightGetClump(const SgpLight* light);
SgpClump* qzsg_SgCameraGetClump(const SgCamera* camera);
int32_t qzsg_SgpClumpGetNumAtomics(SgpClump* clump);
int32_t qzsg_func_003bfe60(SgpClump* clump);
int32_t qzsg_SgpClumpGetNumLights(SgpClump* clump);
int32_t qzsg_SgpClumpGetNumCameras(SgpClump* clump);

// Iterations and drawing.
using SgpAtomicCallBack = SgpAtomic* (*)(SgpAtomic* atomic, void* data);
using SgpLightCallBack = SgpLight* (*)(SgpLight* light, void* data);
using SgCameraCallBack = SgCamera* (*)(SgCamera* camera, void* data);
// In the three iterations a null callback result stops the walk, and the callback may remove the
// object it was given.
SgpClump* qzsg_SgpClumpForAllAtomics(SgpClump* clump, SgpAtomicCallBack callback, void* data);
SgpClump* qzsg_SgpClumpForAllLights(SgpClump* clump, SgpLightCallBack callback, void* data);
SgpClump* qzsg_SgpClumpForAllCameras(SgpClump* clump, SgCameraCallBack callback, void* data);
// The guest form: callback (camera, data) -> camera, all guest addresses.
GuestAddress qzsg_func_003bffc0(GuestAddress clump, GuestAddress callback, GuestAddress data);
SgpClump* qzsg_SgpClumpRender(SgpClump* clump);
SgpClump* qzsg_func_003bfe90(SgpClump* clump);
SgpClump* qzsg_SgpClumpSetCallBack(SgpClump* clump, GuestAddress callback);
GuestAddress qzsg_SgpClumpGetCallBack(const SgpClump* clump);
SgpClump* ClumpCallBack(SgpClump* clump, void* data);
SgpClump* qzsg_func_003bf320(SgpClump* clump, void* data);

// Plug-ins.
int32_t qzsg_SgpClumpRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_func_003c1ae0(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgpClumpRegisterPluginStream(uint32_t id, GuestAddress read, GuestAddress write, GuestAddress size);
int32_t qzsg_SgpClumpSetStreamAlwaysCallBack(uint32_t id, GuestAddress callback);
int32_t qzsg_SgpClumpGetPluginOffset(uint32_t id);
int32_t qzsg_SgpClumpValidatePlugins(const SgpClump* clump);

// ---- The clump stream ----
struct SgpGeometryList {
  GuestAddress geometries;  // array of count geometry addresses
  // Counts filled entries, which can be fewer than the array has room for: five atomics sharing
  // two geometries give room for five and a count of 2. A filled entry holds one geometry
  // reference.
  int32_t count;
};
static_assert(sizeof(SgpGeometryList) == 8);
// The writer's record.
struct SgpClumpWriteRecord {
  SgStream* stream;
  const SgFrameList* frames;
  const SgpGeometryList* geometries;
  // Set to 1 at the start and cleared by the first object that fails to write.
  int32_t success;
};
struct SgpClumpChunkInfo {
  // Read from the stream as one 12-byte block, so the order of the fields is the order on the
  // stream.
  int32_t numAtomics, numLights, numCameras;
};
static_assert(sizeof(SgpClumpChunkInfo) == 12);

// (qzsg_SgpClumpStreamRead, the reader game code calls, is declared in sg/sg.h.)
SgpClump* qzsg_func_003c0f20(SgStream* stream);
const SgpClump* qzsg_SgpClumpStreamWrite(const SgpClump* clump, SgStream* stream);
const SgpClump* qzsg_func_003c0960(const SgpClump* clump, SgStream* stream);
// The size is that of the chunk's content, without the chunk's own 12-byte header; 0 means the
// lists could not be built.
uint32_t qzsg_SgpClumpStreamGetSize(const SgpClump* clump);
SgpClumpChunkInfo* qzsg__sgpClumpChunkInfoRead(SgStream* stream, SgpClumpChunkInfo* info, int32_t* bytesRead);
SgpAtomic* qzsg_SgpAtomicStreamRead(SgStream* stream);
const SgpAtomic* qzsg_SgpAtomicStreamWrite(const SgpAtomic* atomic, SgStream* stream);
uint32_t qzsg_SgpAtomicStreamGetSize(const SgpAtomic* atomic);
// With empty lists the atomic gets no frame and its geometry is read from its own chunk. The
// stand-alone reader works this way.
SgpAtomic* qzsg_ClumpAtomicStreamRead(SgStream* stream, const SgFrameList* frames, const SgpGeometryList* geometries);
const SgpAtomic* qzsg_ClumpAtomicStreamWrite(const SgpAtomic* atomic, SgpClumpWriteRecord* record);
const SgpAtomic* qzsg_ClumpAtomicAddSize(const SgpAtomic* atomic, int32_t* total);
const SgpGeometryList* qzsg_GeometryListStreamWrite(const SgpGeometryList* list, SgStream* stream);
SgpGeometryList* GeometryListInitialize(SgpGeometryList* list, const SgpClump* clump);
// Releases one reference per entry, frees the array and leaves the list empty, so a second call
// does nothing.
SgpGeometryList* GeometryListDeinitialize(SgpGeometryList* list);
const SgpLight* ClumpLightStreamWrite(const SgpLight* light, SgpClumpWriteRecord* record);
const SgCamera* ClumpCameraStreamWrite(const SgCamera* camera, SgpClumpWriteRecord* record);
// The second writer's size callbacks: add 16 + 12 + the object's size to the running total.
const SgpLight* qzsg_func_003bf280(const SgpLight* light, int32_t* total);
const SgCamera* qzsg_func_003bf2d0(const SgCamera* camera, int32_t* total);
