// Card textures: reference-counted suit, Semblan and blank card rasters loaded through file
// requests and finished once a frame, and the ten common rasters made from one image archive.
#include "Main/Social/gc_res.h"

#include <cstdio>
#include <cstring>

#include "Kernel/h_cdvd.h"
#include "Kernel/process.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

constexpr const char* kSource = "Main/Social/gc_res";
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
constexpr const char* kBlankPath = "card/misc/w_c00.tmx";

const GcResServices kOwn = {H_Cdvd_Request, H_Cdvd_IsFileLoaded, H_Cdvd_Destroy, bp_tex_create_tmx_raster,
                            qzsg_SgRasterDestroy};
const GcResServices* sServices = &kOwn;

// The guest global word of the binding, in the program's data.
GuestAddress sGcRes = 0;

void check(bool ok, int line) {
  if (!ok) Q_Assert(kSource, line);
}

GcResWork* bound() {
  check(sGcRes != 0, 0);
  return sGcRes ? qz_guest_ptr<GcResWork>(sGcRes) : nullptr;
}

GuestAddress addr(void* p) { return p ? qz_h2g(p) : 0; }
SgRaster* raster(GuestAddress a) { return a ? qz_guest_ptr<SgRaster>(a) : nullptr; }
void destroy(GuestAddress& a) {
  if (a) sServices->raster_destroy(qz_g2h(a));
  a = 0;
}

const char* suit_word(int32_t suit) {
  static const char* const kWords[4] = {"sord", "coin", "wand", "cup"};
  return suit >= 0 && suit <= 3 ? kWords[suit] : "";
}

void suit_path(char* out, size_t n, int32_t suit, int32_t rank) {
  static const char kLetters[4] = {'p', 'n', 'q', 'k'};
  if (rank >= 11 && rank <= 14)
    std::snprintf(out, n, "card/sarcana/%s_c0%c.tmx", suit_word(suit), kLetters[rank - 11]);
  else  // Choice: ranks outside 11..14 (the game uses 1..10) take the two-digit form.
    std::snprintf(out, n, "card/sarcana/%s_c%02d.tmx", suit_word(suit), rank);
}

// Queues the load of `path` for an entry; false when every slot is taken.
bool queue(GcResWork* w, const char* path, int32_t kind, int32_t index) {
  const int32_t s = func_0021b2d0();
  check(s >= 0, 0);
  if (s < 0) return false;  // Choice: no free slot loads nothing (the callers never need 33).
  GcResSlot& slot = w->slots[s];
  slot.kind = kind;
  slot.index = index;
  slot.request = addr(sServices->request(path, 0));
  slot.state = kGcResLoading;
  slot.flags |= kGcResInUse;
  return true;
}

// Stores a made raster in its entry; a raster that would be made again, or an entry released
// while its file was loading, is reported and the new raster destroyed.
void store(GuestAddress made, uint32_t& flags, GuestAddress& into) {
  const bool taken = (flags & kGcResRasterMade) != 0;
  check(!taken, 0);
  // Choice: an entry released while its load was in flight takes no raster; it is destroyed.
  if (taken || !(flags & kGcResInUse)) {
    destroy(made);
    return;
  }
  into = made;
  flags |= kGcResRasterMade;
}

void finish(GcResWork* w, GcResSlot& slot) {
  auto* request = qz_guest_ptr<HCdvdRequest>(slot.request);
  const GuestAddress made = request->data ? addr(sServices->tmx_raster(qz_g2h(request->data), request->size)) : 0;
  if (slot.kind == kGcResKindSuit && slot.index >= 0 && slot.index < kGcResSuitEntries) {
    GcResSuitEntry& e = w->suits[slot.index];
    store(made, e.flags, e.raster);
  } else if (slot.kind == kGcResKindSemblan && slot.index >= 0 && slot.index < kGcResSemblanEntries) {
    GcResSemblanEntry& e = w->semblans[slot.index];
    store(made, e.flags, e.raster);
  } else if (slot.kind == kGcResKindBlank && slot.index == 1) {
    check(!(w->loaded & kGcResBlankMade), 0);
    if (w->loaded & kGcResBlankMade) {
      GuestAddress extra = made;
      destroy(extra);
    } else {
      w->blank = made;
      w->loaded |= kGcResBlankMade;
    }
  } else {
    GuestAddress extra = made;  // Mend: a slot of no known kind keeps no raster.
    destroy(extra);
  }
  sServices->destroy_request(request);
  slot.flags &= ~kGcResInUse;
  slot.state = kGcResDone;
}

