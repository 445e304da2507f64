// TMX images to engine rasters: the raster made with the image's size and depth, its level 0 and
// palette filled with the image's bytes.
#include "Presentation/uttmx.h"

#include <algorithm>
#include <cstring>

#include "Kernel/process.h"
#include "Kernel/tmx_image.h"
#include "Presentation/presentation.h"
#include "platform/gl/raster_table.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr const char* kSource = "src/Presentation/uttmx";
constexpr uint32_t kHeaderBytes = 64;

void* own_create(int32_t w, int32_t h, int32_t d, int32_t f) { return qzsg_SgRasterCreate(w, h, d, f); }
void* own_lock(void* r, uint32_t level, int32_t mode) { return qzsg_SgRasterLock(static_cast<SgRaster*>(r), level, mode); }
void* own_unlock(void* r) { return qzsg_SgRasterUnlock(static_cast<SgRaster*>(r)); }
void* own_lock_palette(void* r, int32_t mode) { return qzsg_SgRasterLockPalette(static_cast<SgRaster*>(r), mode); }
void* own_unlock_palette(void* r) { return qzsg_SgRasterUnlockPalette(static_cast<SgRaster*>(r)); }
int own_destroy(void* r) { return qzsg_SgRasterDestroy(r); }

const UttmxEngine kOwn = {own_create, own_lock, own_unlock, own_lock_palette, own_unlock_palette, own_destroy};
const UttmxEngine* sEngine = &kOwn;

// Copies `count` bytes (rounded down to 16) from `offset` of the image, never past `available`.
void copy_out(void* destination, const uint8_t* image, uint32_t available, uint64_t offset, uint64_t count) {
  if (offset >= available) return;
  count = std::min<uint64_t>(count, available - offset);  // Mend: the image's end bounds every copy.
  func_0010e630(destination, image + offset, static_cast<uint32_t>(count));
}

}  // namespace

UttmxRasterFormat uttmxRasterFormat(uint8_t pixel_format) {
  switch (pixel_format) {
    case 0: return {32, 0x504};
    case 1: return {24, 0x504};
    case 2: case 10: return {16, 0x504};
    case 19: case 27: return {8, 0x2504};
    case 20: case 36: case 44: return {4, 0x4504};
    default: return {0, 0x504};
  }
}

uint32_t uttmxPaletteEntryBits(uint8_t palette_format) {
  if (palette_format == 0) return 32;
  if (palette_format == 2 || palette_format == 10) return 16;
  return 0;
}

namespace {
GuestAddress sSpanBegin = 0;
uint32_t sSpanSize = 0;
}  // namespace

void uttmxSetReadSpan(GuestAddress begin, uint32_t size) {
  sSpanBegin = begin;
  sSpanSize = size;
}

uint32_t uttmxReadableBytes(GuestAddress address) {
  if (address == 0) return 0;
  uint32_t readable = 0;
  if (address < kGuestRamEnd) readable = kGuestRamEnd - address;
  else if (address < kGuestBlockSize) readable = kGuestBlockSize - address;
  // Mend: an image inside a file (an effect file's texture) was read past the file's end, and one
  // whose offset led outside the file was read from whatever memory lay there: while a file's
  // kinds are made, their textures are read from that file only.
  if (sSpanSize != 0)
    readable = address >= sSpanBegin && address - sSpanBegin < sSpanSize
                   ? std::min(readable, sSpanSize - (address - sSpanBegin))
                   : 0;
  return readable;
}

void uttmxUseEngine(const UttmxEngine* engine) { sEngine = engine ? engine : &kOwn; }

GuestAddress uttmxCreateRasterFromTmxBounded(GuestAddress tmx, uint32_t available) {
  // Mend: an image too short for its header, or refused by its identification, makes no raster
  // (the checks only asserted and the code went on reading whatever the bytes said).
  if (tmx == 0 || available < kHeaderBytes) {
    Q_Assert(kSource, __LINE__);
    return 0;
  }
  const auto* image = static_cast<const uint8_t*>(qz_g2h(tmx));
  TmxHeader h;
  std::memcpy(&h, image, sizeof h);
  if (h.id != 2 || h.zero != 0) {
    Q_Assert(kSource, __LINE__);
    return 0;
  }
  if (std::memcmp(h.magic, "TMX0", 4) != 0) {
    Q_Assert(kSource, __LINE__);
    return 0;
  }
  const UttmxRasterFormat fmt = uttmxRasterFormat(h.pixelFormat);
  void* raster = sEngine->raster_create(h.width, h.height, fmt.depth, fmt.flags);
  if (!raster) {
    Q_Assert(kSource, __LINE__);
    return 0;  // No raster to fill: the caller's slot stays empty.
  }
  void* pixels = sEngine->lock(raster, 0, 1);
  if (!pixels) {
    // A raster without writable pixels would show garbage: it is given back and none is made.
    Q_Assert(kSource, __LINE__);
    sEngine->destroy(raster);
    return 0;
  }
  // The console's shifts take the low five bits of the amount; its products are 32-bit.
  const uint32_t shift = static_cast<uint32_t>(fmt.depth) & 31;
  const uint32_t palette_span = (uttmxPaletteEntryBits(h.paletteFormat) * (uint32_t{h.paletteCount} << shift)) / 8;
  const uint64_t pixel_offset = uint64_t{kHeaderBytes} + palette_span;
  const uint64_t w = h.width, ht = h.height;
  uint64_t length = 0;
  switch (fmt.depth) {
    case 4: length = (w / 2) * ht; break;
    case 8: length = w * ht; break;
    case 16: length = w * ht * 2; break;
    case 24: case 32: length = w * ht * 4; break;
    default: break;
  }
  copy_out(pixels, image, available, pixel_offset, length);
  // Linux adaptation: the GL device is told that these pixels are in the console layouts (32-bit
  // alpha 0..128), so that the upload at the unlock reads them as such.
  qzgl_raster_mark_console_layout(raster, 1);
  sEngine->unlock(raster);
  if (h.paletteCount != 0) {
    if (void* palette = sEngine->lock_palette(raster, 1)) {
      copy_out(palette, image, available, kHeaderBytes, uint64_t{4} << shift);
      sEngine->unlock_palette(raster);
    } else {
      Q_Assert(kSource, __LINE__);  // A raster without a palette (direct colour): none is written.
    }
  }
  return qz_h2g(raster);
}

GuestAddress uttmxCreateRasterFromTmx(GuestAddress tmx) {
  return uttmxCreateRasterFromTmxBounded(tmx, uttmxReadableBytes(tmx));
}
