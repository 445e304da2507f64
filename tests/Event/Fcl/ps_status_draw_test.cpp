// The Semblan status preview's drawing over recording stand-ins of the sprite layer, the card
// drawing and the picture: the kinds' steps by label mode, the page row, the compendium tabs, the
// sliding comparison (offsets checked as bit patterns), the bonus digits and the layers reached
// through the kind table on the kernel's frames.
#include <cstdio>
#include <string>
#include <vector>

#include "Event/Fcl/ps_status.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Presentation/spr_set.h"
#include "fcl_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

constexpr GuestAddress kWork = 0x1C00000, kSprite = 0x1C01000, kRows = 0x1C02000, kControl = 0x1C03000;
constexpr GuestAddress kS3 = 0x60003, kS4 = 0x60004, kS4b = 0x6004B;

std::vector<std::string> gOut;

std::string set_name(GuestAddress s) { return s == kS3 ? "S3" : s == kS4 ? "S4" : s == kS4b ? "S4b" : "?"; }
std::string fmt(const char* f, auto... a) {
  char b[128];
  std::snprintf(b, sizeof b, f, a...);
  return b;
}

void record_card(const char* kind, float x, float y, uint8_t alpha, DatSemblan* s) {
  gOut.push_back(fmt("%s %08X %g a%d #%d", kind, qzpc_ee_bits(x), y, alpha, s->id));
}

const PsStatusDrawServices kDraw = {
    [](GuestAddress, GuestAddress set, int32_t frame) -> GuestAddress {
      auto* sp = qz_guest_ptr<CampD8Sprite>(kSprite);
      *sp = CampD8Sprite{};
      sp->set = set;
      sp->frame = frame;
      return kSprite;
    },
    [](GuestAddress s, int32_t states) {
      const auto* sp = qz_guest_ptr<CampD8Sprite>(s);
      EXPECT_EQ(states, 1);
      EXPECT_EQ(sp->scaleX, 4096);
      EXPECT_EQ(sp->scaleY, 4096);
      EXPECT_EQ(sp->red & sp->green & sp->blue, 255);
      std::string line = fmt("%s %d (%g,%g) f%d", set_name(sp->set).c_str(), sp->frame, sp->x, sp->y, sp->fade);
      if (sp->angle != 0.0f || sp->pivotX) line += fmt(" r%g o%d", sp->angle, sp->pivotX);
      gOut.push_back(line);
    },
    [](GuestAddress) {},
    [](float x, float y, float, const CampStatPreview*, DatSemblan* s, uint8_t a) { record_card("card", x, y, a, s); },
    [](float x, float y, float, const CampStatPreview*, DatSemblan* s, uint8_t a) { record_card("plain", x, y, a, s); },
    [](float x, float y, float, const CampStatPreview*, DatSemblan* s, uint8_t a) { record_card("alt", x, y, a, s); },
    [](KwlnTask* c) { gOut.push_back(fmt("picture %d", qz_h2g(c) == kControl)); },
    [](int32_t arcana) -> int32_t { return 100 + arcana; },
    [](int32_t link) -> int32_t { return link == 107 ? 10 : -1; },
};

class PsStatusDraw : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    gOut.clear();
    psStatusUseDrawServices(&kDraw);
    w = qz_guest_ptr<PsStatusWork>(kWork);
    *w = PsStatusWork{};
    w->alpha = 255;
    w->sprites3 = kS3;
    w->pictureControl = kControl;
    w->entry.semblan.id = 40;
    w->compareEntry.semblan.id = 41;
    // The Semblan base rows: Semblan 40's arcana is 7.
    qz_guest_write32(kDatSemblanBaseRowsWord, kRows);
    qz_guest_ptr<uint8_t>(kRows + 14 * 40)[2] = 7;
  }
  void TearDown() override {
    psStatusUseDrawServices(nullptr);
    Guest::TearDown();
  }
  void kind(uint32_t k) {
    w->kind = k;
    (k == 2 || k == 4 ? w->sprites4b : w->sprites4) = k == 2 || k == 4 ? kS4b : kS4;
  }
  std::vector<std::string> take() { return std::exchange(gOut, {}); }
  PsStatusWork* w = nullptr;
};