template <class Entry>
void release(GcResWork* w, Entry* e) {
  (void)w;
  if (!e) return check(false, 0);
  check(e->references != 0, 0);
  if (e->references == 0) return;  // Mend: no reference left to drop; the entry stays as it is.
  if (--e->references != 0) return;
  check((e->flags & kGcResRasterMade) != 0, 0);
  destroy(e->raster);
  e->flags &= ~(kGcResInUse | kGcResRasterMade);
}

}  // namespace

void gcResUseServices(const GcResServices* services) { sServices = services ? services : &kOwn; }
GcResWork* gcResWork() { return sGcRes ? qz_guest_ptr<GcResWork>(sGcRes) : nullptr; }

void gcResInit(void* block) {
  check(sGcRes == 0, 0);
  auto* w = static_cast<GcResWork*>(block);
  w->flags = 0;
  w->loaded = 0;
  w->blankReferences = 0;
  for (GcResSuitEntry& e : w->suits) e.flags &= ~kGcResInUse;
  for (GcResSemblanEntry& e : w->semblans) e.flags &= ~kGcResInUse;
  for (GcResSlot& s : w->slots) s.flags &= ~kGcResInUse;
  sGcRes = qz_h2g(w);
}

void gcResUpdate() {
  GcResWork* w = bound();
  if (!w) return;
  for (GcResSlot& slot : w->slots) {
    if (!(slot.flags & kGcResInUse)) continue;
    if (!slot.request) continue;
    HCdvdRequest* r = qz_guest_ptr<HCdvdRequest>(slot.request);
    if (!cdvd::loaded_or_stop(r, sServices->is_loaded(r))) continue;
    finish(w, slot);
  }
}

int32_t gcResHasPendingRequests() {
  GcResWork* w = bound();
  if (!w) return 0;
  for (const GcResSlot& s : w->slots)
    if (s.flags & kGcResInUse) return 1;
  return 0;
}

void gcResRequestSuitCardTexture(int32_t suit, int32_t rank) {
  GcResWork* w = bound();
  if (!w) return;
  if (func_0021ac90(suit, rank)) return func_0021ae30(suit, rank);
  const int32_t i = func_0021af30();
  check(i >= 0, 0);
  if (i < 0) return;  // Choice: a seventeenth distinct suit texture is not loaded.
  GcResSuitEntry& e = w->suits[i];
  e.suit = suit, e.rank = rank, e.raster = 0, e.references = 1;
  e.flags = (e.flags & ~kGcResRasterMade) | kGcResInUse;
  char path[64];
  suit_path(path, sizeof path, suit, rank);
  if (!queue(w, path, kGcResKindSuit, i)) e.flags &= ~kGcResInUse, e.references = 0;
}

void gcResRequestSemblanCardTexture(int32_t id) {
  GcResWork* w = bound();
  if (!w) return;
  if (func_0021afe0(id)) return func_0021b1f0(id);
  const int32_t i = func_0021b150();
  check(i >= 0, 0);
  if (i < 0) return;  // Choice: a seventeenth distinct Semblan texture is not loaded.
  GcResSemblanEntry& e = w->semblans[i];
  e.id = static_cast<int16_t>(id), e.raster = 0, e.references = 1;
  e.flags = (e.flags & ~kGcResRasterMade) | kGcResInUse;
  char path[64];
  std::snprintf(path, sizeof path, "card/semblan/i_prc%03x.tmx", static_cast<uint16_t>(e.id));
  if (!queue(w, path, kGcResKindSemblan, i)) e.flags &= ~kGcResInUse, e.references = 0;
}

