// Rasters: records from the raster free list handed to the device's standard functions, the
// render-context stack over the placeholder raster, sub-rasters, and rasters read from image files.
#include "sg/sg_raster.h"

#include <cstring>

#include "sg/sg_base.h"
#include "sg/sg_camera.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_resources.h"

namespace {

// Together with g below this converts between the 32-bit guest addresses kept in records and host
// pointers. Zero and null map to each other, so an empty field needs no separate test.
SgRaster* at(GuestAddress a) { return a ? qz_guest_ptr<SgRaster>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }
SgPluginRegistry* registry() { return qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry); }
// Null while the module's freeList word is 0, which is how qzsg__sgRasterClose leaves it.
SgFreeList* free_list() {
  const GuestAddress list = sg_raster_globals()->freeList;
  return list ? qz_guest_ptr<SgFreeList>(list) : nullptr;
}
// The device calls in this file go through here as (slot number, out, inOut, number). Callers that
// look at the result take 0 as a refusal.
int32_t slot(uint32_t n, void* out, void* inOut, int32_t number) { return sg_standard_function(n, out, inOut, number); }

void no_context() { sg_error(kSgCorePlugin, kSgErrNoContext); }

// Fills a raster from an image through the device and carries the image's gamma flag over.
bool fill_from_image(SgRaster* r, SgImage* im) {
  // The gamma flag is carried over after the device has accepted the image, so a refused fill
  // leaves the raster's private flags as this function found them.
  if (!slot(kSgStdRasterFromImage, r, im, 0)) return false;
  if (im->flags & kSgImageFlagGamma) r->privateFlags |= kSgRasterGammaCorrected;
  return true;
}

}  // namespace

// The address is worked out afresh from the offset word on each call, so it means nothing until
// qzsg__sgRasterOpen has written that word.
SgRasterGlobals* sg_raster_globals() {
  return qz_guest_ptr<SgRasterGlobals>(kSgEngineGlobals + qz_guest_read32(kSgRasterOffsetWord));
}

// ---- Records ----

void* qzsg_SgRasterCreate(int32_t width, int32_t height, int32_t depth, int32_t flags) {
  // The record comes first, then the device's storage, then the plug-in data. A failure at the
  // device step therefore has just the record to give back.
  auto* r = static_cast<SgRaster*>(sg_free_list_entry_alloc(free_list(), kSgRasterHint));
  if (!r) return nullptr;
  r->privateFlags = 0;
  // Mended: the create sets the no-storage flag from create flag 0x80, which sub-rasters and the
  // device's storage rule read; nothing else sets it.
  r->flags = (flags & kSgRasterCreateNoStorage) ? kSgRasterNoStorage : 0;
  r->width = width;
  r->height = height;
  r->depth = depth;
  r->offsetX = r->offsetY = 0;
  // A new raster is its own owner; qzsg_SgRasterSubRaster later replaces this with the owner of
  // the shared pixels.
  r->parent = g(r);
  r->pixels = r->palette = 0;
  // The device gets the whole flags word, while the record keeps just the no-storage bit. Stride,
  // type and format are not written here; they are the device's to fill in.
  if (!slot(kSgStdRasterCreate, nullptr, r, flags)) {
    sg_free_list_entry_free(free_list(), r);
    return nullptr;
  }
  // Plug-in set-up runs last, on a raster the device has accepted, so the failure path above has
  // no plug-in data to take down.
  qzsg__sgPluginRegistryInitObject(registry(), r);
  return r;
}

int qzsg_SgRasterDestroy(void* raster) {
  // Plug-in data is taken down before the device call, while the raster still has its device side:
  // the reverse of the order in qzsg_SgRasterCreate.
  qzsg__sgPluginRegistryDeInitObject(registry(), raster);
  // Mended: a raster the device refuses to destroy (a frame raster) stays alive: its plug-in data
  // is set up again and its record is not given back, where the next create would take it while
  // the device still holds it.
  if (!slot(kSgStdRasterDestroy, nullptr, raster, 0)) {
    qzsg__sgPluginRegistryInitObject(registry(), raster);
    return 0;
  }
  sg_free_list_entry_free(free_list(), raster);
  return 1;
}

// ---- Pixels, palettes, levels ----

