// The drawing driver's image-to-raster functions: format choice, alpha class, the set-image
// conversion into the console layouts (16-bit 5-5-5-1 with red low, 32-bit with alpha 0..128,
// 24-bit, 4- and 8-bit indices, 256-entry palettes with index bits 3 and 4 exchanged) and the
// octree quantisation of true-colour images into palettised rasters.
#include "sg/sg_raster_convert.h"

#include <cstring>

#include "platform/gl/raster_table.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"
#include "sg/sg_quantise.h"

namespace {

// Host bytes of a guest span, or null when the address is 0 or the span leaves guest memory.
uint8_t* span(GuestAddress a, uint64_t bytes) {
  if (!a || uint64_t(a) + bytes > kGuestBlockSize) return nullptr;
  return static_cast<uint8_t*>(qz_g2h(a));
}

// The bytes rows of `row` bytes at `stride` cover over `rows` rows (0 when a stride is negative).
uint64_t rows_bytes(int32_t rows, int32_t stride, uint64_t row) {
  if (rows <= 0) return 0;
  if (stride < 0) return UINT64_MAX / 2;
  return uint64_t(rows - 1) * uint64_t(stride) + row;
}

int32_t largest_pow2_at_most(int32_t v) {
  // Mended: a width or height of 0 (or less) gives 1.
  if (v <= 1) return 1;
  int32_t p = 1;
  while (p <= v / 2 && p < kSgTextureSizeCap) p <<= 1;
  return p;
}

int32_t palette_entries(int32_t depth) { return depth == 4 ? 16 : 256; }

// The image's palette of 16 or 256 entries, or null.
const uint8_t* image_palette(const SgImage* im) {
  return span(im->palette, uint64_t(palette_entries(im->depth)) * 4);
}
// Image pixels (one index a byte at depth 4 and 8, four bytes at 32), or null.
const uint8_t* image_pixels(const SgImage* im) {
  const uint64_t row = uint64_t(im->width) * (im->depth == 32 ? 4 : 1);
  return span(im->pixels, rows_bytes(im->height, im->stride, row));
}

// Source colour of pixel x of a row. Mended: a palette index is masked to the palette's 16 or 256
// entries.
const uint8_t* colour_of(const SgImage* im, const uint8_t* row, const uint8_t* palette, int32_t x) {
  if (im->depth == 32) return row + 4 * x;
  return palette + 4 * (im->depth == 4 ? (row[x] & 0x0F) : row[x]);
}

uint8_t* raster_pixels(const SgRaster* r, uint64_t row) { return span(r->pixels, rows_bytes(r->height, r->stride, row)); }

}  // namespace

int32_t sg_driver_frame_buffer_depth() {
  // The description is never filled in: its depth word stays 0.
  return 0;
}