void gcResRequestMiscCardTexture() {
  GcResWork* w = bound();
  if (!w) return;
  if (w->flags & kGcResBlankRequested) {
    ++w->blankReferences;
    return;
  }
  w->flags |= kGcResBlankRequested;
  w->blankReferences = 1;
  queue(w, kBlankPath, kGcResKindBlank, 1);
}

void gcResReleaseSuitCardTexture(int32_t suit, int32_t rank) {
  if (GcResWork* w = bound()) release(w, func_0021ad40(suit, rank));
}

void gcResReleaseSemblanCardTexture(int32_t id) {
  if (GcResWork* w = bound()) release(w, func_0021b080(id));
}

void gc_res_make_common_rasters(const void* archive, uint32_t size) {
  GcResWork* w = bound();
  if (!w) return;
  check(!(w->loaded & kGcResPartsMade), 0);
  check(!(w->loaded & kGcResExtrasMade), 0);
  check(!(w->loaded & kGcResBackMade), 0);
  const auto* base = static_cast<const uint8_t*>(archive);
  int16_t count = 0;
  if (size >= 8) std::memcpy(&count, base + 4, 2);
  check(count == kGcResCommonImages, 0);
  // Mend: an archive too short for its ten entries, or with an image that starts past its end,
  // makes nothing (the offsets come from the disc).
  if (size < 8 + 8 * kGcResCommonImages) {
    std::fprintf(stderr, "jqpc: card textures: common image archive of %u bytes has no image table\n", size);
    return;
  }
  uint32_t offsets[kGcResCommonImages];
  for (int i = 0; i < kGcResCommonImages; ++i) {
    std::memcpy(&offsets[i], base + 8 + 8 * i, 4);
    if (offsets[i] >= size) {
      std::fprintf(stderr, "jqpc: card textures: common image %d starts past the archive's end\n", i);
      return;
    }
  }
  GuestAddress made[kGcResCommonImages];
  for (int i = 0; i < kGcResCommonImages; ++i) {
    const uint32_t left = size == kUnbounded ? kUnbounded : size - offsets[i];
    made[i] = addr(sServices->tmx_raster(base + offsets[i], left));
  }
  for (int i = 0; i < kGcResParts; ++i) w->parts[i] = made[i];
  w->back = made[7];
  w->extras[0] = made[8], w->extras[1] = made[9];
  w->loaded |= kGcResBackMade | kGcResPartsMade | kGcResExtrasMade;
}

void func_0021b4a0(const void* archive) { gc_res_make_common_rasters(archive, kUnbounded); }
QZ_NATIVE(0x21B4A0, func_0021b4a0, "vp");

void func_0021a1b0() {
  GcResWork* w = bound();
  if (!w) return;
  if (w->loaded & kGcResBackMade) destroy(w->back);
  if (w->loaded & kGcResBlankMade) destroy(w->blank);
  if (w->loaded & kGcResPartsMade)
    for (GuestAddress& r : w->parts) destroy(r);
  if (w->loaded & kGcResExtrasMade)
    for (GuestAddress& r : w->extras) destroy(r);
  for (GcResSuitEntry& e : w->suits) {
    if (!(e.flags & kGcResInUse)) continue;
    check((e.flags & kGcResRasterMade) != 0, 0);
    destroy(e.raster);
  }
  for (GcResSemblanEntry& e : w->semblans) {
    if (!(e.flags & kGcResInUse)) continue;
    check((e.flags & kGcResRasterMade) != 0, 0);
    destroy(e.raster);
  }
  sGcRes = 0;
}
QZ_NATIVE(0x21A1B0, func_0021a1b0, "v");

// ---- Rasters ----

SgRaster* func_0021a3a0() {
  GcResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kGcResBackMade) != 0, 0);
  return raster(w->back);
}
QZ_NATIVE(0x21A3A0, func_0021a3a0, "p");

SgRaster* func_0021a410() {
  GcResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kGcResBlankMade) != 0, 0);
  return raster(w->blank);
}
QZ_NATIVE(0x21A410, func_0021a410, "p");

