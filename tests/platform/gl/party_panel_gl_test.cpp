// The party panel's sub panel drawn by its named mode drawings (normal, battle start, in battle) on
// real GL through the immediate 2D renderer at 640 x 448, with sprite sets of untextured frames
// of known colours and sizes; each frame read back is compared pixel by pixel with a reference
// painted here from the panel's layout (portrait, plate, gauges with their fill masks, marks),
// and written as a PNG for a person to look at.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/main.h"
#include "Presentation/mix_party_panel.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "gl_raster_engine.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/bindings.h"
#include "raster_gl_fixture.h"
#include "sprite_gl_fixture.h"
#include "sg_object_modules.h"
#include "spr_builder.h"
#include "test_picture.h"

namespace {

constexpr int kW = 640, kH = 448;
constexpr int kCharacter = 2;  // portrait set 5 + 2
constexpr float kX = 200, kY = 120, kDepth = 110;
using Rgb = std::array<int, 3>;

// A frame's box and colour (opaque, untextured).
struct Box {
  int w, h;
  Rgb c;
};
SprFrame untextured(const Box& b) {
  SprFrame f = spr_frame(0, 0, b.w, b.h, uint32_t(b.c[0]) << 24 | uint32_t(b.c[1]) << 16 | uint32_t(b.c[2]) << 8 | 0xFF);
  f.flags = kSprUntextured;
  return f;
}

// The frames of the three sets the drawings use.
// Set 1: 0 plate (normal), 1 HP gauge, 2 SP gauge, 6 plate (battle).
const Box kPlate{30, 6, {200, 200, 40}}, kHpBar{32, 4, {40, 220, 60}}, kSpBar{32, 4, {60, 120, 255}},
    kBattlePlate{30, 6, {230, 120, 20}};
// Portrait set: 0 face, 1 frame (normal), 7 face, 8 frame (battle).
const Box kFace{16, 16, {250, 210, 180}}, kFrame{24, 24, {90, 40, 120}}, kBattleFace{16, 16, {255, 90, 90}},
    kBattleFrame{24, 24, {30, 30, 30}};
// Mark set 5: 1 the battle mark (square, so its quarter turn keeps its box).
const Box kMark{12, 12, {255, 255, 255}};
const Box kNone{1, 1, {0, 0, 0}};

std::string set_file(const std::vector<Box>& frames) {
  std::vector<SprFrame> f;
  for (const Box& b : frames) f.push_back(untextured(b));
  return spr_file({}, f);
}

struct Stats {
  static int32_t& hp() { static int32_t v = 0; return v; }
  static int32_t& sp() { static int32_t v = 0; return v; }
};

// The reference: boxes painted in draw order with their alpha over what is there.
struct Picture {
  std::vector<uint8_t> rgb = std::vector<uint8_t>(size_t(kW) * kH * 3, 0);
  void box(float x, float y, const Box& b, int alpha = 255) {
    for (int py = int(y); py < int(y) + b.h; ++py)
      for (int px = int(x); px < int(x) + b.w; ++px) {
        uint8_t* p = &rgb[(size_t(py) * kW + px) * 3];
        for (int i = 0; i < 3; ++i) p[i] = uint8_t((b.c[i] * alpha + p[i] * (255 - alpha) + 127) / 255);
      }
  }
};

class PartyPanelGl : public SpriteGl {
 protected:
  void SetUp() override {
    SpriteGl::SetUp();
    // The program's own drawers; the data store's answers are the test's.
    services_.draw_sprite = func_001159f0;
    services_.draw_rect = func_00113a30;
    services_.draw_mark = campD8SetSprite;
    services_.random = [] { return 0u; };
    services_.hp = [](int32_t) { return Stats::hp(); };
    services_.max_hp = [](int32_t) { return 100; };
    services_.sp = [](int32_t) { return Stats::sp(); };
    services_.max_sp = [](int32_t) { return 40; };
    services_.bad_status = [](int32_t) { return 0u; };
    services_.scenario_mode = [] { return 0u; };
    mixPartyPanelUseServices(&services_);
    // The sub panel and its slot, placed and shown.
    sub_ = static_cast<MixPartyPanelSub*>(sgtest::arena_alloc(sizeof(MixPartyPanelSub), 0));
    std::memset(sub_, 0, sizeof *sub_);
    auto* slot = static_cast<MixTransition*>(sgtest::arena_alloc(sizeof(MixTransition), 0));
    std::memset(slot, 0, sizeof *slot);
    slot->pos = {kX, kY};
    slot->depth = kDepth;
    sub_->slot = qz_h2g(slot);
    sub_->visible = 1;
    sub_->character = kCharacter;
    add_set(1, {kPlate, kHpBar, kSpBar, kNone, kNone, kNone, kBattlePlate});
    add_set(5, {kNone, kMark});
    add_set(5 + kCharacter, {kFace, kFrame, kNone, kNone, kNone, kNone, kNone, kBattleFace, kBattleFrame});
    // The 2D draw-begin phase loads the sets, a step at a time.
    for (int pass = 0; pass < 16 && !H_Maestro_00111f30(sub_->spriteSets[5 + kCharacter]); ++pass) func_001120c0();
    for (int k : {1, 5, 5 + kCharacter}) ASSERT_EQ(H_Maestro_00111f30(sub_->spriteSets[k]), 1) << k;
  }
  void TearDown() override {
    qzgl_im2d_flush();
    mixPartyPanelUseServices(nullptr);
    for (GuestAddress s : sets_) func_001124b0(s);
    SpriteGl::TearDown();
  }
  void add_set(int k, const std::vector<Box>& frames) {
    const std::string file = set_file(frames);
    void* image = sgtest::arena_alloc(uint32_t(file.size()), 0);
    std::memcpy(image, file.data(), file.size());
    sub_->spriteSets[k] = func_00112420(qz_h2g(image));
    sets_.push_back(sub_->spriteSets[k]);
  }
  // One drawing into a cleared frame, read back top row first.
  std::vector<uint8_t> draw(void (*drawing)(MixPartyPanelSub*)) {
    EXPECT_EQ(qzgl_readback_configure(1, kW, kH), 0);
    qzgl_glBindFramebuffer(GL_FRAMEBUFFER, qzgl_readback_framebuffer());
    qzgl_glViewport(0, 0, kW, kH);
    qzgl_glDepthMask(GL_TRUE);
    qzgl_glClearColor(0, 0, 0, 0);
    qzgl_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawing(sub_);
    qzgl_im2d_flush();
    std::vector<uint8_t> frame(size_t(kW) * kH * 4);
    EXPECT_EQ(qzgl_readback_rgba(kW, kH, frame.data()), 0);
    return frame;
  }
  // The layout's base layer and gauges: portrait frames p1 then p2 at (20, 18), the plate at
  // (44, 39), the HP gauge at (50, 46) and the SP gauge at (50, 51). The rectangle over each
  // gauge's unfilled part has the colour word 0xFFFFFF00: alpha 0, below the sprite alpha test's
  // reference, so it writes neither a visible colour nor depth, and the gauge shows whole.
  static Picture base(const Box& p1, const Box& p2, const Box& plate) {
    Picture r;
    r.box(kX + 20, kY + 18, p1);
    r.box(kX + 20, kY + 18, p2);
    r.box(kX + 44, kY + 39, plate);
    const int h = Stats::hp() * 32 / 100, s = Stats::sp() * 32 / 40;
    if (h != 32) r.box(kX + float(h) + 50, kY + 46, Box{32 - h, 20, {255, 255, 255}}, 0);
    r.box(kX + 50, kY + 46, kHpBar);
    if (s != 32) r.box(kX + float(s) + 50, kY + 51, Box{32 - s, 20, {255, 255, 255}}, 0);
    r.box(kX + 50, kY + 51, kSpBar);
    return r;
  }
  // Pixels off by more than 2 in a channel, and the PNG of the frame.
  static int compare(const std::vector<uint8_t>& got, const Picture& want, const std::string& png) {
    EXPECT_TRUE(put_test_png(png, got.data(), kW, kH));
    int off = 0;
    for (size_t i = 0; i < size_t(kW) * kH; ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(got[4 * i + c]) - int(want.rgb[3 * i + c])) > 2) {
          if (off < 5)
            ADD_FAILURE() << png << ": pixel (" << i % kW << ", " << i / kW << ") channel " << c << " is "
                          << int(got[4 * i + c]) << ", the reference " << int(want.rgb[3 * i + c]);
          ++off;
          break;
        }
    return off;
  }

