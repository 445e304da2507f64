// The walker's grid route: A* over a 200 x 200 cell world with obstacles, probed lazily through
// the collision hooks, against a plain breadth-first search over the same grid and hooks (eight
// neighbours, the same passability rules). Both run with the cell probes already cached; the
// counters give the path lengths in world units (A*'s is the same or shorter).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fair_ratio.h"
#include "platform/pad/walk_script.h"

namespace {

constexpr int kWorld = 200, kCols = QzwalkNavGrid::kColumns, kRows = QzwalkNavGrid::kRows;

// Walls across the world with gaps that alternate sides, and a field of pillars.
struct World {
  std::vector<uint8_t> blocked = std::vector<uint8_t>(kWorld * kWorld, 0);
  World() {
    for (int wall = 1; wall < 8; ++wall) {
      const int r = wall * 24;
      for (int c = 0; c < kWorld; ++c)
        if (wall % 2 ? c < kWorld - 12 : c >= 12) blocked[size_t(r * kWorld + c)] = 1;
    }
    for (int r = 5; r < kWorld; r += 7)
      for (int c = 3 + r % 5; c < kWorld; c += 9) blocked[size_t(r * kWorld + c)] = 1;
  }
  bool hit(float x, float z) const {
    const int c = int(std::floor((x + 600) / 100)), r = int(std::floor((z + 600) / 100));
    return c < 0 || r < 0 || c >= kWorld || r >= kWorld || blocked[size_t(r * kWorld + c)];
  }
};

QzwalkHost host(const World& world) {
  QzwalkHost h{};
  h.user = reinterpret_cast<uint64_t>(&world);
  h.read32 = [](uint64_t, uint32_t) { return 0u; };
  h.foreign = [](uint32_t, const char*) { return 0u; };
  h.probe = [](uint64_t u, float x, float, float z, float) { return reinterpret_cast<const World*>(u)->hit(x, z) ? 1 : 0; };
  h.ground = [](uint64_t, float, float, float, float, float* y) {
    *y = 0;
    return 1;
  };
  return h;
}

constexpr float kFromX = -350, kFromZ = -350, kToX = 18000, kToZ = 18900;

struct Route {
  QzwalkScript* script;
  QzwalkHost h;
  Route(const World& world) : script(qzwalk_parse("walk:0,0\n", nullptr, 0)), h(host(world)) {
    float ax, az, rem;
    qzwalk::nav_step(script, &h, kFromX, kFromZ, 0, kToX, kToZ, &ax, &az, &rem, 0);  // probes every cell it meets
  }
  ~Route() { qzwalk_free(script); }
};

float path_length(const std::vector<int>& path) {
  float sum = 0;
  for (size_t i = 1; i < path.size(); ++i)
    sum += (path[i] % kCols != path[i - 1] % kCols && path[i] / kCols != path[i - 1] / kCols) ? 141.42136f : 100.0f;
  return sum;
}

bool passable(const QzwalkHost& h, QzwalkNavGrid* g, int c, int r) {
  const int s = qzwalk::nav_state(&h, g, c, r);
  return s == 1 || s == 4;
}

void BM_BreadthFirstRoute(benchmark::State& state) {
  World world;
  Route route(world);
  QzwalkNavGrid* g = route.script->grid;
  const int start = qzwalk::nav_nearest_free(&route.h, g, kFromX, kFromZ, 3);
  const int goal = qzwalk::nav_nearest_free(&route.h, g, kToX, kToZ, 10);
  std::vector<int> parent(kCols * kRows), queue(kCols * kRows), path;
  constexpr int kOffsets[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  fair_ratio::Timer timer;
  for (auto _ : state) {
    std::fill(parent.begin(), parent.end(), -2);
    int head = 0, tail = 0;
    queue[tail++] = start;
    parent[size_t(start)] = -1;
    while (head < tail && parent[size_t(goal)] == -2) {
      const int cell = queue[size_t(head++)], c = cell % kCols, r = cell / kCols;
      for (const auto& o : kOffsets) {
        const int nc = c + o[0], nr = r + o[1];
        if (!passable(route.h, g, nc, nr)) continue;
        if (o[0] && o[1] && (!passable(route.h, g, nc, r) || !passable(route.h, g, c, nr))) continue;
        const int next = nr * kCols + nc;
        if (parent[size_t(next)] != -2) continue;
        parent[size_t(next)] = cell;
        queue[size_t(tail++)] = next;
      }
    }
    path.clear();
    for (int cell = goal; cell >= 0; cell = parent[size_t(cell)]) path.push_back(cell);
    benchmark::DoNotOptimize(path.data());
  }
  fair_ratio::peer(state, timer, "route");
  state.counters["length"] = path_length(path);
}
BENCHMARK(BM_BreadthFirstRoute)->Unit(benchmark::kMicrosecond);

void BM_AStarRoute(benchmark::State& state) {
  World world;
  Route route(world);
  float ax = 0, az = 0, remaining = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    route.script->walk.next_route = 0;  // search again over the cached probes
    benchmark::DoNotOptimize(
        qzwalk::nav_step(route.script, &route.h, kFromX, kFromZ, 0, kToX, kToZ, &ax, &az, &remaining, 0));
  }
  fair_ratio::against(state, timer, "route");
  const QzwalkNavGrid* g = route.script->grid;
  state.counters["length"] = path_length(std::vector<int>(g->path, g->path + g->path_length));
}
BENCHMARK(BM_AStarRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
