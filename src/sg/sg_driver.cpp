// The drawing driver's depth-buffer choice, option words, mipmap K write and raster keep call.
#include "sg/sg_driver.h"

#include <cmath>
#include <cstring>

#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_engine.h"
#include "sg/sg_lifecycle.h"

int func_004d82a0(int32_t deep) {
  if (qz_guest_read32(kSgDriverStartedWord)) return 0;
  qz_guest_write32(kSgDriverDepthBits, deep ? 32 : 16);
  qz_guest_write32(kSgDeviceZNear, deep ? kSgDepthNear32 : kSgDepthNear16);
  return 1;
}

int func_004d8300(int32_t value) {
  qz_guest_write32(kSgDriverOptionA, static_cast<uint32_t>(value));
  return 1;
}

int func_004d8310(int32_t value) {
  qz_guest_write32(kSgDriverOptionB, static_cast<uint32_t>(value));
  return 1;
}

int32_t sg_driver_k_field(float k) {
  const float s = k * 16.0f;
  // Mend: a NaN cannot go through a C++ float-to-int cast; the console's truncation gives the
  // most negative integer for it, which clamps to -2048.
  if (std::isnan(s) || s <= -2147483648.0f) return -2048;
  if (s >= 2147483648.0f) return 2047;
  const int32_t t = static_cast<int32_t>(s);
  return t > 2047 ? 2047 : t < -2048 ? -2048 : t;
}

GuestAddress func_004d8320(GuestAddress texture, float k) {
  if (!texture) return 0;
  const GuestAddress raster = qz_guest_read32(texture);
  if (!raster) return 0;
  const GuestAddress field = raster + qz_guest_read32(engine_words::kDriverRasterOffset) + kSgDriverRasterK;
  uint16_t old;
  std::memcpy(&old, qz_g2h(field), 2);
  const uint16_t v = static_cast<uint16_t>((old & 0xF000) | (sg_driver_k_field(k) & 0x0FFF));
  std::memcpy(qz_g2h(field), &v, 2);
  return texture;
}

int func_004f1780(GuestAddress, int32_t) { return 1; }

QZ_NATIVE(0x4D82A0, func_004d82a0, "ii");
QZ_NATIVE(0x4D8300, func_004d8300, "ii");
QZ_NATIVE(0x4D8310, func_004d8310, "ii");
QZ_NATIVE(0x4D8320, func_004d8320, "iix");
QZ_NATIVE(0x4F1780, func_004f1780, "iii");
