// The shops' own background rows: each row kind's motions by value (the numbers worked out here
// from the rows' formulas with the console float rules), and every shop type's background played
// by the background manager over 120 frames of its opening track, with every sprite's position,
// alpha, scale and rotation checked at frames 0, 30 and 119.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_item.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Kernel/Kwln/kwln_task.h"
#include "fcl_fixture.h"
#include "fcl_shop_bg_idle_player.h"
#include "platform/guestlib/fmath.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"

namespace {

using Key = FclShopBgKeyElement;

// ---- A recording of the sprite draws ----
struct Sprite {
  int32_t entry, frame;
  float x, y;
  int32_t alpha, px, py;
  float rotation, sx, sy;
  bool operator==(const Sprite&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Sprite& s) {
  return o << "{" << s.entry << "/" << s.frame << " @" << s.x << "," << s.y << " a" << s.alpha << " p" << s.px << ","
           << s.py << " r" << s.rotation << " s" << s.sx << "," << s.sy << "}";
}
std::vector<Sprite> sDrawn;
std::vector<std::string> sTexts;
Sprite plain(int32_t entry, int32_t x, int32_t y, int32_t alpha, int32_t frame = 0) {
  return {entry, frame, static_cast<float>(x), static_cast<float>(y), alpha, 0, 0, 0.0f, 1.0f, 1.0f};
}
Sprite ex(int32_t entry, float x, float y, int32_t alpha, int32_t px, int32_t py, float rotation, float sx, float sy) {
  return {entry, 0, x, y, alpha, px, py, rotation, sx, sy};
}

const FclShopListDrawCalls kRecorder = {
    [](int32_t x, int32_t y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress) {
      sDrawn.push_back(plain(entry, x, y, alpha, frame));
    },
    [](float x, float y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress, int32_t px, int32_t py,
       float r, float sx, float sy) { sDrawn.push_back({entry, frame, x, y, alpha, px, py, r, sx, sy}); },
    [](float x, float y, float, int32_t alpha, int32_t entry, int32_t frame, GuestAddress, int32_t px, int32_t py,
       float r, float sx, float sy) { sDrawn.push_back({entry, frame, x, y, alpha, px, py, r, sx, sy}); },
    [](float x, float y, float, uint32_t colour, int32_t font, const char* text, int32_t flags, int32_t advance,
       GuestAddress, GuestAddress) {
      sTexts.push_back("n" + std::to_string(font) + " " + text + " @" + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)) + " c" + std::to_string(colour) + " f" +
                       std::to_string(flags) + " " + std::to_string(advance));
      return 0;
    },
    [](float x, float y, float, uint32_t colour, int32_t style, int32_t size, const char* text, int32_t) {
      sTexts.push_back("t" + std::to_string(style) + "/" + std::to_string(size) + " " + text + " @" +
                       std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " c" +
                       std::to_string(colour));
      return 0;
    },
    [](float x, float y, float, uint32_t, int32_t style, int32_t, const char* text, int32_t, int32_t width) {
      sTexts.push_back("w" + std::to_string(style) + " " + text + " @" + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)) + " " + std::to_string(width));
      return 0;
    },
    [](int32_t x, int32_t y, int32_t, uint32_t, int32_t, int32_t, int32_t kind, int32_t value) {
      sTexts.push_back("h" + std::to_string(kind) + " " + std::to_string(value) + " @" + std::to_string(x) + "," +
                       std::to_string(y));
      return 0;
    },
    [](int32_t, int32_t) -> const char* { return "Name"; },
    [](int32_t index, uint32_t value) {
      sTexts.push_back("rs" + std::to_string(index) + "=" + std::to_string(value));
      return 0;
    },
    [](int32_t state, uint32_t value) {
      sTexts.push_back("gs" + std::to_string(state) + "=" + std::to_string(value));
      return 0;
    },
    [](float x, float y, float, float w, float h, uint32_t colour, int32_t keep, GuestAddress) {
      sTexts.push_back("rect " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " " +
                       std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)) + " c" +
                       std::to_string(colour) + " k" + std::to_string(keep));
    },
    [](int32_t) { return 0u; },
};


// The console-data floats the draws read: one turn, degrees per radian and three quarter turns.
constexpr float kTurn = 6.2831855f, kDegPerRad = 57.29578f, kQ1 = 1.5707964f, kQ2 = 3.1415927f, kQ3 = 4.712389f;

// ---- The rows' formulas, worked out independently ----
float add(float a, float b) { return qzpc_ee_add(a, b); }
float div(float a, float b) { return qzpc_ee_div(a, b); }
int16_t tr(float f) { return static_cast<int16_t>(static_cast<int32_t>(f)); }
// start + ((end - start) x d) / D for an integer field.
int16_t lerp_i(int a, int b, int d, int D) { return tr(add(static_cast<float>(a), div(static_cast<float>((b - a) * d), static_cast<float>(D)))); }
float lerp_f(float a, float b, int d, int D) { return add(a, div(add(b, -a) * static_cast<float>(d), static_cast<float>(D))); }
// An element `counter` steps into a motion from start to end (start frame s, duration D).
Key key_at(const Key& start, const Key& end, int counter, bool with_value = true) {
  const int d = counter - start.t;
  if (d < 0) return start;
  const int dd = d > end.t ? end.t : d;
  Key k{lerp_i(start.x, end.x, dd, end.t), lerp_i(start.y, end.y, dd, end.t), lerp_i(start.alpha, end.alpha, dd, end.t),
        start.t, with_value ? lerp_f(start.value, end.value, dd, end.t) : start.value};
  return k;
}

// ---- Fixture ----
constexpr GuestAddress kRow = 0x1680100, kWork = 0x1680200;

