// Profiling spans: a minimal timing trace around operations whose duration matters. A span is
// opened before the operation and closed after it; a closed span prints one line on standard
// error:
//   PROF-SPAN <start ns> <end ns> <thread id> <name> <a> <b, signed> 0x<c, hex> <tag>
// Spans are off unless QZPC_PROFILE_SPANS is set, not empty and does not begin with "0". Each
// module that uses spans keeps its own QzpcProfSpans (its own on/off state, window and tag), so
// that every module decides once, on its first span; all read the same environment:
//   QZPC_PROFILE_SPANS_FROM_NS, QZPC_PROFILE_SPANS_UNTIL_NS  the window in which spans open
//                                                            (monotonic ns; default all time)
//   QZPC_PROFILE_SPANS_SLOW_US  spans named "s...", "h..." or "au..." (sleeps, heap, audio) that
//                               last less than this print nothing; others always print
// Both calls keep the caller's errno; any thread may use them.
#pragma once
#include <atomic>
#include <cstdint>

// Shared by every module; written when a module turns its spans on.
extern std::atomic<uint64_t> qzpc_prof_span_frequency;  // clock ticks per second (ns clock: 1e9)
extern std::atomic<uint64_t> qzpc_prof_span_slow_ns;    // the slow threshold in ns

class QzpcProfSpans {
 public:
  // `tag` is the line's last field for this module: "-" for heap and audio spans, "disc" for
  // console disc reads, the sleep function's name for host sleeps. It must outlive the object.
  constexpr explicit QzpcProfSpans(const char* tag) : tag_(tag) {}
  QzpcProfSpans(const QzpcProfSpans&) = delete;
  QzpcProfSpans& operator=(const QzpcProfSpans&) = delete;

  // A span token: the start time in ns, or 0 (no span) when spans are off or the time lies
  // outside the window.
  uint64_t qzpc_prof_span_begin();
  // Closes the span of `token` (nothing for 0); `name` is a short dotted text ("heap.malloc"), a,
  // b and c are values the caller chooses (sizes, results, addresses).
  void qzpc_prof_span_end(uint64_t token, const char* name, uint64_t a, int64_t b, uint64_t c);
  // The same with the caller's own last field in place of the module's tag (the disc layer
  // prints each span's file key); a null key prints the module's tag.
  void qzpc_prof_span_end(uint64_t token, const char* name, uint64_t a, int64_t b, uint64_t c,
                          const char* key);
  // Whether this module's spans are on (deciding it now when it is not decided yet).
  bool qzpc_prof_spans_on();

 private:
  void decide();

  // 0 not decided, -1 being decided, 1 on, 2 off.
  std::atomic<int32_t> state_{0};
  uint64_t from_ = 0;
  uint64_t until_ = 0;  // set before the state says "on"
  const char* tag_;
};

