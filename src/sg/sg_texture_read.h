// Texture reading: textures found by name or read from image files (with mip levels read per
// level or generated), brought to the raster format the device chooses, palettised through the
// palette quantiser, gamma-corrected and filed in the current dictionary.
#pragma once
#include <cstdint>

#include "sg/sg.h"
#include "sg/sg_raster.h"
#include "sg/sg_texture.h"

// Raster create flags of a read: a texture raster, with mip levels, with generated mip levels.
constexpr int32_t kSgTextureReadRasterFlags = 4;
constexpr int32_t kSgRasterFlagMipmap = 0x8000;
constexpr int32_t kSgRasterFlagAutoMipmap = 0x1000;
// Raster format byte bits.
constexpr uint8_t kSgRasterFormatAutoMipmap = 0x10;
constexpr uint8_t kSgRasterFormatPal8 = 0x20;
constexpr uint8_t kSgRasterFormatPal4 = 0x40;
// The error a read that finds and reads nothing records (under plug-in id 1).
constexpr int32_t kSgErrTextureNotRead = 22;
constexpr uint32_t kSgTextureReadNameSize = 256;
// Working buffers of a read live for the call only.
constexpr uint32_t kSgTextureReadHint = 0x10006;

// (qzsg_SgTextureRead: sg/sg.h; the default read, mipmap builder and mipmap name: sg/sg_texture.h.)
SgTexture* qzsg_TextureDefaultNormalRead(const char* name, const char* mask);
SgTexture* qzsg_TextureDefaultMipmapRead(const char* name, const char* mask);
// Reads the image pair and brings it to the raster size: width and height in (both nonzero: the
// target size) and out, depth and format out (set only when the device chose the size).
SgImage* qzsg_TextureImageReadAndSize(const char* name, const char* mask, int32_t rasterFlags, int32_t* width,
                                      int32_t* height, int32_t* depth, int32_t* format);
// Replaces *image by a copy palettised to depth 4 or 8 (one index a byte); false on failure,
// with *image unchanged.
int32_t qzsg_PalettizeImage(SgImage** image, int32_t depth);
// Gives the level images one palette in the 256-entry buffer (guest memory), replacing each by
// a depth-4 or -8 image that points at it and destroying the old one unless it is keep.
int32_t qzsg_PalettizeMipmaps(uint8_t* palette, SgImage* keep, SgImage** levels, int32_t count, int32_t depth);
