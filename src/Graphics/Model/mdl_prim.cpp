// 3D debug shapes: a screen-aligned square at a 3D point, lines, the axes of a matrix and wire
// circles, spheres and cylinders. Lines go through the engine's immediate 3D; the square and the
// circle are projected here with the main camera and drawn as immediate 2D primitives.
#include "Graphics/Model/mdl_prim.h"

#include <cstring>

#include "Graphics/Model/mdl_calls.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_camera.h"
#include "sg/sg_lifecycle.h"

namespace {

float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
float sine(float a) { return func_0052e878(a); }
float cosine(float a) { return func_0052e6d8(a); }

struct StatePair {
  uint32_t state, value;
};
// sRenderStates: fog off, vertex alpha on, Gouraud shading, no culling, z test on, z write off.
constexpr StatePair kRenderStates[6] = {{14, 0}, {12, 1}, {7, 2}, {20, 1}, {6, 1}, {8, 0}};
constexpr uint32_t kStateTextureRaster = 1, kStateZTest = 6;
constexpr float kAxisDirs[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr uint8_t kAxisColors[3][4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}};
const SgV3d kSphereRotAxis = {1.0f, 0.0f, 0.0f};
const float k18Degrees = qzpc_ee_float(0x3EA0D97Cu);  // 0.31415927
constexpr int32_t kPrimPolyLine = 2, kPrimTriStrip = 4;
constexpr int kCircleSegments = 20;

// The states a primitive sets when asked, and their values to put back afterwards.
class StateBracket {
 public:
  StateBracket(int32_t set_states, bool no_depth_test) : on_(set_states != 0) {
    if (!on_) return;
    MdlCalls& c = mdl_calls();
    for (int i = 0; i < 6; ++i) {
      saved_[i] = c.state_get(kRenderStates[i].state);
      c.state_set(kRenderStates[i].state, kRenderStates[i].value);
    }
    c.state_set(kStateTextureRaster, 0);
    c.gs_state_set(2, 0x48);
    c.gs_state_set(3, 0x71801);
    if (no_depth_test) c.state_set(kStateZTest, 0);
  }
  ~StateBracket() {
    if (!on_) return;
    for (int i = 0; i < 6; ++i) mdl_calls().state_set(kRenderStates[i].state, saved_[i]);
  }
  StateBracket(const StateBracket&) = delete;
  StateBracket& operator=(const StateBracket&) = delete;

 private:
  bool on_;
  uint32_t saved_[6] = {};
};

SgMatrix identity_matrix() {
  SgMatrix m{};
  m.right = {1.0f, 0.0f, 0.0f};
  m.up = {0.0f, 1.0f, 0.0f};
  m.at = {0.0f, 0.0f, 1.0f};
  m.flags = 0x20003u;
  return m;
}

// A point in the main camera's view: screen x, y and z. False without a main camera.
struct Projected {
  float x, y, z, cz;
  float near_plane, far_plane;
};
bool project(const SgV3d& point, Projected* out) {
  const SgCamera* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  if (!camera) return false;  // no main camera, nothing to project with
  SgV3d c;
  qzsg_SgV3dTransformPoint(&c, &point, &camera->viewMatrix);
  const float n = camera->nearPlane, f = camera->farPlane;
  const float zn = kwln::near_screen_z(), zf = kwln::far_screen_z();
  out->x = div(c.x, c.z) * 640.0f;
  out->y = div(c.y, c.z) * 448.0f;
  out->z = add(zf, div(div(n, c.z) * sub(c.z, f) * sub(zn, zf), sub(n, f)));
  out->cz = c.z;
  out->near_plane = n;
  out->far_plane = f;
  return true;
}

void screen_vertex(SgIm2DVertex& v, float x, float y, float z, const uint8_t* rgba) {
  v = {};
  v.x = x;
  v.y = y;
  v.z = z;
  v.recipZ = div(1.0f, z);
  v.r = rgba[0];
  v.g = rgba[1];
  v.b = rgba[2];
  v.a = rgba[3];
}

// The sphere lies at least partly inside the camera being rendered.
bool in_view(const float* centre, float radius) {
  const GuestAddress camera = qz_guest_read32(kSgCurrentCameraWord);
  if (!camera) return false;
  SgSphere s{{centre[0], centre[1], centre[2]}, radius};
  return qzsg_SgCameraFrustumTestSphere(qz_guest_ptr<SgCamera>(camera), &s) != 0;
}

// The line's two vertices {position, RGBA} in static storage, so that the engine reaches them by
// guest address.
struct Im3DVertex {
  float position[3];
  uint8_t rgba[4];
  uint8_t unused[20];
};
static_assert(sizeof(Im3DVertex) == 36);

void draw_line(const float* start, const float* end, const uint8_t* rgba) {
  static Im3DVertex v[2];
  static SgMatrix m;
  std::memset(v, 0, sizeof v);
  std::memcpy(v[0].position, start, 12);
  std::memcpy(v[1].position, end, 12);
  std::memcpy(v[0].rgba, rgba, 4);
  std::memcpy(v[1].rgba, rgba, 4);
  m = identity_matrix();
  MdlCalls& c = mdl_calls();
  if (!c.im3d_transform(v, 2, &m, 2)) return;
  c.im3d_line(0, 1);
  c.im3d_end();
}

// A 20-segment circle through the matrix (its position replaced by the centre), without the
// sphere test or the state bracket.
void draw_circle(const float* centre, float radius, const uint8_t* rgba, const SgMatrix* matrix) {
  // Mended: the vertices lie in guest memory; the renderer refused a host static array.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, kCircleSegments + 1);
  if (!v) return;
  SgMatrix m = matrix ? *matrix : identity_matrix();
  m.pos = {centre[0], centre[1], centre[2]};
  float a = 0.0f;
  for (int k = 0; k < kCircleSegments; ++k) {
    const SgV3d local = {radius * cosine(a), 0.0f, radius * sine(a)};
    SgV3d world;
    qzsg_SgV3dTransformPoint(&world, &local, &m);
    Projected p{};
    if (!project(world, &p)) return;
    screen_vertex(v[k], p.x, p.y, p.z, rgba);
    a = add(a, k18Degrees);
  }
  v[kCircleSegments] = v[0];
  mdl_calls().im2d_primitive(kPrimPolyLine, v, kCircleSegments + 1);
}

}  // namespace

