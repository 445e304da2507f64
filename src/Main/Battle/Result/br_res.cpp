// Result resources: requests of the three result archives, their taking apart into texture sets,
// rasters and message file copies, the getters and the release.
#include "Main/Battle/Result/br_res.h"

#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/dat.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

constexpr const char* kSource = "src/Main/Battle/Result/br_res";

const BrResServices kOwn = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_ArchiveGetFile, H_Cdvd_Destroy,
                            datGetScenarioMode, datGetFlag, bp_tex_build_set, func_0021cc20,
                            bp_tex_create_tmx_raster, qzsg_SgRasterDestroy};
const BrResServices* sServices = &kOwn;

// The bound record (guest address of the owner's BrResWork).
GuestAddress sWork = 0;

BrResWork* work() { return sWork ? qz_guest_ptr<BrResWork>(sWork) : nullptr; }
// The bound record; asserts when there is none.
BrResWork* bound(int line) {
  BrResWork* w = work();
  if (!w) Q_Assert(kSource, line);
  return w;
}

template <class T>
T* at(GuestAddress a) {
  return a ? qz_guest_ptr<T>(a) : nullptr;
}
template <class T>
GuestAddress addr(T* p) {
  return p ? qz_h2g(p) : 0;
}
HCdvdRequest* request_at(GuestAddress a) { return at<HCdvdRequest>(a); }

const char* variant(const char* plain, const char* ags, const char* ags2) {
  if (sServices->scenario_mode() == 0) return plain;
  return sServices->get_flag(kBrResAgsFlag) ? ags : ags2;
}

GuestAddress request(const char* path) { return addr(sServices->request(path, 1)); }

void drop(GuestAddress* request) {
  if (HCdvdRequest* r = request_at(*request)) sServices->destroy_request(r);
  *request = 0;
}

const void* member(GuestAddress request, int32_t index, uint32_t* size) {
  *size = 0;
  return sServices->archive_get_file(request_at(request), index, size);
}

// A texture set from a member; a missing member builds nothing.
// Mend: the makers are bounded by the member's size (the console's had none, so any offset in a
// damaged member was followed).
GuestAddress build_set(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  return m ? addr(sServices->tex_set_build(m, size)) : 0;
}
GuestAddress build_raster(GuestAddress request, int32_t index) {
  uint32_t size;
  const void* m = member(request, index, &size);
  return m ? addr(sServices->tmx_raster(m, size)) : 0;
}

// An own copy of `size` bytes from the engine's allocator; 0 when there is nothing to copy or no
// memory.
GuestAddress copy_of(const void* data, uint32_t size) {
  if (!data) return 0;  // Mend: a missing member is not copied.
  void* block = kwln::sg_malloc(size, kBrResAllocHint);
  if (!block) return 0;
  func_00521250(block, data, size);
  return qz_h2g(block);
}

void destroy_set(GuestAddress* set) {
  // Mend: a slot whose member was missing holds no set and is skipped.
  if (BpTexSet* s = at<BpTexSet>(*set)) sServices->tex_set_destroy(s);
  *set = 0;
}
void free_block(GuestAddress* block) {
  if (*block) kwln::sg_free(qz_g2h(*block));
  *block = 0;
}

bool index_in(int32_t n, int32_t count) { return n >= 0 && n < count; }

void update_base(BrResWork* w) {
  if (!(w->requestFlags & kBrResBaseRequested)) return;
  if (!(w->contentFlags & kBrResBaseSet0)) {
    if (w->contentFlags & kBrResBaseSet1) Q_Assert(kSource, 234);
    if (cdvd::loaded_or_stop(request_at(w->baseRequest), sServices->is_loaded(request_at(w->baseRequest)))) {
      w->baseTextures[0] = build_set(w->baseRequest, 0);
      w->contentFlags |= kBrResBaseSet0;
      w->baseTextures[1] = build_set(w->baseRequest, 1);
      w->contentFlags |= kBrResBaseSet1;
      drop(&w->baseRequest);
    }
  } else if (!(w->contentFlags & kBrResBaseSet1)) {
    Q_Assert(kSource, 265);
  }
  if ((w->contentFlags & kBrResBaseSet0) && (w->contentFlags & kBrResBaseSet1))
    w->requestFlags &= ~kBrResBaseRequested;
}

