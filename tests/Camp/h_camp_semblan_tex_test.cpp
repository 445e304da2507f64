// The pause menu's Semblan texture control over the kernel's task system: the load from file request
// to texture, Semblan 0, replacing the Semblan and ending the control, with and without a background
// load in flight. The file service, the background loader, the texture destroy and the deferred
// release task are recording stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camp_fixture.h"
#include "camp_picture_standins.h"
#include "Kernel/h_cdvd.h"

using namespace camp_test;
using task_test::Names;

namespace {

class CampSemblanTexTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseSemblanTexServices(&kPictureStandIns);
    gLoaded = gDone = false;
    gRequest = 0;
  }
  void TearDown() override {
    h_campUseSemblanTexServices(nullptr);
    CampTest::TearDown();
  }
  // Makes the control under the root and runs its first update.
  KwlnTask* open(uint32_t id) {
    KwlnTask* t = h_campCreateSemblanTextureControlTask(root_, id);
    EXPECT_NE(t, nullptr);
    pass();  // starts
    pass();  // state 0
    return t;
  }
  static CampSemblanTexWork* tex() { return work<CampSemblanTexWork>(task_at(sCampSemblanControlTask)); }
  // Loads the current Semblan up to a texture in flight (state 2).
  void to_loading() {
    gLoaded = true;
    pass();
    ASSERT_EQ(tex()->state, 2);
  }
  // Ends the root and with it the control.
  void close_menu() {
    task_test::behaviour()[root_] = [](KwlnTask*) -> GuestAddress { return kKwlnTaskEnd; };
    for (int i = 0; i < 3; ++i) pass();
  }
};

TEST_F(CampSemblanTexTest, LoadsThePictureFileThenTheTextureAndReleasesBothWithTheMenu) {
  KwlnTask* t = open(0x2A);
  EXPECT_STREQ(t->name, "CampSemblanTexControl");
  EXPECT_EQ(t->priority, 6335u);
  EXPECT_EQ(sCampSemblanControlTask, qz_h2g(t));
  EXPECT_EQ(calls(), (Names{"request camp/semblan/pst_02A.tmx 0"}));
  EXPECT_EQ(tex()->state, 1);
  EXPECT_EQ(tex()->request, gRequest);

  // The file that has not arrived keeps the control waiting.
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_EQ(tex()->state, 1);
  calls().clear();
  gLoaded = true;
  pass();
  EXPECT_EQ(calls(), (Names{"load camp/semblan/pst_02A.tmx"}));
  EXPECT_EQ(tex()->pendingLoad, kLoad);
  EXPECT_EQ(tex()->state, 2);

  calls().clear();
  pass();
  EXPECT_EQ(tex()->state, 2);
  EXPECT_EQ(tex()->texture, 0u);
  gDone = true;
  pass();
  EXPECT_EQ(calls(), (Names{"drop req"}));
  EXPECT_EQ(tex()->state, 3);
  EXPECT_EQ(tex()->texture, kTexture);
  EXPECT_EQ(tex()->pendingLoad, 0u);
  EXPECT_EQ(tex()->request, 0u);

  calls().clear();
  close_menu();
  EXPECT_EQ(calls(), (Names{"~texture " + std::to_string(kTexture)}));
  EXPECT_EQ(sCampSemblanControlTask, 0u);
}

// A picture file that cannot be read is given up with a line naming it, where the control
// polled its request for ever: the request is dropped, no texture is loaded and the control is
// never ready; the menu ends it as any other.
TEST_F(CampSemblanTexTest, APictureFileThatCannotBeReadIsGivenUpWithALine) {
  open(0x2A);
  ASSERT_EQ(tex()->state, 1);
  qz_guest_ptr<HCdvdRequest>(gRequest)->state = kCdvdFailed;
  calls().clear();
  testing::internal::CaptureStderr();
  pass();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "jqpc: camp: camp/semblan/pst_02A.tmx could not be read; the Semblan's picture is not shown\n");
  EXPECT_EQ(calls(), (Names{"drop req"}));
  EXPECT_EQ(tex()->request, 0u);
  EXPECT_EQ(tex()->texture, 0u);
  EXPECT_NE(tex()->state, 3);
  calls().clear();
  for (int i = 0; i < 3; ++i) pass();
  EXPECT_TRUE(calls().empty());
  close_menu();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(sCampSemblanControlTask, 0u);
}

TEST_F(CampSemblanTexTest, SemblanZeroIsReadyAtOnceWithNothingToDraw) {
  open(0);
  EXPECT_EQ(tex()->state, 3);
  EXPECT_EQ(tex()->texture, 0u);
  close_menu();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(sCampSemblanControlTask, 0u);
}

TEST_F(CampSemblanTexTest, ReplacingWithTheHeldSemblanChangesNothing) {
  open(0x2A);
  to_loading();
  calls().clear();
  h_campReplaceSemblanTextureControlResource(0x2A);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(tex()->state, 2);
  EXPECT_EQ(tex()->pendingLoad, kLoad);
}

TEST_F(CampSemblanTexTest, ALoadInFlightGoesToTheDeferredReleaseOnReplaceAndOnEnd) {
  open(0x2A);
  to_loading();
  calls().clear();
  h_campReplaceSemblanTextureControlResource(0x101);
  EXPECT_EQ(calls(), (Names{"free later " + std::to_string(kLoad) + " req"}));
  EXPECT_EQ(tex()->semblanId, 0x101u);
  EXPECT_EQ(tex()->state, 0);
  EXPECT_EQ(tex()->pendingLoad | tex()->request | tex()->texture, 0u);

  // The next update starts the new load; ending it in flight again hands it over, destroying nothing.
  calls().clear();
  pass();
  EXPECT_EQ(calls(), (Names{"request camp/semblan/pst_101.tmx 0"}));
  to_loading();
  calls().clear();
  close_menu();
  EXPECT_EQ(calls(), (Names{"free later " + std::to_string(kLoad) + " req"}));
  EXPECT_EQ(sCampSemblanControlTask, 0u);
}

TEST_F(CampSemblanTexTest, ReplacingAReadyPictureDestroysItAndReloads) {
  open(0x2A);
  to_loading();
  gDone = true;
  pass();
  calls().clear();
  h_campReplaceSemblanTextureControlResource(0x2B);
  EXPECT_EQ(calls(), (Names{"~texture " + std::to_string(kTexture)}));
  EXPECT_EQ(tex()->texture, 0u);
  EXPECT_EQ(tex()->state, 0);
  // With no control alive a replace does nothing.
  close_menu();
  h_campReplaceSemblanTextureControlResource(0x2C);
  EXPECT_EQ(sCampSemblanControlTask, 0u);
}

}  // namespace
