// Card game archives: the requests of the five card game files, their taking apart once loaded,
// the getters and the release.
#include "Main/Social/sfl_res.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Social/gc_res.h"
#include "Main/dat.h"
#include "platform/guestlib/memstr.h"
#include "sg/sg.h"

namespace {

constexpr const char* kSource = "Main/Social/sfl_res";
// Stands for the size when a caller has no length to give. An offset below 0xFFFFFFFF passes the
// range test against it, and it goes to the raster maker as it is instead of being reduced by the
// offset.
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

constexpr const char* kBasePath = "battle/shuffle/sfl_base.bin";
constexpr const char* kGroundPath = "battle/shuffle/sfl_ground.bin";
constexpr const char* kEffectPath = "battle/shuffle/sfl_effect.bin";
constexpr const char* kEffectPathAgs = "battle/shuffle/AGS_sfl_effect.bin";
constexpr const char* kTutorialPath = "battle/shuffle/sfl_tutorial.bin";
constexpr const char* kSpritePath = "battle/shuffle/i_change_sbn01.spr";

// Filled by position, so the order here must follow the fields of SflResServices.
const SflResServices kOwn = {H_Cdvd_Request,     H_Cdvd_IsFileLoaded,  H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
                             datGetScenarioMode, bp_tex_create_tmx_raster, qzsg_SgRasterDestroy, bp_tex_build_set,
                             func_0021cc20,      gc_res_make_common_rasters};
// Only the pointer is kept, so a table given to sflResUseServices must outlive its use here.
const SflResServices* sServices = &kOwn;

// The guest global word of the binding.
GuestAddress sSflRes = 0;

// Reports a broken rule but does not decide what follows: callers test the condition again or
// carry on, so control flow must not lean on this call.
void check(bool ok) {
  if (!ok) Q_Assert(kSource, 0);
}

// The asserting way to the block; sflResWork gives the same answer without the report. Callers
// still have to handle null.
SflResWork* bound() {
  check(sSflRes != 0);
  return sSflRes ? qz_guest_ptr<SflResWork>(sSflRes) : nullptr;
}

// Address 0 means an empty slot and becomes null here without being translated; addr does the same
// in the other direction. The block's slots are 32-bit words at fixed offsets, so pointers pass
// through this pair when stored and read.
template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
GuestAddress addr(const void* p) { return p ? qz_h2g(p) : 0; }
HCdvdRequest* request_at(SflResWork* w, int slot) { return at<HCdvdRequest>(w->requests[slot]); }

// An empty request slot counts as not loaded, so the file service is never asked about a null
// request.
bool file_loaded(SflResWork* w, int slot) {
  HCdvdRequest* r = request_at(w, slot);
  return r && cdvd::loaded_or_stop(r, sServices->is_loaded(r));
}
// Ends the request and empties its slot. Whatever is needed from the file must be fetched before
// this, since request_at gives null afterwards.
void drop(SflResWork* w, int slot) {
  if (HCdvdRequest* r = request_at(w, slot)) sServices->destroy_request(r);
  w->requests[slot] = 0;
}

// Asks for a file once: a file loaded or in flight is not asked for again.
void request(uint32_t loaded_bit, uint32_t pending_bit, int slot, const char* path, int32_t mode) {
  SflResWork* w = bound();
  if (!w) return;
  // The two bits come in separately because their positions differ between the words: base is bit
  // 0 of pending but bit 1 of loaded, and ground is the other way round.
  const bool taken = (w->loaded & loaded_bit) || (w->pending & pending_bit);
  check(!taken);
  // Mend: a second request would lose the one in flight (or build over made members).
  if (taken) return;
  // The slot is written before the pending bit is set. sflResInit leaves the slots uncleared, so
  // the bit is what tells the update steps that a slot holds a real request.
  w->requests[slot] = addr(sServices->request(path, mode));
  w->pending |= pending_bit;
}

// Gives the masked bit itself, not 0 or 1: a pending effect file yields 4, a pending sprite 16.
// Test it for non-zero only.
uint32_t pending(uint32_t bit) {
  const SflResWork* w = bound();
  return w ? w->pending & bit : 0;
}

// The size is zeroed before the lookup, because callers pass an uninitialised variable.
const void* member(SflResWork* w, int slot, int32_t index, uint32_t* size) {
  *size = 0;
  return sServices->archive_get_file(request_at(w, slot), index, size);
}
GuestAddress raster_of(SflResWork* w, int slot, int32_t index) {
  uint32_t size;
  const void* m = member(w, slot, index, &size);
  return m ? addr(sServices->tmx_raster(m, size)) : 0;  // Mend: a missing member makes no raster.
}
// A private copy of a member in a block of the engine's memory; 0 when missing or no memory.
GuestAddress copy_of(SflResWork* w, int slot, int32_t index) {
  uint32_t size;
  const void* m = member(w, slot, index, &size);
  if (!m) return 0;  // Mend: a missing member is not copied.
  // The copy is needed because the request is dropped once its members are taken. The block
  // belongs to the slot that receives the address and goes back through free_block.
  void* block = kwln::sg_malloc(size, kSflResAllocHint);
  if (!block) return 0;
  func_00521250(block, m, size);
  return qz_h2g(block);
}

// Takes the slot by reference and zeroes it, so a second call on the same slot does nothing.
void destroy_raster(GuestAddress& a) {
  if (a) sServices->raster_destroy(qz_g2h(a));  // Mend: an empty slot (missing member) is skipped.
  a = 0;
}
void free_block(GuestAddress& a) {
  if (a) kwln::sg_free(qz_g2h(a));
  a = 0;
}

// The index limit N is deduced from the table passed in, so it follows the array's declared
// length: for the five base rasters, n = 4 is the last accepted and n = 5 gives null. A valid
// index can still give null when its member was missing.
template <class T, size_t N>
T get(const GuestAddress (&slots)[N], const SflResWork* w, uint32_t loaded_bit, int32_t n) {
  check((w->loaded & loaded_bit) != 0);
  // Mend: nothing before the file is made (the slots hold the owner's stale bytes) and no slot
  // outside the table.
  if (!(w->loaded & loaded_bit) || n < 0 || n >= static_cast<int32_t>(N)) return nullptr;
  return at<std::remove_pointer_t<T>>(slots[n]);
}

void update_base(SflResWork* w) {
  if (!(w->pending & kSflResPendingBase)) return;
  if (!(w->loaded & kSflResLoadedBase) && file_loaded(w, kSflResRequestBase)) {
    // Maps an archive member to its place in the base table, with -1 for members handled by the
    // branches below. Member 4 goes to base[3] and member 12 to base[4], so the getter's index is
    // not the member number.
    static constexpr int8_t kRasterSlot[kSflResBaseMembers] = {0, 1, 2, -1, 3, -1, -1, -1, -1, -1, -1, -1, 4, -1, -1};
    for (int32_t i = 0; i < kSflResBaseMembers; ++i) {
      if (kRasterSlot[i] >= 0) {
        w->base[kRasterSlot[i]] = raster_of(w, kSflResRequestBase, i);
      } else if (i >= 5 && i <= 10) {
        // Members 5 to 10 land in secondary[0] to secondary[5].
        w->secondary[i - 5] = raster_of(w, kSflResRequestBase, i);
      } else if (i == 3) {
        w->messageFile = copy_of(w, kSflResRequestBase, i);
      } else if (i == 11) {
        uint32_t size;
        // No handle from this member is kept in the block, so sflResShutdown has nothing of it to
        // release.
        if (const void* m = member(w, kSflResRequestBase, i, &size)) sServices->common_rasters(m, size);
      } else {
        // Only members 13 and 14 reach this branch, giving 0 and 1. Raising the member count
        // without a new branch would write past dataFiles.
        w->dataFiles[i - 13] = copy_of(w, kSflResRequestBase, i);
      }
    }
    drop(w, kSflResRequestBase);
    w->loaded |= kSflResLoadedBase;
  }
  // Stays pending on each frame until the members are made, so a caller polling the pending bit
  // sees it clear only when the getters can answer.
  if (w->loaded & kSflResLoadedBase) w->pending &= ~kSflResPendingBase;
}

void update_ground(SflResWork* w) {
  // The pending bit is tested first because the request slot has no meaning without it.
  if (!(w->pending & kSflResPendingGround) || !file_loaded(w, kSflResRequestGround)) return;
  const bool made = (w->loaded & kSflResLoadedGround) != 0;
  check(!made);
  // The ground can be made by sflResLoadGroundRasters while this file is still in flight. The file
  // is then dropped unused, and its pending bit still clears.
  if (!made) {  // Mend: rasters made earlier (the battle results' own pack) are not made over.
    const HCdvdRequest* r = request_at(w, kSflResRequestGround);
    if (r->data) sfl_res_load_ground_rasters(qz_g2h(r->data), r->size);
  }
  drop(w, kSflResRequestGround);
  w->loaded |= kSflResLoadedGround;
  w->pending &= ~kSflResPendingGround;
}

void update_effect(SflResWork* w) {
  if (!(w->pending & kSflResPendingEffect)) return;
  if (!(w->loaded & kSflResLoadedEffect) && file_loaded(w, kSflResRequestEffect)) {
    for (int32_t i = 0; i < 6; ++i) w->effect[i] = raster_of(w, kSflResRequestEffect, i);
    drop(w, kSflResRequestEffect);
    w->loaded |= kSflResLoadedEffect;
  }
  if (w->loaded & kSflResLoadedEffect) w->pending &= ~kSflResPendingEffect;
}

void update_tutorial(SflResWork* w) {
  if (!(w->pending & kSflResPendingTutorial) || !file_loaded(w, kSflResRequestTutorial)) return;
  w->tutorial[0] = copy_of(w, kSflResRequestTutorial, 0);
  w->tutorial[1] = copy_of(w, kSflResRequestTutorial, 1);
  drop(w, kSflResRequestTutorial);
  w->loaded |= kSflResLoadedTutorial;
  w->pending &= ~kSflResPendingTutorial;
}

void update_sprite(SflResWork* w) {
  if (!(w->pending & kSflResPendingSprite) || !file_loaded(w, kSflResRequestSprite)) return;
  const HCdvdRequest* r = request_at(w, kSflResRequestSprite);
  // The file is used whole as the source of the set, not looked up by member index as in the
  // archives.
  w->spriteSet = r->data ? addr(sServices->tex_set_build(qz_g2h(r->data), r->size)) : 0;
  drop(w, kSflResRequestSprite);
  w->loaded |= kSflResLoadedSprite;
  w->pending &= ~kSflResPendingSprite;
}

}  // namespace

