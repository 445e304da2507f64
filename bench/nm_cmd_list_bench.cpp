// One frame of a 100-item command-list menu (nmCmdListUpdate: input, requests, fade, scroll bar
// values, callbacks; nmCmdListDraw: the draw callback and the item pass over every node), against
// a plain walk of the same NmList's nodes in the same run.
#include <benchmark/benchmark.h>

#include "Text/nm_list.h"
#include "fair_ratio.h"
#include "platform/runtime/bindings.h"
#include "sg_test_arena.h"

namespace {

int64_t gItemCalls = 0;
void item(int32_t x, int32_t y, int32_t alpha, GuestAddress, GuestAddress) { gItemCalls += x + y + alpha; }

GuestAddress menu() {
  static GuestAddress m = [] {
    if (qz_guest_init() != 0) return GuestAddress{0};
    qzpc_apply_patches();
    sgtest::open_engine_base(false);
    const GuestAddress l = nmCmdListCreate(0, 0, 8, 20);
    for (int i = 1; i <= 100; ++i) nmCmdListAddItem(l, i, 8, 0);
    nmCmdListSetItemCallback(l, qz_fn_h2g_sig(reinterpret_cast<const void*>(item), "viiiii"));
    nmCmdListRequestOpen(l);
    for (int i = 0; i < 6; ++i) nmCmdListUpdate(l);
    return l;
  }();
  return m;
}

void BM_WalkList_floor(benchmark::State& state) {
  const GuestAddress m = menu();
  if (!m) return state.SkipWithError("no guest memory");
  fair_ratio::Timer t;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (GuestAddress n = qz_guest_read32(m + kNmListHead); n; n = qz_guest_read32(n + kNmNodeNext))
      sum += qz_guest_read32(qz_guest_read32(n + kNmNodeData) + kNmItemRow);
    benchmark::DoNotOptimize(sum);
  }
  fair_ratio::peer(state, t, "walk");
}

void BM_MenuFrame(benchmark::State& state) {
  const GuestAddress m = menu();
  if (!m) return state.SkipWithError("no guest memory");
  fair_ratio::Timer t;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nmCmdListUpdate(m));
    nmCmdListDraw(m);
  }
  fair_ratio::against_floor(state, t, "walk");
  benchmark::DoNotOptimize(gItemCalls);
}

}  // namespace

BENCHMARK(BM_WalkList_floor);
BENCHMARK(BM_MenuFrame);