class ShopBgShops : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    sDrawn.clear();
    sTexts.clear();
    fclShopUseListDrawCalls(&kRecorder);
    fclShopBgUseMaestroCalls(&bgtest::kIdlePlayer);
    bgtest::gAnim = kwlnTaskCreate(nullptr, "H_DrawMaestro", 6324, nullptr, nullptr, nullptr);
    for (auto [a, v] : {std::pair{kFclShopBgTurn, kTurn}, {kFclShopBgRotationFactor, kDegPerRad}, {kFclShopBgQuarter1, kQ1},
                        {kFclShopBgQuarter2, kQ2}, {kFclShopBgQuarter3, kQ3}})
      qz_guest_write32(a, qzpc_ee_bits(v));
    qz_guest_write32(kFclShopContextWord, 0);
    std::memset(qz_g2h(kRow), 0, 0x200);
    *qz_guest_ptr<FclShopBgRow>(kRow) = {kFclShopBgRowActive, 0, 0, kWork};
  }
  void TearDown() override {
    if (manager) fclShopMiscBgManagerDestroy(manager);
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopBgUseMaestroCalls(nullptr);
    fclShopUseListDrawCalls(nullptr);
    Guest::TearDown();
  }
  template <class F>
  static int32_t step(F* fn, int16_t kind = 0) {
    FclShopBgEvent e{0, 0, kind};
    using Host = int32_t(void*, void*, void*);
    if constexpr (std::is_same_v<F, Host>)
      return fn(nullptr, qz_g2h(kRow), kind ? &e : nullptr);
    else
      return fn(0, qz_g2h(kRow), kind ? &e : nullptr);
  }
  template <class T>
  static T& work() {
    return *qz_guest_ptr<T>(kWork);
  }
  template <class F>
  static std::vector<Sprite> draw(F* fn) {
    sDrawn.clear();
    using Host = int32_t(void*, void*);
    if constexpr (std::is_same_v<F, Host>)
      fn(nullptr, qz_g2h(kRow));
    else
      fn(0, qz_g2h(kRow));
    return sDrawn;
  }

  // Plays shop type `type` from its opening cue.
  void open(int32_t type, bool sale = false) {
    ASSERT_NE(fclShopCreateContext(type), 0u);
    if (sale) fclShopRecord()->flags |= kFclShopSaleOffered;
    manager = fclShopMiscBgManagerCreate();
    ASSERT_NE(manager, 0u);
    qz_guest_ptr<FclShopBgManager>(manager)->owner = type;
    fclShopMiscBgManagerSetLayout(manager, fclShopBgLayoutOf(type));
    ASSERT_EQ(FUN_004014e0(manager), 1);
    fclShopMiscBgManagerSetTarget(manager, 0);
  }
  // Every layer's draws in the order the frame draws them.
  std::vector<Sprite> draw_frame() const {
    sDrawn.clear();
    auto run = [](const char* name) {
      KwlnTask* t = kwlnTaskGetTaskByName(name);
      ASSERT_NE(t, nullptr) << name;
      qz_fn_call_target<GuestAddress(KwlnTask*)>(t->update, qz_fn_sig_parse("ip"))(t);
    };
    run("fclShopDrawBGLow");
    run("fclShopDrawBGHighLow");
    fclShopMiscBgManagerDrawNodeLayer(manager);
    run("fclShopDrawBGHighTop");
    return sDrawn;
  }
  // Updates through frames 0 to 119 and checks the drawing of frames 0, 30 and 119.
  void play(const std::function<std::vector<Sprite>(int frame)>& expected) {
    for (int frame = 0; frame < 120; ++frame) {
      fclShopMiscBgManagerUpdate(manager);
      if (frame == 0 || frame == 30 || frame == 119) {
        EXPECT_EQ(draw_frame(), expected(frame)) << "frame " << frame;
      }
    }
  }
  GuestAddress manager = 0;
};

// ---- Row kinds by value ----

TEST_F(ShopBgShops, KeyframeRowsStepTwiceOnTheirEventAndEndTheirOutMotion) {
  // Drugstore in: the event call and the manager's call each step once.
  step(fclShopBgAdvanceDrugstoreKeys, 1);
  EXPECT_EQ(step(fclShopBgAdvanceDrugstoreKeys), 0);
  // Element 2 (start frame 0, 12 frames) is 2 frames in; element 0 (start frame 10) keeps its start.
  const Key* e = &work<Key>();
  EXPECT_EQ(e[2].y, lerp_i(123, 183, 2, 12));
  EXPECT_EQ(e[2].y, 133);
  EXPECT_EQ(e[2].alpha, 42);
  EXPECT_EQ(e[2].value, lerp_f(1.5f, 1.0f, 2, 12));
  EXPECT_EQ(draw(fclShopBgDrawDrugstoreKeys)[0], ex(81, 24, 183, 0, 0, 0, 0.0f, 1.0f, 1.0f));
  // Out: elements 0 and 2-4 reach (14, 173), alpha 0 and scale 1.2 at the fifth step; the row
  // ends on the step whose counter reaches 6.
  EXPECT_EQ(step(fclShopBgAdvanceDrugstoreKeys, 4), 0);
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(step(fclShopBgAdvanceDrugstoreKeys), 0) << i;
  const std::vector<Sprite> out = draw(fclShopBgDrawDrugstoreKeys);
  EXPECT_EQ(out[0], ex(81, 14, 173, 0, 0, 0, 0.0f, 1.2f, 1.2f));
  EXPECT_EQ(out[3], ex(84, 14, 173, 0, 0, 0, 0.0f, 1.2f, 1.2f));
  EXPECT_EQ(step(fclShopBgAdvanceDrugstoreKeys), 2);
  EXPECT_EQ(step(fclShopBgAdvanceDrugstoreKeys), 1);  // settled until the next event
}