void sflResUseServices(const SflResServices* services) { sServices = services ? services : &kOwn; }
SflResWork* sflResWork() { return sSflRes ? qz_guest_ptr<SflResWork>(sSflRes) : nullptr; }

// Clears only the two state words; the rest of the block keeps its old bytes. Every read of a slot
// must therefore be guarded by its loaded or pending bit.
void sflResInit(void* block) {
  check(sSflRes == 0);
  if (!block) return;  // Mend: no block is bound.
  auto* w = static_cast<SflResWork*>(block);
  w->pending = 0;
  w->loaded = 0;
  sSflRes = qz_h2g(w);
}

void sflResRequestBaseArchive() {
  // Mode 1 goes with the files whose members are fetched by index; the ground and sprite requests
  // pass 0 and read the request's data directly.
  request(kSflResLoadedBase, kSflResPendingBase, kSflResRequestBase, kBasePath, 1);
}
void sflResRequestGroundArchive() {
  request(kSflResLoadedGround, kSflResPendingGround, kSflResRequestGround, kGroundPath, 0);
}
void sflResRequestEffectArchive() {
  // With no block bound this leaves before asking for the scenario mode, and bound() makes the
  // report.
  if (!sflResWork()) return (void)bound();
  // The choice is made at the moment of the request; a later change of mode does not affect a file
  // already asked for.
  const char* path = sServices->scenario_mode() != 0 ? kEffectPathAgs : kEffectPath;
  request(kSflResLoadedEffect, kSflResPendingEffect, kSflResRequestEffect, path, 1);
}
void sflResRequestTutorialArchive() {
  request(kSflResLoadedTutorial, kSflResPendingTutorial, kSflResRequestTutorial, kTutorialPath, 1);
}
void sflResRequestSemblanChangeSprite() {
  request(kSflResLoadedSprite, kSflResPendingSprite, kSflResRequestSprite, kSpritePath, 0);
}

