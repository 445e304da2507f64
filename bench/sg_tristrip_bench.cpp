// Strip generation on a 10,000-triangle grid mesh (100 x 50 quads, one material): the adjacency
// stripper with its quick and its tunnelling method against the default bin stripper, the peer,
// in one run. Each case reports its time over the peer's ("x_peer") and the index count of the
// mesh it builds ("indices"), so speed and strip quality stand side by side.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "sg/sg_mesh.h"
#include "sg/sg_mesh_generate.h"
#include "sg/sg_tristrip.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

constexpr uint16_t kW = 100, kH = 50;
constexpr int32_t kMeshOffset = 0x200;

struct Setup {
  SgpBuildMesh* mesh = nullptr;
  GuestAddress quick = 0, tunnel = 0;
  ArenaState mark;  // the arena once the inputs are made: every run starts from it again
};

// Guest memory, the engine base over the test arena, the mesh module, the build mesh of the grid
// and the two settings records.
const Setup* setup() {
  static const Setup* s = []() -> const Setup* {
    if (qz_guest_init() != 0) return nullptr;
    qzpc_apply_patches();
    open_engine_base(false);
    if (!qzsg__sgpMeshOpen(qz_g2h(kSgEngineGlobals), kMeshOffset, 48)) return nullptr;
    auto* out = new Setup;
    const GuestAddress material = qz_h2g(arena_alloc(32, 0));
    std::memset(qz_g2h(material), 0, 32);
    const uint8_t colour[4] = {255, 255, 255, 255};
    std::memcpy(qz_g2h(material + 4), colour, 4);
    out->mesh = qzsg__sgpBuildMeshCreate(2u * kW * kH);
    for (uint16_t y = 0; y < kH; ++y)
      for (uint16_t x = 0; x < kW; ++x) {
        const int32_t a = y * (kW + 1) + x, b = a + 1, c = a + kW + 1, d = c + 1;
        qzsg__sgpBuildMeshAddTriangle(out->mesh, material, a, c, b, 0, 0, 0, 0);
        qzsg__sgpBuildMeshAddTriangle(out->mesh, material, b, c, d, 0, 0, 0, 0);
      }
    out->quick = qz_h2g(arena_alloc(sizeof(SgpTriStripSettings), 0));
    *qz_guest_ptr<SgpTriStripSettings>(out->quick) =
        SgpTriStripSettings{0, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_SgpTriStripMeshQuick), "ppp"), 0};
    const GuestAddress param = qz_h2g(arena_alloc(sizeof(SgpTriStripTunnelParam), 0));
    *qz_guest_ptr<SgpTriStripTunnelParam>(param) = SgpTriStripTunnelParam{
        1.0f, 8, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_SgpTriStripDefaultCost), "ipip"), 0};
    out->tunnel = qz_h2g(arena_alloc(sizeof(SgpTriStripSettings), 0));
    *qz_guest_ptr<SgpTriStripSettings>(out->tunnel) = SgpTriStripSettings{
        0, qz_fn_h2g_sig(reinterpret_cast<const void*>(&qzsg_SgpTriStripMeshTunnel), "ppp"), param};
    out->mark = arena();
    return out;
  }();
  return s;
}

// One generator run per iteration; the arena goes back to its mark outside the timing.
template <class Run>
void strip(benchmark::State& state, Run run, const char* role) {
  const Setup* s = setup();
  if (!s) return state.SkipWithError("no engine");
  uint32_t indices = 0;
  fair_ratio::Timer timer;
  for (auto _ : state) {
    SgpMeshHeader* h = run(s);
    if (!h) return state.SkipWithError("the generator failed");
    indices = h->totalIndicesInMesh;
    state.PauseTiming();
    arena() = s->mark;
    state.ResumeTiming();
  }
  if (std::strcmp(role, "peer") == 0) fair_ratio::peer(state, timer, "grid");
  else fair_ratio::against(state, timer, "grid");
  state.counters["indices"] = indices;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kW * kH);
}

void BM_DefaultBinStripper(benchmark::State& state) {
  strip(state, [](const Setup* s) { return qzsg_SgpBuildMeshGenerateDefaultTriStrip(s->mesh, nullptr); }, "peer");
}
BENCHMARK(BM_DefaultBinStripper)->Unit(benchmark::kMillisecond);

void BM_AdjacencyQuick(benchmark::State& state) {
  strip(state, [](const Setup* s) { return qzsg_SgpBuildMeshGenerateTriStrip(s->mesh, qz_g2h(s->quick)); }, "case");
}
BENCHMARK(BM_AdjacencyQuick)->Unit(benchmark::kMillisecond);

void BM_AdjacencyTunnel(benchmark::State& state) {
  strip(state, [](const Setup* s) { return qzsg_SgpBuildMeshGenerateTriStrip(s->mesh, qz_g2h(s->tunnel)); }, "case");
}
BENCHMARK(BM_AdjacencyTunnel)->Unit(benchmark::kMillisecond);

}  // namespace
