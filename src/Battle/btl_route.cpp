// Route search around unit obstacles: the cell grid, obstacle registration, the blocking tests, the
// gate graph with its A* search, the straightening and rounding of the found path, and the
// targeting module's small vector helpers. Console float rules throughout.
#include "Battle/btl_route.h"

#include <cstring>

#include "Battle/btl_effect_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/accessors.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_camera.h"
#include "sg/sg_math.h"

namespace {

// Starts with the real functions and is replaced as a whole by btlRouteUseCalls.
BtlRouteCalls sCalls = btlRouteDefaultCalls();

// Sums and differences go through the runtime's console arithmetic, while products are ordinary
// ones. Replacing either by a plain operator could change results in the last bits and with them a
// route.
float add(float a, float b) { return qzpc_ee_add(a, b); }
float sub(float a, float b) { return qzpc_ee_sub(a, b); }

float length2(float x, float z) {
  const SgV2d v{x, z};
  return qzsg_SgV2dLength(&v);
}
// Distance between two (x, z) points.
float distance2(const float* a, const float* b) { return length2(sub(b[0], a[0]), sub(b[1], a[1])); }

BtlRouteNode* node_at(GuestAddress a) { return a ? qz_guest_ptr<BtlRouteNode>(a) : nullptr; }
BtlRouteObstacle* block_at(GuestAddress a) { return a ? qz_guest_ptr<BtlRouteObstacle>(a) : nullptr; }
GuestAddress g(const void* p) { return p ? qz_h2g(p) : 0; }

// A cell is 25 units wide and cell 0 lies at -1750, so cell 70 is the middle of the field at 0 and
// cell 140 is at 1750.
float cell_world(int32_t cell) { return static_cast<float>(cell * 25 - 1750); }

// Rounds to the nearest cell after cutting off the fraction: 37 gives 1787, remainder 12, cell 71;
// 38 gives 1788, remainder 13, cell 72.
int16_t cell_of(float coordinate) {
  const int32_t n = qzpc_ee_ftoi(add(coordinate, 1750.0f));
  return static_cast<int16_t>(n / 25 + (n % 25 > 12 ? 1 : 0));
}

// ceil(trunc(v) / 25).
int32_t cells_for(float v) {
  // A whole multiple adds no cell: 25 gives 1, 26 gives 2, and 25.9 is cut to 25 and gives 1.
  const int32_t t = qzpc_ee_ftoi(v);
  return t / 25 + (t % 25 > 0 ? 1 : 0);
}

// The corners go round the square, with the lowest x and z in corner 0 and the highest in corner
// 2. The inside test and the edge loops, which join i to (i + 1) & 3, rely on this. A radius of 60
// around cell 70 gives 3 cells, thus -75 to 75.
void write_corners(BtlRouteObstacle* o, int32_t cx, int32_t cz, float radius) {
  const int32_t m = cells_for(radius);
  const int32_t x[4] = {cx - m, cx + m, cx + m, cx - m};
  const int32_t z[4] = {cz - m, cz - m, cz + m, cz + m};
  for (int i = 0; i < 4; ++i) {
    o->corners[i].raw[0] = cell_world(x[i]);
    o->corners[i].raw[1] = cell_world(z[i]);
  }
}

// The unit's sphere centre cell and its radius.
void measure(GuestAddress unit, const BtlUnit* u, int16_t* cx, int16_t* cz, float* radius) {
  float c[3] = {};
  sCalls.sphere_center(unit, c);
  *radius = u->radius * u->scale;
  *cx = cell_of(c[0]);
  *cz = cell_of(c[2]);
}

// The block must be on the list. Its neighbours are joined to each other, and if there was no
// newer block the search's head moves to the older one. The block's own links stay as they were
// until it is added again.
void unlink(BtlUnit* u) {
  u->options &= ~kBtlUnitOptObstacle;
  BtlRouteObstacle* o = btl_route_obstacle_of(u);
  if (BtlRouteObstacle* older = block_at(o->older)) older->newer = o->newer;
  if (BtlRouteObstacle* newer = block_at(o->newer)) {
    newer->older = o->older;
  } else if (BtlRouteSearch* s = btl_route_search()) {
    s->newest = o->older;
  }
}

int32_t sign_of(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }
// Positive or negative by the side of the line ab on which c lies, and 0 on the line: a (0, 0), b
// (1, 0), c (0, 1) gives 1.
float cross(const float* a, const float* b, const float* c) {
  return sub(sub(b[0], a[0]) * sub(c[1], a[1]), sub(b[1], a[1]) * sub(c[0], a[0]));
}

// Segment ab properly crosses segment cd (each pair strictly on both sides of the other's line).
bool crosses(const float* a, const float* b, const float* c, const float* d) {
  // The product is negative only for opposite signs, so a segment that merely touches the other or
  // ends on it, with a sign of 0, does not cross.
  return btlTargetCrossSign(c, d, a) * btlTargetCrossSign(c, d, b) < 0 &&
         btlTargetCrossSign(a, b, c) * btlTargetCrossSign(a, b, d) < 0;
}
// The same by the two-valued side test.
bool crosses_by_side(const float* a, const float* b, const float* c, const float* d) {
  // Here a point on the line belongs to the positive side, so touching can count as crossing.
  // Callers must leave out segments that share an end.
  return btlTargetCheckSide(c, d, a) != btlTargetCheckSide(c, d, b) &&
         btlTargetCheckSide(a, b, c) != btlTargetCheckSide(a, b, d);
}

// Strictly inside the rectangle that corners 0 and 2 bound.
bool inside(const BtlRouteObstacle* o, const float* p) {
  // Needs the corner order of write_corners. A point exactly on the edge is outside.
  const float* lo = o->corners[0].raw;
  const float* hi = o->corners[2].raw;
  return lo[0] < p[0] && p[0] < hi[0] && lo[1] < p[1] && p[1] < hi[1];
}

// The ends may come in either order and belong to the range.
bool within(float v, float a, float b) { return a <= b ? (v >= a && v <= b) : (v >= b && v <= a); }

// Cells are stored unsigned; the cast back to a signed 16-bit value restores cells below 0.
float block_centre_x(const BtlRouteObstacle* o) { return cell_world(static_cast<int16_t>(o->cellX)); }
float block_centre_z(const BtlRouteObstacle* o) { return cell_world(static_cast<int16_t>(o->cellZ)); }

// Outward direction of corner i, from the console data.
const float* corner_direction(int i) {
  return static_cast<const float*>(qz_g2h(kBtlRouteCornerDirections + 8u * static_cast<uint32_t>(i)));
}

// Nodes carry no mark of the list they are on, so membership is found by walking the list.
bool in_open(const BtlRouteSearch* s, const BtlRouteNode* n) {
  for (const BtlRouteNode* m = node_at(s->openHead); m; m = node_at(m->nextOpen))
    if (m == n) return true;
  return false;
}
bool in_closed(const BtlRouteSearch* s, const BtlRouteNode* n) {
  for (const BtlRouteNode* m = node_at(s->closedHead); m; m = node_at(m->nextClosed))
    if (m == n) return true;
  return false;
}
// Walks the links themselves and not the nodes, so the first node is taken off in the same way as
// one further on. A node that is not there changes nothing.
void take_off_closed(BtlRouteSearch* s, const BtlRouteNode* n) {
  GuestAddress* link = &s->closedHead;
  while (*link) {
    BtlRouteNode* m = node_at(*link);
    if (m == n) {
      *link = m->nextClosed;
      return;
    }
    link = &m->nextClosed;
  }
}

// The straightened path's points, goal first, each with the leg it joined by.
struct KeptPoints {
  float p[kBtlRoutePoints][2];
  float leg[kBtlRoutePoints][2];
  int n = 0;

