// The BMP image format of the engine's image reads and writes: BMP files of 1, 4, 8, 15, 16, 24
// and 32 bits (8-bit run-length coding too) read into images, images written as 4-, 8- or 24-bit
// files.
#pragma once
#include <cstdint>

#include "sg/sg.h"
#include "sg/sg_stream.h"

constexpr int32_t kSgBmpPlugin = 0x19D;
constexpr uint16_t kSgBmpMagic = 0x4D42;
constexpr uint32_t kSgBmpHint = 0x10000;
constexpr uint32_t kSgBmpShortHeader = 12, kSgBmpFullHeader = 40;
// The header buffer behind the header-size word.
constexpr uint32_t kSgBmpHeaderBuffer = 1036;
constexpr int32_t kSgBmpMaxSide = 16384;

// (func_004ba2a0, the format read callback, and func_004bad50, the write callback: sg/sg_engine.h.)
// Converts one stored row (bits per pixel as stored) into the image row: 1, or 0 after raising
// the depth error for a pairing without conversion.
int32_t func_004b9e00(SgImage* image, int32_t row, const uint8_t* stored, int32_t bits);
// The writer's pieces: the 14-byte file header, the 40-byte full header with the palette, all
// rows bottom row first, and one row with its padding (its padded length).
int32_t qzsg_func_003d81d0(SgStream* stream, int32_t bits, const SgImage* image);
int32_t qzsg_func_003d8300(SgStream* stream, int32_t bits, const SgImage* image);
int32_t func_004b9d40(SgStream* stream, int32_t bits, const SgImage* image);
int32_t func_004b9ba0(SgStream* stream, const SgImage* image, int32_t row, int32_t bits, uint8_t* buffer);
// The engine's own names of the two row writers.
inline int32_t qzsg_func_003d86a0(SgStream* stream, int32_t bits, const SgImage* image) {
  return func_004b9d40(stream, bits, image);
}
inline int32_t qzsg_func_003d8500(SgStream* stream, const SgImage* image, int32_t row, int32_t bits,
                                  uint8_t* buffer) {
  return func_004b9ba0(stream, image, row, bits, buffer);
}
