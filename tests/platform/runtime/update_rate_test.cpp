// The update-rate control: the rate setting, plain ticks at 30, tick and interpolated updates at
// 60 with half a time step for the continuous tasks, the roster check, the on-delay and the
// hero-free test. The rate is decided once per process, so each configuration runs in a fresh
// process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Kernel/Kwln/kwln_globals.h"
#include "Script/scrScriptProcess.h"
#include "fresh_process.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"

namespace {

#define DT_CHECK(c)                                                  \
  do {                                                               \
    if (!(c)) {                                                      \
      fprintf(stderr, "check failed: %s (line %d)\n", #c, __LINE__); \
      _exit(1);                                                      \
    }                                                                \
  } while (0)

// Task records and work blocks made in guest memory.
constexpr GuestAddress kTaskArea = 0x1F00000;
GuestAddress sNext = kTaskArea;

GuestAddress make_block(uint32_t size) {
  const GuestAddress at = sNext;
  std::memset(qz_g2h(at), 0, size);
  sNext += (size + 15) & ~15u;
  return at;
}

void set32(GuestAddress a, uint32_t v) { qz_guest_write32(a, v); }

GuestAddress make_task(const char* name, GuestAddress work = 0, GuestAddress update = 0) {
  const GuestAddress t = make_block(104);
  std::strncpy(qz_guest_ptr<char>(t), name, 23);
  set32(t + 52, update);
  set32(t + 60, work);
  return t;
}

// Links the tasks into a list whose head word is given (0 ends the list).
void link_list(GuestAddress head_word, std::initializer_list<GuestAddress> tasks) {
  GuestAddress prev = 0;
  set32(head_word, 0);
  for (GuestAddress t : tasks) {
    set32(t + 64, 0);
    if (prev) set32(prev + 64, t);
    else set32(head_word, t);
    prev = t;
  }
}

// A field with the hero free: "field root", "field event" and "player pad proc" running.
struct Field {
  GuestAddress root, event, pad, event_work, pad_work;
};

Field make_free_field() {
  Field f;
  f.event_work = make_block(128);
  set32(f.event_work, 1);
  f.pad_work = make_block(128);
  set32(f.pad_work, 1);
  f.root = make_task("field root");
  f.event = make_task("field event", f.event_work);
  f.pad = make_task("player pad proc", f.pad_work);
  link_list(kwln::kRunningHead, {f.root, f.event, f.pad});
  link_list(kwln::kStartingHead, {});
  return f;
}

void start(const char* framerate) {
  DT_CHECK(qz_guest_init() == 0);
  if (framerate) setenv("QZPC_FRAMERATE", framerate, 1);
}

// What one host update looks like to the kernel and to two tasks.
struct Seen {
  int result, ticks, active, sub;
  float dt;
  int cont_runs;
  float cont_dt;
  int other_runs;
  float other_dt;
};

Seen update(const char* cont = "player pad proc", const char* other = "field event") {
  Seen s;
  s.result = qzdt_begin_update();
  s.ticks = qz_dt_ticks;
  s.active = qz_dt_active;
  s.sub = qzdt_sub_update();
  s.dt = qz_dt;
  s.cont_runs = qzdt_task_begin(cont);
  s.cont_dt = qz_dt;
  s.other_runs = qzdt_task_begin(other);
  s.other_dt = qz_dt;
  qzdt_work_note();
  return s;
}

bool is_plain_tick(const Seen& s, int result) {
  return s.result == result && s.ticks == 1 && s.active == 0 && s.sub == 0 && s.dt == 1.0f && s.cont_runs == 1 &&
         s.cont_dt == 1.0f && s.other_runs == 1 && s.other_dt == 1.0f;
}
bool is_raised_tick(const Seen& s) {
  return s.result == 1 && s.ticks == 1 && s.active == 1 && s.sub == 0 && s.dt == 0.5f && s.cont_runs == 1 &&
         s.cont_dt == 0.5f && s.other_runs == 1 && s.other_dt == 1.0f;
}
bool is_interpolated(const Seen& s) {
  return s.result == 0 && s.ticks == 0 && s.active == 1 && s.sub == 1 && s.dt == 0.5f && s.cont_runs == 1 &&
         s.cont_dt == 0.5f && s.other_runs == 0 && s.other_dt == 1.0f;
}

// ---- The rate ----

struct RateCase {
  const char* value;
  int rate;
  const char* line;  // expected on standard error, or null for none
};

void rate_child(const RateCase& c) {
  start(c.value);
  testing::internal::CaptureStderr();
  const int rate = qzdt_rate();
  DT_CHECK(qzdt_rate() == rate);  // decided once
  const std::string err = testing::internal::GetCapturedStderr();
  DT_CHECK(rate == c.rate);
  if (c.line) DT_CHECK(err.find(c.line) != std::string::npos);
  const bool limited = err.find("is limited to 60") != std::string::npos;
  DT_CHECK(limited == (c.line && std::strstr(c.line, "limited")));
  _exit(0);
}

TEST(UpdateRate, TheSettingChoosesThirtyOrSixty) {
  const RateCase cases[] = {
      {"30", 30, nullptr},
      {"45", 30, nullptr},
      {"59", 30, nullptr},
      {"junk", 30, nullptr},
      {"60", 60, "qzpc dt: EXPERIMENTAL 60 Hz update mode where the roster allows (QZPC_FRAMERATE), 30 Hz "
                 "elsewhere (docs/jq/FRAMERATE.md)\n"},
      {"120", 60, "qzpc dt: QZPC_FRAMERATE=120 is limited to 60\n"},
  };
  FreshProcess fresh;
  for (const RateCase& c : cases) EXPECT_EXIT(rate_child(c), ::testing::ExitedWithCode(0), "") << c.value;
}

// ---- Rate 30 ----

void thirty_child() {
  start("30");
  make_free_field();  // a field where 60 would raise the rate changes nothing here
  for (int i = 0; i < 4; ++i) DT_CHECK(is_plain_tick(update(), 30));
  DT_CHECK(qz_dt_nolag == 1);
  _exit(0);
}

TEST(UpdateRate, AtThirtyEveryUpdateIsAPlainTick) {
  FreshProcess fresh;
  EXPECT_EXIT(thirty_child(), ::testing::ExitedWithCode(0), "");
}

// ---- Rate 60 ----

void sixty_child() {
  start("60");
  const Field f = make_free_field();
  for (int pair = 0; pair < 3; ++pair) {
    DT_CHECK(is_raised_tick(update()));
    DT_CHECK(is_interpolated(update()));
  }
  // A task that is on neither list (a menu) turns the raised rate off at the next tick.
  const GuestAddress menu = make_task("camp menu");
  link_list(kwln::kStartingHead, {menu});
  DT_CHECK(is_plain_tick(update(), 1));
  DT_CHECK(is_plain_tick(update(), 1));
  // Without it the next tick raises the rate again (an on-delay of 1).
  link_list(kwln::kStartingHead, {});
  DT_CHECK(is_raised_tick(update()));
  DT_CHECK(is_interpolated(update()));
  // Collision movers and the other continuous tasks run on both updates.
  DT_CHECK(is_raised_tick(update("collis mover")));
  DT_CHECK(is_interpolated(update("<<< show raster >>>")));
  // No field: plain ticks.
  link_list(kwln::kRunningHead, {f.event, f.pad});
  DT_CHECK(is_plain_tick(update(), 1));
  _exit(0);
}

TEST(UpdateRate, AtSixtyTicksAlternateWithInterpolatedUpdates) {
  FreshProcess fresh;
  EXPECT_EXIT(sixty_child(), ::testing::ExitedWithCode(0), "");
}

void on_delay_child() {
  setenv("QZPC_DT_ON_DELAY", "3", 1);
  start("60");
  const Field f = make_free_field();
  DT_CHECK(is_plain_tick(update(), 1));
  DT_CHECK(is_plain_tick(update(), 1));
  DT_CHECK(is_raised_tick(update()));
  DT_CHECK(is_interpolated(update()));
  DT_CHECK(is_raised_tick(update()));
  DT_CHECK(is_interpolated(update()));
  // An event takes the hero: off at once, and the delay counts again from there.
  set32(f.event_work + 4, 1);
  DT_CHECK(is_plain_tick(update(), 1));
  set32(f.event_work + 4, 0);
  DT_CHECK(is_plain_tick(update(), 1));
  DT_CHECK(is_plain_tick(update(), 1));
  DT_CHECK(is_raised_tick(update()));
  _exit(0);
}

TEST(UpdateRate, TheOnDelayCountsTicksInTheAllowedMode) {
  FreshProcess fresh;
  EXPECT_EXIT(on_delay_child(), ::testing::ExitedWithCode(0), "");
}

void script_and_lists_child() {
  setenv("QZPC_DT_OK", "camp menu;shop", 1);
  setenv("QZPC_DT_CONT", "my mover;my", 1);
  start("60");
  const Field f = make_free_field();
  const GuestAddress script = qz_fn_h2g(reinterpret_cast<const void*>(&scrScriptProcess));
  DT_CHECK(script != 0);
  const GuestAddress scripted = make_task("any name at all", 0, script);
  const GuestAddress listed = make_task("camp menu");
  const GuestAddress mover = make_task("my mover");
  link_list(kwln::kRunningHead, {f.root, f.event, f.pad, scripted, listed, mover});
  DT_CHECK(is_raised_tick(update("my mover")));
  DT_CHECK(is_interpolated(update("my mover")));
  // "my" names a task "my" only; "my move" is on neither list.
  Seen s = update("my move");
  DT_CHECK(s.result == 1 && s.cont_runs == 1 && s.cont_dt == 1.0f);
  s = update("my move");
  DT_CHECK(s.result == 0 && s.cont_runs == 0);
  // The same name with another update function blocks.
  set32(scripted + 52, script + 4);
  DT_CHECK(is_plain_tick(update(), 1));
  _exit(0);
}

TEST(UpdateRate, ScriptTasksAndTheEnvironmentListsKeepTheRateRaised) {
  FreshProcess fresh;
  EXPECT_EXIT(script_and_lists_child(), ::testing::ExitedWithCode(0), "");
}

void log_child() {
  setenv("QZPC_DT_LOG", "1", 1);
  start("60");
  make_free_field();
  link_list(kwln::kStartingHead, {make_task("camp menu")});
  update();
  link_list(kwln::kStartingHead, {});
  update();
  update();
  link_list(kwln::kStartingHead, {make_task("camp menu")});
  update();
  _exit(0);
}

TEST(UpdateRate, TheLogNamesBlockersAndModeChanges) {
  FreshProcess fresh;
  EXPECT_EXIT(log_child(), ::testing::ExitedWithCode(0),
              "task \"camp menu\" priority 0 update 00000000 not on the roster \\(flip 0\\)\n"
              "qzpc dt: BLOCKS a free roam: task \"camp menu\" \\(flip 0\\)\n"
              "qzpc dt: at flip 0 the mode is off: a task is not on the roster\n"
              "qzpc dt: at flip 0 the mode is allowed\n"
              "qzpc dt: on at flip 0 .*"
              "qzpc dt: at flip 0 the mode is off: a task is not on the roster\n"
              "qzpc dt: off at flip 0 after 1 pairs");
}

// ---- Hero free ----

TEST(HeroFree, ReadsTheFieldEventAndPadTaskWords) {
  ASSERT_EQ(qz_guest_init(), 0);
  struct Case {
    const char* what;
    GuestAddress offset;  // in the event's work (E) or the pad task's work (W)
    bool in_pad;
    uint32_t value;
    bool rotating;  // the pad task's rotation task reports 1 at +64
    int free;
  };
  const Case cases[] = {
      {"all clear", 0, false, 1, false, 1},
      {"no event state", 0, false, 0, false, 0},
      {"event word +4", 4, false, 1, false, 0},
      {"event word +8", 8, false, 2, false, 0},
      {"+96 is 1 while the pad chain holds", 96, false, 1, false, 0},
      {"+96 is 1 while the rotation turns", 96, false, 1, true, 1},
      {"+96 is 2", 96, false, 2, true, 0},
      {"event word +100", 100, false, 1, false, 0},
      {"pad state not 1", 0, true, 2, false, 0},
      {"pad word +92", 92, true, 1, false, 0},
      {"pad word +96", 96, true, 1, false, 0},
      {"pad word +92 other than 1", 92, true, 2, false, 1},
  };
  for (const Case& c : cases) {
    sNext = kTaskArea;
    const Field f = make_free_field();
    if (c.rotating) {
      const GuestAddress rw = make_block(128);
      set32(rw + 64, 1);
      set32(f.pad_work + 80, make_task("rotate pc", rw));
    }
    set32((c.in_pad ? f.pad_work : f.event_work) + c.offset, c.value);
    EXPECT_EQ(heroFree(f.event, f.pad), c.free) << c.what;
  }
  sNext = kTaskArea;
  const Field f = make_free_field();
  EXPECT_EQ(heroFree(0, f.pad), 0);
  EXPECT_EQ(heroFree(f.event, 0), 0);
  set32(f.pad + 60, 0);
  EXPECT_EQ(heroFree(f.event, f.pad), 0) << "pad task without work";
  set32(f.pad + 60, f.pad_work);
  set32(f.event + 60, 0);
  EXPECT_EQ(heroFree(f.event, f.pad), 0) << "event without work";
}

}  // namespace
