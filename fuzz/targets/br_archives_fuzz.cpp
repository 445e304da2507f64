// Fuzzes the taking apart of the result archives: byte 0 chooses the scenario and event flag 752,
// the rest is a loaded archive, placed against the end of guest RAM and parsed as the file service
// does; the base, level and hero level-up requests all hold it. One update must take all three
// apart with the panel textures' real set and raster makers, each given its member's size (every
// member lies inside the archive, every raster inside a bounded raster arena, the message copies
// are whole members), the getters answer, and the shutdown must give everything back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "../raster_arena.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/br_res.h"
#include "sg_test_arena.h"

namespace {

GuestAddress sImage = 0;
uint32_t sSize = 0;
uint32_t sScenario = 0;
int32_t sFlag = 0;
HCdvdRequest* sRequests[3] = {};
int sRequested = 0;
int sDropped = 0;

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1 || sRequested >= 3) abort();
  const std::string p = path;
  const bool ags = sScenario && sFlag, ags2 = sScenario && !sFlag;
  if (p.find(ags ? "/AGS_" : ags2 ? "/AGS2_" : "/br_") == std::string::npos && p != "battle/result/br_level.bin")
    abort();
  HCdvdRequest* r = sRequests[sRequested++];
  return r;
}
int32_t loaded(HCdvdRequest* r) { return r ? 1 : 0; }
int32_t drop(HCdvdRequest*) {
  ++sDropped;
  return 1;
}
uint32_t scenario() { return sScenario; }
int32_t flag(int32_t f) { return f == kBrResAgsFlag ? sFlag : 0; }

// A member's data lies inside the archive (an empty last member starts at its end), and its size
// keeps it there.
void inside(const void* member, uint32_t size = 0) {
  const GuestAddress a = qz_h2g(member);
  if (a < sImage || a > sImage + sSize || size > sImage + sSize - a) abort();
}
// The panel textures' own bounded makers, as the game calls them, over the raster arena.
BpTexSet* build_set(const void* member, uint32_t size) {
  inside(member, size);
  BpTexSet* set = bp_tex_build_set(member, size);
  if (set)
    for (uint32_t i = 0; i < set->rasterCount; ++i) raster_arena::check(qz_guest_read32(set->rasters + 4 * i));
  return set;
}
void* build_raster(const void* member, uint32_t size) {
  inside(member, size);
  void* r = bp_tex_create_tmx_raster(member, size);
  raster_arena::check(r);
  return r;
}
int destroy_raster(void* r) {
  raster_arena::check(r);
  return 1;
}
const BrResServices kServices = {request,   loaded,        H_Cdvd_ArchiveGetFile, drop,          scenario, flag,
                                 build_set, func_0021cc20, build_raster,          destroy_raster};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  sScenario = data[0] & 1, sFlag = (data[0] >> 1) & 1;
  ++data, --size;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  brResUseServices(&kServices);
  raster_arena::install();
  raster_arena::reset();

  sSize = static_cast<uint32_t>(size);
  sImage = kGuestRamEnd - sSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sSize);
  if (sSize) std::memcpy(qz_g2h(sImage), data, sSize);
  for (HCdvdRequest*& r : sRequests) {
    r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
    if (!r) abort();
    std::strcpy(r->name, "VOL:\\BATTLE\\RESULT\\BR.BIN");
    r->archive = 1;
    r->data = sImage;
    r->size = r->size2 = sSize;
    H_Cdvd_ParseArchive(&r->caller_buffer);
  }
  sRequested = sDropped = 0;
  const uint32_t live = sgtest::arena().live;

  auto* work = static_cast<BrResWork*>(sgtest::arena_calloc(1, sizeof(BrResWork), 0));
  if (!work) abort();
  brResInit(work);
  brResRequestBaseArchive();
  brResRequestLevelArchive();
  brResRequestLvhArchive();
  brResUpdate();
  if (sRequested != 3 || sDropped != 3 || work->requestFlags != 0) abort();
  if ((work->contentFlags & (kBrResBaseSet0 | kBrResBaseSet1 | kBrResLevelBuilt | kBrResLvhBuilt | kBrResIcons)) !=
      (kBrResBaseSet0 | kBrResBaseSet1 | kBrResLevelBuilt | kBrResLvhBuilt | kBrResIcons))
    abort();
  // Each message copy is the whole member it was made from.
  for (int i = 0; i < 3; ++i) {
    uint32_t member_size = 0;
    const void* member = H_Cdvd_ArchiveGetFile(sRequests[1], i, &member_size);
    const void* copy = i < 2 ? brRes002345d0(i) : (brRes002347e0() ? qz_g2h(brRes002347e0()) : nullptr);
    if (!member) {
      if (copy) abort();
      continue;
    }
    inside(member);
    if (member_size && (!copy || std::memcmp(copy, member, member_size) != 0)) abort();
  }
  for (int i = 0; i < 4; ++i) (void)brRes00233d70(i);
  for (int i = 0; i < 2; ++i) (void)brRes00233df0(i), (void)brResGetTexture(i), (void)brResGetIcon(i);
  brResShutdown();
  if (brResGetWork()) abort();
  sgtest::arena_free(work);
  if (sgtest::arena().live != live) abort();

  for (HCdvdRequest*& r : sRequests) {
    sgtest::arena_free(r);
    r = nullptr;
  }
  FUZZ_POISON(qz_g2h(sImage), sSize);
  brResUseServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
