// The latency trace: frames fed through its hooks, the CSV rows, the summary texts, the
// histogram and grid rules, and its switch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/diag/diag.h"
#include "platform/gl/rt_hooks.h"
#include "platform/pad/pad_hooks.h"
#include "temp_dir.h"

namespace {

using testing::HasSubstr;

// Feeds invented nanosecond timestamps to the latency trace and checks what it makes of them:
// counters, summary text and CSV rows. A frame is evaluated once three later ones have come, so n
// frames give n - 3 results, and most expected counts follow from that. The trace is state of the
// whole process: a Trace object starts and stops it around a test, and the CSV file is read after
// the stop. The environment switch is tested in forked children, which report through their exit
// code and stderr.
constexpr uint64_t kMs = 1000000;
// Ends with a line break, which csv_lines strips from the lines it returns, so comparisons add it
// back.
constexpr const char* kCsvHeader =
    "seq,pad_first_ns,pad_last_ns,pad_reads,handoff_ns,rt_begin_ns,swap_call_ns,swap_ret_ns,rt_done_ns,blank_ns,"
    "real_blank,pad_to_handoff_ms,handoff_to_swap_ms,swap_block_ms,swap_to_blank_ms,pad_to_blank_ms,"
    "first_to_blank_ms\n";

std::vector<std::string> csv_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Frame k of a render-thread run, at k seconds: two pad reads, hand-off 3 ms after the last,
// begin, a 0.5 ms swap 5 ms after the hand-off, end.
void render_thread_frame(uint64_t k, bool with_pads = true, bool with_swap = true) {
  // Frames one second apart make every swap interval 1000 ms and let a row's times be worked out
  // from k alone.
  const uint64_t base = k * 1000 * kMs;
  if (with_pads) {
    // The second argument is the time of the event pump, the third is 1 for a read that was not
    // held back by the throttle; the second read passes 0 and counts as held back.
    qzlat_pad_read(base + 1 * kMs, base + kMs / 2, 1);
    qzlat_pad_read(base + 2 * kMs, base + kMs / 2, 0);
  }
  qzlat_handoff(base + 5 * kMs);
  qzlat_rt_begin(base + 6 * kMs);
  qzlat_rt_begin(base + 7 * kMs);  // only the first begin counts
  qzlat_pre_swap();
  if (with_swap) qzlat_rt_swap(base + 10 * kMs, base + 10 * kMs + kMs / 2);
  qzlat_rt_end(base + 11 * kMs);
}

struct Trace {
  TempDir dir;
  // Built from dir, so dir must stay declared before it.
  std::string csv = dir / "latency.csv";
  explicit Trace(bool with_csv = true) { qzlat_test_start(with_csv ? csv.c_str() : nullptr); }
  // May be the second stop, since tests that read the CSV stop the trace themselves first. It runs
  // before dir is destroyed.
  ~Trace() { qzlat_test_stop(); }
};

TEST(LatencyTrace, EachFrameIsEvaluatedThreeFramesLaterIntoACsvRow) {
  Trace t;
  qzlat_rt_start();
  for (uint64_t k = 1; k <= 8; ++k) render_thread_frame(k);
  qzlat_test_stop();  // closes the file
  const std::vector<std::string> lines = csv_lines(t.csv);
  // The header and the rows of frames 1 to 5; frames 6 to 8 are still waiting for later ones.
  ASSERT_EQ(lines.size(), 6u) << read_file(t.csv);
  EXPECT_EQ(lines[0] + "\n", kCsvHeader);
  for (uint64_t k = 1; k <= 5; ++k) {
    const uint64_t b = k * 1000 * kMs;
    char row[512];
    // With no platform answer the blank is the swap return at 10.5 ms, which gives 10.5 - 2 = 8.5
    // from the last pad read and 10.5 - 1 = 9.5 from the first. The flag after the blank time is
    // therefore 0.
    snprintf(row, sizeof row, "%llu,%llu,%llu,2,%llu,%llu,%llu,%llu,%llu,%llu,0,3.000,5.000,0.500,0.000,8.500,9.500",
             (unsigned long long)k, (unsigned long long)(b + kMs), (unsigned long long)(b + 2 * kMs),
             (unsigned long long)(b + 5 * kMs), (unsigned long long)(b + 6 * kMs), (unsigned long long)(b + 10 * kMs),
             (unsigned long long)(b + 10 * kMs + kMs / 2), (unsigned long long)(b + 11 * kMs),
             (unsigned long long)(b + 10 * kMs + kMs / 2));
    EXPECT_EQ(lines[k], row);
  }
}

TEST(LatencyTrace, AFrameWithoutASwapReturnIsDroppedAndOneWithoutPadReadsHasNoPadFigures) {
  Trace t;
  qzlat_rt_start();
  render_thread_frame(1);
  render_thread_frame(2, true, false);
  render_thread_frame(3, false, true);
  for (uint64_t k = 4; k <= 6; ++k) render_thread_frame(k);
  const QzlatCounters* run = qzlat_total();
  // Of six frames the first three are evaluated. Frame 2 has no swap return and drops out; frames
  // 1 and 3 remain, and only frame 1 has pad figures.
  EXPECT_EQ(run->frames, 2u);
  EXPECT_EQ(run->pad_to_handoff.count, 1u);
  EXPECT_EQ(run->pad_to_blank.count, 1u);
  EXPECT_EQ(run->swap_block.count, 2u);
  // Pad reads are counted as they arrive, without waiting for evaluation: five frames with two
  // reads each, including the dropped frame and those still waiting.
  EXPECT_EQ(run->pad_reads, 10u);
  EXPECT_EQ(run->pad_held_back, 5u);
  EXPECT_EQ(run->event_age.count, 10u);
  qzlat_test_stop();
  const std::vector<std::string> lines = csv_lines(t.csv);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 2), "1,");
  EXPECT_EQ(lines[2].rfind("3,0,0,0,", 0), 0u) << lines[2];
  EXPECT_THAT(lines[2], testing::EndsWith(",0,0.000,5.000,0.500,0.000,0.000,0.000"));
}

