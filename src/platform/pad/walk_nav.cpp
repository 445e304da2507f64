// The walk command and its navigation: the target choice, arrival, the pauses for battles and
// messages, progress and stall handling, the fine route over a lazily probed collision grid (A*),
// the coarse route over the dungeon floor's cell grid, gates, and "navprobe" / "navdump:".
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Harlow/Field/field.h"
#include "Harlow/Field/fld_blocks.h"
#include "platform/pad/walk_script.h"

// The second macro level is needed because # does not expand its operand: going through QZWALK_STR
// turns __LINE__ into its number first, so the site string ends in a line number and not in the
// word __LINE__.
#define QZWALK_STR2(x) #x
#define QZWALK_STR(x) QZWALK_STR2(x)
#define QZWALK_SITE "src/platform/pad/walk_nav.cpp:" QZWALK_STR(__LINE__)

namespace qzwalk {

namespace {

using Grid = QzwalkNavGrid;

// Stands for "no value yet" in nearest searches, path costs and the progress record, so the first
// real value compares as smaller.
constexpr float kFar = 1e30f;
constexpr uint32_t kCrossBit = 1u << kQzwalkCross;
constexpr int kMaxUnits = 64;
// Mend: the object and area lists are walked with the check dump's caps (200 objects, 400
// areas), so that a garbage link cannot spin the target search.
constexpr int kMaxObjects = 200;
constexpr int kMaxAreas = 400;
// Length of a diagonal step between cells 100 units wide, 100 times the square root of 2.
constexpr float kDiagonal = 141.42136f;

// The coarse route's blocked edges, copied from the walk state each frame.
int32_t g_blocked[16][3];
int g_nblocked = 0;
// Written by plan_step, which clears it on entry and sets it when it bends the aim around the
// middle of a room.
bool g_detoured = false;

float distance(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}
// Cell 0 spans -600 to -500, so its centre is -550. cell_of is the inverse: 130 gives floor(7.3) =
// 7, whose centre is 150.
float centre_x(int c) { return 100.0f * float(c) - 550.0f; }
float centre_z(int r) { return 100.0f * float(r) - 550.0f; }
// Floor rather than truncation, so that -650 becomes cell -1 and fails inside(), instead of being
// folded into cell 0.
int cell_of(float v) { return int(std::floor((v + 600.0f) / 100.0f)); }
bool inside(int c, int r) { return c >= 0 && c < Grid::kColumns && r >= 0 && r < Grid::kRows; }

// Resetting the best distance lets the next measurement count as progress whatever its size, which
// is needed when the route and so its length may have changed.
void restart_progress(QzwalkWalkState& w, uint32_t frame) {
  w.best_distance = kFar;
  w.progress_frame = frame;
}

// A record's position: x and z of the model held at `word`.
bool position(const QzwalkHost* h, uint32_t record, uint32_t word, float* x, float* z) {
  const uint32_t p = rd(h, record + word);
  // With no model the outputs stay untouched, so callers must test the result before they use x
  // and z.
  if (!p) return false;
  *x = rdf(h, p + kQzwalkModelX);
  *z = rdf(h, p + kQzwalkModelZ);
  return true;
}

// The walk's target: a point, an object, the goal or entry area, or the nearest matching unit.
bool find_target(const QzwalkHost* h, const QzwalkCommand& c, float hx, float hz, float* tx, float* tz) {
  // Only mode 1 looks into the field; other modes carry their point in the command and cannot fail
  // here.
  if (c.mode != 1) {
    *tx = c.x, *tz = c.z;
    return true;
  }
  const uint32_t f = field_units(h);
  if (!f) return false;
  // The low 16 bits hold the object's id. The first object with that id decides: if it has no
  // model the search fails and does not go on to a later one.
  if (c.second & kQzwalkTargetObject) {
    uint32_t o = rd(h, f + qzwalk_res_list(kResModelFld));
    for (int i = 0; o && i < kMaxObjects; ++i, o = rd(h, o + kQzwalkResNext))
      if (half(h, o, 0) == (c.second & 0xFFFF)) return position(h, o, kQzwalkObjectModel, tx, tz);
    return false;
  }
  if (c.second == kQzwalkTargetGoal || c.second == kQzwalkTargetEntry) {
    const uint32_t id = c.second == kQzwalkTargetGoal ? 0x37FF : 0x37FE;
    uint32_t a = rd(h, f + qzwalk_res_list(kResFldHit));
    for (int i = 0; a && i < kMaxAreas; ++i, a = rd(h, a + kQzwalkResNext)) {
      if (half(h, a, 0) != id) continue;
      float sx = 0, sz = 0;
      // Averages the four corners to get the middle of the area. Corners are 12 bytes apart, with
      // x at offset 0 and z at offset 8.
      for (uint32_t k = 0; k < 4; ++k) sx += rdf(h, a + kQzwalkAreaCorners + 12 * k), sz += rdf(h, a + kQzwalkAreaCorners + 8 + 12 * k);
      *tx = sx / 4.0f, *tz = sz / 4.0f;
      return true;
    }
    // Only the goal has a fallback, the first entry of the position list. A missing entry area
    // means no target.
    if (c.second != kQzwalkTargetGoal) return false;
    const uint32_t fallback = rd(h, f + qzwalk_res_list(kResFldPosFirst));
    if (!fallback) return false;
    *tx = rdf(h, fallback + kQzwalkPointPos), *tz = rdf(h, fallback + kQzwalkPointPos + 8);
    return true;
  }
  bool found = false;
  float best = kFar;
  uint32_t u = rd(h, f + qzwalk_res_list(kResModelChar));
  for (int i = 0; u && i < kMaxUnits; ++i, u = rd(h, u + kQzwalkResNext)) {
    const uint32_t id = half(h, u, 0);
    // A nonzero id must match exactly; zero accepts every unit whose id is above 1119. Among the
    // matches the one nearest to the hero wins.
    if (c.second ? id != c.second : id <= 1119) continue;
    float x = 0, z = 0;
    if (!position(h, u, kQzwalkUnitModel, &x, &z)) continue;
    const float d = distance(x, z, hx, hz);
    if (!found || d < best) found = true, best = d, *tx = x, *tz = z;
  }
  return found;
}

bool near_gate(const Grid& g, float x, float z) {
  for (int i = 0; i < g.gate_count; ++i)
    if (distance(x, z, g.gates_x[i], g.gates_z[i]) <= 380.0f) return true;
  return false;
}

// The wide sphere of the search at a probed cell, cached.
bool wide_hit(const QzwalkHost* h, Grid& g, int cell) {
  // Cache values are 0 for not probed, 1 for clear and 2 for hit. The sphere is placed at
  // g.height, so nav_state must have found ground in the cell beforehand.
  if (g.probe_cache[cell] == 0) {
    const int c = cell % Grid::kColumns, r = cell / Grid::kColumns;
    g.probe_cache[cell] = h->probe(h->user, centre_x(c), g.height[cell] + g.lift, centre_z(r), 150.0f) ? 2 : 1;
  }
  return g.probe_cache[cell] == 2;
}

// Probe results can be measured again, but stuck marks were learned by failing to move. They go
// only when the caller starts the grid afresh.
void clear_probes(Grid& g, bool stuck) {
  memset(g.state, 0, sizeof g.state);
  memset(g.probe_cache, 0, sizeof g.probe_cache);
  if (stuck) memset(g.stuck, 0, sizeof g.stuck);
}

// Accepts free cells (1) and blocked cells near a gate (4), so a route may lead through a gate
// that has yet to be opened.
bool passable(const QzwalkHost* h, Grid& g, int c, int r) {
  const int s = nav_state(h, &g, c, r);
  return s == 1 || s == 4;
}

// The segment from the hero to a point samples only free cells.
bool clear_line(const QzwalkHost* h, Grid& g, float hx, float hz, float x, float z) {
  // Keeps samples at most 40 units apart, well below the cell size. For 100 units n is 3, so the
  // samples lie 33.3 apart. The loop starts at 1: the hero's own position is not tested, the end
  // point is.
  const int n = int(distance(hx, hz, x, z) / 40.0f) + 1;
  for (int k = 1; k <= n; ++k) {
    const float t = float(k) / float(n);
    // Stricter than passable(): a gate cell (4) also breaks the line, so the hero is not sent
    // straight through a closed gate as if it were open floor.
    if (nav_state(h, &g, cell_of(hx + (x - hx) * t), cell_of(hz + (z - hz) * t)) != 1) return false;
  }
  return true;
}

// Min-heap insert: larger parents move down until the slot for the new entry is found. There is no
// bounds check here, so the caller must make sure that heap_size is below kHeapMax.
void heap_push(Grid& g, float priority, int cell) {
  int i = g.heap_size++;
  while (i > 0) {
    const int parent = (i - 1) / 2;
    if (g.heap[parent].priority <= priority) break;
    g.heap[i] = g.heap[parent];
    i = parent;
  }
  g.heap[i] = {priority, cell};
}

// Takes the smallest entry and sinks the last one from the root into the gap. The heap must not be
// empty.
Grid::HeapEntry heap_pop(Grid& g) {
  const Grid::HeapEntry top = g.heap[0];
  const Grid::HeapEntry last = g.heap[--g.heap_size];
  int i = 0;
  for (;;) {
    int child = 2 * i + 1;
    if (child >= g.heap_size) break;
    if (child + 1 < g.heap_size && g.heap[child + 1].priority < g.heap[child].priority) ++child;
    if (last.priority <= g.heap[child].priority) break;
    g.heap[i] = g.heap[child];
    i = child;
  }
  if (g.heap_size > 0) g.heap[i] = last;
  return top;
}

// The four straight moves come first; nav_astar relies on this when it treats k >= 4 as diagonal.
constexpr int kOffsets[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

// A* from `start` to `goal` over passable cells; true when the goal was closed.
bool nav_astar(const QzwalkHost* h, Grid& g, int start, int goal) {
  // Costs are reset but parents are not, so a parent is meaningful only for a cell reached in the
  // current search.
  for (int i = 0; i < Grid::kCells; ++i) g.cost[i] = kFar;
  memset(g.closed, 0, sizeof g.closed);
  g.heap_size = 0;
  g.cost[start] = 0.0f;
  g.parent[start] = -1;
  heap_push(g, 0.0f, start);
  const int gc = goal % Grid::kColumns, gr = goal / Grid::kColumns;
  while (g.heap_size > 0) {
    const int cell = heap_pop(g).cell;
    // A cell is pushed again whenever a cheaper way to it turns up, and its older entries stay in
    // the heap. They surface later and are dropped here.
    if (g.closed[cell]) continue;
    g.closed[cell] = 1;
    if (cell == goal) return true;
    const int c = cell % Grid::kColumns, r = cell / Grid::kColumns;
    for (int k = 0; k < 8; ++k) {
      const int nc = c + kOffsets[k][0], nr = r + kOffsets[k][1];
      if (!passable(h, g, nc, nr)) continue;
      const bool diagonal = k >= 4;
      // A diagonal needs both cells beside it to be passable, otherwise the hero would cut across
      // a blocked corner.
      if (diagonal && (!passable(h, g, nc, r) || !passable(h, g, c, nr))) continue;
      const int next = nr * Grid::kColumns + nc;
      if (g.closed[next]) continue;
      // Gate cells cost five times the length, cells with something within the wide sphere 1.8
      // times, so routes prefer open floor. A diagonal into a tight cell costs 1.8 * 141.4 =
      // 254.6. Reading g.state directly is valid because passable() has just filled it.
      float step = g.state[next] == 4 ? 5.0f : (wide_hit(h, g, next) ? 1.8f : 1.0f);
      step *= diagonal ? kDiagonal : 100.0f;
      // Cells within 450 units of an avoided unit cost eight times as much. The break applies the
      // factor once, however many units are near.
      for (int a = 0; a < g.avoid_count; ++a)
        if (distance(centre_x(nc), centre_z(nr), g.avoid_x[a], g.avoid_z[a]) <= 450.0f) {
          step *= 8.0f;
          break;
        }
      const float cost = g.cost[cell] + step;
      if (!(cost < g.cost[next])) continue;
      g.cost[next] = cost;
      g.parent[next] = cell;
      if (g.heap_size >= Grid::kHeapMax) continue;  // the heap is full: the push is dropped
      const float dc = std::fabs(float(nc - gc)), dr = std::fabs(float(nr - gr));
      // The estimate is the length over an empty grid: 3 columns and 1 row away gives 100 * (3 +
      // 0.414) = 341.4. No step costs less than its plain length, so it never exceeds the true
      // cost.
      heap_push(g, cost + 100.0f * (std::fmax(dc, dr) + 0.41421357f * std::fmin(dc, dr)), next);
    }
  }
  return false;
}

// Plain length between two neighbouring path cells, without the penalties that nav_astar puts into
// g.cost.
float step_length(int a, int b) {
  return (a % Grid::kColumns != b % Grid::kColumns && a / Grid::kColumns != b / Grid::kColumns) ? kDiagonal : 100.0f;
}

// Cell geometry of the coarse grid.
struct CoarseCell {
  bool valid;
  // Bit k of doors stands for a door in direction k of kCoarseDirections.
  uint32_t region, tag, doors;
};
// The floor's coarse cells are the field state's dungeon grid, 16 by 16 (the walker's own 24 rows
// would read past the grid into the field script's words).
constexpr int kCoarseColumns = kFldDungeonGridSide, kCoarseRows = kFldDungeonGridSide;
// The order matters: k ^ 2 is the opposite direction (0 and 2 along rows, 1 and 3 along columns),
// and an odd k means a move in x.
constexpr int kCoarseDirections[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};

bool edge_blocked(int c, int r, int k) {
  for (int i = 0; i < g_nblocked; ++i)
    if (g_blocked[i][0] == c && g_blocked[i][1] == r && g_blocked[i][2] == k) return true;
  return false;
}

}  // namespace

// Returns 1 for free, 2 for blocked or outside the grid, 3 for no usable ground and 4 for blocked
// near a gate. A cell is probed on first request and then kept until clear_probes, so reference_y,
// lift and the gate list must be set before the first call.
int nav_state(const QzwalkHost* h, QzwalkNavGrid* g, int c, int r) {
  if (!inside(c, r)) return 2;
  const int cell = r * Grid::kColumns + c;
  if (g->state[cell] == 0) {
    float y = 0.0f;
    const float x = centre_x(c), z = centre_z(r);
    // Ground is searched from 400 above to 600 below the reference height but accepted only within
    // 200 of it. With a reference of 0, ground at -250 is found and still gives state 3, which
    // keeps other levels out of the route.
    if (!h->ground(h->user, x, z, g->reference_y + 400.0f, g->reference_y - 600.0f, &y) ||
        std::fabs(y - g->reference_y) > 200.0f) {
      g->state[cell] = 3;
    } else {
      g->height[cell] = y;
      if (!h->probe(h->user, x, y + g->lift, z, 62.0f)) g->state[cell] = 1;
      else g->state[cell] = near_gate(*g, x, z) ? 4 : 2;
    }
  }
  // The stuck mark is applied on the way out and leaves the probed state in the cache unchanged.
  return g->stuck[cell] ? 2 : g->state[cell];
}

// Searches square rings of cells outward from the point and returns the cell index, or -1 if no
// free cell lies within the given rings. Gate cells do not count as free.
int nav_nearest_free(const QzwalkHost* h, QzwalkNavGrid* g, float x, float z, int rings) {
  const int c0 = cell_of(x), r0 = cell_of(z);
  int best = -1;
  float best_d = kFar;
  for (int j = 0; j <= rings; ++j) {
    for (int dr = -j; dr <= j; ++dr)
      for (int dc = -j; dc <= j; ++dc) {
        // Visits only the border of ring j; its inside was covered by the smaller rings.
        if (std::abs(dc) != j && std::abs(dr) != j) continue;
        const int c = c0 + dc, r = r0 + dr;
        if (nav_state(h, g, c, r) != 1) continue;
        const float d = distance(centre_x(c), centre_z(r), x, z);
        if (d < best_d) best_d = d, best = r * Grid::kColumns + c;
      }
    // The first hit need not be the nearest, since a ring's corners lie farther out than the next
    // ring's sides. With a best of 120 found in ring 1, rings 2 and 3 are still searched, and 300
    // > 220 then ends it.
    if (best >= 0 && 100.0f * float(j) > best_d + 100.0f) break;
  }
  return best;
}

// Picks the nearest field object with a model within 900 units. Unlike the gate list in nav_step
// it does not check flags or collision. On a result of 0 the outputs are untouched.
int nearest_gate(const QzwalkHost* h, float x, float z, float* gx, float* gz) {
  const uint32_t f = field_units(h);
  if (!f) return 0;
  float best = 900.0f;
  int found = 0;
  uint32_t o = rd(h, f + qzwalk_res_list(kResModelFld));
  for (int i = 0; o && i < kMaxUnits; ++i, o = rd(h, o + kQzwalkResNext)) {
    float ox = 0, oz = 0;
    // A model standing exactly at (0, 0) is passed over as well.
    if (!position(h, o, kQzwalkObjectModel, &ox, &oz) || (ox == 0.0f && oz == 0.0f)) continue;
    const float d = distance(ox, oz, x, z);
    if (d <= best) best = d, *gx = ox, *gz = oz, found = 1;
  }
  return found;
}

// Returns 1 with a waypoint and the remaining route cost, or 0 when there is no probing, no memory
// or no way, and the caller then tries the coarse route. Between plans it hands back the waypoint
// stored in the walk state.
int nav_step(QzwalkScript* s, const QzwalkHost* h, float hx, float hz, float hy, float tx, float tz, float* ax,
             float* az, float* remaining, uint32_t frame) {
  if (!h->probe || !h->ground) return 0;
  if (!s->grid) {
    // Allocated on first use and held by the script for later walks. The nothrow form turns a
    // failed allocation into a null pointer, so the walk goes on without the fine grid.
    s->grid = new (std::nothrow) QzwalkNavGrid();
    if (!s->grid) return 0;
  }
  Grid& g = *s->grid;
  QzwalkWalkState& w = s->walk;
  // Clearing grid_valid is how other code asks for a fresh grid. The hero's current height becomes
  // the level that all ground is compared with, and next_route = 0 forces a plan below.
  if (!w.grid_valid) {
    clear_probes(g, true);
    g.reference_y = hy;
    g.lift = 30.0f;
    g.gate_hash = 0xFFFFFFFFu;
    w.grid_valid = 1;
    w.next_route = 0;
  }
  int start = -1, goal = -1;
  // The old route is kept only while its time has not run out, the target has moved at most 150
  // units from the planned one and the hero is still at least 120 units from the waypoint. Failing
  // one of these plans anew.
  if (!(frame < w.next_route && distance(tx, tz, w.target_x, w.target_z) <= 150.0f &&
        distance(w.waypoint_x, w.waypoint_z, hx, hz) >= 120.0f)) {
    // Gates: flagged field objects.
    const uint32_t f = field_units(h);
    uint32_t hash = 0;
    int count = 0;
    float gx[16], gz[16];
    uint32_t o = f ? rd(h, f + qzwalk_res_list(kResModelFld)) : 0;
    for (int i = 0; o && i < kMaxObjects && count < 16; ++i, o = rd(h, o + kQzwalkResNext)) {
      // position() writes into slot count, which counts only if all tests pass; otherwise the next
      // object reuses it.
      if (!(rd(h, o + kQzwalkResFlags) & 2) || rd(h, o + kQzwalkObjectCollision) != 1 || !position(h, o, kQzwalkObjectModel, &gx[count], &gz[count])) continue;
      hash = hash * 31 + half(h, o, 0) + 1;
      ++count;
    }
    // The hash covers ids in list order: ids 5 and 7 give 6, then 6 * 31 + 8 = 194. When the set
    // of gates changes, cached states no longer match the collision, so they are probed again
    // while stuck marks stay. The new positions are copied before nav_state runs next, as it needs
    // them to tell 4 from 2.
    if (hash != g.gate_hash || count != g.gate_count) {
      clear_probes(g, false);
      g.gate_hash = hash;
    }
    g.gate_count = count;
    memcpy(g.gates_x, gx, sizeof gx);
    memcpy(g.gates_z, gz, sizeof gz);
    // Enemies to keep away from.
    g.avoid_count = 0;
    uint32_t u = f ? rd(h, f + qzwalk_res_list(kResModelChar)) : 0;
    for (int i = 0; u && i < kMaxUnits && g.avoid_count < 8; ++i, u = rd(h, u + kQzwalkResNext)) {
      float x = 0, z = 0;
      // Units within 300 units of the target are left out, otherwise walking up to one of them
      // would itself be penalised.
      if (half(h, u, 0) <= 1119 || !position(h, u, kQzwalkUnitModel, &x, &z) || distance(x, z, tx, tz) < 300.0f) continue;
      g.avoid_x[g.avoid_count] = x;
      g.avoid_z[g.avoid_count++] = z;
    }
    // The hero must have a free cell within 3 rings, while the target may be up to 10 rings from
    // one, since it can stand inside solid collision.
    start = nav_nearest_free(h, &g, hx, hz, 3);
    goal = nav_nearest_free(h, &g, tx, tz, 10);
    if (start < 0 || goal < 0 || !nav_astar(h, g, start, goal)) {
      if (frame % 120 == 0 && h->log)
        log_line(h, "NAV no way from (%.0f, %.0f) to (%.0f, %.0f): start node %d target node %d (states %d %d)",
                 double(hx), double(hz), double(tx), double(tz), start, goal,
                 nav_state(h, &g, cell_of(hx), cell_of(hz)), nav_state(h, &g, cell_of(tx), cell_of(tz)));
      return 0;
    }
    int n = 0;
    // Parents lead from the goal back to the start, whose parent is -1; the swap below turns the
    // list into walking order.
    for (int cell = goal; cell >= 0 && n < Grid::kCells; cell = g.parent[cell]) g.path[n++] = cell;
    for (int i = 0; i < n / 2; ++i) std::swap(g.path[i], g.path[n - 1 - i]);
    g.path_length = n;
    // A route planned at frame 100 serves up to frame 109 at most.
    w.next_route = frame + 10;
    w.target_x = tx, w.target_z = tz;
    // This is the weighted cost, not a distance, so penalties count in the progress test of
    // walk_command.
    w.remaining = g.cost[goal];
    // The waypoint: the farthest node within 700 units of path that the hero sees directly.
    int kept = n > 1 ? 1 : 0;
    // Node 1 is the default even if the hero has no clear line to it, so that there is a next
    // step. seen_last records whether the end of the path itself is in view.
    bool seen_last = n <= 1;
    float sum = 0.0f;
    for (int i = 1; i < n; ++i) {
      sum += step_length(g.path[i - 1], g.path[i]);
      if (sum > 700.0f) break;
      const int cell = g.path[i];
      // A hidden node does not end the loop: a later one may be visible again, and the last
      // visible one is kept.
      if (clear_line(h, g, hx, hz, centre_x(cell % Grid::kColumns), centre_z(cell / Grid::kColumns))) {
        kept = i;
        if (i == n - 1) seen_last = true;
      }
    }
    // Looks for the first gate cell among the next 14 path nodes and stores the gate nearest to
    // it. walk_command opens it once the hero is close.
    w.gate = 0;
    for (int i = 0; i < n && i < 14; ++i) {
      const int cell = g.path[i];
      if (g.state[cell] != 4 || g.gate_count == 0) continue;
      const float cx = centre_x(cell % Grid::kColumns), cz = centre_z(cell / Grid::kColumns);
      int best = 0;
      for (int k = 1; k < g.gate_count; ++k)
        if (distance(g.gates_x[k], g.gates_z[k], cx, cz) < distance(g.gates_x[best], g.gates_z[best], cx, cz)) best = k;
      w.route_gate_x = g.gates_x[best], w.route_gate_z = g.gates_z[best];
      w.gate = 1;
      break;
    }
    // The exact target is used only when the path's end and the line to the target are both clear,
    // or the path has a single node. Otherwise the hero heads for a cell centre.
    if (n <= 1 || (seen_last && clear_line(h, g, hx, hz, tx, tz))) {
      w.waypoint_x = tx, w.waypoint_z = tz;
    } else {
      const int cell = g.path[kept];
      w.waypoint_x = centre_x(cell % Grid::kColumns), w.waypoint_z = centre_z(cell / Grid::kColumns);
    }
  }
  // Logs a waypoint only when it has moved by more than 60 units, so that replanning does not
  // flood the log.
  if (h->log && (!w.logged || distance(w.waypoint_x, w.waypoint_z, w.logged_x, w.logged_z) > 60.0f)) {
    log_line(h, "NAVWP %.0f %.0f from %.0f %.0f remaining %.0f", double(w.waypoint_x), double(w.waypoint_z),
             double(hx), double(hz), double(w.remaining));
    w.logged = 1, w.logged_x = w.waypoint_x, w.logged_z = w.waypoint_z;
  }
  *ax = w.waypoint_x, *az = w.waypoint_z, *remaining = w.remaining;
  return 1;
}

// Finds a way over the dungeon's large cells and returns the next aim point, with the edge being
// crossed in edge[] as column, row and direction. Returns 0 if the floor has no valid cells, an
// end lies outside them or they are not connected.
int plan_step(const QzwalkHost* h, float hx, float hz, float tx, float tz, float* ax, float* az, float* remaining,
              int32_t* edge, int allow_detour) {
  g_detoured = false;
  CoarseCell cells[kCoarseRows][kCoarseColumns];
  const uint32_t base = kFldStateAddress + offsetof(FldState, cells);
  bool any = false;
  for (int r = 0; r < kCoarseRows; ++r)
    for (int c = 0; c < kCoarseColumns; ++c) {
      const uint32_t at = base + uint32_t(sizeof(FldState::cells[0])) * uint32_t(r) + uint32_t(sizeof(FldDungeonCell)) * uint32_t(c);
      const uint32_t type = rd(h, at), door = rd(h, at + 4), extra = rd(h, at + 8);
      CoarseCell& cell = cells[r][c];
      cell.valid = (type & 0xF00000FFu) == 0x30000001u;
      cell.region = type >> 16, cell.tag = door & 0xFF, cell.doors = (extra >> 16) & 0xF;
      any = any || cell.valid;
    }
  if (!any) return 0;
  // Coarse cells are 1200 units wide and centred on multiples of 1200, so -600 up to just below
  // 600 is cell 0.
  const auto coarse = [](float v) { return int(std::floor((v + 600.0f) / 1200.0f)); };
  const int hc = coarse(hx), hr = coarse(hz), tc = coarse(tx), tr = coarse(tz);
  const auto ok = [&](int c, int r) { return c >= 0 && c < kCoarseColumns && r >= 0 && r < kCoarseRows && cells[r][c].valid; };
  if (!ok(hc, hr) || !ok(tc, tr)) return 0;
  if (hc == tc && hr == tr) {
    *ax = tx, *az = tz, *remaining = distance(hx, hz, tx, tz);
    // No edge is crossed inside one cell. The -1 tells walk_command that there is no edge to block
    // if the hero gets stuck.
    edge[0] = edge[1] = edge[2] = -1;
    return 1;
  }
  // Breadth-first from the target's cell.
  int depth[kCoarseRows][kCoarseColumns], via[kCoarseRows][kCoarseColumns];
  for (auto& row : depth)
    for (int& d : row) d = -1;
  int queue[kCoarseRows * kCoarseColumns], head = 0, tail = 0;
  depth[tr][tc] = 0;
  queue[tail++] = tr * kCoarseColumns + tc;
  // Searching from the target gives the hero's cell both its depth and its first step, so the
  // search can stop as soon as that cell is reached.
  while (head < tail && depth[hr][hc] < 0) {
    const int ac = queue[head] % kCoarseColumns, ar = queue[head] / kCoarseColumns;
    ++head;
    for (int k = 0; k < 4; ++k) {
      const int bc = ac + kCoarseDirections[k][0], br = ar + kCoarseDirections[k][1];
      // Edges are recorded from the hero's side while this search runs the other way, so each edge
      // is checked from both of its cells.
      if (!ok(bc, br) || depth[br][bc] >= 0 || edge_blocked(ac, ar, k) || edge_blocked(bc, br, k ^ 2)) continue;
      const CoarseCell &a = cells[ar][ac], &b = cells[br][bc];
      // Two cells connect if they share region and tag, or if both have a door toward each other.
      // A door on one side only is not enough.
      if (!((a.region == b.region && a.tag == b.tag) || ((a.doors >> k) & 1 && (b.doors >> (k ^ 2)) & 1))) continue;
      depth[br][bc] = depth[ar][ac] + 1;
      via[br][bc] = k;
      queue[tail++] = br * kCoarseColumns + bc;
    }
  }
  if (depth[hr][hc] < 0) return 0;
  // via holds the direction in which the search entered the cell, away from the target. With the
  // target at column 2 and the hero at column 1 it is 1, and 1 ^ 2 = 3 steps to column 2.
  const int j = via[hr][hc] ^ 2;  // the hero steps back toward the target
  const int nc = hc + kCoarseDirections[j][0], nr = hr + kCoarseDirections[j][1];
  edge[0] = hc, edge[1] = hr, edge[2] = j;
  float x = 1200.0f * float(nc), z = 1200.0f * float(nr);
  // Before crossing into another region the hero lines up with the middle of the cell's side.
  // Moving in x with hr = 1 and hz = 1500, he is 300 off the row's centre, so he first goes to z =
  // 1200 at his own x.
  if (cells[nr][nc].region != cells[hr][hc].region) {
    if ((j & 1) && std::fabs(hz - 1200.0f * float(hr)) > 250.0f) x = hx, z = 1200.0f * float(hr);
    else if (!(j & 1) && std::fabs(hx - 1200.0f * float(hc)) > 250.0f) x = 1200.0f * float(hc), z = hz;
  }
  *remaining = float(depth[hr][hc]) * 1200.0f + distance(hx, hz, x, z);
  if (allow_detour) {
    const CoarseCell& own = cells[hr][hc];
    // Bounding box of the cells within 3 of the hero that share his region and tag, used as the
    // extent of the room.
    int c0 = hc, c1 = hc, r0 = hr, r1 = hr;
    for (int r = hr - 3; r <= hr + 3; ++r)
      for (int c = hc - 3; c <= hc + 3; ++c)
        if (ok(c, r) && cells[r][c].region == own.region && cells[r][c].tag == own.tag) {
          c0 = c < c0 ? c : c0, c1 = c > c1 ? c : c1, r0 = r < r0 ? r : r0, r1 = r > r1 ? r : r1;
        }
    // Middle of the box: columns 1 and 2 give 600 * 3 = 1800, halfway between their centres at
    // 1200 and 2400.
    const float bx = 600.0f * float(c0 + c1), bz = 600.0f * float(r0 + r1);
    const float dx = x - hx, dz = z - hz, length = std::sqrt(dx * dx + dz * dz);
    if ((c1 > c0 || r1 > r0) && distance(bx, bz, hx, hz) > 450.0f && length > 1.0f) {
      // Position of the room's middle along the way to the aim, 0 at the hero and 1 at the aim. A
      // value of 0 or less means the middle is already behind him and needs no detour.
      const float t = ((bx - hx) * dx + (bz - hz) * dz) / (length * length);
      const float ct = t > 1.0f ? 1.0f : t;
      if (t > 0.0f && distance(hx + dx * ct, hz + dz * ct, bx, bz) < 650.0f) {
        // Perpendicular to the way, turned toward the side of the middle on which the hero already
        // is, so the detour does not lead him across it.
        float px = -dz / length, pz = dx / length;
        if ((hx - bx) * px + (hz - bz) * pz < 0.0f) px = -px, pz = -pz;
        const float offset = c1 - c0 >= 1 ? 1300.0f : (r1 - r0 >= 1 ? 1300.0f : 1000.0f);
        // Only the aim moves. The remaining distance was computed before the detour and still
        // measures the direct way.
        x = bx + px * offset, z = bz + pz * offset;
        g_detoured = true;
      }
    }
  }
  *ax = x, *az = z;
  return 1;
}

// Returns 1 when the walk is done and 0 while it goes on; failures are reported through fail().
// The order of checks matters: leaving through the area, control, target, arrival, pauses, route,
// gate handling and only then progress. Buttons are written only in the branches that press
// something.
int walk_command(QzwalkScript* s, const QzwalkHost* h, uint32_t frame, uint32_t elapsed, uint32_t* buttons) {
  const QzwalkCommand& c = s->commands[s->index];
  QzwalkWalkState& w = s->walk;
  const bool area = c.mode == 1 && (c.second == kQzwalkTargetGoal || c.second == kQzwalkTargetEntry);
  uint32_t field = 0xFFFFFFFFu;
  int32_t step = -1;
  if (area) {
    field = field_id(h);
    step = dungeon_step(h);
    // Tested before the player lookup, because a change of field or dungeon step ends the walk
    // even if the hero cannot be controlled at that moment. An unknown step (-1) on either side
    // does not count as a change.
    if (w.remembered && ((field != 0xFFFFFFFFu && field != w.remembered_field) ||
                         (step != -1 && w.remembered_step != -1 && step != w.remembered_step)))
      return 1;  // the hero has left through the area
  }
  float hx = 0, hz = 0, fx = 0, fz = 0;
  if (!qzwalk_player(h, &hx, &hz, &fx, &fz)) {
    if (s->battleskip) {
      ++w.out_of_control;
      // Moving the progress frame along with the current one freezes the stall window, so a pause
      // is not taken for being stuck.
      ++w.progress_frame;
      // Cross is down for 3 of every 24 counted frames, which gives separate presses instead of
      // one long hold.
      if (w.out_of_control % 24 < 3 && s->autoskip) *buttons = kCrossBit;
      if (w.out_of_control > 20000) fail(s, h, "the player is not under control");
    } else if (elapsed > c.timeout) {
      fail(s, h, "the player is not under control");
    }
    return 0;
  }
  float tx = 0, tz = 0;
  if (!find_target(h, c, hx, hz, &tx, &tz)) {
    // Paused frames are taken off, so battles and messages do not use up the timeout while a
    // target is awaited.
    if (elapsed - w.out_of_control > c.timeout) fail(s, h, "no such field unit in the scene");
    else w.progress_frame = frame;
    return 0;
  }
  if (area && !w.remembered && field != 0xFFFFFFFFu) {
    w.remembered = 1;
    w.remembered_field = field;
    w.remembered_step = step;
  }
  const float straight = distance(hx, hz, tx, tz);
  // Comes before the battle and message check, so a hero already within the radius finishes the
  // walk without waiting for them.
  if (straight <= c.radius) return 1;
  const bool battle = task_node(h, "battle") != 0;
  if (battle || message_state(h) != 0) {
    ++w.progress_frame;
    ++w.out_of_control;
    if (!battle && w.out_of_control % 24 < 3 && s->autoskip) *buttons = kCrossBit;
    return 0;
  }
  // The route.
  memcpy(g_blocked, w.blocked, sizeof g_blocked);
  g_nblocked = w.blocked_count;
  const bool routed = c.mode == 1 || s->plan;
  bool grid_route = false, coarse_route = false;
  float ax = tx, az = tz, remaining = straight;
  const uint32_t matrix = qzwalk_player_matrix(h);
  const float hy = rdf(h, matrix + offsetof(SgMatrix, pos.y));
  int32_t edge[3] = {-1, -1, -1};
  if (routed && nav_step(s, h, hx, hz, hy, tx, tz, &ax, &az, &remaining, frame)) {
    grid_route = true;
    // 4 is no coarse direction, but it is not negative either, so the stall handling below may
    // still look for a gate.
    w.planned_direction = 4;
  } else if (routed && plan_step(h, hx, hz, tx, tz, &ax, &az, &remaining, edge, !w.detour_off)) {
    coarse_route = true;
    w.planned_column = edge[0], w.planned_row = edge[1], w.planned_direction = edge[2];
  } else {
    ax = tx, az = tz, remaining = straight;
    // Blocked edges may have cut off the only way. They are forgotten at most three times;
    // meanwhile the hero heads straight for the target.
    if (w.blocked_count > 0 && w.retries < 3 && routed) {
      w.blocked_count = 0;
      ++w.retries;
      restart_progress(w, frame);
    }
  }
  w.navigated = grid_route;
  w.aim_x = ax, w.aim_z = az;
  // Starts the gate sequence when the route's gate is within 280 units. The limit of 12 uses keeps
  // a gate that does not open from holding the walk in this loop.
  if (grid_route && w.gate && w.sub_state == 0 && w.gate_uses < 12 &&
      distance(w.route_gate_x, w.route_gate_z, hx, hz) < 280.0f) {
    ++w.gate_uses;
    log_line(h, "NAVGATE %.0f %.0f from %.0f %.0f", double(w.route_gate_x), double(w.route_gate_z), double(hx),
             double(hz));
    w.gate_x = w.route_gate_x, w.gate_z = w.route_gate_z;
    w.sub_state = 1;
    w.sub_deadline = frame + 40;
    w.progress_frame = frame;
    w.next_route = 0;
  }
  // Gate sequence: state 1 steers at the gate for about 40 frames, 2 holds Cross for about 4, 3
  // waits about 200 without input, then 0 resumes walking. Each returns early, so the progress
  // test does not run meanwhile.
  switch (w.sub_state) {
    case 3:
      if (frame >= w.sub_deadline) {
        w.sub_state = 0;
        restart_progress(w, frame);
      }
      return 0;
    case 2:
      if (frame >= w.sub_deadline) {
        w.sub_state = 3;
        w.sub_deadline = frame + 200;
      }
      *buttons = kCrossBit;
      return 0;
    case 1:
      if (frame >= w.sub_deadline) {
        w.sub_state = 2;
        w.sub_deadline = frame + 4;
      }
      *buttons = steer(h, w.gate_x - hx, w.gate_z - hz);
      return 0;
    default:
      break;
  }
  if (frame < w.hold_until) {
    *buttons = kCrossBit;
    return 0;
  }
  // Gains of 3 units or less do not count, so jitter against a wall is not mistaken for progress.
  if (remaining < w.best_distance - 3.0f) {
    w.best_distance = remaining;
    w.progress_frame = frame;
  }
  if (frame - w.progress_frame <= 150) {
    if (elapsed - w.out_of_control > c.timeout) fail(s, h, "timeout");
    else *buttons = steer(h, ax - hx, az - hz);
    return 0;
  }
  // No progress for 151 frames.
  if (!grid_route && !coarse_route && g_detoured && !w.detour_off) {
    w.detour_off = 1;
    restart_progress(w, frame);
    return 0;
  }
  // The first three stalls try a nearby object or a press of Cross, in case something only needs
  // to be opened. The fourth gives up on the present way and changes the route below.
  if (w.stall <= 2) {
    ++w.stall;
    float gx = 0, gz = 0;
    if (w.planned_direction >= 0 && nearest_gate(h, hx, hz, &gx, &gz)) {
      w.gate_x = gx, w.gate_z = gz;
      w.sub_state = 1;
      w.sub_deadline = frame + 40;
    } else {
      // Together with the press in this frame, Cross stays down for three frames.
      w.hold_until = frame + 3;
      *buttons = kCrossBit;
    }
    // Only the window restarts. The best distance stays, so the hero must still get closer than
    // before to count as moving.
    w.progress_frame = frame;
    return 0;
  }
  if (grid_route) {
    const float dx = w.waypoint_x - hx, dz = w.waypoint_z - hz, length = std::sqrt(dx * dx + dz * dz);
    if (s->grid && w.stuck_marks < 60) {
      if (length > 1.0f) {
        // Marks the 3 by 3 cells around a point 130 units ahead as stuck. nav_state then reports
        // them as blocked and the next plan goes around the spot, even though the probes found it
        // free.
        const int c0 = cell_of(hx + dx / length * 130.0f), r0 = cell_of(hz + dz / length * 130.0f);
        for (int r = r0 - 1; r <= r0 + 1; ++r)
          for (int cc = c0 - 1; cc <= c0 + 1; ++cc)
            if (inside(cc, r)) s->grid->stuck[r * Grid::kColumns + cc] = 1;
      }
      ++w.stuck_marks;
      w.next_route = 0;
    }
  } else {
    // Without a planned edge there is nothing left to rule out, and the list is limited to 15
    // edges, so the walk fails here.
    if (w.blocked_count > 14 || w.planned_direction < 0) {
      fail(s, h, "stuck (no progress toward the point)");
      return 0;
    }
    int32_t* b = w.blocked[w.blocked_count++];
    b[0] = w.planned_column, b[1] = w.planned_row, b[2] = w.planned_direction;
  }
  w.stall = 0;
  restart_progress(w, frame);
  return 0;
}

// Runs the two diagnostic commands. Each finishes in the call that starts it, and problems such as
// missing callbacks or an unwritable file also return 1, so the script moves on.
int nav_command(QzwalkScript* s, const QzwalkHost* h, uint32_t, uint32_t, uint32_t*) {
  const QzwalkCommand& c = s->commands[s->index];
  const uint32_t m = qzwalk_player_matrix(h);
  if (!h->probe || !h->ground || !m) return 1;
  const float x = rdf(h, m + offsetof(SgMatrix, pos.x)), y = rdf(h, m + offsetof(SgMatrix, pos.y)),
              z = rdf(h, m + offsetof(SgMatrix, pos.z));
  if (c.kind == kQzwalkNavProbe) {
    if (!h->log) return 1;
    float ground = 0.0f;
    const int found = h->ground(h->user, x, z, y + 400.0f, y - 600.0f, &ground);
    log_line(h, "NAV player (%.1f, %.1f, %.1f) ground %d y %.2f", double(x), double(y), double(z), found,
             double(found ? ground : 0.0f));
    char line[512];
    // The list includes 62 and 150, the radii used by nav_state and wide_hit, and the lifts
    // include their 30, so the log shows how the result changes around these settings.
    for (const float radius : {40.0f, 55.0f, 62.0f, 80.0f, 110.0f, 150.0f}) {
      int n = snprintf(line, sizeof line, "NAV sphere r %.0f at y+lift:", double(radius));
      for (const float lift : {-40.0f, -10.0f, 0.0f, 10.0f, 30.0f, 55.0f, 90.0f, 140.0f})
        n += snprintf(line + n, sizeof line - size_t(n), " %+.0f=%d", double(lift),
                      h->probe(h->user, x, y + lift, z, radius));
      log_line(h, "%s", line);
    }
    constexpr float kDirections[8][2] = {{1, 0},  {0.7071f, 0.7071f},   {0, 1},  {-0.7071f, 0.7071f},
                                         {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
    // Probes outward at the hero's own height plus 30, not at the ground height of each spot, so
    // on a slope the result can differ from nav_state.
    for (int j = 0; j < 8; ++j) {
      const float dx = kDirections[j][0], dz = kDirections[j][1];
      int n = snprintf(line, sizeof line, "NAV dir %d(%.2f,%.2f) y+30 r62 blocked at:", j, double(dx), double(dz));
      for (int d = 50; d <= 400; d += 50)
        n += snprintf(line + n, sizeof line - size_t(n), " %d=%d", d,
                      h->probe(h->user, x + float(d) * dx, y + 30.0f, z + float(d) * dz, 62.0f));
      log_line(h, "%s", line);
    }
    return 1;
  }
  // "navdump:": the grid around the hero as a greyscale image.
  if (!s->grid) {
    s->grid = new (std::nothrow) QzwalkNavGrid();
    if (!s->grid) return 1;
  }
  Grid& g = *s->grid;
  clear_probes(g, true);
  g.reference_y = y;
  g.lift = 30.0f;
  // The dump has replaced the reference height and wiped the stuck marks, so the next nav_step
  // must set the grid up again.
  s->walk.grid_valid = 0;
  const char* path = c.text + strlen("navdump:");
  FILE* file = fopen(path, "wb");
  if (!file) return 1;
  const int pc = cell_of(x), pr = cell_of(z);
  // Header of a binary greyscale PGM with one byte per pixel. Row 0, the lowest z, is the top line
  // of the image.
  fprintf(file, "P5\n%d %d\n255\n", Grid::kColumns, Grid::kRows);
  uint8_t row[Grid::kColumns];
  for (int r = 0; r < Grid::kRows; ++r) {
    for (int cc = 0; cc < Grid::kColumns; ++cc) {
      const int state = nav_state(h, &g, cc, r);
      // The hero's 3 by 3 marker (200) covers the cell states. Elsewhere 255 is open floor, 140
      // free but tight, 70 blocked and 0 without usable ground.
      if (std::abs(cc - pc) <= 1 && std::abs(r - pr) <= 1) row[cc] = 200;
      else if (state == 1) row[cc] = wide_hit(h, g, r * Grid::kColumns + cc) ? 140 : 255;
      else if (state == 2 || state == 4) row[cc] = 70;  // a gate cell is blocked ground too
      else row[cc] = 0;
    }
    fwrite(row, 1, sizeof row, file);
  }
  fclose(file);
  log_line(h, "NAV dump %s (%d x %d, 100 units a pixel, origin %.0f %.0f, player pixel %d %d)", path, Grid::kColumns,
           Grid::kRows, -600.0, -600.0, pc, pr);
  return 1;
}

}  // namespace qzwalk
