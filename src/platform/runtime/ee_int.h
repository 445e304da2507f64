// Console CPU integer arithmetic: its 32-bit adds and subtracts wrap, where the host's signed
// arithmetic may not overflow. Game code that adds values read from files (frame counts, frame
// numbers) adds through these.
#pragma once
#include <cstdint>

inline constexpr int32_t qzpc_ee_add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline constexpr int32_t qzpc_ee_sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
