// The event's two cameras: scene resource 7768, the event camera the control-camera keys move,
// and 7769, the free debug camera of the stand-alone viewer; which of them is active, the debug
// camera's pad flight and its three saved views, and the main camera's horizontal view axes.
#include <cstring>

#include "Event/evt_viewer.h"
#include "Harlow/Field/q_scene.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/accessors.h"
#include "Kernel/h_pad.h"
#include "Scene/mt_scene.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_calls.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_math.h"

namespace {

constexpr uint32_t kCameraRecordBytes = 272;
constexpr int32_t kPresets = 3;
constexpr uint8_t kStickLow = 59, kStickHigh = 188;
constexpr uint16_t kL2 = 0x1, kR2 = 0x2, kL1 = 0x4, kR1 = 0x8, kTriangle = 0x10;
constexpr float kStep = 10.0f, kTurn = 1.0f, kPresetFov = 35.0f;

// The pad cycle's current and next preset view.
int32_t gDebugPresetCurrent = 0, gDebugPresetNext = 0;

// Departure: the work record has no room for three 272-byte camera records (56 spare bytes lie
// before the effect table), so the saved views live in one block the platform allocates.
uint8_t* presets() {
  static GuestAddress block = 0;
  if (!block) {
    block = qz_gport_alloc(kPresets * kCameraRecordBytes, 16);
    std::memset(qz_g2h(block), 0, kPresets * kCameraRecordBytes);
  }
  return qz_guest_ptr<uint8_t>(block);
}
uint8_t* preset(int32_t n) { return presets() + kCameraRecordBytes * static_cast<uint32_t>(n); }

SceneRes* debug_camera() { return MT_Scene_GetRes(kEvtDebugCameraRes); }
float& fov(SceneRes* cam) { return res_float(cam, scene_res::kCameraFov); }

void select(EvtWork* work, int32_t which) {
  MT_Scene_SetActiveCameraRes(which == 0 ? kEvtEventCameraRes : kEvtDebugCameraRes);
  work->cameraSelect = which;
}

// The pad cycle's step with Triangle held and R1 newly pressed.
void next_preset(SceneRes* cam) {
  struct View {
    float y, rx, ry;
  };
  const View views[3] = {{500.0f, 26.0f, 118.0f}, {755.0f, 20.0f, 217.0f}, {500.0f, 21.0f, 109.0f}};
  const int32_t n = gDebugPresetNext;
  if (n <= 2) {
    cam->pos[1] = views[n].y;
    cam->rot[0] = views[n].rx;
    cam->rot[1] = views[n].ry;
    cam->rot[2] = 0.0f;
    fov(cam) = kPresetFov;
    gDebugPresetCurrent = n;
    gDebugPresetNext = n < 2 ? n + 1 : (Q_Scene_IsCameraResFixed() ? 3 : 0);
    return;
  }
  gDebugPresetCurrent = 3;
  gDebugPresetNext = 0;
  if (!Q_Scene_IsCameraResFixed()) return;
  fov(cam) = Q_Scene_GetCameraResFov();
  if (const SgMatrix* m = Q_Scene_GetCameraResMatrix()) MT_Scene_MatrixToPlacement(m, cam->rot, cam->pos);
}

void step(float& value, float by) { value = qzpc_ee_add(value, by); }
void move(float* pos, const SgV3d& axis, float sign) {
  pos[0] = qzpc_ee_add(pos[0], axis.x * (sign * kStep));
  pos[1] = qzpc_ee_add(pos[1], axis.y * (sign * kStep));
  pos[2] = qzpc_ee_add(pos[2], axis.z * (sign * kStep));
}
// +1 for a stick byte at 59 or below, -1 at 188 or above, else 0.
float stick(uint8_t b) { return b <= kStickLow ? 1.0f : b >= kStickHigh ? -1.0f : 0.0f; }

}  // namespace

int32_t FUN_0038a0b0(EvtWork* work) { return work->cameraSelect; }
QZ_NATIVE(0x38A0B0, FUN_0038a0b0, "ip");

void FUN_0038a0c0(EvtWork* work, int32_t which) {
  // Choice: a negative selector is ignored like those above 1.
  if (which < 0 || which > 1) return;
  select(work, which);
}
QZ_NATIVE(0x38A0C0, FUN_0038a0c0, "vpi");

void FUN_00362f20(EvtWork* work) {
  if (!MT_Scene_GetResManager()) return;
  FUN_0038a0c0(work, work->cameraSelect == 0 ? 1 : 0);
}
QZ_NATIVE(0x362F20, FUN_00362f20, "vp");

