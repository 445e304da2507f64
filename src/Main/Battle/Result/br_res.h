// Result resources: the three result archives (base, level and hero level-up) requested from the
// disc, taken apart into texture sets, rasters and message file copies once loaded, and handed
// out by index. The record lives in its owner's work; the module keeps the bound record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct BpTexSet;
struct SgRaster;

// Request flags: archives in flight.
constexpr uint32_t kBrResBaseRequested = 0x1, kBrResLevelRequested = 0x2, kBrResLvhRequested = 0x4;
// Content flags: what has been built.
constexpr uint32_t kBrResBaseSet0 = 0x1, kBrResBaseSet1 = 0x2, kBrResLevelBuilt = 0x4, kBrResLvhBuilt = 0x10,
                   kBrResGrowthMessage = 0x20, kBrResIcons = 0x40;
// The event flag that picks the "AGS_" archives of the second scenario (clear: "AGS2_").
constexpr int32_t kBrResAgsFlag = 752;
constexpr uint32_t kBrResAllocHint = 0x40000;

struct BrResWork {
  uint32_t requestFlags;
  uint32_t contentFlags;
  GuestAddress baseRequest, levelRequest, lvhRequest;  // HCdvdRequest while loading
  GuestAddress baseTextures[2];                         // BpTexSet
  GuestAddress messageFiles[2];                         // own copies of BmdFile images
  GuestAddress growthMessageFile;                       // own copy of a BmdFile image
  GuestAddress iconTextures[2];                         // BpTexSet
  GuestAddress lvhTextures[4];                          // BpTexSet
  GuestAddress lvhRasters[2];                           // SgRaster
};
static_assert(sizeof(BrResWork) == 72 && offsetof(BrResWork, baseTextures) == 20 &&
              offsetof(BrResWork, growthMessageFile) == 36 && offsetof(BrResWork, lvhRasters) == 64);

void brResInit(BrResWork* record);
void brResRequestBaseArchive();
void brResRequestLevelArchive();
void brResRequestLvhArchive();
uint32_t brResIsBaseArchiveLoading();
uint32_t brResIsLevelArchiveLoading();
uint32_t brResIsLvhArchiveLoading();
// Per frame: takes apart the archives that have loaded.
void brResUpdate();
BpTexSet* brResGetTexture(int32_t n);   // base texture set 0..1
void* brRes002345d0(int32_t n);         // message file 0..1
BpTexSet* brResGetIcon(int32_t n);      // icon texture set 0..1
GuestAddress brRes002347e0();           // the growth message file copy
BpTexSet* brRes00233d70(int32_t n);     // hero level-up texture set 0..3
SgRaster* brRes00233df0(int32_t n);     // hero level-up raster 0..1
// Copies the growth message file (`size` bytes) into an allocation of its own.
void brRes00234710(const void* data, uint32_t size);
// Builds icon texture set n from a texture-set source.
void brRes00234690(int32_t n, const void* image);
// Icon set n (0 or 1) from an image of `size` bytes (the level archive's member).
void br_res_set_icon(int32_t n, const void* image, uint32_t size);
void brResShutdown();
// The bound record, null when none.
BrResWork* brResGetWork();

// Calls of the result resources into the file service, the data store and the panel textures;
// tests and fuzz targets put stand-ins in their place.
struct BrResServices {
  HCdvdRequest* (*request)(const char* path, int32_t mode);
  int32_t (*is_loaded)(HCdvdRequest* request);
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);
  uint32_t (*scenario_mode)();
  int32_t (*get_flag)(int32_t flag);
  BpTexSet* (*tex_set_build)(const void* source, uint32_t size);  // bp_tex_build_set
  void (*tex_set_destroy)(BpTexSet* set);                          // func_0021cc20
  void* (*tmx_raster)(const void* image, uint32_t size);           // bp_tex_create_tmx_raster
  int (*raster_destroy)(void* raster);             // SgRasterDestroy
};
void brResUseServices(const BrResServices* services);  // null: the program's own
