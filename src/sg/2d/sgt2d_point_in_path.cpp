// The point-in-path test of pick regions: an even-odd crossing count over every subpath of the
// chain in the path's own space. Curve subpaths are flattened into a private path (the toolkit's
// shared scratch path may be in use by the caller); open subpaths count as closed; a point lying
// on an edge is outside.
#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_object.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_float.h"

namespace {

using t2dpath::node_any;
using t2dpath::nodes_in;
using t2dpath::path_at;

struct Crossings {
  float px, py;
  bool inside = false;
  bool onEdge = false;

  void edge(float ax, float ay, float bx, float by) {
    const float dx = sgf::sub(bx, ax), dy = sgf::sub(by, ay);
    const float rx = sgf::sub(px, ax), ry = sgf::sub(py, ay);
    const float cross = sgf::sub(dx * ry, dy * rx);
    if (cross == 0.0f && px >= (ax < bx ? ax : bx) && px <= (ax < bx ? bx : ax) && py >= (ay < by ? ay : by) &&
        py <= (ay < by ? by : ay)) {
      onEdge = true;
      return;
    }
    // The edge spans the point's height (half-open, so a shared corner counts once); the point
    // lies left of it, i.e. the ray to +x meets it.
    if ((ay > py) != (by > py) && (by > ay ? cross > 0.0f : cross < 0.0f)) inside = !inside;
  }

  // The nodes of one flat record; a move starts a new contour and every contour closes itself.
  void contours(const Path2d* r) {
    const int32_t n = nodes_in(r);
    float fx = 0, fy = 0, lx = 0, ly = 0;
    bool open = false;
    for (int32_t i = 0; i < n && !onEdge; ++i) {
      const PathNode2d* p = node_any(r, i);
      if (p->type == 0 || !open) {
        if (open) edge(lx, ly, fx, fy);
        fx = lx = p->x;
        fy = ly = p->y;
        open = true;
        continue;
      }
      edge(lx, ly, p->x, p->y);
      lx = p->x;
      ly = p->y;
    }
    if (open && !onEdge) edge(lx, ly, fx, fy);
  }
};

}  // namespace

int t2d_point_in_path(float x, float y, GuestAddress path) {
  if (!path) return 0;
  Crossings c{x, y};
  GuestAddress flat = 0;
  for (const Path2d* r = path_at(path); r && !c.onEdge; r = path_at(r->next)) {
    if (r->flat) {
      c.contours(r);
      continue;
    }
    if (!flat) flat = func_004ac570();
    if (!flat) return 0;  // no record to flatten into: no hit
    FUN_004ab170(qz_g2h(flat));
    func_004abd50(flat, qz_h2g(r));
    c.contours(path_at(flat));
  }
  if (flat) func_004ac390(qz_g2h(flat));
  return c.inside && !c.onEdge ? 1 : 0;
}
int func_004accc0(GuestAddress point, GuestAddress path) {
  const auto* p = qz_guest_ptr<float>(point);
  return t2d_point_in_path(p[0], p[1], path);
}
QZ_NATIVE(0x4ACCC0, func_004accc0, "iii");

int thunk_FUN_004accc0(GuestAddress point, GuestAddress path) { return func_004accc0(point, path); }
QZ_NATIVE(0x4ACE60, thunk_FUN_004accc0, "iii");
