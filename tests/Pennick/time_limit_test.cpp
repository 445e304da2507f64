// The countdown time limit: the clock task run by the kernel's task pass over a real sprite set
// loaded through a file-service stand-in (untextured frames whose red channel names the frame),
// its draws recorded from the engine's 2D primitive word, the game frame counter stepped by the
// test, the marker table planted with our own values, and the script commands called through
// their slots of the script command table.
#include "Pennick/w_time_limit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "../Kernel/engine_2d_recorder.h"
#include "Harlow/Field/q_cmd.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Presentation/spr_set.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg_test_arena.h"
#include "spr_builder.h"

namespace {

constexpr GuestAddress kFns = 0x1F03000;
constexpr GuestAddress kScript = 0x1F70000;
constexpr float kNearScreenZ = 500.0f;
constexpr int32_t kPanelW = 136, kPanelH = 60;

// ---- The sprite file behind a file-service stand-in ----
std::vector<std::string> gRequested;
bool gLoaded = false;
GuestAddress gRequest = 0;
HCdvdRequest* fs_request(const char* path, int32_t archive) {
  gRequested.push_back(std::string(path) + "|" + std::to_string(archive));
  return qz_guest_ptr<HCdvdRequest>(gRequest);
}
int32_t fs_loaded(HCdvdRequest*) { return gLoaded ? 1 : 0; }
int32_t fs_destroy(HCdvdRequest*) { return 1; }
GuestAddress no_raster(GuestAddress, uint32_t) { return 0; }
int no_raster_destroy(void*) { return 1; }
int gs_state(int32_t, uint32_t) { return 1; }
int zero() { return 0; }
const SprServices kSprStandIns = {fs_request, fs_loaded, fs_destroy, no_raster, no_raster_destroy, gs_state, zero, zero};

// 21 untextured opaque frames; frame k is 20 + k wide and 30 high with red k, the panel 136 x 60.
std::string clock_sprites() {
  std::vector<SprFrame> frames;
  for (int32_t k = 0; k <= kTimeLimitFrameColon; ++k) {
    SprFrame f = k == 0 ? spr_frame(0, 0, kPanelW, kPanelH) : spr_frame(0, 0, 20 + k, 30);
    f.colourTopLeft = f.colourTopRight = f.colourBottomLeft = f.colourBottomRight = uint32_t(k) << 24 | 0xFF;
    f.flags = kSprUntextured;
    frames.push_back(f);
  }
  return spr_file({}, frames);
}

// One recorded sprite.
struct Sprite {
  int32_t frame;
  float x, y, depth, width, height;
  int32_t fade;
};
Sprite sprite_of(const engine2d_test::Prim& p) {
  return {int32_t(p.v[0].r), p.v[0].x, p.v[0].y, kNearScreenZ - p.v[0].z, p.v[1].x - p.v[0].x, p.v[2].y - p.v[0].y,
          255 - int32_t(p.v[0].a)};
}

class TimeLimit : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    engine2d_test::install(kFns);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
    sprResetLists();
    sprUseServices(&kSprStandIns);
    gRequested.clear();
    gLoaded = false;
    const std::string bytes = clock_sprites();
    const GuestAddress data = zeroed(uint32_t(bytes.size()));
    std::memcpy(qz_g2h(data), bytes.data(), bytes.size());
    gRequest = zeroed(sizeof(HCdvdRequest));
    qz_guest_ptr<HCdvdRequest>(gRequest)->data = data;
    qz_guest_ptr<HCdvdRequest>(gRequest)->size = uint32_t(bytes.size());
    // Our markers: entry i shows frame i + 1 at (200 + 10 i, 100 + i); entry 2's high byte is noise.
    for (int i = 0; i < kTimeLimitMarkerCount; ++i) {
      int16_t* m = qz_guest_ptr<int16_t>(kTimeLimitMarkers) + 3 * i;
      m[0] = int16_t(i + 1), m[1] = int16_t(200 + 10 * i), m[2] = int16_t(100 + i);
    }
    qz_guest_ptr<int16_t>(kTimeLimitMarkers)[6] = 0x0103;
    qz_guest_write32(kTimeLimitTaskWord, 0);
    qz_guest_write32(kwln::kFrameCounter, 1000);
  }
  void TearDown() override {
    qz_guest_write32(kTimeLimitTaskWord, 0);
    qz_guest_write32(kScrCurrentScript, 0);
    sprUseServices(nullptr);
    sprResetLists();
    engine2d_test::uninstall();
    FieldUnits::TearDown();
  }

  static KwlnTask* create(int32_t seconds) {
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateTimeLimitDrawTask(nullptr, seconds); });
    return t;
  }
  static TimeLimitWork* work(KwlnTask* t) { return static_cast<TimeLimitWork*>(kwlnTaskGetWorkData(t)); }
  static uint32_t counter() { return qz_guest_read32(kwln::kFrameCounter); }
  // One game frame: the task pass, the sprite sets' loads serviced, the counter one step on.
  std::vector<Sprite> frame() {
    drawn.clear();
    pass();
    run([] { func_001120c0(); });
    qz_guest_write32(kwln::kFrameCounter, counter() + 1);
    std::vector<Sprite> out;
    for (const engine2d_test::Prim& p : drawn.prims) out.push_back(sprite_of(p));
    return out;
  }
  // Frames until the clock reaches the state (at most 40); the frames taken.
  int until(KwlnTask* t, uint8_t state) {
    int n = 0;
    while (work(t)->state != state && n < 40) frame(), ++n;
    EXPECT_EQ(work(t)->state, state);
    return n;
  }
  // A clock of the seconds past its grow-in, still frozen, on the last frame of the grow-in.
  KwlnTask* running(int32_t seconds) {
    KwlnTask* t = create(seconds);
    gLoaded = true;
    W_StParts_RequestTimeLimitStart();
    until(t, kTimeLimitRunning);
    return t;
  }
  // The drawn marker (the sprite at depth 3) of a running clock's frame.
  static Sprite marker(const std::vector<Sprite>& s) {
    for (const Sprite& x : s)
      if (x.depth == 3.0f) return x;
    ADD_FAILURE() << "no marker drawn";
    return {};
  }
  // The digits the frame draws, as "mm:ss".
  static std::string shown(const std::vector<Sprite>& s) {
    std::string out;
    for (const Sprite& x : s)
      if (x.depth == 4.0f) out += x.frame == kTimeLimitFrameColon ? ':' : char('0' + x.frame - kTimeLimitFrameDigit0);
    return out.size() == 5 ? out.substr(1, 2) + ":" + out.substr(3) : out;  // drawn colon first
  }

  // Script command n with the parameters; its result register afterwards.
  struct Result {
    int32_t done, type, value;
  };
  static Result command(uint32_t n, std::vector<int32_t> params) {
    std::memset(qz_g2h(kScript), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kScript);
    auto* r = qz_guest_ptr<ScrProcessRecord>(kScript);
    r->types[kScrReturnRegister] = 0xEE;
    r->depth = int32_t(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      r->types[params.size() - 1 - i] = kScrTypeInt;
      r->values[params.size() - 1 - i] = params[i];
    }
    int32_t done = 0;
    run([&] { done = qz_fn_call_target<int32_t()>(qz_guest_read32(fld_cmd_slot(n)), qz_fn_sig_parse("i"))(); });
    return {done, r->types[kScrReturnRegister], r->values[kScrReturnRegister]};
  }
  static void bind_commands() {
    for (uint32_t n = 418; n <= 423; ++n) qz_guest_write32(fld_cmd_slot(n), 0x1E00000 + 16 * n);
    qzpc_apply_patches();
  }

  engine2d_test::Recorder& drawn = engine2d_test::recorder();
};