TEST_F(ShopBgShops, FadeQuadFinishesItsFadeInBeforeFadingOutAndEndsWhenAllFourPark) {
  step(fclShopBgAdvanceFadeQuad, 1);
  EXPECT_EQ(step(fclShopBgAdvanceFadeQuad), 1);
  EXPECT_EQ(draw(fclShopBgDrawFadeQuad),
            (std::vector<Sprite>{plain(97, 0, 0, 51), plain(98, 0, 0, 51), plain(99, 0, 0, 51), plain(100, 0, 0, 51)}));
  step(fclShopBgAdvanceFadeQuad, 4);  // step 3 of the fade-in
  std::vector<int> alphas;
  int result = 1, calls = 0;
  while (result == 1 && calls < 40) {
    result = step(fclShopBgAdvanceFadeQuad);
    ++calls;
    alphas.push_back(work<FclShopBgFadeSlot>().alpha);
  }
  // Steps 4-10 of the fade-in, ten steps out, then the call that counts four parked slots.
  const std::vector<int> want = {102, 127, 153, 178, 204, 229, 255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0, 0};
  EXPECT_EQ(alphas, want);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(step(fclShopBgAdvanceFadeQuad), 1);  // finished
}

TEST_F(ShopBgShops, DriftBlinkSlotsWaitShowUpAtHomeDriftAndFadeOnTheSineCurve) {
  const float k = 1.5707964f;
  qz_guest_write32(kFclShopBgBlinkSine, qzpc_ee_bits(k));
  step(fclShopBgAdvanceDriftBlink, 5);
  const FclShopBgFadeSlot* s = &work<FclShopBgFadeSlot>();
  // Slot 2 (timer 0) leaves waiting at its first step, at home; slot 0 (timer 2) is still waiting.
  EXPECT_EQ(s[2].flags, kFclShopBgSlotFadeIn);
  EXPECT_EQ(s[2].x, 8160);
  EXPECT_EQ(s[2].alpha, 0);
  EXPECT_EQ(s[0].flags, kFclShopBgSlotFadeIn | kFclShopBgSlotWaiting);
  EXPECT_EQ(s[0].timer, 1);
  // Slots 3 and 4 are cleared: they cycle with full alpha 0.
  EXPECT_EQ(s[3].flags, 0u);
  step(fclShopBgAdvanceDriftBlink);
  // Second step: slot 2 drifts by the full vector (alpha was 0) and gains alpha.
  const float faint = 255.0f;
  EXPECT_EQ(s[2].x, tr(add(8160.0f, div(-6.132f * 64.0f * faint, 255.0f))));
  EXPECT_EQ(s[2].x, 7767);
  EXPECT_EQ(s[2].y, tr(add(4064.0f, div(2.732f * 64.0f * faint, 255.0f))));
  EXPECT_EQ(s[2].alpha, 25);
  EXPECT_EQ(s[0].flags, kFclShopBgSlotFadeIn);  // out of waiting, at home
  EXPECT_EQ(s[0].x, 7152);
  // Run slot 2 to its fade-out: shown until its timer reaches 80, then 14 sine steps.
  std::vector<int> fade;
  for (int i = 0; i < 120 && fade.size() < 14; ++i) {
    step(fclShopBgAdvanceDriftBlink);
    if ((s[2].flags & kFclShopBgSlotFadeOut) || (!fade.empty() && (s[2].flags & kFclShopBgSlotWaiting)))
      fade.push_back(s[2].alpha);
  }
  ASSERT_EQ(fade.size(), 14u);
  for (int st = 1; st < 14; ++st)
    EXPECT_EQ(fade[st - 1], tr(add(255.0f, -(255.0f * func_0052e878(div(static_cast<float>(st) * k, 14.0f)))))) << st;
  EXPECT_EQ(fade[13], 0);
  EXPECT_EQ(s[2].flags, kFclShopBgSlotWaiting);
  EXPECT_EQ(s[2].timer, 25);
  // Kind 10 parks group A; with group B parked too (kind 11) the row ends.
  step(fclShopBgAdvanceDriftBlink, 10);
  step(fclShopBgAdvanceDriftBlink, 11);
  int result = 1;
  for (int i = 0; i < 200 && result == 1; ++i) result = step(fclShopBgAdvanceDriftBlink);
  EXPECT_EQ(result, 2);
}

TEST_F(ShopBgShops, DriftBlinkDrawsTheDepthStripBeforeSlotThreeAndRestoresTheStates) {
  step(fclShopBgAdvanceDriftBlink, 6);
  for (int i = 0; i < 3; ++i) step(fclShopBgAdvanceDriftBlink);
  sTexts.clear();
  const std::vector<Sprite> d = draw(fclShopBgDrawDriftBlink);
  const FclShopBgFadeSlot* s = &work<FclShopBgFadeSlot>();
  // Slot 3 (timer 2) gains alpha from its third step (four steps: 51); slot 4 still waits;
  // group A cycles unseen.
  ASSERT_EQ(s[3].alpha, 51);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], ex(104, static_cast<float>(s[3].x >> 4), static_cast<float>(s[3].y >> 4), s[3].alpha, 0, 0, 0.0f,
                     1.07f, 1.07f));
  EXPECT_EQ(sTexts, (std::vector<std::string>{"rs8=1", "rs6=0", "gs3=204813", "rect 258,29 128x2 c0 k1", "rs8=0",
                                               "rs6=1", "gs3=458765", "gs2=68", "gs3=464891"}));
}

