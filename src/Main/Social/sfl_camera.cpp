// Card game camera (see sfl_camera.h): the node list, activation, and the per-frame look-at into
// the camera's frame.
#include "Main/Social/sfl_camera.h"

#include "Kernel/process.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_frame.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_math.h"

namespace {

// Turns a chosen node into a placement for the camera. Nodes sit in a doubly linked list whose
// head and tail are guest addresses in the one bound work, so init comes before every other call
// that uses the work. A node is set up, registered under an id, given its poses and then
// activated. From then on each update reads those poses into the node's position and rotation, and
// writes both into the camera's frame.
constexpr const char* kSource = "Main/Social/sfl_camera";
constexpr int kBoundTwiceLine = 1, kUnboundLine = 2, kIdTwiceLine = 3, kModeLine = 4, kNoNodeLine = 5,
              kInCameraLine = 6;
constexpr int32_t kModeFollow = 1;

const SflCameraCalls kOwn = {qzsg_SgV3dNormalize, qzsg_SgMatrixCreate, qzsg_SgMatrixDestroy,
                             qzsg_SgtQuatConvertFromMatrix, qzsg_SgFrameTranslate};
const SflCameraCalls* sCalls = &kOwn;

GuestAddress sWork = 0;

// Callers have to handle null themselves, because the assertion alone does not stop them.
SflCameraWork* bound() {
  if (!sWork) {
    Q_Assert(kSource, kUnboundLine);
    return nullptr;
  }
  return qz_guest_ptr<SflCameraWork>(sWork);
}
SflCameraNode* at(GuestAddress a) { return a ? qz_guest_ptr<SflCameraNode>(a) : nullptr; }

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

SgV3d normalised(const SgV3d& v) {
  SgV3d out{};
  sCalls->normalize(&out, &v);
  return out;
}

}  // namespace

void sflCameraUseCalls(const SflCameraCalls* calls) { sCalls = calls ? calls : &kOwn; }

// Only flags and head are cleared: tail counts only while head is set, and camera and active are
// read in the update only once their flags are up.
void sflCameraInit(void* work) {
  if (sWork) Q_Assert(kSource, kBoundTwiceLine);
  auto* w = static_cast<SflCameraWork*>(work);
  w->flags = 0;
  w->head = 0;
  sWork = qz_h2g(w);
}

void sflCameraShutdown() {
  bound();
  sWork = 0;
}

// A null camera still raises the flag; the update then runs the node but places nothing.
void sflCameraSetCamera(void*, void* camera) {
  SflCameraWork* w = bound();
  if (!w) return;
  w->camera = camera ? qz_h2g(camera) : 0;
  w->flags |= kSflCameraSet;
}

// Has to run before the pose setters, which assert on mode 0.
void sflCameraInitNode(void* p) {
  auto* node = static_cast<SflCameraNode*>(p);
  node->mode = kModeFollow;
  node->positionFromPose = 1;
  node->targetFromPose = 1;
  gcPose0024fd20(&node->sway);
  gcPoseRegister(&node->sway);
  gcPose0024fd40(&node->follow);
  gcPoseRegister(&node->follow);
}

int32_t sflCamera0024d3b0(int32_t id) {
  const SflCameraWork* w = bound();
  if (!w) return 0;
  for (SflCameraNode* n = at(w->head); n; n = at(n->next))
    if (n->id == static_cast<int16_t>(id)) return 1;
  return 0;
}

SflCameraNode* sflCamera0024d430(int32_t id) {
  const SflCameraWork* w = bound();
  if (!w) return nullptr;
  for (SflCameraNode* n = at(w->head); n; n = at(n->next))
    if (n->id == static_cast<int16_t>(id)) return n;
  Q_Assert(kSource, kNoNodeLine);
  return nullptr;
}

// Appends at the tail. A duplicate id is reported but still linked, and lookups keep returning the
// earlier node. Ids are cut to 16 bits here and in the lookups, so 0x10001 matches 1.
void sflCameraRegisterNode(int32_t id, void* p) {
  SflCameraWork* w = bound();
  if (!w) return;
  auto* node = static_cast<SflCameraNode*>(p);
  if (sflCamera0024d3b0(id)) Q_Assert(kSource, kIdTwiceLine);
  node->id = static_cast<int16_t>(id);
  const GuestAddress a = qz_h2g(node);
  node->next = 0;
  node->previous = w->head ? w->tail : 0;
  if (SflCameraNode* tail = w->head ? at(w->tail) : nullptr) tail->next = a;
  else w->head = a;
  w->tail = a;
  node->frameCounter = 0;
}

void sflCameraSetPositionPose(void* p, GcPose* pose) {
  auto* node = static_cast<SflCameraNode*>(p);
  if (node->mode == 0) Q_Assert(kSource, kModeLine);
  node->positionPose = pose ? qz_h2g(pose) : 0;
}

