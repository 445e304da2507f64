// Raster upload: conversion of console pixel formats to RGBA8 (SSE2 for the 16- and 32-bit
// formats, per pixel for the rest and the tails), power-of-two textures with the raster in the
// corner, the alpha range, direct RGBA uploads and the re-upload after a lost context.
#include "platform/gl/raster_upload.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gl/camera_target.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/raster_table.h"
#include "platform/gl/renderer_services.h"
#include "platform/gl/texture_dump.h"
#include "platform/qzcontent_source.h"
#include "sg/sg_raster.h"

namespace {

constexpr uint8_t kOriginFramebuffer = 4, kOriginMovie = 5;

uint8_t widen5(uint32_t x) { return uint8_t((x << 3) | (x >> 2)); }
uint8_t widen6(uint32_t x) { return uint8_t((x << 2) | (x >> 4)); }

struct Alpha {
  uint8_t lo = 255, hi = 0;
};

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One pixel of a 16-bit format, per the layouts' rules.
void px16(uint32_t code, uint16_t v, uint8_t* d) {
  switch (code) {
    case kQzglFormat1555:
      d[0] = widen5((v >> 10) & 31), d[1] = widen5((v >> 5) & 31), d[2] = widen5(v & 31), d[3] = v & 0x8000 ? 255 : 0;
      break;
    case kQzglFormat565:
      d[0] = widen5(v >> 11), d[1] = widen6((v >> 5) & 63), d[2] = widen5(v & 31), d[3] = 255;
      break;
    default:  // 4444
      d[0] = uint8_t(((v >> 8) & 15) * 17), d[1] = uint8_t(((v >> 4) & 15) * 17), d[2] = uint8_t((v & 15) * 17),
      d[3] = uint8_t((v >> 12) * 17);
      break;
  }
}

// The per-pixel path of a row from pixel x on (one loop per format).
void row_scalar(uint32_t code, const uint8_t* s, uint8_t* d, int32_t x, int32_t w, const uint8_t (*pal)[4],
                Alpha& alpha) {
  uint8_t lo = alpha.lo, hi = alpha.hi;
  auto note = [&](uint8_t a) {
    lo = a < lo ? a : lo;
    hi = a > hi ? a : hi;
  };
  uint8_t* o = d + size_t(x) * 4;
  switch (code) {
    case kQzglFormat1555: case kQzglFormat565: case kQzglFormat4444:
      for (; x < w; ++x, o += 4) px16(code, u16(s + size_t(x) * 2), o), note(o[3]);
      break;
    case kQzglFormatLum8:  // opaque: the caller sets the range
      for (; x < w; ++x, o += 4) o[0] = o[1] = o[2] = s[x], o[3] = 255;
      break;
    case kQzglFormat888:
      for (; x < w; ++x, o += 4) memcpy(o, s + size_t(x) * 3, 3), o[3] = 255;
      break;
    case kQzglFormatPal8:
      for (; x < w; ++x, o += 4) memcpy(o, pal[s[x]], 4), note(o[3]);
      break;
    case kQzglFormatPal4:
      for (; x < w; ++x, o += 4) memcpy(o, pal[(s[x / 2] >> ((x & 1) * 4)) & 15], 4), note(o[3]);
      break;
    default:
      for (; x < w; ++x, o += 4) memcpy(o, s + size_t(x) * 4, 4), note(o[3]);
      break;
  }
  alpha.lo = lo;
  alpha.hi = hi;
}

// 8 pixels of a 16-bit format at a time; returns the pixels done.
int32_t row_sse16(uint32_t code, const uint8_t* s, uint8_t* d, int32_t w, __m128i& amin, __m128i& amax) {
  const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63), m4 = _mm_set1_epi16(15);
  const __m128i ff = _mm_set1_epi16(255);
  int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(x) * 2));
    __m128i r, g, b, a;
    if (code == kQzglFormat1555) {
      r = _mm_and_si128(_mm_srli_epi16(v, 10), m5);
      g = _mm_and_si128(_mm_srli_epi16(v, 5), m5);
      b = _mm_and_si128(v, m5);
      r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
      g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
      b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
      a = _mm_and_si128(_mm_srai_epi16(v, 15), ff);
    } else if (code == kQzglFormat565) {
      r = _mm_srli_epi16(v, 11);
      g = _mm_and_si128(_mm_srli_epi16(v, 5), m6);
      b = _mm_and_si128(v, m5);
      r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
      g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
      b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
      a = ff;
    } else {
      r = _mm_and_si128(_mm_srli_epi16(v, 8), m4);
      g = _mm_and_si128(_mm_srli_epi16(v, 4), m4);
      b = _mm_and_si128(v, m4);
      a = _mm_srli_epi16(v, 12);
      r = _mm_or_si128(r, _mm_slli_epi16(r, 4));  // x * 17 for a nibble
      g = _mm_or_si128(g, _mm_slli_epi16(g, 4));
      b = _mm_or_si128(b, _mm_slli_epi16(b, 4));
      a = _mm_or_si128(a, _mm_slli_epi16(a, 4));
    }
    amin = _mm_min_epi16(amin, a);
    amax = _mm_max_epi16(amax, a);
    const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
    const __m128i ba = _mm_or_si128(b, _mm_slli_epi16(a, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4 + 16), _mm_unpackhi_epi16(rg, ba));
  }
  return x;
}

