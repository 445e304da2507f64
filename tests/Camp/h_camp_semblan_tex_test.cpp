// The pause menu's Semblan texture control over the kernel's task system: the load from file request
// to texture, Semblan 0, replacing the Semblan and ending the control, with and without a background
// load in flight. The file service, the background loader, the texture destroy and the deferred
// release task are recording stand-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camp_fixture.h"
#include "Kernel/h_cdvd.h"

using namespace camp_test;
using task_test::Names;

namespace {

constexpr GuestAddress kTexture = 0x1A00100;  // never read: the stand-ins only pass it on
constexpr GuestAddress kLoad = 0x1A00200;

bool gLoaded = false;  // the file request reports the file loaded
bool gDone = false;    // the background load has finished
GuestAddress gRequest = 0;

std::string num(GuestAddress a) { return a == gRequest && a ? "req" : std::to_string(a); }
HCdvdRequest* si_request(const char* path, int32_t archive) {
  calls().push_back("request " + std::string(path) + " " + std::to_string(archive));
  auto* r = static_cast<HCdvdRequest*>(sgtest::arena_calloc(1, sizeof(HCdvdRequest), 0));
  gRequest = qz_h2g(r);
  return r;
}
int32_t si_loaded(HCdvdRequest*) { return gLoaded; }
int32_t si_destroy_request(HCdvdRequest* r) {
  calls().push_back("drop " + num(qz_h2g(r)));
  return 0;
}
GuestAddress si_texture_request(const char* name) {
  calls().push_back("load " + std::string(name));
  return kLoad;
}
GuestAddress si_take(GuestAddress load, int32_t* done) {
  EXPECT_EQ(load, kLoad);
  *done = gDone;
  return gDone ? kTexture : 0;
}
int si_destroy_texture(void* t) {
  calls().push_back("~texture " + std::to_string(qz_h2g(t)));
  return 1;
}
KwlnTask* si_free_later(GuestAddress load, HCdvdRequest* r) {
  calls().push_back("free later " + std::to_string(load) + " " + num(r ? qz_h2g(r) : 0));
  return nullptr;
}
const CampSemblanTexServices kStandIns = {si_request,    si_loaded,          si_destroy_request, si_texture_request,
                                          si_take,       si_destroy_texture, si_free_later};

class CampSemblanTexTest : public CampTest {
 protected:
  void SetUp() override {
    CampTest::SetUp();
    h_campUseSemblanTexServices(&kStandIns);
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