uint32_t sflResIsBaseArchivePending() { return pending(kSflResPendingBase); }
uint32_t sflResIsGroundArchivePending() { return pending(kSflResPendingGround); }
uint32_t sflResIsEffectArchivePending() { return pending(kSflResPendingEffect); }
uint32_t sflResIsTutorialArchivePending() { return pending(kSflResPendingTutorial); }
uint32_t sflResIsSemblanChangeSpritePending() { return pending(kSflResPendingSprite); }

void sflResUpdate() {
  SflResWork* w = bound();
  if (!w) return;
  // The steps are independent, each guarded by its own pending bit, so several files can be
  // finished in one call and they may arrive in any order.
  update_base(w);
  update_ground(w);
  update_effect(w);
  update_tutorial(w);
  update_sprite(w);
}

SgRaster* sflResGetBaseRaster(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<SgRaster*>(w->base, w, kSflResLoadedBase, n) : nullptr;
}
SgRaster* sflResGetBaseSecondaryRaster(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<SgRaster*>(w->secondary, w, kSflResLoadedBase, n) : nullptr;
}
const void* sflResGetBaseDataFile(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<const uint8_t*>(w->dataFiles, w, kSflResLoadedBase, n) : nullptr;
}
const void* sflResGetBaseSpriteData() {
  const SflResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kSflResLoadedBase) != 0);
  return w->loaded & kSflResLoadedBase ? at<uint8_t>(w->messageFile) : nullptr;  // Mend: as the getters above.
}
SgRaster* sflResGetGroundRaster(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<SgRaster*>(w->ground, w, kSflResLoadedGround, n) : nullptr;
}
SgRaster* sflResGetEffectRaster(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<SgRaster*>(w->effect, w, kSflResLoadedEffect, n) : nullptr;
}
const void* sflResGetTutorialFile(int32_t n) {
  const SflResWork* w = bound();
  return w ? get<const uint8_t*>(w->tutorial, w, kSflResLoadedTutorial, n) : nullptr;
}
BpTexSet* sflResGetSemblanChangeSprite() {
  const SflResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kSflResLoadedSprite) != 0);
  return w->loaded & kSflResLoadedSprite ? at<BpTexSet>(w->spriteSet) : nullptr;  // Mend: as the getters above.
}

