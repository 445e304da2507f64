// The pause menu's side cards as drawn: every sprite, rectangle, text and state
// change the party and Semblan cards send to the sprite and font services,
// recorded by value; the member's numbers come from recording stand-ins of the
// data store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Main/dat_record.h"
#include "camp_card_standins.h"
#include "camp_fixture.h"

using namespace camp_test;
using task_test::Names;

namespace {

class CampCardTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseCardServices(&kRecording);
    std::memcpy(qz_g2h(0x7CB66C), "<%s>", 5);  // the game data's name format
    gMember = Member{};
    gSemblanState = 0;
    h_campBadStatusCounter() = 0;
    h_campRingPulseCounter() = 0;
    gOut.clear();
    semblan_.id = 0x33;
    semblan_.level = 7;
  }
  void TearDown() override {
    h_campUseCardServices(nullptr);
    std::memset(qz_g2h(0x7CB66C), 0, 5);
    CampTest::TearDown();
  }
  static Names take() {
    Names n;
    n.swap(gOut);
    return n;
  }
  DatSemblan semblan_{};
};

TEST_F(CampCardTest, ThePartyCardAtRestDrawsItsNumbersGaugesAndCondition) {
  h_campStatusDrawStatus(30.0f, 219.0f, 100.0f, 1, 40);
  // 100 of 250 HP fills 30 of 76 pixels; 9 of 40 SP fills 17.
  EXPECT_EQ(take(), (Names{"card 0 52,246 f40", "digit 12 111,258 f40",
                           "digit 13 126,258 f40",  // level 12
                           "text <Ren> 155,255 z99 FFFFFFD7 10 1 16 120", "rect 256,278 46x10", "card 4 225,278 f40",
                           "digit 12 109,277 f40", "digit 11 124,277 f40", "digit 11 139,277 f40",
                           "digit 13 168,277 f40 d102", "digit 16 183,277 f40 d102", "digit 11 198,277 f40 d102",
                           "rect 243,294 59x10", "card 5 225,294 f40", "digit 20 139,292 f40",
                           "digit 15 183,292 f40 d102", "digit 11 198,292 f40 d102", "card 12 214,295 f40"}));
}

TEST_F(CampCardTest, ValuesGaugesAndConditionsAtTheirEdges) {
  struct Case {
    int32_t hp, maxHp;
    Names row;
  };
  // HP 100 shows "1", "0", "0"; 10 shows two digits; 9 a single one at the ones
  // column; a full gauge draws no hiding rectangle; a maximum of 0 draws an
  // empty gauge.
  const Case cases[] = {
      {100, 100, {"card 4 225,278 f0", "digit 12 109,277 f0", "digit 11 124,277 f0", "digit 11 139,277 f0"}},
      {10, 100, {"rect 233,278 69x10", "card 4 225,278 f0", "digit 12 124,277 f0", "digit 11 139,277 f0"}},
      {9, 100, {"rect 232,278 70x10", "card 4 225,278 f0", "digit 20 139,277 f0"}},
      {0, 0, {"rect 226,278 76x10", "card 4 225,278 f0", "digit 11 139,277 f0"}},
  };
  for (const Case& c : cases) {
    gMember.hp = c.hp, gMember.maxHp = c.maxHp;
    h_campStatusDrawHp(30.0f, 219.0f, 100.0f, 1, 76 - (c.maxHp ? c.hp * 76 / c.maxHp : 0), 0);
    Names got = take();
    ASSERT_GE(got.size(), 2u);
    got.erase(got.begin());                                                 // the name
    got.resize(got.size() - (c.maxHp >= 100 ? 3 : c.maxHp >= 10 ? 2 : 1));  // the maximum
    EXPECT_EQ(got, c.row) << c.hp << "/" << c.maxHp;
  }
  const int32_t frames[] = {11, 13, 12, 16, 14, 15, 43, 43};
  for (int32_t c = 0; c < 8; ++c) {
    gMember.condition = c == 7 ? -1 : c;
    h_campStatusDrawPhysicalCondition(0.0f, 0.0f, 100.0f, 1, 0);
    EXPECT_EQ(take(), Names{"card " + std::to_string(frames[c]) + " 184,76 f0"}) << c;
  }
  // The card at rest with a maximum HP of 0 shows the gauge empty.
  gMember.hp = gMember.maxHp = 0;
  h_campStatusDrawStatus(30.0f, 219.0f, 100.0f, 1, 0);
  const Names card = take();
  EXPECT_NE(std::find(card.begin(), card.end(), "rect 226,278 76x10"), card.end());
  // The level's digits, between the card's frame and the name: a tens digit at x + 81 from
  // level 10 up (font frames 11 to 20 are 0 to 9), the ones digit at x + 96.
  const struct {
    int32_t level;
    Names digits;
  } levels[] = {
      {1, {"digit 12 126,258 f0"}},
      {9, {"digit 20 126,258 f0"}},
      {10, {"digit 12 111,258 f0", "digit 11 126,258 f0"}},
      {99, {"digit 20 111,258 f0", "digit 20 126,258 f0"}},
  };
  for (const auto& l : levels) {
    gMember.level = l.level;
    h_campStatusDrawStatus(30.0f, 219.0f, 100.0f, 1, 0);
    const Names all = take();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "card 0 52,246 f0");
    const auto name =
        std::find_if(all.begin(), all.end(), [](const std::string& n) { return n.rfind("text ", 0) == 0; });
    EXPECT_EQ(Names(all.begin() + 1, name), l.digits) << "level " << l.level;
  }
}