void sflCameraSetTargetPose(void* p, GcPose* pose) {
  auto* node = static_cast<SflCameraNode*>(p);
  if (node->mode == 0) Q_Assert(kSource, kModeLine);
  node->targetPose = pose ? qz_h2g(pose) : 0;
}

void sflCameraActivateNode(int32_t id) {
  SflCameraWork* w = bound();
  if (!w) return;
  SflCameraNode* node = sflCamera0024d430(id);
  if (!node) return;  // Mend: no node with that id, nothing to activate.
  w->active = static_cast<int16_t>(id);
  w->flags |= kSflCameraActive;
  if (node->mode != kModeFollow) return;
  gcPose0024f090(&node->sway);
  // The position pose is handed over only here, so one set after activation has no effect until
  // the next activation. The target pose is read afresh each frame.
  gcPose002503f0(&node->follow, 0, node->positionPose ? qz_guest_ptr<GcPose>(node->positionPose) : nullptr);
  gcPose0024f090(&node->follow);
}

void func_0024d5e0(SflCameraNode* node) {
  if (node->mode == 0) Q_Assert(kSource, kModeLine);
  // One whole frame in 16.16.
  node->frameCounter += 0x10000;
  if (node->mode != kModeFollow) {
    Q_Assert(kSource, kModeLine);
    return;
  }
  if (node->positionFromPose == 1) gcPoseGetPosition(&node->follow, node->position);
  // Without a target pose the last rotation stays.
  if (node->targetFromPose != 1 || !node->targetPose) return;
  float target[3];
  gcPoseGetPosition(qz_guest_ptr<GcPose>(node->targetPose), target);
  const SgV3d a = normalised({sub(target[0], node->position[0]), sub(target[1], node->position[1]),
                              sub(target[2], node->position[2])});
  // The cross product of the world up axis (0, 1, 0) with the view direction. Looking along (0, 0,
  // 1) gives right (1, 0, 0) and up (0, 1, 0). A straight vertical view makes right and up zero
  // before normalising.
  const SgV3d right{a.z, 0.0f, -a.x};
  const SgV3d up{sub(a.y * right.z, a.z * right.y), sub(a.z * right.x, a.x * right.z),
                 sub(a.x * right.y, a.y * right.x)};
  SgMatrix* m = sCalls->matrix_create();
  if (!m) return;  // Mend: no matrix free, the rotation stays as it was.
  m->right = normalised(right);
  m->up = normalised(up);
  m->at = normalised(a);
  SgtQuat q{};
  sCalls->quat_from_matrix(&q, m);
  sCalls->matrix_destroy(m);
  node->rotation[0] = q.x, node->rotation[1] = q.y, node->rotation[2] = q.z, node->rotation[3] = q.w;
}

void func_0024d7d0(SgCamera* camera, SflCameraNode* node) {
  if (!camera || !camera->frame) return;  // Mend: a camera without a frame has nothing to place.
  auto* frame = qz_guest_ptr<SgFrame>(camera->frame);
  const float x = node->rotation[0], y = node->rotation[1], z = node->rotation[2], w = node->rotation[3];
  // Dividing by the squared length lets a quaternion that is not quite unit still give a pure
  // rotation; for a unit one s is 2. Example: (0, 1, 0, 0) gives right (-1, 0, 0), up (0, 1, 0)
  // and at (0, 0, -1), a half turn about y.
  const float s = qzpc_ee_div(2.0f, add(add(add(x * x, y * y), z * z), w * w));
  SgMatrix& m = frame->modelling;
  m.right = {sub(1.0f, s * add(y * y, z * z)), s * add(x * y, w * z), s * sub(x * z, w * y)};
  m.up = {s * sub(x * y, w * z), sub(1.0f, s * add(x * x, z * z)), s * add(y * z, w * x)};
  m.at = {s * add(x * z, w * y), s * sub(y * z, w * x), sub(1.0f, s * add(x * x, y * y))};
  // Cleared so that the translation below does not add to last frame's position.
  m.pos = {0.0f, 0.0f, 0.0f};
  m.flags = (m.flags & ~kMatrixTypeMask) | kMatrixTypeOrthonormal;
  const SgV3d t{node->position[0], node->position[1], node->position[2]};
  // Combined after the rotation, so the position is not turned by it.
  sCalls->frame_translate(frame, &t, CombinePostConcat);
}

void sflCameraUpdate() {
  SflCameraWork* w = bound();
  if (!w) return;
  if (qz_guest_read32(kSgCurrentCameraWord) != 0) Q_Assert(kSource, kInCameraLine);
  // Needs both a camera and an active node, set in either order.
  if ((w->flags & (kSflCameraSet | kSflCameraActive)) != (kSflCameraSet | kSflCameraActive)) return;
  SflCameraNode* node = sflCamera0024d430(w->active);
  if (!node) return;
  func_0024d5e0(node);
  func_0024d7d0(w->camera ? qz_guest_ptr<SgCamera>(w->camera) : nullptr, node);
}
