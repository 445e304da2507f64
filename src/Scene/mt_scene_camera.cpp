// Scene cameras (camera resources placing the main camera, optionally following another
// resource) and the screen shake.
#include <cstring>

#include "Kernel/accessors.h"
#include "Scene/mt_scene_func.h"
#include "Scene/scene_internal.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

using namespace scene;
using namespace scene_res;

namespace {

// Places the main camera from a camera resource and adds a two-axis shake. The eye comes from the
// resource's own position or from a followed resource, goes back into the record and then into the
// main camera's frame. The shake state sits in guest memory: a start sets frames and amplitudes,
// updates move the offsets and shrink the amplitudes of a counted shake, and applying a camera
// only reads the offsets, so update first to show this frame's shake.
constexpr uint32_t kFirstCameraId = 0x1C00, kLastCameraId = 0x1FFF;
constexpr float kFollowSideStep = -15.0f;
const float kAxisX[3] = {1.0f, 0.0f, 0.0f};
const float kAxisY[3] = {0.0f, 1.0f, 0.0f};
const float kAxisZ[3] = {0.0f, 0.0f, 1.0f};

bool is_camera_id(uint32_t id) { return id >= kFirstCameraId && id <= kLastCameraId; }

int16_t& shake_active() { return *qz_guest_ptr<int16_t>(kSceneShakeActive); }
int16_t& shake_frames() { return *qz_guest_ptr<int16_t>(kSceneShakeFrames); }
uint16_t& shake_amplitude(int axis) { return *qz_guest_ptr<uint16_t>(axis ? kSceneShakeAmpV : kSceneShakeAmpH); }
float* shake_offset() { return qz_guest_ptr<float>(kSceneShakeOffset); }

void set_all_inactive() {
  for (SceneRes* r = MT_Scene_GetResListHead(kResCamera); r; r = scene_res_at(r->next)) res_word(r, kCameraActive) = 0;
}

// One axis of the shake: a step back across zero when far out, else a random step, clamped.
void shake_axis(int axis, float returnFactor) {
  const SceneCalls& c = scene_calls();
  // Amplitudes are hundredths: 200 gives a = 2.0, and a draw of 0.5 then gives a step of 0.5 + 1.0
  // = 1.5. At zero the old offset stays.
  const float a = mul(static_cast<float>(shake_amplitude(axis)), 0.01f);
  if (a == 0.0f) return;
  float& o = shake_offset()[axis];
  const float r = add(mul(mul(c.eff_rand_float(), a), 0.5f), mul(a, 0.5f));
  // Clearing the sign bit gives the absolute offset. Below the threshold a second draw sets
  // direction and size: 0.75 moves by r / 2, 0.5 not at all.
  if (qzpc_ee_float(qzpc_ee_bits(o) & 0x7FFFFFFFu) >= mul(returnFactor, a)) {
    o = o <= 0.0f ? add(o, r) : sub(o, r);
  } else {
    o = add(o, mul(mul(r, sub(c.eff_rand_float(), 0.5f)), 2.0f));
  }
  if (o < -a) o = -a;
  if (o > a) o = a;
}

}  // namespace

int32_t MT_Scene_SetActiveCameraRes(uint32_t resId) {
  if (!is_camera_id(resId)) return 0;
  SceneRes* r = MT_Scene_GetRes(resId);
  if (!r) return 0;
  // Nothing is cleared until the record has been found, so a bad id keeps the present camera;
  // clearing before setting leaves at most one active.
  set_all_inactive();
  res_word(r, kCameraActive) = 1;
  return 1;
}
QZ_NATIVE(0x3BB280, MT_Scene_SetActiveCameraRes, "ii");

void MT_Scene_ClearActiveCameraRes() { set_all_inactive(); }
QZ_NATIVE(0x3BB340, MT_Scene_ClearActiveCameraRes, "v");

void FUN_003bb390(uint32_t cameraId, uint32_t followedId, float distance) {
  if (!is_camera_id(cameraId)) return;
  if (SceneRes* r = MT_Scene_GetRes(cameraId)) {
    res_word(r, kCameraFollowed) = followedId;
    res_float(r, kCameraFollowDistance) = distance;
  }
}
QZ_NATIVE(0x3BB390, FUN_003bb390, "viix");

void FUN_003bb400(uint32_t cameraId) {
  if (!is_camera_id(cameraId)) return;
  if (SceneRes* r = MT_Scene_GetRes(cameraId)) {
    res_word(r, kCameraFollowed) = 0;
    res_float(r, kCameraFollowDistance) = 0.0f;
  }
}
QZ_NATIVE(0x3BB400, FUN_003bb400, "vi");

