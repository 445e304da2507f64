// BMP files as engine images: the reader (short and full headers, palettes, bottom-up rows,
// 8-bit run-length coding) and the writer (4- and 8-bit palettised or 24-bit files). Every file
// goes through the engine's file-name streams.
#include "sg/sg_bmp.h"

#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/sg_base.h"
#include "sg/sg_engine.h"
#include "sg/sg_image.h"
#include "sg/sg_memory.h"

namespace {

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

uint8_t* bytes(GuestAddress a) { return static_cast<uint8_t*>(qz_g2h(a)); }

void bmp_error(int32_t code) { sg_error(kSgBmpPlugin, code); }

bool known_bits(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

bool read_all(SgStream* s, void* to, uint32_t n) { return qzsg_SgStreamRead(s, to, n) == n; }

// What a read holds open: the stream, the image and the row buffer; the failure path gives them
// all back.
struct Reading {
  SgStream* stream = nullptr;
  SgImage* image = nullptr;
  uint8_t* rows = nullptr;
  void* fail() {
    if (rows) sg_free(rows);
    if (image) qzsg_SgImageDestroy(image);
    if (stream) qzsg_SgStreamClose(stream, nullptr);
    return nullptr;
  }
};

// Run-length coded rows (8-bit codes) into the image, bottom row first.
bool decode_rle(SgStream* s, SgImage* im, uint8_t* buffer, uint32_t rowBytes, int32_t bits) {
  uint32_t x = 0;
  for (int32_t r = 0; r < im->height;) {
    uint8_t pair[2];
    if (!read_all(s, pair, 2)) return false;
    const uint32_t count = pair[0], value = pair[1];
    if (count > 0) {
      // Mended: a run past the end of the row is refused.
      if (x + count > rowBytes) return bmp_error(kSgErrInvImageFormat), false;
      std::memset(buffer + x, int(value), count);
      x += count;
    } else if (value == 0) {
      if (!func_004b9e00(im, im->height - 1 - r, buffer, bits)) return false;
      ++r;
      x = 0;
    } else if (value == 1) {
      return func_004b9e00(im, 0, buffer, bits) != 0;
    } else if (value == 2) {
      return false;
    } else {
      if (x + value > rowBytes) return bmp_error(kSgErrInvImageFormat), false;
      if (!read_all(s, buffer + x, value)) return false;
      uint8_t pad;
      if ((value & 1) && !read_all(s, &pad, 1)) return false;
      x += value;
    }
  }
  return true;
}

}  // namespace

int32_t func_004b9e00(SgImage* im, int32_t row, const uint8_t* s, int32_t bits) {
  uint8_t* d = bytes(im->pixels) + int64_t(row) * im->stride;
  const int32_t w = im->width;
  if (bits == 1 && im->depth == 4) {
    for (int32_t x = 0; x < w; ++x) d[x] = uint8_t((s[x / 8] >> (7 - x % 8)) & 1);
  } else if (bits == 4 && im->depth == 4) {
    for (int32_t x = 0; x < w; ++x) d[x] = uint8_t((x & 1) ? s[x / 2] & 0x0F : s[x / 2] >> 4);
  } else if (bits == 8 && im->depth == 8) {
    std::memcpy(d, s, size_t(w));
  } else if ((bits == 15 || bits == 16) && im->depth == 32) {
    for (int32_t x = 0; x < w; ++x, d += 4) {
      const uint32_t v = u16(s + 2 * x);
      if (bits == 15) {
        d[0] = uint8_t((v >> 7) & 0xF8), d[1] = uint8_t((v >> 2) & 0xF8);
      } else {
        d[0] = uint8_t((v >> 8) & 0xF8), d[1] = uint8_t((v >> 3) & 0xFC);
      }
      d[2] = uint8_t(v << 3), d[3] = 255;
    }
  } else if ((bits == 24 || bits == 32) && im->depth == 32) {
    const int32_t step = bits / 8;
    for (int32_t x = 0; x < w; ++x, d += 4) {
      const uint8_t* p = s + step * x;
      d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = 255;
    }
  } else {
    bmp_error(kSgErrInvImageDepth);
    return 0;
  }
  return 1;
}
QZ_NATIVE(0x4B9E00, func_004b9e00, "ipipi");

void* func_004ba2a0(const char* name) {
  Reading rd;
  rd.stream = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamRead, name));
  if (!rd.stream) return nullptr;
  SgStream* s = rd.stream;
  uint8_t file[18];
  if (!read_all(s, file, 4) || u16(file) != kSgBmpMagic || !read_all(s, file + 4, 14)) return rd.fail();
  const uint32_t pixelOffset = u32(file + 10), headerSize = u32(file + 14);
  // Mended: only the short header or a full header of 40 to 1,040 bytes is read (a size below 4
  // would ask for a huge read, one above 1,040 would overrun the buffer).
  if (headerSize != kSgBmpShortHeader && (headerSize < kSgBmpFullHeader || headerSize > kSgBmpHeaderBuffer + 4)) {
    bmp_error(kSgErrInvImageFormat);
    return rd.fail();
  }
  uint8_t h[kSgBmpHeaderBuffer];  // file bytes from offset 18
  if (!read_all(s, h, headerSize - 4)) return rd.fail();
  int32_t width, height;
  uint32_t bits, compression = 0, used = 0;
  if (headerSize == kSgBmpShortHeader) {
    width = int16_t(u16(h)), height = int16_t(u16(h + 2)), bits = u16(h + 6);
  } else {
    compression = u32(h + 12);
    if (compression == 2) {
      bmp_error(kSgErrInvImageFormat);
      return rd.fail();
    }
    width = int32_t(u32(h)), height = int32_t(u32(h + 4)), bits = u16(h + 10), used = u32(h + 28);
  }
  // Mended: bit counts without a row conversion are refused here (2, 3, 5, 6 and 7 would make a
  // 32-bit image and write their palette through a null one).
  if (!known_bits(bits)) {
    bmp_error(kSgErrInvImageDepth);
    return rd.fail();
  }
  // Mended: sizes from 1 to 16,384 only (negative heights, top-down rows, are not read).
  if (width < 1 || height < 1 || width > kSgBmpMaxSide || height > kSgBmpMaxSide) {
    bmp_error(kSgErrInvImageFormat);
    return rd.fail();
  }
  const int32_t depth = bits == 1 || bits == 4 ? 4 : bits == 8 ? 8 : 32;
  rd.image = static_cast<SgImage*>(qzsg_SgImageCreate(width, height, depth));
  if (!rd.image) return rd.fail();
  if (!qzsg_SgImageAllocatePixels(rd.image)) return rd.fail();
  uint64_t consumed = 14 + uint64_t(headerSize);
  if (bits <= 8) {
    if (headerSize != kSgBmpShortHeader && headerSize != kSgBmpFullHeader) {
      bmp_error(kSgErrInvImageFormat);
      return rd.fail();
    }
    const uint32_t full = 1u << bits;
    const uint32_t count = headerSize == kSgBmpShortHeader ? full : (used > 0 && used < full ? used : full);
    const uint32_t entry = headerSize == kSgBmpShortHeader ? 3 : 4;
    uint8_t stored[256 * 4];
    if (!read_all(s, stored, count * entry)) return rd.fail();
    uint8_t* pal = bytes(rd.image->palette);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = stored + i * entry;
      pal[4 * i] = e[2], pal[4 * i + 1] = e[1], pal[4 * i + 2] = e[0], pal[4 * i + 3] = 255;
    }
    consumed += uint64_t(count) * entry;
  }
  // Mended: a pixel offset inside the bytes already read is refused.
  if (pixelOffset < consumed) {
    bmp_error(kSgErrInvImageFormat);
    return rd.fail();
  }
  if (pixelOffset > consumed && !qzsg_SgStreamSkip(s, uint32_t(pixelOffset - consumed))) return rd.fail();
  const uint32_t bufferBytes = ((bits + 7) / 8) * ((uint32_t(width) + 7) & ~7u);
  rd.rows = static_cast<uint8_t*>(sg_malloc(bufferBytes, kSgBmpHint));
  if (!rd.rows) {
    bmp_error(kSgErrNoMemory);
    return rd.fail();
  }
  std::memset(rd.rows, 0, bufferBytes);
  const uint32_t dataBytes = (uint32_t(width) * bits + 7) / 8;
  const uint32_t rowBytes = (dataBytes + 3) & ~3u;
  const int32_t b = int32_t(bits);
  if (compression != 0 && bits != 24 && bits != 32) {
    if (compression != 1) {
      bmp_error(kSgErrInvImageFormat);
      return rd.fail();
    }
    if (!decode_rle(s, rd.image, rd.rows, dataBytes, b)) return rd.fail();
  } else {
    for (int32_t i = 0; i < height; ++i)
      if (!read_all(s, rd.rows, rowBytes) || !func_004b9e00(rd.image, height - 1 - i, rd.rows, b)) return rd.fail();
  }
  sg_free(rd.rows);
  qzsg_SgStreamClose(s, nullptr);
  return rd.image;
}
QZ_NATIVE(0x4BA2A0, func_004ba2a0, "pp");

