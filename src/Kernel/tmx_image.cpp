// The TMX image reader: the header checks, the palette (32-bit or 16-bit entries, the 8-bit
// palette order) and the five pixel layouts, into engine images.
#include "Kernel/tmx_image.h"

#include <cstdio>
#include <cstring>

#include "Kernel/main.h"
#include "platform/guestlib/memstr.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

namespace {

// Turns a TMX file into a newly created engine image, or returns null. tmxImageReadCallback loads
// a file through an engine stream, tmxDecodeStream takes one already in memory, and both end in
// tmxDecodeBuffer. That function checks the header and the block sizes first, then creates the
// image, fills and reorders its palette, and converts the pixels. The converters get no source
// length, so they rely on those checks having passed. Stream and image calls go through the shared
// table sEngine, which tmxUseEngine can swap.
constexpr uint32_t kAllocHint = 0x40000;

void* engine_stream_open(int32_t type, int32_t access, const void* data) { return qzsg_SgStreamOpen(type, access, data); }
uint32_t engine_stream_read(void* stream, void* buffer, uint32_t length) {
  return qzsg_SgStreamRead(stream, buffer, length);
}
int engine_stream_close(void* stream, void* data) { return qzsg_SgStreamClose(stream, data); }
void* engine_image_create(int32_t w, int32_t h, int32_t depth) { return qzsg_SgImageCreate(w, h, depth); }
void* engine_image_allocate(void* image) { return qzsg_func_003ea3e0(image); }
int engine_image_destroy(void* image) { return qzsg_SgImageDestroy(image); }

constexpr TmxEngine kEngine = {engine_stream_open, engine_stream_read,    engine_stream_close,
                               engine_image_create, engine_image_allocate, engine_image_destroy};
const TmxEngine* sEngine = &kEngine;

SgImage* image_of(void* image) { return static_cast<SgImage*>(image); }
uint8_t* pixels_of(const SgImage* image) { return static_cast<uint8_t*>(qz_g2h(image->pixels)); }
uint8_t* palette_of(const SgImage* image) { return static_cast<uint8_t*>(qz_g2h(image->palette)); }

// Console alpha, 128 meaning opaque, on the 0 to 255 scale.
uint8_t console_alpha(uint8_t a) { return a >= 127 ? 255 : static_cast<uint8_t>((a * 255) >> 7); }

// Depth of the engine image made for a pixel format; 0 for a format this reader refuses.
int32_t depth_of(uint8_t format) {
  // Direct-colour sources of 32, 24 and 16 bits all widen to a 32-bit image; the indexed ones keep
  // their depth, which also sets the palette size.
  switch (format) {
    case 0: case 1: case 2: case 10: return 32;
    case 19: case 27: return 8;
    case 20: case 36: case 44: return 4;
    default: return 0;
  }
}

// Bytes of the pixel block the header describes.
uint64_t pixel_bytes(const TmxHeader& h) {
  // 64-bit operands keep the product from wrapping: 65535 x 65535 x 4 needs more than 32 bits, and
  // a wrapped result could slip past the size check.
  const uint64_t w = h.width, rows = h.height;
  switch (h.pixelFormat) {
    case 0: return w * rows * 4;
    case 1: return w * rows * 3;
    case 2: case 10: return w * rows * 2;
    case 19: case 27: return w * rows;
    // Two pixels share a byte. Only the 4-bit formats arrive here, because depth_of has already
    // turned down unknown ones.
    default: return w / 2 * rows;
  }
}

// Bytes of one palette entry in the file: 0 for palette formats that carry no palette bytes.
uint32_t palette_entry_bytes(uint8_t format) {
  if (format == 0) return 4;
  if (format == 2 || format == 10) return 2;
  return 0;
}

// The header's refusals that come with a line (a file of another format is refused silently).
void refuse(const char* why) { fprintf(stderr, "tmx: %s: no image\n", why); }

// Source rows are packed while image rows lie `stride` bytes apart, so the two pointers advance by
// different steps. Width and height come from the image, and the source must hold that many rows.
template <class Row>
void each_row(void* image, const void* source, uint32_t source_row_bytes, Row row) {
  SgImage* im = image_of(image);
  if (im->width <= 0 || im->height <= 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  uint8_t* dst = pixels_of(im);
  for (int32_t y = 0; y < im->height; ++y) {
    row(dst, src, im->width);
    dst += im->stride;
    src += source_row_bytes;
  }
}

// Fills the palette from the first palette's 16-bit entries: entry 0 transparent.
void convert_palette16(SgImage* im, const uint8_t* source) {
  uint8_t* pal = palette_of(im);
  const int entries = 1 << im->depth;
  for (int i = 0; i < entries; ++i) {
    // Little-endian, five bits a channel from the lowest bit up, with the top bit ignored. The
    // shift by 3 makes 31 become 248, so 0x03E0 gives (0, 248, 0).
    const uint16_t v = static_cast<uint16_t>(source[2 * i] | source[2 * i + 1] << 8);
    pal[4 * i + 0] = static_cast<uint8_t>((v & 0x1F) << 3);
    pal[4 * i + 1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
    pal[4 * i + 2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
    pal[4 * i + 3] = i == 0 ? 0 : 255;
  }
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use here.
void tmxUseEngine(const TmxEngine* engine) { sEngine = engine ? engine : &kEngine; }

void tmxConvertRgba32(void* image, const void* source) {
  each_row(image, source, static_cast<uint32_t>(image_of(image)->width) * 4, [](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
      d[4 * x + 0] = s[4 * x + 0];
      d[4 * x + 1] = s[4 * x + 1];
      d[4 * x + 2] = s[4 * x + 2];
      // Half opacity, 64, becomes 64 * 255 >> 7 = 127; 127 and above become 255.
      d[4 * x + 3] = console_alpha(s[4 * x + 3]);
    }
  });
}

void tmxConvertRgb24(void* image, const void* source) {
  each_row(image, source, static_cast<uint32_t>(image_of(image)->width) * 3, [](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
      d[4 * x + 0] = s[3 * x + 0];
      d[4 * x + 1] = s[3 * x + 1];
      d[4 * x + 2] = s[3 * x + 2];
      // The source has no alpha byte, so every pixel is opaque.
      d[4 * x + 3] = 255;
    }
  });
}

void tmxConvertRgb555(void* image, const void* source) {
  each_row(image, source, static_cast<uint32_t>(image_of(image)->width) * 2, [](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t x = 0; x < w; ++x) {
      // Same channel layout as the 16-bit palette, but here a zero pixel stays opaque: 0x7C1F
      // gives (248, 0, 248, 255).
      const uint16_t v = static_cast<uint16_t>(s[2 * x] | s[2 * x + 1] << 8);
      d[4 * x + 0] = static_cast<uint8_t>((v & 0x1F) << 3);
      d[4 * x + 1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
      d[4 * x + 2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
      d[4 * x + 3] = 255;
    }
  });
}

void tmxUnpackNibbles(void* image, const void* source) {
  each_row(image, source, static_cast<uint32_t>(image_of(image)->width) / 2, [](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t x = 0; x < w / 2; ++x) {
      // The low nibble is the left pixel: byte 0x52 gives index 2, then 5. Even in a 4-bit image
      // each index takes a whole byte.
      d[2 * x] = s[x] & 0x0F;
      d[2 * x + 1] = s[x] >> 4;
    }
  });
}

// Rows of one index byte a pixel, copied as they stand.
static void copy_indices(void* image, const void* source) {
  each_row(image, source, static_cast<uint32_t>(image_of(image)->width),
           [](uint8_t* d, const uint8_t* s, int32_t w) { std::memcpy(d, s, static_cast<size_t>(w)); });
}

void tmxConvertPalette(void* image, const void* source) {
  SgImage* im = image_of(image);
  uint8_t* pal = palette_of(im);
  const auto* s = static_cast<const uint8_t*>(source);
  // 16 entries at depth 4, 256 at depth 8. The shift is not valid for a 32-bit image, which must
  // not be passed here.
  const int entries = 1 << im->depth;
  for (int i = 0; i < entries; ++i) {
    pal[4 * i + 0] = s[4 * i + 0];
    pal[4 * i + 1] = s[4 * i + 1];
    pal[4 * i + 2] = s[4 * i + 2];
    pal[4 * i + 3] = console_alpha(s[4 * i + 3]);
  }
}

void tmxSwizzlePalette8(void* image, int32_t depth) {
  if (depth != 8) return;
  uint8_t* pal = palette_of(image_of(image));
  for (int i = 0; i < 256; ++i) {
    // Picks only the lower half of each pair, such as 8 with 16 or 40 with 48; acting on both
    // halves would swap them back. Entry 0 never moves, so the transparent entry of a 16-bit
    // palette stays at index 0. A second call undoes the first.
    if ((i & 0x18) != 8) continue;
    uint8_t t[4];
    std::memcpy(t, pal + 4 * i, 4);
    std::memcpy(pal + 4 * i, pal + 4 * (i + 8), 4);
    std::memcpy(pal + 4 * (i + 8), t, 4);
  }
}

void* tmxDecodeBuffer(const void* file, size_t length) {
  // Mend: the header's sizes are checked against the file before anything is read.
  if (length < sizeof(TmxHeader)) {
    refuse("file shorter than its 64-byte header");
    return nullptr;
  }
  TmxHeader h;
  std::memcpy(&h, file, sizeof h);
  const int32_t depth = depth_of(h.pixelFormat);
  if (h.id != 2 || h.zero != 0 || std::memcmp(h.magic, "TMX0", 4) != 0 || depth == 0) return nullptr;
  if (h.size < sizeof(TmxHeader)) {
    refuse("size word below the 64-byte header");
    return nullptr;
  }
  // A size word smaller than the buffer is accepted, and the bytes after it are ignored.
  if (h.size > length) {
    refuse("size word past the end of the file");
    return nullptr;
  }
  // Must come before the palette size is worked out, which would otherwise count 2^32 entries.
  if (h.paletteCount != 0 && depth == 32) {
    refuse("palette on a direct-colour pixel format");
    return nullptr;
  }
  // Counts all the palettes, though one is used, because the pixels start after the last: two of
  // 256 four-byte entries take 2048 bytes.
  const uint64_t palette_bytes =
      h.paletteCount ? uint64_t{h.paletteCount} * (uint64_t{1} << depth) * palette_entry_bytes(h.paletteFormat) : 0;
  // A 64 x 32 8-bit picture with one 32-bit palette needs 64 + 1024 + 2048 = 3136 bytes.
  if (sizeof(TmxHeader) + palette_bytes + pixel_bytes(h) > h.size) {
    refuse("palettes or pixels past the end of the file");
    return nullptr;
  }

  void* image = sEngine->image_create(h.width, h.height, depth);
  if (!image) {
    refuse("no memory for the image");
    return nullptr;
  }
  if (!sEngine->image_allocate(image)) {
    // The caller gets only null, so the half-made image has to be released here.
    sEngine->image_destroy(image);
    refuse("no memory for the image's pixels");
    return nullptr;
  }
  const auto* data = static_cast<const uint8_t*>(file) + sizeof(TmxHeader);
  if (h.paletteCount) {
    SgImage* im = image_of(image);
    if (h.paletteFormat == 0) tmxConvertPalette(image, data);
    else if (h.paletteFormat == 2 || h.paletteFormat == 10) convert_palette16(im, data);
    data += palette_bytes;  // only the first palette is used
    // Works in place on the image's palette, so it has to follow the fill.
    tmxSwizzlePalette8(image, im->depth);
  }
  switch (h.pixelFormat) {
    case 0: tmxConvertRgba32(image, data); break;
    case 1: tmxConvertRgb24(image, data); break;
    case 2: case 10: tmxConvertRgb555(image, data); break;
    case 19: case 27: copy_indices(image, data); break;
    default: tmxUnpackNibbles(image, data); break;
  }
  return image;
}

void* tmxDecodeStream(const void* file) {
  uint32_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(file) + offsetof(TmxHeader, size), sizeof size);
  // Raising a small size to 64 lets the header be read, so the refusal names the bad size word.
  return tmxDecodeBuffer(file, size < sizeof(TmxHeader) ? sizeof(TmxHeader) : size);
}

void* tmxImageReadCallback(const char* name) {
  void* stream = sEngine->stream_open(kSgStreamFileName, kSgStreamRead, name);
  if (!stream) return nullptr;
  TmxHeader h{};
  void* image = nullptr;
  // Mend: a short read, or a size word that the file does not fill, is refused.
  if (sEngine->stream_read(stream, &h, sizeof h) != sizeof h) {
    refuse("file shorter than its 64-byte header");
  } else if (h.size < sizeof h) {
    refuse("size word below the 64-byte header");
  } else if (auto* buffer = static_cast<uint8_t*>(kwln::sg_malloc(h.size, kAllocHint)); !buffer) {
    refuse("no memory for the file");  // mend: a failed allocation is refused
  } else {
    // Cannot wrap below zero, since sizes under 64 were refused above.
    const uint32_t rest = h.size - static_cast<uint32_t>(sizeof h);
    const uint32_t got = sEngine->stream_read(stream, buffer + sizeof h, rest);
    // The decoder expects a whole file, so the header already taken from the stream goes back in
    // front.
    std::memcpy(buffer, &h, sizeof h);
    if (got != rest) refuse("size word past the end of the file");
    else image = tmxDecodeBuffer(buffer, h.size);
    // The pixels and palette were copied into the image, so nothing in it points at this buffer.
    kwln::sg_free(buffer);
  }
  // Every path after a successful open passes here, refusals included.
  sEngine->stream_close(stream, nullptr);
  return image;
}

void* tmxImageWriteCallback(void* image, const char*) { return image; }

void func_0010e630(void* destination, const void* source, uint32_t count) {
  // A count of 47 copies 32 bytes, and one below 16 copies none.
  func_00521250(destination, source, count & ~15u);
}
QZ_NATIVE(0x10E630, func_0010e630, "vppi");