TEST_F(TimeLimit, CreatedFrozenAndUnloadedWithItsSecondsAsDigits) {
  struct Case {
    int32_t seconds, kept;
    uint8_t digits[4];
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0, 0}},    {90, 90, {0, 1, 3, 0}},     {61, 61, {0, 1, 0, 1}},
      {5999, 5999, {9, 9, 5, 9}}, {6000, 6000, {9, 9, 5, 9}},  // beyond two minute digits: 99:59
      {-5, 0, {0, 0, 0, 0}},   // a negative time starts at zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    KwlnTask* t = create(c.seconds);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "w_TimeLimit draw");
    EXPECT_EQ(t->priority, 4207u);
    EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), qz_h2g(t));
    const TimeLimitWork* w = work(t);
    EXPECT_EQ(w->state, kTimeLimitCreate);
    EXPECT_EQ(w->startRequest, 0);
    EXPECT_EQ(w->frozen, 1);
    EXPECT_EQ(w->paused, 0);
    EXPECT_EQ(w->scale, 0.0f);
    EXPECT_EQ(w->seconds, c.kept);
    EXPECT_EQ(std::memcmp(w->digits, c.digits, 4), 0);
    EXPECT_EQ(W_TimeLimit_GetSeconds(), c.kept);
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
    for (int i = 0; i < 4; ++i) pass();
    EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), 0u);
  }
}

