// The fair ratio of a benchmark: a case and its peer (the same work done the plain way) run in
// the same program, the peer first. The peer leaves its time per iteration under a name, one per
// repetition; each repetition of the case reports its own time over the median of the peer's as
// the counter "x_peer" (2.0: twice as slow as the peer), so the median row's x_peer is the ratio
// of the two medians.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace fair_ratio {

// A peer's runs: iterations and time per iteration of each.
struct PeerRun {
  int64_t iterations;
  double ns;
};
inline std::map<std::string, std::vector<PeerRun>>& peers() {
  static std::map<std::string, std::vector<PeerRun>> times;
  return times;
}

// The median time of the peer's repetitions: its runs with the last run's iteration count (the
// library's shorter runs that work out that count are left out).
inline double median(const std::vector<PeerRun>& runs) {
  if (runs.empty()) return 0;
  std::vector<double> v;
  for (const PeerRun& r : runs)
    if (r.iterations == runs.back().iterations) v.push_back(r.ns);
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Which clock a Timer reads. Wall time covers work done on other threads (a GL driver's); the
// calling thread's CPU time leaves out the time the thread waited while preempted, so a ratio of
// single-threaded work on a loaded machine measures the work and not the scheduler. A case and
// its peer use the same clock.
enum class Clock { wall, thread_cpu };

inline double clock_ns(Clock c) {
  if (c == Clock::thread_cpu) {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Times the benchmark loop's body: construct before the loop, call done() after it.
class Timer {
 public:
  explicit Timer(Clock clock = Clock::wall) : clock_(clock), start_(clock_ns(clock)) {}
  // Nanoseconds per iteration of the loop just run.
  double per_iteration(const benchmark::State& state) const {
    const double ns = clock_ns(clock_) - start_;
    return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0.0;
  }

 private:
  Clock clock_;
  double start_;
};

// The peer: records its time per iteration under `key` (each repetition adds one).
inline void peer(benchmark::State& state, const Timer& timer, const std::string& key) {
  peers()[key].push_back(PeerRun{static_cast<int64_t>(state.iterations()), timer.per_iteration(state)});
}

// The median time per iteration of the peer under `key` (0 when it did not run).
inline double peer_median(const std::string& key) {
  const auto it = peers().find(key);
  return it == peers().end() ? 0 : median(it->second);
}

// Reports `ns` over the peer's median as the counter `name` (nothing without the peer).
inline void ratio(benchmark::State& state, double ns, const std::string& key, const char* name) {
  const double peer = peer_median(key);
  if (peer > 0) state.counters[name] = ns / peer;
}

// The case: reports its time over the peer's (nothing when the peer did not run, as under a
// filter that leaves it out).
inline void against(benchmark::State& state, const Timer& timer, const std::string& key) {
  ratio(state, timer.per_iteration(state), key, "x_peer");
}

// The case against a floor (work of another kind, below what the case can do): its time over the
// floor's median as the counter "x_floor".
inline void against_floor(benchmark::State& state, const Timer& timer, const std::string& key) {
  ratio(state, timer.per_iteration(state), key, "x_floor");
}

}  // namespace fair_ratio
