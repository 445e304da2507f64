// Native textures: the platform chunk of model, world and dictionary files read into an engine
// raster and texture. The pixel chunk is either the raster's own rows, or the console's GS
// transfer packets whose image transfers hold pixels swizzled the way the GS texture memory lays
// them out; both swizzles are undone here into plain rows of indices.
#include "platform/gl/native_texture.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gl/raster_table.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/qzcontent_source.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"
#include "sg/sg.h"
#include "sg/sg_base.h"
#include "sg/sg_raster.h"
#include "sg/sg_stream.h"
#include "sg/sg_texture.h"

namespace {

constexpr uint32_t kChunkStruct = 1;
constexpr uint32_t kHeaderMin = 16, kHeaderMax = 64;
// Mended: a pixel chunk from a stream whose size cannot be told is capped at this many bytes
// (the largest texture, 4096 x 4096 x 4, with room for its packets and palette).
constexpr uint32_t kPixelChunkCap = 64u << 20;

// The block table of the GS's 4-bit and 16-bit page layouts.
constexpr uint8_t kBlockTable[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                                     16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};

uint32_t swap34(uint32_t i) { return (i & ~0x18u) | ((i & 8) << 1) | ((i & 0x10) >> 1); }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Console alpha (0..128) widened to 0..255 in every fourth byte from index 3.
void widen_alpha(uint8_t* p, uint64_t n) {
  for (uint64_t i = 3; i < n; i += 4) p[i] = p[i] >= 128 ? 255 : uint8_t(p[i] * 2);
}

// Finds a chunk: 1 found, 0 missing (or the stream failed), -1 a version out of range.
int find_chunk(SgStream* s, uint32_t wanted, uint32_t* length) {
  for (;;) {
    uint32_t type, len, ver;
    if (!qzsg_SgStreamReadChunkHeader(s, &type, &len, &ver, nullptr)) return 0;
    if (type != wanted) {
      if (!qzsg_SgStreamSkip(s, len)) return 0;
      continue;
    }
    if (ver < kSgOldestVersion || ver > kSgLibraryVersion) return -1;
    *length = len;
    return 1;
  }
}

void read_failed(int code) {
  fprintf(stderr, "qzgl_native: native texture read failed (error %d)\n", code);
  if (code == 1) sg_error(1, kSgErrBadVersion);
}

// Raw indices of kind 0 or 1 and the palette behind them.
bool decode_raw(const QzglNativeHeader& h, const uint8_t* data, size_t length, uint8_t* indices, const uint8_t** palette) {
  const int32_t w = h.width, ht = h.height;
  const bool eight = h.depth == 8;
  if (w <= 0 || ht <= 0 || uint64_t(w) * uint64_t(ht) >= (1ull << 32) || (h.depth != 4 && h.depth != 8)) return false;
  const uint64_t L = h.pixel_bytes, need = eight ? 1024 : 64;
  if (L > length || h.palette_bytes < need || length - L < need) return false;
  const uint32_t kind = h.format >> 16;
  if (kind == 0) {
    const uint64_t row = eight ? uint64_t(w) : (uint64_t(w) + 1) / 2;
    if (L < uint64_t(ht) * row) return false;
    for (int32_t y = 0; y < ht; ++y) {
      const uint8_t* src = data + uint64_t(y) * row;
      uint8_t* dst = indices + uint64_t(y) * uint64_t(w);
      for (int32_t x = 0; x < w; ++x) dst[x] = eight ? src[x] : uint8_t((src[x / 2] >> ((x & 1) * 4)) & 0xF);
    }
  } else if (eight) {
    if (!qzgl_gs_unswizzle8(data, L, w, ht, indices)) return false;
  } else if (!qzgl_gs_unswizzle4(data, L, w, ht, indices)) {
    return false;
  }
  *palette = data + L;
  return true;
}

// Indices and palette from GS transfer packets (kind 2 or more).
bool decode_packets(const QzglNativeHeader& h, const uint8_t* data, size_t length, uint8_t* indices,
                    uint8_t* decoded_palette) {
  QzglGsTransfer tr[kQzglGsMaxTransfers];
  const int count = qzgl_gs_transfers(data, length, tr);
  if (count < 2) return false;
  const int32_t w = h.width, ht = h.height;
  const bool eight = h.depth == 8;
  const uint8_t* block = data + tr[0].offset;
  const uint64_t block_len = tr[0].length;
  const int64_t A = eight ? (int64_t(w) + 15) / 16 * 16 : (int64_t(w) + 31) / 32 * 32;
  const uint64_t aligned_bytes = eight ? uint64_t(A) * uint64_t(ht) : uint64_t(A) * uint64_t(ht) / 2;
  const bool straight = w == A || block_len < aligned_bytes;
  const int32_t n = straight ? w : int32_t(A);
  std::vector<uint8_t> wide;
  uint8_t* dst = indices;
  if (!straight) {
    wide.resize(size_t(n) * size_t(ht));
    dst = wide.data();
  }
  const bool ok = eight ? qzgl_gs_unswizzle8(block, block_len, n, ht, dst) : qzgl_gs_unswizzle4(block, block_len, n, ht, dst);
  if (!ok) return false;
  if (!straight)
    for (int32_t y = 0; y < ht; ++y) memcpy(indices + size_t(y) * size_t(w), wide.data() + size_t(y) * size_t(n), size_t(w));
  const QzglGsTransfer& pal = tr[count - 1];
  const uint32_t entries = eight ? 256 : 16;
  if (pal.length < entries * 4) return false;
  for (uint32_t j = 0; j < entries; ++j) memcpy(decoded_palette + 4 * j, data + pal.offset + 4 * (eight ? swap34(j) : j), 4);
  return true;
}

}  // namespace

