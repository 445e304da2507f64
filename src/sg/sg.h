// The scene-graph engine: the functions the game calls. Engine objects are records in guest
// memory, passed as host pointers.
#pragma once
#include <cstddef>
#include <cstdint>

// A video mode's description, the 24-byte record the device fills.
struct SgVideoMode {
  int32_t width;
  int32_t height;
  int32_t depth;
  uint32_t flags;  // bit 0: exclusive (full-screen) mode
  uint32_t reserved[2];
};
static_assert(sizeof(SgVideoMode) == 24);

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
// Records the error unless one is already held (the first error since the last read); returns
// the argument.
const SgError* qzsg_SgErrorSet(const SgError* error);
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
// Chunk streams.
int qzsg_SgStreamFindChunk(void* stream, uint32_t type, uint32_t* length, uint32_t* version);
uint32_t qzsg_SgStreamRead(void* stream, void* buffer, uint32_t length);
void* qzsg_SgStreamSkip(void* stream, uint32_t length);
// SgImageAllocatePixels.
void* qzsg_func_003ea3e0(void* image);

// Guest functions of the engine reached through their guest addresses (each registered there).
GuestAddress qzsg_FsStripDevice(GuestAddress path);  // the path after its device prefix
GuestAddress qzsg_FsJoinPath(GuestAddress buffer, uint32_t size, GuestAddress prefix, GuestAddress path,
                             int32_t separator);     // joins prefix and path; 0 when it does not fit
int32_t qzsg_func_003d5e40(GuestAddress interpolator, float time);        // interpolator time setter

// ---- File-system manager (the file service's mounts) ----
// A file-system record (92 bytes of engine memory); the operation words hold guest functions.
struct SgFileSystem {
  GuestAddress next;         // next file system in the manager's list
  int32_t file_count;        // number of file slots
  uint32_t status;           // 2 once initialised
  GuestAddress prefix;       // heap copy of the device prefix text ("hst:")
  uint32_t async;            // nonzero makes every open asynchronous
  GuestAddress get_file;     // (fs, index) -> file slot or 0
  GuestAddress close_fs;     // (fs)
  GuestAddress root_path;    // (fs) -> text
  GuestAddress attach;       // notified with the name at registration (optional)
  GuestAddress notify2;      // notified with the name on the second kind (optional)
  GuestAddress open;         // (fs, file, path, flags) -> 1, else an error code
  GuestAddress close;        // (file)
  GuestAddress read;         // (file, destination, length) -> bytes
  GuestAddress write;        // (file, source, length) -> bytes
  GuestAddress seek;         // (result pair, file, offset, origin 1 start / 2 current / 3 end)
  GuestAddress sync;         // (file, wait) -> 2 done, 3 busy
  GuestAddress abort;        // (file) -> 1
  GuestAddress end_of_file;  // (file) -> nonzero at the end
  GuestAddress file_status;  // (file) -> status
  GuestAddress exists;       // (fs, name) -> 1 or 0
  char name[8];
  GuestAddress files;        // the file array
};
static_assert(sizeof(SgFileSystem) == 92);
static_assert(offsetof(SgFileSystem, prefix) == 12 && offsetof(SgFileSystem, get_file) == 20 &&
              offsetof(SgFileSystem, attach) == 32 && offsetof(SgFileSystem, open) == 40 &&
              offsetof(SgFileSystem, seek) == 56 && offsetof(SgFileSystem, end_of_file) == 68 &&
              offsetof(SgFileSystem, exists) == 76 && offsetof(SgFileSystem, name) == 80 &&
              offsetof(SgFileSystem, files) == 88);
// The fields every file record starts with (a file system's own data follows from offset 112).
struct SgFile {
  int64_t length;
  uint8_t unused0[8];
  int64_t position;
  int64_t word24;            // copied out with the position by seek
  int64_t word32;            // position at the start of the last read
  uint8_t unused1[8];
  int32_t word48;            // asynchronous flag
  int32_t opened;            // 2 once opened
  int32_t status;            // 1 free, 2 idle, 3 busy, 5 being opened
  int32_t word60;            // 1 after a host open
  int32_t pending;           // 1 none, 2 after an asynchronous open, 4 seek, 5 read
  uint32_t transferred;      // bytes of the last asynchronous read
  GuestAddress callback;     // (file, value, status, operation, data), or 0
  GuestAddress callback_data;
  GuestAddress owner;        // the file system
  uint8_t unused2[12];
  int32_t fd;                // host file descriptor (console file calls)
  uint32_t buffer_position;  // equal to buffer_size: the buffer is empty
  GuestAddress buffer;
  uint32_t buffer_size;
};
static_assert(sizeof(SgFile) == 112);
static_assert(offsetof(SgFile, position) == 16 && offsetof(SgFile, word48) == 48 && offsetof(SgFile, status) == 56 &&
              offsetof(SgFile, word60) == 60 && offsetof(SgFile, pending) == 64 && offsetof(SgFile, callback) == 72 &&
              offsetof(SgFile, owner) == 80 && offsetof(SgFile, fd) == 96 && offsetof(SgFile, buffer) == 104);

