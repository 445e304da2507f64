// The console drawing driver's state words and its small operations: the depth-buffer choice,
// two option words, the mipmap K field of a raster's driver extension and the keep call.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

constexpr GuestAddress kSgDriverStartedWord = 0x7CECC8;  // while non-zero the depth choice is refused
constexpr GuestAddress kSgDriverDepthBits = 0x7C99D8;    // 32 or 16
// The two option words the kernel sets (no caller reads them back here).
constexpr GuestAddress kSgDriverOptionA = 0x7CECCC;
constexpr GuestAddress kSgDriverOptionB = 0x7CECD0;
// The mipmap K field: 16 bits, 20 bytes into the driver's raster extension.
constexpr uint32_t kSgDriverRasterK = 20;
constexpr uint32_t kSgDepthNear16 = 0x477FFF00;  // 65535.0
constexpr uint32_t kSgDepthNear32 = 0x4B7FFFFF;  // 16777215.0

// K x 16 as a signed 12-bit value (saturated).
int32_t sg_driver_k_field(float k);

GuestAddress func_004d8320(GuestAddress texture, float k);
int func_004f1780(GuestAddress raster, int32_t keep);