TEST(LatencyTrace, TheWindowTextSummarisesAndResetsWhileTheRunKeepsCounting) {
  Trace t(false);
  qzlat_rt_start();
  for (uint64_t k = 1; k <= 7; ++k) render_thread_frame(k);
  char text[2048];
  // The third argument picks the window with 0 and the run with 1. Seven frames leave four
  // evaluated.
  ASSERT_GT(qzlat_format(text, sizeof text, 0, 1), 0);
  // Every frame the same: mean and max exact, the percentiles the bucket's upper bound (the two
  // reads of a frame are 0.5 and 1.5 ms after the event pump).
  EXPECT_EQ(std::string(text),
            "latency (ms, mean/p50/p95/max) window 4 frames, blank inferred from the swap return: pad->blank "
            "8.5/8.8/8.8/8.5; pad->handoff 3.0/3.2/3.2/3.0; handoff->swap 5.0/5.2/5.2/5.0; swap block "
            "0.5/0.8/0.8/0.5; swap->blank 0.0/0.2/0.2/0.0; swap interval 1000.0/100.0/100.0/1000.0; swaps "
            "returning within 1 ms 100.0%; pad reads 3.50/frame, 50.0% were held back by the 2 ms pump throttle; "
            "event-state age 1.0/0.8/1.8/1.5;");
  EXPECT_EQ(qzlat_format(text, sizeof text, 0, 1), 0) << "the window starts again";
  EXPECT_GT(qzlat_format(text, sizeof text, 1, 1), 0);
  EXPECT_THAT(text, HasSubstr(" run 4 frames,"));
  EXPECT_EQ(qzlat_format(text, 63, 1, 0), 0) << "too small a buffer";
}

// Answers the first call and then every other one with the next point of a 16 ms grid, searched
// from 0.25 ms after the swap return. A result of 0 means no answer, and the trace then takes the
// swap return as the blank.
uint64_t blank_every_16ms(uint64_t swap_ret, uint64_t reserved, void* user) {
  EXPECT_EQ(reserved, 0u);
  int* calls = static_cast<int*>(user);
  if ((*calls)++ % 2 && user) return 0;  // every second frame has no platform answer
  return qzlat_grid_after(0, 16 * kMs, swap_ret + kMs / 4);
}

