// The GS's storing side: a picture's pixels written at the addresses its texture memory gives
// them, then (for 4-bit pictures) the memory read back the way a 16-bit upload had filled it.
#include "gs_swizzle.h"

#include <cstddef>

namespace {

const int kBlocks[32] = {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15,
                         16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};

int bit(unsigned v, int b) { return (v >> b) & 1; }

}  // namespace

std::vector<uint8_t> gs_swizzle8(const std::vector<uint8_t>& indices, int n, int h) {
  std::vector<uint8_t> block(size_t(n) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < n; ++x) {
      const int s = ((y + 2) >> 2) & 1;
      const int word = ((x + 4 * s) & 7) + 8 * (x >> 4) + (2 * (y >> 2) + (y & 1)) * (n / 2);
      const int byte = 2 * ((x >> 3) & 1) + ((y >> 1) & 1);
      block[size_t(4) * word + byte] = indices[size_t(y) * n + x];
    }
  return block;
}

std::vector<uint8_t> gs_swizzle4(const std::vector<uint8_t>& indices, int w, int h) {
  const int w16 = w / 2, h16 = h / 2;
  const int pages16 = (w16 + 63) / 64, pages4 = (w + 127) / 128;
  const int rows = (h16 + 63) / 64;
  std::vector<uint16_t> memory(size_t(pages16) * rows * 4096, 0);
  // Each 4-bit pixel into its nibble of GS memory.
  for (unsigned y = 0; y < unsigned(h); ++y)
    for (unsigned x = 0; x < unsigned(w); ++x) {
      const unsigned unit = bit(x, 4) | bit(x, 0) << 1 | bit(y, 0) << 2 | bit(x, 1) << 3 |
                            (bit(x, 2) ^ bit(y, 2) ^ bit(y, 1)) << 4 | ((y >> 2) & 3) << 5;
      const size_t a = 4096u * ((y / 128) * pages4 + x / 128) + 128u * kBlocks[4 * ((y >> 4) & 7) + ((x >> 5) & 3)] + unit;
      if (a >= memory.size()) continue;
      const int shift = 8 * bit(x, 3) + 4 * bit(y, 1);
      memory[a] = uint16_t((memory[a] & ~(0xF << shift)) | (indices[size_t(y) * w + x] & 0xF) << shift);
    }
  // The 16-bit pixels that a 16-bit upload would have put at those units.
  std::vector<uint8_t> out(size_t(w16) * h16 * 2);
  for (unsigned Y = 0; Y < unsigned(h16); ++Y)
    for (unsigned X = 0; X < unsigned(w16); ++X) {
      const unsigned unit = bit(X, 3) | bit(X, 0) << 1 | bit(Y, 0) << 2 | ((X >> 1) & 3) << 3 | ((Y >> 1) & 3) << 5;
      const size_t a = 4096u * ((Y / 64) * pages16 + X / 64) + 128u * kBlocks[4 * ((Y >> 3) & 7) + ((X >> 4) & 3)] + unit;
      const size_t i = 2 * (size_t(Y) * w16 + X);
      out[i] = uint8_t(memory[a]);
      out[i + 1] = uint8_t(memory[a] >> 8);
    }
  return out;
}
