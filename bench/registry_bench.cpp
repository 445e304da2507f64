// Indirect guest calls through the function registry beside the calls they replace: a true
// direct call and a plain call through a function pointer as the peers of a cached lookup plus
// the call, the same pointer peer for a call through an adapter that converts a guest address
// into a host pointer, and both kinds of call cycling over 64 different targets (where the
// branch predictor and the lookup's cache both have more to hold). The adapter call runs through
// the generic register path, through the direct path of signatures without floats with its
// per-argument conversion (the old way of every such slot), and through the entry specialised for
// its pattern (a data pointer first argument), as a slot of that pattern is now served.
// Last, calls from 32 call sites to the 64 targets in a shuffled order, each site's address read
// from a table at run time (nothing folds at compile time), against a table of host function
// pointers called from the same sites in the same order.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/runtime/guest_memory.h"
#include "fair_ratio.h"
#include "platform/runtime/adapters.h"
#include "platform/runtime/registry.h"

namespace {

constexpr GuestAddress kAddBody = 0x00480000;
constexpr GuestAddress kReadBody = 0x00480010;
constexpr GuestAddress kData = 0x00600000;

[[gnu::noinline]] int add_pair(int a, int b) { return a + b; }
[[gnu::noinline]] int read_at(const int* p, int k) { return p[0] + k; }

// Read through a volatile: a call through a function pointer the compiler cannot see through,
// the peer of the registry's own indirect call.
int (*volatile pointer_add)(int, int) = add_pair;
int (*volatile pointer_read)(const int*, int) = read_at;

// 64 different bodies at 64 guest addresses.
constexpr int kTargets = 64;
constexpr GuestAddress kManyBodies = 0x00481000;
template <int K>
[[gnu::noinline]] int add_k(int a, int b) {
  return a + b + K;
}
template <int... K>
constexpr std::array<int (*)(int, int), sizeof...(K)> bodies(std::integer_sequence<int, K...>) {
  return {&add_k<K>...};
}
const std::array<int (*)(int, int), kTargets> kBodies = bodies(std::make_integer_sequence<int, kTargets>{});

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
  for (int i = 0; i < kTargets; ++i)
    qz_fn_register_sig(kManyBodies + 16u * static_cast<GuestAddress>(i), reinterpret_cast<const void*>(kBodies[i]), "iii");
  done = true;
}

void BM_DirectCall(benchmark::State& state) {
  setup();
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(add_pair(k++, 2));  // a call instruction to the body
}
BENCHMARK(BM_DirectCall);

void BM_PointerCall(benchmark::State& state) {
  setup();
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pointer_add(k++, 2));
}
BENCHMARK(BM_PointerCall);

// Calls in one round, for each side: tens to hundreds of microseconds, so that reading the clock (a system
// call for a thread's CPU time) weighs nothing beside the work.
constexpr benchmark::IterationCount kRoundCalls = 16384;

// Its x_peer comes from rounds of the direct call (BM_DirectCall's work) and its own, so that
// load that comes and goes weighs on both alike.
void BM_CachedLookupAndCall(benchmark::State& state) {
  setup();
  constexpr FnSignature kSite = qz_fn_sig_parse("iii");
  int peer_k = 0, k = 0;
  fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, kRoundCalls, [&] { benchmark::DoNotOptimize(add_pair(peer_k++, 2)); },
      [&] {
        auto* f = qz_fn_call_target<int(int, int)>(kAddBody, kSite);
        benchmark::DoNotOptimize(f(k++, 2));
      });
}
BENCHMARK(BM_CachedLookupAndCall)->UseManualTime();

// Many targets in turn: a table of host pointers beside lookups of their guest addresses.
void BM_PointerCallManyTargets(benchmark::State& state) {
  setup();
  int k = 0;
  unsigned i = 0;
  for (auto _ : state) {
    int (*volatile f)(int, int) = kBodies[i++ % kTargets];
    benchmark::DoNotOptimize(f(k++, 2));
  }
}
BENCHMARK(BM_PointerCallManyTargets);

void BM_CachedLookupAndCallManyTargets(benchmark::State& state) {
  setup();
  constexpr FnSignature kSite = qz_fn_sig_parse("iii");
  int k = 0;
  unsigned i = 0;
  for (auto _ : state) {
    auto* f = qz_fn_call_target<int(int, int)>(kManyBodies + 16u * (i++ % kTargets), kSite);
    benchmark::DoNotOptimize(f(k++, 2));
  }
}
BENCHMARK(BM_CachedLookupAndCallManyTargets);

// Many call sites and many targets: each site is its own function (its own call instruction for
// the branch predictor), reached through a table; the target of each call comes from a shuffled
// table of 1,024 entries over the 64 targets, read at run time.
constexpr int kSites = 32;
constexpr int kCalls = 1024;
constexpr FnSignature kManySite = qz_fn_sig_parse("iii");

