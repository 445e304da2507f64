// Kernel time, VBLANK, alarms, the device poll, the frame boundary and the clock modes.
#include <gtest/gtest.h>

#include <string>

#include "kernel_test_helpers.h"
#include "platform/os/clock.h"
#include "platform/runtime/trap.h"
#include "platform/settings/settings.h"
#include "temp_dir.h"

namespace {

constexpr uint64_t P = kKtVblankPeriodNs;

int g_period_hooks = 0;
void count_period() { ++g_period_hooks; }

std::string g_time_log;

// ---- Virtual clock ----

void virtual_frames_scenario() {
  qzpc_vblank_period_hook = count_period;
  std::string err = stderr_of([] {
    const uint64_t next0 = (func_00503050(), kt_vsync_next_ns);
    const uint64_t t0 = kt_virtual_ns;
    constexpr int kFrames = 6000;  // 100 s of console time
    for (int i = 0; i < kFrames; ++i) qzpc_wait_frame_boundary();
    KT_CHECK_EQ(kt_vsync_next_ns - next0, kFrames * P);
    // Each wait ends on the VBLANK grid; the reads since the last one add at most 1 us.
    const uint64_t elapsed = kt_virtual_ns - t0;
    CHILD_CHECK(elapsed >= kFrames * P);
    CHILD_CHECK(elapsed <= kFrames * P + 1000);
    KT_CHECK_EQ(g_period_hooks, kFrames);
    KT_CHECK_EQ(kt_carry(), 0);
    KT_CHECK_EQ(kt_idle_ns, 0u);
  });
  KT_CHECK_STR(err, "");  // with the virtual clock there is no pacing line
}

TEST(KernelTime, VirtualClockRunsFramesOnePeriodApartWithoutHostTime) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", "carry"));
  KT_IN_FRESH_PROCESS(virtual_frames_scenario());
}

void reads_scenario() {
  func_00503050();
  while (kt_virtual_polls != 0) kt_now_ns_at("test");
  const uint64_t t0 = kt_virtual_ns;
  for (int i = 1; i < 4096; ++i) KT_CHECK_EQ(kt_now_ns_at("test"), t0);
  KT_CHECK_EQ(kt_now_ns_at("test"), t0 + 1000);
  qzpc_poll_devices();  // a device poll is 1 us, plus the read of its timer service
  KT_CHECK_EQ(kt_virtual_ns, t0 + 2000);
}

TEST(KernelTime, VirtualTimeMovesOneMicrosecondPer4096ReadsAndPerDevicePoll) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(reads_scenario());
}

uint64_t g_fired_at = 0;
uint32_t wake_boot(uint32_t, void*) {
  g_fired_at = kt_time_peek();
  func_005030a0(1);
  return 0;
}

void idle_jump_scenario() {
  qzpc_vblank_period_hook = count_period;
  func_00503050();
  const uint64_t start = kt_virtual_ns;
  const uint64_t due = kt_vsync_next_ns + 4 * P + 1000;  // past five VBLANKs, none of them enabled
  CHILD_CHECK(kt_set_alarm_at(due, wake_boot, nullptr) > 0);
  // The host's sleeps are traced (QZPC_PROFILE_SPANS): none may come while the idle jumps.
  const std::string spans = stderr_of([] { KT_CHECK_EQ(func_00503080(), 0); });
  CHILD_CHECK(g_fired_at >= due && g_fired_at <= due + 1000);
  KT_CHECK_EQ(g_period_hooks, 5);  // one service, once per period that passed
  CHILD_CHECK(kt_vsync_next_ns > g_fired_at && kt_vsync_next_ns <= g_fired_at + P);
  CHILD_CHECK(kt_virtual_ns - start > 5 * P);
  // 83 ms of console time passed; the host did not wait for them (no host sleep at all: a bound
  // on the host's time would fail whenever a loaded machine holds the process up).
  CHILD_CHECK(spans.find("sleep.timer") == std::string::npos);
  // The trace is on: a host sleep here shows.
  CHILD_CHECK(stderr_of([] { qz_os_sleep_ns(1000); }).find("sleep.timer") != std::string::npos);
}

TEST(KernelTime, VirtualIdleJumpsToTheEarliestDeadline) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr, {{"QZPC_PROFILE_SPANS", "1"}, {"QZPC_PROFILE_SPANS_SLOW_US", "0"}}));
  KT_IN_FRESH_PROCESS(idle_jump_scenario());
}

int g_vblanks = 0;
int32_t count_vblank(int32_t) {
  ++g_vblanks;
  return 0;
}

