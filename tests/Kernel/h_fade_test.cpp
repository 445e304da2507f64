// The fade service frame by frame, with a recording stand-in in the engine's 2D primitive and
// render-state function words. Each scenario runs in a fresh process where the calls not built
// yet (the data store's time of day among them) report their trap and continue.
#include "Kernel/h_fade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kernel/main.h"
#include "engine_2d_recorder.h"
#include "fresh_process.h"
#include "kernel_main_fixture.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

using namespace kernel_main_test;

constexpr float kNearScreenZ = 1000.0f;
constexpr float kCameraNearClip = 0.5f;

using engine2d_test::Prim;
engine2d_test::Recorder& rec = engine2d_test::recorder();

void start_fade() {
  start_kernel();
  static QzpcEeFloatModeScope float_mode;
  engine2d_test::install(kTestFns + 0x40);
  kwln::set_word(kwln::kMainCamera, kFakeCamera);
  std::memcpy(qz_g2h(kFakeCamera + kSgCameraNearClip), &kCameraNearClip, 4);
  std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
}

// One frame of the service: the alpha of the quad it drew, or -1 when it drew nothing.
int frame() {
  rec.prims.clear();
  rec.states.clear();
  H_Fade_Main();
  CHILD_CHECK(rec.prims.size() <= 1);
  return rec.prims.empty() ? -1 : static_cast<int>(rec.prims[0].v[0].a);
}

void check_colour(const Prim& p, float r, float g, float b) {
  for (const SgIm2DVertex& v : p.v) CHILD_CHECK(v.r == r && v.g == g && v.b == b && v.a == p.v[0].a);
}

void AColourFadeOfFifteenFramesCoversInFifteenStepsAndClearsInSixteen() {
  start_fade();
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(kFadeKindColour);
  for (int i = 1; i <= 15; ++i) {
    CHILD_CHECK(frame() == 17 * i);
    CHILD_CHECK(H_Fade_IsFadeOutDone() == (i == 15 ? 1 : 0));
    CHILD_CHECK(H_Fade_IsHolding() == (i == 15 ? 1 : 0));
  }
  // The quad: a triangle strip over the whole screen at the near screen z minus 100, after the
  // service's render states and the texture state 0.
  const Prim& p = rec.prims[0];
  CHILD_CHECK(p.type == 4 && p.count == 4);
  const float xy[4][2] = {{0, 0}, {640, 0}, {0, 448}, {640, 448}};
  for (int i = 0; i < 4; ++i) {
    const SgIm2DVertex& v = p.v[i];
    CHILD_CHECK(v.x == xy[i][0] && v.y == xy[i][1]);
    CHILD_CHECK(v.z == 900.0f && v.recipZ == 2.0f);
    CHILD_CHECK(v.unused0 == 0.0f && v.u == 0.0f && v.v == 0.0f);
    for (float u : v.unused2) CHILD_CHECK(u == 0.0f);
    CHILD_CHECK(v.unused1 == 0.0f);
  }
  check_colour(p, 15, 31, 40);
  const std::vector<std::pair<uint32_t, uint32_t>> states = {{6, 1}, {7, 2}, {8, 1}, {10, 5}, {11, 6},
                                                             {9, 2}, {12, 1}, {1, 0}};
  CHILD_CHECK(rec.states == states && rec.prim_after_states == states.size());

  // Covered, it holds at 255 for as long as nobody asks for the fade-in.
  for (int i = 0; i < 3; ++i) CHILD_CHECK(frame() == 255 && H_Fade_IsHolding() == 1);
  CHILD_CHECK(H_Fade_FadeIn() == 1);
  CHILD_CHECK(H_Fade_IsHolding() == 0 && H_Fade_IsFadeOutDone() == 0);
  for (int i = 0; i <= 15; ++i) {
    CHILD_CHECK(frame() == 255 - 17 * i);
    CHILD_CHECK(jqws_fade_active() == (i < 15 ? 1 : 0));
  }
  // Ended: nothing drawn, the render states still set, and a new fade may start.
  CHILD_CHECK(frame() == -1 && rec.states.size() == 7);
  CHILD_CHECK(H_Fade_IsFadeOutDone() == 1 && H_Fade_IsHolding() == 0);
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  _exit(0);
}
TEST(Fade, AColourFadeOfFifteenFramesCoversInFifteenStepsAndClearsInSixteen) {
  expect_child_passes(AColourFadeOfFifteenFramesCoversInFifteenStepsAndClearsInSixteen);
}

void EachColourKindDrawsItsColour() {
  start_fade();
  struct Case {
    int16_t kind;
    bool custom;
    float r, g, b;
  };
  const Case cases[] = {
      {kFadeKindColour, false, 15, 31, 40}, {kFadeKindColour2, false, 15, 31, 40},
      {kFadeKindWhite, false, 255, 255, 255}, {kFadeKindCustom, true, 200, 100, 50},
      {kFadeKindCustom, false, 0, 0, 0},  // a fade-out starts with the custom colour black
  };
  H_Fade_SetCustomColor(9, 9, 9);
  for (const Case& c : cases) {
    CHILD_CHECK(H_Fade_FadeOut() == 1);
    H_Fade_SetType(c.kind);
    if (c.custom) H_Fade_SetCustomColor(200, 100, 50);
    CHILD_CHECK(frame() == 17);
    check_colour(rec.prims[0], c.r, c.g, c.b);
    H_Fade_Clear();
    CHILD_CHECK(jqws_fade_active() == 0 && frame() == -1);
  }
  _exit(0);
}
TEST(Fade, EachColourKindDrawsItsColour) { expect_child_passes(EachColourKindDrawsItsColour); }

