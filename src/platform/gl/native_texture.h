// Native textures of model, world and dictionary files: the platform chunk read into an engine
// raster and texture, with the console's GS transfer packets walked and its texture-memory
// swizzles undone; the size and write standard functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct QzContentHostRead;
struct SgStream;

constexpr uint32_t kQzglNativePlatform = 0x00325350;  // "PS2\0"
// Mended: width and height of a native texture are capped here.
constexpr int32_t kQzglNativeMaxSide = 4096;

// The raster header chunk's fields (zero beyond a short header's end).
struct QzglNativeHeader {
  int32_t width, height, depth;
  uint32_t format;  // bits 0-15 raster creation flags, bits 16-31 storage kind
  uint32_t pixel_bytes, palette_bytes;
};

// One image transfer of a GS packet stream: its bytes within the data.
struct QzglGsTransfer {
  uint32_t offset, length;
};
constexpr int kQzglGsMaxTransfers = 16;
// Walks the packet tags; the image transfers found (at most 16), or -1 for one that runs past
// the data or a seventeenth.
int qzgl_gs_transfers(const uint8_t* data, size_t length, QzglGsTransfer* out);

// 8-bit unswizzle of an n x h block (n and h multiples of 16, block at least n x h bytes) into
// n x h indices; false when the sizes do not fit.
bool qzgl_gs_unswizzle8(const uint8_t* block, size_t length, int32_t n, int32_t h, uint8_t* out);
// 4-bit unswizzle of a w x h texture stored as 16-bit pixels into w x h indices; false when the
// sizes do not fit.
bool qzgl_gs_unswizzle4(const uint8_t* block, size_t length, int32_t w, int32_t h, uint8_t* out);

// Where a decode writes: the raster's locked pixel block (stride and height of the raster) and
// the palette entries for a palettised raster (written to `palette`, 16 or 256 of 4 bytes).
struct QzglNativeTarget {
  uint8_t* pixels;
  uint64_t bytes;  // the block's bytes
  int64_t stride;
  int32_t height;
  uint8_t palette[1024];
  int entries;  // set by the decode: 0 for a direct-colour raster, else 16 or 256
};
// Decodes the pixel chunk into the target; false on any decode failure (nothing is written
// outside the target).
bool qzgl_native_decode(const QzglNativeHeader& header, const uint8_t* data, size_t length, QzglNativeTarget* target);

// Reads the raster header chunk (prints the read lines); false on failure, with *code 1 when the
// failure is a version out of range (the engine error is set then).
bool qzgl_native_read_header(SgStream* stream, QzglNativeHeader* header);
// Reads the pixel chunk whole into data; false with *code 0 or 1 (1: a version out of range).
// With `host_read`, the buffer is registered as a host read (content sources) before the read.
bool qzgl_native_read_pixels(SgStream* stream, std::vector<uint8_t>* data, int* code,
                             QzContentHostRead* host_read = nullptr);

// Standard functions and the raster read (console bodies).
int func_004df9d0(void* stream, void* out_texture, int32_t length);  // slot 26, native texture read
void* func_004df3f0(void* stream);                                   // the raster of a native texture
int func_004df7c0(void* out_size, void* texture, int32_t unused);   // slot 25, native texture size
int func_004df870(void* stream, void* texture, int32_t length);      // slot 27, native texture write
int func_004df140(void* stream, void* raster);                       // raster data writer (no body)
