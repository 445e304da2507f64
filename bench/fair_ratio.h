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

#include <sys/resource.h>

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
// its peer use the same clock. The process's CPU time sums every thread of the program, so work a
// software GL driver spreads over its own threads is measured without the time they waited.
enum class Clock { wall, thread_cpu, process_cpu };

inline double clock_ns(Clock c) {
  if (c == Clock::thread_cpu || c == Clock::process_cpu) {
    timespec t{};
    clock_gettime(c == Clock::thread_cpu ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &t);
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

// How many times the scheduler has taken the processor from the benchmark's thread (on the
// process's clock, from any of the program's threads) so far.
inline long preemptions(Clock c) {
  rusage u{};
  getrusage(c == Clock::thread_cpu ? RUSAGE_THREAD : RUSAGE_SELF, &u);
  return u.ru_nivcsw;
}

// A case timed in rounds with its peer: each round runs the peer's work, then the case's, on the
// same clock, so a load that comes and goes during the run weighs on both alike. The case reports
// the sum of its times over the sum of the peer's as "x_peer". A round in which the scheduler
// took the processor away (on either side) is left out of both sums: the time the thread waited
// is not on a CPU clock, but the caches and branch history the other program left cost the
// resumed side more the more it holds, which would tilt the ratio toward the peer with the
// smaller footprint. When more than half of the rounds were interrupted, every round counts.
// "rounds_kept" is the share of rounds behind the ratio.
class Rounds {
 public:
  explicit Rounds(Clock clock) : clock_(clock) {}
  template <class Work>
  void peer(Work&& work) {
    const long before = preemptions(clock_);
    pending_peer_ns_ = timed(work);
    peer_ns_ += pending_peer_ns_;
    peer_interrupted_ = preemptions(clock_) != before;
  }
  // The case's work; returns its wall seconds (for a benchmark on manual time).
  template <class Work>
  double case_(Work&& work) {
    const long before = preemptions(clock_);
    const auto w0 = std::chrono::steady_clock::now();
    const double ns = timed(work);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    case_ns_ += ns;
    ++rounds_;
    if (!peer_interrupted_ && preemptions(clock_) == before) {
      clean_peer_ns_ += pending_peer_ns_;
      clean_case_ns_ += ns;
      ++clean_rounds_;
    }
    return seconds;
  }
  // `key` is "x_floor" where the peer leaves out work the case does.
  void report(benchmark::State& state, const char* key = "x_peer") const {
    const bool clean = clean_rounds_ * 2 >= rounds_ && clean_peer_ns_ > 0;
    const double peer = clean ? clean_peer_ns_ : peer_ns_;
    if (peer <= 0) return;
    state.counters[key] = (clean ? clean_case_ns_ : case_ns_) / peer;
    state.counters["rounds_kept"] = clean ? double(clean_rounds_) / double(rounds_) : 1.0;
  }
  // The case's time per iteration (every round).
  double case_per_iteration(const benchmark::State& state) const {
    return state.iterations() ? case_ns_ / static_cast<double>(state.iterations()) : 0.0;
  }

 private:
  template <class Work>
  double timed(Work& work) {
    const double t0 = clock_ns(clock_);
    work();
    return clock_ns(clock_) - t0;
  }
  Clock clock_;
  double peer_ns_ = 0, case_ns_ = 0;
  double pending_peer_ns_ = 0;
  bool peer_interrupted_ = false;
  double clean_peer_ns_ = 0, clean_case_ns_ = 0;
  int64_t rounds_ = 0, clean_rounds_ = 0;
};

// Rounds of work a few nanoseconds long, where one reading of the clock would cost more than the
// work: each round runs `batch` iterations of the peer's body, then `batch` of the case's (the
// same loop around each), and the benchmark's iterations are the case's. The case is registered
// with UseManualTime(), so its row's time is its own. Returns the rounds (for other ratios of the
// case's time).
template <class Peer, class Case>
Rounds batched_rounds(benchmark::State& state, Clock clock, benchmark::IterationCount batch, Peer&& peer, Case&& case_) {
  Rounds rounds(clock);
  while (state.KeepRunningBatch(batch)) {
    rounds.peer([&] {
      for (benchmark::IterationCount i = 0; i < batch; ++i) peer();
    });
    state.SetIterationTime(rounds.case_([&] {
      for (benchmark::IterationCount i = 0; i < batch; ++i) case_();
    }));
  }
  rounds.report(state);
  return rounds;
}

}  // namespace fair_ratio