// 4 pixels of 8888 at a time (a copy); returns the pixels done.
int32_t row_sse32(const uint8_t* s, uint8_t* d, int32_t w, __m128i& amin, __m128i& amax) {
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(x) * 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + size_t(x) * 4), v);
    const __m128i a = _mm_srli_epi32(v, 24);  // 0..255 in the low half of each lane
    amin = _mm_min_epi16(amin, _mm_or_si128(a, _mm_set1_epi32(0x00FF0000)));
    amax = _mm_max_epi16(amax, a);
  }
  return x;
}

uint8_t reduce(__m128i v, bool take_min) {
  alignas(16) int16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  int16_t r = lanes[0];
  for (int16_t l : lanes) r = take_min ? (l < r ? l : r) : (l > r ? l : r);
  return uint8_t(r);
}

// The palette table: 16 or 256 entries, console alpha widened, an 8-bit palette read through the
// CLUT order (bits 3 and 4 of the index swapped).
void palette_table(uint32_t code, const uint8_t* palette, uint8_t (*out)[4]) {
  const int n = code == kQzglFormatPal4 ? 16 : 256;
  memset(out, 0, size_t(n) * 4);
  if (!palette) return;
  for (int i = 0; i < n; ++i) {
    const int at = code == kQzglFormatPal4 ? i : (i & ~0x18) | ((i & 8) << 1) | ((i & 16) >> 1);
    const uint8_t* e = palette + size_t(at) * 4;
    out[i][0] = e[0], out[i][1] = e[1], out[i][2] = e[2];
    out[i][3] = e[3] >= 128 ? 255 : uint8_t(e[3] * 2);
  }
}

uint32_t pow2(int32_t v) {
  uint32_t p = 1;
  while (p < uint32_t(v) && p < 0x80000000u) p <<= 1;
  return p;
}

bool is_pow2(int32_t v) { return v > 0 && (uint32_t(v) & (uint32_t(v) - 1)) == 0; }

// The raster's palette when all its entries lie in guest memory, else null.
const uint8_t* palette_of(const SgRaster* r, uint32_t code) {
  const uint64_t bytes = code == kQzglFormatPal4 ? 64 : 1024;
  if (!r->palette || uint64_t(r->palette) + bytes > kGuestBlockSize) return nullptr;
  return static_cast<const uint8_t*>(qz_g2h(r->palette));
}

// Hands the converted image to the texture dump with the raster's provenance; without a
// content record, or for origins the dump does not keep, an empty submission counts it excluded.
void hand_over(QzglRasterRecord* rec, uint32_t code, const uint8_t* palette, const uint8_t* rgba) {
  const SgRaster* r = rec->raster;
  const uint8_t type = r->type & 7;
  const bool framebuffer = rec->frame_index || type == kQzglRasterZBuffer || type == kQzglRasterCamera ||
                           type == kQzglRasterCameraTexture;
  const uint32_t origin = framebuffer ? kOriginFramebuffer : rec->content_origin;
  if (qz_content_sources_enabled()) qz_content_sources_assert_owner();
  auto* content = static_cast<QzContentRecord*>(rec->content);
  if (content) content->key[0] = 0;
  if (!content || origin == kQzOriginOverride || origin == kQzOriginFramebuffer || origin == kQzOriginMovie ||
      origin == kQzOriginProcedural) {
    qz_texture_dump_submit(nullptr, origin, nullptr, nullptr);
    return;
  }
  const bool palettised = code == kQzglFormatPal8 || code == kQzglFormatPal4;
  uint8_t pal[256][4];
  QzTextureDumpImage image{};
  image.width = uint32_t(r->width);
  image.height = uint32_t(r->height);
  image.format = content->source.format ? content->source.format
                 : code == kQzglFormatPal4 ? 8
                 : code == kQzglFormatPal8 ? 9
                                           : uint32_t(r->format & 0x7F);
  if (palettised) {
    palette_table(code, palette, pal);
    image.palette_format = content->source.palette_format ? content->source.palette_format : 1;
    image.palette_entries = code == kQzglFormatPal4 ? 16 : 256;
    image.palette = pal[0];
  }
  image.pixels = rgba;
  qz_texture_dump_submit(&image, origin, content->source.path, content->key);
}

