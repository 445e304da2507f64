// Stand-ins of the engine calls of the TMX reader for its fuzz targets: images carved upwards
// from a guest arena, 16-byte aligned. In fuzz builds the rounding between blocks, the uncarved
// rest and destroyed images are fenced.
#pragma once
#include <cstdint>

#include "Kernel/tmx_image.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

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

}  // namespace tmx_standins