TEST_F(ShopBgShops, DiscGrowsInSpinsFromItsAngleAndVanishesOnItsTenthFrame) {
  EXPECT_EQ(step(fclShopBgAdvanceDisc, 5), 0);
  EXPECT_TRUE(draw(fclShopBgDrawDisc).empty());  // not visible until it moves
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(step(fclShopBgAdvanceDisc), 0) << c;
  const float s = lerp_f(0.72f, 1.2f, 5, 5);
  const int w = static_cast<int>(252.0f * s), h = static_cast<int>(233.0f * s);
  const float rot = div(40959.0f * kTurn, 65535.0f) * kDegPerRad;
  EXPECT_EQ(draw(fclShopBgDrawDisc),
            (std::vector<Sprite>{ex(86, 485 - w, 430 - h, 127, w, h, rot, s, s), ex(87, 485 - w, 430, 127, w, 0, rot, s, s),
                                 ex(88, 485, 430 - h, 127, 0, h, rot, s, s), ex(89, 485, 430, 127, 0, 0, rot, s, s)}));
  EXPECT_EQ(step(fclShopBgAdvanceDisc), 0);  // into the spin
  EXPECT_EQ(step(fclShopBgAdvanceDisc), 1);
  EXPECT_EQ(draw(fclShopBgDrawDisc)[0].rotation, div(40959.0f * kTurn, 65535.0f) * kDegPerRad);  // 375 * 65535 / 600
  for (int i = 0; i < 600; ++i) step(fclShopBgAdvanceDisc);
  EXPECT_EQ(draw(fclShopBgDrawDisc)[0].rotation, div(40959.0f * kTurn, 65535.0f) * kDegPerRad);  // one turn later
  step(fclShopBgAdvanceDisc, 4);
  float scale = s;
  int alpha = 127;
  for (int c = 1; c <= 10; ++c) {
    scale = add(scale, -div(scale * static_cast<float>(c), 10.0f));
    alpha -= alpha * c / 10;
    EXPECT_EQ(step(fclShopBgAdvanceDisc), c == 10 ? 2 : 0) << c;
    if (c < 10) {
      EXPECT_EQ(draw(fclShopBgDrawDisc)[3], ex(89, 485, 430, alpha, 0, 0, draw(fclShopBgDrawDisc)[3].rotation, scale, scale)) << c;
    }
  }
  EXPECT_EQ(alpha, 0);
  EXPECT_EQ(scale, 0.0f);
  EXPECT_TRUE(draw(fclShopBgDrawDisc).empty());
}

TEST_F(ShopBgShops, EmblemHoldsTheCueWhileAppearingAndSpinsAndFadesWithoutHoldingIt) {
  EXPECT_EQ(step(fclShopBgAdvanceEmblem, 1), 0);
  for (int c = 1; c < 7; ++c) EXPECT_EQ(step(fclShopBgAdvanceEmblem), 0) << c;  // its delay
  for (int c = 7; c <= 14; ++c) EXPECT_EQ(step(fclShopBgAdvanceEmblem), 0) << c;
  EXPECT_EQ(step(fclShopBgAdvanceEmblem), 0);  // into the spin at phase 0
  EXPECT_EQ(step(fclShopBgAdvanceEmblem), 1);
  EXPECT_EQ(step(fclShopBgAdvanceEmblem), 1);
  const float s = lerp_f(1.7857143f, 1.3888888f, 7, 7);
  const float a = div(2.0f * kTurn, 1200.0f);
  const int x0 = tr(add(283.0f, -(252.0f * s))), y0 = tr(add(305.0f, -(252.0f * s)));
  const int px = static_cast<int>(251.0f * s), py = static_cast<int>(249.0f * s);
  std::vector<Sprite> want;
  for (float o : {0.0f, kQ1, kQ2, kQ3}) want.push_back(ex(85, x0, y0, 255, px, py, kDegPerRad * add(o, -a), s, s));
  EXPECT_EQ(draw(fclShopBgDrawEmblem), want);
  step(fclShopBgAdvanceEmblem, 4);
  for (int c = 1; c < 10; ++c) {
    EXPECT_EQ(step(fclShopBgAdvanceEmblem), 1) << c;
    EXPECT_EQ(work<Key>().alpha, 255 - c * 255 / 10);
  }
  EXPECT_EQ(step(fclShopBgAdvanceEmblem), 2);
}

TEST_F(ShopBgShops, SignAppearsPieceByPieceAndVanishesWhenAllFivePiecesAreDone) {
  step(fclShopBgAdvanceSign, 1);
  int calls = 1;
  while (step(fclShopBgAdvanceSign) == 0 && calls < 40) ++calls;
  // Elements 0 and 4 start at frame 10 and move 10 frames: done on the 21st step, which still
  // answers 0; the next one answers 1.
  EXPECT_EQ(calls, 21);
  const std::vector<Sprite> d = draw(fclShopBgDrawSign);
  ASSERT_EQ(d.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], ex(90 + i, 16, 13, 255, 0, 0, 0.0f, i == 0 ? 1.97f : 1.0f, i == 0 ? 1.97f : 1.0f)) << i;
  EXPECT_EQ(step(fclShopBgAdvanceSign, 4), 0);
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(step(fclShopBgAdvanceSign), 0) << c;
  EXPECT_EQ(draw(fclShopBgDrawSign)[1], ex(91, -64 + 16, 128 + 13, 0, 0, 0, 0.0f, 1.0f, 1.0f));
  EXPECT_EQ(step(fclShopBgAdvanceSign), 2);
}