// RGBA8 read from console-layout pixels as host ones, corrected: 32-bit alpha widened from
// 0..128, 16-bit red and blue exchanged (the console keeps red in the low five bits).
void console_to_rgba(uint32_t code, uint8_t* rgba, size_t n, uint8_t* lo, uint8_t* hi) {
  auto widen = [](uint8_t a) { return a >= 128 ? uint8_t(255) : uint8_t(a * 2); };
  for (size_t i = 0; i < n; ++i) {
    uint8_t* p = rgba + 4 * i;
    if (code == kQzglFormat8888) p[3] = widen(p[3]);
    else std::swap(p[0], p[2]);
  }
  if (code == kQzglFormat8888) *lo = widen(*lo), *hi = widen(*hi);
}

}  // namespace

void qzgl_raster_convert(const QzglConvertSource& src, uint8_t* out, uint8_t* alpha_min, uint8_t* alpha_max,
                         int simd) {
  const uint32_t code = src.code;
  const bool palettised = code == kQzglFormatPal8 || code == kQzglFormatPal4;
  uint8_t pal[256][4];
  if (palettised) palette_table(code, src.palette, pal);
  const bool sixteen = code == kQzglFormat1555 || code == kQzglFormat565 || code == kQzglFormat4444;
  const bool opaque = code == kQzglFormat565 || code == kQzglFormatLum8 || code == kQzglFormat888;
  const bool wide = !sixteen && !palettised && code != kQzglFormatLum8 && code != kQzglFormat888;
  Alpha alpha;
  __m128i amin = _mm_set1_epi16(255), amax = _mm_setzero_si128();
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = src.pixels + y * src.stride;
    uint8_t* d = out + size_t(y) * size_t(src.width) * 4;
    int32_t x = 0;
    if (simd && sixteen) x = row_sse16(code, s, d, src.width, amin, amax);
    else if (simd && wide) x = row_sse32(s, d, src.width, amin, amax);
    row_scalar(code, s, d, x, src.width, pal, alpha);
    if (opaque) alpha.lo = alpha.hi = 255;
  }
  if (simd && src.height > 0) {
    // The vector lanes start at 255 / 0: only pixels they saw can move them.
    const uint8_t lo = reduce(amin, true), hi = reduce(amax, false);
    if (lo < alpha.lo) alpha.lo = lo;
    if (hi > alpha.hi) alpha.hi = hi;
    if (opaque) alpha.lo = alpha.hi = 255;
  }
  *alpha_min = alpha.lo;
  *alpha_max = alpha.hi;
}

int qzgl_raster_upload(QzglRasterRecord* rec) {
  SgRaster* r = rec->raster;
  const int32_t w = r->width, h = r->height;
  const uint32_t code = qzgl_raster_format_code(r->format);
  const uint32_t read_code = code ? code : kQzglFormat8888;  // any other code is copied as 8888
  // Mended: the raster's size, stride and format are game data; the walk they describe must fit
  // in the block recorded for it.
  const uint64_t row = qzgl_raster_row_bytes(read_code, w);
  const int64_t stride = r->stride;
  if (w <= 0 || h < 0 || stride < 0 ||
      (h > 0 && uint64_t(h - 1) * uint64_t(stride) + row > rec->block_bytes)) {
    fprintf(stderr, "qzgl: %dx%d raster (stride %lld, format 0x%02x) does not fit its %llu-byte block; not uploaded\n",
            w, h, static_cast<long long>(stride), r->format, static_cast<unsigned long long>(rec->block_bytes));
    return 0;
  }
  const size_t bytes = size_t(w) * size_t(h) * 4;
  uint8_t* rgba = static_cast<uint8_t*>(malloc(bytes ? bytes : 1));
  if (!rgba) {
    fprintf(stderr, "qzgl: out of memory converting a %dx%d raster\n", w, h);
    return 0;
  }
  const uint8_t* palette = nullptr;
  if (read_code == kQzglFormatPal8 || read_code == kQzglFormatPal4) palette = palette_of(r, read_code);
  uint8_t lo = 255, hi = 0;
  qzgl_raster_convert(QzglConvertSource{read_code, w, h, stride, rec->pixels, palette}, rgba, &lo, &hi, 1);
  // Linux adaptation: pixels the driver's set-image conversion wrote keep the console layouts
  // (32-bit alpha 0..128, 16-bit red in the low bits); they are brought to RGBA8 here.
  if (rec->console_layout && (read_code == kQzglFormat8888 || read_code == kQzglFormat1555))
    console_to_rgba(read_code, rgba, size_t(w) * size_t(h), &lo, &hi);

  if (qz_texture_dump_active()) hand_over(rec, read_code, palette, rgba);

  qzgl_raster_upload_rgba(rec, w, h, rgba);
  const uint8_t type = r->type & 7;
  if ((type == kQzglRasterNormal || type == kQzglRasterTexture) && !rec->frame_index && is_pow2(w) && is_pow2(h)) {
    rec->alpha_min = lo;
    rec->alpha_max = hi;
    rec->alpha_valid = 1;
  }
  free(rgba);
  return 1;
}

