// Authored rasters: texture rasters whose pixels come from a replacement image (a source of origin
// "override") instead of the game's data, kept in a power-of-two pixel block so that the GL
// texture is defined in one piece.
#pragma once
#include <cstdint>

struct QzContentSource;

// A new 32-bit texture raster of the picture's size, authored; null on failure.
void* qzgl_raster_create_authored(const uint8_t* rgba, int32_t width, int32_t height, const QzContentSource* source);
// Authors an existing raster that has no storage of its own: 0 or -1.
int qzgl_raster_set_authored_rgba(void* raster, const uint8_t* rgba, int32_t width, int32_t height,
                                  const QzContentSource* source);
// The authored pixel block with its pitch and rows, or null (outputs 0).
void* qzgl_raster_authored_shadow(const void* raster, int32_t* pitch, int32_t* rows);
