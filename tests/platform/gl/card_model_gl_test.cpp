// Card models on real GL: a Semblan card turned towards the camera shows its face (frames,
// picture and overlays), one turned away shows only its back; drawn on llvmpipe into the frame
// target and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Main/Social/gc_model.h"
#include "Main/Social/gc_res.h"
#include "Main/Social/gc_pose.h"
#include "Main/Social/sfl_data.h"
#include "Main/Social/sfl_result.h"
#include "atomic_gl_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_im3d.h"
#include "sg/sg_lifecycle.h"
#include "sg/sg_plugin_statics.h"
#include "test_picture.h"

namespace {

constexpr uint32_t kSide = 256;
constexpr int32_t kIm3DOffset = 0x300;
constexpr int kTexels = 8;

int32_t square_mode(int32_t* w, int32_t* h) {
  *w = int32_t(kSide), *h = int32_t(kSide);  // with the 1 x 1 view window the aspect factor is 1
  return 1;
}
int no_widescreen() { return 0; }
const PscModelCalls kCalls = {SgpGsRenderStateSet, no_widescreen, square_mode};

struct Texel {
  uint8_t r, g, b, a;
};

class CardModelGl : public AtomicGl {
 protected:
  void SetUp() override {
    AtomicGl::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(qzsg__sgIm3DOpen(qz_g2h(kSgEngineGlobals), kIm3DOffset, 124), qz_g2h(kSgEngineGlobals));
    savedSetter_ = qz_guest_read32(kwln::kSgRenderStateSetWord);
    qz_guest_write32(kwln::kSgRenderStateSetWord, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_004d6b90), "iii"));
    qz_guest_write32(kwln::kMainCamera, qz_h2g(camera_));
    pscModelUseCalls(&kCalls);

    res_ = qz_guest_ptr<GcResWork>(block(sizeof(GcResWork)));
    gcResInit(res_);
    res_->back = texture([](int, int) { return Texel{40, 60, 200, 255}; });
    res_->blank = res_->back;
    // Part rasters: 0 inner frame (dark red), 1 outer frame (a gold ring, clear inside),
    // 2 and 3 the scrolling overlays, 4 the soft overlay, 5 unused, 6 the highlight.
    res_->parts[0] = texture([](int, int) { return Texel{120, 30, 30, 255}; });
    res_->parts[1] = texture([](int x, int y) {
      const bool ring = x == 0 || y == 0 || x == kTexels - 1 || y == kTexels - 1;
      return ring ? Texel{230, 190, 60, 255} : Texel{0, 0, 0, 0};
    });
    res_->parts[2] = texture([](int x, int) { return Texel{uint8_t(x * 10), 20, 60, 255}; });
    res_->parts[3] = texture([](int, int y) { return Texel{20, uint8_t(y * 10), 60, 255}; });
    res_->parts[4] = texture([](int, int) { return Texel{20, 20, 20, 255}; });
    for (int i = 5; i < kGcResParts; ++i) res_->parts[i] = texture([](int, int) { return Texel{255, 255, 255, 255}; });
    for (GuestAddress& e : res_->extras) e = res_->parts[4];
    res_->loaded = kGcResBackMade | kGcResBlankMade | kGcResPartsMade | kGcResExtrasMade;
    // The Semblan picture: green and yellow checks.
    const GuestAddress picture = texture([](int x, int y) {
      return ((x / 2 + y / 2) & 1) ? Texel{220, 220, 40, 255} : Texel{40, 200, 80, 255};
    });
    res_->semblans[0] = {kGcResInUse | kGcResRasterMade, 5, picture, 1};
  }
  void TearDown() override {
    if (res_) {
      res_->loaded = 0;
      res_->semblans[0].flags = 0;
      func_0021a1b0();
    }
    pscModelUseCalls(nullptr);
    qz_guest_write32(kwln::kMainCamera, 0);
    qz_guest_write32(kwln::kSgRenderStateSetWord, savedSetter_);
    qzsg__sgIm3DClose(qz_g2h(kSgEngineGlobals), kIm3DOffset, 124);
    qzsg__sgIm3DGlobals = 0;
    AtomicGl::TearDown();
  }
  template <class F>
  GuestAddress texture(F texel) {
    std::vector<uint8_t> bytes(4 * kTexels * kTexels);
    for (int y = 0; y < kTexels; ++y)
      for (int x = 0; x < kTexels; ++x) std::memcpy(&bytes[4 * size_t(y * kTexels + x)], &static_cast<const Texel&>(texel(x, y)), 4);
    SgRaster* r = make(kTexels, kTexels, 0x0504);
    EXPECT_NE(r, nullptr);
    if (!r) return 0;
    EXPECT_EQ(fill(r, bytes), 1);
    return qz_h2g(r);
  }
  PscModel* semblan_card(float x, const float* rotation) {
    auto* m = qz_guest_ptr<PscModel>(block(sizeof(PscModel)));
    sflDataSetupLayoutPanel(m);
    func_0020c590(m, 5);
    m->semblan.overlay3Strength = 0.3f;
    m->semblan.glowStrength = 0.4f;
    const float at[3] = {x, 0, 12};
    pscModelSetSpritePosition(m, at);
    pscModelSetSpriteRotation(m, rotation);
    return m;
  }
  static const uint8_t* px_at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) { return &px[(size_t(y) * kSide + x) * 4]; }

  GcResWork* res_ = nullptr;
  GuestAddress savedSetter_ = 0;
};