void long_frame_scenario() {
  func_00502e40(kIntcVblankStart, count_vblank, 0);
  func_00502ea0(kIntcVblankStart);
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(g_vblanks, 1);
  const uint64_t frame_start = kt_vsync_next_ns - P;  // the VBLANK that ended the wait
  kt_virtual_ns += 3 * P / 2;  // work of one and a half periods, with no kernel call in it
  KT_CHECK_EQ(g_vblanks, 1);
  // The boundary's kernel entry raises the overdue VBLANK, then the wait ends at the next one.
  qzpc_wait_frame_boundary();
  KT_CHECK_EQ(g_vblanks, 3);
  KT_CHECK_EQ(kt_vsync_next_ns - P - frame_start, 2 * P);
}

TEST(KernelTime, AFrameLongerThanOnePeriodOccupiesTwo) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(long_frame_scenario());
}

// ---- Alarms ----

int32_t log_vblank(int32_t) {
  g_time_log += "vblank ";
  return 0;
}
uint32_t next_frame_alarm(uint32_t, void*) {
  KtThreadStatus s{};
  func_00503070(1, &s);
  g_time_log += "alarm(boot " + std::to_string(s.status) + ") ";
  return 0;
}

void next_frame_alarm_scenario() {
  KT_CHECK_EQ(func_00502e40(kIntcVblankStart, log_vblank, 0), kIntcVblankStart);
  KT_CHECK_EQ(func_00502ea0(kIntcVblankStart), 0);
  const int id = qzpc_set_next_frame_alarm(next_frame_alarm, nullptr);
  CHILD_CHECK(id > 0);
  qzpc_wait_frame_boundary();
  KT_CHECK_STR(g_time_log, "vblank alarm(boot 2) ");  // after the handlers, with the waiter READY
  KT_CHECK_EQ(qzpc_cancel_alarm(id), -1);         // a result of 0 disarmed it
}

TEST(KernelAlarms, ANextFrameAlarmFiresAfterTheVblankHandlersAndTheFrameWaiter) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(next_frame_alarm_scenario());
}

uint64_t g_service_at = 0;
int g_calls = 0;
uint32_t again_in_1ms(uint32_t, void*) {
  g_service_at = kt_time_peek();
  ++g_calls;
  return 1000;
}
uint64_t g_rearm_due = 0;
int g_rearm_id = 0;
uint32_t cancel_and_rearm(uint32_t id, void* rearm) {
  ++g_calls;
  KT_CHECK_EQ(qzpc_cancel_alarm(static_cast<int>(id)), 0);
  if (rearm) g_rearm_id = kt_set_alarm_at(g_rearm_due, again_in_1ms, nullptr);
  return 1000;  // ignored: the alarm was cancelled
}

void rearm_scenario() {
  func_00503050();
  // Re-armed from the service that ran it, not from its due time.
  const uint64_t due = kt_virtual_ns + 10000;
  const int id = kt_set_alarm_at(due, again_in_1ms, nullptr);
  KT_CHECK_EQ(id, 1);
  for (int i = 0; i < 500; ++i) kt_virtual_ns += 1000;  // the host is 490 us late
  func_005030b0(1);  // a kernel entry services the timers
  KT_CHECK_EQ(g_calls, 1);
  CHILD_CHECK(g_service_at >= due + 490000);
  KT_CHECK_EQ(kt_alarms[id].due, g_service_at + 1000000);
  KT_CHECK_EQ(qzpc_cancel_alarm(id), 0);

  // Cancelled inside its callback: the result is ignored, also when the id is armed again there.
  struct Case {
    void* rearm;
  };
  for (const Case c : {Case{nullptr}, Case{&g_calls}}) {
    g_calls = 0;
    g_rearm_due = kt_virtual_ns + 777000;
    const int cid = kt_set_alarm_at(0, cancel_and_rearm, c.rearm);
    func_005030b0(1);
    KT_CHECK_EQ(g_calls, 1);
    if (c.rearm) {
      KT_CHECK_EQ(g_rearm_id, cid);
      KT_CHECK_EQ(kt_alarms[cid].due, g_rearm_due);
      KT_CHECK_EQ(qzpc_cancel_alarm(cid), 0);
    } else {
      KT_CHECK_EQ(qzpc_cancel_alarm(cid), -1);
    }
  }

  KT_CHECK_EQ(kt_set_alarm_at(0, nullptr, nullptr), -1);
  for (int want = 1; want <= kKtMaxAlarms; ++want) KT_CHECK_EQ(kt_set_alarm_at(~0ull, again_in_1ms, nullptr), want);
  KT_CHECK_EQ(kt_set_alarm_at(~0ull, again_in_1ms, nullptr), -1);
  KT_CHECK_EQ(qzpc_set_next_frame_alarm(again_in_1ms, nullptr), -1);
  KT_CHECK_EQ(qzpc_cancel_alarm(0), -1);
  KT_CHECK_EQ(qzpc_cancel_alarm(kKtMaxAlarms + 1), -1);
  KT_CHECK_EQ(qzpc_cancel_alarm(7), 0);
  KT_CHECK_EQ(kt_set_alarm_at(~0ull, again_in_1ms, nullptr), 7);  // the free id again
}

