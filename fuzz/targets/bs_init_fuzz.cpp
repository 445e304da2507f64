// The battle panels' resident image archive ("battle/panel/bs_init.bin"): the bytes as the read
// pump leaves a loaded archive (fenced behind), its members counted as the request's archive
// option does, then the two TMX rasters and the rush overlay's texture set built from members 0,
// 1 and 2 over a raster stand-in whose records and pixels lie in a bounded guest arena (every
// raster's pixels inside it, every frame inside the set's block), and the set destroyed again.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Panel/bp_root_internal.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kRequest = 0x1300000;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;
constexpr GuestAddress kRasters = 0x1900000;  // raster records and pixels
constexpr GuestAddress kRastersEnd = 0x1E00000;
constexpr GuestAddress kHeap = 0x1EC0000;  // engine memory for the set's block
constexpr uint32_t kHeapSize = 0x100000;

GuestAddress sNext = kRasters;

// A raster record with room for its pixels, or none when the arena cannot hold them (as a device
// that cannot make the raster).
void* create(int32_t w, int32_t h, int32_t depth, int32_t) {
  if (w < 0 || h < 0) abort();
  const uint64_t bits = depth > 8 ? static_cast<uint64_t>(depth) : 8;
  const uint64_t bytes = (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * bits + 7) / 8 + 1024 + 64;
  if (sNext + bytes > kRastersEnd) return nullptr;
  auto* r = qz_guest_ptr<SgRaster>(sNext);
  std::memset(r, 0, sizeof *r);
  r->width = w;
  r->height = h;
  r->depth = depth;
  r->palette = sNext + 64;
  r->pixels = r->palette + 1024;
  sNext += static_cast<GuestAddress>((bytes + 15) & ~uint64_t{15});
  return r;
}
int destroy(void*) { return 1; }
void* lock(void* raster, uint32_t, int32_t) { return qz_g2h(static_cast<SgRaster*>(raster)->pixels); }
void unlock(void*) {}
void* lock_palette(void* raster, int32_t) { return qz_g2h(static_cast<SgRaster*>(raster)->palette); }
void unlock_palette(void*) {}

void check_raster(GuestAddress a) {
  if (!a) return;
  if (a < kRasters || a >= sNext) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
    H_ChkMem_InstallSgMemoryFunctions();
    static const BpTexRasterCalls calls = {create, destroy, lock, unlock, lock_palette, unlock_palette};
    bpTexUseRasterCalls(&calls);
    return true;
  }();
  if (!ready) abort();
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\BATTLE\\PANEL\\BS_INIT.BIN");
  std::strcpy(r->directory, "VOL:\\BATTLE\\PANEL\\");
  r->archive = 1;
  r->data = qz_h2g(image);
  r->size = r->size2 = static_cast<uint32_t>(size);
  H_Cdvd_ParseArchive(&r->caller_buffer);
  sNext = kRasters;
  bs_root_build_resident(r);

  check_raster(qz_guest_read32(kBsRootRaster0));
  check_raster(qz_guest_read32(kBsRootRaster1));
  if (BpTexSet* set = bsRootGetRushRaster()) {
    const GuestAddress g = qz_h2g(set);
    if (set->frames != g + sizeof(BpTexSet) || set->rasters != set->frames + sizeof(BpTexFrame) * set->frameCount) abort();
    for (uint32_t i = 0; i < set->rasterCount; ++i) check_raster(qz_guest_read32(set->rasters + 4 * i));
    for (uint32_t j = 0; j < set->frameCount; ++j) {
      const BpTexFrame* f = bpTexGetFrame(set, static_cast<int32_t>(j));
      if (f->set != g) abort();
      check_raster(f->rasterIndex < set->rasterCount ? qz_h2g(bpTexGetFrameRaster(f)) : 0);
      if (f->rasterIndex >= set->rasterCount && bpTexGetFrameRaster(f)) abort();
    }
    func_0021cc20(set);
  }
  for (GuestAddress a : {kBsRootRaster0, kBsRootRaster1, kBsRootRushSet}) qz_guest_write32(a, 0);
  H_Cdvd_CacheRemove(qz_h2g(&r->caller_buffer));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));

  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
