// Executing a pipeline of one node whose body does next to nothing, beside calling that body
// directly through the function registry with the same node and parameter record: the difference
// is the execution's own work (context, heap-reset check, packet state, clean-up). The third
// benchmark runs both in turns in each iteration and reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_pipeline.h"
#include "sg_test_arena.h"

namespace {

using namespace sgtest;

uint32_t g_calls = 0;
int32_t trivial_body(void*, void*) {
  ++g_calls;
  return 1;
}

struct OneNode {
  GuestAddress pipeline = 0, node = 0, body = 0, object = 0;
};

// The engine base and the pipeline module opened once, and an unlocked pipeline of one node.
const OneNode& one_node() {
  static const OneNode s = [] {
    OneNode o;
    if (qz_guest_init() != 0) std::abort();
    qzpc_apply_patches();
    open_engine_base(false);
    qz_guest_write32(kSgxHeapSizeSetting, 4096);
    qz_guest_write32(kSgxMaxNodesSetting, 8);
    qzsg_SgxPipelineSetFreeListCreateParams(4, 1);
    if (!qzsg__sgRenderPipelineOpen(qz_g2h(kSgEngineGlobals), 0x300, 96)) std::abort();
    const GuestAddress def = qz_h2g(arena_alloc(sizeof(SgxNodeDef), 0));
    std::memset(qz_g2h(def), 0, sizeof(SgxNodeDef));
    o.body = fn(&trivial_body, "ipp");
    sgx<SgxNodeDef>(def)->methods[kSgxNodeBody] = o.body;
    sgx<SgxNodeDef>(def)->inputPipesCnt = 1;
    o.pipeline = qzsg_SgxPipelineCreate();
    o.node = qz_h2g(arena_alloc(sizeof(SgxPipelineNode), 0));
    std::memset(qz_g2h(o.node), 0, sizeof(SgxPipelineNode));
    sgx<SgxPipelineNode>(o.node)->nodeDef = def;
    sgx<SgxPipeline>(o.pipeline)->nodes = o.node;
    sgx<SgxPipeline>(o.pipeline)->numNodes = 1;
    o.object = qz_h2g(arena_alloc(64, 0));
    return o;
  }();
  return s;
}

void execute_once(const OneNode& o) { benchmark::DoNotOptimize(sgx_pipeline_execute(o.pipeline, o.object, 1)); }
void call_once(const OneNode& o) {
  benchmark::DoNotOptimize(qz_fn_call_target<int32_t(void*, void*)>(o.body, qz_fn_sig_parse("ipp"))(
      qz_g2h(o.node), qz_g2h(kSgxExecParams)));
}

void BM_ExecuteOneNodePipeline(benchmark::State& state) {
  const OneNode& o = one_node();
  for (auto _ : state) execute_once(o);
}
BENCHMARK(BM_ExecuteOneNodePipeline);

void BM_CallBodyThroughRegistry(benchmark::State& state) {
  const OneNode& o = one_node();
  for (auto _ : state) call_once(o);
}
BENCHMARK(BM_CallBodyThroughRegistry);

void BM_ExecuteOverDirectCall(benchmark::State& state) {
  const OneNode& o = one_node();
  using Clock = std::chrono::steady_clock;
  Clock::duration executed{}, called{};
  constexpr int kTurn = 1000;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kTurn; ++i) execute_once(o);
    const auto t1 = Clock::now();
    for (int i = 0; i < kTurn; ++i) call_once(o);
    executed += t1 - t0;
    called += Clock::now() - t1;
  }
  state.SetLabel("1 iteration = 1000 executions + 1000 direct calls");
  state.counters["ratio"] = called.count() ? static_cast<double>(executed.count()) / called.count() : 0.0;
}
BENCHMARK(BM_ExecuteOverDirectCall);

}  // namespace
