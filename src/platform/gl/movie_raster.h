// Movie rasters: planar YUV 4:2:0 frames uploaded as three single-channel textures and turned
// into RGB by a shader straight into the GL texture of the raster the movie is shown with; an
// exact fixed-point path for frames of the raster's size and a scaling path with a choice of
// colour matrix and range.
#pragma once
#include <cstdint>

// 0, or -1 for missing planes or raster, a broken path, a size other than the raster's (or not
// in 1..4096), a raster without texture or a pass that cannot begin.
int qzgl_raster_set_yuv420(void* raster, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                           const int32_t row_lengths[3], int32_t width, int32_t height);
// 0 or -1; the matrix index 0..2 (BT.601, BT.709, SMPTE 240M), full or limited range, the raster
// at most 8 times smaller than the source on each axis.
int qzgl_raster_set_yuv420_scaled(void* raster, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                  const int32_t row_lengths[3], int32_t width, int32_t height, int32_t matrix,
                                  int32_t full_range);
// Forgets every GL name (after a lost context) and the framebuffer check; rebuilt at next use.
void qzgl_movie_context_lost();