TEST_F(TimeLimit, NoRecordNoTaskAndTheHandleWordUnchanged) {
  KwlnTask* first = create(30);
  sgtest::arena().fail_above = sizeof(TimeLimitWork) - 1;
  EXPECT_EQ(create(60), nullptr);
  sgtest::arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), qz_h2g(first));
  EXPECT_EQ(W_TimeLimit_GetSeconds(), 30);
}

TEST_F(TimeLimit, WithoutAClockEveryOperationDoesNothing) {
  EXPECT_EQ(W_TimeLimit_GetSeconds(), -1);
  EXPECT_EQ(FUN_0045a3b0(), 0);
  run([] {
    W_StParts_RequestTimeLimitStart();
    W_TimeLimit_SetFrozen(0);
    W_TimeLimit_SetPaused(1);
    W_TimeLimit_Stop();
    W_TimeLimit_DrawClock();
    W_TimeLimit_UpdateCountdown();
  });
  EXPECT_TRUE(drawn.prims.empty());
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), 0u);
}

TEST_F(TimeLimit, LoadsItsSpritesThenWaitsForTheStartRequest) {
  KwlnTask* t = create(90);
  // A start asked for before the sprites are in is kept.
  W_StParts_RequestTimeLimitStart();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(work(t)->state, kTimeLimitLoading);
    EXPECT_EQ(FUN_0045a3b0(), 0);
  }
  EXPECT_EQ(gRequested, (std::vector<std::string>{"smap/i_timelimit01.spr|0"}));
  ASSERT_NE(work(t)->spriteSet, 0u);
  gLoaded = true;
  until(t, kTimeLimitReady);
  EXPECT_EQ(FUN_0045a3b0(), 1);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(work(t)->state, kTimeLimitGrowIn);
  EXPECT_EQ(work(t)->easeCounter, 0);

  // Without a start request a ready clock waits.
  KwlnTask* idle = create(10);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(work(idle)->state, kTimeLimitReady);
}

TEST_F(TimeLimit, GrowsInOverElevenFramesAboutThePanelCentre) {
  KwlnTask* t = create(90);
  gLoaded = true;
  W_StParts_RequestTimeLimitStart();
  until(t, kTimeLimitGrowIn);
  for (int n = 0; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const std::vector<Sprite> s = frame();
    const float want = n == 10 ? 1.0f : float(0.1 + 0.9 * std::sin(n * M_PI / 20));
    EXPECT_NEAR(work(t)->scale, want, 1e-6);
    EXPECT_EQ(work(t)->state, n == 10 ? kTimeLimitRunning : kTimeLimitGrowIn);
    ASSERT_EQ(s.size(), 6u);  // panel, colon, four digits; no marker while growing
    EXPECT_EQ(s[0].frame, 0);
    EXPECT_EQ(s[0].depth, 5.0f);
    EXPECT_NEAR(s[0].width, kPanelW * want, 2.0f);  // the scale word and the size both truncate
    EXPECT_NEAR(s[0].x + s[0].width / 2, 16 + kPanelW / 2, 1.0f);
    EXPECT_NEAR(s[0].y + s[0].height / 2, 140 + kPanelH / 2, 1.0f);
    EXPECT_EQ(shown(s), "01:30");
  }
  // Full size on the last frame: the panel's corner at (16, 140), the digits 20 below it.
  const std::vector<Sprite> s = frame();
  struct Want {
    int32_t frame;
    float x, y, depth;
  };
  const Want want[] = {{0, 16, 140, 5}, {20, 83, 160, 4}, {10, 24, 160, 4}, {11, 54, 160, 4},
                       {13, 92, 160, 4}, {10, 122, 160, 4}, {1, 200, 100, 3}};
  ASSERT_EQ(s.size(), 7u);
  for (size_t i = 0; i < s.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s[i].frame, want[i].frame);
    EXPECT_EQ(s[i].x, want[i].x);
    EXPECT_EQ(s[i].y, want[i].y);
    EXPECT_EQ(s[i].depth, want[i].depth);
    EXPECT_EQ(s[i].fade, i == 6 ? s[i].fade : 0);
  }
  EXPECT_EQ(s[0].width, float(kPanelW));
}