void FUN_003bb620(float* out, SceneRes* camera, float distance) {
  float target[3];
  std::memcpy(target, camera->pos, 12);
  // The low 16 bits name the followed resource, 0 for none. If it cannot be found, the camera's
  // own position and the passed distance are used.
  const uint32_t followed = res_word(camera, kCameraFollowed) & 0xFFFF;
  if (followed != 0) {
    if (SceneRes* f = MT_Scene_GetRes(followed)) {
      std::memcpy(target, f->pos, 12);
      distance = res_float(camera, kCameraFollowDistance);
      SgMatrix m;
      MT_Scene_BuildResMatrix(&m, target, camera->rot);
      float right[3];
      scene_calls().v3d_normalize(right, &m.right.x);
      // Only x and z shift, so the followed height is kept: with right (1, 0, 0), x = 100 becomes
      // 85.
      target[0] = add(target[0], mul(kFollowSideStep, right[0]));
      target[2] = add(target[2], mul(kFollowSideStep, right[2]));
    }
  }
  MT_Scene_OffsetPointByRotation(target, distance, camera->rot[0], camera->rot[1], camera->rot[2], out);
}
QZ_NATIVE(0x3BB620, FUN_003bb620, "vppx");

void MT_Scene_ApplyCameraResource(SceneRes* camera) {
  if (!camera) return;
  void* main = kwlnGetMainCamera();
  if (!main) return;
  const GuestAddress frameAddr = qz_guest_read32(qz_h2g(main) + kSgObjectFrame);
  if (!frameAddr) return;
  void* frame = qz_g2h(frameAddr);
  const SceneCalls& c = scene_calls();
  float eye[3];
  FUN_003bb620(eye, camera, 0.0f);
  // Stored back so that a camera whose followed resource disappears carries on from its last eye.
  std::memcpy(camera->pos, eye, 12);
  SgMatrix* m = c.matrix_create();
  // Departure: without a matrix from the free list the camera is not moved this frame.
  if (m) {
    identity(m);
    // Pre-concatenated turns reach a point in reverse order, z, x, then y, and the eye translation
    // comes last.
    c.matrix_rotate(m, kAxisY, camera->rot[1], CombinePreConcat);
    c.matrix_rotate(m, kAxisX, camera->rot[0], CombinePreConcat);
    c.matrix_rotate(m, kAxisZ, camera->rot[2], CombinePreConcat);
    c.matrix_translate(m, eye, CombinePostConcat);
    if (shake_active()) {
      // Pre-concatenated, the offset acts before the rotation and shifts the camera along its own
      // axes, not the world's.
      const float offset[3] = {shake_offset()[0], shake_offset()[1], 0.0f};
      c.matrix_translate(m, offset, CombinePreConcat);
    }
    c.frame_set_identity(frame);
    c.frame_transform(frame, m, CombineReplace);
    c.matrix_destroy(m);
  }
  c.view_set_fov(main, c.scene_fov(res_float(camera, kCameraFov)));
}
QZ_NATIVE(0x3BB7A0, MT_Scene_ApplyCameraResource, "vp");

void MT_Scene_StartShake(int32_t frames, int32_t strength) {
  if (strength == 0) {
    shake_active() = 0;
    return;
  }
  shake_active() = 1;
  shake_frames() = static_cast<int16_t>(frames != 0 ? frames : -1);
  // Vertical comes first because the horizontal amplitude is read back from it: strength 20 gives
  // 200 and 80, that is 2.0 and 0.8. Strengths up to 6553 fit the 16 bits.
  shake_amplitude(1) = static_cast<uint16_t>(strength * 10);
  shake_amplitude(0) = static_cast<uint16_t>((shake_amplitude(1) * 4) / 10);
  scene_calls().eff_seq_start(frames, strength);
}
QZ_NATIVE(0x3BCBF0, MT_Scene_StartShake, "vii");

void MT_Scene_StopShake() {
  shake_active() = 0;
  scene_calls().eff_seq_stop();
}
QZ_NATIVE(0x3BCC80, MT_Scene_StopShake, "v");

void MT_Scene_UpdateShake() {
  if (shake_active() == 0) {
    // Clears the offsets on the first update that finds the shake off; until then readers ignore
    // them by testing the active flag.
    std::memset(qz_g2h(kSceneShakeOffset), 0, 16);
    return;
  }
  if (shake_frames() == 0) {
    shake_active() = 0;
    return;
  }
  shake_axis(0, read_float(kSceneShakeReturnH));
  shake_axis(1, read_float(kSceneShakeReturnV));
  // Both axes divide by the count before it drops: 200 with 5 frames left becomes 200 - 200 / 10 =
  // 180. A count of -1 skips this, so an endless shake keeps its strength.
  if (shake_frames() > 0) {
    for (int axis = 0; axis < 2; ++axis)
      shake_amplitude(axis) = static_cast<uint16_t>(shake_amplitude(axis) - shake_amplitude(axis) / (shake_frames() + 5));
    --shake_frames();
  }
}
QZ_NATIVE(0x3BC940, MT_Scene_UpdateShake, "v");

int32_t MT_Scene_GetShakeOffset(float* out) {
  if (!shake_active()) return 0;
  out[0] = shake_offset()[0];
  out[1] = shake_offset()[1];
  return 1;
}
QZ_NATIVE(0x3BC900, MT_Scene_GetShakeOffset, "ip");