  void set(int i, const float* point, float lx, float lz) {
    p[i][0] = point[0], p[i][1] = point[1];
    leg[i][0] = lx, leg[i][1] = lz;
  }

  // Adds the next point on the way from goal to start. A sharp turn is either cut off, when both
  // legs are short, or replaced by two points that round it; otherwise the point is simply
  // appended.
  void push(const float* point) {
    if (n == 0) {
      set(0, point, 0.0f, 0.0f);
      n = 1;
      return;
    }
    const float* corner = p[n - 1];
    const float lx = sub(point[0], corner[0]), lz = sub(point[1], corner[1]);
    if (n >= 2) {
      const float* prev = leg[n - 1];
      // The legs are not scaled to unit length, so for long legs this means a turn of about a
      // right angle or more: (100, 0) then (0, 100) gives 0 and passes, (100, 0) then (100, 100)
      // gives 10000 and does not.
      if (add(lx * prev[0], lz * prev[1]) <= 0.173648f) {
        // Both legs are under 250 units, so the corner between them is dropped and the new point
        // takes its place.
        if (length2(lx, lz) < 250.0f && length2(prev[0], prev[1]) < 250.0f) {
          set(n - 1, point, lx, lz);
          return;
        }
        // Choice: without room for the two rounding points the turn stays sharp.
        if (n + 2 <= kBtlRoutePoints) {
          // From (0, 0) over the corner (300, 0) to (300, 300), the corner becomes (195, 0) and
          // (300, 105), and the count grows by two. Both points must be worked out before the
          // first set, because corner points at the entry that it overwrites.
          const float* before = p[n - 2];
          const float a[2] = {add(before[0], prev[0] * 0.65f), add(before[1], prev[1] * 0.65f)};
          const float b[2] = {add(corner[0], lx * 0.35f), add(corner[1], lz * 0.35f)};
          const float pl[2] = {prev[0], prev[1]};
          set(n - 1, a, pl[0], pl[1]);
          set(n, b, lx, lz);
          set(n + 1, point, lx, lz);
          n += 2;
          return;
        }
      }
    }
    // Choice: a full list takes the new point in place of its last, so that the route still
    // begins at the start.
    if (n == kBtlRoutePoints) {
      set(n - 1, point, lx, lz);
      return;
    }
    set(n, point, lx, lz);
    ++n;
  }
};

// Catmull-Rom weights of K0 to K3 at t = 0.25, 0.5 and 0.75.
constexpr float kSplineWeights[3][4] = {
    {-0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f},
    {-0.0625f, 0.5625f, 0.5625f, -0.0625f},
    {-0.0234375f, 0.226563f, 0.8671875f, -0.0703125f},
};

// Gives a point between k1 and k2, with k0 and k3 bending the curve. The weights of a row add up
// to one apart from rounding, so four equal inputs give the same value back.
float spline(const float* w, float k0, float k1, float k2, float k3) {
  return add(add(add(w[0] * k0, w[1] * k1), w[2] * k2), w[3] * k3);
}

// Upper bound of parent steps while the found path is walked (a path has far fewer nodes).
constexpr int kWalkSteps = 4096;

}  // namespace