TEST_F(ShopBgShops, SpinSetsSlideInThenTurnByTheirSpeedsAndSlideOut) {
  step(fclShopBgAdvanceSpinSet, 1);  // set 0 in
  for (int c = 2; c <= 10; ++c) EXPECT_EQ(step(fclShopBgAdvanceSpinSet), 0) << c;
  EXPECT_EQ(step(fclShopBgAdvanceSpinSet), 0);  // complete
  EXPECT_EQ(step(fclShopBgAdvanceSpinSet), 1);
  EXPECT_EQ(step(fclShopBgAdvanceSpinSet), 1);
  const Key* e = &work<Key>();
  EXPECT_EQ(e[0].value, add(add(6.19592f, 0.00654498f), 0.00654498f));
  EXPECT_EQ(e[2].value, add(add(0.698132f, 0.0523599f), 0.0523599f));
  const std::vector<Sprite> d = draw(fclShopBgDrawSpinSet);
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d[0], ex(40, 620 - 95, 140 - 95, 255, 47, 47, e[0].value * kDegPerRad, 1.0f, 1.0f));
  EXPECT_EQ(d[9], ex(45, 395 - 85, 485 - 85, 255, 42, 42, e[9].value * kDegPerRad, 1.0f, 1.0f));
  // Kind 10: set 1 out, six elements, ends the row after its ten frames.
  step(fclShopBgAdvanceSpinSet, 10);
  EXPECT_EQ(draw(fclShopBgDrawSpinSet).size(), 6u);
  int result = 0, calls = 0;
  while (result == 0 && calls < 20) result = step(fclShopBgAdvanceSpinSet), ++calls;
  EXPECT_EQ(result, 2);
  EXPECT_EQ(calls, 10);
}

TEST_F(ShopBgShops, SwingOutOverSixStepsThenInOverEight) {
  std::vector<int> alpha;
  int result = step(fclShopBgAdvanceSwing, 10);
  alpha.push_back(*qz_guest_ptr<int16_t>(kWork + 8));
  while (result == 0) {
    result = step(fclShopBgAdvanceSwing);
    alpha.push_back(*qz_guest_ptr<int16_t>(kWork + 8));
  }
  EXPECT_EQ(result, 2);
  std::vector<int> want;
  for (int st = 1; st <= 6; ++st) want.push_back(tr(add(255.0f, div(static_cast<float>(-255 * st), 6.0f))));
  EXPECT_EQ(alpha, want);
  EXPECT_EQ(step(fclShopBgAdvanceSwing, 5), 0);
  for (int st = 2; st <= 8; ++st) EXPECT_EQ(step(fclShopBgAdvanceSwing), 0) << st;
  EXPECT_EQ(step(fclShopBgAdvanceSwing), 1);
  EXPECT_EQ(draw(fclShopBgDrawSwing),
            (std::vector<Sprite>{ex(104, 0, 0, 255, 116, 125, add(-0.7853982f, div(0.7853982f * 8.0f, 8.0f)) * kDegPerRad,
                                    1.0f, 1.0f)}));
}

TEST_F(ShopBgShops, OrbitsTurnAboutTheirRestPositions) {
  Key* e = &work<Key>();
  e[0] = {50, 45, 200, 0, 45.0f};
  e[1] = {-50, -45, 200, 0, 0.0f};
  e[2] = {3, 4, 100, 0, 1.5f};
  const std::vector<Sprite> d = draw(fclShopBgDrawAntiqueOrbit);
  EXPECT_EQ(d, (std::vector<Sprite>{plain(244, -17, 48, 200), plain(241, -17, 48, 200), plain(246, 0, 0, 200),
                                    plain(243, 0, 0, 200), ex(245, 3, 4, 100, 0, 0, 0.0f, 1.5f, 1.5f),
                                    ex(242, 3, 4, 100, 0, 0, 0.0f, 1.5f, 1.5f)}));
}

TEST_F(ShopBgShops, OrderPanelDrawsTheDateDigitsTheLevelAndTheStatsOfItsCopy) {
  // The panel settled: every element at rest, the copies filled in by hand.
  std::memset(qz_g2h(kWork), 0, 216);
  Key* e = &work<Key>();
  for (int j = 0; j < 6; ++j) e[j] = {0, 0, 255, 0, 1.0f};
  uint8_t* w = qz_guest_ptr<uint8_t>(kWork);
  w[188 + 2] = 12, w[188 + 3] = 7;                         // December 7th
  *reinterpret_cast<uint16_t*>(w + 80 + 4) = 13;           // the chosen item's class shows no stats
  *reinterpret_cast<int16_t*>(w + 160 + 16) = 120;         // the result's attack
  *reinterpret_cast<uint16_t*>(w + 108 + 2) = 1;           // Semblan 1, level 9
  w[108 + 4] = 9;
  const GuestAddress base = 0x1690000, names = 0x1691000, fmt = 0x7CDA50;
  std::memset(qz_g2h(base), 0, 0x40);
  qz_guest_ptr<uint8_t>(base)[14 + 2] = 5;  // arcana 5
  std::strcpy(qz_guest_ptr<char>(names + 17), "Semblan");
  qz_guest_write32(0x7CE420, base);
  qz_guest_write32(0x7CE4E4, names);
  std::strcpy(qz_guest_ptr<char>(fmt), "%d");
  sTexts.clear();
  const std::vector<Sprite> d = draw(fclShopBgDrawOrderPanel);
  auto has = [&](const Sprite& s) { return std::find(d.begin(), d.end(), s) != d.end(); };
  EXPECT_TRUE(has(plain(6, 12, 156, 255, 1)));   // month tens
  EXPECT_TRUE(has(plain(6, 33, 156, 255, 2)));   // month units
  EXPECT_TRUE(has(plain(7, 95, 159, 255, 7)));   // a one-digit day
  EXPECT_TRUE(has(plain(3, 422, 50, 255, 9)));   // the arcana icon, row 2 x 5 - 1
  EXPECT_EQ(std::count(d.begin(), d.end(), plain(183, 381, 179, 255)), 1);  // no stats of the chosen item
  EXPECT_EQ(std::count(d.begin(), d.end(), plain(183, 381, 207, 255)), 1);
  auto text = [&](const std::string& s) { return std::find(sTexts.begin(), sTexts.end(), s) != sTexts.end(); };
  EXPECT_TRUE(text("n2 9 @405,79 c4294967295 f2 13"));  // a one-digit level, 5 pixels further right
  EXPECT_TRUE(text("n1 120 @584,192 c4294967295 f2 13"));
  EXPECT_TRUE(text("w5 Semblan @430,70 120"));
  EXPECT_FALSE(text("n1 0 @514,192 c4294967295 f2 13"));
}

