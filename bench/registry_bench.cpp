// Indirect guest calls through the function registry, each beside the direct call it replaces:
// a cached qz_fn_g2h_sig hit plus the call, and a call through an adapter that converts a guest
// address into a host pointer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kAddBody = 0x00480000;
constexpr GuestAddress kReadBody = 0x00480010;
constexpr GuestAddress kData = 0x00600000;

[[gnu::noinline]] int add_pair(int a, int b) { return a + b; }
[[gnu::noinline]] int read_at(const int* p, int k) { return p[0] + k; }

// Read through a volatile so the compiler cannot inline the "direct" calls either.
int (*volatile direct_add)(int, int) = add_pair;
int (*volatile direct_read)(const int*, int) = read_at;

void setup() {
  static bool done = false;
  if (done) return;
  if (qz_guest_init() != 0) {
    fprintf(stderr, "registry_bench: no guest block\n");
    exit(1);
  }
  *qz_guest_ptr<int>(kData) = 40;
  qz_fn_register_sig(kAddBody, reinterpret_cast<const void*>(&add_pair), "iii");
  qz_fn_register_sig(kReadBody, reinterpret_cast<const void*>(&read_at), "ipi");
  done = true;
}

void BM_DirectCall(benchmark::State& state) {
  setup();
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(direct_add(k++, 2));
}
BENCHMARK(BM_DirectCall);

void BM_CachedLookupAndCall(benchmark::State& state) {
  setup();
  constexpr FnSignature kSite = qz_fn_sig_parse("iii");
  int k = 0;
  for (auto _ : state) {
    auto* f = qz_fn_call_target<int(int, int)>(kAddBody, kSite);
    benchmark::DoNotOptimize(f(k++, 2));
  }
}
BENCHMARK(BM_CachedLookupAndCall);

void BM_DirectPointerCall(benchmark::State& state) {
  setup();
  const int* p = qz_guest_ptr<int>(kData);
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(direct_read(p, k++));
}
BENCHMARK(BM_DirectPointerCall);

void BM_AdapterCall(benchmark::State& state) {
  setup();
  // The call site passes the guest address; the adapter hands the body a host pointer.
  auto* f = qz_fn_call_target<int(uint32_t, int)>(kReadBody, qz_fn_sig_parse("iii"));
  if (reinterpret_cast<void*>(f) == reinterpret_cast<void*>(&read_at)) {
    state.SkipWithError("no adapter was selected");
    return;
  }
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f(kData, k++));
}
BENCHMARK(BM_AdapterCall);

}  // namespace
