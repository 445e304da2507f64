// The opening's resources: the logo and title archives requested from the disc and turned into
// engine rasters and the title's panel texture set once loaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct BpTexSet;

constexpr int32_t kOpResTitleRasters = 14;
constexpr int32_t kOpResLogoRasters = 2;

struct OpResWork {
  uint32_t pending;  // kOpResTitle / kOpResLogo: request not yet turned into resources
  uint32_t loaded;   // the same bits: resources made
  GuestAddress titleRequest;
  GuestAddress titleRasters[kOpResTitleRasters];
  GuestAddress titleSet;  // BpTexSet
  GuestAddress logoRequest;
  GuestAddress logoRasters[kOpResLogoRasters];
};
static_assert(sizeof(OpResWork) == 84 && offsetof(OpResWork, titleSet) == 68 && offsetof(OpResWork, logoRasters) == 76);

constexpr uint32_t kOpResTitle = 1u << 0, kOpResLogo = 1u << 1;
constexpr const char* kOpResTitlePath = "oped/op_title.bin";
constexpr const char* kOpResLogoPath = "oped/op_logo.bin";

void opResInit(OpResWork* part);
void opResShutdown();
void opResRequestTitle();
uint32_t opResCheckRequestTitle();
void opResRequestLogo();
uint32_t opResCheckRequestLogo();
void* opResGetTitleRaster(int32_t n);
BpTexSet* opResGetTitleSprite(int32_t n);
void* opResGetLogoRaster(int32_t n);
void opResDestroyTitle();
void opResDestroyLogo();
void opResUpdate();
// The bound part, null when none.
OpResWork* opResWork();

// Calls of the resources into the file service and the panel textures; tests and the fuzz target
// put stand-ins in their place.
struct OpResServices {
  HCdvdRequest* (*request)(const char* path, int32_t mode);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);               // H_Cdvd_IsFileLoaded
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size_out);
  int32_t (*destroy_request)(HCdvdRequest* request);         // H_Cdvd_Destroy
  BpTexSet* (*tex_set_build)(const void* source, uint32_t size);  // bounded bpTex0021c9f0
  void (*tex_set_destroy)(BpTexSet* set);                     // func_0021cc20
  void* (*tmx_raster)(const void* image, uint32_t size);      // bounded bpTexCreateTmxRaster
  int (*raster_destroy)(void* raster);                        // qzsg_SgRasterDestroy
};
void opResUseServices(const OpResServices* services);  // null: the program's own
