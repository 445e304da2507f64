// The fair ratio of a benchmark: a case and its peer (the same work done the plain way) run in
// the same program, the peer first. The peer leaves its time per iteration under a name; the case
// reports its own time over the peer's as the counter "x_peer" (2.0: twice as slow as the peer).
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace fair_ratio {

inline std::map<std::string, double>& peers() {
  static std::map<std::string, double> times;
  return times;
}

// Times the benchmark loop's body: construct before the loop, call done() after it.
class Timer {
 public:
  Timer() : start_(std::chrono::steady_clock::now()) {}
  // Nanoseconds per iteration of the loop just run.
  double per_iteration(const benchmark::State& state) const {
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_).count();
    return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0.0;
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// The peer: records its time per iteration under `key`.
inline void peer(benchmark::State& state, const Timer& timer, const std::string& key) {
  peers()[key] = timer.per_iteration(state);
}

// The case: reports its time over the peer's (nothing when the peer did not run, as under a
// filter that leaves it out).
inline void against(benchmark::State& state, const Timer& timer, const std::string& key) {
  const auto it = peers().find(key);
  if (it == peers().end() || it->second <= 0) return;
  state.counters["x_peer"] = timer.per_iteration(state) / it->second;
}

}  // namespace fair_ratio