// Opens the manager (-1: no limit on file systems); the semaphore id.
int32_t qzsg_FsManagerOpen(int32_t limit);
// Creates the host file system (count files over the buffers, device prefix, name), or null.
void* qzsg_HostFsCreate(int32_t count, void* buffers, int32_t buffer_size, const char* prefix, const char* name);
void* qzsg_FsManagerFind(const char* name);  // the registered file system of that name, or null
// Initialises a file system record: 1, or an error code.
int32_t qzsg_FsInit(void* fs, int32_t count, const char* name, const char* prefix);
int32_t qzsg_FsManagerRegister(void* fs);    // 1 on success, 0 otherwise
int32_t qzsg_FsManagerSetDefault(void* fs);  // the file system of paths without a known prefix; 1
// The registered file system whose prefix equals the text ignoring case, or null.
void* qzsg_FsManagerFindByPrefix(const char* prefix);

// ---- Images ----
// An image read through the registered image formats and the file systems, or null; its words
// at 4 and 8 are its width and height.
void* qzsg_SgImageRead(const char* name);
int qzsg_SgImageDestroy(void* image);
void* qzsg_SgRasterSetFromImage(void* raster, void* image);
// An engine image record: flags, width, height, depth (4, 8 or 32), stride of a pixel row in
// bytes, pixels and palette ({red, green, blue, alpha} entries; 0 without a palette).
struct SgImage {
  uint32_t flags;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t stride;
  GuestAddress pixels;
  GuestAddress palette;
};
static_assert(sizeof(SgImage) == 28 && offsetof(SgImage, width) == 4 && offsetof(SgImage, height) == 8 &&
              offsetof(SgImage, pixels) == 20 && offsetof(SgImage, palette) == 24);
// A new image record without pixels, or null.
void* qzsg_SgImageCreate(int32_t width, int32_t height, int32_t depth);
// The image search path of image reads ("" clears it).
const char* qzsg_SgImageSetPath(const char* path);  // the argument, or null

// ---- Streams ----
#include "sg/sg_stream.h"

// ---- Objects read from names and streams (null when nothing could be read) ----
void* qzsg_SgTextureRead(const char* name, const char* mask);
void* qzsg_SgpClumpStreamRead(void* stream);
void* qzsg_SgTexDictionaryStreamRead(void* stream);
// The clump record's frame word.
constexpr uint32_t kSgClumpFrame = 0x04;
// Marks the frame's hierarchy for the next update of its objects.
void* qzsg_func_003e9680(void* frame);
// The UV-animation dictionary schema: create and destroy its dictionary list, make a dictionary
// current, read one dictionary from a stream into the list.
constexpr GuestAddress kSgUvAnimSchema = 0x77E4E0;
constexpr uint32_t kSgUvAnimSchemaList = 0x10;  // the schema's dictionary list word (its fifth)
void* qzsg_func_003d5fb0(void* schema);
void* qzsg_func_003d6010(void* schema);
void* qzsg_func_003d60e0(void* schema, void* dictionary);
void* qzsg_func_003d6350(void* schema, void* stream);
// A spline read from a file.
void* qzsg_func_003bba90(const char* name);
// The entry count of an engine list.
int32_t qzsg__sgSListGetNumEntries(void* list);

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
#include "sg/sg_math.h"
#include "sg/sg_memory.h"
// The frame word of a frame-attached object (a camera).
constexpr uint32_t kSgObjectFrame = 0x04;

SgMatrix* qzsg_SgFrameGetLTM(void* frame);
void* qzsg_func_003e99a0(void* frame);  // detaches the frame from its parent
void* qzsg_SgFrameTransform(void* frame, const SgMatrix* matrix, int32_t combine);
inline constexpr auto& qzsg_func_003e9cb0 = qzsg_SgFrameTransform;  // guest entry FUN_004cb7f0