void sfl_res_load_ground_rasters(const void* image, uint32_t size) {
  SflResWork* w = bound();
  if (!w) return;
  const bool made = (w->loaded & kSflResLoadedGround) != 0;
  check(!made);
  if (made) return;  // Mend: rasters made earlier are not made over (they would be lost).
  const auto* base = static_cast<const uint8_t*>(image);
  int16_t count = 0;
  // The count is a 16-bit value at byte 4, and the table starts at byte 8 with 8-byte entries
  // whose first four bytes are the offset. It is copied out because the image may not be aligned.
  if (base && size >= 8) std::memcpy(&count, base + 4, 2);
  // A different count is only reported; the code below works with exactly three entries either
  // way.
  check(count == kSflResGroundImages);
  // Mend: a pack too short for its image table, or with an image that starts past its end, makes
  // no raster (the offsets come from the disc); the ground counts as made, with empty slots.
  uint32_t offsets[kSflResGroundImages] = {};
  // Three entries need 8 + 8 * 3 = 32 bytes.
  bool sound = base && size >= 8 + 8 * kSflResGroundImages;
  if (!sound) std::fprintf(stderr, "jqpc: card game archives: ground image pack of %u bytes has no image table\n", size);
  // All offsets are checked before the first raster is made, so a bad third image cannot leave two
  // rasters behind that the zeroing below would lose.
  for (int i = 0; sound && i < kSflResGroundImages; ++i) {
    std::memcpy(&offsets[i], base + 8 + 8 * i, 4);
    if (offsets[i] >= size) {
      std::fprintf(stderr, "jqpc: card game archives: ground image %d starts past the pack's end\n", i);
      sound = false;
    }
  }
  for (int i = 0; sound && i < kSflResGroundImages; ++i) {
    // Cannot wrap, as each offset was found to be below the size: a pack of 1000 bytes with an
    // image at 400 leaves 600.
    const uint32_t left = size == kUnbounded ? kUnbounded : size - offsets[i];
    w->ground[i] = addr(sServices->tmx_raster(base + offsets[i], left));
  }
  // Zeroing replaces whatever bytes the block held, so the getter gives null and the release skips
  // these slots.
  if (!sound)
    for (GuestAddress& r : w->ground) r = 0;
  w->loaded |= kSflResLoadedGround;
}