BtlRouteCalls btlRouteDefaultCalls() {
  BtlRouteCalls c{};
  c.sphere_center = btlUnitGetSphereWorldCenter;
  return c;
}
void btlRouteUseCalls(const BtlRouteCalls* calls) { sCalls = calls ? *calls : btlRouteDefaultCalls(); }

BtlRouteObstacle* btl_route_obstacle_of(BtlUnit* unit) { return reinterpret_cast<BtlRouteObstacle*>(unit->obstacle); }
BtlRouteWork* btl_route_work_of(BtlUnit* unit) { return reinterpret_cast<BtlRouteWork*>(unit->routePoints); }
// Null when there is no battle work; the functions below test for it before they touch the graph.
BtlRouteSearch* btl_route_search() {
  BtlWork* w = btlWork();
  return w ? &w->route : nullptr;
}

// ---- Cells and obstacles ----

void btlTargetPositionToCell(int16_t* outX, int16_t* outZ, const float* position) {
  // Either output may be null. The height in position[1] is not used.
  if (outX) *outX = cell_of(position[0]);
  if (outZ) *outZ = cell_of(position[2]);
}

void btlTargetResetRouteSearch() {
  BtlRouteSearch* s = btl_route_search();
  if (!s) return;
  // Dropping the head empties the list; the blocks themselves are not visited.
  s->newest = 0;
  const float corners[4][2] = {{-1750.0f, -1750.0f}, {-1750.0f, 1750.0f}, {1750.0f, -1750.0f}, {1750.0f, 1750.0f}};
  for (int i = 0; i < 4; ++i) {
    s->arena[i].raw[0] = corners[i][0];
    s->arena[i].raw[1] = corners[i][1];
  }
  // A gate length of -1 means no gate, as the graph tests for a length above 0. Start and goal are
  // therefore not gates and are offered as neighbours separately.
  s->start.gateLength = -1.0f;
  s->goal.gateLength = -1.0f;
}

// Puts the unit's square at the front of the obstacle list and returns its radius, or 0 without a
// unit or search.
float btlTargetAddUnitObstacle(GuestAddress unit, GuestAddress out) {
  BtlUnit* u = btl_unit_at(unit);
  BtlRouteSearch* s = btl_route_search();
  if (!u || !s) return 0.0f;
  // Mend: a unit registered again (a model change of a unit already on the field) is first taken
  // off the list; linking its block twice would make the list run in a circle.
  if (u->options & kBtlUnitOptObstacle) unlink(u);
  int16_t cx = 0, cz = 0;
  float radius = 0.0f;
  measure(unit, u, &cx, &cz, &radius);
  BtlRouteObstacle* o = btl_route_obstacle_of(u);
  write_corners(o, cx, cz, radius);
  o->cellX = static_cast<uint16_t>(cx);
  o->cellZ = static_cast<uint16_t>(cz);
  o->radius = radius;
  u->options |= kBtlUnitOptObstacle;
  // The new block has nothing newer, and the former head must point back to it before the head is
  // replaced; unlink depends on both directions.
  o->newer = 0;
  o->older = s->newest;
  if (BtlRouteObstacle* prev = block_at(s->newest)) prev->newer = g(o);
  s->newest = g(o);
  if (out) {
    float* p = static_cast<float*>(qz_g2h(out));
    // The caller gets the centre of the cell and not the exact position: a unit at x 37 is in cell
    // 71 and is reported at 25.
    p[0] = cell_world(cx);
    p[1] = 0.0f;
    p[2] = cell_world(cz);
  }
  return radius;
}

void btlTargetRemoveUnitObstacle(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  if (!u || !(u->options & kBtlUnitOptObstacle)) return;
  unlink(u);
}

// Returns 1 only if the centre has come into another cell or the radius has changed. A step from x
// 30 to 36 stays in cell 71 and changes nothing. The block keeps its place in the list.
int32_t btlTargetRefreshUnitObstacle(GuestAddress unit) {
  BtlUnit* u = btl_unit_at(unit);
  if (!u || !(u->options & kBtlUnitOptObstacle)) return 0;
  int16_t cx = 0, cz = 0;
  float radius = 0.0f;
  measure(unit, u, &cx, &cz, &radius);
  BtlRouteObstacle* o = btl_route_obstacle_of(u);
  if (o->cellX == static_cast<uint16_t>(cx) && o->cellZ == static_cast<uint16_t>(cz) && o->radius == radius) return 0;
  write_corners(o, cx, cz, radius);
  o->cellX = static_cast<uint16_t>(cx);
  o->cellZ = static_cast<uint16_t>(cz);
  o->radius = radius;
  return 1;
}

