// The battle panels' resident image archive ("battle/panel/bs_init.bin"): the bytes as the read
// pump leaves a loaded archive (fenced behind), its members counted as the request's archive
// option does, then the two TMX rasters and the rush overlay's texture set built from members 0,
// 1 and 2 over a raster stand-in whose records and pixels lie in a bounded guest arena (every
// raster's pixels inside it, every frame inside the set's block), and the set destroyed again.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../raster_arena.h"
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
constexpr GuestAddress kHeap = 0x1EC0000;  // engine memory for the set's block
constexpr uint32_t kHeapSize = 0x100000;



void check_raster(GuestAddress a) { raster_arena::check(a); }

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
  raster_arena::reset();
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
