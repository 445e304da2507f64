// Fuzzes the battle cut-in effects over an effect archive: byte 0 holds the switches (Semblan
// effect 0 or 1, the epilogue scenario, and the type from its upper bits), the rest is the loaded
// archive placed against the end of guest RAM and parsed as the request. The effect takes its
// entries into embedded requests (each inside the image), registers their members under
// "battle/cutin/", creates its players over them, which read their textures and scripts from the
// embedded requests; the effect becomes ready, is started and ended, and every task is destroyed:
// the registrations are gone, the archive dropped once, and nothing may stay allocated.
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Main/dat_record.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect_work.h"
#include "Presentation/spr_set.h"
#include "platform/runtime/ee_float.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGameHeap = 0x1800000;  // the task records
constexpr uint32_t kGameHeapSize = 640 * 1024;

HCdvdRequest* sArchive = nullptr;
GuestAddress sImage = 0;
uint32_t sImageSize = 0;
int sRequests = 0, sDrops = 0;

bool inside(GuestAddress a, uint32_t size) {
  return a >= sImage && uint64_t{a} + size <= uint64_t{sImage} + sImageSize;
}

HCdvdRequest* archive_request(const char* path, int32_t mode) {
  if (mode != 1 || std::strncmp(path, "battle/cutin/", 13) != 0) abort();
  ++sRequests;
  return sArchive;
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t drop(HCdvdRequest* r) {
  if (r != sArchive) abort();
  ++sDrops;
  return 1;
}
void* tree_create(const void* image) {
  if (!inside(qz_h2g(image), 0)) abort();  // an empty last entry's data starts at the end
  return sgtest::arena_calloc(1, 16, 0);
}
void tree_destroy(void* tree) { sgtest::arena_free(tree); }
GuestAddress set_create(GuestAddress image) {
  if (!inside(image, 0)) abort();
  auto* s = static_cast<SprSet*>(sgtest::arena_calloc(1, sizeof(SprSet), 0));
  if (!s) abort();
  s->state = 5;
  return qz_h2g(s);
}
void set_destroy(GuestAddress set) { sgtest::arena_free(qz_g2h(set)); }
void draw_sprite(GuestAddress, int32_t) {}
const SbnEfectServices kEffect = {archive_request, loaded, drop, tree_create, tree_destroy,
                                  set_create,      set_destroy, draw_sprite};

// The players' texture reads finish at their first poll without a texture; every path is a
// battle cut-in path.
GuestAddress read_texture(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                          void*, void*, const char*, int32_t) {
  if (kind != kHsfdAsyncReadTexture || strnlen(name, kCutInPathBytes) >= kCutInPathBytes) abort();
  if (std::strncmp(name, "battle/cutin/", 13) != 0) abort();
  return 0x100;
}
GuestAddress take(GuestAddress, int32_t* done, uint32_t*) {
  *done = 1;
  return 0;
}
int texture_destroy(void*) { abort(); }
KwlnTask* free_later(GuestAddress, HCdvdRequest*) { abort(); }
int32_t player_drop(HCdvdRequest*) { abort(); }
void cue(int32_t, int32_t, int32_t, int32_t) {}
const CutInPlayerServices kPlayer = {archive_request, loaded, H_Cdvd_ArchiveEntryName, H_Cdvd_ArchiveGetFile,
                                     player_drop,     read_texture, take, texture_destroy, free_later, cue};

int cache_in_use() {
  int n = 0;
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    n += qz_guest_ptr<HCdvdCacheEntry>(kCdvdCache + GuestAddress(i) * sizeof(HCdvdCacheEntry))->in_use != 0;
  return n;
}

void check_embedded(const HCdvdRequest& r) {
  if (r.data && (!inside(r.data, r.size) || r.size2 != r.size || r.members < 0)) abort();
}

// The player's updates until it has read its cut-in (every texture two updates).
void read_player(GuestAddress p) {
  if (!p) return;
  KwlnTask* t = qz_guest_ptr<KwlnTask>(p);
  const auto* w = static_cast<const CutInPlayerWork*>(kwlnTaskGetWorkData(t));
  for (int update = 0; update < 2 * kCutInTextures + 4 && w->state != kCutInPlayerLoaded; ++update)
    H_Maestro_UpdateCutInPlayerTask(t);
  if (w->state != kCutInPlayerLoaded) abort();
}
void destroy_player(GuestAddress p) {
  if (p) func_00110e70(qz_guest_ptr<KwlnTask>(p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  const uint8_t switches = data[0];
  const bool effect1 = (switches & 0x01) != 0;
  const int32_t type = switches >> 2;
  sRequests = sDrops = 0;
  sbnEfectUseServices(&kEffect);
  cutinUsePlayerServices(&kPlayer);
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  qz_guest_write32(kDatScenarioModeWord, (switches & 0x02) ? 1 : 0);

  sImageSize = static_cast<uint32_t>(size - 1);
  sImage = kGuestRamEnd - sImageSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sImageSize);
  if (sImageSize) std::memcpy(qz_g2h(sImage), data + 1, sImageSize);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, "VOL:\\BATTLE\\CUTIN\\SBN_EFC0_01_00.BIN");
  sArchive->state = kCdvdDone;
  sArchive->archive = 1;
  sArchive->data = sImage;
  sArchive->size = sArchive->size2 = sImageSize;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);
  const uint32_t baseline = sgtest::arena().live;
  const int cached = cache_in_use();

  if (!effect1) {
    KwlnTask* t = func_001166a0(nullptr, type, 0);
    if (!t) abort();
    auto* w = static_cast<SbnEfect0Work*>(kwlnTaskGetWorkData(t));
    func_00115f00(t);
    func_00115f00(t);
    for (const HCdvdRequest& r : w->request) check_embedded(r);
    for (const GuestAddress p : w->player) read_player(p);
    func_00115f00(t);
    if (func_00116760(t) != (w->player[0] && w->player[1] && w->player[2] ? 1 : 0)) abort();
    func_00116780(t);
    func_00115f00(t);
    H_Maestro_RequestEndSbnEfect0(t);
    for (int update = 0; update < 20; ++update)
      if (func_00115f00(t) == kKwlnTaskEnd) break;
    const GuestAddress players[3] = {w->player[0], w->player[1], w->player[2]};
    func_001165c0(t);
    for (const GuestAddress p : players) destroy_player(p);
  } else {
    KwlnTask* t = func_00116e20(nullptr, type);
    if (!t) abort();
    auto* w = static_cast<SbnEfect1Work*>(kwlnTaskGetWorkData(t));
    func_001167f0(t);
    func_001167f0(t);
    for (const HCdvdRequest& r : w->request) check_embedded(r);
    read_player(w->player);
    func_001167f0(t);
    const bool ready = w->player && w->spriteSet;
    if (func_00116ed0(t) != (ready ? 1 : 0)) abort();
    func_00116ef0(t);
    for (int update = 0; update < 52; ++update) func_001167f0(t);
    func_00116f50(t);
    func_001167f0(t);
    if (ready && H_Maestro_GetSbnEfect1Frame(t) != 51) abort();
    const GuestAddress player = w->player, mark = w->mark;
    func_001167f0(t);
    if (mark) func_00117440(qz_guest_ptr<KwlnTask>(mark));
    func_00116cf0(t);
    destroy_player(player);
  }
  if (sRequests != 1 || sDrops != 1) abort();
  if (cache_in_use() != cached) abort();  // every member registration removed
  if (sgtest::arena().live != baseline) abort();

  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(sImage), sImageSize);
  sbnEfectUseServices(nullptr);
  cutinUsePlayerServices(nullptr);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