// Moves the corners alone; the stored cell and radius stay, so a later refresh still compares with
// the old values.
void FUN_002d2340(GuestAddress unit, int32_t cellX, int32_t cellZ, float radius) {
  if (BtlUnit* u = btl_unit_at(unit)) write_corners(btl_route_obstacle_of(u), cellX, cellZ, radius);
}
QZ_NATIVE(0x2D2340, FUN_002d2340, "viiix");

// ---- Blocking tests ----

int32_t btlTargetCrossSign(const float* a, const float* b, const float* c) { return sign_of(cross(a, b, c)); }

// There is no third answer for a point on the line, which counts as 1, unlike in
// btlTargetCrossSign.
int32_t btlTargetCheckSide(const float* a, const float* b, const float* c) { return cross(a, b, c) >= 0.0f ? 1 : -1; }

// The foot of the perpendicular must fall between a and b. A point just past an end is therefore
// not near, however small its distance, and a distance of exactly r does not count either.
int32_t btlTargetNearSegment(const float* a, const float* b, const float* p, float r) {
  float foot[2] = {};
  const float d = btlTargetPointLineDistance(a, b, p, foot);
  if (!within(foot[0], a[0], b[0]) || !within(foot[1], a[1], b[1])) return 0;
  return d < r ? 1 : 0;
}

int32_t btlTargetSegmentHitsObstacle(const float* a, const float* b, float r) {
  const BtlRouteSearch* s = btl_route_search();
  if (!s) return 0;
  for (const BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    // A block that holds one of the ends is ignored, otherwise a unit standing in its own square
    // could not leave it and a unit could not be approached.
    if (inside(o, a) || inside(o, b)) continue;
    for (int i = 0; i < 4; ++i) {
      if (crosses(a, b, o->corners[i].raw, o->corners[(i + 1) & 3].raw)) return 1;
      // Catches the line that slips past or exactly through a corner, which the strict crossing
      // test does not report.
      if (btlTargetNearSegment(a, b, o->corners[i].raw, r)) return 1;
    }
  }
  return 0;
}

// Tells whether the straight line between two nodes is barred, by a gate or by an obstacle's edge.
// Because gates bar it too, a path has to go through the middle of each gate on its way and cannot
// skip across one.
int32_t FUN_002d25c0(const BtlRouteNode* a, const BtlRouteNode* b) {
  const BtlRouteSearch* s = btl_route_search();
  if (!s) return 0;
  for (const BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    for (const BtlRouteNode& n : o->corners) {
      if (!(n.gateLength > 0.0f) || &n == a || &n == b) continue;
      // A gate whose middle lies within one unit of a or b is taken as the same gate and does not
      // bar the way.
      if (distance2(n.pos, a->pos) < 1.0f || distance2(n.pos, b->pos) < 1.0f) continue;
      const BtlRouteNode* partner = node_at(n.partner);
      if (partner && crosses(a->pos, b->pos, n.raw, partner->raw)) return 1;
    }
    if (inside(o, a->pos) || inside(o, b->pos)) continue;
    for (int i = 0; i < 4; ++i)
      if (crosses(a->pos, b->pos, o->corners[i].raw, o->corners[(i + 1) & 3].raw)) return 1;
  }
  return 0;
}
QZ_NATIVE(0x2D25C0, FUN_002d25c0, "ipp");

// Tells whether a new gate from a to b is ruled out, by the same gate from the other end, by an
// obstacle edge or by an earlier gate.
int32_t FUN_002d2c10(const BtlRouteNode* a, const BtlRouteNode* b) {
  if (b->partner == g(a)) return 1;
  const BtlRouteSearch* s = btl_route_search();
  if (!s) return 0;
  for (const BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    for (int i = 0; i < 4; ++i) {
      const BtlRouteNode* c = &o->corners[i];
      const BtlRouteNode* d = &o->corners[(i + 1) & 3];
      // Edges that meet a or b must be left out, since the side test would count the shared end as
      // a crossing.
      if (c == a || c == b || d == a || d == b) continue;
      if (crosses_by_side(a->raw, b->raw, c->raw, d->raw)) return 1;
    }
  }
  // The gates made so far in this build: those of the corners before a.
  for (const BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    for (const BtlRouteNode& n : o->corners) {
      // The walk follows the order in which FUN_002d32b0 makes the gates, so from a onwards the
      // corners still hold values of the previous build and must not be read.
      if (&n == a) return 0;
      const BtlRouteNode* partner = node_at(n.partner);
      if (n.gateLength > 0.0f && partner && crosses_by_side(a->raw, b->raw, n.raw, partner->raw)) return 1;
    }
  }
  return 0;
}
QZ_NATIVE(0x2D2C10, FUN_002d2c10, "ipp");

