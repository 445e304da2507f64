// The stick heading.
#include "Harlow/Field/q_fldStick.h"

#include "Kernel/h_pad.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"

namespace {

// Compared with centred axis values, so raw stick bytes 80 to 176 count as rest, both ends
// included.
constexpr float kDeadZone = 48.0f;
constexpr float kRadToDeg = 57.2957763671875f;

bool in_dead_zone(float v) { return v >= -kDeadZone && v <= kDeadZone; }
float axis(uint8_t byte) { return qzpc_ee_sub(static_cast<float>(byte), 128.0f); }

}  // namespace

float Q_FldStick_GetHeading(int32_t port, int32_t mode) {
  const HPadRecord* pad =
      qz_guest_ptr<HPadRecord>(kwln::kPads + static_cast<uint32_t>(port) * kwln::kPadRecordSize);
  float x, z;
  if (mode != 0) {
    z = axis(pad->rightY);
    x = axis(pad->rightX);
    // Each right stick axis is cut separately, so a push with a little sideways drift gives a
    // straight heading; the left stick keeps such drift unless the d-pad is held.
    if (in_dead_zone(z)) z = 0.0f;
    if (in_dead_zone(x)) x = 0.0f;
  } else {
    const uint16_t held = pad->held;
    z = axis(pad->leftY);
    if (held & kPadUp) {
      z = -128.0f;
    } else if (held & kPadDown) {
      z = 128.0f;
    } else if ((held & (kPadLeft | kPadRight)) && in_dead_zone(z)) {
      z = 0.0f;
    }
    x = axis(pad->leftX);
    if (held & kPadLeft) {
      x = -128.0f;
    } else if (held & kPadRight) {
      x = 128.0f;
    } else if ((held & (kPadUp | kPadDown)) && in_dead_zone(x)) {
      x = 0.0f;
    }
  }
  // Must come before the division, because with both axes at zero the length would be zero.
  if (in_dead_zone(x) && in_dead_zone(z)) return 0.0f;
  // v = (x, 0, z) normalised, then the arc cosine of v.z over the length of (v.x, v.z).
  const float length = func_0052c398(qzpc_ee_add(x * x, z * z));
  const float vx = qzpc_ee_div(x, length), vz = qzpc_ee_div(z, length);
  const float s = func_0052c398(qzpc_ee_add(vx * vx, vz * vz));
  float h = func_0052e9e8(qzpc_ee_div(vz, s)) * kRadToDeg;
  // The arc cosine covers only 0 to 180, so the sign of x picks the half: full left gives 90,
  // mirrored to 270, then 450 after the half turn and 90 after the wrap.
  if (vx < 0.0f) h = qzpc_ee_sub(360.0f, h);
  float r = qzpc_ee_add(h, 180.0f);
  if (r > 360.0f) r = qzpc_ee_sub(r, 360.0f);
  return r;
}