TEST(LatencyTrace, ABlankSourceGivesPlatformBlanksAndTheTextSaysWhere) {
  Trace t;
  int calls = 0;
  qzlat_use_blank_source(blank_every_16ms, &calls);
  // Frames without a render thread: hand-off, begin, swap and end in one step.
  for (uint64_t k = 1; k <= 6; ++k) qzlat_inline_swap(k * 1000 * kMs, k * 1000 * kMs + kMs, k * 1000 * kMs + 2 * kMs);
  const QzlatCounters* run = qzlat_total();
  // Frames 1 and 3 of the three evaluated have a platform blank and frame 2 has not, hence "mixed"
  // in the text.
  EXPECT_EQ(run->frames, 3u);
  EXPECT_EQ(run->platform_blanks, 2u);
  char text[2048];
  qzlat_format(text, sizeof text, 1, 0);
  EXPECT_THAT(text, HasSubstr("run 3 frames, blank mixed:"));
  qzlat_test_stop();
  const std::vector<std::string> lines = csv_lines(t.csv);
  ASSERT_EQ(lines.size(), 4u);
  // Frame 1: swap return at 1,002 ms; the next 16 ms grid point after 1,002.25 ms is 1,008 ms.
  EXPECT_EQ(lines[1], "1,0,0,0,1000000000,1000000000,1001000000,1002000000,1002000000,1008000000,1,0.000,1.000,1.000,"
                      "6.000,0.000,0.000");
  EXPECT_THAT(lines[2], HasSubstr(",2002000000,2002000000,0,"));  // no platform answer: the swap return
}

TEST(LatencyTrace, WithoutARenderThreadHandoffToSwapIsZeroForEveryFrame) {
  Trace t(false);
  // Stage 6 is the renderer's only call: the hand-off is the swap call.
  for (uint64_t k = 1; k <= 10; ++k) {
    qzlat_pad_read(k * 1000 * kMs, 0, 1);
    qzlat_inline_swap(k * 1000 * kMs + kMs, k * 1000 * kMs + kMs, k * 1000 * kMs + 3 * kMs);
  }
  const QzlatCounters* run = qzlat_total();
  EXPECT_EQ(run->frames, 7u);
  // A difference of zero is still a sample: it is counted seven times rather than skipped.
  EXPECT_EQ(run->handoff_to_swap.count, 7u);
  EXPECT_EQ(run->handoff_to_swap.max, 0u);
  // Each swap blocks from 1 to 3 ms, so the sum is 14 ms and no swap falls within 1 ms.
  EXPECT_EQ(run->swap_block.sum, 7 * 2 * kMs);
  EXPECT_EQ(run->swaps_within_1ms, 0u);
  // Seven frames have six gaps between them.
  EXPECT_EQ(run->swap_interval.count, 6u);
  EXPECT_EQ(run->event_age.count, 0u) << "no pump time given";
}

TEST(LatencyTrace, HistogramBucketsAndPercentiles) {
  QzlatHist h{};
  EXPECT_EQ(qzlat_hist_percentile_ns(&h, 50), 0u);
  EXPECT_EQ(qzlat_hist_add(&h, 0), 0u);
  EXPECT_EQ(qzlat_hist_add(&h, 249999), 0u);
  EXPECT_EQ(qzlat_hist_add(&h, 250000), 1u);
  // 399 * 0.25 ms = 99.75 ms is where the last bucket starts; longer times land in it too.
  EXPECT_EQ(qzlat_hist_add(&h, 99750000), 399u);
  EXPECT_EQ(qzlat_hist_add(&h, 500 * kMs), 399u);
  EXPECT_EQ(h.count, 5u);
  EXPECT_EQ(h.max, 500 * kMs);
  // 40 % of 5 samples is exactly rank 2, while 41 % is 2.05 and rounds up to rank 3.
  EXPECT_EQ(qzlat_hist_percentile_ns(&h, 40), 250000u);   // rank 2: bucket 0
  EXPECT_EQ(qzlat_hist_percentile_ns(&h, 41), 500000u);   // rank 3: bucket 1
  // The slowest sample was 500 ms, but a percentile cannot exceed the last bucket's bound; the
  // true value is kept in max.
  EXPECT_EQ(qzlat_hist_percentile_ns(&h, 100), 100 * kMs);
}