// ---- The gate graph ----

void btlTargetCollectNodeNeighbors(BtlRouteNode* node, float radius) {
  // Fills the node's neighbour list with the nodes it can reach in a straight line, together with
  // their distances. It needs finished gates, because the test for a clear line reads them.
  BtlRouteSearch* s = btl_route_search();
  int k = 0;
  const auto take = [&](BtlRouteNode* c) {
    // Choice: a node keeps at most 31 neighbours (its 32 slots hold the closing 0 as well).
    if (c == node || k >= kBtlRouteNeighbors - 1 || FUN_002d25c0(node, c)) return;
    node->neighbors[k] = g(c);
    node->edgeLength[k] = distance2(node->pos, c->pos);
    ++k;
  };
  if (s) {
    // Gates narrower than the mover are left out here, so the search cannot step onto them.
    for (BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older))
      for (BtlRouteNode& n : o->corners)
        if (n.gateLength > 0.0f && n.clearance >= radius) take(&n);
    for (BtlRouteNode& n : s->arena)
      if (n.gateLength > 0.0f) take(&n);
    // Offered without a gate test, because they have none; this is what connects the two ends of
    // the route to the graph.
    take(&s->start);
    take(&s->goal);
  }
  node->neighbors[k] = 0;
}

// Builds the whole graph anew for one mover's radius. Start and goal must already have their
// positions, and the steps depend on their order: gates need the arena corners, and neighbours
// need all the gates.
void FUN_002d32b0(float radius) {
  BtlRouteSearch* s = btl_route_search();
  if (!s) return;

  // 1. The arena corners, pushed out from the four extreme blocks.
  struct Extreme {
    int16_t x, z;
    float radius;
  } ext[4] = {};
  bool first = true;
  for (const BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    const Extreme e{static_cast<int16_t>(o->cellX), static_cast<int16_t>(o->cellZ), o->radius};
    // The first block stands for all four extremes until others beat it. btlTargetFindRoute comes
    // here only after its straight line has hit an obstacle, so there is at least one.
    if (first) {
      ext[0] = ext[1] = ext[2] = ext[3] = e;
      first = false;
      continue;
    }
    // A block has to be at least as far out on both axes to take over; one that leads on x but
    // falls behind on z does not.
    if (e.x <= ext[0].x && e.z <= ext[0].z) ext[0] = e;
    if (e.x >= ext[1].x && e.z <= ext[1].z) ext[1] = e;
    if (e.x >= ext[2].x && e.z >= ext[2].z) ext[2] = e;
    if (e.x <= ext[3].x && e.z >= ext[3].z) ext[3] = e;
  }
  constexpr int32_t kOutX[4] = {-1, 1, 1, -1}, kOutZ[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) {
    // A radius of 60 gives 560 units, 23 cells, so that corner lies 575 units out on both axes.
    const int32_t n = cells_for(add(ext[i].radius, 500.0f));
    int32_t cx = ext[i].x + kOutX[i] * n, cz = ext[i].z + kOutZ[i] * n;
    if (cx < 1) cx = 0;
    if (cz < 1) cz = 0;
    s->arena[i].raw[0] = cell_world(cx);
    s->arena[i].raw[1] = cell_world(cz);
  }

  // 2. A gate for every obstacle corner, to the nearest corner it may reach.
  for (BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
    for (int i = 0; i < 4; ++i) {
      BtlRouteNode* n = &o->corners[i];
      const float* out = corner_direction(i);
      BtlRouteNode* best = nullptr;
      const BtlRouteObstacle* bestBlock = nullptr;
      float bestH = 7000.0f;
      SgV2d bestDir{};
      // Keeps the nearest candidate so far. The cheap tests on distance and direction come first,
      // since the last one walks the whole obstacle list.
      const auto consider = [&](BtlRouteNode* c, const BtlRouteObstacle* owner) {
        const SgV2d d{sub(c->raw[0], n->raw[0]), sub(c->raw[1], n->raw[1])};
        SgV2d u{};
        const float h = qzsg_SgV2dNormalize(&u, &d);
        if (!(h < bestH)) return;
        // Turns down a partner that lies back across the corner's own block: the value falls
        // towards -1 as the direction turns against the outward one.
        if (!(add(u.x * out[0], u.y * out[1]) > -0.7f)) return;
        if (FUN_002d2c10(n, c)) return;
        best = c, bestBlock = owner, bestH = h, bestDir = u;
      };
      // Corners of the same block are no partners, because a gate must span the gap to something
      // else.
      for (BtlRouteObstacle* p = block_at(s->newest); p; p = block_at(p->older))
        if (p != o)
          for (BtlRouteNode& c : p->corners) consider(&c, p);
      for (BtlRouteNode& c : s->arena) consider(&c, nullptr);
      if (!best) {
        n->gateLength = -1.0f;
        continue;
      }
      const float half = bestH * 0.5f;
      // The node's position is the middle of its gate, and that is the point a route passes
      // through.
      n->pos[0] = add(n->raw[0], bestDir.x * half);
      n->pos[1] = add(n->raw[1], bestDir.y * half);
      n->partner = g(best);
      n->gateLength = bestH;
      const float centre[2] = {block_centre_x(o), block_centre_z(o)};
      const float other[2] = {bestBlock ? block_centre_x(bestBlock) : best->raw[0],
                              bestBlock ? block_centre_z(bestBlock) : best->raw[1]};
      // The free width between the two blocks: centres 300 apart with radii 60 and 80 leave 160.
      // An arena corner counts as a point without a radius.
      n->clearance = sub(distance2(centre, other), add(o->radius, bestBlock ? bestBlock->radius : 0.0f));
    }
  }

  // 3. A gate for every arena corner, to the nearest obstacle corner.
  for (BtlRouteNode& a : s->arena) {
    BtlRouteNode* best = nullptr;
    float bestH = 7000.0f;
    SgV2d bestDir{};
    for (BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older)) {
      for (BtlRouteNode& c : o->corners) {
        const SgV2d d{sub(c.raw[0], a.raw[0]), sub(c.raw[1], a.raw[1])};
        SgV2d u{};
        const float h = qzsg_SgV2dNormalize(&u, &d);
        if (h < bestH) best = &c, bestH = h, bestDir = u;
      }
    }
    // If the nearest corner already has its gate to this arena corner, a second one would only
    // double it.
    if (!best || best->partner == g(&a)) {
      a.gateLength = -1.0f;
      continue;
    }
    const float half = bestH * 0.5f;
    a.pos[0] = add(a.raw[0], bestDir.x * half);
    a.pos[1] = add(a.raw[1], bestDir.y * half);
    a.partner = g(best);
    a.gateLength = bestH;
    // A fixed width stands in for the measured one, so movers with a radius above 500 do not pass
    // here.
    a.clearance = 500.0f;
  }

  // 4. Neighbour lists of the nodes a mover of this radius may pass.
  const auto collect_if_passable = [&](BtlRouteNode& n) {
    if (n.gateLength > 0.0f && n.clearance >= radius)
      btlTargetCollectNodeNeighbors(&n, radius);
    else
      n.neighbors[0] = 0;
  };
  for (BtlRouteObstacle* o = block_at(s->newest); o; o = block_at(o->older))
    for (BtlRouteNode& n : o->corners) collect_if_passable(n);
  for (BtlRouteNode& n : s->arena) collect_if_passable(n);
  // Start and goal get their lists whatever the radius; btlTargetFindRoute gives up if either list
  // is empty.
  btlTargetCollectNodeNeighbors(&s->start, radius);
  btlTargetCollectNodeNeighbors(&s->goal, radius);
}
QZ_NATIVE(0x2D32B0, FUN_002d32b0, "vx");