const std::vector<std::string> kBackdrop = {"S3 5 (0,37) f0", "S3 6 (363,37) f0", "S3 4 (0,98) f0", "S3 3 (0,0) f0",
                                            "picture 1"};
std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(PsStatusDraw, CombineShowsTheBonusInLabelModesZeroAndTwoOnly) {
  kind(2);
  w->entry.bonusExp = 2500;
  w->count = 4;
  w->index = 1;
  const std::vector<std::string> labels = {"S3 21 (22,12) f0", "S3 22 (539,12) f0"};
  // The rank 10 of arcana 7's link climbs 4 units per glyph; "  2500" ends at x 612.
  const std::vector<std::string> bonus = {"S4b 0 (361,201) f0", "S4b 3 (526,199) f0",  "S4b 2 (549,195) f0",
                                          "S4b 4 (504,268) f0", "S4b 7 (531,264) f0",  "S4b 2 (558,260) f0",
                                          "S4b 2 (585,256) f0"};
  const std::vector<std::string> pages = {"S3 23 (177,10) f0", "S3 25 (177,8) f0", "S3 24 (251,10) f0",
                                          "S3 28 (251,8) f0",  "S3 23 (325,10) f0", "S3 29 (325,8) f0",
                                          "S3 23 (399,10) f0", "S3 37 (399,8) f0"};
  const std::vector<std::string> card = {"card 00000000 0 a255 #40"};
  w->labelMode = 0;
  psStatusDrawHighCombine(w);
  EXPECT_EQ(take(), join({kBackdrop, card, {"S3 20 (193,8) f0"}, bonus}));
  w->labelMode = 1;
  psStatusDrawHighCombine(w);
  EXPECT_EQ(take(), join({kBackdrop, card, labels, {"S3 20 (193,8) f0"}}));
  w->labelMode = 2;
  psStatusDrawHighCombine(w);
  EXPECT_EQ(take(), join({kBackdrop, card, labels, pages, bonus}));
  // No bonus, or no Semblan: the whole block goes, its frame included.
  w->labelMode = 0;
  w->entry.bonusExp = 0;
  psStatusDrawHighCombine(w);
  EXPECT_EQ(take(), join({kBackdrop, card, {"S3 20 (193,8) f0"}}));
  // The low layer is the screen frame with its two rotated bands; kinds 2 and 4 have no decorations.
  psStatusDrawLowCombine(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"S3 2 (0,0) f0", "S3 0 (-357,189) f0 r-35 o0",
                                              "S3 1 (-97,189) f0 r-35 o-260"}));
  fclMiscDrawStatusDecorations(w);
  EXPECT_TRUE(take().empty());
}

TEST_F(PsStatusDraw, ThePageRowLaysOutItsCountWithTheLastPageLabelled) {
  kind(2);
  w->alpha = 100;
  w->count = 3;
  w->index = 2;
  FUN_003cacc0(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"S3 23 (195,10) f155", "S3 25 (195,8) f155", "S3 23 (279,10) f155",
                                              "S3 27 (279,8) f155", "S3 24 (363,10) f155", "S3 38 (363,8) f155"}));
}