TEST_F(TimeLimit, CountsWholeSecondsOfThirtyFramesOnlyWhileUnfrozen) {
  KwlnTask* t = running(90);
  // Frozen after the grow-in, the clock keeps its first value.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(shown(frame()), "01:30");
  run([] { W_TimeLimit_SetFrozen(0); });
  // The marker fades in and out over the second: invisible, full at 15 frames, nearly gone at 29.
  std::vector<int32_t> fades;
  for (int i = 0; i < 30; ++i) {
    const std::vector<Sprite> s = frame();
    EXPECT_EQ(shown(s), "01:30") << i;
    EXPECT_EQ(marker(s).frame, 1);
    fades.push_back(marker(s).fade);
  }
  EXPECT_EQ(fades[0], 255);
  EXPECT_EQ(fades[15], 0);
  EXPECT_GT(fades[29], 200);
  EXPECT_EQ(work(t)->seconds, 90);
  // The frame 30 steps on counts the second after drawing; the next shows it, the marker one on.
  EXPECT_EQ(shown(frame()), "01:30");
  EXPECT_EQ(work(t)->seconds, 89);
  std::vector<Sprite> s = frame();
  EXPECT_EQ(shown(s), "01:29");
  EXPECT_EQ(marker(s).frame, 2);
  EXPECT_EQ(marker(s).x, 210.0f);
  EXPECT_EQ(marker(s).y, 101.0f);
  EXPECT_EQ(W_TimeLimit_GetSeconds(), 89);
  // The marker walks its nine places (entry 2 shows frame 3: the low byte only) and comes back.
  std::vector<int32_t> places;
  for (int second = 0; second < 9; ++second) {
    for (int i = 0; i < 29; ++i) frame();
    places.push_back(marker(frame()).frame);
  }
  EXPECT_EQ(places, (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 1, 2}));
  EXPECT_EQ(W_TimeLimit_GetSeconds(), 80);
  EXPECT_EQ(shown(frame()), "01:20");
}

TEST_F(TimeLimit, AClockOfZeroSecondsShowsZeroAndNeverCounts) {
  KwlnTask* t = running(0);
  run([] { W_TimeLimit_SetFrozen(0); });
  for (int i = 0; i < 90; ++i) EXPECT_EQ(shown(frame()), "00:00");
  EXPECT_EQ(work(t)->seconds, 0);
  EXPECT_EQ(W_TimeLimit_GetSeconds(), 0);
  // At zero the clock stays: it has no end of its own.
  EXPECT_EQ(kwlnTaskGetState(t), 2);
}

TEST_F(TimeLimit, AFreezeKeepsTheFramesAlreadyCountedAndHoldsTheMarker) {
  KwlnTask* t = running(10);
  run([] { W_TimeLimit_SetFrozen(0); });
  for (int i = 0; i < 20; ++i) frame();
  const int32_t fade = marker(frame()).fade;  // 20 frames into the second
  run([] { W_TimeLimit_SetFrozen(1); });
  EXPECT_EQ(work(t)->heldFrames, 21);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(marker(frame()).fade, fade);
  run([] { W_TimeLimit_SetFrozen(0); });
  // The 21 frames counted before the freeze stand: nine more, and the tenth counts the second.
  for (int i = 0; i < 9; ++i) frame();
  EXPECT_EQ(work(t)->seconds, 10);
  frame();
  EXPECT_EQ(work(t)->seconds, 9);
}