void evtMenuUpdateDebugCamera(EvtWork* work) {
  if (work->cameraSelect != 1) return;
  SceneRes* cam = debug_camera();
  if (!cam) return;
  // The view axes: (0, 0, 1) and (1, 0, 0) turned by 0 about x, then by the y rotation about y.
  SgMatrix m{};
  const SgV3d xAxis{1.0f, 0.0f, 0.0f}, yAxis{0.0f, 1.0f, 0.0f};
  qzsg_SgMatrixRotate(&m, &xAxis, 0.0f, CombineReplace);
  qzsg_SgMatrixRotate(&m, &yAxis, cam->rot[1], CombinePostConcat);
  const SgV3d position{cam->pos[0], cam->pos[1], cam->pos[2]};
  qzsg_SgMatrixTranslate(&m, &position, CombinePostConcat);
  // The directions of (0, 0, 1) and (1, 0, 0) under the matrix are its at and right rows.
  const SgV3d forward = m.at, right = m.right;

  const auto* pad = qz_guest_ptr<HPadRecord>(kwln::kPads);
  if (pad->held & kTriangle) {
    if (pad->repeat & kR1) next_preset(cam);
    return;
  }
  gDebugPresetCurrent = gDebugPresetNext = 0;
  // Choice: the four stick bytes in the record's order are read as the right stick's x and y,
  // then the left stick's x and y, as this flight names them.
  const float rightX = stick(pad->leftX), rightY = stick(pad->leftY);
  const float leftX = stick(pad->rightX), leftY = stick(pad->rightY);
  if (rightY != 0.0f) move(cam->pos, forward, rightY);
  if (rightX != 0.0f) move(cam->pos, right, rightX);
  if (leftX != 0.0f) step(cam->rot[1], leftX * kTurn);
  if (pad->repeat & kL1) step(cam->pos[1], kStep);
  else if (pad->repeat & kL2) step(cam->pos[1], -kStep);
  else if (leftY != 0.0f) step(cam->rot[0], leftY * kTurn);
  if (pad->repeat & kR1) step(fov(cam), 1.0f);
  else if (pad->repeat & kR2) step(fov(cam), -1.0f);
}
QZ_HOSTFN(evtMenuUpdateDebugCamera, "vp");

void FUN_0038a590(EvtWork*, int32_t n) {
  SceneRes* cam = debug_camera();
  if (n < 0 || n >= kPresets || !cam) return;  // Mend: a negative preset is refused as one of 3 is
  std::memcpy(preset(n), cam, kCameraRecordBytes);
}
QZ_NATIVE(0x38A590, FUN_0038a590, "vpi");

void FUN_0038a620(EvtWork*, int32_t n) {
  SceneRes* cam = debug_camera();
  // Choice: preset 1 is not read back; closing a placement page leaves the debug camera where
  // the page left it.
  if (n != 2 || !cam) return;
  // Mend: the live record keeps its list links (the saved ones may name records gone since).
  const GuestAddress next = cam->next, prev = cam->prev;
  std::memcpy(cam, preset(2), kCameraRecordBytes);
  cam->next = next;
  cam->prev = prev;
}
QZ_NATIVE(0x38A620, FUN_0038a620, "vpi");

void FUN_0038a6c0(EvtWork* work) {
  if (debug_camera()) FUN_0038a590(work, 0);
  work->savedCameraSelect = work->cameraSelect;
}
QZ_NATIVE(0x38A6C0, FUN_0038a6c0, "vp");

void FUN_0038a730(EvtWork* work) {
  const int32_t saved = work->savedCameraSelect;
  if (saved == 0 || saved == 1) select(work, saved);
}
QZ_NATIVE(0x38A730, FUN_0038a730, "vp");

void* FUN_0038a7c0(float* forward, float* right) {
  void* camera = kwlnGetMainCamera();
  if (!camera) return nullptr;
  const GuestAddress frame = qz_guest_read32(qz_h2g(camera) + kSgObjectFrame);
  if (!frame) return camera;
  const SceneCalls& c = scene_calls();
  const SgMatrix* m = c.frame_get_ltm(qz_g2h(frame));
  if (!m) return camera;  // Mend: a frame without its matrix gives no axes
  const float f[3] = {m->at.x, 0.0f, m->at.z}, r[3] = {m->right.x, 0.0f, m->right.z};
  c.v3d_normalize(forward, f);
  c.v3d_normalize(right, r);
  return camera;
}
QZ_NATIVE(0x38A7C0, FUN_0038a7c0, "ppp");

void FUN_00362ff0(EvtWork* work) {
  if (work && work->memoryDisplay) FUN_00386d50(work);
}
QZ_NATIVE(0x362FF0, FUN_00362ff0, "vp");
