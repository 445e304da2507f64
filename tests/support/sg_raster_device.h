// A raster device of the test's own for texture reading: rasters with pixel blocks per mip level
// and palettes in the arena, write locks that set the raster's private lock flag, a 32-bit video
// mode, and the driver's real format choice and set-image conversion in slots 9 and 7 (each upload
// recorded). With it the image, raster, texture and dictionary modules open at fixed offsets.
#pragma once
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "sg/sg_image.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_raster_convert.h"
#include "sg/sg_texture.h"
#include "sg_test_arena.h"

namespace rasterdev {

using sgtest::arena_alloc;
using sgtest::fn;

// One set-image call: the mip level locked at that moment (-1 if none), the source image's size
// and depth, and the raster's format byte.
struct Upload {
  int level;
  int32_t width, height, depth;
  uint8_t format;
};
// State shared by the driver callbacks below. `base` keeps each raster's full size, because a lock
// overwrites the raster's own width and height with those of the mip level; unlock restores them
// from here.
struct Device {
  int32_t levels = 1;
  int created = 0, destroyed = 0;
  int lockedLevel = -1;
  uint32_t blocksMade = 0;  // arena blocks the device and the test's streams took
  bool failCreate32 = false;
  std::map<GuestAddress, std::pair<int32_t, int32_t>> base;
  std::map<std::pair<GuestAddress, int>, GuestAddress> blocks;  // (raster, level) -> pixels
  std::vector<Upload> uploads;
};
inline Device gDev;

inline SgRaster* R(void* p) { return static_cast<SgRaster*>(p); }
// Bytes per row. Format bit 0x40 packs two pixels in a byte, rounding up (5 pixels take 3 bytes),
// and 0x20 takes one byte each. Without a palette bit, the low four bits choose 4, 3 or 2 bytes
// per pixel.
inline int32_t stride_of(uint8_t format, int32_t w) {
  if (format & 0x40) return (w + 1) / 2;
  if (format & 0x20) return w;
  switch (format & 0x0F) {
    case 5: return 4 * w;
    case 6: return 3 * w;
    default: return 2 * w;
  }
}
// Answers two messages: 10 writes a zero word, and 6 describes a 640 by 448 mode of 32 bits. Any
// other message returns 0 and leaves `out` untouched.
inline int32_t device_system(uint32_t message, void* out, void*, int32_t) {
  if (message == 10) return std::memset(out, 0, 4), 1;
  if (message == 6) {
    SgVideoMode m{640, 448, 32, 1, {0, 0}};
    std::memcpy(out, &m, sizeof m);
    return 1;
  }
  return 0;
}
inline int32_t dev_ok(void*, void*, int32_t) { return 1; }
// Unpacks the type from the low three bits of `flags` and the format from the byte above them:
// 0x2504 gives type 4 and format 0x25, which has a palette. With failCreate32 set, a 32-bit raster
// is refused before anything is changed or counted.
inline int32_t dev_create(void*, void* raster, int32_t flags) {
  SgRaster* r = R(raster);
  if (gDev.failCreate32 && r->depth == 32) return 0;
  r->type = uint8_t(flags & 7);
  r->format = uint8_t(flags >> 8);
  r->stride = stride_of(r->format, r->width);
  if (r->format & 0x60) {
    // Both palette formats get 1024 bytes, room for 256 four-byte colours. The 0xEE fill shows up
    // in entries that were never written.
    r->palette = qz_h2g(arena_alloc(1024, 0));
    ++gDev.blocksMade;
    std::memset(qz_g2h(r->palette), 0xEE, 1024);
  }
  gDev.base[qz_h2g(r)] = {r->width, r->height};
  ++gDev.created;
  return 1;
}
// Only counts the call; the raster's entries in `base` and `blocks` stay until gDev is reset.
inline int32_t dev_destroy(void*, void*, int32_t) { return ++gDev.destroyed, 1; }
inline int32_t dev_set_raster(void* texture, void* raster, int32_t) {
  static_cast<SgTexture*>(texture)->raster = raster ? qz_h2g(raster) : 0;
  return 1;
}
// The level sits above the low byte of `mode`, and bit 0 asks for writing. Mode 0x201 on a 64 by
// 16 raster locks level 2 for writing and makes the raster 16 by 4 until unlock. Halving stops at
// 1, so a narrow raster still has a pixel at its small levels.
inline int32_t dev_lock(void* out, void* raster, int32_t mode) {
  SgRaster* r = R(raster);
  const int level = mode >> 8;
  const auto size = gDev.base[qz_h2g(r)];
  r->width = std::max(1, size.first >> level);
  r->height = std::max(1, size.second >> level);
  r->stride = stride_of(r->format, r->width);
  GuestAddress& b = gDev.blocks[{qz_h2g(r), level}];
  // The first lock of a level makes its block; later locks return the same one, so pixels survive
  // an unlock and can be read back.
  if (!b) {
    b = qz_h2g(arena_alloc(uint32_t(r->stride * r->height) + 4, 0));
    ++gDev.blocksMade;
    std::memset(qz_g2h(b), 0xEE, size_t(r->stride * r->height));
  }
  r->pixels = b;
  if (mode & 1) r->privateFlags |= kSgRasterPixelsLockedWrite;
  gDev.lockedLevel = level;
  std::memcpy(out, &b, 4);
  return 1;
}
// Puts back the full size and its stride and drops the pixel address. The level's block stays in
// `blocks`.
inline int32_t dev_unlock(void*, void* raster, int32_t) {
  SgRaster* r = R(raster);
  const auto size = gDev.base[qz_h2g(r)];
  r->width = size.first, r->height = size.second, r->stride = stride_of(r->format, r->width);
  r->pixels = 0;
  r->privateFlags &= uint8_t(~kSgRasterPixelsLockedWrite);
  gDev.lockedLevel = -1;
  return 1;
}
inline int32_t dev_lock_palette(void* out, void* raster, int32_t) {
  std::memcpy(out, &R(raster)->palette, 4);
  return 1;
}
inline int32_t dev_levels(void* out, void*, int32_t) {
  std::memcpy(out, &gDev.levels, 4);
  return 1;
}
inline int32_t dev_set_image(void* raster, void* image, int32_t n) {
  const auto* im = static_cast<const SgImage*>(image);
  // Recorded before the conversion runs, so an upload that the conversion refuses is listed too.
  // The level comes from the last lock, as the call itself carries none.
  gDev.uploads.push_back({gDev.lockedLevel, im->width, im->height, im->depth, R(raster)->format});
  return func_004ebfb0(raster, image, n);
}
inline int32_t dev_find_format(void* record, void* image, int32_t flags) { return func_004e98a0(record, image, flags); }


// Spaced so that the module data cannot overlap: 100 bytes from 0x300 end at 0x364, 52 from 0x380
// end at 0x3B4, and the image data starts at 0x400.
constexpr int32_t kRasterOffset = 0x300, kTextureOffset = 0x380, kImageOffset = 0x400;

// Installs the device and opens the modules (the engine base already open); false on failure.
inline bool open_texture_modules(void* globals) {
  // Forgets earlier rasters, whose guest addresses may come round again.
  gDev = Device{};
  qz_guest_write32(kSgDeviceRecord + 4, fn(&device_system, "iippi"));
  // Fills slots 0 to 28 with plain success first; the table below then replaces nine of them, so
  // this order matters.
  for (uint32_t s = 0; s < 29; ++s) qz_guest_write32(kSgStandardFunctions + 4 * s, fn(&dev_ok, "ippi"));
  const std::pair<uint32_t, int32_t (*)(void*, void*, int32_t)> slots[] = {
      {4, dev_create}, {5, dev_destroy}, {7, dev_set_image}, {8, dev_set_raster}, {9, dev_find_format},
      {15, dev_lock},  {16, dev_unlock}, {23, dev_lock_palette}, {28, dev_levels}};
  for (const auto& s : slots) qz_guest_write32(kSgStandardFunctions + 4 * s.first, fn(s.second, "ippi"));
  *qz_guest_ptr<SgPluginRegistry>(kSgImageRegistry) = SgPluginRegistry{kSgImageRecordSize, kSgImageRecordSize, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgRasterRegistry) = SgPluginRegistry{52, 52, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTextureRegistry) = SgPluginRegistry{88, 88, 0, 0, 0, 0};
  *qz_guest_ptr<SgPluginRegistry>(kSgTexDictionaryRegistry) = SgPluginRegistry{24, 24, 0, 0, 0, 0};
  qzsg_SgImageSetFreeListCreateParams(16, 1);
  qzsg_SgImageFormatSetFreeListCreateParams(8, 1);
  qzsg_SgRasterSetFreeListCreateParams(8, 1);
  qzsg_SgTextureSetFreeListCreateParams(8, 1);
  qzsg_SgTexDictionarySetFreeListCreateParams(4, 1);
  // Stops at the first module that fails and leaves those before it open.
  if (!qzsg__sgImageOpen(globals, kImageOffset, 544) || !qzsg__sgRasterOpen(globals, kRasterOffset, 100) ||
      !qzsg__sgTextureOpen(globals, kTextureOffset, 52))
    return false;
  qzsg_func_003ebff0(1.0f);  // identity gamma tables, so pixels keep their stored values
  return true;
}

// Closes in the reverse of the opening order, then clears the device's system function. The
// standard function slots and gDev keep their contents, so uploads and counts can still be checked
// afterwards.
inline void close_texture_modules(void* globals) {
  qzsg__sgTextureClose(globals, kTextureOffset, 52);
  qzsg__sgRasterClose(globals, kRasterOffset, 100);
  qzsg__sgImageClose(globals, kImageOffset, 544);
  qz_guest_write32(kSgDeviceRecord + 4, 0);
}

}  // namespace rasterdev
