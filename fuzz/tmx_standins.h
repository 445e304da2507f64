// Stand-ins of the engine calls of the TMX reader for its fuzz targets: images carved upwards
// from a guest arena, 16-byte aligned. In fuzz builds the rounding between blocks, the uncarved
// rest and destroyed images are fenced.
#pragma once
#include <cstdint>

#include "Kernel/tmx_image.h"
#include "Presentation/uttmx.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace tmx_standins {

constexpr GuestAddress kArena = 0x1000000;
constexpr uint32_t kArenaSize = 0x800000;
inline GuestAddress next = kArena;

// Empties the arena (all of it fenced).
inline void reset() {
  next = kArena;
  qz_fence_poison(qz_g2h(kArena), kArenaSize);
}
inline void* bump(uint64_t size) {
  if (size > kArenaSize || next + size > kArena + kArenaSize) return nullptr;
  void* p = qz_g2h(next);
  next += static_cast<GuestAddress>((size + 15) & ~uint64_t{15});
  qz_fence_unpoison(p, size);
  return p;
}
inline void* image_create(int32_t w, int32_t h, int32_t depth) {
  auto* im = static_cast<SgImage*>(bump(sizeof(SgImage)));
  if (im) *im = SgImage{0, w, h, depth, 0, 0, 0};
  return im;
}
inline uint64_t palette_bytes(const SgImage* im) { return im->depth <= 8 ? (4u << im->depth) : 0; }
inline void* image_allocate(void* image) {
  auto* im = static_cast<SgImage*>(image);
  im->stride = (im->width * (im->depth == 32 ? 4 : 1) + 3) & ~3;
  const uint64_t pixels = uint64_t(im->stride) * uint64_t(im->height);
  auto* p = static_cast<uint8_t*>(bump(pixels + palette_bytes(im)));
  if (!p) return nullptr;
  im->pixels = qz_h2g(p);
  im->palette = palette_bytes(im) ? qz_h2g(p + pixels) : 0;
  return image;
}
inline int image_destroy(void* image) {
  auto* im = static_cast<SgImage*>(image);
  if (im->pixels) qz_fence_poison(qz_g2h(im->pixels), uint64_t(im->stride) * uint64_t(im->height) + palette_bytes(im));
  qz_fence_poison(im, sizeof *im);
  return 1;
}

// Rasters for uttmxCreateRasterFromTmx: the record, then exactly the pixel bytes the maker may
// copy for the depth and a 1,024-byte palette for depths up to 8, all carved from the arena.
inline uint64_t raster_pixel_bytes(const SgRaster* r) {
  const uint64_t w = uint32_t(r->width), h = uint32_t(r->height);
  switch (r->depth) {
    case 4: return (w / 2) * h;
    case 8: return w * h;
    case 16: return w * h * 2;
    case 24: case 32: return w * h * 4;
    default: return 0;
  }
}
inline void* raster_create(int32_t w, int32_t h, int32_t depth, int32_t) {
  auto* r = static_cast<SgRaster*>(bump(sizeof(SgRaster)));
  if (!r) return nullptr;
  *r = SgRaster{};
  r->width = w, r->height = h, r->depth = depth;
  const uint64_t pixels = raster_pixel_bytes(r), palette = depth <= 8 ? 1024 : 0;
  if (pixels > 0x200000) return nullptr;
  auto* p = static_cast<uint8_t*>(bump(pixels + palette + 1));
  if (!p) return nullptr;
  qz_fence_poison(p, pixels + palette + 1);
  r->pixels = qz_h2g(p);
  r->palette = palette ? qz_h2g(p + pixels) : 0;
  return r;
}
inline void* raster_lock(void* raster, uint32_t, int32_t) {
  auto* r = static_cast<SgRaster*>(raster);
  qz_fence_unpoison(qz_g2h(r->pixels), raster_pixel_bytes(r));
  return qz_g2h(r->pixels);
}
inline void* raster_unlock(void* raster) { return raster; }
inline void* raster_lock_palette(void* raster, int32_t) {
  auto* r = static_cast<SgRaster*>(raster);
  if (!r->palette) return nullptr;
  qz_fence_unpoison(qz_g2h(r->palette), 1024);
  return qz_g2h(r->palette);
}
inline int raster_destroy(void* raster) {
  qz_fence_poison(raster, sizeof(SgRaster));
  return 1;
}
inline constexpr UttmxEngine kUttmxEngine = {raster_create, raster_lock, raster_unlock, raster_lock_palette,
                                             raster_unlock, raster_destroy};

}  // namespace tmx_standins
