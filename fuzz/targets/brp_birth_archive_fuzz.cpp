// The evolution scene's archive ("battle/result/brp_birth.bin") as its per-frame loader takes it
// apart (install_archive): the input is the loaded archive, placed against a fence and parsed as
// the file service does, held by the scene's archive request. One loader step must hand the
// ground member to a stand-in that checks it lies whole inside the archive with its size, make
// the card member into the common card rasters with the card textures' real maker, bounded by the
// member's size, over a bounded raster arena, and copy the four effect files whole; the release
// frees every copy and every raster made.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "../raster_arena.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Result/brp_birth.h"
#include "Main/Battle/Result/btl_result.h"
#include "Main/Social/gc_res.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"

namespace {

constexpr GuestAddress kRequest = 0x1300000;
constexpr GuestAddress kCardWork = 0x1300400;
constexpr GuestAddress kResWork = 0x1300800;
constexpr GuestAddress kImageEnd = 0x1800000;  // the archive ends here, guard bytes behind it
constexpr size_t kGuard = 0x10000;
constexpr size_t kMaxImage = 0x400000;
constexpr GuestAddress kHeap = 0x1EC0000;  // engine memory for the copies
constexpr uint32_t kHeapSize = 0x100000;

GuestAddress sImage = 0;
uint32_t sSize = 0;
int sMade = 0, sDestroyed = 0, sDropped = 0, sGround = 0;

void inside(const void* member, uint32_t size) {
  const GuestAddress a = qz_h2g(member);
  if (a < sImage || a > sImage + sSize || size > sImage + sSize - a) abort();
}

HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode != 1 || std::strcmp(path, sBrpBirthArchivePath) != 0) abort();
  return qz_guest_ptr<HCdvdRequest>(kRequest);
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t drop(HCdvdRequest*) {
  ++sDropped;
  return 1;
}
void ground(const void* member, uint32_t size) {
  if (member) inside(member, size);
  ++sGround;
}
void* card_raster(const void* image, uint32_t size) {
  inside(image, size);
  void* r = bp_tex_create_tmx_raster(image, size);
  if (r) ++sMade;
  raster_arena::check(r);
  return r;
}
int card_raster_destroy(void* r) {
  raster_arena::check(r);
  ++sDestroyed;
  return 1;
}
HCdvdRequest* no_request(const char*, int32_t) { abort(); }
int32_t no_loaded(HCdvdRequest*) { abort(); }
int32_t no_drop(HCdvdRequest*) { abort(); }
const GcResServices kCardServices = {no_request, no_loaded, no_drop, card_raster, card_raster_destroy};

BrpBirthCalls make_calls() {
  BrpBirthCalls c = brp_birth_current_calls();
  c.request = request;
  c.is_loaded = loaded;
  c.archive_get_file = H_Cdvd_ArchiveGetFile;
  c.destroy_request = drop;
  c.ground_rasters = ground;
  c.card_texture_install = gc_res_make_common_rasters;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::guest_library();
  static const BrpBirthCalls calls = [] {
    qzpc_apply_patches();
    H_Malloc_Init(qz_g2h(kHeap), kHeapSize);
    H_ChkMem_InstallSgMemoryFunctions();
    raster_arena::install();
    return make_calls();
  }();
  if (size > kMaxImage) return 0;
  sSize = static_cast<uint32_t>(size);
  sImage = kImageEnd - sSize;
  if (size) std::memcpy(qz_g2h(sImage), data, size);
  FUZZ_POISON(qz_g2h(kImageEnd), kGuard);
  raster_arena::reset();
  sMade = sDestroyed = sDropped = sGround = 0;

  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  auto* r = qz_guest_ptr<HCdvdRequest>(kRequest);
  std::memset(r, 0, sizeof *r);
  std::strcpy(r->name, "VOL:\\BATTLE\\RESULT\\BRP_BIRTH.BIN");
  std::strcpy(r->directory, "VOL:\\BATTLE\\RESULT\\");
  r->archive = 1;
  r->data = sImage;
  r->size = r->size2 = sSize;
  H_Cdvd_ParseArchive(&r->caller_buffer);

  brpBirthUseCalls(&calls);
  gcResUseServices(&kCardServices);
  auto* cards = qz_guest_ptr<GcResWork>(kCardWork);
  std::memset(cards, 0xCD, sizeof *cards);
  gcResInit(cards);
  auto* res = qz_guest_ptr<BrpResWork>(kResWork);
  std::memset(res, 0xCD, sizeof *res);
  brpRes0024ba30(res);
  brpResRequestBirthArchive();
  func_0024bb30();
  if (sDropped != 1 || sGround != 1 || brpRes0024bed0() != 0) abort();
  // Each effect file is a whole copy of its member.
  for (int n = 0; n < 4; ++n) {
    uint32_t member_size = 0;
    const void* member = H_Cdvd_ArchiveGetFile(r, kBrpResFirstEffectMember + n, &member_size);
    const GuestAddress copy = brpRes0024bf20(n);
    if (!member) {
      if (copy) abort();
      continue;
    }
    inside(member, member_size);
    if (member_size && (!copy || std::memcmp(qz_g2h(copy), member, member_size) != 0)) abort();
  }
  const uint32_t all = kGcResBackMade | kGcResPartsMade | kGcResExtrasMade;
  if (cards->loaded != 0 && cards->loaded != all) abort();
  func_0024ba50();
  func_0021a1b0();
  if (gcResWork() || sDestroyed != sMade) abort();
  gcResUseServices(nullptr);
  brpBirthUseCalls(nullptr);
  H_Cdvd_CacheRemove(qz_h2g(&r->caller_buffer));
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  FUZZ_UNPOISON(qz_g2h(kImageEnd), kGuard);
  return 0;
}
