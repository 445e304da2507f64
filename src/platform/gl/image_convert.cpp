// Conversions between CPU images and rasters, and the small entries of the console driver.
// Images hold RGBA with alpha 0..255 (indices one a byte); rasters keep their console formats,
// so palettes convert alpha to the console's 0..128 and 8-bit palettes keep the console order
// (index bits 3 and 4 swapped).
#include "platform/gl/image_convert.h"

#include <algorithm>
#include <cstring>

#include "platform/gl/raster_table.h"
#include "platform/gl/renderer_services.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"

namespace {

// Copies pixels and palettes between engine images and rasters, packs single colours, and sets
// per-texture and driver values. The copies lock the raster's pixels, limit themselves to the area
// both sides share, convert, unlock, and for palette formats then lock and convert the palette
// separately. Exchanging index bits 3 and 4 is its own inverse, so both directions use the same
// palette reordering: entry 8 sits at 16 and entry 16 at 8. Setters flush pending 2D work before
// changing a raster's record.
uint32_t swap34(uint32_t i) { return (i & ~0x18u) | ((i & 8) << 1) | ((i & 0x10) >> 1); }
// True when the format nibble in bits 8 to 11 is 0 or 1.
bool sixteen_bit(uint32_t flags) { return (flags & 0xE00) == 0; }

// Guest bytes of an address, or null when it is 0 or the span leaves guest memory.
uint8_t* guest_span(GuestAddress a, uint64_t bytes) {
  // Added in 64 bits, so an address near the top can't wrap round and pass.
  if (!a || uint64_t(a) + bytes > kGuestBlockSize) return nullptr;
  return static_cast<uint8_t*>(qz_g2h(a));
}

// Callers pass 2 to read and 1 to write, and release the pixels with func_004dece0 on each path
// that follows a successful lock.
uint8_t* lock_pixels(SgRaster* r, int32_t flags) {
  GuestAddress px = 0;
  if (!func_004de0a0(&px, r, flags) || !px) return nullptr;
  return static_cast<uint8_t*>(qz_g2h(px));
}
uint8_t* lock_palette(SgRaster* r, uint32_t entries) {
  GuestAddress pal = 0;
  if (!func_004def10(&pal, r, 0)) return nullptr;
  return guest_span(pal, entries * 4);
}

// 0 stands for a raster without a palette, so callers can use the result as a condition.
uint32_t palette_code(const SgRaster* r) {
  const uint32_t code = qzgl_raster_format_code(r->format);
  return code == kQzglFormatPal8 || code == kQzglFormatPal4 ? code : 0;
}

// The rows both sides hold: the smaller size on each axis. Mended: false when the image's rows would
// leave guest memory or the raster's rows its pixel block (the image's fields and the raster's
// stride are the game's to change).
bool copy_area(const SgImage* im, const SgRaster* r, int32_t* w, int32_t* h) {
  *w = std::max(0, std::min(im->width, r->width));
  *h = std::max(0, std::min(im->height, r->height));
  // An empty area fits: the copy loops simply don't run.
  if (*h == 0 || *w == 0) return true;
  if (im->stride < 0 || r->stride < 0) return false;
  const uint64_t image_row = uint64_t(*w) * (im->depth == 32 ? 4 : 1);
  // The last row counts with its used bytes alone, so padding after it needn't exist. For 16 rows
  // of 10 pixels at 32 bits and stride 64 the span is 15 * 64 + 40 = 1000 bytes.
  if (!guest_span(im->pixels, uint64_t(*h - 1) * uint64_t(im->stride) + image_row)) return false;
  const QzglRasterRecord* rec = qzgl_raster_find(r);
  const uint64_t raster_row = qzgl_raster_row_bytes(qzgl_raster_format_code(r->format), *w);
  // The raster side is measured against the size of its registered block; a raster without a
  // record doesn't fit.
  return rec && uint64_t(*h - 1) * uint64_t(r->stride) + raster_row <= rec->block_bytes;
}

}  // namespace

