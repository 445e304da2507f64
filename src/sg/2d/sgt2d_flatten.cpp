// Path flattening (cubic curves subdivided until flat within the device tolerance) and bounds.
#include <cstring>

#include "platform/runtime/bindings.h"
#include "sg/2d/sgt2d.h"
#include "sg/2d/sgt2d_path_nodes.h"
#include "sg/sg_base.h"
#include "sg/sg_float.h"

using namespace t2dpath;

namespace {

// Turns paths of move, line and cubic nodes into plain move and line nodes, and measures boxes
// around paths. The path entry first refreshes the shared squared tolerance, then walks the source
// nodes and hands each cubic to a recursive halving that appends line ends to the destination. The
// bounds code uses the same route through a scratch path for records not yet flat, so a curve's
// box follows its flattened points and not its control points, and depends on the current device.
constexpr uint32_t kMoveHint = 0x301A1;

float avg(float a, float b) { return sgf::add(a, b) * 0.5f; }

// The control point (px, py) lies closer than the tolerance to the line through C0 along d.
bool near_line(const float* b, float px, float py, float dx, float dy, float t) {
  // The squared distance to the line is e2 - ed*ed/d2; multiplying by d2 avoids the division. With
  // d = (10, 0), e = (3, 0.4) and t = 0.25, 8.91 * 100 = 891 is below 900, so the point is near; e
  // = (3, 0.6) gives 911 and fails. When both ends coincide, d is zero and 0 < 0 fails, so a loop
  // is split and not collapsed.
  const float ex = sgf::sub(px, b[0]), ey = sgf::sub(py, b[1]);
  const float e2 = sgf::add(ex * ex, ey * ey), d2 = sgf::add(dx * dx, dy * dy);
  const float ed = sgf::add(ex * dx, ey * dy);
  return sgf::sub(e2, t) * d2 < ed * ed;
}

// Halves the cubic by repeated midpoints, x and then y. Both halves store the same mid value, so
// they join without a gap. Neither output may be the input array.
void split(const float* c, float* l, float* r) {
  for (int k = 0; k < 2; ++k) {
    const float l1 = avg(c[k], c[2 + k]), m = avg(c[2 + k], c[4 + k]), r2 = avg(c[4 + k], c[6 + k]);
    const float l2 = avg(l1, m), r1 = avg(m, r2);
    const float mid = avg(l2, r1);
    l[k] = c[k];
    l[2 + k] = l1;
    l[4 + k] = l2;
    l[6 + k] = mid;
    r[k] = mid;
    r[2 + k] = r1;
    r[4 + k] = r2;
    r[6 + k] = c[6 + k];
  }
}

// Appends only end points: the curve's start must already be in dest. The left half goes first to
// keep the points in path order. Depth n yields at most 2^n lines, and at depth 0 the end is added
// without a flatness test.
void flatten(Path2d* dest, const float* b, int32_t depth) {
  if (depth > 0) {
    const float dx = sgf::sub(b[6], b[0]), dy = sgf::sub(b[7], b[1]);
    const float t = t2d().toleranceSq;
    if (!(near_line(b, b[2], b[3], dx, dy, t) && near_line(b, b[4], b[5], dx, dy, t))) {
      float l[8], r[8];
      split(b, l, r);
      flatten(dest, l, depth - 1);
      flatten(dest, r, depth - 1);
      return;
    }
  }
  func_004ab2c0(dest, b[6], b[7]);
}

// The box is {min x, min y, max x, max y} and must already hold a real point: a value that lowers
// the minimum is not tried against the maximum.
void widen(const Path2d* r, float* box) {
  const int32_t n = nodes_in(r);
  for (int32_t i = 0; i < n; ++i) {
    const PathNode2d* p = node_any(r, i);
    if (p->x < box[0]) box[0] = p->x;
    else if (!(p->x <= box[2])) box[2] = p->x;
    if (p->y < box[1]) box[1] = p->y;
    else if (!(p->y <= box[3])) box[3] = p->y;
  }
}

}  // namespace