int qzgl_gs_transfers(const uint8_t* data, size_t length, QzglGsTransfer* out) {
  int count = 0;
  uint64_t off = 0;
  while (off + 16 <= length) {
    uint64_t tag;
    memcpy(&tag, data + off, 8);
    const uint64_t nloop = tag & 0x7FFF, flg = (tag >> 58) & 3;
    const uint64_t nreg = (tag >> 60) ? (tag >> 60) : 16;
    off += 16;
    if (flg == 3) break;
    if (flg == 0) {
      off += nloop * nreg * 16;
    } else if (flg == 1) {
      off += (nloop * nreg * 8 + 8) & ~uint64_t(15);
    } else {
      const uint64_t n = nloop * 16;
      if (off + n > length || count == kQzglGsMaxTransfers) return -1;
      out[count++] = {uint32_t(off), uint32_t(n)};
      off += n;
    }
  }
  return count;
}

bool qzgl_gs_unswizzle8(const uint8_t* block, size_t length, int32_t n, int32_t h, uint8_t* out) {
  if (n <= 0 || h <= 0 || n % 16 || h % 16 || length < uint64_t(n) * uint64_t(h)) return false;
  // For 16 columns from x (a multiple of 16) the indices lie in the 32 bytes from row + 2x: byte
  // B of 32-bit word (k + 4s) AND 7 for column k < 8, byte B + 2 for column k >= 8, with
  // B = (y >> 1) AND 1. Each group is taken from its eight words with SSE2.
  for (uint32_t y = 0; y < uint32_t(h); ++y) {
    const uint32_t s = ((y + 2) >> 2) & 1, byte = (y >> 1) & 1;
    const uint64_t row = 4 * uint64_t(2 * (y >> 2) + (y & 1)) * uint64_t(n / 2);
    uint8_t* dst = out + size_t(y) * size_t(n);
    if (row + 2 * uint64_t(n) <= length) {
      const __m128i mask = _mm_set1_epi32(0xFF);
      const __m128i low = _mm_cvtsi32_si128(int(8 * byte)), high = _mm_cvtsi32_si128(int(8 * (byte + 2)));
      for (int32_t x = 0; x < n; x += 16) {
        const uint8_t* p = block + row + 2 * uint64_t(x);
        const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i a = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(w0, low), mask),
                                          _mm_and_si128(_mm_srl_epi32(w1, low), mask));
        const __m128i b = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(w0, high), mask),
                                          _mm_and_si128(_mm_srl_epi32(w1, high), mask));
        __m128i v = _mm_packus_epi16(a, b);
        // s = 1 starts each half four words on: swap the 4-byte lanes of each half.
        if (s) v = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), v);
      }
    } else {
      // The last rows of a block exactly n x h long: per byte, an address past the block reads 0.
      for (uint32_t x = 0; x < uint32_t(n); ++x) {
        const uint64_t a = row + 4 * (((x + 4 * s) & 7) + 8 * (x >> 4)) + 2 * ((x >> 3) & 1) + byte;
        dst[x] = a < length ? block[a] : 0;
      }
    }
  }
  return true;
}