int func_004e96c0(void* out_pixel, void* colour, int32_t flags) {
  const auto* c = static_cast<const uint8_t*>(colour);
  uint32_t pixel;
  const uint32_t p = (uint32_t(flags) >> 8) & 0xF;
  // Mended: the device's rasters hold the host layouts its upload reads (32-bit alpha 0..255,
  // 16-bit red in bits 10-14), so the pixel is packed that way, not the console's way.
  if (p == 5) {
    pixel = c[0] | c[1] << 8 | c[2] << 16 | uint32_t(c[3]) << 24;
  } else if (p == 6) {
    pixel = c[0] | c[1] << 8 | c[2] << 16 | 0xFFu << 24;
  } else if (sixteen_bit(uint32_t(flags))) {
    // Blue lands in the low five bits, then green, red and one alpha bit. Red 255, green 128, blue
    // 0, alpha 255 packs to 0x8000 + 0x7C00 + 0x200 = 0xFE00.
    pixel = (c[2] >> 3) | (c[1] >> 3) << 5 | (c[0] >> 3) << 10 | (c[3] >= 128 ? 0x8000u : 0);
  } else {
    return 0;
  }
  // Four bytes are written for 16-bit formats too, so the caller needs room for a full word.
  memcpy(out_pixel, &pixel, 4);
  return 1;
}
QZ_NATIVE(0x4e96c0, func_004e96c0, "ippi");

int func_004e97c0(void* out_colour, void* pixel, int32_t flags) {
  uint32_t n;
  memcpy(&n, pixel, 4);
  auto* c = static_cast<uint8_t*>(out_colour);
  const uint32_t p = (uint32_t(flags) >> 8) & 0xF;
  // Mended: the inverse of the colour-to-pixel packing above, the host layouts of the device.
  if (p == 5 || p == 6) {
    c[0] = uint8_t(n), c[1] = uint8_t(n >> 8), c[2] = uint8_t(n >> 16);
    c[3] = p == 6 ? 255 : uint8_t(n >> 24);
  } else if (sixteen_bit(uint32_t(flags))) {
    // The low three bits of each channel come back as 0: 0xFE00 unpacks to red 248, green 128,
    // blue 0.
    c[0] = uint8_t((n >> 7) & 0xF8), c[1] = uint8_t((n >> 2) & 0xF8), c[2] = uint8_t(n << 3);
    c[3] = (n & 0x8000) ? 255 : 0;
  } else {
    return 0;
  }
  return 1;
}
QZ_NATIVE(0x4e97c0, func_004e97c0, "ippi");

// Reads a raster back into an image. Palette rasters need an image of the same depth, and
// otherwise just 32-bit rasters into 32-bit images are supported; other pairs unlock and return 0.
int func_004e9aa0(void* image, void* raster, int32_t) {
  auto* im = static_cast<SgImage*>(image);
  auto* r = static_cast<SgRaster*>(raster);
  if (!r || !im || !im->pixels) return 0;
  uint8_t* px = lock_pixels(r, 2);
  if (!px) return 0;
  int32_t w, h;
  const uint32_t pal = palette_code(r);
  const bool fits = copy_area(im, r, &w, &h);
  uint8_t* dst = static_cast<uint8_t*>(qz_g2h(im->pixels));
  if (pal) {
    const uint32_t entries = pal == kQzglFormatPal8 ? 256 : 16;
    uint8_t* ipal = guest_span(im->palette, entries * 4);
    if (!fits || !ipal || im->depth != (pal == kQzglFormatPal8 ? 8 : 4)) {
      func_004dece0(nullptr, r, 0);
      return 0;
    }
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = px + int64_t(y) * r->stride;
      uint8_t* d = dst + int64_t(y) * im->stride;
      // A 4-bit raster holds two pixels a byte, the even one in the low half: 0x52 becomes indices
      // 2 and 5, one byte each in the image.
      for (int32_t x = 0; x < w; ++x) d[x] = pal == kQzglFormatPal8 ? s[x] : uint8_t((s[x / 2] >> ((x & 1) * 4)) & 0xF);
    }
    func_004dece0(nullptr, r, 0);
    const uint8_t* rpal = lock_palette(r, entries);
    if (!rpal) return 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = rpal + 4 * (entries == 256 ? swap34(i) : i);
      memcpy(ipal + 4 * i, e, 3);
      // Console alpha 128 is opaque. 64 becomes 128, and 128 or more becomes 255, since doubling
      // 128 would overflow the byte.
      ipal[4 * i + 3] = e[3] >= 128 ? 255 : uint8_t(2 * e[3]);
    }
    func_004defd0(nullptr, r, 0);
    return 1;
  }
  if ((r->format & 0x7F) == 5 && im->depth == 32 && fits) {
    for (int32_t y = 0; y < h; ++y) memcpy(dst + int64_t(y) * im->stride, px + int64_t(y) * r->stride, size_t(w) * 4);
    func_004dece0(nullptr, r, 0);
    return 1;
  }
  func_004dece0(nullptr, r, 0);
  return 0;
}
QZ_NATIVE(0x4e9aa0, func_004e9aa0, "ippi");