TEST_F(CardModelGl, ACardFacingTheCameraShowsItsFaceAndOneTurnedAwayOnlyItsBack) {
  // The camera at the origin looks down +z. A card's face looks along its model +z: with no
  // turn it faces away from the camera, with a half turn about y towards it.
  const float none[4] = {0, 0, 0, 1}, half[4] = {0, 1, 0, 0};
  PscModel* away = semblan_card(-4.5f, none);
  PscModel* towards = semblan_card(4.5f, half);
  frame_sized(kSide, kSide);
  {
    QzpcEeFloatModeScope mode;
    pscModelDraw(away);
    pscModelDraw(towards);
  }
  const std::vector<uint8_t> px = read_sized(kSide, kSide);
  EXPECT_TRUE(put_test_png("card-model-gl.png", px.data(), kSide, kSide, true));

  // The two cards' centres, 4.5 units either side at depth 12, lie 48 pixels either side of the
  // middle.
  const uint32_t mid = kSide / 2, off = uint32_t(4.5 / 12.0 * kSide / 2);
  // World +x shows on the left: the card turned towards the camera (at x +4.5) on the left.
  const uint8_t* face = px_at(px, mid - off, mid);
  const uint8_t* back = px_at(px, mid + off, mid);
  EXPECT_NEAR(back[0], 40, 3);
  EXPECT_NEAR(back[1], 60, 3);
  EXPECT_NEAR(back[2], 200, 3);
  // The face shows the picture's green or yellow (plus the additive overlays), never the blue.
  EXPECT_GT(face[1], 150) << int(face[0]) << "," << int(face[1]) << "," << int(face[2]);
  EXPECT_LT(face[2], 150);
  // The card's corners and the background stay black beyond the cards.
  for (auto [x, y] : {std::pair{4u, 4u}, {mid, mid}, {mid, 8u}, {kSide - 4, kSide - 4}}) {
    const uint8_t* p = px_at(px, x, y);
    EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << x << "," << y;
  }
  // The outer frame's gold ring shows near the face's edge: the card is 6 units wide, 64 pixels.
  const uint32_t face_x = mid - off;
  bool gold = false;
  for (uint32_t x = face_x - 34; x < face_x - 26; ++x) {
    const uint8_t* p = px_at(px, x, mid);
    gold = gold || (p[0] > 180 && p[1] > 150 && p[2] < 120);
  }
  EXPECT_TRUE(gold) << "the outer frame's ring";
}


// The card reward's lay-out on real GL at 640 x 448: two won Semblan cards set up, placed and
// faded in by the reward itself (its start, lay-out and fade A over 30 frames) under a camera
// standing where the card game's camera stands (0, 100, 0) and looking down +z; drawn by the
// reward's draw and read back. Checked against the lay-out: the first card centred on screen x 320
// at y 184 shows its face; the space between the cards and above them stays clear.
int32_t screen_mode(int32_t* w, int32_t* h) {
  *w = 640, *h = 448;
  return 1;
}
const PscModelCalls kScreenCalls = {SgpGsRenderStateSet, no_widescreen, screen_mode};

