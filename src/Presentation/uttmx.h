// Engine rasters made from TMX images held in memory (file images and archive entries).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Raster depth and create flags of a TMX pixel format.
struct UttmxRasterFormat {
  int32_t depth;
  int32_t flags;
};
UttmxRasterFormat uttmxRasterFormat(uint8_t pixel_format);
// Bits of one palette entry of a TMX palette format (32, 16 or 0).
uint32_t uttmxPaletteEntryBits(uint8_t palette_format);

// A new raster with the image's pixels and palette (declared with the other cut-in services in
// presentation.h): uttmxCreateRasterFromTmx(GuestAddress tmx).
// The same over an image of which at most `available` bytes may be read: nothing past them is.
// 0 when the image is refused or no raster could be made.
GuestAddress uttmxCreateRasterFromTmxBounded(GuestAddress tmx, uint32_t available);
// Bytes that may be read from a guest address: up to the end of guest RAM, or of the committed
// block above it.
uint32_t uttmxReadableBytes(GuestAddress address);
// While a file image is being taken apart (an effect file's nodes made), an address inside
// [begin, begin + size) is readable only to the span's end; size 0 sets no span.
void uttmxSetReadSpan(GuestAddress begin, uint32_t size);

// The engine's raster calls; tests and fuzz targets put stand-ins in their place.
struct UttmxEngine {
  void* (*raster_create)(int32_t width, int32_t height, int32_t depth, int32_t flags);
  void* (*lock)(void* raster, uint32_t level, int32_t mode);
  void* (*unlock)(void* raster);
  void* (*lock_palette)(void* raster, int32_t mode);
  void* (*unlock_palette)(void* raster);
  int (*destroy)(void* raster);
};
void uttmxUseEngine(const UttmxEngine* engine);  // null: the engine's own calls