TEST(KernelAlarms, ReArmingCountsFromTheServiceAndACancelInsideTheCallbackWins) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_IN_FRESH_PROCESS(rearm_scenario());
}

// ---- Host clock ----

void stall_scenario() {
  func_00503050();
  qzpc_vblank_period_hook = count_period;
  func_00502e40(kIntcVblankStart, count_vblank, 0);
  func_00502ea0(kIntcVblankStart);
  KT_CHECK_EQ(kt_carry(), 0);
  KT_CHECK_EQ(g_vblanks, 0);
  qz_os_sleep_ns(5 * P + 2000000);  // the host stalls for five periods
  const uint64_t before = qz_os_now_ns();
  qzpc_poll_devices();
  const uint64_t after = qz_os_now_ns();
  KT_CHECK_EQ(g_vblanks, 1);
  KT_CHECK_EQ(g_period_hooks, 0);  // only the virtual clock calls it
  CHILD_CHECK(kt_vsync_next_ns >= before + P && kt_vsync_next_ns <= after + P);
}

TEST(KernelTime, AfterALegacyStallOfFivePeriodsOneVblankIsRaised) {
  kt_test::ScopedEnv env(kt_test::clock_env("0", "legacy"));
  KT_IN_FRESH_PROCESS(stall_scenario());
}

void paced_frames_scenario() {
  func_00503050();
  qzpc_wait_frame_boundary();
  const uint64_t t0 = qz_os_now_ns();
  for (int i = 0; i < 30; ++i) qzpc_wait_frame_boundary();
  const uint64_t spent = qz_os_now_ns() - t0;
  CHILD_CHECK(spent > 400000000ull);
  CHILD_CHECK(spent < 2000000000ull);
}

// The one test that measures host time: 30 frames at 60 a second, with a wide margin.
TEST(KernelTime, TheHostClockPacesFramesTo60ASecond) {
  for (const char* pacing : {"legacy", "carry"}) {
    SCOPED_TRACE(pacing);
    kt_test::ScopedEnv env(kt_test::clock_env("0", pacing));
    KT_IN_FRESH_PROCESS(paced_frames_scenario());
  }
}

TEST(KernelTime, SpinTailParsing) {
  struct Case {
    const char* text;
    uint64_t us;
  };
  const Case cases[] = {{"2000", 2000}, {"2001", 50}, {"9999", 50}, {"x100", 50}, {"100x", 100},
                        {"0", 0},       {"", 50},     {nullptr, 50}, {"00020", 20}, {"20000000000000000000", 50}};
  for (const Case& c : cases) EXPECT_EQ(kt_spin_tail_parse(c.text), c.us) << (c.text ? c.text : "(unset)");
}

void pacing_line_scenario() {
  func_00503050();
  qzpc_poll_devices();
  qzpc_wait_frame_boundary();
}

