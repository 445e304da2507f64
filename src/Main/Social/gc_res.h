// Card textures: the ten common card images, the suit card faces, the Semblan card pictures and
// the blank card, loaded from the disc as TMX images into engine rasters and shared between cards
// by reference counts. One work block is bound at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Main/Social/card_game.h"  // gcResInit
#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct SgRaster;

constexpr int kGcResSuitEntries = 16;
constexpr int kGcResSemblanEntries = 16;
constexpr int kGcResSlots = 32;
constexpr int kGcResParts = 7;
constexpr int kGcResExtras = 2;
constexpr int kGcResCommonImages = 10;

// Work flags.
constexpr uint32_t kGcResBlankRequested = 1u << 2;
// Loaded bits.
constexpr uint32_t kGcResBackMade = 1u << 0, kGcResBlankMade = 1u << 1, kGcResPartsMade = 1u << 2,
                   kGcResExtrasMade = 1u << 3;
// Entry and slot flags.
constexpr uint32_t kGcResInUse = 1u << 0, kGcResRasterMade = 1u << 1;
// Slot states and kinds.
constexpr int32_t kGcResLoading = 1, kGcResDone = 2;
constexpr int32_t kGcResKindSuit = 0, kGcResKindSemblan = 1, kGcResKindBlank = 2;

struct GcResSuitEntry {
  uint32_t flags;
  int32_t suit;
  int32_t rank;
  GuestAddress raster;
  int32_t references;
};
struct GcResSemblanEntry {
  uint32_t flags;
  int16_t id;
  GuestAddress raster;
  int32_t references;
};
struct GcResSlot {
  uint32_t flags;
  int32_t state;
  GuestAddress request;  // HCdvdRequest
  int32_t kind;
  int32_t index;
};
struct GcResWork {
  uint32_t flags;
  GuestAddress back;
  GuestAddress blank;
  uint32_t loaded;
  GuestAddress parts[kGcResParts];
  GuestAddress extras[kGcResExtras];
  int32_t blankReferences;
  GcResSuitEntry suits[kGcResSuitEntries];
  GcResSemblanEntry semblans[kGcResSemblanEntries];
  GcResSlot slots[kGcResSlots];
};
static_assert(sizeof(GcResSuitEntry) == 20 && sizeof(GcResSemblanEntry) == 16 && sizeof(GcResSlot) == 20);
static_assert(offsetof(GcResWork, suits) == 56 && offsetof(GcResWork, semblans) == 376 &&
              offsetof(GcResWork, slots) == 632 && sizeof(GcResWork) == 1272);

void gcResUpdate();
int32_t gcResHasPendingRequests();
void gcResRequestSuitCardTexture(int32_t suit, int32_t rank);
void gcResRequestSemblanCardTexture(int32_t id);
void gcResRequestMiscCardTexture();
void gcResReleaseSuitCardTexture(int32_t suit, int32_t rank);
void gcResReleaseSemblanCardTexture(int32_t id);
// The ten common rasters from the common image archive.
void func_0021b4a0(const void* archive);
// The same, bounded by the archive's size in bytes (outside input read from the disc): an image
// table or image offset past the end makes nothing and reports on standard error.
void gc_res_make_common_rasters(const void* archive, uint32_t size);
void func_0021a1b0();  // destroy every made raster and unbind

// Rasters.
SgRaster* func_0021a3a0();           // card back
SgRaster* func_0021a410();           // blank card
SgRaster* func_0021b3a0(int32_t n);  // part raster 0..6
SgRaster* func_0021b420(int32_t n);  // extra raster 0..1
SgRaster* func_0021a480(int32_t suit, int32_t rank);
SgRaster* func_0021a590(int32_t id);

// Table helpers.
int32_t func_0021ac90(int32_t suit, int32_t rank);  // 1 when an in-use entry matches
int32_t func_0021afe0(int32_t id);
GcResSuitEntry* func_0021ad40(int32_t suit, int32_t rank);
GcResSemblanEntry* func_0021b080(int32_t id);
int32_t func_0021af30();  // first free suit entry, -1 when none
int32_t func_0021b150();  // first free Semblan entry, -1 when none
void func_0021ae30(int32_t suit, int32_t rank);  // one more reference
void func_0021b1f0(int32_t id);
int32_t func_0021b2d0();  // first free request slot, -1 when none

// The bound block (null when none is bound).
GcResWork* gcResWork();

// What the card textures call of the file service, the panel textures and the engine; tests put
// recording stand-ins here.
struct GcResServices {
  HCdvdRequest* (*request)(const char* path, int32_t mode);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);               // H_Cdvd_IsFileLoaded
  int32_t (*destroy_request)(HCdvdRequest* request);         // H_Cdvd_Destroy
  void* (*tmx_raster)(const void* image, uint32_t size);      // bounded bpTexCreateTmxRaster
  int (*raster_destroy)(void* raster);                        // SgRasterDestroy
};
void gcResUseServices(const GcResServices* services);  // null: the program's own
