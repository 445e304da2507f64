// Fuzzes the taking apart of the card game files: byte 0 chooses the scenario, the rest is one
// loaded file placed against the end of guest RAM. The base, effect and tutorial requests hold it
// parsed as an archive, as the file service does; the ground and Semblan-change sprite requests
// hold it as a plain file (the ground as its image pack). One update must process all five: every
// member or image handed to the raster, set and common-texture makers lies inside the file with
// its size, the copies are whole members, the getters answer, and the shutdown gives everything
// back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_target.h"
#include "Kernel/h_cdvd.h"
#include "Main/Social/sfl_res.h"
#include "sg_test_arena.h"

namespace {

GuestAddress sImage = 0;
uint32_t sSize = 0;
uint32_t sScenario = 0;
HCdvdRequest* sRequests[5] = {};
int sRequested = 0, sDropped = 0;

HCdvdRequest* request(const char* path, int32_t mode) {
  if (sRequested >= 5) abort();
  const std::string p = path;
  if (p.find("effect") != std::string::npos && (p.find("/AGS_") != std::string::npos) != (sScenario != 0)) abort();
  const bool plain = p.find("ground") != std::string::npos || p.find(".spr") != std::string::npos;
  if (mode != (plain ? 0 : 1)) abort();
  HCdvdRequest* r = sRequests[sRequested++];
  if (!plain) {
    std::strcpy(r->name, "VOL:\\BATTLE\\SHUFFLE\\SFL.BIN");
    r->archive = 1;
    H_Cdvd_ParseArchive(&r->caller_buffer);
  }
  return r;
}
int32_t loaded(HCdvdRequest* r) { return r ? 1 : 0; }
int32_t drop(HCdvdRequest*) {
  ++sDropped;
  return 1;
}
uint32_t scenario() { return sScenario; }

// A member or image with its size lies inside the file (an empty one may start at its end).
void inside(const void* p, uint32_t size) {
  const uint64_t a = qz_h2g(p);
  if (a < sImage || a > sImage + uint64_t{sSize}) abort();
  if (size != 0xFFFFFFFFu && a + size > sImage + uint64_t{sSize}) abort();
}
void* raster(const void* image, uint32_t size) {
  inside(image, size);
  return sgtest::arena_alloc(52, 0);
}
int destroy_raster(void* r) {
  sgtest::arena_free(r);
  return 1;
}
BpTexSet* build_set(const void* source, uint32_t size) {
  inside(source, size);
  return static_cast<BpTexSet*>(sgtest::arena_alloc(20, 0));
}
void destroy_set(BpTexSet* s) { sgtest::arena_free(s); }
void common(const void* archive, uint32_t size) { inside(archive, size); }
const SflResServices kServices = {request, loaded, H_Cdvd_ArchiveGetFile, drop,        scenario,
                                  raster,  destroy_raster, build_set,     destroy_set, common};

// A copy is the whole member it was made from.
void same(const void* copy, int slot, int32_t index) {
  uint32_t size = 0;
  const void* member = H_Cdvd_ArchiveGetFile(sRequests[slot], index, &size);
  if (!member) {
    if (copy) abort();
    return;
  }
  inside(member, size);
  if (size && (!copy || std::memcmp(copy, member, size) != 0)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  sScenario = data[0] & 1;
  ++data, --size;
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  sflResUseServices(&kServices);

  sSize = static_cast<uint32_t>(size);
  sImage = kGuestRamEnd - sSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sSize);
  if (sSize) std::memcpy(qz_g2h(sImage), data, sSize);
  for (HCdvdRequest*& r : sRequests) {
    r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
    if (!r) abort();
    r->data = sImage;
    r->size = r->size2 = sSize;
  }
  sRequested = sDropped = 0;
  const uint32_t live = sgtest::arena().live;

  auto* work = static_cast<SflResWork*>(sgtest::arena_calloc(1, sizeof(SflResWork), 0));
  if (!work) abort();
  sflResInit(work);
  sflResRequestBaseArchive();
  sflResRequestGroundArchive();
  sflResRequestEffectArchive();
  sflResRequestTutorialArchive();
  sflResRequestSemblanChangeSprite();
  sflResUpdate();
  if (sRequested != 5 || sDropped != 5 || work->pending != 0 || work->loaded != 0x1F) abort();
  // Request order: base, ground, effect, tutorial, sprite.
  same(sflResGetBaseSpriteData(), 0, 3);
  same(sflResGetBaseDataFile(0), 0, 13);
  same(sflResGetBaseDataFile(1), 0, 14);
  same(sflResGetTutorialFile(0), 3, 0);
  same(sflResGetTutorialFile(1), 3, 1);
  for (int i = 0; i < 5; ++i) (void)sflResGetBaseRaster(i);
  for (int i = 0; i < 6; ++i) (void)sflResGetBaseSecondaryRaster(i), (void)sflResGetEffectRaster(i);
  for (int i = 0; i < 3; ++i) (void)sflResGetGroundRaster(i);
  (void)sflResGetSemblanChangeSprite();
  sflResShutdown();
  if (sflResWork()) abort();
  sgtest::arena_free(work);
  if (sgtest::arena().live != live) abort();

  for (HCdvdRequest*& r : sRequests) {
    sgtest::arena_free(r);
    r = nullptr;
  }
  FUZZ_POISON(qz_g2h(sImage), sSize);
  sflResUseServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