// ---- Writing ----

int32_t qzsg_func_003d81d0(SgStream* s, int32_t bits, const SgImage* im) {
  const uint32_t headerBytes = bits <= 8 ? 54u + (4u << bits) : 54u;
  const uint32_t rowBytes = ((uint32_t(bits) * uint32_t(im->width) + 31) >> 5) * 4;
  uint8_t h[14] = {'B', 'M'};
  put32(h + 2, headerBytes + rowBytes * uint32_t(im->height));
  put32(h + 10, headerBytes);
  return qzsg_SgStreamWrite(s, h, sizeof h) != nullptr;
}

int32_t qzsg_func_003d8300(SgStream* s, int32_t bits, const SgImage* im) {
  uint8_t h[40] = {};
  put32(h, kSgBmpFullHeader);
  put32(h + 4, uint32_t(im->width));
  put32(h + 8, uint32_t(im->height));
  put16(h + 12, 1);
  put16(h + 14, uint32_t(bits));
  if (bits <= 8) put32(h + 32, 1u << bits), put32(h + 36, 1u << bits);
  if (!qzsg_SgStreamWrite(s, h, sizeof h)) return 0;
  if (bits > 8) return 1;
  const uint8_t* pal = bytes(im->palette);
  uint8_t entries[256 * 4];
  for (uint32_t i = 0; i < (1u << bits); ++i)
    entries[4 * i] = pal[4 * i + 2], entries[4 * i + 1] = pal[4 * i + 1], entries[4 * i + 2] = pal[4 * i],
                entries[4 * i + 3] = 255;
  return qzsg_SgStreamWrite(s, entries, 4u << bits) != nullptr;
}

