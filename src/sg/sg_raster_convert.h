// The drawing driver's image-to-raster functions: the raster format an image needs (console
// sizes, rounded down to powers of two) and the set-image conversion into the console pixel and
// palette layouts, with the alpha class and the palette quantisation they use.
#pragma once
#include <cstdint>

#include "sg/sg.h"
#include "sg/sg_raster.h"

// Format byte bits of the conversion.
constexpr uint8_t kSgFormatLayoutMask = 0x0F;
constexpr uint8_t kSgFormatPaletteMask = 0x60;
constexpr uint8_t kSgFormatPalette8 = 0x20;
constexpr uint8_t kSgFormatPalette4 = 0x40;
constexpr uint8_t kSgFormatMipBits = 0x90;
constexpr uint8_t kSgFormatLayout16 = 1, kSgFormatLayout32 = 5, kSgFormatLayout24 = 6;
// Private raster flags the set-image conversion honours: pixels and palette already locked for
// writing.
constexpr uint8_t kSgRasterPixelsLockedWrite = 0x04;
constexpr uint8_t kSgRasterPaletteLockedWrite = 0x10;
constexpr int32_t kSgTextureSizeCap = 1024;

// Alpha classes of an image.
constexpr int32_t kSgAlphaOpaque = 1, kSgAlphaCutOut = 2, kSgAlphaTranslucent = 3;

// The depth word of the driver's current frame-buffer description, which decides the layout of
// camera rasters. Nothing in this system sets the description, so the word reads 0 and camera
// rasters take the 16-bit layout.
int32_t sg_driver_frame_buffer_depth();

// Standard function 9 (record to fill, image, requested type and format flags): 1 when the type
// is handled.
int func_004e98a0(void* record, void* image, int32_t flags);
// Standard function 7 (raster, image): 1 on success.
int func_004ebfb0(void* raster, void* image, int32_t unused);
int32_t func_004d1900(const SgImage* image);  // alpha class
int32_t func_004eb8c0(SgRaster* raster, const SgImage* image);  // palettised raster
int32_t func_004ebb40(SgRaster* raster, const SgImage* image);  // true-colour raster
int32_t func_004eb7e0(SgRaster* raster, const SgImage* image);  // quantised into a palettised raster
// Writes the raster's palette from RGBA entries (16 or 256 by the raster's format).
void func_004eac00(SgRaster* raster, const uint8_t* entries);

// One colour (R, G, B, A) in the console layouts.
uint16_t sg_console_pixel16(const uint8_t* rgba);
uint32_t sg_console_pixel32(const uint8_t* rgba);
// The index bits 3 and 4 exchanged (its own inverse).
inline uint32_t sg_palette_exchange(uint32_t j) { return (j & 0xE7u) | ((j & 0x08u) << 1) | ((j & 0x10u) >> 1); }
