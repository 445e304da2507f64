// The fade service frame by frame, with a recording stand-in in the engine's 2D primitive and
// render-state function words. Each scenario runs in a fresh process where the calls not built
// yet (the data store's time of day among them) report their trap and continue.
#include "Kernel/h_fade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../Graphics/Effect/effect_tree_fixture.h"
#include "Graphics/Effect/eff_boot.h"
#include "Graphics/Effect/eff_layer.h"
#include "Kernel/h_cdvd.h"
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

// The day fade's effect on the effect core: a synthetic I_25.EPL with one node of a recording
// kind whose queue slot pushes its instance as a model draw object. While the screen is covered
// the fade instances the tree, places it at the origin with scale 1, advances it, colours it
// with its alpha ramp and queues it at layer 7; the fade task then draws it.
std::vector<GuestAddress>& day_drawn() {
  static std::vector<GuestAddress> d;
  return d;
}
int32_t push_instance(GuestAddress instance) {
  efftree_test::log(kEffSlotQueue, instance);
  FUN_003212e0(instance, 0);
  return 0;
}
void draw_model(GuestAddress o) { day_drawn().push_back(o); }
void* camera_begins(void* camera) { return camera; }
const EffLayerDrawers kDayDrawers = {draw_model, nullptr, nullptr, nullptr};

void TheDayFadeDrivesItsEffectTreeIntoLayerSeven() {
  start_fade();
  efftree_test::plant_recording_kind();
  qz_fn_register_sig(efftree_test::kSlotFns + 0x10 * kEffSlotQueue, reinterpret_cast<const void*>(&push_instance), "ii");
  qz_guest_write32(engine_words::kScratchTop, efftree_test::kScratchHigh);
  qz_guest_write32(engine_words::kScratchBottom, efftree_test::kScratchLow);
  effQueueClearAll();
  effLayerUseDrawers(&kDayDrawers);
  epltest::EplImage image;
  image.nodes = {efftree_test::node_of_kind()};
  image.nodes[0].flags = 0;
  image.nodes[0].position[1] = 0.0f;
  const std::vector<uint8_t> bytes = image.build();
  std::memcpy(qz_g2h(efftree_test::kImage), bytes.data(), bytes.size());
  H_Cdvd_CacheAdd(0x1234, qz_g2h(efftree_test::kImage), uint32_t(bytes.size()), "VOL:\\CAMP\\CAMP\\I_25.EPL");

  H_Fade_FadeOut();
  H_Fade_SetType(kFadeKindDay);
  for (int i = 0; i < 100 && !H_Fade_IsHolding(); ++i) H_Fade_Main();
  CHILD_CHECK(H_Fade_IsHolding());
  efftree_test::calls().clear();
  H_Fade_Main();  // covered: the tree is made, placed, advanced, coloured and queued
  const std::vector<uint32_t> slots = efftree_test::slots_of(efftree_test::calls());
  const std::vector<uint32_t> expected = {0, 8, 9, 8, 10, 12, 8, 10, 2, 12, 3};
  if (slots != expected) {
    for (uint32_t x : slots) fprintf(stderr, "%u ", x);
    fprintf(stderr, "\n");
  }
  CHILD_CHECK(slots == expected);
  const auto& c = efftree_test::calls();
  CHILD_CHECK(c[6].v[0] == 0.0f && c[6].v[1] == 0.0f && c[6].v[2] == 0.0f);  // at the origin
  CHILD_CHECK(c[7].f == 1.0f);
  CHILD_CHECK(c[9].u == 0x02FFFFFFu);  // white, alpha 1 x 255 / 100 of the ramp
  CHILD_CHECK(kwlnGetDrawLayer() == 7);
  CHILD_CHECK(qz_guest_read32(effQueueHead(kEffQueueModel, 7, 0)) == efftree_test::kInstances);
  // The fade task draws its layer inside the main camera's update.
  kwln::set_word(kFakeCamera + 24, qz_fn_h2g_sig(reinterpret_cast<const void*>(&camera_begins), "pp"));
  mdlEffectUpdateFadeTask(nullptr);
  CHILD_CHECK(day_drawn() == std::vector<GuestAddress>{efftree_test::kInstances});
  CHILD_CHECK(qz_guest_read32(effQueueHead(kEffQueueModel, 7, 0)) == 0);
  _exit(0);
}
TEST(Fade, TheDayFadeDrivesItsEffectTreeIntoLayerSeven) { expect_child_passes(TheDayFadeDrivesItsEffectTreeIntoLayerSeven); }

}  // namespace