TEST(LatencyTrace, TheGridPointAtOrAfterATime) {
  struct Case {
    uint64_t phase, period, t, want;
  };
  // The grid runs both ways from the phase: 83 gives 84, which is 100 - 16, and 0 gives 4, which
  // is 100 - 6 * 16. A time on the grid is its own answer, and a period of 0 returns the phase.
  const Case cases[] = {
      {100, 16, 100, 100}, {100, 16, 101, 116}, {100, 16, 116, 116}, {100, 16, 117, 132},
      {100, 16, 99, 100},  {100, 16, 84, 84},   {100, 16, 83, 84},   {100, 16, 0, 4},
      {100, 0, 5000, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzlat_grid_after(c.phase, c.period, c.t), c.want) << c.phase << " " << c.period << " " << c.t;
}

// The switch and the install in a fresh child: the state is decided once per process.
int install_in_child(const char* value, const std::string& err_path) {
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    // Opened for writing, so each child replaces the text of the one before.
    freopen(err_path.c_str(), "w", stderr);
    if (value) setenv("QZPC_LATENCY_TRACE", value, 1);
    else unsetenv("QZPC_LATENCY_TRACE");
    const int on = qzlat_install();
    const bool hooks = qzgl_rt_stage_hook != nullptr && qzpc_pad_read_hook == qzlat_pad_read;
    if (on && hooks) {
      // Five frames through the hooks (two of them evaluated), then an orderly exit: the run text
      // comes from the trace itself, the pad reads counted over all five.
      for (uint64_t k = 1; k <= 5; ++k) {
        qzpc_pad_read_hook(k * 1000 * kMs, 0, 1);
        qzgl_rt_stage_hook(6, k * 1000 * kMs + kMs, k * 1000 * kMs + 2 * kMs);
      }
      // Must be exit and not _exit, which would skip the exit handlers and with them the closing
      // run text. Code 2 means on with both hooks in place, 3 that switch and hooks disagree, 0
      // neither.
      exit(2);
    }
    exit(on || hooks ? 3 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LatencyTrace, TheSwitchTurnsTheTraceOnWithOrWithoutACsvFile) {
  TempDir dir;
  const std::string err = dir / "err.txt";
  for (const char* off : {"0", ""}) {
    EXPECT_EQ(install_in_child(off, err), 0) << off;
    EXPECT_EQ(read_file(err), "");
  }
  EXPECT_EQ(install_in_child(nullptr, err), 0);

  EXPECT_EQ(install_in_child("1", err), 2);
  // A swap of exactly 1 ms does not count as within 1 ms, hence 0.0%. The five pad reads over two
  // evaluated frames give 2.50.
  EXPECT_EQ(read_file(err),
            "qzlat: latency trace on (QZPC_LATENCY_TRACE=1)\n"
            "qzlat: latency (ms, mean/p50/p95/max) run 2 frames, blank inferred from the swap return: pad->blank "
            "2.0/2.2/2.2/2.0; pad->handoff 1.0/1.2/1.2/1.0; handoff->swap 0.0/0.2/0.2/0.0; swap block 1.0/1.2/1.2/1.0; "
            "swap->blank 0.0/0.2/0.2/0.0; swap interval 1000.0/100.0/100.0/1000.0; swaps returning within 1 ms 0.0%; "
            "pad reads 2.50/frame, 0.0% were held back by the 2 ms pump throttle; event-state age n/a;\n");

  const std::string csv = dir / "trace.csv";
  EXPECT_EQ(install_in_child(csv.c_str(), err), 2);
  EXPECT_THAT(read_file(err), testing::StartsWith("qzlat: latency trace on (QZPC_LATENCY_TRACE=" + csv + ")\n"));
  EXPECT_EQ(csv_lines(csv).size(), 3u);
  EXPECT_EQ(csv_lines(csv)[0] + "\n", kCsvHeader);

  const std::string bad = dir / "missing/trace.csv";
  // A file that cannot be opened does not turn the trace off: the child still reports 2.
  EXPECT_EQ(install_in_child(bad.c_str(), err), 2);
  EXPECT_THAT(read_file(err), testing::StartsWith("qzlat: cannot open " + bad + "\n"));
}

}  // namespace
