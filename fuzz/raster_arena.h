// A raster stand-in for the panel textures' real set and raster makers (bpTexUseRasterCalls):
// raster records with room for their pixels and palette, carved one after another from a bounded
// guest arena, so that every raster a maker returns can be checked to lie inside it. A raster the
// arena cannot hold is not made (as a device that cannot make it).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Main/Battle/Panel/bp_tex.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace raster_arena {

constexpr GuestAddress kRasters = 0x1900000;  // raster records and pixels
constexpr GuestAddress kRastersEnd = 0x1E00000;

inline GuestAddress& next() {
  static GuestAddress n = kRasters;
  return n;
}
// Empties the arena for the next input.
inline void reset() { next() = kRasters; }

inline void* create(int32_t w, int32_t h, int32_t depth, int32_t) {
  if (w < 0 || h < 0) abort();
  const uint64_t bits = depth > 8 ? static_cast<uint64_t>(depth) : 8;
  const uint64_t bytes = (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * bits + 7) / 8 + 1024 + 64;
  if (next() + bytes > kRastersEnd) return nullptr;
  auto* r = qz_guest_ptr<SgRaster>(next());
  std::memset(r, 0, sizeof *r);
  r->width = w;
  r->height = h;
  r->depth = depth;
  r->palette = next() + 64;
  r->pixels = r->palette + 1024;
  next() += static_cast<GuestAddress>((bytes + 15) & ~uint64_t{15});
  return r;
}
inline int destroy(void*) { return 1; }
inline void* lock(void* raster, uint32_t, int32_t) { return qz_g2h(static_cast<SgRaster*>(raster)->pixels); }
inline void unlock(void*) {}
inline void* lock_palette(void* raster, int32_t) { return qz_g2h(static_cast<SgRaster*>(raster)->palette); }
inline void unlock_palette(void*) {}

// Puts the stand-in in place of the engine's rasters for the panel textures.
inline void install() {
  static const BpTexRasterCalls calls = {create, destroy, lock, unlock, lock_palette, unlock_palette};
  bpTexUseRasterCalls(&calls);
}

// A raster (or 0) that a maker returned must be one of the arena's.
inline void check(GuestAddress a) {
  if (a && (a < kRasters || a >= next())) abort();
}
inline void check(const void* p) {
  if (p) check(qz_h2g(p));
}

}  // namespace raster_arena