// Fills a raster from an image, converting to the raster's format. Unlike the read-back above, it
// accepts 4, 8 and 32-bit images for direct-colour rasters, looking indices up in the image's
// palette.
int _sgGsRasterSetImage(SgRaster* r, SgImage* im) {
  if (!r || !im || !im->pixels) return 0;
  // Provenance: the image's pixels (and palette) from one source are the raster's source.
  QzContentSource source{};
  bool sourced = false;
  if (qz_content_sources_enabled()) {
    qz_content_sources_assert_owner();
    if (im->height > 0 && im->stride > 0 &&
        qz_content_source_find(qz_g2h(im->pixels), size_t(im->height) * size_t(im->stride), &source)) {
      sourced = true;
      if (im->depth == 4 || im->depth == 8) {
        // A palette takes 4 << depth bytes: 64 for 16 entries, 1024 for 256. Indexed pixels count
        // as sourced just when their palette comes from the same source.
        QzContentSource pal{};
        sourced = im->palette && qz_content_source_find(qz_g2h(im->palette), size_t(4) << im->depth, &pal) &&
                  qz_content_source_same(&source, &pal);
      }
      source.format = 0;
    }
    // Done before the pixels change, while the new source is recorded after a finished copy, so a
    // failed conversion doesn't claim one.
    qzgl_raster_content_exclude(r, 0);
  }
  uint8_t* px = lock_pixels(r, 1);
  if (!px) return 0;
  qzgl_raster_mark_console_layout(r, 0);  // host layouts from here
  int32_t w, h;
  const bool fits = copy_area(im, r, &w, &h);
  const uint8_t* src = static_cast<const uint8_t*>(qz_g2h(im->pixels));
  const uint32_t pal = palette_code(r);
  auto fail = [&]() {
    func_004dece0(nullptr, r, 0);
    return 0;
  };
  if (pal) {
    const uint32_t entries = pal == kQzglFormatPal8 ? 256 : 16;
    const uint8_t* ipal = guest_span(im->palette, entries * 4);
    // Indices are copied as they are, so the depths must match exactly.
    if (!fits || !ipal || im->depth != (pal == kQzglFormatPal8 ? 8 : 4)) return fail();
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src + int64_t(y) * im->stride;
      uint8_t* d = px + int64_t(y) * r->stride;
      if (pal == kQzglFormatPal8) {
        memcpy(d, s, size_t(w));
      } else {
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t nibble = s[x] & 0xF;
          // Replaces one half of the byte and keeps the other, so an odd width leaves the
          // neighbouring pixel's nibble untouched.
          d[x / 2] = (x & 1) ? uint8_t((d[x / 2] & 0x0F) | nibble << 4) : uint8_t((d[x / 2] & 0xF0) | nibble);
        }
      }
    }
    func_004dece0(nullptr, r, 0);
    uint8_t* rpal = lock_palette(r, entries);
    if (!rpal) return 0;
    for (uint32_t i = 0; i < entries; ++i) {
      uint8_t* e = rpal + 4 * (entries == 256 ? swap34(i) : i);
      memcpy(e, ipal + 4 * i, 3);
      // Halves alpha with rounding up, so 255 gives the console's opaque 128, 128 gives 64, and 0
      // stays 0.
      e[3] = uint8_t((ipal[4 * i + 3] + 1) >> 1);
    }
    if (sourced) qzgl_raster_content_source(r, &source);
    func_004defd0(nullptr, r, 0);
    return 1;
  }
  const uint8_t* ipal = nullptr;
  if (im->depth == 4 || im->depth == 8) {
    ipal = guest_span(im->palette, (4u << im->depth));
    if (!ipal) return fail();
  } else if (im->depth != 32) {
    return fail();
  }
  if (!fits) return fail();
  const uint32_t code = qzgl_raster_format_code(r->format);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + int64_t(y) * im->stride;
    uint8_t* d = px + int64_t(y) * r->stride;
    for (int32_t x = 0; x < w; ++x) {
      // From here every source pixel is four RGBA bytes. The mask keeps a 4-bit image's index
      // within its 16 palette entries.
      const uint8_t* c = im->depth == 32 ? s + 4 * x : ipal + 4 * (im->depth == 4 ? (s[x] & 0xF) : s[x]);
      const uint32_t cr = c[0], cg = c[1], cb = c[2], ca = c[3];
      uint16_t v16;
      switch (code) {
        case kQzglFormat1555:
          v16 = uint16_t((ca >> 7) << 15 | (cr >> 3) << 10 | (cg >> 3) << 5 | (cb >> 3));
          memcpy(d + 2 * x, &v16, 2);
          break;
        case kQzglFormat565:
          v16 = uint16_t((cr >> 3) << 11 | (cg >> 2) << 5 | (cb >> 3));
          memcpy(d + 2 * x, &v16, 2);
          break;
        case kQzglFormat4444:
          v16 = uint16_t((ca >> 4) << 12 | (cr >> 4) << 8 | (cg >> 4) << 4 | (cb >> 4));
          memcpy(d + 2 * x, &v16, 2);
          break;
        // Luminance is the plain average without weights: pure red 255 gives 85. Alpha is dropped.
        case kQzglFormatLum8: d[x] = uint8_t((cr + cg + cb) / 3); break;
        case kQzglFormat888: memcpy(d + 3 * x, c, 3); break;
        default: memcpy(d + 4 * x, c, 4); break;
      }
    }
  }
  if (sourced) qzgl_raster_content_source(r, &source);
  func_004dece0(nullptr, r, 0);
  return 1;
}
QZ_HOSTFN(_sgGsRasterSetImage, "ipp");