void sflResLoadGroundRasters(const void* image) { sfl_res_load_ground_rasters(image, kUnbounded); }

void sflResDestroyTutorialFiles() {
  SflResWork* w = bound();
  if (!w) return;
  check((w->loaded & kSflResLoadedTutorial) != 0);
  if (!(w->loaded & kSflResLoadedTutorial)) return;  // Mend: no stale block is freed.
  free_block(w->tutorial[0]);
  free_block(w->tutorial[1]);
  // With the bit clear the file may be requested again; the same holds for the sprite.
  w->loaded &= ~kSflResLoadedTutorial;
}

void sflResDestroySemblanChangeSprite() {
  SflResWork* w = bound();
  if (!w) return;
  check((w->loaded & kSflResLoadedSprite) != 0);
  if (!(w->loaded & kSflResLoadedSprite)) return;  // Mend: no stale set is destroyed.
  if (BpTexSet* s = at<BpTexSet>(w->spriteSet)) sServices->tex_set_destroy(s);
  w->spriteSet = 0;
  w->loaded &= ~kSflResLoadedSprite;
}

void sflResShutdown() {
  SflResWork* w = bound();
  if (!w) return;
  // The tutorial files and the sprite may already have been released on their own, so the bit is
  // tested here to keep their release from asserting.
  if (w->loaded & kSflResLoadedTutorial) sflResDestroyTutorialFiles();
  // The loaded bit guards the whole group, because slots of a file never made hold arbitrary bytes
  // that must not be freed.
  if (w->loaded & kSflResLoadedBase) {
    free_block(w->messageFile);
    for (GuestAddress& r : w->base) destroy_raster(r);
    for (GuestAddress& r : w->secondary) destroy_raster(r);
    free_block(w->dataFiles[0]);
    free_block(w->dataFiles[1]);
  }
  if (w->loaded & kSflResLoadedGround)
    for (GuestAddress& r : w->ground) destroy_raster(r);
  if (w->loaded & kSflResLoadedEffect)
    for (GuestAddress& r : w->effect) destroy_raster(r);
  if (w->loaded & kSflResLoadedSprite) sflResDestroySemblanChangeSprite();
  // Unbinding comes last, since the release functions called above look the block up through
  // bound().
  sSflRes = 0;
}
