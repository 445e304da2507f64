// GS texture-memory swizzles on the storing side, for native texture tests: where the console
// put the indices of a plain 8-bit or 4-bit picture when it sent it to the GS texture memory.
#pragma once
#include <cstdint>
#include <vector>

// The swizzled block of an 8-bit picture of n x h indices (n and h multiples of 16).
std::vector<uint8_t> gs_swizzle8(const std::vector<uint8_t>& indices, int n, int h);
// The 16-bit image (w/2 x h/2 little-endian pixels, rows packed) that, sent to the GS as 16-bit
// pixels, leaves a 4-bit picture of w x h indices (low nibbles of `indices`) in its memory
// (w a multiple of 16, h a multiple of 8).
std::vector<uint8_t> gs_swizzle4(const std::vector<uint8_t>& indices, int w, int h);