void* qzsg_SgRasterLock(SgRaster* r, uint32_t level, int32_t mode) {
  GuestAddress pixels = 0;
  // The mode goes in the low byte and the mip level in the next: level 2 with mode 1 sends 1 + 256
  // * 2 = 513. The level is cut to 8 bits but the mode is not, so a mode above 255 would change
  // the level.
  if (!slot(kSgStdRasterLock, &pixels, r, mode + 256 * static_cast<int32_t>(level & 0xFF))) return nullptr;
  // The device answers with a guest address. Null therefore means either a refusal or an address
  // of 0.
  return pixels ? qz_g2h(pixels) : nullptr;
}

SgRaster* qzsg_SgRasterUnlock(SgRaster* r) {
  slot(kSgStdRasterUnlock, nullptr, r, 0);
  return r;
}

void* qzsg_SgRasterLockPalette(SgRaster* r, int32_t mode) {
  GuestAddress palette = 0;
  if (!slot(kSgStdPaletteLock, &palette, r, mode)) return nullptr;
  return palette ? qz_g2h(palette) : nullptr;
}

SgRaster* qzsg_SgRasterUnlockPalette(SgRaster* r) {
  slot(kSgStdPaletteUnlock, nullptr, r, 0);
  // Clears both palette lock bits (0x08 and 0x10) whatever the device answered, and keeps the
  // rest: 0x19 becomes 0x01, the gamma flag. func_004ebfb0 tests bit 0x10 to decide whether it
  // must lock the palette itself.
  r->privateFlags &= static_cast<uint8_t>(~kSgRasterPaletteLocked);
  return r;
}

int32_t qzsg_SgRasterGetNumLevels(SgRaster* r) {
  // Without the mip bit the answer is 1 and the device is not asked. With it, -1 reports that the
  // device could not count the levels.
  if (!(r->format & kSgRasterFormatMipmapped)) return 1;
  int32_t count = 0;
  return slot(kSgStdMipLevels, &count, r, 0) ? count : -1;
}

SgRaster* qzsg_SgRasterSubRaster(SgRaster* sub, SgRaster* parent, const SgRect* rect) {
  // The target must have been created with kSgRasterCreateNoStorage, since it is about to share
  // another raster's pixels.
  if (!(sub->flags & kSgRasterNoStorage)) return nullptr;
  sub->width = rect->w;
  sub->height = rect->h;
  // Offsets add up through nested sub-rasters: a parent at x 16 and a rect at x 8 give 24,
  // measured from the raster that owns the pixels. The rect is not clipped to the parent here.
  sub->offsetX = static_cast<int16_t>(parent->offsetX + rect->x);
  sub->offsetY = static_cast<int16_t>(parent->offsetY + rect->y);
  // Size and offsets are already written when the device is asked, so they stay changed if it
  // refuses; the parent link does not.
  if (!slot(kSgStdSubRaster, sub, parent, 0)) return nullptr;
  // Links to the parent's own parent, so a sub-raster of a sub-raster still points straight at the
  // owner of the pixels.
  sub->parent = parent->parent;
  return sub;
}

SgRaster* qzsg_SgRasterGetOffset(SgRaster* r, int16_t* x, int16_t* y) {
  *x = r->offsetX;
  *y = r->offsetY;
  return r;
}

// ---- The render-context stack ----

SgRaster* qzsg_SgRasterPushContext(SgRaster* r) {
  SgRasterGlobals* m = sg_raster_globals();
  // Mended: a tenth push would write past the stack (over its index); it is refused.
  if (m->stackIndex < 0 || m->stackIndex >= static_cast<int32_t>(kSgRasterContextDepth) - 1) {
    no_context();
    return nullptr;
  }
  // The device switches first, and a refusal leaves the stack as it was.
  if (!slot(kSgStdSetContext, nullptr, r, 0)) return nullptr;
  // The index moves before the store, so the first push fills entry 1 and entry 0 keeps the
  // placeholder.
  m->contextStack[++m->stackIndex] = g(r);
  return r;
}