bool qzgl_gs_unswizzle4(const uint8_t* block, size_t length, int32_t w, int32_t h, uint8_t* out) {
  if (w <= 0 || h <= 0 || h % 8 || w % 16 || length < uint64_t(w) * uint64_t(h) / 2) return false;
  constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  const uint32_t w16 = uint32_t(w) / 2, h16 = uint32_t(h) / 2;
  const uint32_t n16 = (w16 + 63) / 64, rows16 = (h16 + 63) / 64;
  const uint64_t units = uint64_t(n16) * rows16 * 4096;
  std::vector<uint32_t> memory(units, kEmpty);
  for (uint32_t Y = 0; Y < h16; ++Y)
    for (uint32_t X = 0; X < w16; ++X) {
      const uint32_t u = ((X >> 3) & 1) | (X & 1) << 1 | (Y & 1) << 2 | ((X >> 1) & 3) << 3 | ((Y >> 1) & 3) << 5;
      const uint64_t a = 4096ull * ((Y / 64) * n16 + X / 64) + 128u * kBlockTable[4 * ((Y >> 3) & 7) + ((X >> 4) & 3)] + u;
      const uint64_t i = 2 * (uint64_t(Y) * w16 + X);
      memory[a] = uint32_t(block[i]) | uint32_t(block[i + 1]) << 8;
    }
  const uint32_t n4 = (uint32_t(w) + 127) / 128;
  for (uint32_t y = 0; y < uint32_t(h); ++y)
    for (uint32_t x = 0; x < uint32_t(w); ++x) {
      const uint32_t v = ((x >> 4) & 1) | (x & 1) << 1 | (y & 1) << 2 | ((x >> 1) & 1) << 3 |
                         (((x >> 2) ^ (y >> 2) ^ (y >> 1)) & 1) << 4 | ((y >> 2) & 3) << 5;
      const uint64_t a = 4096ull * ((y / 128) * n4 + x / 128) + 128u * kBlockTable[4 * ((y >> 4) & 7) + ((x >> 5) & 3)] + v;
      const uint32_t value = a < units && memory[a] != kEmpty ? memory[a] : 0;
      out[size_t(y) * size_t(w) + x] = uint8_t((value >> (8 * ((x >> 3) & 1) + 4 * ((y >> 1) & 1))) & 0xF);
    }
  return true;
}

