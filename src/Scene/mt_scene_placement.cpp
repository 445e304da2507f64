// Placement of scene resources: the matrix of a model or effect from position, rotation and
// scale, a matrix decomposed back into angles, angle wrapping and differences, headings.
#include <cstring>

#include "Kernel/process.h"
#include "Scene/mt_scene.h"
#include "Scene/scene_internal.h"
#include "platform/guestlib/dmath.h"
#include "platform/guestlib/fmath.h"
#include "platform/guestlib/softdouble.h"
#include "platform/runtime/bindings.h"
#include "sg/sg.h"

using namespace scene;

namespace {

constexpr const char* kSourcePath = "Scene/mt_scene";
const float kModelAxisX[3] = {1.0f, 0.0f, 0.0f};
const float kModelAxisY[3] = {0.0f, 1.0f, 0.0f};
const float kModelAxisZ[3] = {0.0f, 0.0f, 1.0f};
constexpr float kRadToDeg = 57.29579f;

// The model word of a model type, or 0 with *is_model false for other types.
uint32_t model_offset(int type) {
  switch (type) {
    case kResModelChar:
    case kResModelNpc: return scene_res::kModelCharNpc;
    case kResModelUnk: return scene_res::kModelUnk;
    case kResModelFld: return scene_res::kModelFld;
    default: return 0;
  }
}

// The effect-style matrix: rotations about y, x and z pre-concatenated on the identity, then the
// translation post-concatenated.
void build_effect_matrix(SgMatrix* m, const float* position, const float* rotation, GuestAddress axisX,
                         GuestAddress axisY, GuestAddress axisZ) {
  const SceneCalls& c = scene_calls();
  identity(m);
  c.matrix_rotate(m, guest_vec(axisY), rotation[1], CombinePreConcat);
  c.matrix_rotate(m, guest_vec(axisX), rotation[0], CombinePreConcat);
  c.matrix_rotate(m, guest_vec(axisZ), rotation[2], CombinePreConcat);
  if (position) c.matrix_translate(m, position, CombinePostConcat);
}

void cross(const float* a, const float* b, float* out) {
  out[0] = sub(mul(a[1], b[2]), mul(a[2], b[1]));
  out[1] = sub(mul(a[2], b[0]), mul(a[0], b[2]));
  out[2] = sub(mul(a[0], b[1]), mul(a[1], b[0]));
}

float dot(const float* a, const float* b) { return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2])); }

// Normalises into out; a zero length reports through the assertion hook with the line.
void normalise(float* out, const float* in, int line) {
  if (scene_calls().v3d_normalize(out, in) == 0.0f) Q_Assert(kSourcePath, line);
}

// The angle between two unit vectors in degrees, 0 when they lie within the threshold.
float angle_between(const float* b, const float* a, float threshold, float factor) {
  const float d[3] = {sub(b[0], a[0]), sub(b[1], a[1]), sub(b[2], a[2])};
  if (scene_calls().v3d_length(d) <= threshold) return 0.0f;
  return mul(factor, func_0052abd8(dot(b, a)));
}

// inverse(rotation about the axis by the angle) x m.
void unrotate(SgMatrix* out, const SgMatrix* m, GuestAddress axis, float angle) {
  const SceneCalls& c = scene_calls();
  SgMatrix r, inverse;
  identity(&r);
  c.matrix_rotate(&r, guest_vec(axis), angle, CombineReplace);
  c.matrix_invert(&inverse, &r);
  c.matrix_multiply(out, &inverse, m);
}

// The heading of a direction n against a forward reference: the double arc cosine of the
// horizontal dot product in degrees, negative when n points to -x.
float heading_of(const float* n, GuestAddress reference) {
  const float* ref = guest_vec(reference);
  const float d = add(add(mul(ref[0], n[0]), mul(ref[1], 0.0f)), mul(ref[2], n[2]));
  float h = mul(dptofp(func_00528ae0(fptodp(d))), kRadToDeg);
  if (n[0] < 0.0f) h = -h;
  return h;
}

// The remainder of a large angle by 360 in [0, 360), exact: the float is m x 2^e with m below
// 2^24, so the remainder is worked out on integers.
float reduce_at_once(float a) {
  uint32_t b;
  std::memcpy(&b, &a, 4);
  const int e = static_cast<int>((b >> 23) & 0xFFu) - 150;  // only called from 2^18 up: e >= -5
  const uint64_t m = (b & 0x7FFFFFu) | 0x800000u;
  const uint64_t modulus = e < 0 ? uint64_t{360} << -e : 360;
  uint64_t r = m % modulus;
  for (int i = 0; i < e; ++i) r = (r * 2) % modulus;
  if ((b >> 31) && r != 0) r = modulus - r;
  const float whole = static_cast<float>(r);  // below 2^24: exact
  return e < 0 ? func_005239a8(whole, e) : whole;
}