TEST_F(PsStatusDraw, TheBookShowsItsPageOrCardUnderTheTabs) {
  kind(4);
  w->labelMode = 3;
  w->count = 2;
  w->index = 0;
  const std::vector<std::string> labels = {"S3 21 (22,12) f0", "S3 22 (539,12) f0"};
  psStatusDrawHighBook(w);
  EXPECT_EQ(take(), join({{"S3 3 (0,0) f0"}, labels,
                          {"S3 51 (149,10) f0", "S3 53 (270,10) f0", "S3 55 (149,10) f0", "S3 50 (341,10) f0",
                           "S3 52 (462,10) f0", "S3 56 (341,10) f0"}}));
  w->index = 1;
  psStatusDrawHighBook(w);
  EXPECT_EQ(take(), join({kBackdrop, {"card 00000000 0 a255 #40"}, labels,
                          {"S3 50 (149,10) f0", "S3 52 (270,10) f0", "S3 54 (149,10) f0", "S3 51 (341,10) f0",
                           "S3 53 (462,10) f0", "S3 57 (341,10) f0"}}));
  // The registration comparison: without a slide the selected side's card alone, then mode 4's tabs.
  w->labelMode = 4;
  psStatusDrawHighBook(w);
  EXPECT_EQ(take(), join({kBackdrop, {"card 00000000 0 a255 #41"}, labels,
                          {"S3 70 (121,10) f0", "S3 53 (283,10) f0", "S3 72 (121,10) f0", "S3 69 (329,10) f0",
                           "S3 52 (491,10) f0", "S3 73 (329,10) f0"}}));
  w->labelMode = 9;
  psStatusDrawHighBook(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"S3 20 (193,8) f0"}));
}

TEST_F(PsStatusDraw, TheComparisonCardsLeaveAndEnterByTheirPhases) {
  QzpcEeFloatModeScope mode;
  // Planted constants: the outgoing phase spans 0.6 of the slide, a quarter turn of the sine.
  qz_guest_write32(kPsStatusSlideShare, qzpc_ee_bits(0.6f));
  qz_guest_write32(kPsStatusSlideAngle, qzpc_ee_bits(1.5707964f));
  kind(4);
  w->flags = kPsStatusSliding;
  w->slideFrames = 15;  // g = trunc(15 x 0.6) = 9, m = trunc(15 x 0.3) = 4
  w->index = 1;
  // h 0: only the outgoing card A, at offset 0 (1 + sin(3pi/2) is 0) and full opacity.
  w->slidePos = 0;
  FUN_003ca960(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"card 00000000 0 a255 #40"}));
  // Toward index 0 the offsets are negated: h 0 gives -0.0.
  w->index = 0;
  w->slidePos = 15;
  FUN_003ca960(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"card 80000000 0 a255 #41"}));
  w->index = 1;
  // Below m only the outgoing card; above g only the incoming one.
  w->slidePos = 3;
  FUN_003ca960(w);
  auto out = take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].substr(out[0].size() - 3), "#40");
  w->slidePos = 14;
  FUN_003ca960(w);
  out = take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].substr(out[0].size() - 3), "#41");
  // Once the update has cleared the slide bit the selected card is drawn alone at offset 0.
  w->flags = 0;
  FUN_003ca960(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"card 00000000 0 a255 #41"}));
  // The values hidden: every card of the comparison is the card without values.
  w->flags = kPsStatusSliding | kPsStatusNoValues;
  w->slidePos = 0;
  FUN_003ca960(w);
  EXPECT_EQ(take(), (std::vector<std::string>{"plain 00000000 0 a255 #40"}));
}

TEST_F(PsStatusDraw, BattleShuffleAndAntiqueDrawDecorationsOnlyWithTheirSecondSet) {
  const std::vector<std::string> frame = {"S3 2 (0,0) f0", "S3 0 (-357,189) f0 r-35 o0",
                                          "S3 1 (-97,189) f0 r-35 o-260"};
  const std::vector<std::string> decorations = {"S4 0 (170,8) f0", "S4 1 (376,8) f0"};
  const std::vector<std::string> labels = {"S4 2 (42,12) f0", "S4 3 (519,12) f0"};
  kind(0);
  w->labelMode = 1;
  psStatusDrawHighBattle(w);
  EXPECT_EQ(take(), join({frame, kBackdrop, {"card 00000000 0 a255 #40"}, decorations, labels,
                          {"S4 13 (468,417) f0", "S4 14 (561,417) f0"}}));
  w->sprites4 = 0;  // no second set: its decorations, labels and corner marks are skipped
  psStatusDrawHighBattle(w);
  EXPECT_EQ(take(), join({frame, kBackdrop, {"card 00000000 0 a255 #40"}}));
  kind(3);
  w->labelMode = 0;
  psStatusDrawHighAntique(w);
  EXPECT_EQ(take(), join({frame, kBackdrop, {"alt 00000000 0 a255 #40"}, decorations}));
  w->flags = kPsStatusNoValues;
  psStatusDrawHighShuffle(w);
  EXPECT_EQ(take(), join({frame, kBackdrop, {"plain 00000000 0 a255 #40"}, decorations}));
}

