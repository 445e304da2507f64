// One frame of after-images: 16 packs of 4 type-1 trails (history 32, 8 segments) refreshed,
// updated (a section pushed with its handles) and their meshes rebuilt, against a plain loop
// doing the same section arithmetic (ring push, segment lengths, arc-length lookup and cubic
// samples of both sides) into host arrays with host floats, in one run: a floor (no handles, no
// colours, no geometry records, host floats), printed as x_floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Graphics/Effect/eff_after.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/mdl_effect.h"
#include "Graphics/Model/mdl_model.h"
#include "Main/dat.h"
#include "afpack_builder.h"
#include "fair_ratio.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg_atomic.h"
#include "sg_clump_modules.h"
#include "sg_test_arena.h"

namespace {

constexpr int kPacks = 16, kTrails = 4, kHistory = 32, kSegments = 8;

float g_phase = 0.0f;
int32_t helper(uint32_t, uint16_t id, SgMatrix* out) {
  out->pos = SgV3d{std::cos(g_phase + 0.1f * id) * (1 + id), std::sin(g_phase) * (1 + id), 0.5f * id};
  return 1;
}

std::vector<void*>& packs() {
  static std::vector<void*> p;
  if (!p.empty()) return p;
  if (!sgtest::fuzz_engine_start(0, false)) return p;
  qzsg__sgPluginRegistryOpen();
  sgtest::reset_object_registries();
  sg_atomic_services() = sgtest::quiet_atomic_services();
  sgtest::open_clump_objects();
  AfPackUseHelperLookup(helper);
  datSetFlag(kAfPackOffFlag, 0);
  qz_guest_write32(kAfPackFirst, 0);
  qz_guest_write32(kAfPackLast, 0);
  afpack_test::Image image;
  image.trails.resize(kTrails);
  for (int t = 0; t < kTrails; ++t) {
    image.trails[t].history = kHistory, image.trails[t].segments = kSegments;
    image.trails[t].helper_a = uint32_t(2 * t), image.trails[t].helper_b = uint32_t(2 * t + 1);
    image.trails[t].stream = afpack_test::Stream().emit_on().world().wait(0x7FFFFFFF).end();
  }
  const std::vector<uint8_t> bytes = image.bytes();
  for (int i = 0; i < kPacks; ++i) {
    auto* owner = static_cast<MdlModel*>(sgtest::arena_alloc(sizeof(MdlModel), 0));
    std::memset(owner, 0, sizeof(MdlModel));
    owner->matrix.right.x = owner->matrix.up.y = owner->matrix.at.z = 1.0f;
    owner->slots[0].speed = 1.0f;
    auto* at = static_cast<uint8_t*>(sgtest::arena_alloc(uint32_t(bytes.size()), 0));
    std::memcpy(at, bytes.data(), bytes.size());
    p.push_back(AfPackCreateSized(at, uint32_t(bytes.size()), qz_h2g(owner)));
  }
  return p;
}

// The plain peer: host rings and a host vertex array per trail.
struct HostTrail {
  SgV3d a[kHistory], b[kHistory];
  int count = 0, head = 0;
  SgV3d rows[3 * kSegments + 6];
};
SgV3d lerp3(const SgV3d& p, const SgV3d& q, float c) {
  const float e = 1 - c;
  // The cubic with handles on the chord, as the trail's curve with straight handles.
  const float k0 = e * e * e + 3 * e * e * c * (2.0f / 3), k1 = 1 - k0;
  return SgV3d{p.x * k0 + q.x * k1, p.y * k0 + q.y * k1, p.z * k0 + q.z * k1};
}
float dist(const SgV3d& p, const SgV3d& q) {
  return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}
void host_frame(std::vector<HostTrail>& trails) {
  for (size_t t = 0; t < trails.size(); ++t) {
    HostTrail& h = trails[t];
    SgMatrix m{};
    helper(0, uint16_t(2 * (t % kTrails)), &m);
    h.a[h.head] = m.pos;
    helper(0, uint16_t(2 * (t % kTrails) + 1), &m);
    h.b[h.head] = m.pos;
    if (h.count < kHistory) ++h.count;
    h.head = (h.head + 1) % kHistory;
    auto age = [&](int a) { return (h.head - 1 - a + kHistory) % kHistory; };
    float len[kHistory], total = 0;
    for (int a = 0; a + 1 < h.count; ++a)
      total += len[a] = dist(h.a[age(a + 1)], h.a[age(a)]) + dist(h.b[age(a + 1)], h.b[age(a)]);
    for (int i = 0; i < kSegments; ++i) {
      const float x = (i + 0.5f) / (kSegments + 0.5f);
      int s = 0;
      float c = 0, sum = 0;
      for (; total > 0 && s + 1 < h.count; ++s) {
        const float next = sum + len[s] / total;
        if (next > x) {
          c = (x - sum) / (next - sum);
          break;
        }
        sum = next;
      }
      if (s + 1 >= h.count) s = 0;
      h.rows[3 * i + 3] = lerp3(h.a[age(s)], h.a[age(s + 1)], c);
      h.rows[3 * i + 4] = lerp3(h.b[age(s)], h.b[age(s + 1)], c);
    }
  }
}

void BM_PlainSectionLoop(benchmark::State& state) {
  std::vector<HostTrail> trails(kPacks * kTrails);
  fair_ratio::Timer t;
  for (auto _ : state) {
    g_phase += 0.05f;
    host_frame(trails);
    benchmark::DoNotOptimize(trails.data());
  }
  fair_ratio::peer(state, t, "afpack");
}
BENCHMARK(BM_PlainSectionLoop)->Name("BM_PlainSectionLoop_floor");

void BM_AfPackFrame(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  std::vector<void*>& all = packs();
  fair_ratio::Timer t;
  for (auto _ : state) {
    g_phase += 0.05f;
    for (void* p : all) AfPackRefreshEndpoints(p);
    AfPackUpdateAfterEffectRenderTask(nullptr);
  }
  fair_ratio::against_floor(state, t, "afpack");
}
BENCHMARK(BM_AfPackFrame);

}  // namespace