bool qzgl_native_decode(const QzglNativeHeader& h, const uint8_t* data, size_t length, QzglNativeTarget* t) {
  t->entries = 0;
  const uint32_t o = h.format, f = o & 0xF00, kind = o >> 16;
  const int32_t w = h.width, ht = h.height;
  // Mended: sizes beyond the cap (or not positive) are refused before anything is decoded.
  if (w <= 0 || ht <= 0 || w > kQzglNativeMaxSide || ht > kQzglNativeMaxSide || !t->pixels || t->stride < 0 ||
      t->height < 0)
    return false;
  const uint64_t raster_bytes = std::min(uint64_t(t->stride) * uint64_t(t->height), t->bytes);
  if (!(o & ~0x19FFFu)) {
    const uint64_t n = std::min<uint64_t>(length, raster_bytes);
    memcpy(t->pixels, data, n);
    if (f == 0x500) widen_alpha(t->pixels, n);
    return true;
  }
  const bool pal4 = (o & 0x4000) != 0, pal8 = !pal4 && (o & 0x2000);
  // Mended: the depth must match the palette flag (4 with 0x4000, 8 with 0x2000); otherwise an
  // 8-bit store would overrun a 4-bit raster's block and its 16-entry palette.
  if ((pal4 && h.depth != 4) || (pal8 && h.depth != 8)) return false;
  const uint64_t pixels = uint64_t(w) * uint64_t(ht);
  if (h.depth == 32) {
    const uint64_t need = pixels * 4;
    if (raster_bytes < need) return false;
    QzglGsTransfer tr[kQzglGsMaxTransfers];
    const int count = qzgl_gs_transfers(data, length, tr);
    if (count < 1 || tr[0].length < need) return false;
    memcpy(t->pixels, data + tr[0].offset, need);
    if (f == 0x500) widen_alpha(t->pixels, need);
    return true;
  }
  // Mended: an indexed decode needs a palette flag (the raster has no palette otherwise).
  if (!pal4 && !pal8) return false;
  std::vector<uint8_t> indices(pixels);
  uint8_t decoded[1024];
  if (kind >= 2) {
    if (!decode_packets(h, data, length, indices.data(), decoded)) return false;
  } else {
    const uint8_t* palette = nullptr;
    if (!decode_raw(h, data, length, indices.data(), &palette)) return false;
    memcpy(decoded, palette, pal8 ? 1024 : 64);
  }
  if (pal8) {
    if (t->bytes < pixels) return false;
    memcpy(t->pixels, indices.data(), pixels);
  } else {
    const uint64_t row = (uint64_t(w) + 1) / 2;
    if (uint64_t(ht - 1) * uint64_t(t->stride) + row > t->bytes) return false;
    for (int32_t y = 0; y < ht; ++y) {
      uint8_t* dst = t->pixels + uint64_t(y) * uint64_t(t->stride);
      const uint8_t* src = indices.data() + uint64_t(y) * uint64_t(w);
      for (int32_t x = 0; x < w; x += 2)
        dst[x / 2] = uint8_t((src[x] & 0xF) | (x + 1 < w ? (src[x + 1] & 0xF) << 4 : 0));
    }
  }
  t->entries = pal8 ? 256 : 16;
  for (int i = 0; i < t->entries; ++i)
    memcpy(t->palette + 4 * i, decoded + 4 * (pal8 && kind >= 2 ? swap34(uint32_t(i)) : uint32_t(i)), 4);
  return true;
}

bool qzgl_native_read_header(SgStream* s, QzglNativeHeader* header) {
  uint32_t length = 0;
  const int found = find_chunk(s, kChunkStruct, &length);
  if (found == 0) {
    fprintf(stderr, "qzgl_native: no native texture chunk header\n");
    return false;
  }
  if (found < 0) {
    read_failed(1);
    return false;
  }
  uint8_t bytes[kHeaderMax] = {};
  if (length < kHeaderMin || length > kHeaderMax || qzsg_SgStreamRead(s, bytes, length) != length) {
    fprintf(stderr, "qzgl_native: native texture header of %d bytes\n", int32_t(length));
    return false;
  }
  header->width = int32_t(le32(bytes));
  header->height = int32_t(le32(bytes + 4));
  header->depth = int32_t(le32(bytes + 8));
  header->format = le32(bytes + 12);
  header->pixel_bytes = le32(bytes + 48);
  header->palette_bytes = le32(bytes + 52);
  return true;
}

