// The advance and queue of a 64-node effect tree (every node's advance and queue slot reached
// through the kind table, with the tree's frame and start-frame bookkeeping) against a plain loop
// making the same 128 slot calls through the registry, in one run.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Graphics/Effect/eff_kind.h"
#include "Graphics/Effect/eff_tree.h"
#include "epl_builder.h"
#include "fair_ratio.h"
#include "platform/guestlib/engine_shims.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kKindFns = 0x6E0000;
constexpr GuestAddress kImage = 0x500000;
constexpr int kNodes = 64;

int32_t g_calls = 0;
GuestAddress create(void*) { return 0x6E8000; }
int32_t slot(GuestAddress) { return ++g_calls; }

// Guest memory, the engine base over the test arena, one kind whose slots count, and the tree.
GuestAddress make_tree() {
  static GuestAddress root = 0;
  if (root) return root;
  qz_guest_init();
  sgtest::open_engine_base(false);
  qz_guest_write32(engine_words::kScratchTop, 0x6D0000);
  qz_guest_write32(engine_words::kScratchBottom, 0x6C0000);
  qz_fn_register_sig(kKindFns, reinterpret_cast<const void*>(&create), "ip");
  qz_fn_register_sig(kKindFns + 0x10, reinterpret_cast<const void*>(&slot), "ii");
  const GuestAddress row = kEffKindTable + kEffKindRowBytes * 1;
  for (uint32_t s = 0; s < kEffKindSlotCount; ++s) qz_guest_write32(row + 4 * s, s == 0 ? kKindFns : kKindFns + 0x10);
  for (uint32_t s = kEffSlotSetPosition; s < kEffKindSlotCount; ++s) qz_guest_write32(row + 4 * s, 0);
  epltest::EplImage image;
  image.nodes.resize(kNodes);
  const std::vector<uint8_t> bytes = image.build();
  std::memcpy(qz_g2h(kImage), bytes.data(), bytes.size());
  root = effTreeInstance(kImage, uint32_t(bytes.size()));
  return root;
}

void BM_PlainSlotCalls(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  make_tree();
  fair_ratio::Timer t;
  for (auto _ : state)
    for (int i = 0; i < kNodes; ++i) {
      eff_kind_advance(1, 0x6E8000);
      eff_kind_queue(1, 0x6E8000);
    }
  fair_ratio::peer(state, t, "tree");
  benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_PlainSlotCalls);

void BM_TreeAdvanceAndQueue(benchmark::State& state) {
  QzpcEeFloatModeScope mode;
  const GuestAddress root = make_tree();
  fair_ratio::Timer t;
  for (auto _ : state) FUN_003257a0(root);
  fair_ratio::against(state, t, "tree");
  benchmark::DoNotOptimize(g_calls);
}
BENCHMARK(BM_TreeAdvanceAndQueue);

}  // namespace
