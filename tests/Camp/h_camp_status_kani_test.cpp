// The pause menu's party and Semblan panel controls over the kernel's task system: each request
// state plays its animation with the card drawn where and how faded the frame says, then rests.
// The card drawings are recording stand-ins; the member's Semblan is planted game data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camp_fixture.h"
#include "Main/dat.h"
#include "Main/dat_record.h"

using namespace camp_test;
using task_test::Names;

namespace {

Names gDraws;
std::string pos(float x, float y) { return std::to_string(int(x)) + "," + std::to_string(int(y)); }
void draw_party(float x, float y, float z, uint16_t member, int32_t fade) {
  EXPECT_EQ(z, 100.0f);
  gDraws.push_back("card" + std::to_string(member) + " " + pos(x, y) + " " + std::to_string(fade));
}
void draw_party_appear(float x, float y, float, uint16_t, int32_t step) {
  gDraws.push_back("appear " + pos(x, y) + " " + std::to_string(step));
}
void draw_semblan(float x, float y, float z, DatSemblan* s, int32_t fade) {
  EXPECT_EQ(z, 100.0f);
  EXPECT_EQ(s, &datGameData().stock[2]);
  gDraws.push_back("semblan " + pos(x, y) + " " + std::to_string(fade));
}
void draw_semblan_appear(float x, float y, float, DatSemblan*, int32_t step) {
  gDraws.push_back("appear " + pos(x, y) + " " + std::to_string(step));
}
const CampPanelDrawServices kStandIns = {draw_party, draw_party_appear, draw_semblan, draw_semblan_appear};

class CampPanelTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUsePanelDrawServices(&kStandIns);
    gDraws.clear();
    // The hero's current Semblan: stock slot 2.
    DatGameData& g = datGameData();
    g.flags[144] = 0;
    std::memset(g.stock, 0, sizeof g.stock);
    g.equippedStockSlot = 2;
    g.stock[2].flags = 1;
    g.stock[2].id = 0x33;
  }
  void TearDown() override {
    h_campUsePanelDrawServices(nullptr);
    CampTest::TearDown();
  }
  // Writes a request into a started control and runs it back to rest; the draws of each frame.
  template <class W>
  static Names play(KwlnTask* control, int32_t request, int32_t shown, int* frames) {
    W* w = work<W>(control);
    w->shown = shown;
    w->state = request;
    gDraws.clear();
    *frames = 0;
    do {
      pass();
      ++*frames;
    } while (w->state != 0 && *frames < 50);
    return gDraws;
  }
};

TEST_F(CampPanelTest, PartyCardRequestsPlayTheirFramesAndRest) {
  KwlnTask* c = h_campCreatePcKaniControlTask(root_);
  pass();  // starts
  auto* w = work<CampPcKaniWork>(c);
  int frames = 0;

  // Slide out to the left over eight frames after the frame that starts it.
  EXPECT_EQ(play<CampPcKaniWork>(c, 5, 1, &frames),
            (Names{"card1 30,219 0", "card1 -32,219 31", "card1 -95,219 63", "card1 -157,219 95",
                   "card1 -220,219 127", "card1 -282,219 159", "card1 -345,219 191", "card1 -407,219 223",
                   "card1 -470,219 255"}));
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(w->shown, 0);
  // Resting and hidden, nothing is drawn; the fade-out of a hidden card only returns it to rest.
  EXPECT_TRUE(play<CampPcKaniWork>(c, 11, 0, &frames).empty());
  EXPECT_EQ(frames, 1);
  EXPECT_TRUE(play<CampPcKaniWork>(c, 13, 0, &frames).empty());

  // Two still frames, a slide right with its fade, and the card gone on the eighth step.
  EXPECT_EQ(play<CampPcKaniWork>(c, 13, 1, &frames),
            (Names{"card1 30,219 0", "card1 30,219 0", "card1 30,219 0", "card1 30,219 0", "card1 110,219 51",
                   "card1 190,219 102", "card1 270,219 153", "card1 350,219 204"}));
  EXPECT_EQ(frames, 9);
  EXPECT_EQ(w->shown, 0);

  // The appear animation runs steps 1 to 21 and leaves the card shown and drawn at rest.
  const Names appear = play<CampPcKaniWork>(c, 1, 0, &frames);
  ASSERT_EQ(appear.size(), 21u);
  EXPECT_EQ(appear.front(), "appear 30,219 1");
  EXPECT_EQ(appear.back(), "appear 30,219 21");
  EXPECT_EQ(w->shown, 1);
  gDraws.clear();
  pass();
  EXPECT_EQ(gDraws, (Names{"card1 30,219 0"}));

  // The fade-in from the left ends shown, at its place.
  const Names in = play<CampPcKaniWork>(c, 7, 0, &frames);
  EXPECT_EQ(frames, 9);
  ASSERT_EQ(in.size(), 8u);
  EXPECT_EQ(in.front(), "card1 -408,219 224");
  EXPECT_EQ(in.back(), "card1 30,219 0");
  EXPECT_EQ(w->shown, 1);
}

TEST_F(CampPanelTest, SemblanCardFollowsTheMembersSemblanAndMovesBetweenItsTwoPlaces) {
  KwlnTask* c = h_campSemblanCreateKaniControlTask(root_, nullptr);
  pass();  // starts
  auto* w = work<CampSemblanKaniWork>(c);
  pass();
  EXPECT_EQ(w->semblan, qz_h2g(&datGameData().stock[2]));
  int frames = 0;

  // Slide in from the right to the small place: step 1 is drawn on the request's own frame.
  const Names in = play<CampSemblanKaniWork>(c, 9, 0, &frames);
  EXPECT_EQ(frames, 10);
  ASSERT_EQ(in.size(), 10u);
  EXPECT_EQ(in[0], "semblan 372,96 230");
  EXPECT_EQ(in[1], "semblan 332,96 204");
  EXPECT_EQ(in[9], "semblan 12,96 0");
  EXPECT_EQ(w->layout, 1);
  EXPECT_EQ(w->shown, 1);
  gDraws.clear();
  pass();
  EXPECT_EQ(gDraws, (Names{"semblan 12,96 0"}));

  // The cross-fade draws both places each frame and rests at the standard place.
  const Names cross = play<CampSemblanKaniWork>(c, 13, 1, &frames);
  EXPECT_EQ(frames, 20);
  ASSERT_EQ(cross.size(), 40u);
  EXPECT_EQ(cross[0], "semblan 12,96 12");
  EXPECT_EQ(cross[1], "semblan 30,219 243");
  EXPECT_EQ(cross[39], "semblan 30,219 0");
  EXPECT_EQ(w->layout, 0);
  gDraws.clear();
  pass();
  EXPECT_EQ(gDraws, (Names{"semblan 30,219 0"}));

  // The appear animation runs steps 1 to 30 at the standard place.
  const Names appear = play<CampSemblanKaniWork>(c, 1, 0, &frames);
  ASSERT_EQ(appear.size(), 30u);
  EXPECT_EQ(appear.back(), "appear 30,219 30");
  // A fade-out of a hidden card returns it to rest at once.
  EXPECT_TRUE(play<CampSemblanKaniWork>(c, 5, 0, &frames).empty());
  EXPECT_EQ(frames, 1);
}

}  // namespace
