// The opening's two archives ("oped/op_title.bin" and "oped/op_logo.bin"): byte 0 bit 0 picks
// which request holds the rest, the bytes as the read pump leaves a loaded archive (fenced
// behind), its members counted as the request's archive option does. One update of the opening's
// resources turns the members into the title texture set and rasters (or the two logo rasters)
// with the panel textures' own bounded builders over a raster stand-in whose records and pixels
// lie in a bounded guest arena; every getter answers, and the shutdown destroys every raster made.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../raster_arena.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/OpEd/op_res.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kRequest = 0x1300000;
constexpr GuestAddress kWork = 0x1300400;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;
constexpr GuestAddress kHeap = 0x1EC0000;  // engine memory for the set's block
constexpr uint32_t kHeapSize = 0x100000;

int sMade = 0, sDestroyed = 0, sRequested = 0, sDropped = 0;
bool sTitle = false;


void check_raster(const void* p) { raster_arena::check(p); }

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1 || ++sRequested > 1) abort();
  if (std::strcmp(path, sTitle ? kOpResTitlePath : kOpResLogoPath) != 0) abort();
  return qz_guest_ptr<HCdvdRequest>(kRequest);
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t drop(HCdvdRequest*) {
  ++sDropped;
  return 1;
}
void* raster(const void* image, uint32_t size) {
  void* r = bp_tex_create_tmx_raster(image, size);
  if (r) ++sMade;
  check_raster(r);
  return r;
}
int raster_destroy(void* r) {
  check_raster(r);
  ++sDestroyed;
  return 1;
}
const OpResServices kServices = {request, loaded, H_Cdvd_ArchiveGetFile, drop,
                                 bp_tex_build_set, func_0021cc20, raster, raster_destroy};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
    H_ChkMem_InstallSgMemoryFunctions();
    raster_arena::install();
    return true;
  }();
  if (!ready) abort();
  if (size < 1 || size > kMaxImage) return 0;
  sTitle = data[0] & 1;
  ++data, --size;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\OPED\\OP.BIN");
  std::strcpy(r->directory, "VOL:\\OPED\\");
  r->archive = 1;
  r->data = qz_h2g(image);
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  raster_arena::reset();
  sMade = sDestroyed = sRequested = sDropped = 0;

  opResUseServices(&kServices);
  auto* work = qz_guest_ptr<OpResWork>(kWork);
  std::memset(work, 0xCD, sizeof *work);
  opResInit(work);
  if (sTitle)
    opResRequestTitle();
  else
    opResRequestLogo();
  opResUpdate();
  if (sDropped != 1 || work->pending != 0 || work->loaded != (sTitle ? kOpResTitle : kOpResLogo)) abort();
  for (int i = 0; i < kOpResTitleRasters; ++i) check_raster(sTitle ? opResGetTitleRaster(i) : nullptr);
  for (int i = 0; i < kOpResLogoRasters; ++i) check_raster(sTitle ? nullptr : opResGetLogoRaster(i));
  if (BpTexSet* set = sTitle ? opResGetTitleSprite(0) : nullptr) {
    const GuestAddress g = qz_h2g(set);
    if (set->frames != g + sizeof(BpTexSet)) abort();
    for (uint32_t i = 0; i < set->rasterCount; ++i) check_raster(qz_g2h(qz_guest_read32(set->rasters + 4 * i)));
  }
  opResShutdown();
  if (opResWork() || sDestroyed != sMade || work->loaded != 0) abort();
  opResUseServices(nullptr);
  H_Cdvd_CacheRemove(qz_h2g(&r->caller_buffer));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