// Takes the node with the lowest f off the open list, the first one found among equals. Putting it
// on the closed list is left to the caller.
BtlRouteNode* btlTargetPopBestOpenNode() {
  BtlRouteSearch* s = btl_route_search();
  if (!s) return nullptr;
  GuestAddress* bestLink = nullptr;
  float bestF = 350000.0f;
  for (GuestAddress* link = &s->openHead; *link; link = &node_at(*link)->nextOpen) {
    if (node_at(*link)->f < bestF) {
      bestF = node_at(*link)->f;
      bestLink = link;
    }
  }
  if (!bestLink) return nullptr;
  BtlRouteNode* best = node_at(*bestLink);
  *bestLink = best->nextOpen;
  return best;
}

// ---- The search ----

void btlTargetResetWork(BtlRouteWork* route) {
  route->count = 0;
  route->current = 0;
}

// Fills the route and returns 1, or returns 0 with the state set to none. A clear line gives two
// points at once; otherwise the graph is built and searched with A*, and the parents it leaves
// behind are turned into the final points.
int32_t btlTargetFindRoute(BtlRouteWork* route, const float* start, const float* goal, float radius) {
  route->state = kBtlRouteStateSearching;
  // Half the radius is used here and in the straightening, so both judge a straight leg by the
  // same measure.
  if (!btlTargetSegmentHitsObstacle(start, goal, radius * 0.5f)) {
    route->points[0][0] = start[0], route->points[0][1] = start[1];
    route->points[1][0] = goal[0], route->points[1][1] = goal[1];
    route->count = 2;
    route->state = kBtlRouteStateReady;
    return 1;
  }
  route->count = 0;
  BtlRouteSearch* s = btl_route_search();
  // Mend: outside a battle there is no graph to search.
  if (!s) {
    route->state = kBtlRouteStateNone;
    return 0;
  }
  BtlRouteNode* from = &s->start;
  BtlRouteNode* to = &s->goal;
  from->pos[0] = start[0], from->pos[1] = start[1];
  to->pos[0] = goal[0], to->pos[1] = goal[1];
  FUN_002d32b0(radius);
  if (!from->neighbors[0] || !to->neighbors[0]) {
    route->state = kBtlRouteStateNone;
    return 0;
  }
  s->openHead = s->closedHead = 0;
  from->g = 0.0f;
  from->f = distance2(start, goal);
  from->parent = 0;
  from->nextOpen = 0;
  s->openHead = g(from);
  for (;;) {
    // Choice: an open list whose nodes all cost 350000 or more ends the search as an empty one.
    BtlRouteNode* n = s->openHead ? btlTargetPopBestOpenNode() : nullptr;
    if (!n) {
      route->state = kBtlRouteStateNone;
      return 0;
    }
    // The goal ends the search when it is taken off the open list and not when first reached,
    // since a shorter way to it may still turn up in between.
    if (n == to) break;
    for (int k = 0; k < kBtlRouteNeighbors && n->neighbors[k]; ++k) {
      BtlRouteNode* q = node_at(n->neighbors[k]);
      const float cost = add(n->g, n->edgeLength[k]);
      const bool open = in_open(s, q);
      const bool closed = !open && in_closed(s, q);
      // A known node is touched again only for a truly lower cost, which keeps the search from
      // going round in circles.
      if ((open || closed) && !(cost < q->g)) continue;
      q->g = cost;
      // The straight distance cannot exceed what is left to walk, so the estimate does not hide a
      // shorter way.
      q->f = add(cost, distance2(q->pos, goal));
      q->parent = g(n);
      // An open node keeps its place in the open list; others go to its front.
      if (open) continue;
      // A closed node with a cheaper way goes back to the open list, so that its neighbours get
      // the better cost as well.
      if (closed) take_off_closed(s, q);
      q->nextOpen = s->openHead;
      s->openHead = g(q);
    }
    // During the loop the node is on neither list. That does no harm, because its own neighbour
    // list does not contain it.
    n->nextClosed = s->closedHead;
    s->closedHead = g(n);
  }
  FUN_002d41c0(route, radius);
  route->state = kBtlRouteStateReady;
  return 1;
}

