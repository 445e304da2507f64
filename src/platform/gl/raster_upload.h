// Raster upload: console pixels (16-bit, luminance, 24- and 32-bit colour, 4- and 8-bit palettes
// with console alpha) converted to RGBA8 and uploaded into one power-of-two GL texture per raster,
// with the alpha range drawing uses to choose blending, direct RGBA uploads and the re-upload
// after a lost context.
#pragma once
#include <cstdint>

struct QzglRasterRecord;

// What a conversion reads: w x h pixels in a format code, rows `stride` bytes apart, and the
// palette's 16 or 256 guest entries (null: all zero).
struct QzglConvertSource {
  uint32_t code;
  int32_t width, height;
  int64_t stride;
  const uint8_t* pixels;
  const uint8_t* palette;
};
// Converts into w x h x 4 bytes (rows packed) and gives the smallest and largest alpha written
// (255 and 0 when nothing was). simd 0 takes the per-pixel path, else the vector path; both give
// the same bytes.
void qzgl_raster_convert(const QzglConvertSource& src, uint8_t* out, uint8_t* alpha_min, uint8_t* alpha_max,
                         int simd);

// Converts a raster's pixel block and uploads it; 1 success, 0 failure.
int qzgl_raster_upload(QzglRasterRecord* record);
// The texture step alone (pixels may be null for a zero image).
void qzgl_raster_upload_rgba(QzglRasterRecord* record, int32_t width, int32_t height, const uint8_t* rgba);

// Direct RGBA frames (movies): 0, or -1 without record, pixels or with another size.
int qzgl_raster_set_rgba(void* raster, const uint8_t* rgba, int32_t width, int32_t height);
// The raster's texture, made at its size from zero pixels when it has none; 0 on failure.
uint32_t qzgl_raster_image_texture(void* raster);
// 1 with the alpha range of the last upload when it is valid and the raster has a texture.
int qzgl_raster_alpha_range(const void* raster, uint8_t* out_min, uint8_t* out_max);
// 1 with the raster's own size when its image fills only the top-left corner of its power-of-two
// texture (a side that is not a power of two); 0 for a raster whose image is its whole texture
// (powers of two, camera targets, frame rasters) or that has none.
int qzgl_raster_image_in_part(const QzglRasterRecord* record, int32_t* width, int32_t* height);
// The raster's GL texture (0 without a record); frame raster 1 is refreshed from the frame first.
uint32_t qzgl_raster_texture(const void* raster);
