// The float-state checks, the sampling profiler and the RAM dumps: each case runs in a child,
// since each reads its variables once per process and some end the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "platform/diag/diag.h"
#include "platform/os/clock.h"
#include "platform/runtime/guest_memory.h"
#include "temp_dir.h"
#include "text_match.h"

namespace {

using testing::HasSubstr;

void console_mode() {
  _mm_setcsr(_mm_getcsr() | 0xE040u);
  const uint16_t cw = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(cw));
}

uint32_t mxcsr_now() { return _mm_getcsr(); }
uint16_t x87_now() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

TEST(FloatState, AHostCallThatChangedTheModeIsUndoneAndTheFirstEightAreLogged) {
  const ChildRun r = child_with_stderr([] {
    console_mode();
    qzpc_fpu_check("nothing");  // in the console mode: no line, nothing changes
    for (int i = 1; i <= 9; ++i) {
      _mm_setcsr(0x1F80);  // what a driver might leave: round to nearest, no flush
      const uint16_t cw = 0x027F;
      __asm__ volatile("fldcw %0" : : "m"(cw));
      qzpc_fpu_check(i == 9 ? "the ninth call" : "the swap");
      if ((mxcsr_now() & 0xE040u) != 0xE040u || x87_now() != 0x037F) _exit(10 + i);
      if ((mxcsr_now() & 0x1F80u) != 0x1F80u) _exit(30 + i);  // the other bits are kept
    }
  });
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (int i = 0; i < 8; ++i)
    expected += "qzpc: float state changed by the swap (mxcsr 00001f80 x87 cw 027f), restoring the EE mode\n";
  EXPECT_EQ(r.err, expected);
}

TEST(FloatState, TheStateLogWritesOnlyWithTheSwitch) {
  for (bool on : {false, true}) {
    const ChildRun r = child_with_stderr([on] {
      if (on) setenv("QZPC_FPU_LOG", "", 1);
      else unsetenv("QZPC_FPU_LOG");
      console_mode();
      qzpc_fpu_state_log("at a flip");
    });
    char line[128];
    snprintf(line, sizeof line, "qzpc: fpu state at a flip: mxcsr %08x x87 cw 037f\n", mxcsr_now() | 0xE040u);
    EXPECT_EQ(r.err, on ? std::string(line) : "") << on;
  }
}

// Frames of busy work for the profiler to sample.
volatile double g_sink;
void busy_ms(int ms) {
  const uint64_t start = clock();
  while (clock() - start < uint64_t(ms) * CLOCKS_PER_SEC / 1000) g_sink = g_sink * 1.0000001 + 1.0;
}

// Busy for a span of wall time: the hang rule counts wall time, and on a loaded machine the
// process's CPU time falls behind it (so a CPU-time span could pass the next report's 4 s).
void busy_wall_ms(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) g_sink = g_sink * 1.0000001 + 1.0;
}

TEST(Profiler, OffWhenUnsetEmptyOrZero) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "0", "0x10"}) {
    const ChildRun r = child_with_stderr([value] {
      if (value) setenv("QZPC_PROFILE", value, 1);
      else unsetenv("QZPC_PROFILE");
      for (uint32_t f = 1; f <= 3; ++f) qzpc_profile_flip(f);
    });
    EXPECT_EQ(r.err, "") << (value ? value : "(unset)");
  }
}

TEST(Profiler, EveryFrameReportsItsSamplesWithTheModuleList) {
  const ChildRun r = child_with_stderr([] {
    setenv("QZPC_PROFILE", "500", 1);
    setenv("QZPC_PROFILE_EVERY", "1", 1);
    setenv("QZPC_PROFILE_FROM", "2", 1);
    setenv("QZPC_PROFILE_TIMESTAMPS", "1", 1);
    unsetenv("QZPC_PROFILE_HITCH_MS");
    unsetenv("QZPC_PROFILE_HANG");
    for (uint32_t f = 1; f <= 4; ++f) {
      qzpc_profile_flip(f);
      busy_ms(60);
    }
  });
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.err);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "qzpc: profiler on at 500 Hz, report every 1 flips");
  int ends = 0, samples = 0, mods = 0, reports = 0;
  uint32_t held = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> m;
    if (text_matches(line, "PROF-END flip ([0-9]+) samples ([0-9]+)", &m)) {
      EXPECT_EQ(std::stoul(m[1]), uint32_t(2 + ends)) << "frame 1 is before QZPC_PROFILE_FROM";
      held += std::stoul(m[2]);
      ++ends;
    } else if (text_matches(line, "PROF( [0-9a-f]+)+")) {
      ++samples;
    } else if (text_matches(line, "MOD [0-9a-f]+ [0-9a-f]+ .+")) {
      ++mods;
    } else if (text_matches(line, "PROF-REPORT [0-9]+ [0-9]+ flip [0-9]+")) {
      ++reports;
    } else {
      EXPECT_TRUE(text_matches(line, "PROF-AT [0-9]+")) << line;
    }
  }
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(reports, 3);
  EXPECT_GE(mods, 3);
  EXPECT_EQ(uint32_t(samples), held);
  // The sampler is a thread of its own: on a loaded machine it wakes far less often than 500 Hz,
  // so the count only has to show that the busy frames were sampled at all.
  EXPECT_GT(samples, 0) << "two frames of 60 ms at 500 Hz";
}