TEST_F(ShopBgShops, PanelSetsCopyTheArmsCombineCursorItemOnlyWhenThereIsANode) {
  // No shop open: kind 25 starts set 1 in and keeps the previous copy.
  qz_guest_ptr<FclShopItem>(kWork + 120)->id = 77;
  EXPECT_EQ(step(fclShopBgAdvancePanelSets, 25), 0);
  EXPECT_EQ(qz_guest_ptr<FclShopItem>(kWork + 120)->id, 77);
  EXPECT_EQ(*qz_guest_ptr<int32_t>(kWork + 152), 2);
  sTexts.clear();
  const std::vector<Sprite> d = draw(fclShopBgDrawPanelSets);
  // Six groups; the item group draws its icon and the item's name.
  EXPECT_EQ(std::count_if(d.begin(), d.end(), [](const Sprite& s) { return s.entry == 0 && s.frame == 1; }), 1);
  ASSERT_EQ(sTexts.size(), 1u);
  EXPECT_EQ(sTexts[0].substr(0, 7), "t6/1 Na");
}

// ---- Every shop type's background over 120 frames ----

// The elements of a keyframe row whose counter is c, from its start group to its end group.
std::vector<Key> keys_at(const std::vector<Key>& start, const std::vector<Key>& end, int c, bool with_value = true) {
  std::vector<Key> out;
  for (size_t j = 0; j < start.size(); ++j) out.push_back(key_at(start[j], end[j], c, with_value));
  return out;
}
// The counter of a keyframe row that took its event on frame e, at frame f (two steps on e).
int counter_at(int e, int f) { return f - e + 2; }

TEST_F(ShopBgShops, DrugstoreBackgroundOverItsOpeningTrack) {
  open(kFclShopDrugstore);
  const std::vector<Key> in = {{24, 183, 0, 10, 1.0f}, {-32, 0, 0, 9, 1.0f}, {24, 123, 0, 0, 1.5f},
                               {24, 123, 0, 0, 1.5f},  {24, 123, 0, 0, 1.5f}};
  const std::vector<Key> end = {{24, 183, 255, 12, 1.0f}, {0, 0, 255, 3, 1.0f}, {24, 183, 255, 12, 1.0f},
                                {24, 183, 255, 12, 1.0f}, {24, 183, 255, 12, 1.0f}};
  play([&](int f) {
    std::vector<Sprite> want;
    const std::vector<Key> k = keys_at(in, end, counter_at(0, f));
    for (int j = 0; j < 5; ++j) want.push_back(ex(81 + j, k[j].x, k[j].y, k[j].alpha, 0, 0, 0.0f, k[j].value, k[j].value));
    return want;
  });
}

TEST_F(ShopBgShops, CompanyBackgroundOverItsOpeningTrack) {
  open(kFclShopCompany);
  const float angles[10] = {6.19592f, 5.93412f, 0.698132f, 1.22173f, 0.174533f, 5.23599f, 6.02139f, 0.872665f, 1.5708f, 0.698132f};
  const float speeds[10] = {0.00654498f, 0.010472f, 0.0523599f, 0.01309f, 0.00872665f,
                            0.0392699f, 0.010472f, 0.010472f, 0.0349066f, 0.00654498f};
  const int layout[10][4] = {{620, 140, 95, 40}, {595, 250, 85, 50}, {510, 255, 50, 47}, {570, 340, 70, 43},
                             {490, 320, 100, 49}, {540, 395, 50, 44}, {485, 445, 70, 51}, {415, 360, 80, 41},
                             {380, 405, 40, 48},  {395, 485, 85, 45}};
  const std::vector<Key> kin = {{-64, 300, 0, 0, 1.0f}, {-64, 300, 0, 1, 1.0f}, {-64, 300, 0, 2, 1.0f}, {0, 0, 0, 12, 1.0f}};
  const std::vector<Key> kend = {{0, 0, 255, 10, 1.0f}, {0, 0, 255, 10, 1.0f}, {0, 0, 255, 10, 1.0f}, {0, 0, 255, 1, 1.0f}};
  play([&](int f) {
    std::vector<Sprite> want;
    // Row 0: set 0 slides in over 10 frames (complete on the step of counter 11, frame 9), then
    // turns by its speeds once a frame.
    const int c = counter_at(0, f);
    for (int j = 0; j < 10; ++j) {
      const Key k = key_at({-64, 300, 0, 0, angles[j]}, {0, 0, 255, 10, speeds[j]}, c, false);
      float v = angles[j];
      for (int t = 10; t <= f; ++t) v = add(v, speeds[j]);
      want.push_back(ex(layout[j][3], k.x + layout[j][0] - layout[j][2], k.y + layout[j][1] - layout[j][2], k.alpha,
                        layout[j][2] >> 1, layout[j][2] >> 1, v * kDegPerRad, 1.0f, 1.0f));
    }
    // Row 2: the company's keyframed group.
    const std::vector<Key> k = keys_at(kin, kend, c);
    const int sprites[4] = {38, 37, 36, 35};
    for (int j = 0; j < 4; ++j) want.push_back(ex(sprites[j], k[j].x, k[j].y, k[j].alpha, 0, 0, 0.0f, k[j].value, k[j].value));
    return want;
  });
}

