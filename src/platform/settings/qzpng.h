// The PNG writer: 8-bit RGBA images streamed into a file, for frame captures and texture dumps.
#pragma once
#include <cstdint>

// Writes width x height pixels (rows of width x 4 bytes R, G, B, A, top row first, no gaps) as a
// PNG file at `path`; 0, or -1 (nothing created for bad arguments; a failed write leaves the
// partial file).
int qzpng_write_rgba(const char* path, uint32_t width, uint32_t height, const void* pixels);
