// Fuzzes the taking apart of the result archives: byte 0 chooses the scenario and event flag 752,
// the rest is a loaded archive, placed against the end of guest RAM and parsed as the file service
// does; the base, level and hero level-up requests all hold it. One update must take all three
// apart (every member handed to the set and raster makers lies inside the archive, the message
// copies are whole members), the getters answer, and the shutdown must give everything back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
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

// A member's data lies inside the archive (an empty last member starts at its end).
void inside(const void* member) {
  const GuestAddress a = qz_h2g(member);
  if (a < sImage || a > sImage + sSize) abort();
}
BpTexSet* build_set(const void* member) {
  inside(member);
  return static_cast<BpTexSet*>(sgtest::arena_alloc(20, 0));
}
void destroy_set(BpTexSet* s) { sgtest::arena_free(s); }
SgRaster* build_raster(const void* member) {
  inside(member);
  return static_cast<SgRaster*>(sgtest::arena_alloc(52, 0));
}
int destroy_raster(void* r) {
  sgtest::arena_free(r);
  return 1;
}
const BrResServices kServices = {request,   loaded,      H_Cdvd_ArchiveGetFile, drop,         scenario, flag,
                                 build_set, destroy_set, build_raster,          destroy_raster};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  sScenario = data[0] & 1, sFlag = (data[0] >> 1) & 1;
  ++data, --size;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  brResUseServices(&kServices);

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