template <int Site>
[[gnu::noinline]] int registry_site(GuestAddress target, int k) {
  return qz_fn_call_target<int(int, int)>(target, kManySite)(k, Site);
}
template <int Site>
[[gnu::noinline]] int pointer_site(int (*target)(int, int), int k) {
  return target(k, Site);
}
template <int... S>
constexpr std::array<int (*)(GuestAddress, int), sizeof...(S)> registry_sites(std::integer_sequence<int, S...>) {
  return {&registry_site<S>...};
}
template <int... S>
constexpr std::array<int (*)(int (*)(int, int), int), sizeof...(S)> pointer_sites(std::integer_sequence<int, S...>) {
  return {&pointer_site<S>...};
}
const std::array<int (*)(GuestAddress, int), kSites> kRegistrySites =
    registry_sites(std::make_integer_sequence<int, kSites>{});
const std::array<int (*)(int (*)(int, int), int), kSites> kPointerSites =
    pointer_sites(std::make_integer_sequence<int, kSites>{});

// The call order: site and target of each of the kCalls calls.
struct CallOrder {
  std::vector<uint8_t> site;
  std::vector<uint8_t> target;
};
const CallOrder& call_order() {
  static const CallOrder o = [] {
    CallOrder c;
    std::mt19937 g(189);
    for (int i = 0; i < kCalls; ++i) {
      c.site.push_back(static_cast<uint8_t>(g() % kSites));
      c.target.push_back(static_cast<uint8_t>(g() % kTargets));
    }
    return c;
  }();
  return o;
}

void BM_PointerTableManySites(benchmark::State& state) {
  setup();
  const CallOrder& o = call_order();
  std::vector<int (*)(int, int)> targets(kBodies.begin(), kBodies.end());
  int k = 0;
  unsigned i = 0;
  for (auto _ : state) {
    const unsigned n = i++ % kCalls;
    benchmark::DoNotOptimize(kPointerSites[o.site[n]](targets[o.target[n]], k++));
  }
}
BENCHMARK(BM_PointerTableManySites);

// Its x_peer comes from rounds of the pointer table's calls (BM_PointerTableManySites's work) and
// its own.
void BM_RegistryCallManySites(benchmark::State& state) {
  setup();
  const CallOrder& o = call_order();
  std::vector<int (*)(int, int)> pointers(kBodies.begin(), kBodies.end());
  std::vector<GuestAddress> targets;
  for (int t = 0; t < kTargets; ++t) targets.push_back(kManyBodies + 16u * static_cast<GuestAddress>(t));
  int peer_k = 0, k = 0;
  unsigned peer_i = 0, i = 0;
  fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, kRoundCalls,
      [&] {
        const unsigned n = peer_i++ % kCalls;
        benchmark::DoNotOptimize(kPointerSites[o.site[n]](pointers[o.target[n]], peer_k++));
      },
      [&] {
        const unsigned n = i++ % kCalls;
        benchmark::DoNotOptimize(kRegistrySites[o.site[n]](targets[o.target[n]], k++));
      });
}
BENCHMARK(BM_RegistryCallManySites)->UseManualTime();

void BM_PointerCallWithHostPointer(benchmark::State& state) {
  setup();
  const int* p = qz_guest_ptr<int>(kData);
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pointer_read(p, k++));
}
BENCHMARK(BM_PointerCallWithHostPointer);

enum class AdapterPath { generic, direct_loop, specialised };

void BM_AdapterCall(benchmark::State& state, AdapterPath path) {
  setup();
  // The call site passes the guest address; the adapter hands the body a host pointer.
  auto* f = qz_fn_call_target<int(uint32_t, int)>(kReadBody, qz_fn_sig_parse("iii"));
  if (reinterpret_cast<void*>(f) == reinterpret_cast<void*>(&read_at)) {
    state.SkipWithError("no adapter was selected");
    return;
  }
  qz_ad_direct_path_enable(path != AdapterPath::generic);
  qz_ad_specialised_enable(path == AdapterPath::specialised);
  // x_peer from rounds of the plain pointer call (BM_PointerCallWithHostPointer's work) and the
  // adapter call.
  const int* p = qz_guest_ptr<int>(kData);
  int peer_k = 0, k = 0;
  fair_ratio::batched_rounds(
      state, fair_ratio::Clock::thread_cpu, kRoundCalls, [&] { benchmark::DoNotOptimize(pointer_read(p, peer_k++)); },
      [&] { benchmark::DoNotOptimize(f(kData, k++)); });
  qz_ad_direct_path_enable(1);
  qz_ad_specialised_enable(1);
}
BENCHMARK_CAPTURE(BM_AdapterCall, generic_path, AdapterPath::generic)->UseManualTime();
BENCHMARK_CAPTURE(BM_AdapterCall, direct_path_per_argument, AdapterPath::direct_loop)->UseManualTime();
BENCHMARK_CAPTURE(BM_AdapterCall, direct_path, AdapterPath::specialised)->UseManualTime();

}  // namespace