SgRaster* func_0021b3a0(int32_t n) {
  GcResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kGcResPartsMade) != 0, 0);
  if (n < 0 || n >= kGcResParts) return nullptr;  // Mend: no raster outside the seven.
  return raster(w->parts[n]);
}
QZ_NATIVE(0x21B3A0, func_0021b3a0, "pi");

SgRaster* func_0021b420(int32_t n) {
  GcResWork* w = bound();
  if (!w) return nullptr;
  check((w->loaded & kGcResExtrasMade) != 0, 0);
  if (n < 0 || n >= kGcResExtras) return nullptr;  // Mend: no raster outside the two.
  return raster(w->extras[n]);
}
QZ_NATIVE(0x21B420, func_0021b420, "pi");

SgRaster* func_0021a480(int32_t suit, int32_t rank) {
  GcResSuitEntry* e = func_0021ad40(suit, rank);
  check(e && (e->flags & kGcResRasterMade), 0);
  return e ? raster(e->raster) : nullptr;
}
QZ_NATIVE(0x21A480, func_0021a480, "pii");

SgRaster* func_0021a590(int32_t id) {
  GcResSemblanEntry* e = func_0021b080(id);
  check(e && (e->flags & kGcResRasterMade), 0);
  return e ? raster(e->raster) : nullptr;
}
QZ_NATIVE(0x21A590, func_0021a590, "pi");

// ---- Table helpers ----

GcResSuitEntry* func_0021ad40(int32_t suit, int32_t rank) {
  GcResWork* w = bound();
  if (!w) return nullptr;
  for (GcResSuitEntry& e : w->suits)
    if ((e.flags & kGcResInUse) && e.suit == suit && e.rank == rank) return &e;
  return nullptr;
}
QZ_NATIVE(0x21AD40, func_0021ad40, "pii");

GcResSemblanEntry* func_0021b080(int32_t id) {
  GcResWork* w = bound();
  if (!w) return nullptr;
  for (GcResSemblanEntry& e : w->semblans)
    if ((e.flags & kGcResInUse) && e.id == static_cast<int16_t>(id)) return &e;
  return nullptr;
}
QZ_NATIVE(0x21B080, func_0021b080, "pi");

int32_t func_0021ac90(int32_t suit, int32_t rank) { return func_0021ad40(suit, rank) ? 1 : 0; }
QZ_NATIVE(0x21AC90, func_0021ac90, "iii");
int32_t func_0021afe0(int32_t id) { return func_0021b080(id) ? 1 : 0; }
QZ_NATIVE(0x21AFE0, func_0021afe0, "ii");

int32_t func_0021af30() {
  GcResWork* w = bound();
  if (!w) return -1;
  for (int i = 0; i < kGcResSuitEntries; ++i)
    if (!(w->suits[i].flags & kGcResInUse)) return i;
  return -1;
}
QZ_NATIVE(0x21AF30, func_0021af30, "i");

int32_t func_0021b150() {
  GcResWork* w = bound();
  if (!w) return -1;
  for (int i = 0; i < kGcResSemblanEntries; ++i)
    if (!(w->semblans[i].flags & kGcResInUse)) return i;
  return -1;
}
QZ_NATIVE(0x21B150, func_0021b150, "i");

void func_0021ae30(int32_t suit, int32_t rank) {
  if (GcResSuitEntry* e = func_0021ad40(suit, rank)) ++e->references;
}
QZ_NATIVE(0x21AE30, func_0021ae30, "vii");
void func_0021b1f0(int32_t id) {
  if (GcResSemblanEntry* e = func_0021b080(id)) ++e->references;
}
QZ_NATIVE(0x21B1F0, func_0021b1f0, "vi");

int32_t func_0021b2d0() {
  GcResWork* w = bound();
  if (!w) return -1;
  for (int i = 0; i < kGcResSlots; ++i)
    if (!(w->slots[i].flags & kGcResInUse)) return i;
  return -1;
}
QZ_NATIVE(0x21B2D0, func_0021b2d0, "i");