void primQuad3D(const float* point, const uint8_t* rgba, float size, int32_t set_states) {
  // Mended: the vertices lie in guest memory; the renderer refused a host static array.
  static GuestAddress block = 0;
  SgIm2DVertex* v = kwln::im2d_vertex_block(&block, 4);
  if (!v) return;
  Projected p{};
  if (!project({point[0], point[1], point[2]}, &p)) return;
  if (!(p.near_plane < p.cz && p.cz < p.far_plane)) return;
  const StateBracket states(set_states, true);
  const float half = div(size, 2.0f);
  const float z = p.z < 0.0f ? 0.0f : p.z;
  const float xs[2] = {sub(p.x, half), add(p.x, half)}, ys[2] = {sub(p.y, half), add(p.y, half)};
  for (int i = 0; i < 4; ++i) screen_vertex(v[i], xs[i >> 1], ys[i & 1], z, rgba);
  mdl_calls().im2d_primitive(kPrimTriStrip, v, 4);
}

void primLine3D(const float* start, const float* end, const uint8_t* rgba, int32_t set_states) {
  const StateBracket states(set_states, false);
  draw_line(start, end, rgba);
}

void primAxisLine3D(const SgMatrix* matrix, float length, int32_t set_states) {
  const StateBracket states(set_states, false);
  const float origin[3] = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
  for (int i = 0; i < 3; ++i) {
    const SgV3d d = {kAxisDirs[i][0] * length, kAxisDirs[i][1] * length, kAxisDirs[i][2] * length};
    SgV3d end;
    qzsg_SgV3dTransformPoint(&end, &d, matrix);
    const uint8_t rgba[4] = {kAxisColors[i][0], kAxisColors[i][1], kAxisColors[i][2], 255};
    draw_line(origin, &end.x, rgba);
  }
}

void primCircleLine3D(const float* centre, float radius, const uint8_t* rgba, const SgMatrix* matrix,
                      int32_t set_states) {
  if (!in_view(centre, radius)) return;
  const StateBracket states(set_states, false);
  draw_circle(centre, radius, rgba, matrix);
}

void primSphereLine3D(const float* centre, float radius, const uint8_t* rgba, int32_t set_states) {
  if (!in_view(centre, radius)) return;
  const StateBracket states(set_states, false);
  SgMatrix m = identity_matrix();
  float a = k18Degrees;
  for (int k = 0; k < 9; ++k, a = add(a, k18Degrees)) {
    const float c[3] = {centre[0], add(centre[1], radius * cosine(a)), centre[2]};
    primCircleLine3D(c, radius * sine(a), rgba, &m, 0);
  }
  qzsg_SgMatrixRotate(&m, &kSphereRotAxis, 90.0f, 1);
  a = k18Degrees;
  for (int k = 0; k < 9; ++k, a = add(a, k18Degrees)) {
    const float c[3] = {centre[0], centre[1], add(centre[2], radius * cosine(a))};
    primCircleLine3D(c, radius * sine(a), rgba, &m, 0);
  }
}

void primCylinderLine3D(const float* centre, float radius, float height, const uint8_t* rgba, int32_t set_states) {
  if (!in_view(centre, radius > height ? radius : height)) return;
  const StateBracket states(set_states, false);
  const float half = div(height, 2.0f);
  const float bottom = sub(centre[1], half), top = add(centre[1], half);
  for (int k = 0; k < 8; ++k) {
    const float c[3] = {centre[0], add(bottom, div(static_cast<float>(k) * height, 7.0f)), centre[2]};
    primCircleLine3D(c, radius, rgba, nullptr, 0);
  }
  const float step = add(k18Degrees, k18Degrees);  // 36 degrees
  auto at = [&](float angle, float y, float* out) {
    out[0] = add(centre[0], radius * cosine(angle));
    out[1] = y;
    out[2] = add(centre[2], radius * sine(angle));
  };
  float a = 0.0f;
  for (int k = 0; k < 10; ++k, a = add(a, step)) {
    float p0[3], p1[3];
    at(a, bottom, p0);
    at(a, top, p1);
    draw_line(p0, p1, rgba);
  }
  const float half_turn = qzpc_ee_float(0x40490FDBu);  // 180 degrees (3.1415927)
  a = 0.0f;
  for (int k = 0; k < 5; ++k, a = add(a, step)) {
    for (const float y : {bottom, top}) {
      float p0[3], p1[3];
      at(a, y, p0);
      at(add(a, half_turn), y, p1);
      draw_line(p0, p1, rgba);
    }
  }
}