TEST_F(CardModelGl, TheRewardLaysItsWonCardsOutAlongTheRowAndFadesThemIn) {
  constexpr uint32_t kW640 = 640, kH448 = 448;
  // The camera of the card game: at (0, 100, 0), a 640 x 448 view (window 1 x 0.7).
  func_004d8e80(nullptr, camera_, 0);
  auto* frame = qz_guest_ptr<SgFrame>(camera_->frame);
  frame->ltm.pos = {0, 100, 0};
  camera_->viewWindow = {1, 0.7f};
  camera_->recipViewWindow = {1, 1 / 0.7f};
  ASSERT_EQ(func_004d84c0(nullptr, camera_, 0), 1);
  pscModelUseCalls(&kScreenCalls);
  auto* poses = qz_guest_ptr<GcPoseWork>(block(sizeof(GcPoseWork)));
  gcPoseInit(poses);
  auto* reward = qz_guest_ptr<BrRewardWork>(block(sizeof(BrRewardWork)));
  brRewardInit(reward);
  BrRewardFlowCalls flow = brRewardOwnFlowCalls();
  flow.request_suit = [](int32_t, int32_t) {};
  flow.request_semblan = [](int32_t) {};
  flow.textures_pending = [] { return 0; };
  flow.cards_return = [] {};
  flow.cards_returning = [] { return 0; };
  flow.cards_reset = [] {};
  flow.cards_end_render = [] {};
  flow.window_message = [](int32_t) { return 1; };
  flow.window_update = [](int32_t) {};
  flow.window_state = [] { return 1; };  // the first Semblan's message stays open
  flow.window_string = [](int32_t, const char*) {};
  flow.cue = [](int32_t, int32_t, int32_t, int32_t) {};
  brRewardUseFlowCalls(&flow);
  brRewardUseScriptImage(nullptr, 0);
  const int32_t card[3] = {kBrRewardSemblan, 5, 0};
  brRewardRegisterEntry(card);
  brRewardRegisterEntry(card);
  testing::internal::CaptureStderr();
  {
    QzpcEeFloatModeScope mode;
    brRewardStart();
    for (int i = 0; i < 33; ++i) {  // the first frame, the lay-out, then fade A's 30 frames
      func_0024db90();
      func_0024dc10();
      brRewardUpdate();
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(reward->mode, kBrRewardModePresented);
  EXPECT_EQ(reward->state, 2);
  EXPECT_EQ(reward->fadeA.alpha, 256);
  frame_sized(kW640, kH448);
  {
    QzpcEeFloatModeScope mode;
    brRewardDraw();
  }
  const std::vector<uint8_t> px = read_sized(kW640, kH448);
  EXPECT_TRUE(put_test_png("reward-layout-gl.png", px.data(), kW640, kH448, true));
  brRewardShutdown();
  brRewardUseFlowCalls(nullptr);
  gcPoseShutdown();
  pscModelUseCalls(&kCalls);
  const auto pixel = [&](uint32_t x, uint32_t y) { return &px[(size_t(y) * kW640 + x) * 4]; };
  // The first card's face at (320, 184): the picture's green or yellow.
  const uint8_t* face = pixel(320, 184);
  EXPECT_GT(face[1], 150) << int(face[0]) << "," << int(face[1]) << "," << int(face[2]);
  EXPECT_LT(face[2], 150);
  // The second card 220 pixels to the right, the cards 200 pixels wide (the panel scale's width):
  // clear between them and left of the first; the top of the screen clear.
  const uint8_t* second = pixel(540, 184);
  EXPECT_GT(second[1], 150) << int(second[0]) << "," << int(second[1]) << "," << int(second[2]);
  for (auto [x, y] : {std::pair{430u, 184u}, {210u, 184u}, {320u, 4u}, {100u, 300u}}) {
    const uint8_t* p = pixel(x, y);
    EXPECT_TRUE(p[0] < 16 && p[1] < 16 && p[2] < 16) << x << "," << y;
  }
}

}  // namespace
