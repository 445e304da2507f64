// The engine free list's allocation behind full blocks: an entry taken and given back (a new
// block made at the front and released again each time) on a list whose 1,000 other blocks of 16
// entries are all full, against the same on a list with no other block. A walk over the full
// blocks costs in proportion to their number; the list's cursor does not (x_peer 1.0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "fair_ratio.h"
#include "sg/sg_memory.h"
#include "sg_reuse_arena.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

SgFreeList* list_with_full_blocks(int blocks) {
  static bool open = [] {
    if (qz_guest_init() != 0) return false;
    qzpc_apply_patches();
    open_engine_base(false);
    install_reuse_arena();
    return true;
  }();
  if (!open) return nullptr;
  SgFreeList* l = qzsg_SgFreeListCreate(32, 16, 16, 0);
  for (int i = 0; l && i < blocks * 16; ++i)
    if (!qzsg__sgFreeListAllocReal(l, 0)) return nullptr;
  return l;
}

void BM_TakeAndGiveBack(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  static std::vector<SgFreeList*> lists;  // kept: their entries stay taken
  SgFreeList* l = list_with_full_blocks(blocks);
  if (!l) return state.SkipWithError("no engine");
  lists.push_back(l);
  auto take_and_give_back = [](SgFreeList* list) {
    void* e = qzsg__sgFreeListAllocReal(list, 0);
    benchmark::DoNotOptimize(e);
    qzsg__sgFreeListFreeReal(list, e);
  };
  if (blocks == 0) {
    for (auto _ : state) take_and_give_back(l);
    return;
  }
  // x_peer from rounds of the same on a list of its own with no other block and on this one (on
  // the thread's CPU time), so that load that comes and goes weighs on both alike.
  SgFreeList* empty = list_with_full_blocks(0);
  if (!empty) return state.SkipWithError("no engine");
  lists.push_back(empty);
  fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, 4096, [&] { take_and_give_back(empty); }, [&] { take_and_give_back(l); });
}
BENCHMARK(BM_TakeAndGiveBack)->ArgName("full_blocks")->Arg(0);
BENCHMARK(BM_TakeAndGiveBack)->ArgName("full_blocks")->Arg(1000)->UseManualTime();

}  // namespace
