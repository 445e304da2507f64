// Rasters: device pixel buffers. The engine keeps a thin record in guest memory and hands every
// pixel operation to the device's standard functions; the module holds the render-context stack,
// a placeholder raster and the raster free list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"
#include "sg/sg_plugin.h"

struct SgRaster {
  GuestAddress parent;   // the raster that owns the pixels (itself unless a sub-raster)
  GuestAddress pixels;   // set by the device
  GuestAddress palette;  // set by the device
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t stride;  // set by the device
  int16_t offsetX;
  int16_t offsetY;
  uint8_t type;          // set by the device from the create flags
  uint8_t flags;         // kSgRasterNoStorage
  uint8_t privateFlags;  // kSgRasterGammaCorrected, kSgRasterPaletteLocked
  uint8_t format;        // set by the device from the create flags; 0x80: mip levels
  GuestAddress savedPixels;
  int32_t savedWidth;
  int32_t savedHeight;
  int32_t savedStride;
};
static_assert(sizeof(SgRaster) == 52 && offsetof(SgRaster, width) == kSgRasterWidth &&
              offsetof(SgRaster, height) == kSgRasterHeight && offsetof(SgRaster, depth) == kSgRasterDepth &&
              offsetof(SgRaster, offsetX) == 28 && offsetof(SgRaster, type) == 32 && offsetof(SgRaster, flags) == 33 &&
              offsetof(SgRaster, format) == 35 && offsetof(SgRaster, savedPixels) == 36);

constexpr uint8_t kSgRasterNoStorage = 0x80;        // flags: no pixel storage of its own
constexpr uint8_t kSgRasterGammaCorrected = 0x01;   // private flags
constexpr uint8_t kSgRasterPaletteLocked = 0x18;    // private flags, cleared by unlock palette
constexpr uint8_t kSgRasterFormatMipmapped = 0x80;  // format byte
constexpr int32_t kSgRasterCreateNoStorage = 0x80;  // create flag

constexpr uint32_t kSgRasterContextDepth = 10;  // the placeholder and at most nine pushed contexts

// The raster module's data in the engine globals (100 bytes).
struct SgRasterGlobals {
  GuestAddress contextStack[kSgRasterContextDepth];
  int32_t stackIndex;
  SgRaster placeholder;
  GuestAddress freeList;
};
static_assert(sizeof(SgRasterGlobals) == 100 && offsetof(SgRasterGlobals, placeholder) == 44 &&
              offsetof(SgRasterGlobals, freeList) == 96);

// Standard-function slots the raster operations call.
enum SgRasterSlot : uint32_t {
  kSgStdRasterCreate = 4,
  kSgStdRasterDestroy = 5,
  kSgStdImageFromRaster = 6,
  kSgStdRasterFromImage = 7,
  kSgStdTextureSetRaster = 8,
  kSgStdFindRasterFormat = 9,
  kSgStdSetContext = 11,
  kSgStdSubRaster = 12,
  kSgStdClearRect = 13,
  kSgStdClear = 14,
  kSgStdRasterLock = 15,
  kSgStdRasterUnlock = 16,
  kSgStdRasterRender = 17,
  kSgStdRasterRenderScaled = 18,
  kSgStdRasterRenderFast = 19,
  kSgStdRasterShow = 20,
  kSgStdPaletteLock = 23,
  kSgStdPaletteUnlock = 24,
  kSgStdMipLevels = 28,
};

constexpr GuestAddress kSgRasterRegistry = 0x77E6B0;
constexpr uint32_t kSgRasterRecordSize = sizeof(SgRaster);
// The module's words (data offset, open count, free-list parameters) and its free list's record.
constexpr GuestAddress kSgRasterOffsetWord = 0x7CE938;
constexpr GuestAddress kSgRasterOpenCount = 0x7CE93C;
constexpr GuestAddress kSgRasterBlockSize = 0x7CDD7C;
constexpr GuestAddress kSgRasterBlocksAtOnce = 0x7CDD80;
constexpr GuestAddress kSgRasterFreeListRecord = 0x95E000;
constexpr uint32_t kSgRasterHint = 0x30407;
constexpr uint32_t kSgRasterListHint = 0x40407;
constexpr int32_t kSgErrNoContext = 21;  // clearing with no render context pushed (core plug-in)

struct SgRect {
  int32_t x, y, w, h;
};
static_assert(sizeof(SgRect) == 16);

SgRasterGlobals* sg_raster_globals();

// Module and plug-ins.
void qzsg_SgRasterSetFreeListCreateParams(int32_t blockSize, int32_t blocks);
int32_t qzsg_SgRasterRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy);
int32_t qzsg_SgRasterGetPluginOffset(uint32_t id);
int qzsg_SgRasterValidatePlugins();
// (qzsg__sgRasterOpen, qzsg__sgRasterClose: sg/sg_lifecycle.h; create and destroy: sg/sg.h.)

// Pixels, palettes and levels.
void* qzsg_SgRasterLock(SgRaster* raster, uint32_t level, int32_t mode);
SgRaster* qzsg_SgRasterUnlock(SgRaster* raster);
void* qzsg_SgRasterLockPalette(SgRaster* raster, int32_t mode);
SgRaster* qzsg_SgRasterUnlockPalette(SgRaster* raster);
int32_t qzsg_SgRasterGetNumLevels(SgRaster* raster);
SgRaster* qzsg_SgRasterSubRaster(SgRaster* sub, SgRaster* parent, const SgRect* rect);
SgRaster* qzsg_SgRasterGetOffset(SgRaster* raster, int16_t* x, int16_t* y);

// The render-context stack and drawing.
SgRaster* qzsg_SgRasterPushContext(SgRaster* raster);
SgRaster* qzsg_SgRasterPopContext();
SgRaster* qzsg_SgRasterGetCurrentContext();
int qzsg_SgRasterClear(uint32_t pixel);
int qzsg_SgRasterClearRect(SgRect* rect, uint32_t pixel);
SgRaster* qzsg_SgRasterRender(SgRaster* raster, int32_t x, int32_t y);
SgRaster* qzsg_SgRasterRenderFast(SgRaster* raster, int32_t x, int32_t y);
SgRaster* qzsg_SgRasterRenderScaled(SgRaster* raster, SgRect* rect);
// (qzsg_SgRasterShowRaster: sg/sg_camera.h.)

// Images and rasters (qzsg_SgRasterSetFromImage: sg/sg.h).
SgImage* qzsg_SgImageSetFromRaster(SgImage* image, SgRaster* raster);
SgImage* qzsg_SgImageFindRasterFormat(SgImage* image, int32_t type, int32_t* width, int32_t* height, int32_t* depth,
                                      int32_t* format);
SgRaster* qzsg_SgRasterRead(const char* name);
SgRaster* qzsg_SgRasterReadMaskedRaster(const char* name, const char* mask);