void update_level(BrResWork* w) {
  if (!(w->requestFlags & kBrResLevelRequested) ||
      !cdvd::loaded_or_stop(request_at(w->levelRequest), sServices->is_loaded(request_at(w->levelRequest))))
    return;
  uint32_t size;
  for (int i = 0; i < 2; ++i) {
    const void* m = member(w->levelRequest, i, &size);
    w->messageFiles[i] = copy_of(m, size);
  }
  if (const void* m = member(w->levelRequest, 2, &size)) brRes00234710(m, size);
  for (int i = 0; i < 2; ++i) {
    const void* m = member(w->levelRequest, 3 + i, &size);
    br_res_set_icon(i, m, size);
  }
  w->contentFlags |= kBrResLevelBuilt;
  drop(&w->levelRequest);
  w->requestFlags &= ~kBrResLevelRequested;
}

void update_lvh(BrResWork* w) {
  if (!(w->requestFlags & kBrResLvhRequested) ||
      !cdvd::loaded_or_stop(request_at(w->lvhRequest), sServices->is_loaded(request_at(w->lvhRequest))))
    return;
  w->lvhTextures[0] = build_set(w->lvhRequest, 0);
  w->lvhRasters[0] = build_raster(w->lvhRequest, 1);
  w->lvhRasters[1] = build_raster(w->lvhRequest, 2);
  w->lvhTextures[3] = build_set(w->lvhRequest, 3);
  w->lvhTextures[1] = build_set(w->lvhRequest, 4);
  w->lvhTextures[2] = build_set(w->lvhRequest, 5);
  drop(&w->lvhRequest);
  w->contentFlags |= kBrResLvhBuilt;
  w->requestFlags &= ~kBrResLvhRequested;
}

}  // namespace

void brResUseServices(const BrResServices* services) { sServices = services ? services : &kOwn; }

BrResWork* brResGetWork() { return work(); }

void brResInit(BrResWork* record) {
  if (sWork) Q_Assert(kSource, 88);
  if (!record) return;  // Mend: no record is bound.
  record->requestFlags = 0;
  record->contentFlags = 0;
  sWork = qz_h2g(record);
}

void brResRequestBaseArchive() {
  BrResWork* w = bound(82);
  if (!w) return;
  if (w->requestFlags & kBrResBaseRequested) {
    Q_Assert(kSource, 101);
    return;  // Mend: the request in flight is kept (a second one would leak its reference).
  }
  w->baseRequest = request(variant("battle/result/br_base.bin", "battle/result/AGS_br_base.bin",
                                   "battle/result/AGS2_br_base.bin"));
  w->requestFlags |= kBrResBaseRequested;
}

void brResRequestLevelArchive() {
  BrResWork* w = bound(82);
  if (!w) return;
  if (w->requestFlags & kBrResLevelRequested) {
    Q_Assert(kSource, 126);
    return;  // Mend: the request in flight is kept.
  }
  w->levelRequest = request("battle/result/br_level.bin");
  w->requestFlags |= kBrResLevelRequested;
}

void brResRequestLvhArchive() {
  BrResWork* w = bound(82);
  if (!w) return;
  const bool in_flight = w->requestFlags & kBrResLvhRequested, built = w->contentFlags & kBrResLvhBuilt;
  if (in_flight) Q_Assert(kSource, 140);
  if (built) Q_Assert(kSource, 141);
  // Mend: a request in flight is kept, and built content is not built over (its sets and rasters
  // would be lost).
  if (in_flight || built) return;
  w->lvhRequest = request(variant("battle/result/br_lvh.bin", "battle/result/AGS_br_lvh.bin",
                                  "battle/result/AGS2_br_lvh.bin"));
  w->requestFlags |= kBrResLvhRequested;
}

uint32_t brResIsBaseArchiveLoading() {
  const BrResWork* w = bound(82);
  return w ? w->requestFlags & kBrResBaseRequested : 0;
}
uint32_t brResIsLevelArchiveLoading() {
  const BrResWork* w = bound(82);
  return w ? w->requestFlags & kBrResLevelRequested : 0;
}
uint32_t brResIsLvhArchiveLoading() {
  const BrResWork* w = bound(82);
  return w ? w->requestFlags & kBrResLvhRequested : 0;
}

void brResUpdate() {
  BrResWork* w = bound(82);
  if (!w) return;
  update_base(w);
  update_level(w);
  update_lvh(w);
}

