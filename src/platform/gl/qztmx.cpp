// TMX decoding: the header check, the pixel-format classes, the first palette converted (and put
// into index order for 8-bit images) and every pixel converted to RGBA.
#include "platform/gl/qztmx.h"

#include <cstdlib>
#include <cstring>

#include "Kernel/tmx_image.h"

namespace {

// Checks a TMX header, then walks the bytes behind it in order: palettes first, pixels second,
// with one running offset marking where each begins. The pixel format is first reduced to a
// storage class, which decides whether a palette is required, how many bytes the pixels take and
// how each one is read. Both sizes are checked against the remaining data before anything is read
// from it. The caller's image is filled only after the last step that can fail.
enum class Kind { Rgba32, Rgb24, Rgb16, Index8, Index4 };

bool classify(uint8_t format, Kind* kind) {
  switch (format) {
    case 0: *kind = Kind::Rgba32; return true;
    case 1: *kind = Kind::Rgb24; return true;
    case 2: case 10: *kind = Kind::Rgb16; return true;
    case 19: case 27: *kind = Kind::Index8; return true;
    case 20: case 36: case 44: *kind = Kind::Index4; return true;
    default: return false;
  }
}

// Red sits in the low five bits. Each field moves to the top of its byte with zeros below, so 31
// becomes 248; bit 15 is ignored and alpha comes from the caller.
void from16(uint16_t v, uint8_t alpha, uint8_t* out) {
  out[0] = uint8_t((v & 0x1F) << 3);
  out[1] = uint8_t((v >> 2) & 0xF8);
  out[2] = uint8_t((v >> 7) & 0xF8);
  out[3] = alpha;
}

void from32(const uint8_t* s, uint8_t* out) {
  out[0] = s[0], out[1] = s[1], out[2] = s[2];
  // Alpha 64 gives 127. Without the cap, 129 would give 256 and wrap to 0.
  out[3] = s[3] > 126 ? 255 : uint8_t((unsigned(s[3]) * 255) >> 7);
}

}  // namespace

// The image is cleared without freeing, so pixels from an earlier decode must be released first.
int qztmx_decode(const void* data, size_t size, QzTmxImage* out) {
  if (!out) return -1;
  *out = QzTmxImage{};
  if (!data || size < sizeof(TmxHeader)) return -1;
  TmxHeader h;
  memcpy(&h, data, sizeof h);
  if (h.id != 2 || h.zero != 0 || memcmp(h.magic, "TMX0", 4) != 0) return -1;
  Kind kind;
  if (!classify(h.pixelFormat, &kind) || h.width == 0 || h.height == 0) return -1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const bool indexed = kind == Kind::Index8 || kind == Kind::Index4;
  const uint32_t entries = kind == Kind::Index8 ? 256 : 16;
  uint64_t at = sizeof(TmxHeader);
  uint8_t palette[256][4] = {};
  if (h.paletteCount > 0) {
    if (!indexed) return -1;
    if (h.paletteFormat != 0 && h.paletteFormat != 2 && h.paletteFormat != 10) return -1;
    const uint64_t entry_bytes = h.paletteFormat == 0 ? 4 : 2;
    // Covers every palette, so the offset skips them all although only the first is converted.
    const uint64_t all = entry_bytes * h.paletteCount * entries;
    if (all > size - at) return -1;
    const uint8_t* p = bytes + at;
    for (uint32_t i = 0; i < entries; ++i) {
      if (entry_bytes == 4) {
        from32(p + 4 * i, palette[i]);
      } else {
        const uint16_t v = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
        // Entry 0 of a 16-bit palette becomes transparent, the others opaque.
        from16(v, i == 0 ? 0 : 255, palette[i]);
      }
    }
    if (kind == Kind::Index8) {
      // Swaps entries 8-15 with 16-23 in each group of 32, so pixel bytes can index the table
      // directly.
      for (uint32_t group = 0; group < 256; group += 32)
        for (uint32_t i = 8; i < 16; ++i) {
          uint8_t t[4];
          memcpy(t, palette[group + i], 4);
          memcpy(palette[group + i], palette[group + i + 8], 4);
          memcpy(palette[group + i + 8], t, 4);
        }
    }
    at += all;
  } else if (indexed) {
    return -1;
  }
  // Mended: the sizes are worked out in 64 bits; 16-bit width and height give up to 1.7e10
  // bytes, which would wrap in 32 bits and pass the size check with little data.
  const uint64_t count = uint64_t(h.width) * h.height;
  uint64_t need = 0;
  switch (kind) {
    case Kind::Rgba32: need = count * 4; break;
    case Kind::Rgb24: need = count * 3; break;
    case Kind::Rgb16: need = count * 2; break;
    case Kind::Index8: need = count; break;
    case Kind::Index4:
      if (h.width & 1) return -1;
      need = count / 2;
      break;
  }
  if (need > size - at) return -1;
  const uint64_t out_bytes = count * 4;
  if (out_bytes > SIZE_MAX) return -1;
  auto* pixels = static_cast<uint8_t*>(malloc(size_t(out_bytes)));
  if (!pixels) return -1;
  const uint8_t* s = bytes + at;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* d = pixels + 4 * i;
    switch (kind) {
      case Kind::Rgba32: from32(s + 4 * i, d); break;
      case Kind::Rgb24: d[0] = s[3 * i], d[1] = s[3 * i + 1], d[2] = s[3 * i + 2], d[3] = 255; break;
      case Kind::Rgb16: from16(uint16_t(s[2 * i] | s[2 * i + 1] << 8), 255, d); break;
      case Kind::Index8: memcpy(d, palette[s[i]], 4); break;
      // The low nibble is the left pixel: byte 0x21 yields index 1, then 2.
      case Kind::Index4: memcpy(d, palette[(s[i / 2] >> ((i & 1) * 4)) & 0xF], 4); break;
    }
  }
  out->width = h.width;
  out->height = h.height;
  out->pixels = pixels;
  return 0;
}

// Clearing the pointer makes a second call harmless.
void qztmx_free(QzTmxImage* image) {
  if (!image) return;
  free(image->pixels);
  *image = QzTmxImage{};
}
