// The Semblan display control and the deferred release task over the kernel's
// task system: the picture's load, its slide in from the right as the owner
// draws it, changes of Semblan and colour, and the release task waiting for a
// dropped load before it frees what the load produced.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kernel/h_cdvd.h"
#include "camp_fixture.h"
#include "camp_picture_standins.h"

using namespace camp_test;
using task_test::Names;

namespace {

std::vector<std::string> gDraws;
void si_draw(float depth, uint32_t rgba, int32_t edge, float x, float y, int32_t w, int32_t h, GuestAddress tex) {
  char b[128];
  std::snprintf(b, sizeof b, "%g %08X %08X %g,%g %dx%d %s", depth, rgba, edge, x, y, w, h,
                tex == kTexture ? "tex" : std::to_string(tex).c_str());
  gDraws.push_back(b);
}

class CampSemblanDispTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseSemblanDispServices(&kPictureStandIns, si_draw);
    gLoaded = gDone = false;
    gRequest = 0;
    gDraws.clear();
  }
  void TearDown() override {
    h_campUseSemblanDispServices(nullptr, nullptr);
    h_campUseSemblanFreeServices(nullptr);
    CampTest::TearDown();
  }
  KwlnTask* open(uint32_t id, uint32_t colour = 0xFFFFFFFF) {
    KwlnTask* t = h_campSemblanCreateDispCtlDrawTask(root_, 6335, 100.0f, id, colour);
    EXPECT_NE(t, nullptr);
    pass();  // starts
    pass();  // state 0
    return t;
  }
  static CampSemblanDispWork* disp(KwlnTask* t) { return work<CampSemblanDispWork>(t); }
  void ready() {
    gLoaded = gDone = true;
    pass();
    pass();
  }
  // The picture's x after each of n draws.
  static std::vector<float> slide(KwlnTask* t, int n) {
    std::vector<float> xs;
    for (int i = 0; i < n; ++i) h_campSemblanDispCtlDraw(t), xs.push_back(disp(t)->x);
    return xs;
  }
};

TEST_F(CampSemblanDispTest, ThePictureLoadsThenSlidesInAndRestsAtSixty) {
  KwlnTask* t = open(0x33);
  EXPECT_STREQ(t->name, "CampSemblanDispCtlDraw");
  EXPECT_EQ(calls(), (Names{"request camp/semblan/pst_033.tmx 0"}));
  EXPECT_EQ(disp(t)->x, 700.0f);
  EXPECT_EQ(disp(t)->y, -117.0f);
  EXPECT_EQ(disp(t)->speed, 10.0f);
  h_campSemblanDispCtlDraw(t);  // not ready: nothing drawn, nothing moved
  EXPECT_TRUE(gDraws.empty());
  EXPECT_EQ(disp(t)->x, 700.0f);
  ready();
  ASSERT_EQ(disp(t)->state, 3);

  // 10, 15, 20, ... pixels a draw; the 15th step from 105 would reach 25 and
  // rests at 60.
  const std::vector<float> xs = slide(t, 16);
  EXPECT_EQ(xs[0], 690.0f);
  EXPECT_EQ(xs[1], 675.0f);
  EXPECT_EQ(xs[13], 105.0f);
  EXPECT_EQ(xs[14], 60.0f);
  EXPECT_EQ(xs[15], 60.0f);
  EXPECT_EQ(gDraws.front(), "100 FFFFFFFF 4FA4FF19 690,-117 640x640 tex");
  EXPECT_EQ(gDraws.back(), "100 FFFFFFFF 4FA4FF19 60,-117 640x640 tex");
}

TEST_F(CampSemblanDispTest, TheSamePairOrAnAlphaChangeKeepsThePictureAndItsPlace) {
  KwlnTask* t = open(0x33);
  ready();
  slide(t, 3);
  calls().clear();
  h_campSemblanDispCtlSetSemblan(t, 0x33, 0xFFFFFFFF);
  FUN_00133b40(t, 0x80);
  EXPECT_EQ(FUN_00133b70(t), 0xFFFFFF80u);
  pass();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(disp(t)->state, 3);
  EXPECT_EQ(disp(t)->x, 655.0f);
  // Passing the faded colour back is the same pair; another colour reloads and
  // restarts the slide.
  h_campSemblanDispCtlSetSemblan(t, 0x33, 0xFFFFFF80);
  EXPECT_TRUE(calls().empty());
  h_campSemblanDispCtlSetSemblan(t, 0x33, 0xFFFFFF40);
  EXPECT_EQ(calls(), (Names{"~texture " + std::to_string(kTexture)}));
  gLoaded = gDone = false;
  pass();
  EXPECT_EQ(disp(t)->x, 700.0f);
  EXPECT_EQ(disp(t)->state, 1);
}

TEST_F(CampSemblanDispTest, ANewSemblanInFlightHandsTheLoadOverAndSemblanZeroDrawsNothing) {
  KwlnTask* t = open(0x33);
  gLoaded = true;
  pass();
  ASSERT_EQ(disp(t)->state, 2);
  calls().clear();
  h_campSemblanDispCtlSetSemblan(t, 0, 0xFFFFFFFF);
  EXPECT_EQ(calls(), (Names{"free later " + std::to_string(kLoad) + " req"}));
  EXPECT_EQ(disp(t)->pendingLoad | disp(t)->request | disp(t)->texture, 0u);
  pass();
  EXPECT_EQ(disp(t)->state, 3);
  slide(t, 2);
  EXPECT_TRUE(gDraws.empty());
  // Ending with the screen releases nothing more.
  calls().clear();
  task_test::behaviour()[root_] = [](KwlnTask*) -> GuestAddress { return kKwlnTaskEnd; };
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_TRUE(calls().empty());
}

TEST_F(CampSemblanDispTest, TheReleaseTaskWaitsForTheLoadThenFreesItsTextureAndRequest) {
  h_campUseSemblanFreeServices(&kPictureStandIns);
  auto* request = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  std::strcpy(request->name, "VOL:\\CAMP\\SEMBLAN\\PST_033.TMX");
  gRequest = qz_h2g(request);
  testing::internal::CaptureStdout();
  KwlnTask* t = h_campSemblanCreateDispCtlFreeTask(kLoad, request);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "CampSemblanDispCtlFree");
  EXPECT_EQ(t->priority, 6335u);
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_TRUE(calls().empty());  // pending: nothing freed
  gDone = true;
  for (int i = 0; i < 3; ++i) pass();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls(), (Names{"~texture " + std::to_string(kTexture), "drop req"}));
  EXPECT_FALSE(kwlnTaskExists(t) && kwlnTaskGetState(t) != int(kKwlnTaskEnding));
  EXPECT_NE(out.find("*** REQ KEY RELEASE = VOL:\\CAMP\\SEMBLAN\\PST_033.TMX \n"), std::string::npos);
  EXPECT_NE(out.find("*** RELEASE KEY = VOL:\\CAMP\\SEMBLAN\\PST_033.TMX \n"), std::string::npos);

  // Without a request: the plain line, and only the texture to free.
  calls().clear();
  testing::internal::CaptureStdout();
  h_campSemblanCreateDispCtlFreeTask(kLoad, nullptr);
  for (int i = 0; i < 3; ++i) pass();
  const std::string plain = testing::internal::GetCapturedStdout();
  EXPECT_EQ(calls(), (Names{"~texture " + std::to_string(kTexture)}));
  EXPECT_NE(plain.find("*** RELEASE KEY  \n"), std::string::npos);
  EXPECT_EQ(plain.find("REQ KEY"), std::string::npos);
}

}  // namespace
