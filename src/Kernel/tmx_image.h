// The TMX image format of the engine's image module: a 64-byte header, then palettes and pixels
// in the console's pixel storage modes, decoded into engine images.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// The file header (little-endian, at the start of the file).
struct TmxHeader {
  uint8_t id;             // 2
  uint8_t zero;           // 0
  uint8_t unused0[2];
  uint32_t size;          // the whole file, header included
  char magic[4];          // "TMX0"
  uint8_t unused1[4];
  uint8_t paletteCount;   // 0: no palette
  uint8_t paletteFormat;  // 0: 32-bit entries; 2 or 10: 16-bit entries
  uint16_t width;
  uint16_t height;
  uint8_t pixelFormat;
  uint8_t unused2[41];
};
static_assert(sizeof(TmxHeader) == 64 && offsetof(TmxHeader, size) == 4 && offsetof(TmxHeader, magic) == 8 &&
              offsetof(TmxHeader, paletteCount) == 16 && offsetof(TmxHeader, width) == 18 &&
              offsetof(TmxHeader, pixelFormat) == 22);

// Reads an image file through an engine stream: a new engine image, or null.
void* tmxImageReadCallback(const char* name);
// Writes nothing and returns the image.
void* tmxImageWriteCallback(void* image, const char* name);
// Decodes a file image in memory that holds as many bytes as its size word says: a new engine
// image, or null when the header is refused.
void* tmxDecodeStream(const void* file);
// The same for a buffer of `length` bytes, which the file must fit in.
void* tmxDecodeBuffer(const void* file, size_t length);

// Pixel conversions into the image's rows (at its stride) from packed source rows.
void tmxConvertRgba32(void* image, const void* source);
void tmxConvertRgb24(void* image, const void* source);
void tmxConvertRgb555(void* image, const void* source);
void tmxUnpackNibbles(void* image, const void* source);
// Fills the image's 2^depth palette entries from 32-bit entries (console alpha scale).
void tmxConvertPalette(void* image, const void* source);
// Reorders an 8-bit palette (entries 8..15 and 16..23 of each group of 32 trade places).
void tmxSwizzlePalette8(void* image, int32_t depth);
// Copies `count` rounded down to a multiple of 16 bytes.
void func_0010e630(void* destination, const void* source, uint32_t count);

// The engine calls of the reader; tests and the fuzz target put stand-ins in their place.
struct TmxEngine {
  void* (*stream_open)(int32_t type, int32_t access, const void* data);
  uint32_t (*stream_read)(void* stream, void* buffer, uint32_t length);
  int (*stream_close)(void* stream, void* data);
  void* (*image_create)(int32_t width, int32_t height, int32_t depth);
  void* (*image_allocate)(void* image);  // pixels and palette; null on failure
  int (*image_destroy)(void* image);
};
void tmxUseEngine(const TmxEngine* engine);  // null: the engine's own calls