TEST_F(CampCardTest, BadStatusSparksAdvanceOncePerCardDrawn) {
  h_campStatusDrawBadStatus(0.0f, 0.0f, 100.0f, 1);
  EXPECT_TRUE(take().empty());  // without bit 0x80 nothing, and the counter stays
  EXPECT_EQ(h_campBadStatusCounter(), 0);

  gMember.bad = 0x80;
  h_campStatusDrawBadStatus(0.0f, 0.0f, 100.0f, 1);
  // Counter 1: sparks 4, 5, 6, 10, 11 at distances 11, 26, 41, 1, 16 in the
  // directions 50, 50, 60, 70, 70 degrees; spark 6 fades back in, spark 10 has
  // just appeared.
  EXPECT_EQ(take(), (Names{"card 8 272,36 f0", "card 9 281,25 f0", "card 7 285,9 f25", "card 8 265,44 f230",
                           "card 9 270,29 f0"}));
  EXPECT_EQ(h_campBadStatusCounter(), 1);

  // Two cards drawn in one frame move the sparks two units; 99 wraps to 0.
  h_campStatusDrawStatus(0.0f, 0.0f, 100.0f, 1, 0);
  h_campStatusDrawStatus(0.0f, 0.0f, 100.0f, 1, 0);
  EXPECT_EQ(h_campBadStatusCounter(), 3);
  h_campBadStatusCounter() = 99;
  h_campStatusDrawBadStatus(0.0f, 0.0f, 100.0f, 1);
  EXPECT_EQ(h_campBadStatusCounter(), 0);
}

TEST_F(CampCardTest, ThePartyCardAppearsPieceByPiece) {
  auto frames_of = [](int32_t s) {
    h_campStatusDrawStatusTransition(30.0f, 219.0f, 100.0f, 1, s);
    return take();
  };
  EXPECT_EQ(frames_of(0), (Names{"card 0 32,246 f255"}));
  EXPECT_EQ(frames_of(1), (Names{"card 0 39,246 f170"}));
  EXPECT_EQ(frames_of(3), (Names{"card 0 52,246 f0"}));
  EXPECT_EQ(frames_of(5), (Names{"card 0 52,246 f0", "digit 12 111,258 f192", "digit 13 126,258 f192"}));
  // Step 11: the HP row starts empty and opaque-hidden; step 13 shows half of
  // its 30 pixels.
  Names s11 = frames_of(11);
  ASSERT_EQ(s11.size(), 12u);
  EXPECT_EQ(s11[3], "text <Ren> 155,255 z99 FFFFFF00 10 1 16 120");
  EXPECT_EQ(s11[4], "rect 226,278 76x10");
  Names s13 = frames_of(13);
  EXPECT_EQ(s13[3], "text <Ren> 155,255 z99 FFFFFF7F 10 1 16 120");
  EXPECT_EQ(s13[4], "rect 241,278 61x10");
  // Step 16: SP a quarter in, the condition 30 pixels left of its place, the
  // sparks start.
  gMember.bad = 0x80;
  Names s16 = frames_of(16);
  EXPECT_EQ(s16[4], "rect 256,278 46x10");  // HP full
  EXPECT_NE(std::find(s16.begin(), s16.end(), "rect 230,294 72x10"), s16.end());
  EXPECT_NE(std::find(s16.begin(), s16.end(), "card 12 184,295 f192"), s16.end());
  EXPECT_EQ(h_campBadStatusCounter(), 1);
  // From step 19 everything is in place: the same draws as the card at rest.
  gMember.bad = 0;
  Names s19 = frames_of(19);
  h_campStatusDrawStatus(30.0f, 219.0f, 100.0f, 1, 0);
  EXPECT_EQ(s19, take());
  // The mode word chooses between the two; other modes draw nothing.
  h_campStatusDrawScreen(30.0f, 219.0f, 7.0f, 100.0f, 1, 1, 9, 0);
  EXPECT_EQ(take(), s19);
  h_campStatusDrawScreen(30.0f, 219.0f, 7.0f, 100.0f, 1, 0, 1, 0);
  EXPECT_EQ(take(), (Names{"card 0 39,246 f170"}));
  h_campStatusDrawScreen(30.0f, 219.0f, 7.0f, 100.0f, 1, 2, 1, 0);
  EXPECT_TRUE(take().empty());
}