void ASecondFadeOutIsRefusedAndChangesNothing() {
  start_fade();
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(kFadeKindCustom);
  H_Fade_SetCustomColor(1, 2, 3);
  H_Fade_SetDuration(5);
  CHILD_CHECK(frame() == 51);
  CHILD_CHECK(H_Fade_FadeOut() == 0);
  const HFadeWork* w = H_Fade_Work();
  CHILD_CHECK(w->kind == kFadeKindCustom && w->duration == 5 && w->counter == 1);
  CHILD_CHECK(w->red == 1 && w->green == 2 && w->blue == 3);
  CHILD_CHECK(frame() == 102);
  check_colour(rec.prims[0], 1, 2, 3);
  _exit(0);
}
TEST(Fade, ASecondFadeOutIsRefusedAndChangesNothing) { expect_child_passes(ASecondFadeOutIsRefusedAndChangesNothing); }

void SetDurationLowersACounterAboveIt() {
  start_fade();
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(kFadeKindColour);
  for (int i = 0; i < 15; ++i) frame();
  CHILD_CHECK(H_Fade_Work()->counter == 15);
  H_Fade_SetDuration(10);
  CHILD_CHECK(H_Fade_Work()->counter == 10 && H_Fade_Work()->duration == 10);
  CHILD_CHECK(frame() == 255);
  H_Fade_SetDuration(20);  // a longer length leaves the counter
  CHILD_CHECK(H_Fade_Work()->counter == 10);

  // Shortened while fading out: the counter comes down to the new length and the next frame
  // covers, instead of counting on past the length for ever.
  H_Fade_Clear();
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(kFadeKindColour);
  for (int i = 0; i < 5; ++i) frame();
  CHILD_CHECK(H_Fade_Work()->counter == 5);
  H_Fade_SetDuration(3);
  CHILD_CHECK(H_Fade_Work()->counter == 3);
  CHILD_CHECK(frame() == 255 && H_Fade_IsHolding() == 1 && H_Fade_Work()->counter == 3);
  _exit(0);
}
TEST(Fade, SetDurationLowersACounterAboveIt) { expect_child_passes(SetDurationLowersACounterAboveIt); }

void TheFadeInIsRefusedUnlessTheScreenIsCovered() {
  start_fade();
  CHILD_CHECK(H_Fade_FadeIn() == 0);  // no fade
  CHILD_CHECK(H_Fade_IsHolding() == 0 && H_Fade_IsFadeOutDone() == 1);
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(kFadeKindWhite);
  CHILD_CHECK(H_Fade_IsHolding() == 0 && H_Fade_IsFadeOutDone() == 0);
  frame();
  CHILD_CHECK(H_Fade_FadeIn() == 0);  // still fading out
  CHILD_CHECK(H_Fade_Work()->duration == 15);
  for (int i = 0; i < 14; ++i) frame();
  CHILD_CHECK(H_Fade_IsHolding() == 1);
  H_Fade_SetType(kFadeKindColour);  // the kind may change while covered
  CHILD_CHECK(H_Fade_FadeIn() == 1);
  CHILD_CHECK(H_Fade_FadeIn() == 0);  // asked already
  CHILD_CHECK(frame() == 255);
  check_colour(rec.prims[0], 15, 31, 40);
  _exit(0);
}
TEST(Fade, TheFadeInIsRefusedUnlessTheScreenIsCovered) { expect_child_passes(TheFadeInIsRefusedUnlessTheScreenIsCovered); }

void AKindAboveEightKeepsTheFadeButDrawsNothing() {
  start_fade();
  CHILD_CHECK(H_Fade_FadeOut() == 1);
  H_Fade_SetType(9);
  for (int i = 0; i < 20; ++i) {
    CHILD_CHECK(frame() == -1);
    CHILD_CHECK(rec.states.size() == 7);
  }
  CHILD_CHECK(jqws_fade_active() == 1 && H_Fade_IsFadeOutDone() == 0);
  H_Fade_Clear();
  CHILD_CHECK(jqws_fade_active() == 0 && H_Fade_IsFadeOutDone() == 1);
  _exit(0);
}
TEST(Fade, AKindAboveEightKeepsTheFadeButDrawsNothing) { expect_child_passes(AKindAboveEightKeepsTheFadeButDrawsNothing); }

// A length of 0 frames or less covers at once on the way out and clears at once on the way in
// (no division by the length, no fade left counting for ever).
void AFadeWithoutLengthCompletesAtOnce() {
  start_fade();
  const int16_t kinds[] = {kFadeKindColour, kFadeKindWhite, kFadeKindCustom};
  const int16_t lengths[] = {0, -5};
  for (int16_t kind : kinds) {
    for (int16_t length : lengths) {
      CHILD_CHECK(H_Fade_FadeOut() == 1);
      H_Fade_SetType(kind);
      H_Fade_SetDuration(length);
      CHILD_CHECK(frame() == 255);
      CHILD_CHECK(H_Fade_IsHolding() == 1);
      CHILD_CHECK(frame() == 255);
      CHILD_CHECK(H_Fade_FadeIn() == 1);
      H_Fade_SetDuration(length);
      CHILD_CHECK(frame() == 0);
      CHILD_CHECK(jqws_fade_active() == 0);
      CHILD_CHECK(frame() == -1);
    }
  }
  _exit(0);
}
TEST(Fade, AFadeWithoutLengthCompletesAtOnce) { expect_child_passes(AFadeWithoutLengthCompletesAtOnce); }

}  // namespace
