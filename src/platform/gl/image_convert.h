// Image and raster conversions of the device (colour to pixel and back, image from raster,
// raster from image, the raster format an image needs) and the console driver's small entries
// (texture mipmap K and L, the raster context record, the clipper selections, the texture stream
// extension's callbacks).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SgImage;
struct SgRaster;
struct SgTexture;
struct SgStream;

// Driver words: the raster context (the raster and its offset and size), the clipper selections.
constexpr GuestAddress kQzglContextRasterWord = 0x7CEAF0;
constexpr GuestAddress kQzglContextRecord = 0x965840;  // x offset, y offset, width, height
constexpr GuestAddress kQzglTrueTsClipperWord = 0x7CE684;
constexpr GuestAddress kQzglTrueTlClipperWord = 0x7CD900;
// The value the texture extension writes for a texture with a raster.
constexpr uint32_t kQzglTextureExtensionValue = 0xFC0;

// Standard functions (out, in, number).
int func_004e96c0(void* out_pixel, void* colour, int32_t flags);   // slot 2, colour to pixel
int func_004e97c0(void* out_colour, void* pixel, int32_t flags);   // slot 3, pixel to colour
int func_004e9aa0(void* image, void* raster, int32_t unused);     // slot 6, image from raster

// Driver entries.
int _sgGsRasterSetImage(SgRaster* raster, SgImage* image);
int _sgGsImageFindRasterFormat(SgRaster* out, SgImage* image, int32_t flags);
SgTexture* SgpGsTextureSetMipmapK(SgTexture* texture, float k);
SgTexture* qzonly_func_003f68a0(SgTexture* texture, uint32_t l);
int qzonly_func_00407bd0(void* unused, void* raster, int32_t unused2);
int SgpGsSelectTrueTSClipper(int32_t flag);
int SgpGsSelectTrueTLClipper(int32_t flag);
int func_004d84a0(const void* texture);
void* func_004d83c0(void* stream, int32_t length, void* texture);
void* func_004d8440(void* stream, int32_t length, void* texture);

// The guest handle of the raster-context entry, which the device also puts in standard slot 11.
GuestAddress qzgl_raster_context_handle();