TEST_F(TimeLimit, APauseDoesNothingThenItsFramesCountInEightBitsAtMostOneSecond) {
  struct Case {
    uint32_t frames;
    int32_t off;
  };
  // 300 frames are 44 in 8 bits; 256 are 0; 200 are -56 as a signed byte.
  for (const Case c : {Case{300, 1}, Case{256, 0}, Case{200, 0}}) {
    SCOPED_TRACE(c.frames);
    KwlnTask* t = running(50);
    run([] { W_TimeLimit_SetFrozen(0); });
    work(t)->secondStart = counter();  // a second begins now
    run([] { W_TimeLimit_SetPaused(1); });
    const TimeLimitWork before = *work(t);
    for (uint32_t i = 0; i < c.frames; ++i) EXPECT_TRUE(frame().empty());
    EXPECT_EQ(std::memcmp(work(t), &before, sizeof before), 0);
    run([] { W_TimeLimit_SetPaused(0); });
    const std::vector<Sprite> s = frame();
    EXPECT_EQ(s.size(), 7u);
    EXPECT_EQ(work(t)->seconds, 50 - c.off);
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
    for (int i = 0; i < 4; ++i) pass();
  }
}

TEST_F(TimeLimit, AStopDuringTheGrowInEndsTheClockAtTheNextUpdate) {
  KwlnTask* t = create(90);
  gLoaded = true;
  W_StParts_RequestTimeLimitStart();
  until(t, kTimeLimitGrowIn);
  frame();
  frame();
  ASSERT_NE(sprSetListHead(), 0u);
  run([] { W_TimeLimit_Stop(); });
  EXPECT_TRUE(frame().empty());  // gone at once
  EXPECT_EQ(kwlnTaskGetState(t), 3);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(kwlnTaskGetState(t), 0);
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), 0u);
  EXPECT_EQ(sprSetListHead(), 0u);  // the set destroyed with the clock
  EXPECT_EQ(W_TimeLimit_GetSeconds(), -1);
}

TEST_F(TimeLimit, ASecondClockReplacesTheFirst) {
  KwlnTask* first = create(30);
  run([] { W_TimeLimit_SetPaused(1); });  // even a paused one ends
  KwlnTask* second = create(60);
  EXPECT_EQ(work(second)->paused, 0);
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), qz_h2g(second));
  for (int i = 0; i < 6; ++i) frame();
  EXPECT_EQ(kwlnTaskGetState(first), 0);
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), qz_h2g(second));
  EXPECT_EQ(W_TimeLimit_GetSeconds(), 60);
}

TEST_F(TimeLimit, ScriptCommands418To423DriveTheClock) {
  bind_commands();
  // Without a clock: no seconds, not ready, and the others change nothing and give 0.
  EXPECT_EQ(command(423, {}).value, -1);
  EXPECT_EQ(command(419, {}).value, 0);
  for (uint32_t n : {420u, 421u}) {
    const Result r = command(n, {});
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.type, kScrTypeInt);
    EXPECT_EQ(r.value, 0);
  }
  EXPECT_EQ(command(422, {0}).value, 0);
  EXPECT_EQ(qz_guest_read32(kTimeLimitTaskWord), 0u);

  // The script's usual road: create, wait until ready, start, unfreeze, poll, stop.
  const Result created = command(418, {90});
  EXPECT_EQ(created.done, 1);
  EXPECT_EQ(created.type, 0xEE);  // no result set
  const GuestAddress task = qz_guest_read32(kTimeLimitTaskWord);
  ASSERT_NE(task, 0u);
  KwlnTask* t = qz_guest_ptr<KwlnTask>(task);
  EXPECT_EQ(t->parent, 0u);
  frame();
  EXPECT_EQ(command(419, {}).value, 0);
  gLoaded = true;
  until(t, kTimeLimitReady);
  EXPECT_EQ(command(419, {}).value, 1);
  EXPECT_EQ(command(420, {}).value, 0);
  EXPECT_EQ(work(t)->startRequest, 1);
  EXPECT_EQ(until(t, kTimeLimitRunning), 12);  // the request's frame, then eleven of growing
  EXPECT_EQ(command(422, {0x100}).value, 0);  // the low 8 bits: unfrozen
  EXPECT_EQ(work(t)->frozen, 0);
  for (int i = 0; i < 31; ++i) frame();
  EXPECT_EQ(command(423, {}).value, 89);
  EXPECT_EQ(shown(frame()), "01:29");
  EXPECT_EQ(command(422, {1}).value, 0);
  EXPECT_EQ(work(t)->frozen, 1);
  EXPECT_EQ(command(421, {}).value, 0);
  EXPECT_EQ(work(t)->state, kTimeLimitEnd);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(command(423, {}).value, -1);
}

}  // namespace
