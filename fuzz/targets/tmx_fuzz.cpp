// Fuzzes the TMX image decoder (tmxDecodeBuffer) with arbitrary file bytes; the image it gives
// is destroyed again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../fuzz_target.h"
#include "Kernel/tmx_image.h"
#include "platform/runtime/guest_fence.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

namespace {

constexpr GuestAddress kArena = 0x1000000;
constexpr uint32_t kArenaSize = 0x800000;
GuestAddress sNext = kArena;

// Blocks carved upwards, 16-byte aligned; the rounding between blocks, the uncarved rest and
// destroyed images are fenced in fuzz builds.
void* bump(uint64_t size) {
  if (size > kArenaSize || sNext + size > kArena + kArenaSize) return nullptr;
  void* p = qz_g2h(sNext);
  sNext += static_cast<GuestAddress>((size + 15) & ~uint64_t{15});
  qz_fence_unpoison(p, size);
  return p;
}
void* image_create(int32_t w, int32_t h, int32_t depth) {
  auto* im = static_cast<SgImage*>(bump(sizeof(SgImage)));
  if (im) *im = SgImage{0, w, h, depth, 0, 0, 0};
  return im;
}
void* image_allocate(void* image) {
  auto* im = static_cast<SgImage*>(image);
  im->stride = (im->width * (im->depth == 32 ? 4 : 1) + 3) & ~3;
  const uint64_t pixels = uint64_t(im->stride) * uint64_t(im->height);
  const uint64_t palette = im->depth <= 8 ? (4u << im->depth) : 0;
  auto* p = static_cast<uint8_t*>(bump(pixels + palette));
  if (!p) return nullptr;
  im->pixels = qz_h2g(p);
  im->palette = palette ? qz_h2g(p + pixels) : 0;
  return image;
}
int image_destroy(void* image) {
  auto* im = static_cast<SgImage*>(image);
  if (im->pixels) {
    const uint64_t palette = im->depth <= 8 ? (4u << im->depth) : 0;
    qz_fence_poison(qz_g2h(im->pixels), uint64_t(im->stride) * uint64_t(im->height) + palette);
  }
  qz_fence_poison(im, sizeof *im);
  return 1;
}
void* no_stream(int32_t, int32_t, const void*) { return nullptr; }
uint32_t no_read(void*, void*, uint32_t) { return 0; }
int no_close(void*, void*) { return 1; }

constexpr TmxEngine kEngine = {no_stream, no_read, no_close, image_create, image_allocate, image_destroy};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    if (qz_guest_init() != 0) __builtin_trap();
    tmxUseEngine(&kEngine);
    return true;
  }();
  (void)ready;
  sNext = kArena;
  qz_fence_poison(qz_g2h(kArena), kArenaSize);
  if (void* image = tmxDecodeBuffer(data, size)) image_destroy(image);
  return 0;
}
