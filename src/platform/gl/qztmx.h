// The platform's TMX image decoder: a TMX file in memory (64-byte header, palettes, pixels in the
// console's storage formats) turned into plain 8-bit RGBA.
#pragma once
#include <cstddef>
#include <cstdint>

struct QzTmxImage {
  uint32_t width;
  uint32_t height;
  uint8_t* pixels;  // width x height x 4 bytes RGBA, rows packed; owned by the image
};

// 0 with the image filled, or -1 (the image cleared; nothing allocated; a null out is -1).
int qztmx_decode(const void* data, size_t size, QzTmxImage* out);
// Frees the pixels and clears the record; null is ignored.
void qztmx_free(QzTmxImage* image);