SgRaster* qzsg_SgRasterPopContext() {
  SgRasterGlobals* m = sg_raster_globals();
  // Mended: a pop with nothing pushed would read the entry below the placeholder; it is refused.
  if (m->stackIndex <= 0 || m->stackIndex >= static_cast<int32_t>(kSgRasterContextDepth)) {
    no_context();
    return nullptr;
  }
  SgRaster* top = at(m->contextStack[m->stackIndex]);
  // The entry is dropped before the device is asked. A null from the switch below therefore still
  // means that the stack is one shorter.
  --m->stackIndex;
  // Popping the last pushed raster makes the placeholder the device's context again.
  if (!slot(kSgStdSetContext, nullptr, at(m->contextStack[m->stackIndex]), 0)) return nullptr;
  return top;
}

SgRaster* qzsg_SgRasterGetCurrentContext() {
  SgRasterGlobals* m = sg_raster_globals();
  // With nothing pushed this is the placeholder, not null.
  return at(m->contextStack[m->stackIndex]);
}

int qzsg_SgRasterClear(uint32_t pixel) {
  // Index 0 means that just the placeholder is current, and it has no storage to clear.
  if (sg_raster_globals()->stackIndex == 0) {
    no_context();
    return 0;
  }
  slot(kSgStdClear, nullptr, nullptr, static_cast<int32_t>(pixel));
  return 1;
}

int qzsg_SgRasterClearRect(SgRect* rect, uint32_t pixel) {
  // Neither the context stack nor the device's answer is looked at here; the result is 1 in all
  // cases.
  slot(kSgStdClearRect, nullptr, rect, static_cast<int32_t>(pixel));
  return 1;
}

SgRaster* qzsg_SgRasterRender(SgRaster* r, int32_t x, int32_t y) {
  // The position travels as two ints in a local array, so the pointer is good just for the length
  // of the call. The two functions below pass their target the same way, as a point or as the
  // caller's rect.
  int32_t point[2] = {x, y};
  slot(kSgStdRasterRender, r, point, 0);
  return r;
}

SgRaster* qzsg_SgRasterRenderFast(SgRaster* r, int32_t x, int32_t y) {
  int32_t point[2] = {x, y};
  slot(kSgStdRasterRenderFast, r, point, 0);
  return r;
}

SgRaster* qzsg_SgRasterRenderScaled(SgRaster* r, SgRect* rect) {
  slot(kSgStdRasterRenderScaled, r, rect, 0);
  return r;
}

void* qzsg_SgRasterShowRaster(void* raster, void* device, uint32_t flags) {
  // The purge comes before the show and happens even when the device then refuses it.
  qzsg__sgResourcesPurge();
  return slot(kSgStdRasterShow, raster, device, static_cast<int32_t>(flags)) ? raster : nullptr;
}

// ---- Images and rasters ----

SgImage* qzsg_SgImageSetFromRaster(SgImage* im, SgRaster* r) {
  if (!slot(kSgStdImageFromRaster, im, r, 0)) return nullptr;
  // The flag is set but not cleared: an image that already carried it keeps it when the raster has
  // none.
  if (r->privateFlags & kSgRasterGammaCorrected) im->flags |= kSgImageFlagGamma;
  return im;
}

void* qzsg_SgRasterSetFromImage(void* raster, void* image) {
  return fill_from_image(static_cast<SgRaster*>(raster), static_cast<SgImage*>(image)) ? raster : nullptr;
}

SgImage* qzsg_SgImageFindRasterFormat(SgImage* im, int32_t type, int32_t* width, int32_t* height, int32_t* depth,
                                      int32_t* format) {
  SgRaster record;
  // The device fills a temporary record, so no free-list entry is used. Zeroing it makes fields
  // the device leaves alone come back as 0.
  std::memset(&record, 0, sizeof record);
  // On a refusal the four outputs are left untouched. On success the format output packs type and
  // format byte as create flags do: type 4 with format 5 gives 4 + 256 * 5 = 1284.
  if (!slot(kSgStdFindRasterFormat, &record, im, type)) return nullptr;
  *width = record.width;
  *height = record.height;
  *depth = record.depth;
  *format = record.type + 256 * record.format;
  return im;
}

