// One task pass over 1,000 running tasks (each update a guest call through the registry), beside
// its peer: a bare walk of the same running list that makes the same update calls directly. And
// the task-list queries ("does this task exist", "the task of this name") for the running list's
// last task against the same queries for its first: a walk of the lists costs in proportion to
// the place, the kernel's index does not (x_peer 1.0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "fair_ratio.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

constexpr GuestAddress kArena = 0x1800000;
constexpr GuestAddress kUpdateFn = 0x1F00000;
constexpr GuestAddress kRecords = 0x1900000;

[[gnu::noinline]] GuestAddress count_update(KwlnTask* t) {
  ++*static_cast<uint32_t*>(kwlnTaskGetWorkData(t));
  return 0;
}

uint32_t* g_counter = nullptr;

// The 1,000 records linked into the running list once, as the kernel links them; false without
// guest memory.
bool tasks_ready(int n) {
  static int made = 0;
  if (made == n) return true;
  if (made != 0 || qz_guest_init() != 0) return false;
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(kArena), 640 * 1024);
  qz_fn_register_sig(kUpdateFn, reinterpret_cast<const void*>(&count_update), "ip");
  qz_dt_ticks = 1;
  g_counter = static_cast<uint32_t*>(H_Malloc(16));
  // The game heap's table holds 500 blocks, so the records are laid out in a guest block of
  // their own and linked into the running list as the kernel links them.
  const GuestAddress update = qz_fn_h2g(reinterpret_cast<const void*>(&count_update));
  for (int i = 0; i < n; ++i) {
    auto* t = qz_guest_ptr<KwlnTask>(kRecords + static_cast<GuestAddress>(i) * sizeof(KwlnTask));
    std::memset(t, 0, sizeof *t);
    std::snprintf(t->name, sizeof t->name, "task %d", i);
    for (const char* c = t->name; *c; ++c) t->checksum += static_cast<int8_t>(*c);  // as the kernel keeps it
    t->flags = kKwlnTaskRunning;
    t->priority = static_cast<uint32_t>(i % 97) * 50;
    t->destroyDelay = 2;
    t->update = update;
    t->work = qz_h2g(g_counter);
    kwlnTaskAddToList(t);
  }
  made = n;
  return true;
}

void BM_TaskPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!tasks_ready(n)) {
    state.SkipWithError("no guest memory");
    return;
  }
  for (auto _ : state) {
    kwlnTaskMain();
    benchmark::DoNotOptimize(*g_counter);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TaskPass)->Arg(1000);

// The peer: the running list walked in its order, each task's update called directly.
void BM_BareListWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!tasks_ready(n)) {
    state.SkipWithError("no guest memory");
    return;
  }
  for (auto _ : state) {
    for (GuestAddress a = qz_guest_read32(kwln::kRunningHead); a;) {
      auto* t = qz_guest_ptr<KwlnTask>(a);
      benchmark::DoNotOptimize(count_update(t));
      a = t->next;
    }
    benchmark::DoNotOptimize(*g_counter);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareListWalk)->Arg(1000);

// Both queries for the task at one end of the running list (0 its head, 1 its tail).
void BM_TaskQueries(benchmark::State& state) {
  if (!tasks_ready(1000)) {
    state.SkipWithError("no guest memory");
    return;
  }
  const bool tail = state.range(0) == 1;
  const KwlnTask* first = qz_guest_ptr<KwlnTask>(qz_guest_read32(kwln::kRunningHead));
  const KwlnTask* last = qz_guest_ptr<KwlnTask>(qz_guest_read32(kwln::kRunningTail));
  char first_name[sizeof first->name], last_name[sizeof last->name];
  std::memcpy(first_name, first->name, sizeof first_name);
  std::memcpy(last_name, last->name, sizeof last_name);
  if (!tail) {
    for (auto _ : state) {
      benchmark::DoNotOptimize(kwlnTaskExists(first));
      benchmark::DoNotOptimize(kwlnTaskGetTaskByName(first_name));
    }
    return;
  }
  // The last task's x_peer comes from rounds of the first task's queries and its own (on the
  // thread's CPU time), so that load that comes and goes weighs on both alike.
  fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, 4096,
      [&] {
        benchmark::DoNotOptimize(kwlnTaskExists(first));
        benchmark::DoNotOptimize(kwlnTaskGetTaskByName(first_name));
      },
      [&] {
        benchmark::DoNotOptimize(kwlnTaskExists(last));
        benchmark::DoNotOptimize(kwlnTaskGetTaskByName(last_name));
      });
}
BENCHMARK(BM_TaskQueries)->ArgName("last_task")->Arg(0);
BENCHMARK(BM_TaskQueries)->ArgName("last_task")->Arg(1)->UseManualTime();

}  // namespace