// Mend: the console steps by 360 for ever once an angle is so large that the steps no longer
// move it (and the per-frame update wraps every resource); from 2^18 (over 700 steps) the angle
// is reduced in one step. Smaller angles take the console's steps and keep its bits.
float wrap(float a) {
  uint32_t b;
  std::memcpy(&b, &a, 4);
  if (((b >> 23) & 0xFFu) >= 127u + 18u) return reduce_at_once(a);
  while (a >= 360.0f) a = sub(a, 360.0f);
  while (a < 0.0f) a = add(a, 360.0f);
  return a;
}

}  // namespace

void MT_Scene_ApplyResTransform(SceneRes* record, const float* position, const float* rotation, const float* scale) {
  if (!record) return;
  if (position) std::memcpy(record->pos, position, 12);
  if (rotation) std::memcpy(record->rot, rotation, 12);
  if (scale) std::memcpy(record->scale, scale, 12);
  const int type = scene_res_type(record->resID);
  if (type > kResModelFld) return;
  const SceneCalls& c = scene_calls();
  if (const uint32_t offset = model_offset(type)) {
    void* model = res_object(record, offset);
    if (!model) {
      print_guest_message(kSceneNoModelMessage, qz_h2g(record));
      return;
    }
    c.mdl_rotate(model, kModelAxisY, record->rot[1], CombineReplace);
    c.mdl_rotate(model, kModelAxisX, record->rot[0], CombinePreConcat);
    c.mdl_rotate(model, kModelAxisZ, record->rot[2], CombinePreConcat);
    c.mdl_scale(model, record->scale, CombinePostConcat);
    c.mdl_translate(model, record->pos, CombinePostConcat);
  } else if (type == kResEffect) {
    void* tree = res_object(record, scene_res::kEffectTree);
    if (!tree) {
      print_guest_message(kSceneNoTreeMessage, qz_h2g(record));
      return;
    }
    SgMatrix m;
    build_effect_matrix(&m, record->pos, record->rot, kSceneAxisX, kSceneAxisY, kSceneAxisZ);
    c.eff_set_matrix_pose(tree, &m);
  }
}
QZ_NATIVE(0x3B7460, MT_Scene_ApplyResTransform, "vpppp");

void MT_Scene_SetResPlacement(uint32_t resId, const float* position, const float* rotation) {
  if (SceneRes* r = MT_Scene_GetRes(resId)) MT_Scene_ApplyResTransform(r, position, rotation, nullptr);
}
QZ_NATIVE(0x3B78B0, MT_Scene_SetResPlacement, "vipp");

void MT_Scene_SetResScale(uint32_t resId, const float* scale) {
  if (SceneRes* r = MT_Scene_GetRes(resId)) MT_Scene_ApplyResTransform(r, nullptr, nullptr, scale);
}
QZ_NATIVE(0x3B7930, MT_Scene_SetResScale, "vip");

int32_t MT_Scene_CopyResPosition(uint32_t destId, uint32_t sourceId) {
  SceneRes* dest = MT_Scene_GetRes(destId);
  SceneRes* source = MT_Scene_GetRes(sourceId);
  if (!dest || !source) return 0;
  float position[3];
  std::memcpy(position, source->pos, 12);
  MT_Scene_ApplyResTransform(dest, position, nullptr, nullptr);
  return 1;
}
QZ_NATIVE(0x3B8470, MT_Scene_CopyResPosition, "iii");

SgMatrix* MT_Scene_BuildResMatrix(SgMatrix* out, const float* position, const float* rotation) {
  build_effect_matrix(out, position, rotation, kSceneAxisX, kSceneAxisY, kSceneAxisZ);
  return out;
}
QZ_NATIVE(0x3B79A0, MT_Scene_BuildResMatrix, "pppp");