SgRaster* qzsg_SgRasterRead(const char* name) {
  auto* im = static_cast<SgImage*>(qzsg_SgImageRead(name));
  if (!im) return nullptr;
  int32_t w = 0, h = 0, depth = 0, flags = 0;
  if (!qzsg_SgImageFindRasterFormat(im, 0, &w, &h, &depth, &flags)) w = h = depth = flags = 0;
  // For type 0 func_004e98a0 returns the image's own size, so resampling is for a device that
  // picks another one.
  if (w != im->width || h != im->height) {
    SgImage* resampled = qzsg_SgImageCreateResample(im, w, h);
    // The source image is released before the result is tested, which covers both outcomes.
    qzsg_SgImageDestroy(im);
    if (!resampled) return nullptr;
    im = resampled;
  }
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(w, h, depth, flags));
  // The fill's result is not passed on: a non-null return says that the raster exists, not that
  // the image reached it.
  if (r) fill_from_image(r, im);
  qzsg_SgImageDestroy(im);
  return r;
}

SgRaster* qzsg_SgRasterReadMaskedRaster(const char* name, const char* mask) {
  auto* im = static_cast<SgImage*>(qzsg_SgImageReadMaskedImage(name, mask));
  if (!im) return nullptr;
  // Takes the image's size as it is, with depth and flags 0; there is no format lookup or
  // resampling as in qzsg_SgRasterRead.
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(im->width, im->height, 0, 0));
  if (r) fill_from_image(r, im);
  qzsg_SgImageDestroy(im);
  return r;
}

// ---- Module and plug-ins ----

void* qzsg__sgRasterOpen(void* instance, int32_t offset, int32_t) {
  // This must come first, because sg_raster_globals finds the module's data through this word.
  qz_guest_write32(kSgRasterOffsetWord, static_cast<uint32_t>(offset));
  SgRasterGlobals* m = sg_raster_globals();
  // The placeholder is an all-zero raster without storage. Sitting in entry 0, it gives the last
  // pop something to return to.
  std::memset(&m->placeholder, 0, sizeof m->placeholder);
  m->placeholder.flags = kSgRasterNoStorage;
  m->stackIndex = 0;
  m->contextStack[0] = g(&m->placeholder);
  // The record size is read from the registry at this moment, so plug-in data has to be registered
  // before the open to be counted in it.
  m->freeList = g(qzsg_SgFreeListCreateAndPreallocateSpace(
      static_cast<int32_t>(registry()->sizeOfStruct), static_cast<int32_t>(qz_guest_read32(kSgRasterBlockSize)), 4,
      static_cast<int32_t>(qz_guest_read32(kSgRasterBlocksAtOnce)), qz_g2h(kSgRasterFreeListRecord), kSgRasterListHint));
  if (!m->freeList) return nullptr;
  // Counted after the free list exists, so a failed open leaves the count alone.
  qz_guest_write32(kSgRasterOpenCount, qz_guest_read32(kSgRasterOpenCount) + 1);
  return instance;
}

void* qzsg__sgRasterClose(void* instance, int32_t, int32_t) {
  SgRasterGlobals* m = sg_raster_globals();
  if (SgFreeList* list = free_list()) qzsg_SgFreeListDestroy(list);
  // Zeroing the word makes free_list() return null, so the destroyed list is not reached again.
  m->freeList = 0;
  qz_guest_write32(kSgRasterOpenCount, qz_guest_read32(kSgRasterOpenCount) - 1);
  return instance;
}

void qzsg_SgRasterSetFreeListCreateParams(int32_t blockSize, int32_t blocks) {
  // Both words are read when qzsg__sgRasterOpen creates the list; changing them later does not
  // affect a list already made.
  qz_guest_write32(kSgRasterBlockSize, static_cast<uint32_t>(blockSize));
  qz_guest_write32(kSgRasterBlocksAtOnce, static_cast<uint32_t>(blocks));
}
int32_t qzsg_SgRasterRegisterPlugin(int32_t size, uint32_t id, GuestAddress ctor, GuestAddress dtor, GuestAddress copy) {
  return qzsg__sgPluginRegistryAddPlugin(registry(), size, id, ctor, dtor, copy);
}
int32_t qzsg_SgRasterGetPluginOffset(uint32_t id) { return qzsg__sgPluginRegistryGetPluginOffset(registry(), id); }
// No check is made; the answer is constant.
int qzsg_SgRasterValidatePlugins() { return 1; }