uint16_t sg_console_pixel16(const uint8_t* c) {
  return uint16_t((c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10 | (c[3] >= 128 ? 0x8000 : 0));
}

uint32_t sg_console_pixel32(const uint8_t* c) {
  // alpha x 128 / 255 rounded down, for every byte value.
  const uint32_t a = uint32_t((uint64_t(c[3]) * 0x808081u) >> 24);
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | a << 24;
}

// ---- Format choice ----

int32_t func_004d1900(const SgImage* im) {
  if (!im) return kSgAlphaOpaque;
  bool marked = false;
  if (im->depth == 32) {
    const uint8_t* px = image_pixels(im);
    if (!px) return kSgAlphaOpaque;
    for (int32_t y = 0; y < im->height; ++y) {
      const uint8_t* row = px + int64_t(y) * im->stride;
      for (int32_t x = 0; x < im->width; ++x) {
        const uint8_t a = row[4 * x + 3];
        if (a == 255) continue;
        if (a >= 16) return kSgAlphaTranslucent;
        marked = true;
      }
    }
  } else if (im->depth == 4 || im->depth == 8) {
    const uint8_t* px = image_pixels(im);
    const uint8_t* pal = image_palette(im);
    if (!px || !pal) return kSgAlphaOpaque;
    for (int32_t y = 0; y < im->height; ++y) {
      const uint8_t* row = px + int64_t(y) * im->stride;
      for (int32_t x = 0; x < im->width; ++x) {
        const uint8_t a = colour_of(im, row, pal, x)[3];
        if (a >= 240) continue;
        if (a >= 16) return kSgAlphaTranslucent;
        marked = true;
      }
    }
  } else {
    return kSgAlphaOpaque;
  }
  return marked ? kSgAlphaCutOut : kSgAlphaOpaque;
}
QZ_NATIVE(0x4D1900, func_004d1900, "ip");

int func_004e98a0(void* record, void* image, int32_t flags) {
  auto* r = static_cast<SgRaster*>(record);
  const auto* im = static_cast<const SgImage*>(image);
  if (!r || !im) return 0;
  const uint32_t f = uint32_t(flags);
  r->width = im->width;
  r->height = im->height;
  r->depth = 0;
  r->type = uint8_t(f & 7);
  r->flags = uint8_t(f & 0xF8);
  switch (r->type) {
    case 0: {
      const uint8_t layout = uint8_t((f >> 8) & kSgFormatLayoutMask);
      r->format = layout ? layout : kSgFormatLayout16;
      break;
    }
    case 1: r->format = 0; break;
    case 2: case 5: r->format = sg_driver_frame_buffer_depth() == 32 ? kSgFormatLayout32 : kSgFormatLayout16; break;
    case 4: {
      const int32_t alpha = func_004d1900(im);
      SgVideoMode mode{};
      qzsg_SgEngineGetVideoModeInfo(&mode, qzsg_SgEngineGetCurrentVideoMode());
      uint8_t format = (mode.depth == 16 && alpha != kSgAlphaTranslucent) ? kSgFormatLayout16 : kSgFormatLayout32;
      if (im->depth == 4) format |= kSgFormatPalette4;
      if (im->depth == 8) format |= kSgFormatPalette8;
      format |= uint8_t((f >> 8) & kSgFormatMipBits);
      r->format = format;
      r->width = largest_pow2_at_most(im->width);
      r->height = largest_pow2_at_most(im->height);
      break;
    }
    default: return 0;
  }
  return 1;
}
QZ_NATIVE(0x4E98A0, func_004e98a0, "ippi");

// ---- Palettes ----

void func_004eac00(SgRaster* r, const uint8_t* s) {
  if (!r || !s) return;
  const uint8_t f = r->format & 0x6F;
  const bool eight = (f & kSgFormatPaletteMask) == kSgFormatPalette8;
  const uint8_t layout = f & kSgFormatLayoutMask;
  if ((f & kSgFormatPaletteMask) != kSgFormatPalette8 && (f & kSgFormatPaletteMask) != kSgFormatPalette4) return;
  if (layout != 0 && layout != kSgFormatLayout16 && layout != kSgFormatLayout32) return;
  const uint32_t n = eight ? 256 : 16;
  const bool wide = layout == kSgFormatLayout32;
  uint8_t* d = span(r->palette, uint64_t(n) * (wide ? 4 : 2));
  if (!d) return;
  for (uint32_t j = 0; j < n; ++j) {
    const uint8_t* c = s + 4 * (eight ? sg_palette_exchange(j) : j);
    if (wide) {
      const uint32_t v = sg_console_pixel32(c);
      std::memcpy(d + 4 * j, &v, 4);
    } else {
      const uint16_t v = sg_console_pixel16(c);
      std::memcpy(d + 2 * j, &v, 2);
    }
  }
}
QZ_NATIVE(0x4EAC00, func_004eac00, "vpp");

// ---- Conversions ----

int32_t func_004eb7e0(SgRaster* r, const SgImage* im) {
  // Mended: the palette size comes from the raster's index bits when its depth field is not 4 or
  // 8 (rasters made from a format choice carry depth 0, which would give a one-colour palette).
  const int32_t depth = r->depth == 4 || r->depth == 8 ? r->depth
                        : (r->format & kSgFormatPaletteMask) == kSgFormatPalette4 ? 4 : 8;
  const int32_t entries = 1 << depth;
  const uint64_t row = depth == 4 ? (uint64_t(im->width) + 1) / 2 : uint64_t(im->width);
  uint8_t* px = raster_pixels(r, row);
  if (!px || !image_pixels(im) || ((im->depth == 4 || im->depth == 8) && !image_palette(im))) return 0;
  auto* q = static_cast<SgQuantiser*>(sg_malloc(sizeof(SgQuantiser), kSgQuantHint));
  if (!q) return 0;
  std::memset(static_cast<void*>(q), 0, sizeof *q);
  if (!qzsg_func_003f24a0(q)) {
    sg_free(q);
    return 0;
  }
  qzsg_func_003f07d0(q, im, 1.0f);
  uint8_t work[256 * 4] = {};  // entries the quantiser leaves are black with alpha 0
  qzsg_func_003f17e0(work, entries, q);
  qzsg_func_003f1ce0(px, r->stride, depth, depth == 4 ? 1 : 0, q, im);
  func_004eac00(r, work);
  qzsg_func_003f26c0(q);
  sg_free(q);
  return 1;
}
QZ_NATIVE(0x4EB7E0, func_004eb7e0, "ipp");

int32_t func_004eb8c0(SgRaster* r, const SgImage* im) {
  const uint8_t kind = r->format & kSgFormatPaletteMask;
  if (kind == kSgFormatPalette8) {
    if (im->depth == 32) return func_004eb7e0(r, im);
    if (im->depth != 8 && im->depth != 4) return 0;
    const uint8_t* src = image_pixels(im);
    const uint8_t* pal = image_palette(im);
    uint8_t* px = raster_pixels(r, uint64_t(im->width));
    if (!src || !pal || !px) return 0;
    // Mended: a 4-bit image brings 16 palette entries; the other 240 are written as zeroes
    // rather than read from past its palette.
    uint8_t entries[256 * 4] = {};
    std::memcpy(entries, pal, size_t(palette_entries(im->depth)) * 4);
    func_004eac00(r, entries);
    for (int32_t y = 0; y < im->height; ++y)
      std::memcpy(px + int64_t(y) * r->stride, src + int64_t(y) * im->stride, size_t(im->width));
    return 1;
  }
  if (kind == kSgFormatPalette4) {
    if (im->depth == 8 || im->depth == 32) return func_004eb7e0(r, im);
    if (im->depth != 4) return 0;
    const uint8_t* src = image_pixels(im);
    const uint8_t* pal = image_palette(im);
    const int32_t odd = r->offsetX & 1;
    uint8_t* px = raster_pixels(r, (uint64_t(im->width) + uint64_t(odd) + 1) / 2);
    if (!src || !pal || !px) return 0;
    func_004eac00(r, pal);
    for (int32_t y = 0; y < im->height; ++y) {
      const uint8_t* s = src + int64_t(y) * im->stride;
      uint8_t* d = px + int64_t(y) * r->stride;
      for (int32_t x = 0; x < im->width; ++x) {
        const uint8_t v = s[x] & 0x0F;
        if ((x + r->offsetX) & 1) {
          *d = uint8_t((*d & 0x0F) | v << 4);
          ++d;
        } else {
          *d = uint8_t((*d & 0xF0) | v);
        }
      }
    }
    return 1;
  }
  return 0;
}
QZ_NATIVE(0x4EB8C0, func_004eb8c0, "ipp");

int32_t func_004ebb40(SgRaster* r, const SgImage* im) {
  if (im->depth != 4 && im->depth != 8 && im->depth != 32) return 0;
  const uint8_t layout = r->format & kSgFormatLayoutMask;
  uint64_t bpp;
  switch (layout) {
    case 0: case kSgFormatLayout16: bpp = 2; break;
    case kSgFormatLayout32: bpp = 4; break;
    case kSgFormatLayout24: bpp = 3; break;
    default: return 0;
  }
  const uint8_t* src = image_pixels(im);
  const uint8_t* pal = im->depth == 32 ? nullptr : image_palette(im);
  uint8_t* px = raster_pixels(r, uint64_t(r->width) * bpp);
  if (!src || !px || (im->depth != 32 && !pal)) return 0;
  for (int32_t y = 0; y < r->height; ++y) {
    const uint8_t* s = src + int64_t(y) * im->stride;
    uint8_t* d = px + int64_t(y) * r->stride;
    for (int32_t x = 0; x < r->width; ++x) {
      const uint8_t* c = colour_of(im, s, pal, x);
      if (bpp == 2) {
        const uint16_t v = sg_console_pixel16(c);
        std::memcpy(d + 2 * x, &v, 2);
      } else if (bpp == 4) {
        const uint32_t v = sg_console_pixel32(c);
        std::memcpy(d + 4 * x, &v, 4);
      } else {
        std::memcpy(d + 3 * x, c, 3);
      }
    }
  }
  return 1;
}
QZ_NATIVE(0x4EBB40, func_004ebb40, "ipp");

int func_004ebfb0(void* raster, void* image, int32_t) {
  auto* r = static_cast<SgRaster*>(raster);
  const auto* im = static_cast<const SgImage*>(image);
  if (!r || !im) return 0;
  // Mended: an image of another size than the raster is refused (the rows would be walked by the
  // raster's size over the image's).
  if (im->width != r->width || im->height != r->height) return 0;
  bool lockedPixels = false, lockedPalette = false;
  if (!(r->privateFlags & kSgRasterPixelsLockedWrite)) {
    if (!qzsg_SgRasterLock(r, 0, 1)) return 0;
    lockedPixels = true;
  }
  if ((r->format & kSgFormatPaletteMask) && !(r->privateFlags & kSgRasterPaletteLockedWrite)) {
    if (!qzsg_SgRasterLockPalette(r, 1)) {
      if (lockedPixels) qzsg_SgRasterUnlock(r);
      return 0;
    }
    lockedPalette = true;
  }
  const uint8_t kind = r->format & kSgFormatPaletteMask;
  const int32_t ok = kind == kSgFormatPalette8 || kind == kSgFormatPalette4 ? func_004eb8c0(r, im) : func_004ebb40(r, im);
  // Linux adaptation: the GL device is told that these pixels are in the console layouts, so
  // that its upload reads them as such (before the unlock below uploads them).
  if (ok) qzgl_raster_mark_console_layout(r, 1);
  if (lockedPalette) qzsg_SgRasterUnlockPalette(r);
  if (lockedPixels) qzsg_SgRasterUnlock(r);
  return ok;
}
QZ_NATIVE(0x4EBFB0, func_004ebfb0, "ippi");