// Turns the chain of parents from goal to start into the points to walk: first drops nodes that a
// straight leg can skip, then smooths the rest with a spline.
int32_t FUN_002d41c0(BtlRouteWork* route, float radius) {
  BtlRouteSearch* s = btl_route_search();
  if (!s) return 0;
  const float w = radius * 0.5f;
  BtlRouteNode* from = &s->start;
  BtlRouteNode* to = &s->goal;
  const auto two_points = [&] {
    route->points[0][0] = from->pos[0], route->points[0][1] = from->pos[1];
    route->points[1][0] = to->pos[0], route->points[1][1] = to->pos[1];
    route->count = 2;
    return 1;
  };
  if (!btlTargetSegmentHitsObstacle(from->pos, to->pos, w)) return two_points();

  // Walk the path from the goal, keeping only the nodes a straight leg cannot skip.
  KeptPoints kept;
  kept.push(to->pos);
  int steps = 0;
  for (BtlRouteNode* last = to; last != from;) {
    BtlRouteNode* far = node_at(last->parent);
    if (!far) break;
    // Reaches back along the parents while the line stays clear. With start, A, B, goal and only
    // the line from goal to start blocked, far ends at A and B is dropped. A blocked line to the
    // direct parent still takes that parent.
    for (BtlRouteNode* m = far;;) {
      if (++steps > kWalkSteps || btlTargetSegmentHitsObstacle(last->pos, m->pos, w)) break;
      far = m;
      if (m == from || !m->parent) break;
      m = node_at(m->parent);
    }
    // Choice: a path that never comes back to the start (it cannot, but the walk is bounded)
    // leaves the route as it is.
    if (steps > kWalkSteps) return 0;
    kept.push(far->pos);
    last = far;
  }
  if (kept.n < 2) return 0;
  // Start and goal alone make one straight leg, which needs no spline.
  if (kept.n == 2) return two_points();

  // Emit from the start end, four samples of the spline per leg, then the goal.
  const int n = kept.n;
  // The kept points run from goal to start; this reads them the other way round, so k(0) is the
  // start.
  const auto k = [&](int i) { return kept.p[n - 1 - i]; };
  // The last leg has no point after the goal, so one is made 500 units further on in the same
  // direction. The first leg uses the start twice instead.
  float beyond[2];
  {
    const float* prev = k(n - 2);
    const float* end = k(n - 1);
    const SgV2d d{sub(end[0], prev[0]), sub(end[1], prev[1])};
    SgV2d u{};
    qzsg_SgV2dNormalize(&u, &d);
    beyond[0] = add(end[0], u.x * 500.0f);
    beyond[1] = add(end[1], u.y * 500.0f);
  }
  int count = 0;
  // Choice: a route longer than its 128 points drops the samples that do not fit and still ends
  // at the goal.
  const auto emit = [&](float x, float z) {
    // The last slot stays free for the goal, which is written after the loop.
    if (count >= kBtlRoutePoints - 1) return;
    route->points[count][0] = x;
    route->points[count][1] = z;
    ++count;
  };
  for (int leg = 0; leg + 1 < n; ++leg) {
    const float* k1 = k(leg);
    const float* k2 = k(leg + 1);
    const float* k0 = leg == 0 ? k1 : k(leg - 1);
    const float* k3 = leg + 2 < n ? k(leg + 2) : beyond;
    // The leg's end is not written here, as the next leg begins with it. Four kept points thus
    // give 3 times 4 plus the goal, 13 points.
    emit(k1[0], k1[1]);
    for (const float* wt : kSplineWeights)
      emit(spline(wt, k0[0], k1[0], k2[0], k3[0]), spline(wt, k0[1], k1[1], k2[1], k3[1]));
  }
  route->points[count][0] = k(n - 1)[0];
  route->points[count][1] = k(n - 1)[1];
  route->count = static_cast<uint16_t>(count + 1);
  return 1;
}
QZ_NATIVE(0x2D41C0, FUN_002d41c0, "ipx");