bool qzgl_native_read_pixels(SgStream* s, std::vector<uint8_t>* data, int* code, QzContentHostRead* host_read) {
  uint32_t length = 0;
  const int found = find_chunk(s, kChunkStruct, &length);
  *code = found < 0 ? 1 : 0;
  if (found <= 0) return false;
  // Mended: the chunk's length is bounded by what the stream still holds before anything is
  // allocated (a memory stream's size; other streams a fixed cap).
  uint64_t room = kPixelChunkCap;
  uint64_t at = 0;
  if (s->type == kSgStreamMemory && sg_stream_tell(s, &at)) room = s->kind[1] > at ? s->kind[1] - at : 0;
  if (length > room) return false;
  data->assign(std::max<uint32_t>(length, 1), 0);
  if (host_read && qz_content_sources_enabled()) qz_content_host_read_begin(host_read, data->data(), data->size());
  if (qzsg_SgStreamRead(s, data->data(), length) != length) return false;
  data->resize(length);
  return true;
}

void* func_004df3f0(void* stream) {
  auto* s = static_cast<SgStream*>(stream);
  QzglNativeHeader h{};
  if (!s || !qzgl_native_read_header(s, &h)) return nullptr;
  const uint32_t kind = h.format >> 16;
  auto* r = static_cast<SgRaster*>(qzsg_SgRasterCreate(h.width, h.height, h.depth, int32_t(h.format & 0xFFFF)));
  if (!r) {
    fprintf(stderr, "qzgl_native: SgRasterCreate(%d, %d, %d, %#x) failed\n", h.width, h.height, h.depth,
            h.format & 0xFFFF);
    return nullptr;
  }
  int code = 0;
  bool ok = false;
  std::vector<uint8_t> data;
  QzContentHostRead host_read{};
  QzContentSource source{};
  bool sourced = false;
  if (qzgl_native_read_pixels(s, &data, &code, &host_read)) {
    // Provenance of the bytes just read, attached once the raster holds them.
    if (qz_content_sources_enabled() && !data.empty() && qz_content_source_find(data.data(), data.size(), &source)) {
      source.format = 0;
      source.palette_format = (h.format & (kQzglFormatPal8 | kQzglFormatPal4)) ? 1 : 0;
      sourced = true;
    }
    auto* px = static_cast<uint8_t*>(qzsg_SgRasterLock(r, 0, 1));
    const QzglRasterRecord* rec = qzgl_raster_find(r);
    if (px && rec) {
      static QzglNativeTarget t;  // main thread only; the palette table is 1 KiB
      t.pixels = px;
      t.bytes = rec->block_bytes;
      t.stride = r->stride;
      t.height = r->height;
      ok = qzgl_native_decode(h, data.data(), data.size(), &t);
      if (ok && t.entries) {
        auto* pal = static_cast<uint8_t*>(qzsg_SgRasterLockPalette(r, 1));
        if (pal) {
          memcpy(pal, t.palette, size_t(t.entries) * 4);
          if (sourced) qzgl_raster_content_source(r, &source);
          qzsg_SgRasterUnlockPalette(r);
        } else {
          ok = false;
        }
      }
      if (!ok) {
        fprintf(stderr, "qzgl_native: decode of a %dx%d depth %d kind %u texture failed\n", h.width, h.height,
                h.depth, kind);
      }
    }
  }
  if (!ok) {
    qz_content_host_read_end(&host_read);
    read_failed(code);
    qzsg_SgRasterDestroy(r);
    return nullptr;
  }
  if (sourced && !qzgl_raster_find(r)->content) qzgl_raster_content_source(r, &source);
  qzsg_SgRasterUnlock(r);
  qz_content_host_read_end(&host_read);
  return r;
}
QZ_NATIVE(0x4df3f0, func_004df3f0, "pp");