void MT_Scene_MatrixToPlacement(const SgMatrix* matrix, float* rotation, float* position) {
  const float threshold = read_float(kSceneDecomposeThreshold);
  const float factor = read_float(kSceneDecomposeFactor);
  std::memcpy(position, &matrix->pos, 12);
  SgMatrix w = *matrix;
  w.pos[0] = w.pos[1] = w.pos[2] = 0.0f;

  // Roll: the up row against the up of a level frame looking along at.
  const float up0[3] = {0.0f, 1.0f, 0.0f};
  float y[3], rr[3], r[3], uu[3], u[3];
  normalise(y, up0, 1525);
  cross(&matrix->at.x, y, rr);
  normalise(r, rr, 1529);
  cross(r, &matrix->at.x, uu);
  normalise(u, uu, 1533);
  float roll = angle_between(&matrix->up.x, u, threshold, factor);
  if (matrix->right[1] < 0.0f) roll = -roll;

  // Pitch: the at row of the unrolled matrix against its horizontal part.
  SgMatrix m1;
  unrotate(&m1, &w, kSceneAxisZ, roll);
  const float flat[3] = {m1.at[0], 0.0f, m1.at[2]};
  float a[3], b[3];
  normalise(a, flat, 1587);
  normalise(b, &m1.at.x, 1591);
  float pitch = angle_between(b, a, threshold, factor);
  if (m1.at[1] > 0.0f) pitch = -pitch;

  // Yaw: the at row of the levelled matrix against +z.
  SgMatrix m3;
  unrotate(&m3, &m1, kSceneAxisX, pitch);
  const float forward[3] = {0.0f, 0.0f, 1.0f};
  normalise(a, forward, 1641);
  normalise(b, &m3.at.x, 1645);
  float yaw = angle_between(b, a, threshold, factor);
  if (b[0] < 0.0f) yaw = sub(360.0f, yaw);

  rotation[0] = pitch;
  rotation[1] = yaw;
  rotation[2] = roll;
}
QZ_NATIVE(0x3B7AC0, MT_Scene_MatrixToPlacement, "vppp");

void MT_Scene_WrapAngles(float* angles) {
  for (int i = 0; i < 3; ++i) angles[i] = wrap(angles[i]);
}
QZ_NATIVE(0x3BB9B0, MT_Scene_WrapAngles, "vp");

void MT_Scene_WrapObjectAngles(GuestAddress record) { MT_Scene_WrapAngles(scene_res_at(record)->rot); }
QZ_NATIVE(0x3BBA70, MT_Scene_WrapObjectAngles, "vi");

void MT_Scene_GetAngleDelta(const float* from, const float* to, float* out) {
  for (int i = 0; i < 3; ++i) {
    float d = wrap(sub(to[i], from[i]));
    if (d > 180.0f) d = -sub(360.0f, d);
    out[i] = d;
  }
}
QZ_NATIVE(0x3BBAA0, MT_Scene_GetAngleDelta, "vppp");

int32_t MT_Scene_GetSegmentHeading(const float* start, const float* end, float* delta, float* heading) {
  const float d[3] = {sub(end[0], start[0]), sub(end[1], start[1]), sub(end[2], start[2])};
  float n[3];
  if (scene_calls().v3d_normalize(n, d) == 0.0f) return 0;
  *heading = heading_of(n, kSceneSegmentForward);
  std::memcpy(delta, d, 12);
  return 1;
}
QZ_NATIVE(0x3B8540, MT_Scene_GetSegmentHeading, "ipppp");

int32_t MT_Scene_GetSegmentHeadingAngle(const float* start, const float* end, float* heading) {
  float delta[3];
  return MT_Scene_GetSegmentHeading(start, end, delta, heading);
}
QZ_NATIVE(0x3B8690, MT_Scene_GetSegmentHeadingAngle, "ippp");

void MT_Scene_GetDirectionYaw(const float* direction, float* rotation) {
  float n[3];
  if (scene_calls().v3d_normalize(n, direction) == 0.0f) {
    rotation[0] = rotation[1] = rotation[2] = 0.0f;
    return;
  }
  rotation[0] = 0.0f;
  rotation[1] = heading_of(n, kSceneDirectionForward);
  rotation[2] = 0.0f;
}
QZ_NATIVE(0x3BBB90, MT_Scene_GetDirectionYaw, "vpp");

void MT_Scene_OffsetPointByRotation(const float* point, float distance, float ax, float ay, float az, float* out) {
  SgMatrix m;
  const float rotation[3] = {ax, ay, az};
  build_effect_matrix(&m, nullptr, rotation, kSceneOffsetAxisX, kSceneOffsetAxisY, kSceneOffsetAxisZ);
  float v[3];
  scene_calls().v3d_transform_vector(v, guest_vec(kSceneOffsetReference), &m);
  for (int i = 0; i < 3; ++i) out[i] = sub(point[i], mul(v[i], distance));
}
QZ_NATIVE(0x3BB450, MT_Scene_OffsetPointByRotation, "vpxxxxp");
