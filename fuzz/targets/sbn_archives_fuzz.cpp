// Fuzzes the effect archives of Semblan effect 2 and the combination-attack cut-in: byte 0 holds
// the switches (bit 0: the combination attack, else effect 2; bits 1 and 2: effect 2's number of
// characters less one, or bits 1 to 5 the combination's mix index; bit 6: the epilogue scenario),
// the rest is the loaded effect archive placed against the end of guest RAM and parsed as the
// request. The effect takes its scripts and cut-in archives from it in place (every script and
// every embedded archive inside the image, each cut-in archive entered in the file cache), its
// cut-in players load over the embedded archives (every texture path a "battle/cutin/" path), the
// effect is destroyed with its players: every texture is destroyed, no member of a cut-in archive
// taken in place stays in the cache and nothing may stay allocated.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/hsfd_async.h"
#include "Main/dat.h"
#include "Presentation/cutin.h"
#include "Presentation/sbn_efect.h"
#include "Presentation/sbn_efect2.h"
#include "Presentation/sbn_mixraid.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGameHeap = 0x1800000;  // the task records
constexpr uint32_t kGameHeapSize = 640 * 1024;
constexpr GuestAddress kMarkSet = 0x1A00000;  // the stand-in sprite set

HCdvdRequest* sArchive = nullptr;
GuestAddress sImage = 0;
uint32_t sImageSize = 0;
KwlnTask* sPlayers[3] = {};
int sPlayerCount = 0, sDrawTasks = 0;
GuestAddress sEntered[3] = {};  // the cut-in archives taken in place
int sEnteredCount = 0;

void inside(GuestAddress a, uint32_t bytes) {
  if (a < sImage || uint64_t{a} + bytes > uint64_t{sImage} + sImageSize) abort();
}

// ---- The effects' own calls ----
HCdvdRequest* request(const char* path, int32_t mode) {
  if (mode == 1) {
    if (std::strncmp(path, "battle/cutin/", 13) != 0) abort();
    return sArchive;
  }
  return nullptr;  // character pictures: effect 2 waits for every set request only
}
int32_t loaded(HCdvdRequest*) { return 1; }
int32_t drop(HCdvdRequest* r) {
  if (r != sArchive) abort();
  return 1;
}
GuestAddress no_read(int32_t, const char*, const char*, int32_t, void*, void*, int32_t, const char*, void*, void*,
                     const char*, int32_t) {
  return 0;
}
GuestAddress no_take(GuestAddress, int32_t* done, uint32_t*) {
  *done = 1;
  return 0;
}
int no_texture(void*) { abort(); }
KwlnTask* player(KwlnTask* parent, uint32_t priority, const uint16_t* key, HCdvdRequest* archive) {
  if (archive->data) {
    inside(archive->data, archive->size);
    sEntered[sEnteredCount++] = archive->data;
  }
  KwlnTask* t = func_00111380(parent, priority, key, archive);
  if (!t || sPlayerCount >= 3) abort();
  sPlayers[sPlayerCount++] = t;
  return t;
}
KwlnTask* draw(KwlnTask*, uint32_t, GuestAddress script, int32_t layers) {
  inside(script - kCutInScriptHeaderSize, kCutInScriptHeaderSize);
  (void)layers;
  ++sDrawTasks;
  return nullptr;
}
void offset(KwlnTask*, int32_t, int16_t, int16_t, int16_t) {}
int32_t draw_loaded(KwlnTask*) { return 1; }
int32_t draw_op(KwlnTask*) { return 1; }
void draw_texture(KwlnTask*, int32_t, GuestAddress) {}
GuestAddress set_make(GuestAddress image) {
  inside(image, 0);
  return kMarkSet;
}
int set_loaded(GuestAddress) { return 1; }
void set_destroy(GuestAddress set) {
  if (set != kMarkSet) abort();
}
GuestAddress sprite_make(GuestAddress, GuestAddress, int32_t) { return 0; }
void sprite_op(GuestAddress, int32_t) {}
void sprite_submit(GuestAddress) {}
void rect(float, uint32_t, float, float, float, float) {}
void quad(float, uint32_t, MixVec2, MixVec2, MixVec2, MixVec2, int32_t, int32_t, int32_t, int32_t) {}
void picture(float, uint32_t, float, float, int32_t, int32_t, GuestAddress) {}
void player_op(KwlnTask*) {}
int narrow() { return 0; }

const SbnEfect2Services kEffect2 = {request,     loaded,        H_Cdvd_ArchiveGetFile,
                                    H_Cdvd_CacheRemove, drop,   no_read,       no_take,
                                    no_texture,  player,        func_001114b0, player_op,
                                    draw,        offset,        draw_loaded,   draw_op,
                                    draw_op,     draw_texture,  set_make,      set_loaded,
                                    set_destroy, sprite_make,   sprite_op,     sprite_submit,
                                    rect,        quad};
const SbnMixraidServices kMixraid = {request,    loaded,
                                     H_Cdvd_CacheRemove, drop,  no_read,       no_take,
                                     no_texture, player,        func_001114b0, player_op,
                                     player_op,  player_op,     rect,          rect,
                                     picture,    picture,       narrow};