int func_004df9d0(void* stream, void* out_texture, int32_t) {
  auto* s = static_cast<SgStream*>(stream);
  auto* out = static_cast<GuestAddress*>(out_texture);
  if (out) *out = 0;
  if (!s || !out) return 0;
  uint32_t length = 0;
  const int found = find_chunk(s, kChunkStruct, &length);
  if (found < 0) sg_error(1, kSgErrBadVersion);
  if (found <= 0) return 0;
  // Mended: the struct must hold its 8 bytes; only those are read and the rest skipped.
  uint8_t head[8];
  if (length < 8) {
    read_failed(0);
    return 0;
  }
  if (qzsg_SgStreamRead(s, head, 8) != 8 || (length > 8 && !qzsg_SgStreamSkip(s, length - 8))) return 0;
  if (le32(head) != kQzglNativePlatform) return 0;
  const uint32_t word = le32(head + 4);
  // The engine's string reader fills a 128-byte buffer; the texture keeps 32 bytes of it.
  char name[kSgStringChunkBuffer] = {}, mask[kSgStringChunkBuffer] = {};
  if (!qzsg__sgStringStreamFindAndRead(name, s) || !qzsg__sgStringStreamFindAndRead(mask, s)) return 0;
  name[kSgTextureNameSize - 1] = mask[kSgTextureNameSize - 1] = 0;
  const int raster_found = find_chunk(s, kChunkStruct, &length);
  if (raster_found < 0) sg_error(1, kSgErrBadVersion);
  if (raster_found <= 0) return 0;
  auto* r = static_cast<SgRaster*>(func_004df3f0(s));
  if (!r) return 0;
  SgTexture* t = qzsg_SgTextureCreate(r);
  if (!t) {
    qzsg_SgRasterDestroy(r);
    return 0;
  }
  qzsg_func_003ef470(t, name);
  qzsg_func_003ef510(t, mask);
  const uint32_t u = (word >> 8) & 0xF, v = (word >> 12) & 0xF;
  t->filterAddressing = (t->filterAddressing & 0xFFFF0000u) | (word & 0xFFF) | (v ? v : u) << 12;
  *out = qz_h2g(t);
  return 1;
}
QZ_NATIVE(0x4df9d0, func_004df9d0, "ippi");

namespace {
// The pixel and palette byte counts held in words 10 and 11 of the raster's device extension.
void extension_counts(const SgTexture* t, uint32_t* p, uint32_t* q) {
  *p = *q = 0;
  const uint32_t ext = qz_guest_read32(engine_words::kDriverRasterOffset);
  if (!t->raster || ext < 1 || ext > 1023) return;
  *p = qz_guest_read32(t->raster + ext + 40);
  *q = qz_guest_read32(t->raster + ext + 44);
}
}  // namespace

int func_004df7c0(void* out_size, void* texture, int32_t) {
  const auto* t = static_cast<const SgTexture*>(texture);
  if (!out_size || !t) return 0;
  uint32_t p, q;
  extension_counts(t, &p, &q);
  *static_cast<uint32_t*>(out_size) = 20 + (qzsg__sgStringStreamGetSize(t->name) + 12) +
                                      (qzsg__sgStringStreamGetSize(t->mask) + 12) + 100 + p + q;
  return 1;
}
QZ_NATIVE(0x4df7c0, func_004df7c0, "ippi");

int func_004df140(void*, void*) { return qzpc_trap("func_004df140 (no body)", 0x4DF140, __builtin_return_address(0)); }
QZ_NATIVE(0x4df140, func_004df140, "ipp");

int func_004df870(void* stream, void* texture, int32_t) {
  auto* s = static_cast<SgStream*>(stream);
  const auto* t = static_cast<const SgTexture*>(texture);
  if (!s || !t) return 0;
  uint32_t p, q;
  extension_counts(t, &p, &q);
  const uint32_t head[2] = {kQzglNativePlatform, t->filterAddressing};
  if (!qzsg__sgStreamWriteVersionedChunkHeader(s, kChunkStruct, 8, kSgLibraryVersion, kSgLibraryBuild) ||
      !qzsg_SgStreamWriteInt32(s, head, 8) || !qzsg__sgStringStreamWrite(t->name, s) ||
      !qzsg__sgStringStreamWrite(t->mask, s) ||
      !qzsg__sgStreamWriteVersionedChunkHeader(s, kChunkStruct, p + q + 88, kSgLibraryVersion, kSgLibraryBuild))
    return 0;
  return func_004df140(s, t->raster ? qz_g2h(t->raster) : nullptr);
}
QZ_NATIVE(0x4df870, func_004df870, "ippi");
