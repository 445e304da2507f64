// The scene-graph engine: the functions the game calls. Engine objects are records in guest
// memory, passed as host pointers.
#pragma once
#include <cstddef>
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
constexpr uint32_t kSgCameraFarClip = 0x84;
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

// ---- File-system manager (the file service's mounts) ----
// A file-system record (92 bytes of engine memory); the callback words hold guest functions.
struct SgFileSystem {
  uint32_t word0;
  int32_t file_count;        // number of file objects (written by the initialisation)
  uint8_t unused0[12];
  GuestAddress get_file;     // (fs, index) -> file object or 0
  GuestAddress close_fs;     // (fs)
  uint8_t unused1[4];
  GuestAddress attach;
  uint8_t unused2[4];
  GuestAddress open;         // (fs, file, name[, mode])
  GuestAddress close;        // (file)
  GuestAddress read;         // (file, destination, length) -> bytes
  GuestAddress write;        // (file, source, length) -> bytes
  GuestAddress seek;         // (result pair, file, offset, origin 1 start / 2 current / 3 end)
  uint8_t unused3[8];
  GuestAddress end_of_file;  // (file)
  uint8_t unused4[4];
  GuestAddress exists;       // (fs, name)
  char name[8];
  GuestAddress files;        // the file-object array
};
static_assert(sizeof(SgFileSystem) == 92);
static_assert(offsetof(SgFileSystem, get_file) == 20 && offsetof(SgFileSystem, attach) == 32 &&
              offsetof(SgFileSystem, open) == 40 && offsetof(SgFileSystem, seek) == 56 &&
              offsetof(SgFileSystem, end_of_file) == 68 && offsetof(SgFileSystem, exists) == 76 &&
              offsetof(SgFileSystem, name) == 80 && offsetof(SgFileSystem, files) == 88);
// The engine's header of a file object (the file system's own data follows from offset 112).
struct SgFileObject {
  int64_t length;
  uint8_t unused0[8];
  int64_t position;
  int64_t word24;
  int64_t word32;
  uint8_t unused1[8];
  int32_t word48;
  uint8_t unused2[4];
  int32_t status;
  int32_t word60;
  uint8_t unused3[16];
  GuestAddress owner;        // the file system
  uint8_t unused4[20];
  GuestAddress buffer;
  uint32_t buffer_size;
};
static_assert(sizeof(SgFileObject) == 112);
static_assert(offsetof(SgFileObject, position) == 16 && offsetof(SgFileObject, word48) == 48 &&
              offsetof(SgFileObject, status) == 56 && offsetof(SgFileObject, word60) == 60 &&
              offsetof(SgFileObject, owner) == 80 && offsetof(SgFileObject, buffer) == 104);

int32_t func_004bfbb0(int32_t limit);  // opens the manager; -1: no limit on file systems
// Creates the host file system (count files over the buffers, device prefix, name), or null.
void* qzsg_func_003dea20(int32_t count, void* buffers, int32_t buffer_size, const char* prefix, const char* name);
void* qzsg_func_003dd900(const char* name);  // the registered file system of that name, or null
// Initialises a file system record: 1 on success.
int32_t func_004bf6e0(void* fs, int32_t count, const char* name, const char* prefix);
int32_t qzsg_func_003dd830(void* fs);  // registers a file system: not 0 on success
int32_t qzsg_func_003ddde0(void* fs);  // makes it the file system of names without a device prefix

// ---- Images ----
// An image read through the registered image formats and the file systems, or null; its words
// at 4 and 8 are its width and height.
void* qzsg_SgImageRead(const char* name);
int qzsg_SgImageDestroy(void* image);
void* qzsg_SgRasterSetFromImage(void* raster, void* image);

// ---- Textures and 2D primitives ----
int qzsg_SgTextureDestroy(void* texture);  // drops a reference
// One vertex of the engine's immediate-mode 2D primitives (64 bytes): screen position and z,
// texture coordinates, reciprocal z, and the colour as floats 0 to 255; the rest zero.
struct SgIm2DVertex {
  float x, y, z;
  float unused0;
  float u, v;
  float recipZ;
  float unused1;
  float r, g, b, a;
  float unused2[4];
};
static_assert(sizeof(SgIm2DVertex) == 64 && offsetof(SgIm2DVertex, u) == 16 &&
              offsetof(SgIm2DVertex, recipZ) == 24 && offsetof(SgIm2DVertex, r) == 32);
constexpr int32_t kSgPrimTriStrip = 4;

// ---- Matrices, vectors and frames of the scene resources ----
// An engine matrix (64 bytes): right, up, at and position rows with the type-flags word after
// the right row.
struct SgMatrix {
  float right[3];
  uint32_t flags;
  float up[3];
  uint32_t pad1;
  float at[3];
  uint32_t pad2;
  float pos[3];
  uint32_t pad3;
};
static_assert(sizeof(SgMatrix) == 64 && offsetof(SgMatrix, up) == 16 && offsetof(SgMatrix, at) == 32 &&
              offsetof(SgMatrix, pos) == 48);
// Flags of a fresh identity matrix: orthonormal (0x3) and identity (0x20000).
constexpr uint32_t kSgMatrixIdentityFlags = 0x20003;
// Combine modes of the matrix and frame operations.
constexpr int32_t kSgCombineReplace = 0;
constexpr int32_t kSgCombinePreConcat = 1;
constexpr int32_t kSgCombinePostConcat = 2;
// The frame word of a frame-attached object (a camera).
constexpr uint32_t kSgObjectFrame = 0x04;

SgMatrix* qzsg_SgMatrixCreate();
int qzsg_SgMatrixDestroy(SgMatrix* matrix);
SgMatrix* qzsg_SgMatrixInvert(SgMatrix* out, const SgMatrix* in);
SgMatrix* qzsg_SgMatrixMultiply(SgMatrix* out, const SgMatrix* a, const SgMatrix* b);
SgMatrix* qzsg_SgMatrixRotate(SgMatrix* matrix, const float* axis, float angle, int32_t combine);
SgMatrix* qzsg_SgMatrixTranslate(SgMatrix* matrix, const float* vector, int32_t combine);
SgMatrix* qzsg_SgMatrixUpdate(SgMatrix* matrix);
float qzsg_SgV3dLength(const float* vector);
float qzsg_SgV3dNormalize(float* out, const float* in);  // the length of in (0 for a zero vector)
float* qzsg_SgV3dTransformVector(float* out, const float* vector, const SgMatrix* matrix);
SgMatrix* qzsg_SgFrameGetLTM(void* frame);
void* qzsg_func_003e99a0(void* frame);  // detaches the frame from its parent
int qzsg_SgFreeListPurgeAllFreeLists();
void* qzsg_SgFrameTransform(void* frame, const SgMatrix* matrix, int32_t combine);