  MixPartyPanelServices services_{};
  MixPartyPanelSub* sub_ = nullptr;
  std::vector<GuestAddress> sets_;
};

TEST_F(PartyPanelGl, TheNormalDrawingShowsThePortraitPlateAndGaugesUpToTheirFill) {
  Stats::hp() = 75, Stats::sp() = 10;  // fills 24 and 8 of 32
  sub_->mode = kMixPnlNormal;
  const auto got = draw(h_sbnmixefcDrawPartyPnlNormal);
  EXPECT_EQ(compare(got, base(kFrame, kFace, kPlate), "party-panel-normal.png"), 0);
}

TEST_F(PartyPanelGl, TheBattleStartDrawingAddsTheGrowingMarkAndMovesToInBattle) {
  Stats::hp() = 100, Stats::sp() = 40;  // full: no masks
  sub_->mode = kMixPnlFightStart;
  sub_->modeTimer = 5;  // mark A at full size and fully shown; mark B not yet shown (fade 255)
  const auto got = draw(h_sbnmixefcDrawPartyPnlFightStart);
  Picture want = base(kBattleFrame, kBattleFace, kBattlePlate);
  // Mark A: its centre at (x + 6 + 32 + 10, y + 22 + 16 + 5).
  want.box(kX + 48 - 6, kY + 43 - 6, kMark);
  EXPECT_EQ(compare(got, want, "party-panel-fight-start.png"), 0);
  EXPECT_EQ(sub_->modeTimer, 6);
  // Twelve more drawn updates end the battle start: it becomes the in-battle mode.
  for (int k = 6; k < 18; ++k) draw(h_sbnmixefcDrawPartyPnlFightStart);
  EXPECT_EQ(sub_->mode, kMixPnlFighting);
  EXPECT_EQ(sub_->modeTimer, 0);
}

TEST_F(PartyPanelGl, TheInBattleDrawingKeepsTheMarkAtFullSizeWithFadeForty) {
  Stats::hp() = 30, Stats::sp() = 40;  // HP fill 9 of 32
  sub_->mode = kMixPnlFighting;
  const auto got = draw(h_sbnmixefcDrawPartyPnlFighting);
  Picture want = base(kBattleFrame, kBattleFace, kBattlePlate);
  want.box(kX + 48 - 6, kY + 43 - 6, kMark, 255 - 40);
  EXPECT_EQ(compare(got, want, "party-panel-fighting.png"), 0);
  // The sub panel's own drawing reaches the same picture through the mode's name.
  sub_->mode = kMixPnlFighting;
  MixTransition* slot = qz_guest_ptr<MixTransition>(sub_->slot);
  slot->active = 1;  // a slot at rest at the same place: evaluated, shown
  slot->from = slot->to = {kX, kY};
  const auto through_sub = draw([](MixPartyPanelSub* s) { h_sbnmixefcDrawPartyPnlSub(s); });
  EXPECT_TRUE(through_sub == got);
}

}  // namespace
