// The card textures' common image archive (member 11 of the card game's base archive): the bytes
// against a fence, bound by their size. The ten common rasters are made with the panel textures'
// bounded TMX reader over a raster stand-in whose records and pixels lie in a bounded guest
// arena; every getter answers (each raster inside the arena), and release-all destroys every
// raster made and unbinds.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../raster_arena.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Social/gc_res.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace {

constexpr GuestAddress kWork = 0x1300400;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;

int sMade = 0, sDestroyed = 0;


void check_raster(const void* p) { raster_arena::check(p); }

HCdvdRequest* request(const char*, int32_t) { abort(); }
int32_t loaded(HCdvdRequest*) { abort(); }
int32_t drop(HCdvdRequest*) { abort(); }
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
const GcResServices kServices = {request, loaded, drop, raster, raster_destroy};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const bool ready = [] {
    qzpc_apply_patches();
    raster_arena::install();
    return true;
  }();
  if (!ready) abort();
  if (size > kMaxImage) return 0;
  auto* image = static_cast<uint8_t*>(qz_g2h(kImageEnd)) - size;
  if (size) std::memcpy(image, data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  raster_arena::reset();
  sMade = sDestroyed = 0;

  gcResUseServices(&kServices);
  auto* work = qz_guest_ptr<GcResWork>(kWork);
  std::memset(work, 0xCD, sizeof *work);
  gcResInit(work);
  gc_res_make_common_rasters(image, static_cast<uint32_t>(size));
  const uint32_t all = kGcResBackMade | kGcResPartsMade | kGcResExtrasMade;
  if (work->loaded != 0 && work->loaded != all) abort();
  if (work->loaded == all) {
    for (int i = 0; i < kGcResParts; ++i) check_raster(func_0021b3a0(i));
    for (int i = 0; i < kGcResExtras; ++i) check_raster(func_0021b420(i));
    check_raster(func_0021a3a0());
  }
  func_0021a1b0();
  if (gcResWork() || sDestroyed != sMade) abort();
  gcResUseServices(nullptr);
  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