TEST_F(PsStatusDraw, TheLayerTasksReachTheKindsThroughTheTable) {
  // The executable's table as the console holds it: guest addresses of the kind functions.
  const uint32_t rows[5][3] = {{0x3C9840, 0x3CD0A0, 0x3CD0B0}, {0x3C9840, 0x3CD590, 0x3CD5A0},
                               {0x3C9840, 0x3CB100, 0x3CB1F0}, {0x3C9840, 0x3CCC30, 0x3CCC40},
                               {0x3C9840, 0x3CB960, 0x3CBA50}};
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 3; ++j) qz_guest_write32(kPsStatusKindTable + 12 * k + 4 * j, rows[k][j]);
  KwlnTask* t = psStatusStart(nullptr, 2, 5, 5);
  ASSERT_NE(t, nullptr);
  auto* pw = static_cast<PsStatusWork*>(kwlnTaskGetWorkData(t));
  pw->state = 99;  // keep the load steps out: only the layers run
  pw->flags = kPsStatusShown;
  pw->alpha = 255;
  pw->sprites3 = kS3;
  pw->labelMode = 7;
  pw->entry.semblan.id = 5;
  for (int i = 0; i < 2; ++i) kwlnTaskMain();
  const auto out = take();
  ASSERT_GE(out.size(), 5u);
  // Low layer (the screen frame) before the high layer (backdrop, picture, card).
  EXPECT_EQ(out[0], "S3 2 (0,0) f0");
  EXPECT_EQ(out[3], "S3 5 (0,37) f0");
  pw->sprites3 = 0;  // the stand-in set is no set to destroy
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
}

TEST_F(PsStatusDraw, TheFullSpriteDrawTakesEveryField) {
  std::vector<CampD8Sprite> seen;
  static std::vector<CampD8Sprite>* sink;
  sink = &seen;
  PsStatusDrawServices capture = kDraw;
  capture.setSprite = [](GuestAddress s, int32_t) { sink->push_back(*qz_guest_ptr<CampD8Sprite>(s)); };
  psStatusUseDrawServices(&capture);
  EXPECT_EQ(psStatusDrawSprite(12, -4, 2.5f, 0x10203040u, 9, -6, 7, 45.0f, 0.5f, 1.25f, kS4), 0);
  ASSERT_EQ(seen.size(), 1u);
  const CampD8Sprite& s = seen[0];
  EXPECT_EQ(s.frame, 9);
  EXPECT_EQ(s.x, 12.0f);
  EXPECT_EQ(s.y, -4.0f);
  EXPECT_EQ(s.depth, 2.5f);
  EXPECT_EQ(s.fade, 255 - 0x40);
  EXPECT_EQ(s.red, 0x10);
  EXPECT_EQ(s.green, 0x20);
  EXPECT_EQ(s.blue, 0x30);
  EXPECT_EQ(s.pivotX, -6);
  EXPECT_EQ(s.pivotY, 7);
  EXPECT_EQ(s.angle, 45.0f);
  EXPECT_EQ(s.scaleX, 2048);
  EXPECT_EQ(s.scaleY, 5120);
}

}  // namespace