int32_t func_004b9ba0(SgStream* s, const SgImage* im, int32_t row, int32_t bits, uint8_t* buffer) {
  const uint8_t* p = bytes(im->pixels) + int64_t(row) * im->stride;
  const int32_t w = im->width;
  uint32_t n = 0;
  if (bits == 8) {
    std::memcpy(buffer, p, size_t(w));
    n = uint32_t(w);
  } else if (bits == 4) {
    for (int32_t x = 0; x < w; x += 2)
      buffer[n++] = uint8_t((p[x] & 0x0F) << 4 | (x + 1 < w ? p[x + 1] & 0x0F : 0));
  } else {
    for (int32_t x = 0; x < w; ++x) buffer[n++] = p[4 * x + 2], buffer[n++] = p[4 * x + 1], buffer[n++] = p[4 * x];
  }
  static const uint8_t zeros[3] = {};
  const uint32_t pad = (4 - n % 4) % 4;
  if (!qzsg_SgStreamWrite(s, buffer, n) || (pad && !qzsg_SgStreamWrite(s, zeros, pad))) return 0;
  return int32_t(n + pad);
}
QZ_NATIVE(0x4B9BA0, func_004b9ba0, "ippiip");

int32_t func_004b9d40(SgStream* s, int32_t bits, const SgImage* im) {
  auto* buffer = static_cast<uint8_t*>(sg_malloc(3u * uint32_t(im->width) + 4, kSgBmpHint));
  if (!buffer) return 0;
  bool ok = true;
  for (int32_t y = im->height - 1; y >= 0 && ok; --y) ok = func_004b9ba0(s, im, y, bits, buffer) != 0;
  sg_free(buffer);
  return ok ? 1 : 0;
}
QZ_NATIVE(0x4B9D40, func_004b9d40, "ipip");

void* func_004bad50(void* image, const char* name) {
  const auto* im = static_cast<const SgImage*>(image);
  // Mended: an image that cannot be written (no pixels, or an indexed image without palette,
  // whose rows the 24-bit writer would read as four bytes a pixel) is refused before the file is
  // made.
  if (!im || !im->pixels || im->width < 0 || im->height < 0 || (im->depth != 32 && !im->palette) ||
      (im->depth != 4 && im->depth != 8 && im->depth != 32))
    return nullptr;
  auto* s = static_cast<SgStream*>(qzsg_SgStreamOpen(kSgStreamFileName, kSgStreamWrite, name));
  if (!s) return nullptr;
  const int32_t bits = im->palette && (im->depth == 4 || im->depth == 8) ? im->depth : 24;
  const bool written = qzsg_func_003d81d0(s, bits, im) && qzsg_func_003d8300(s, bits, im) && func_004b9d40(s, bits, im);
  const bool closed = qzsg_SgStreamClose(s, nullptr) != 0;
  // Mended: a write that failed returns 0 rather than the image.
  return written && closed ? image : nullptr;
}
QZ_NATIVE(0x4BAD50, func_004bad50, "ppp");