GuestAddress func_004abd50(GuestAddress destination, GuestAddress source) {
  Path2d* dest = path_at(destination);
  const Path2d* src = path_at(source);
  // The recursion reads this field directly, so a stale value must be recomputed before the first
  // curve.
  t2d().toleranceSq = func_004aa2c0();
  const int32_t count = nodes_in(src);
  for (int32_t j = 0; j < count;) {
    const PathNode2d* n = node_any(src, j);
    if (n->type == 2 && j > 0) {
      // An incomplete last triple (stream data) would read past the nodes: it ends the record.
      if (j + 2 >= count) break;
      const PathNode2d* c0 = node_any(src, j - 1);
      const PathNode2d* c2 = node_any(src, j + 1);
      const PathNode2d* c3 = node_any(src, j + 2);
      const float block[8] = {c0->x, c0->y, n->x, n->y, c2->x, c2->y, c3->x, c3->y};
      flatten(dest, block, t2d().curveSubdivision);
      // Steps over both controls and the end, leaving that end at j - 1 as the next curve's start:
      // nodes 0 to 3 form one curve, 3 to 6 the next.
      j += 3;
    } else if (n->type == 1) {
      func_004ab2c0(dest, n->x, n->y);
      ++j;
    } else {
      // Moves are copied whole; a leading curve (no node before it) acts as a move.
      PathNode2d copy = *n;
      if (copy.type == 2) copy.type = 0;
      auto* d = static_cast<PathNode2d*>(qzsg__sgSListGetNewEntry(list_of(dest), kMoveHint));
      if (d) *d = copy;
      ++j;
    }
  }
  if (src->closed) func_004ab6a0(dest);
  return destination;
}
QZ_NATIVE(0x4ABD50, func_004abd50, "iii");

// Uses the stored tolerance as it stands, without refreshing it.
float func_004aba20(GuestAddress destination, GuestAddress block, int32_t depth) {
  float b[8];
  std::memcpy(b, qz_g2h(block), sizeof b);
  flatten(path_at(destination), b, depth);
  return 0.0f;
}
QZ_NATIVE(0x4ABA20, func_004aba20, "xiii");

float func_004ab910(const void* block, void* left, void* right) {
  // Working on local copies lets the output blocks overlap the input.
  float c[8], l[8], r[8];
  std::memcpy(c, block, sizeof c);
  split(c, l, r);
  std::memcpy(left, l, sizeof l);
  std::memcpy(right, r, sizeof r);
  return l[7];
}
QZ_NATIVE(0x4AB910, func_004ab910, "xppp");

GuestAddress func_004ac020(const void* record, GuestAddress box) {
  widen(static_cast<const Path2d*>(record), qz_guest_ptr<float>(box));
  return box;
}
QZ_NATIVE(0x4AC020, func_004ac020, "ipi");

GuestAddress func_004ac120(void* path, float* box) {
  const auto* head = static_cast<const Path2d*>(path);
  // A head without nodes has no first point: its box is {0, 0, 0, 0}.
  if (nodes_in(head) == 0) {
    box[0] = box[1] = box[2] = box[3] = 0.0f;
  } else {
    const PathNode2d* f = node_any(head, 0);
    box[0] = box[2] = f->x;
    box[1] = box[3] = f->y;
  }
  for (const Path2d* r = head; r; r = path_at(r->next)) {
    if (r->flat) {
      widen(r, box);
    } else {
      const GuestAddress scratch = func_004ab8c0();
      func_004abd50(scratch, qz_h2g(r));
      widen(path_at(scratch), box);
    }
  }
  // Corners become sizes only after the last record, since widening needs the maxima: {2, 3, 10,
  // 7} ends as {2, 3, 8, 4}.
  box[2] = sgf::sub(box[2], box[0]);
  box[3] = sgf::sub(box[3], box[1]);
  return qz_h2g(path);
}
QZ_NATIVE(0x4AC120, func_004ac120, "ipp");