// ---- The cut-in players' calls over the embedded archives ----
HCdvdRequest* player_request(const char*, int32_t) { abort(); }  // handed over: never requested
int32_t player_destroy(HCdvdRequest*) { abort(); }               // not the player's to drop
GuestAddress read_texture(int32_t kind, const char* name, const char*, int32_t, void*, void*, int32_t, const char*,
                          void*, void*, const char*, int32_t) {
  if (kind != kHsfdAsyncReadTexture || strnlen(name, kCutInPathBytes) >= kCutInPathBytes) abort();
  if (std::strncmp(name, "battle/cutin/", 13) != 0) abort();
  return strnlen(name, 128) >= 128 ? 0 : 0x100;
}
GuestAddress take(GuestAddress job, int32_t* done, uint32_t*) {
  *done = 1;
  if (!job) return 0;
  auto* t = static_cast<SgTexture*>(sgtest::arena_calloc(1, sizeof(SgTexture), 0));
  if (!t) abort();
  return qz_h2g(t);
}
int texture_destroy(void* t) {
  sgtest::arena_free(t);
  return 1;
}
KwlnTask* free_later(GuestAddress, HCdvdRequest*) { abort(); }  // no read is left in flight
void cue(int32_t, int32_t, int32_t, int32_t) {}
const CutInPlayerServices kPlayer = {player_request, loaded,       H_Cdvd_ArchiveEntryName, H_Cdvd_ArchiveGetFile,
                                     player_destroy, read_texture, take,                    texture_destroy,
                                     free_later,     cue};

// An entry of a cut-in archive the effect took in place is still in the cache.
bool cache_holds_entered() {
  const auto* e = qz_guest_ptr<const HCdvdCacheEntry>(kCdvdCache);
  for (int i = 0; i < kCdvdCacheEntries; ++i)
    for (int k = 0; k < sEnteredCount; ++k)
      if (e[i].in_use && e[i].owner == sEntered[k]) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !sgtest::fuzz_engine_start(size, false)) return 0;
  QzpcEeFloatModeScope mode;
  const uint8_t switches = data[0];
  const bool mixraid = switches & 1;
  sPlayerCount = sDrawTasks = sEnteredCount = 0;
  sbnEfect2UseServices(&kEffect2);
  sbnMixraidUseServices(&kMixraid);
  cutinUsePlayerServices(&kPlayer);
  H_Malloc_Init(qz_g2h(kGameHeap), kGameHeapSize);
  std::memset(qz_g2h(kCdvdCache), 0, kCdvdCacheEntries * sizeof(HCdvdCacheEntry));
  datSetScenarioMode((switches & 0x40) ? 1 : 0);

  sImageSize = static_cast<uint32_t>(size - 1);
  sImage = kGuestRamEnd - sImageSize;
  FUZZ_UNPOISON(qz_g2h(sImage), sImageSize);
  if (sImageSize) std::memcpy(qz_g2h(sImage), data + 1, sImageSize);
  sArchive = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  if (!sArchive) abort();
  std::strcpy(sArchive->name, "VOL:\\BATTLE\\CUTIN\\SBN.BIN");
  sArchive->state = kCdvdDone;
  sArchive->archive = 1;
  sArchive->data = sImage;
  sArchive->size = sArchive->size2 = sImageSize;
  H_Cdvd_ParseArchive(&sArchive->caller_buffer);
  const uint32_t baseline = sgtest::arena().live;

  KwlnTask* effect = nullptr;
  if (mixraid) {
    effect = h_sbnmixefcCreateSbnEfcMixraidDrawTask(nullptr, 272 + ((switches >> 1) & 0x1F), 0);
    if (!effect) abort();
    for (int i = 0; i < 2; ++i) h_sbnmixefcUpdateSbnEfcMixraidDrawTask(effect);
    if (sPlayerCount != 3) abort();
  } else {
    const int slots = 1 + std::min((switches >> 1) & 3, 2);
    auto* ids = static_cast<uint32_t*>(sgtest::arena_calloc(4, 4, 0));
    if (!ids) abort();
    for (int k = 0; k < slots; ++k) ids[k] = uint32_t(k + 1);
    effect = h_sbnefect2CreateSbnEfect2DrawTask(nullptr, qz_h2g(ids));
    sgtest::arena_free(ids);
    if (!effect) abort();
    for (int i = 0; i < 2; ++i) h_sbnefect2UpdateSbnEfect2DrawTask(effect);
    if (sPlayerCount != 1 || sDrawTasks > slots) abort();
  }
  // The players load their textures and scripts from the embedded archives.
  for (int update = 0; update < 2 * kCutInTextures + 4; ++update)
    for (int i = 0; i < sPlayerCount; ++i) H_Maestro_UpdateCutInPlayerTask(sPlayers[i]);
  for (int i = 0; i < sPlayerCount; ++i) func_00110e70(sPlayers[i]);
  if (mixraid) {
    if (h_sbnmixefcIsSbnEfcMixraidReady(effect)) abort();  // no player started, no picture read
    h_sbnmixefcDestroySbnEfcMixraidDrawTask(effect);
  } else {
    h_sbnefect2DestroySbnEfect2DrawTask(effect);
  }
  if (cache_holds_entered()) abort();
  if (sgtest::arena().live != baseline) abort();

  H_Cdvd_CacheRemove(qz_h2g(&sArchive->caller_buffer));
  sgtest::arena_free(sArchive);
  FUZZ_POISON(qz_g2h(sImage), sImageSize);
  sbnEfect2UseServices(nullptr);
  sbnMixraidUseServices(nullptr);
  cutinUsePlayerServices(nullptr);
  datSetScenarioMode(0);
  if (sgtest::arena().live != 0 || sgtest::arena().bad_frees != 0) abort();
  sgtest::close_engine_base(false);
  return 0;
}