// Works out size, type and format for a raster that could hold the image. An unknown type returns
// 0 before out is written, and no pixels are touched.
int _sgGsImageFindRasterFormat(SgRaster* out, SgImage* im, int32_t flags) {
  if (!out || !im) return 0;
  const uint32_t f = uint32_t(flags);
  const uint8_t type = uint8_t(f & 7);
  int32_t w = im->width, h = im->height;
  uint8_t format;
  switch (type) {
    // Uses the format nibble of the flags, or 1 when it is 0.
    case kQzglRasterNormal: format = (f & 0xF00) ? uint8_t((f >> 8) & 0xF) : 1; break;
    case kQzglRasterZBuffer: format = 0; break;
    case kQzglRasterCamera: case kQzglRasterCameraTexture: format = 5; break;
    case kQzglRasterTexture: {
      format = uint8_t((im->depth == 4 ? 0x45 : im->depth == 8 ? 0x25 : 5) | ((f >> 8) & 0x90));
      // Rounds up to a power of two and stops at 1024: 100 gives 128, 1500 gives 1024, and 0 or
      // less gives 1.
      auto pow2 = [](int32_t v) {
        int32_t p = 1;
        while (p < v && p < 1024) p <<= 1;
        return p;
      };
      w = pow2(w);
      h = pow2(h);
      break;
    }
    default: return 0;
  }
  out->width = w;
  out->height = h;
  out->depth = 0;
  out->type = type;
  out->flags = uint8_t(f & 0xF8);
  out->format = format;
  return 1;
}
QZ_HOSTFN(_sgGsImageFindRasterFormat, "ippi");

namespace {
QzglRasterRecord* texture_record(SgTexture* t) {
  return t && t->raster ? qzgl_raster_find(qz_g2h(t->raster)) : nullptr;
}
}  // namespace