TEST(Profiler, AFrameThatTookTooLongGetsAHitchReport) {
  const ChildRun r = child_with_stderr([] {
    setenv("QZPC_PROFILE", "x", 1);  // not a number: 199 Hz
    // The hitch limit comes from this machine: at least ten times the wall time of the short
    // frame's work (on a loaded machine it runs far past its 5 ms of processor time), 400 ms at
    // least; the long frame takes a quarter more than the limit.
    uint64_t short_ns = 0;
    for (int i = 0; i < 3; ++i) {
      const uint64_t t0 = qz_os_now_ns();
      busy_ms(5);
      short_ns = std::max(short_ns, qz_os_now_ns() - t0);
    }
    const int hitch_ms = int(std::max<uint64_t>(400, short_ns * 10 / 1000000));
    setenv("QZPC_PROFILE_HITCH_MS", std::to_string(hitch_ms).c_str(), 1);
    unsetenv("QZPC_PROFILE_EVERY");
    unsetenv("QZPC_PROFILE_FROM");
    qzpc_profile_flip(1);
    busy_ms(5);
    qzpc_profile_flip(2);
    busy_wall_ms(hitch_ms * 5 / 4);
    qzpc_profile_flip(3);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, testing::StartsWith("qzpc: profiler on at 199 Hz, report every 3000 flips\n"));
  EXPECT_TRUE(text_contains(r.err, "\nPROF-HITCH [0-9]+ [0-9]+ flip 3 samples [0-9]+\n")) << r.err;
  EXPECT_EQ(r.err.find("flip 2 samples"), std::string::npos) << r.err;
  EXPECT_TRUE(text_contains(r.err, "\nPROF-END flip 3 samples [0-9]+\nPROF-REPORT [0-9]+ [0-9]+ flip 3\n"))
      << r.err;
}

TEST(Profiler, AGameThreadThatStopsFlippingGetsOneHangReportPerThreeSeconds) {
  const ChildRun r = child_with_stderr([] {
    setenv("QZPC_PROFILE", "200", 1);
    setenv("QZPC_PROFILE_HANG", "1", 1);
    unsetenv("QZPC_PROFILE_HITCH_MS");
    unsetenv("QZPC_PROFILE_EVERY");
    qzpc_profile_flip(1);
    // No flip for 3.8 s: one report once a sample finds more than a second without a flip (a
    // sampler or reporter held up on a loaded machine has until then), the next not before three
    // seconds after that sample, past 4 s.
    busy_wall_ms(3800);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  const char* const hang =
      "PROF-HANG no flip for ([0-9]+) s; the last samples:\n((MOD .*\n)*)((PROF[ 0-9a-f]*\n)*)PROF-END hang\n";
  int reports = 0;
  for (const std::vector<std::string>& m : text_find_all(r.err, hang)) {
    ++reports;
    const std::string& samples = m[4];
    EXPECT_LE(std::count(samples.begin(), samples.end(), '\n'), 24);
    EXPECT_TRUE(m[1] == "1" || m[1] == "2" || m[1] == "3") << m[1];  // as late as the sampler woke
  }
  EXPECT_EQ(reports, 1) << r.err;
}

// RAM dumps: guest memory with a recognisable pattern, frames 1 to 40.
void pattern_guest() {
  if (qz_guest_init() != 0) _exit(96);
  for (uint32_t a = 0x100000; a < 0x2000000; a += 0x10000) qz_guest_write32(a, a ^ 0x5A5A5A5A);
}

TEST(RamDumps, TheListedFramesAreDumpedUpToTheFirstEntryThatIsNoNumber) {
  TempDir dir;
  const std::string prefix = dir / "ram";
  const ChildRun r = child_with_stderr([&] {
    setenv("QZPC_DUMP_RAM", prefix.c_str(), 1);
    setenv("QZPC_DUMP_RAM_AT", "10,20,x,30", 1);
    unsetenv("QZPC_DUMP_RAM_MAX_MB");
    unsetenv("QZPC_FPU_LOG");
    pattern_guest();
    for (uint32_t f = 1; f <= 40; ++f) qzpc_state_dump_flip(f);
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "qzpc: dumped guest RAM at flip 10 to " + prefix + "_10.bin\nqzpc: dumped guest RAM at flip 20 to " +
                       prefix + "_20.bin\n");
  const std::string dump = read_file(prefix + "_10.bin");
  ASSERT_EQ(dump.size(), 0x1F00000u);
  for (uint32_t a = 0x100000; a < 0x2000000; a += 0x10000) {
    uint32_t word;
    memcpy(&word, dump.data() + (a - 0x100000), 4);
    ASSERT_EQ(word, a ^ 0x5A5A5A5A) << std::hex << a;
  }
  EXPECT_EQ(read_file(prefix + "_30.bin"), "");
}

TEST(RamDumps, TheCapStopsTheRunAtTheDumpThatWouldPassIt) {
  TempDir dir;
  const std::string prefix = dir / "ram";
  const ChildRun r = child_with_stderr([&] {
    setenv("QZPC_DUMP_RAM", prefix.c_str(), 1);
    setenv("QZPC_DUMP_RAM_AT", "2,3", 1);
    setenv("QZPC_DUMP_RAM_MAX_MB", "31", 1);
    pattern_guest();
    for (uint32_t f = 1; f <= 5; ++f) qzpc_state_dump_flip(f);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qzpc: dumped guest RAM at flip 2 to " + prefix + "_2.bin\nqzpc: refusing RAM dump " + prefix +
                       "_3.bin: this run already wrote 1 dumps (31 MB) and the next would pass "
                       "QZPC_DUMP_RAM_MAX_MB=31; stopping. Dump fewer flips, delete dumps once read, or raise the cap "
                       "deliberately.\n");
  EXPECT_EQ(read_file(prefix + "_2.bin").size(), 0x1F00000u);
  EXPECT_EQ(read_file(prefix + "_3.bin"), "");
}

TEST(RamDumps, ARequestedFrameIsDumpedWithoutAListAndNothingWithoutThePrefix) {
  TempDir dir;
  const std::string prefix = dir / "req";
  for (bool with_prefix : {true, false}) {
    const ChildRun r = child_with_stderr([&] {
      if (with_prefix) setenv("QZPC_DUMP_RAM", prefix.c_str(), 1);
      else unsetenv("QZPC_DUMP_RAM");
      unsetenv("QZPC_DUMP_RAM_AT");
      setenv("QZPC_FPU_LOG", "1", 1);
      pattern_guest();
      console_mode();
      qzpc_state_dump_request(7);
      for (uint32_t f = 5; f <= 8; ++f) qzpc_state_dump_flip(f);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string at_dump = "qzpc: fpu state at the dump: ";
    EXPECT_EQ(r.err.find("fpu state at a flip"), std::string::npos) << "frames 5 to 8 are neither < 4 nor x 500";
    if (with_prefix) {
      EXPECT_THAT(r.err, HasSubstr(at_dump));
      EXPECT_THAT(r.err, testing::EndsWith("qzpc: dumped guest RAM at flip 7 to " + prefix + "_7.bin\n"));
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_EQ(read_file(prefix + "_7.bin").size(), 0x1F00000u);
}

TEST(RamDumps, TheFloatLogMarksTheFirstFlipsAndEvery500th) {
  const ChildRun r = child_with_stderr([] {
    unsetenv("QZPC_DUMP_RAM");
    setenv("QZPC_FPU_LOG", "", 1);
    for (uint32_t f = 1; f <= 1000; ++f) qzpc_state_dump_flip(f);
  });
  int lines = 0;
  for (size_t at = r.err.find("fpu state at a flip"); at != std::string::npos; at = r.err.find("fpu state at a flip", at + 1))
    ++lines;
  EXPECT_EQ(lines, 5) << "flips 1, 2, 3, 500 and 1000";
}

}  // namespace
