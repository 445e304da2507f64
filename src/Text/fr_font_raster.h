// The glyph raster cache: decoded glyphs in 32 x 32 4-bit engine rasters, one per (glyph,
// palette), glyph records in cell side areas, and one glyph drawn as a textured strip.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Text/fm_gsl_cont.h"
#include "Text/fr_font.h"

// ---- Raster cache ----
constexpr GuestAddress kFrRasterCache = 0x7CE644;   // gFrRasterCache
constexpr GuestAddress kFrGlyphRecords = 0x95AE10;  // u32 count of live glyph records
constexpr GuestAddress kFrPalettes = 0x6A2130;      // 64-byte game palettes
constexpr int32_t kFrRasterFlags = 0x4504;
constexpr int kFrRasterCreateRetries = 3;

struct FrRasterCacheHeader {
  int32_t count;
  GuestAddress first;
  GuestAddress usedHead, usedTail, freeHead, freeTail;
};
static_assert(sizeof(FrRasterCacheHeader) == 24);

struct FrRasterEntry {
  uint8_t flags;  // bit 0 in use
  uint8_t pad0[3];
  int32_t index;
  int16_t palette;
  int16_t keep;
  GuestAddress pixels;  // the entry's own bytes from +28
  GuestAddress record;
  GuestAddress raster;
  GuestAddress next;
  uint8_t bytes[kFntGlyphBytes];
};
static_assert(sizeof(FrRasterEntry) == 540 && offsetof(FrRasterEntry, record) == 16 &&
              offsetof(FrRasterEntry, raster) == 20 && offsetof(FrRasterEntry, bytes) == 28);

void frFontRasterCreateCache(int32_t n);
void frFontRasterDestroyCache();
GuestAddress frFontRasterFindEntry(int32_t index, int32_t palette);
GuestAddress frFontRasterLookup(int32_t index, int32_t palette);
GuestAddress frFontRasterAllocEntry(int32_t index, const uint8_t* pixels, int32_t palette);
GuestAddress frFontFindOrLoadEntry(int32_t index, const uint8_t* pixels, int32_t palette);
void frFontRasterUploadGlyph(GuestAddress entry, const uint8_t* pixels, int32_t palette);
void frFontRasterEvictExpired();
// The glyph record for a node's slot and palette; 0 when no cell or raster entry can be had.
GuestAddress frFontGetGlyphRaster(FrGlyphNode* node, int32_t index);
GuestAddress FUN_003b03a0();
// Drops one reference of a record; 0 (no record) is skipped.
void frFontReleaseGlyphRecord(GuestAddress record);
int32_t frFontRasterDrawGlyph(int32_t x, int32_t y, float depth, FrGlyphNode* node, int32_t palette, int32_t w,
                              int32_t h, uint32_t colour);