TEST_F(ShopBgShops, AccessoryBackgroundOverItsOpeningTrack) {
  open(kFclShopAccessory);
  const std::vector<Key> sin = {{0, 0, 0, 10, 1.97f}, {52, 24, 0, 0, 1.8f}, {102, 87, 0, 2, 1.6f}, {156, 140, 0, 4, 1.5f},
                                {0, 0, 0, 10, 1.0f}};
  const std::vector<Key> send = {{0, 0, 255, 10, 1.97f}, {0, 0, 255, 13, 1.0f}, {0, 0, 255, 11, 1.0f},
                                 {0, 0, 255, 9, 1.0f},   {0, 0, 255, 10, 1.0f}};
  play([&](int f) {
    std::vector<Sprite> want;
    // Disc row 0 (layer 0), variant 0 from frame 8: the event call does not step; it grows over
    // 5 frames and spins on from its angle.
    if (f >= 8) {
      const int c = f - 7;
      float s;
      int alpha, angle;
      if (c <= 5) {
        s = lerp_f(0.72f, 1.2f, c, 5), alpha = lerp_i(51, 127, c, 5), angle = 40959;
      } else {
        s = lerp_f(0.72f, 1.2f, 5, 5), alpha = 127;
        const int phase = 40959 * 600 / 65535 + (c - 6);
        angle = c == 6 ? 40959 : (phase % 600) * 65535 / 600;
      }
      const int w = static_cast<int>(252.0f * s), h = static_cast<int>(233.0f * s);
      const float r = div(static_cast<float>(angle) * kTurn, 65535.0f) * kDegPerRad;
      for (auto [sp, x, y, px, py] : {std::tuple{86, 485 - w, 430 - h, w, h}, {87, 485 - w, 430, w, 0},
                                      {88, 485, 430 - h, 0, h}, {89, 485, 430, 0, 0}})
        want.push_back(ex(sp, x, y, alpha, px, py, r, s, s));
    }
    // Emblem row 3 (layer 2) from frame 7: waits 7 frames, slides 7, then spins.
    if (f >= 7) {
      const int c = f - 6;
      Key k = key_at({330, 220, 255, 7, 1.7857143f}, {283, 305, 255, 7, 1.3888888f}, c);
      const int spin = c <= 15 ? 0 : c - 15;
      const float s = k.value, a = div(static_cast<float>(spin) * kTurn, 1200.0f);
      const int x0 = tr(add(static_cast<float>(k.x), -(252.0f * s))), y0 = tr(add(static_cast<float>(k.y), -(252.0f * s)));
      for (float o : {0.0f, kQ1, kQ2, kQ3})
        want.push_back(ex(85, x0, y0, k.alpha, static_cast<int>(251.0f * s), static_cast<int>(249.0f * s),
                          kDegPerRad * add(o, -a), s, s));
    }
    // Sign row 5 (layer 3) from frame 0.
    const std::vector<Key> k = keys_at(sin, send, counter_at(0, f));
    const int piece[8] = {0, 2, 1, 3, 3, 2, 1, 4};
    for (int i = 0; i < 8; ++i) {
      const Key& e = k[piece[i]];
      want.push_back(ex(90 + i, e.x + 16, e.y + 13, e.alpha, 0, 0, 0.0f, e.value, e.value));
    }
    return want;
  });
}

TEST_F(ShopBgShops, WeaponBackgroundOverItsOpeningTrack) {
  open(kFclShopWeapon);
  qz_guest_write32(kFclShopBgBlinkSine, qzpc_ee_bits(1.5707964f));
  // A model of the drifting blinks, from their rules.
  struct Slot {
    int x, y, hx, hy, alpha, full, timer, step;
    bool in, out, waiting;
  };
  std::vector<Slot> slots;
  const float drift[5][2] = {{-5.932f, -2.8f}, {-6.132f, 2.732f}, {-6.132f, 2.732f}, {-7.04f, -2.0f}, {-7.04f, -2.0f}};
  auto blink_step = [&]() {
    for (int j = 0; j < 5; ++j) {
      Slot& s = slots[j];
      if (s.waiting) {
        if (--s.timer > 0) continue;
        s.timer = 0, s.waiting = false, s.in = true, s.x = s.hx, s.y = s.hy;
        continue;
      }
      ++s.timer;
      if (s.timer >= 80) s.out = true;
      const float faint = static_cast<float>(255 - s.alpha);
      s.x = tr(add(static_cast<float>(s.x), div(drift[j][0] * 64.0f * faint, 255.0f)));
      s.y = tr(add(static_cast<float>(s.y), div(drift[j][1] * 64.0f * faint, 255.0f)));
      if (s.in) {
        ++s.step;
        s.alpha = s.full * s.step / 10;
        if (s.step >= 10) s.in = false, s.alpha = s.full, s.step = 0;
      } else if (s.out) {
        ++s.step;
        s.alpha = tr(add(static_cast<float>(s.full),
                         -(static_cast<float>(s.full) * func_0052e878(div(static_cast<float>(s.step) * 1.5707964f, 14.0f)))));
        if (s.step >= 14) s.out = false, s.waiting = true, s.alpha = 0, s.timer = 25, s.step = 0;
      }
    }
  };
  int modelled = -1;
  play([&](int f) {
    std::vector<Sprite> want;
    if (f < 5) return want;
    if (modelled < 0) {
      slots = {{7152, 976, 7152, 976, 0, 255, 2, 0, true, false, true},
               {2832, 784, 2832, 784, 0, 255, 6, 0, true, false, true},
               {8160, 4064, 8160, 4064, 0, 255, 0, 0, true, false, true},
               {0, 0, 0, 0, 0, 0, 0, 0, false, false, false},
               {0, 0, 0, 0, 0, 0, 0, 0, false, false, false}};
      blink_step();  // the event's own step on frame 5
      modelled = 4;
    }
    for (; modelled < f; ++modelled) blink_step();
    // Row 1 (layer 2): the slots that are not transparent.
    const int sprites[5] = {103, 102, 102, 104, 104};
    for (int j = 0; j < 5; ++j)
      if (slots[j].alpha != 0)
        want.push_back(ex(sprites[j], static_cast<float>(slots[j].x >> 4), static_cast<float>(slots[j].y >> 4),
                          slots[j].alpha, 0, 0, 0.0f, 1.07f, 1.07f));
    // Row 0 (layer 3): four sprites fading in over 10 steps from frame 5 (two steps on frame 5).
    const int steps = f - 3, alpha = steps < 10 ? 255 * steps / 10 : 255;
    for (int j = 0; j < 4; ++j) want.push_back(plain(97 + j, 0, 0, alpha));
    return want;
  });
}

