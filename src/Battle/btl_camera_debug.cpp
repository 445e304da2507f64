// The battle camera's developer view: a marker at the camera's position and its frame's axes.
#include "Battle/btl_camera.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_work.h"
#include "Graphics/Model/mdl_prim.h"
#include "sg/sg_math.h"

namespace {

constexpr uint8_t kSwitchOn = 0x8;   // of the test-option byte
constexpr uint8_t kSwitchOff = 0x4;  // of the test-option byte and of the battle flag byte
constexpr uint8_t kMarkerColour[4] = {255, 255, 0, 255};
constexpr float kMarkerSize = 6.0f;
constexpr float kAxisLength = 150.0f;

}  // namespace

void btlCameraDebugDraw() {
  const BtlWork* w = btlWork();
  if (!w) return;
  const auto options = static_cast<uint8_t>(w->testFlags), flags = static_cast<uint8_t>(w->flags);
  if (!(options & kSwitchOn) || (options & kSwitchOff) || (flags & kSwitchOff)) return;
  const BtlCameraWork& c = w->camera;
  SgMatrix m;
  btl_camera_matrix(c.camRot, c.camPos, &m);
  primQuad3D(c.camPos, kMarkerColour, kMarkerSize, 1);
  primAxisLine3D(&m, kAxisLength, 1);
}
