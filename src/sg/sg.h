// The scene-graph engine: the functions the game calls. Engine objects are records in guest
// memory, passed as host pointers.
#pragma once
#include <cstdint>

// A video mode's description.
struct SgVideoMode {
  int32_t width;
  int32_t height;
  int32_t depth;
  uint32_t flags;  // bit 0: exclusive (full-screen) mode
};
static_assert(sizeof(SgVideoMode) == 16);

// Raster type flags.
constexpr int32_t kSgRasterZBuffer = 1;
constexpr int32_t kSgRasterCamera = 2;

// Camera record fields.
constexpr uint32_t kSgCameraRaster = 0x60;
constexpr uint32_t kSgCameraZRaster = 0x64;
constexpr uint32_t kSgCameraNearClip = 0x80;
constexpr uint32_t kSgCameraFogPlane = 0x88;
// Raster record fields.
constexpr uint32_t kSgRasterWidth = 0x0C;
constexpr uint32_t kSgRasterHeight = 0x10;
constexpr uint32_t kSgRasterDepth = 0x14;

// Cameras.
void* qzsg_SgCameraCreate();
int qzsg_SgCameraDestroy(void* camera);
void* qzsg_SgCameraSetViewWindow(void* camera, const float* window);  // window: 2 floats
// Frames and frame-attached objects.
void* qzsg_SgFrameCreate();
int qzsg_SgFrameDestroy(void* frame);
void* qzsg__sgObjectHasFrameSetFrame(void* object, void* frame);
void* qzsg__sgObjectHasFrameReleaseFrame(void* object);
// Rasters.
void* qzsg_SgRasterCreate(int32_t width, int32_t height, int32_t depth, int32_t flags);
int qzsg_SgRasterDestroy(void* raster);
// Video modes.
int32_t qzsg_SgEngineGetCurrentVideoMode();
SgVideoMode* qzsg_SgEngineGetVideoModeInfo(SgVideoMode* out, int32_t mode);

// ---- Used by the guest library's engine shims ----
#include "platform/runtime/guest_memory.h"

// The engine's last-error record: {plug-in id, packed error code}.
struct SgError {
  int32_t plugin;
  int32_t code;
};
static_assert(sizeof(SgError) == 8);
void qzsg_SgErrorSet(const SgError* error);
// Plug-in registries (callbacks are guest function addresses or 0); results are offsets or -1.
int32_t qzsg__sgPluginRegistryAddPlugin(void* registry, int32_t size, uint32_t id, GuestAddress ctor,
                                        GuestAddress dtor, GuestAddress copy);
int32_t qzsg__sgPluginRegistryAddPluginStream(void* registry, uint32_t id, GuestAddress read, GuestAddress write,
                                              GuestAddress size);
void* qzsg__sgPluginRegistryInitObject(void* registry, void* object);
int32_t qzsg_SgFrameRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor,
                                   GuestAddress copy);
// Materials, world device plug-ins, free lists.
void* qzsg_SgpMaterialCreate();
int qzsg_func_003cc170();
void* qzsg_SgFreeListCreateAndPreallocateSpace(int32_t entry_size, int32_t entries_per_block, int32_t alignment,
                                               int32_t blocks, void* memory, uint32_t hint);
// File-system manager: the registered file system whose name prefix matches, or null.
void* qzsg_func_003ddc20(const char* name);
// Chunk streams.
int qzsg_SgStreamFindChunk(void* stream, uint32_t type, uint32_t* length, uint32_t* version);
uint32_t qzsg_SgStreamRead(void* stream, void* buffer, uint32_t length);
void* qzsg_SgStreamSkip(void* stream, uint32_t length);
// SgImageAllocatePixels.
void* qzsg_func_003ea3e0(void* image);

// Guest functions of the engine reached through their guest addresses (each registered there).
GuestAddress func_004bf7e0(GuestAddress path);  // the path after its device prefix
int32_t func_004bf880(GuestAddress buffer, uint32_t size, GuestAddress prefix, GuestAddress path,
                      int32_t separator);         // joins prefix and path; 0 when too short
GuestAddress func_004f61c0(GuestAddress heap);    // new pipeline-heap free-list entry or 0
void func_004f65b0(GuestAddress heap, GuestAddress payload);               // pipeline heap free
GuestAddress func_004f67b0(GuestAddress heap, uint32_t size);              // pipeline heap allocation
int32_t qzsg_func_003d5e40(GuestAddress interpolator, float time);        // interpolator time setter