TEST_F(ShopBgShops, AntiqueBackgroundOverItsOpeningTrack) {
  open(kFclShopAntique);
  const std::vector<Key> oin = {{50, 45, 0, 7, 45.0f}, {-50, -45, 0, 7, 45.0f}, {0, 0, 0, 1, 1.0f}};
  const std::vector<Key> oend = {{50, 45, 255, 8, 0.0f}, {-50, -45, 255, 8, 0.0f}, {0, 0, 255, 8, 1.0f}};
  play([&](int f) {
    std::vector<Sprite> want;
    // Row 0 (layer 0): back set 0 slides in from x -100 over 5 frames from frame 9; its group is
    // two sprites at 2.5 times their size with half the alpha.
    if (f >= 9) {
      const Key k = key_at({-100, 0, 0, 0, 1.0f}, {0, 0, 255, 5, 1.0f}, counter_at(9, f));
      const int a = static_cast<int>(static_cast<float>(k.alpha) * 0.5f);
      want.push_back(ex(90, k.x, k.y, a, 0, 0, 0.0f, 2.5f, 2.5f));
      want.push_back(ex(91, k.x, k.y + 216, a, 0, 0, 0.0f, 2.5f, 2.5f));
    }
    // Row 9 (layer 3): two orbiting pairs and one growing pair.
    const std::vector<Key> k = keys_at(oin, oend, counter_at(0, f));
    const int pairs[2][2] = {{244, 241}, {246, 243}};
    for (int j = 0; j < 2; ++j) {
      const float a = k[j].value * 0.017453292f, x = static_cast<float>(k[j].x), y = static_cast<float>(k[j].y);
      const float X = add(x, -add(x * func_0052e6d8(a), y * func_0052e878(a)));
      const float Y = add(y, -add(static_cast<float>(-k[j].x) * func_0052e878(a), y * func_0052e6d8(a)));
      for (int s : pairs[j]) want.push_back(plain(s, tr(X), tr(Y), k[j].alpha));
    }
    for (int s : {245, 242}) want.push_back(ex(s, k[2].x, k[2].y, k[2].alpha, 0, 0, 0.0f, k[2].value, k[2].value));
    return want;
  });
}

// On the buy cue the accessory's second emblem takes over the first one's spin.
TEST_F(ShopBgShops, TheSecondEmblemContinuesTheFirstOnesSpin) {
  open(kFclShopAccessory);
  for (int i = 0; i < 40; ++i) fclShopMiscBgManagerUpdate(manager);
  const int16_t spin = *qz_guest_ptr<int16_t>(fclShopBgRowById(manager, 4)->work + 18);
  EXPECT_EQ(spin, 40 - 7 - 15);  // spinning since the 15th step of its motion
  fclShopMiscBgManagerSetTarget(manager, 2);
  fclShopMiscBgManagerUpdate(manager);  // nothing busy: the change happens at once
  fclShopMiscBgManagerUpdate(manager);  // frame 0 of track 2: row 3 stops, row 4 takes over
  const FclShopBgRow* first = fclShopBgRowById(manager, 4);
  const FclShopBgRow* second = fclShopBgRowById(manager, 5);
  EXPECT_EQ(first->flags & kFclShopBgRowActive, 0u);
  EXPECT_NE(second->flags & kFclShopBgRowActive, 0u);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(first->work + 18), spin + 1);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(second->work + 18), spin + 1);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(second->work + 16), 1);  // variant 1
}

// The sale banner follows the shop's sale rule: the buy cue shows it while the shop offers a sale
// and the row ends at once without one.
TEST_F(ShopBgShops, TheSaleBannerShowsOnlyWhileTheShopOffersASale) {
  for (bool sale : {true, false}) {
    SCOPED_TRACE(sale);
    open(kFclShopWeapon, sale);
    for (int i = 0; i < 40; ++i) fclShopMiscBgManagerUpdate(manager);
    fclShopMiscBgManagerSetTarget(manager, 2);  // the buy list opens
    for (int i = 0; i < 12; ++i) fclShopMiscBgManagerUpdate(manager);
    const std::vector<Sprite> d = draw_frame();
    const long banners = std::count_if(d.begin(), d.end(), [](const Sprite& s) { return s.entry == 101; });
    EXPECT_EQ(banners, sale ? 2 : 0);
    const FclShopBgRow* banner = fclShopBgRowById(manager, 5);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ((banner->flags & kFclShopBgRowActive) != 0, sale);
    fclShopMiscBgManagerDestroy(manager);
    manager = 0;
    qz_guest_write32(kFclShopContextWord, 0);
  }
}

}  // namespace