TEST(KernelTime, TheClockModeIsDecidedOnceWithOneLine) {
  struct Case {
    const char* pacing;
    const char* line;
  };
  const Case cases[] = {
      {"carry", "^qzpc: frame pacing carry \\(QZPC_PACING=carry, player run 0, SDL_AUDIODRIVER=dummy\\)\n$"},
      {"1", "^qzpc: frame pacing carry \\(QZPC_PACING=1, player run 0, SDL_AUDIODRIVER=dummy\\)\n$"},
      {"legacy", "^qzpc: frame pacing legacy \\(QZPC_PACING=legacy, player run 0, SDL_AUDIODRIVER=dummy\\)\n$"},
      {"yes", "^qzpc: frame pacing legacy \\(QZPC_PACING=yes, player run 0, SDL_AUDIODRIVER=dummy\\)\n$"},
      {nullptr, "^qzpc: frame pacing legacy \\(QZPC_PACING=unset, player run 0, SDL_AUDIODRIVER=dummy\\)\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pacing ? c.pacing : "unset");
    kt_test::ScopedEnv env(kt_test::clock_env("0", c.pacing, {{"SDL_AUDIODRIVER", "dummy"}}));
    KT_IN_FRESH_PROCESS_MATCHING(pacing_line_scenario(), c.line);
  }
}

void player_run_scenario() {
  func_00503050();
  KT_CHECK_EQ(kt_carry(), qzcfg_player_run());
}

TEST(KernelTime, CarriedPacingIsTheDefaultOnAPlayerRun) {
  // Whether this environment is a player run depends on variables a test runner may set; the
  // mode follows the rule either way.
  kt_test::ScopedEnv env(kt_test::clock_env(nullptr, "", {{"SDL_AUDIODRIVER", nullptr}}));
  KT_IN_FRESH_PROCESS_MATCHING(player_run_scenario(),
                               "^qzpc: frame pacing (carry \\(QZPC_PACING=, player run 1|legacy \\(QZPC_PACING=, "
                               "player run 0), SDL_AUDIODRIVER=unset\\)\n$");
}

// ---- The renderer's frame boundary and its diagnostics ----

uint32_t g_last_hook_frame = 0;
bool g_hook_in_order = true;
void frame_hook(uint32_t flips) {
  g_hook_in_order = g_hook_in_order && flips == g_last_hook_frame + 1;
  g_last_hook_frame = flips;
}

void vsync_diagnostics_scenario() {
  qzpc_trap_configure();  // the update-rate control is not there yet: its traps log and go on
  TempDir dir;
  const std::string trace = dir / "flip.csv";
  setenv("QZPC_FLIP_TRACE", trace.c_str(), 1);
  qzpc_frame_hook = frame_hook;
  const std::string err = stderr_of([] {
    for (int i = 0; i < 2000; ++i) qzpc_vsync_wait();
  });
  KT_CHECK_EQ(qzpc_flip_count(), 2000);
  KT_CHECK_EQ(g_last_hook_frame, 2000);
  CHILD_CHECK(g_hook_in_order);
  CHILD_CHECK(err.find("qzpc turbo: flip 1000,") == std::string::npos);  // from the second count on
  CHILD_CHECK(err.find("qzpc turbo: flip 2000, ") != std::string::npos);
  CHILD_CHECK(err.find(" flips/s over the last 1000\n") != std::string::npos);
  CHILD_CHECK(err.find("qzpc frame_cpu: first 1 last 1000 frames 1000 cpu_ns ") != std::string::npos);
  CHILD_CHECK(err.find("qzpc frame_cpu: first 1001 last 2000 frames 1000 cpu_ns ") != std::string::npos);
  CHILD_CHECK(err.find(" virtual 1\n") != std::string::npos);

  // Flushed at least every 32 frames: 1,984 lines or more so far, numbered from 1, with no idle
  // host time and no thread cycle counts on this host.
  const std::string csv = read_file(trace);
  KT_CHECK_STR(csv.substr(0, csv.find('\n') + 1), "flip,now_ns,wall_ns,cpu_ns,idle_ns,cyc,tsc\n");
  size_t lines = 0;
  for (size_t pos = csv.find('\n') + 1, end; (end = csv.find('\n', pos)) != std::string::npos; pos = end + 1) {
    ++lines;
    const std::string line = csv.substr(pos, end - pos);
    KT_CHECK_EQ(std::stoul(line), lines);
    CHILD_CHECK(line.ends_with(",0,18446744073709551615,18446744073709551615"));
  }
  CHILD_CHECK(lines >= 1984 && lines <= 2000);
}

TEST(KernelTime, TheFrameBoundaryCountsFramesAndRunsItsDiagnostics) {
  kt_test::ScopedEnv env(kt_test::clock_env(
      "1", nullptr, {{"QZPC_TRAP_CONTINUE", "1"}, {"QZPC_FRAME_CPU_LOG", "1"}, {"QZPC_FLIP_TRACE", nullptr}}));
  KT_IN_FRESH_PROCESS(vsync_diagnostics_scenario());
}

// ---- Fatal ----

void nothing_can_wake_scenario() { func_00503080(); }

TEST(KernelTime, BlockingWithNothingThatCouldWakeAThreadIsFatal) {
  kt_test::ScopedEnv env(kt_test::clock_env("1", nullptr));
  KT_EXPECT_FRESH_EXIT(
      nothing_can_wake_scenario(), 3,
      "^qzpc kernel: blocked with no runnable thread and no pending alarm or VBLANK handler \\(thread 1\\)\n$");
}

}  // namespace
