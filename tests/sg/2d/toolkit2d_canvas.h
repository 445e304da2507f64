// A picture of drawn 2D shapes: the render callback paints each render's triangles, through the
// top of the transformation stack, in their material colours, onto a 640 x 448 canvas (origin
// at the bottom left) that a test reads back or writes as a PNG for a person to look at.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "sg/2d/sgt2d.h"
#include "sg/sg_atomic.h"
#include "sg/sg_geometry.h"
#include "sg/sg_material.h"
#include "sg/sg_math.h"

namespace t2dtest {

struct Canvas {
  static constexpr int kW = 640, kH = 448;
  float scale = 1;  // canvas pixels per unit of the drawing space
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kW) * kH * 4, 0);
  std::array<int, 3> at(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  void triangle(const SgV3d* in, const uint8_t* colour) {
    SgV3d v[3];
    for (int k = 0; k < 3; ++k) v[k] = SgV3d{in[k].x * scale, in[k].y * scale, 0};
    const float minX = std::min({v[0].x, v[1].x, v[2].x}), maxX = std::max({v[0].x, v[1].x, v[2].x});
    const float minY = std::min({v[0].y, v[1].y, v[2].y}), maxY = std::max({v[0].y, v[1].y, v[2].y});
    auto side = [](const SgV3d& a, const SgV3d& b, float x, float y) {
      return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    for (int y = std::max(0, int(minY)); y <= std::min(kH - 1, int(maxY)); ++y)
      for (int x = std::max(0, int(minX)); x <= std::min(kW - 1, int(maxX)); ++x) {
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        const float a = side(v[0], v[1], cx, cy), b = side(v[1], v[2], cx, cy), c = side(v[2], v[0], cx, cy);
        if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) {
          uint8_t* p = &rgba[(size_t(kH - 1 - y) * kW + size_t(x)) * 4];
          p[0] = colour[0];
          p[1] = colour[1];
          p[2] = colour[2];
          p[3] = 255;
        }
      }
  }
};
inline Canvas*& canvas() {
  static Canvas* c = nullptr;
  return c;
}
// The render callback: paints onto canvas() when one is set.
inline void* paint_render(void* atomic) {
  if (!canvas()) return atomic;
  const auto* a = static_cast<SgpAtomic*>(atomic);
  const auto* g = qz_guest_ptr<SgpGeometry>(a->geometry);
  const auto* mt = qz_guest_ptr<SgpMorphTarget>(g->morphTarget);
  const auto* verts = qz_guest_ptr<SgV3d>(mt->verts);
  const auto* tris = qz_guest_ptr<SgpTriangle>(g->triangles);
  const SgMatrix* top = qz_guest_ptr<SgMatrix>(FUN_004ab0c0());
  for (int32_t t = 0; t < g->numTriangles; ++t) {
    SgV3d v[3];
    for (int k = 0; k < 3; ++k) qzsg_SgV3dTransformPoint(&v[k], &verts[tris[t].vertIndex[k]], top);
    const uint8_t* colour = qz_guest_ptr<SgpMaterial>(qz_guest_read32(g->matList.materials))->colour;
    canvas()->triangle(v, colour);
  }
  return atomic;
}

}  // namespace t2dtest