TEST_F(CampCardTest, TheSemblanCardAndItsPulsingRing) {
  // State 0: the card, arcana 5's icon, one level digit and the name; no ring.
  h_campStatusDrawSemblanSteady(12.0f, 96.0f, 100.0f, &semblan_, 0);
  EXPECT_EQ(take(), (Names{"card 1 34,213 f0", "arcana 4 117,238 f0", "digit 18 87,223 f0",
                           "text <Ilmar> 123,218 z100 FFFFFFFF 10 1 16 116"}));
  semblan_.level = 42;
  h_campStatusDrawSemblanLevel(0.0f, 0.0f, 100.0f, &semblan_, 9);
  EXPECT_EQ(take(), (Names{"digit 15 67,127 f9", "digit 13 82,127 f9"}));

  // A faded ring draws its base frame only.
  gSemblanState = 1;
  h_campStatusDrawSemblanNameAndRing(0.0f, 0.0f, 100.0f, &semblan_, 30);
  EXPECT_EQ(take(), (Names{"text <Ilmar> 111,122 z100 FFFFFFE1 10 1 16 116", "rs 6=1", "rs 7=2", "rs 8=1", "rs 9=1",
                           "rs 12=1", "rs 11=6", "rs 10=5", "rs 2=4", "gs 2=44", "gs 3=717FB", "card 26 272,110 f30",
                           "rs 6=0", "rs 8=1"}));
  EXPECT_EQ(h_campRingPulseCounter(), 0);

  // Unfaded, the pulse advances: counter 1 gives the glow's dim 127 and the two
  // rings' scales and dims, each centred on (295, 127) by its frame's size.
  gOut.clear();
  h_campStatusDrawSemblanNameAndRing(0.0f, 0.0f, 100.0f, &semblan_, 0);
  Names ring = take();
  ring.erase(ring.begin(), ring.begin() + 14);
  EXPECT_EQ(ring, (Names{"card 27 276,112 f0 m0", "rs 6=1", "rs 8=0", "gs 2=48", "gs 3=71801",
                         "card 28 276,112 f0 d127 s4096 m0", "gs 2=44", "gs 3=717FB",
                         "card 30 275,112 f0 d112 s4269 m0", "card 29 283,118 f0 d193 s3226 m0"}));
  // At the pulse's peak (counter 10) the rings have swapped sizes; 19 wraps to
  // 0.
  h_campRingPulseCounter() = 9;
  h_campStatusDrawSemblanNameAndRing(0.0f, 0.0f, 100.0f, &semblan_, 0);
  ring = take();
  EXPECT_EQ(ring[ring.size() - 2], "card 30 275,112 f0 d204 s3096 m0");
  EXPECT_EQ(ring.back(), "card 29 283,118 f0 d102 s4400 m0");
  EXPECT_EQ(ring[ring.size() - 5], "card 28 276,112 f0 d128 s4096 m0");
  h_campRingPulseCounter() = 19;
  h_campStatusDrawSemblanNameAndRing(0.0f, 0.0f, 100.0f, &semblan_, 0);
  EXPECT_EQ(h_campRingPulseCounter(), 0);
}

TEST_F(CampCardTest, TheSemblanCardAppearsFromStep15) {
  auto frames_of = [&](int32_t s) {
    h_campStatusDrawSemblanTransition(30.0f, 219.0f, 100.0f, &semblan_, s);
    return take();
  };
  EXPECT_TRUE(frames_of(14).empty());
  EXPECT_EQ(frames_of(15), (Names{"card 1 32,336 f255"}));
  EXPECT_EQ(frames_of(16), (Names{"card 1 39,336 f170", "arcana 4 75,361 f255"}));
  EXPECT_EQ(frames_of(19), (Names{"card 1 52,336 f0", "arcana 4 120,361 f64"}));
  EXPECT_EQ(frames_of(21), (Names{"card 1 52,336 f0", "arcana 4 135,361 f0", "digit 18 105,346 f192",
                                  "text <Ilmar> 141,341 z100 FFFFFF00 10 1 16 116"}));
  // From step 24 it is the card at rest.
  Names s24 = frames_of(24);
  h_campStatusDrawSemblanSteady(30.0f, 219.0f, 100.0f, &semblan_, 0);
  EXPECT_EQ(s24, take());
  h_campStatusDrawSemblan(30.0f, 219.0f, 7.0f, 100.0f, &semblan_, 0, 15, 0);
  EXPECT_EQ(take(), (Names{"card 1 32,336 f255"}));
  // No Semblan record: no card.
  h_campStatusDrawSemblanSteady(30.0f, 219.0f, 100.0f, nullptr, 0);
  h_campStatusDrawSemblanTransition(30.0f, 219.0f, 100.0f, nullptr, 20);
  EXPECT_TRUE(take().empty());
}

TEST_F(CampCardTest, TheShownPartyControlDrawsTheRealCardEachFrame) {
  h_campUsePanelDrawServices(nullptr);
  KwlnTask* c = h_campCreatePcKaniControlTask(root_);
  pass();
  work<CampPcKaniWork>(c)->shown = 1;
  gOut.clear();
  pass();
  const Names frame = take();
  h_campStatusDrawStatus(30.0f, 219.0f, 100.0f, 1, 0);
  EXPECT_EQ(frame, take());
  EXPECT_EQ(frame.front(), "card 0 52,246 f0");
}

}  // namespace
