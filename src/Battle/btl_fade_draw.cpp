// The encounter fade's two full-screen 2D drawers, with the engine's immediate 2D drawing at the
// near screen plane of the 640 x 448 screen: the frame-raster quad and the radial colour fan.
#include <cstring>

#include "Battle/btl_fade.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "platform/gl/camera_target.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

constexpr uint32_t kRsRaster = 1, kRsDepthTest = 6, kRsShade = 7, kRsDepthWrite = 8, kRsFilter = 9,
                   kRsVertexAlpha = 12, kRsFog = 14, kRsCull = 20;
constexpr int32_t kPrimTriFan = 5;  // the engine's triangle fan
constexpr int32_t kFanVertices = 42;
// pi / 20, the step between the fan's rim vertices.
constexpr float kFanStep = 0.15707964f;
// The square of the half diagonal of the 640 x 448 screen.
constexpr float kHalfDiagonalSquared = 152576.0f;

// The common set-up: engine and console render states, and the depth pair every vertex takes.
// False without a main camera: there is no near plane to draw at.
bool begin(uint32_t blend, uint32_t test, float* z, float* recip_z) {
  kwln::set_render_states(
      {{kRsShade, 2}, {kRsCull, 1}, {kRsFog, 0}, {kRsDepthTest, 0}, {kRsDepthWrite, 0}, {kRsVertexAlpha, 1}});
  btlFadeCalls().gs_state(2, blend);
  btlFadeCalls().gs_state(3, test);
  // Departure: without a main camera nothing is drawn (the console would read through null).
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return false;
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  *z = kwln::near_screen_z();
  *recip_z = qzpc_ee_div(1.0f, near_clip);
  return true;
}

void put(SgIm2DVertex* v, float x, float y, float z, float recip_z, const uint8_t* colour) {
  *v = {};
  v->x = x;
  v->y = y;
  v->z = z;
  v->recipZ = recip_z;
  v->r = colour[0];
  v->g = colour[1];
  v->b = colour[2];
  v->a = colour[3];
}

}  // namespace

void FUN_002fe0b0(float scale, const uint8_t* colour, uint32_t blend, uint32_t test, uint32_t filter) {
  static GuestAddress sBlock = 0;
  float z, recip_z;
  if (!begin(blend, test, &z, &recip_z)) return;
  const GuestAddress frame = func_004e3630();
  // Departure: before the frame rasters exist there is nothing to show; no quad is drawn (the
  // console would read the size through null).
  if (!frame) return;
  const auto* raster = qz_guest_ptr<SgRaster>(frame);
  kwln::set_render_state(kRsFilter, filter);
  kwln::set_render_state(kRsRaster, frame);
  float left = 0.0f, top = 0.0f, right = 640.0f, bottom = 448.0f;
  if (scale != 0.0f) {
    left = qzpc_ee_sub(319.5f, 320.0f * scale);
    top = qzpc_ee_sub(223.5f, 224.0f * scale);
    right = qzpc_ee_add(319.5f, 320.0f * scale);
    bottom = qzpc_ee_add(223.5f, 224.0f * scale);
  }
  const float u = qzpc_ee_div(640.0f, static_cast<float>(raster->width));
  const float v = qzpc_ee_div(448.0f, static_cast<float>(raster->height));
  SgIm2DVertex* q = kwln::im2d_vertex_block(&sBlock, 4);
  if (q) {
    const float corners[4][4] = {{left, top, 0, 0}, {left, bottom, 0, v}, {right, top, u, 0}, {right, bottom, u, v}};
    for (int i = 0; i < 4; ++i) {
      put(&q[i], corners[i][0], corners[i][1], z, recip_z, colour);
      q[i].u = corners[i][2];
      q[i].v = corners[i][3];
    }
    kwln::im2d_render_primitive(kSgPrimTriStrip, q, 4);
  }
  kwln::set_render_state(kRsRaster, 0);
}
QZ_NATIVE(0x2FE0B0, FUN_002fe0b0, "vxpiii");

void FUN_002fe780(float radius, const uint8_t* centre, const uint8_t* rim, uint32_t blend, uint32_t test) {
  static GuestAddress sBlock = 0;
  float z, recip_z;
  if (!begin(blend, test, &z, &recip_z)) return;
  kwln::set_render_state(kRsRaster, 0);
  SgIm2DVertex* fan = kwln::im2d_vertex_block(&sBlock, kFanVertices);
  if (!fan) return;
  const float r = radius * func_0052c398(kHalfDiagonalSquared);
  put(&fan[0], 320.0f, 224.0f, z, recip_z, centre);
  float t = 0.0f;
  for (int i = 1; i < kFanVertices - 1; ++i) {
    put(&fan[i], qzpc_ee_add(320.0f, r * func_0052e6d8(t)), qzpc_ee_add(224.0f, r * func_0052e878(t)), z, recip_z,
        rim);
    t = qzpc_ee_add(t, kFanStep);
  }
  fan[kFanVertices - 1] = fan[1];
  kwln::im2d_render_primitive(kPrimTriFan, fan, kFanVertices);
}
QZ_NATIVE(0x2FE780, FUN_002fe780, "vxppii");