void qzgl_raster_upload_rgba(QzglRasterRecord* rec, int32_t w, int32_t h, const uint8_t* rgba) {
  if (rec->texture) qzgl_im2d_flush();
  rec->alpha_valid = 0;
  const uint32_t W2 = pow2(w), H2 = pow2(h);
  qzgl_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (rec->texture) {
    qzgl_glBindTexture(GL_TEXTURE_2D, rec->texture);
    if (rgba) qzgl_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return;
  }
  qzgl_glGenTextures(1, &rec->texture);
  qzgl_glBindTexture(GL_TEXTURE_2D, rec->texture);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  qzgl_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (rgba && uint32_t(w) == W2 && uint32_t(h) == H2) {
    qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(W2), GLsizei(H2), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return;
  }
  void* zero = calloc(size_t(W2) * H2, 4);
  qzgl_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(W2), GLsizei(H2), 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  free(zero);
  if (rgba) qzgl_glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

int qzgl_raster_set_rgba(void* raster, const uint8_t* rgba, int32_t w, int32_t h) {
  QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec || !rgba) return -1;
  const SgRaster* r = rec->raster;
  if (w != r->width || h != r->height) return -1;
  qzgl_raster_content_exclude(raster, kOriginMovie);
  rec->content_origin = kOriginMovie;
  qzgl_raster_upload_rgba(rec, w, h, rgba);
  return 0;
}

uint32_t qzgl_raster_image_texture(void* raster) {
  QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec) return 0;
  const SgRaster* r = rec->raster;
  if (r->width <= 0 || r->height <= 0) return 0;
  qzgl_raster_content_exclude(raster, kOriginMovie);
  rec->content_origin = kOriginMovie;
  if (!rec->texture) {
    void* zero = calloc(size_t(r->width) * size_t(r->height), 4);
    if (!zero) return 0;
    qzgl_raster_upload_rgba(rec, r->width, r->height, static_cast<const uint8_t*>(zero));
    free(zero);
  }
  return rec->texture;
}

int qzgl_raster_alpha_range(const void* raster, uint8_t* out_min, uint8_t* out_max) {
  const QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec || !rec->alpha_valid || !rec->texture) return 0;
  *out_min = rec->alpha_min;
  *out_max = rec->alpha_max;
  return 1;
}

int qzgl_raster_image_in_part(const QzglRasterRecord* rec, int32_t* width, int32_t* height) {
  if (!rec || !rec->texture || rec->frame_index || rec->target_width || rec->target_height) return 0;
  const int32_t w = rec->raster->width, h = rec->raster->height;
  if (w <= 0 || h <= 0 || (is_pow2(w) && is_pow2(h))) return 0;
  *width = w;
  *height = h;
  return 1;
}

uint32_t qzgl_raster_texture(const void* raster) {
  QzglRasterRecord* rec = qzgl_raster_find(raster);
  if (!rec) return 0;
  if (rec->frame_index == 1) qzgl_frame_copy(rec);
  else if (rec->frame_index == 2) {
    // Bound without the getter's fetch before any present copied into it: the frame so far
    // stands in, so the bind still finds a texture.
    if (!qzgl_frame_raster_copied_at_present() && !rec->texture) qzgl_frame_copy(rec);
    qzgl_frame_raster_used();
    qzgl_frame_hold_resolve();  // the last present's picture, copied now that it is read
  }
  return rec->texture;
}

void qzgl_raster_context_lost() {
  qzgl_camera_targets_context_lost();
  qzgl_raster_for_each_live([](QzglRasterRecord* rec) {
    const bool had = rec->texture != 0;
    rec->texture = 0;
    rec->target_width = rec->target_height = 0;
    const uint8_t type = rec->raster->type & 7;
    if (had && !rec->frame_index && rec->pixels &&
        (type == kQzglRasterNormal || type == kQzglRasterTexture || type == kQzglRasterCameraTexture))
      qzgl_raster_upload(rec);
  });
}