// Mend (every getter): an index outside the table, or content not built yet, gives nothing (the
// slots hold whatever the owner's record held before).
BpTexSet* brResGetTexture(int32_t n) {
  const BrResWork* w = bound(82);
  const uint32_t built = n == 0 ? kBrResBaseSet0 : kBrResBaseSet1;
  return w && index_in(n, 2) && (w->contentFlags & built) ? at<BpTexSet>(w->baseTextures[n]) : nullptr;
}
void* brRes002345d0(int32_t n) {
  const BrResWork* w = bound(82);
  if (!w || !index_in(n, 2) || !(w->contentFlags & kBrResLevelBuilt) || !w->messageFiles[n]) return nullptr;
  return qz_g2h(w->messageFiles[n]);
}
QZ_NATIVE(0x2345D0, brRes002345d0, "pi");
BpTexSet* brResGetIcon(int32_t n) {
  const BrResWork* w = bound(82);
  return w && index_in(n, 2) && (w->contentFlags & kBrResIcons) ? at<BpTexSet>(w->iconTextures[n]) : nullptr;
}
GuestAddress brRes002347e0() {
  const BrResWork* w = bound(82);
  return w && (w->contentFlags & kBrResGrowthMessage) ? w->growthMessageFile : 0;
}
QZ_NATIVE(0x2347E0, brRes002347e0, "i");
BpTexSet* brRes00233d70(int32_t n) {
  const BrResWork* w = bound(82);
  if (!w) return nullptr;
  if (!(w->contentFlags & kBrResLvhBuilt)) {
    Q_Assert(kSource, 179);
    return nullptr;
  }
  return index_in(n, 4) ? at<BpTexSet>(w->lvhTextures[n]) : nullptr;
}
QZ_NATIVE(0x233D70, brRes00233d70, "pi");
SgRaster* brRes00233df0(int32_t n) {
  const BrResWork* w = bound(82);
  if (!w) return nullptr;
  if (!(w->contentFlags & kBrResLvhBuilt)) {
    Q_Assert(kSource, 186);
    return nullptr;
  }
  return index_in(n, 2) ? at<SgRaster>(w->lvhRasters[n]) : nullptr;
}
QZ_NATIVE(0x233DF0, brRes00233df0, "pi");

void brRes00234710(const void* data, uint32_t size) {
  BrResWork* w = bound(82);
  if (!w) return;
  if (w->contentFlags & kBrResGrowthMessage) {
    Q_Assert(kSource, 386);
    return;  // Mend: the copy made first is kept (a second would lose it).
  }
  w->growthMessageFile = copy_of(data, size);
  w->contentFlags |= kBrResGrowthMessage;
}
QZ_NATIVE(0x234710, brRes00234710, "vpi");

void br_res_set_icon(int32_t n, const void* image, uint32_t size) {
  BrResWork* w = bound(82);
  if (!w || !index_in(n, 2)) return;  // Mend: only sets 0 and 1 exist.
  w->iconTextures[n] = image ? addr(sServices->tex_set_build(image, size)) : 0;
  w->contentFlags |= kBrResIcons;
}

// Departure: a guest call gives no size; the image is taken to run to the end of guest RAM, so
// that no read leaves guest memory.
void brRes00234690(int32_t n, const void* image) {
  GuestAddress a = 0;
  const bool in_ram = image && qz_h2g_in_guest(image, &a) && a < kGuestRamEnd;
  br_res_set_icon(n, in_ram ? image : nullptr, in_ram ? kGuestRamEnd - a : 0);
}
QZ_NATIVE(0x234690, brRes00234690, "vip");

void brResShutdown() {
  BrResWork* w = bound(82);
  if (!w) return;
  const uint32_t c = w->contentFlags;
  if (c & kBrResBaseSet0) destroy_set(&w->baseTextures[0]);
  if (c & kBrResBaseSet1) destroy_set(&w->baseTextures[1]);
  if (c & kBrResLevelBuilt)
    for (GuestAddress& m : w->messageFiles) free_block(&m);
  if (c & kBrResIcons)
    for (GuestAddress& s : w->iconTextures) destroy_set(&s);
  if (c & kBrResGrowthMessage) free_block(&w->growthMessageFile);
  if (c & kBrResLvhBuilt) {
    if (!(w->contentFlags & kBrResLvhBuilt)) Q_Assert(kSource, 165);
    for (GuestAddress& s : w->lvhTextures) destroy_set(&s);
    for (GuestAddress& r : w->lvhRasters) {
      if (r) sServices->raster_destroy(qz_g2h(r));
      r = 0;
    }
    w->contentFlags &= ~kBrResLvhBuilt;
  }
  sWork = 0;
}
