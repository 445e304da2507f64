// Test data of the battle panels: a recording stand-in for the engine's raster calls (records in
// a guest arena) and a builder of texture-set sources as the panel archives store them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Main/Battle/Panel/bp_tex.h"
#include "tex_set_builder.h"
#include "platform/runtime/guest_memory.h"
#include "sg/sg_raster.h"

namespace panel_test {

constexpr GuestAddress kRasterArena = 0x1C00000;
constexpr uint32_t kPixelBytes = 0x4000;  // each raster's pixel buffer
constexpr uint32_t kPaletteBytes = 1024;

struct Rasters {
  GuestAddress next = kRasterArena;
  std::vector<std::string> log;
  std::vector<GuestAddress> destroyed;
};
inline Rasters& rasters() {
  static Rasters r;
  return r;
}

// A raster record, then its palette and its pixels (both filled with 0xEE so that what was not
// copied shows).
inline void* create(int32_t w, int32_t h, int32_t depth, int32_t flags) {
  Rasters& r = rasters();
  auto* s = qz_guest_ptr<SgRaster>(r.next);
  std::memset(s, 0, sizeof *s);
  s->width = w;
  s->height = h;
  s->depth = depth;
  s->palette = r.next + 64;
  s->pixels = s->palette + kPaletteBytes;
  std::memset(qz_g2h(s->palette), 0xEE, kPaletteBytes + kPixelBytes);
  r.next += 64 + kPaletteBytes + kPixelBytes;
  r.log.push_back("create " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(depth) + " " +
                  std::to_string(flags));
  return s;
}
inline int destroy(void* raster) {
  rasters().destroyed.push_back(qz_h2g(raster));
  return 1;
}
inline void* lock(void* raster, uint32_t level, int32_t mode) {
  rasters().log.push_back("lock " + std::to_string(level) + " " + std::to_string(mode));
  return qz_g2h(static_cast<SgRaster*>(raster)->pixels);
}
inline void unlock(void*) { rasters().log.push_back("unlock"); }
inline void* lock_palette(void* raster, int32_t mode) {
  rasters().log.push_back("palette " + std::to_string(mode));
  return qz_g2h(static_cast<SgRaster*>(raster)->palette);
}
inline void unlock_palette(void*) { rasters().log.push_back("unlock palette"); }

inline void install_rasters() {
  static const BpTexRasterCalls calls = {create, destroy, lock, unlock, lock_palette, unlock_palette};
  rasters() = Rasters{};
  bpTexUseRasterCalls(&calls);
}

inline void put32(std::string& s, size_t at, uint32_t v) {
  if (s.size() < at + 4) s.resize(at + 4, '\0');
  std::memcpy(&s[at], &v, 4);
}

// A texture-set source (tex_set_builder.h).
using SourceFrame = TexSetFrame;
inline std::string set_source(const std::vector<std::string>& images, const std::vector<SourceFrame>& frames) {
  return tex_set_source(images, frames);
}

// A texture set planted straight into guest memory at `at`: `frames` frames of `width` x `height`
// pixels over one raster record of 256 x 256 (frame n's size comes from `size(n)` when given).
struct PlantedFrame {
  int32_t width, height, x, y;
};
template <class Size>
inline BpTexSet* plant_set(GuestAddress at, uint32_t frames, Size size) {
  auto* set = qz_guest_ptr<BpTexSet>(at);
  std::memset(set, 0, sizeof *set);
  set->frames = at + sizeof(BpTexSet);
  set->frameCount = frames;
  set->rasters = set->frames + frames * sizeof(BpTexFrame);
  set->rasterCount = 1;
  const GuestAddress raster = set->rasters + 16;
  qz_guest_write32(set->rasters, raster);
  auto* r = qz_guest_ptr<SgRaster>(raster);
  std::memset(r, 0, sizeof *r);
  r->width = 256;
  r->height = 256;
  for (uint32_t n = 0; n < frames; ++n) {
    auto* f = qz_guest_ptr<BpTexFrame>(set->frames) + n;
    std::memset(f, 0, sizeof *f);
    const PlantedFrame p = size(static_cast<int32_t>(n));
    f->set = at;
    f->width = p.width;
    f->height = p.height;
    f->x = p.x;
    f->y = p.y;
    std::memset(f->colors, 128, sizeof f->colors);
  }
  return set;
}

}  // namespace panel_test
