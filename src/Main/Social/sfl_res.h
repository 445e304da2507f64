// Card game archives: the five files of "battle/shuffle/" requested from the disc, turned into
// rasters, a texture set and private copies of their data members as each arrives, handed out by
// index and freed at the end. One work block (inside its owner's block) is bound at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct BpTexSet;
struct HCdvdRequest;
struct SgRaster;

// Pending bits: the file is requested and not yet processed.
constexpr uint32_t kSflResPendingBase = 1u << 0, kSflResPendingGround = 1u << 1, kSflResPendingEffect = 1u << 2,
                   kSflResPendingTutorial = 1u << 3, kSflResPendingSprite = 1u << 4;
// Loaded bits: the file's members are made.
constexpr uint32_t kSflResLoadedGround = 1u << 0, kSflResLoadedBase = 1u << 1, kSflResLoadedEffect = 1u << 2,
                   kSflResLoadedTutorial = 1u << 3, kSflResLoadedSprite = 1u << 4;
// File request slots.
constexpr int kSflResRequestGround = 0, kSflResRequestBase = 1, kSflResRequestEffect = 2, kSflResRequestTutorial = 3,
              kSflResRequestSprite = 4;
constexpr int kSflResBaseMembers = 15;
constexpr int kSflResGroundImages = 3;
constexpr uint32_t kSflResAllocHint = 0x40000;

struct SflResWork {
  uint32_t pending;
  uint32_t loaded;
  GuestAddress ground[3];      // SgRaster
  GuestAddress base[5];        // SgRaster: base members 0, 1, 2, 4 and 12
  GuestAddress secondary[6];   // SgRaster: base members 5..10
  GuestAddress effect[6];      // SgRaster: effect members 0..5
  GuestAddress messageFile;    // copy of base member 3
  GuestAddress tutorial[2];    // copies of tutorial members 0 and 1
  GuestAddress requests[5];    // HCdvdRequest: ground, base, effect, tutorial, sprite
  GuestAddress dataFiles[2];   // copies of base members 13 and 14
  GuestAddress spriteSet;      // BpTexSet
};
static_assert(offsetof(SflResWork, ground) == 8 && offsetof(SflResWork, base) == 20 &&
              offsetof(SflResWork, secondary) == 40 && offsetof(SflResWork, effect) == 64 &&
              offsetof(SflResWork, messageFile) == 88 && offsetof(SflResWork, tutorial) == 92 &&
              offsetof(SflResWork, requests) == 100 && offsetof(SflResWork, dataFiles) == 120 &&
              offsetof(SflResWork, spriteSet) == 128 && sizeof(SflResWork) == 132);

// Binds a card-game resource block as the resources' current block and clears its state words.
void sflResInit(void* work);
void sflResShutdown();
// Per frame: processes the files that have loaded.
void sflResUpdate();

void sflResRequestBaseArchive();
void sflResRequestGroundArchive();
void sflResRequestEffectArchive();
void sflResRequestTutorialArchive();
void sflResRequestSemblanChangeSprite();
uint32_t sflResIsBaseArchivePending();
uint32_t sflResIsGroundArchivePending();
uint32_t sflResIsEffectArchivePending();
uint32_t sflResIsTutorialArchivePending();
uint32_t sflResIsSemblanChangeSpritePending();

SgRaster* sflResGetBaseRaster(int32_t n);           // n 0..4
SgRaster* sflResGetBaseSecondaryRaster(int32_t n);  // n 0..5
// Base archive data file n (0..1), an effect file image.
const void* sflResGetBaseDataFile(int32_t n);
const void* sflResGetBaseSpriteData();              // the message file copy
SgRaster* sflResGetGroundRaster(int32_t n);         // n 0..2
SgRaster* sflResGetEffectRaster(int32_t n);         // n 0..5
const void* sflResGetTutorialFile(int32_t n);       // n 0..1
BpTexSet* sflResGetSemblanChangeSprite();

// Ground rasters 0..2 from an image pack of three TMX images.
void sflResLoadGroundRasters(const void* image);
// The same bounded by the pack's size in bytes (outside input read from the disc): an image table
// or an image offset past the end makes no raster and reports on standard error.
void sfl_res_load_ground_rasters(const void* image, uint32_t size);
void sflResDestroyTutorialFiles();
void sflResDestroySemblanChangeSprite();

// The bound block (null when none is bound).
SflResWork* sflResWork();

// What the archives call of the file service, the data store, the panel textures, the card
// textures and the engine; tests and fuzz targets put stand-ins here.
struct SflResServices {
  HCdvdRequest* (*request)(const char* path, int32_t mode);                     // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);                                  // H_Cdvd_IsFileLoaded
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  int32_t (*destroy_request)(HCdvdRequest* request);                            // H_Cdvd_Destroy
  uint32_t (*scenario_mode)();                                                  // datGetScenarioMode
  void* (*tmx_raster)(const void* image, uint32_t size);      // bounded bpTexCreateTmxRaster
  int (*raster_destroy)(void* raster);                        // SgRasterDestroy
  BpTexSet* (*tex_set_build)(const void* source, uint32_t size);  // bounded bpTex0021c9f0
  void (*tex_set_destroy)(BpTexSet* set);                     // func_0021cc20
  void (*common_rasters)(const void* archive, uint32_t size);  // bounded func_0021b4a0
};
void sflResUseServices(const SflResServices* services);  // null: the program's own