// ---- Vector helpers ----

void btlTargetBlendVectors(float* outQuat, const float* from, const float* to) {
  const float dx = sub(to[0], from[0]);
  const float dz = sub(to[2], from[2]);
  // Equal points have no direction and get angle 0. The factor turns radians into degrees, and a
  // difference in height is ignored.
  const float angle = (dx == 0.0f && dz == 0.0f) ? 0.0f : func_0052ea18(dx, dz) * 57.29578f;
  qzsg_SgtQuatRotate(reinterpret_cast<SgtQuat*>(outQuat), qz_guest_ptr<SgV3d>(kBtlRouteFacingAxis), angle, 0);
}

float btlTargetGetPointDistance(const float* a, const float* b) {
  const SgV3d d{sub(b[0], a[0]), sub(b[1], a[1]), sub(b[2], a[2])};
  return qzsg_SgV3dLength(&d);
}

float btlTargetVectorDistance(const float* a, const float* b) {
  // Distance on the ground: the height is left out, unlike in btlTargetGetPointDistance.
  const SgV3d d{sub(b[0], a[0]), 0.0f, sub(b[2], a[2])};
  return qzsg_SgV3dLength(&d);
}

float btlTargetQuatAngle(const float* q1, const float* q2) {
  // A quaternion and its negative stand for the same rotation, so the sign of the product is
  // dropped and the smaller angle comes out.
  const float dot = add(add(add(q1[0] * q2[0], q1[1] * q2[1]), q1[2] * q2[2]), q1[3] * q2[3]);
  return 2.0f * func_0052e9e8(dot < 0.0f ? -dot : dot);
}

float btlTargetPointLineDistance(const float* a, const float* b, const float* p, float* out) {
  const float dx = sub(b[0], a[0]), dz = sub(b[1], a[1]);
  // The position of the foot along ab, 0 at a and 1 at b. It is not limited to that range, so the
  // distance is to the endless line; btlTargetNearSegment checks the ends itself.
  const float t = qzpc_ee_div(add(sub(p[0], a[0]) * dx, sub(p[1], a[1]) * dz), add(dx * dx, dz * dz));
  const float foot[2] = {add(a[0], dx * t), add(a[1], dz * t)};
  if (out) out[0] = foot[0], out[1] = foot[1];
  return length2(sub(p[0], foot[0]), sub(p[1], foot[1]));
}

int32_t btlTargetFindInRange(const float* point, float* out) {
  const auto* camera = static_cast<const SgCamera*>(kwlnGetMainCamera());
  // Mend: without a main camera nothing is in range.
  if (!camera) return 0;
  SgV3d v{};
  const SgV3d p{point[0], point[1], point[2]};
  qzsg_SgV3dTransformPoint(&v, &p, &camera->viewMatrix);
  const float depth = v.z;
  // Both planes are excluded. Testing the depth first also keeps points outside them from reaching
  // the divisions below.
  if (!(camera->nearPlane < depth && depth < camera->farPlane)) return 0;
  const float sx = qzpc_ee_div(v.x, depth) * 640.0f;
  const float sy = qzpc_ee_div(v.y, depth) * 448.0f;
  // Leaves a margin of one screen on every side of 640 by 448. The output is written only when the
  // point passes.
  if (!(sx >= -640.0f && sx <= 1280.0f && sy >= -448.0f && sy <= 896.0f)) return 0;
  if (out) out[0] = sx, out[1] = sy;
  return 1;
}

// Advances a value that speeds up in the first half of its time and slows down in the second. The
// state holds the total time, the time left, the acceleration, the speed and the value; at the end
// 1 is returned and the state stays untouched.
float btlTargetSmoothStep(float dt, float* state) {
  const float remaining = sub(state[1], dt);
  if (remaining <= 0.0f) return 1.0f;
  const float step = state[2] * dt;
  // With a total of 10, steps of 1 and an acceleration of 0.04, the speed climbs to 0.2 over five
  // steps and the value to 0.6; four slower steps then bring it to 1, apart from rounding.
  const float speed = remaining < state[0] * 0.5f ? sub(state[3], step) : add(state[3], step);
  const float value = add(state[4], dt * speed);
  state[1] = remaining;
  state[3] = speed;
  state[4] = value;
  return value;
}