SgTexture* SgpGsTextureSetMipmapK(SgTexture* t, float k) {
  if (!t || !t->raster) return nullptr;
  QzglRasterRecord* rec = texture_record(t);
  // A raster without a record has nowhere to keep the value; the texture is still returned, so
  // this isn't reported as a failure.
  if (!rec) return t;
  // Stored as a fixed-point number with four fraction bits, limited to a signed 12-bit range: -1.5
  // becomes -24, and 200 is held at 2047.
  const float scaled = std::clamp(k * 16.0f, -2048.0f, 2047.0f);
  // NaN gives 0 (the clamp passes it through; the store needs a number).
  const int16_t v = scaled == scaled ? int16_t(scaled) : 0;
  if (v != rec->mipmap_k) {
    // The flush precedes the store so that 2D draws gathered so far don't pick up the new value.
    // An unchanged value skips it and keeps the batch together.
    qzgl_im2d_flush();
    rec->mipmap_k = v;
  }
  return t;
}
QZ_HOSTFN(SgpGsTextureSetMipmapK, "ppx");

SgTexture* qzonly_func_003f68a0(SgTexture* t, uint32_t l) {
  if (!t || !t->raster) return nullptr;
  QzglRasterRecord* rec = texture_record(t);
  if (!rec) return t;
  // Values above 3 are held at 3.
  const uint8_t v = uint8_t(std::min<uint32_t>(l, 3));
  if (v != rec->mipmap_l) {
    qzgl_im2d_flush();
    rec->mipmap_l = v;
  }
  return t;
}
QZ_HOSTFN(qzonly_func_003f68a0, "ppi");

// Makes a raster the current context by writing its guest address, offsets and size into guest
// memory; a null raster clears all five words.
int qzonly_func_00407bd0(void*, void* raster, int32_t) {
  const auto* r = static_cast<const SgRaster*>(raster);
  qz_guest_write32(kQzglContextRasterWord, r ? qz_h2g(r) : 0);
  qz_guest_write32(kQzglContextRecord, r ? uint32_t(int32_t(r->offsetX)) : 0);
  qz_guest_write32(kQzglContextRecord + 4, r ? uint32_t(int32_t(r->offsetY)) : 0);
  qz_guest_write32(kQzglContextRecord + 8, r ? uint32_t(r->width) : 0);
  qz_guest_write32(kQzglContextRecord + 12, r ? uint32_t(r->height) : 0);
  return 1;
}
QZ_HOSTFN(qzonly_func_00407bd0, "ippi");

GuestAddress qzgl_raster_context_handle() {
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzonly_func_00407bd0), "ippi");
}

int SgpGsSelectTrueTSClipper(int32_t flag) {
  qz_guest_write32(kQzglTrueTsClipperWord, uint32_t(flag));
  return 1;
}
QZ_HOSTFN(SgpGsSelectTrueTSClipper, "ii");

int SgpGsSelectTrueTLClipper(int32_t flag) {
  qz_guest_write32(kQzglTrueTlClipperWord, uint32_t(flag));
  return 1;
}
QZ_HOSTFN(SgpGsSelectTrueTLClipper, "ii");

// Byte size of the texture's stream extension. It has to agree with the four bytes the reader
// below demands and the writer puts out.
int func_004d84a0(const void* texture) {
  return texture && static_cast<const SgTexture*>(texture)->raster ? 4 : 0;
}
QZ_NATIVE(0x4d84a0, func_004d84a0, "ip");

void* func_004d83c0(void* stream, int32_t length, void* texture) {
  if (!stream || length != 4 || !texture || !static_cast<SgTexture*>(texture)->raster) return nullptr;
  // Two 16-bit integers, discarded; fewer than 4 bytes is a short read.
  int16_t discarded[2];
  return qzsg_SgStreamRead(stream, discarded, 4) == 4 ? stream : nullptr;
}
QZ_NATIVE(0x4d83c0, func_004d83c0, "ppip");

// Ignores the length argument and writes one 32-bit value, the same four bytes the reader consumes
// as two 16-bit integers.
void* func_004d8440(void* stream, int32_t, void* texture) {
  if (!stream || !texture || !static_cast<SgTexture*>(texture)->raster) return nullptr;
  const uint32_t value = kQzglTextureExtensionValue;
  return qzsg_SgStreamWriteInt32(static_cast<SgStream*>(stream), &value, 4) ? stream : nullptr;
}
QZ_NATIVE(0x4d8440, func_004d8440, "ppip");
