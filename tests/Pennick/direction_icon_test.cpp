// The mini-map's direction icon: a planted hero character resource whose model matrix carries the
// yaw, a planted main camera and arrow texture, and recording stand-ins in the engine's
// render-state and immediate 2D primitive words.
#include "Pennick/w_stparts_dirp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "../Kernel/engine_2d_recorder.h"
#include "Harlow/Field/q_sector_marker.h"
#include "Kernel/h_cdvd.h"
#include "Pennick/w_misc.h"
#include "sg/sg_math.h"
#include "sg/sg_texture.h"
#include "quad_picture.h"
#include "sg_test_arena.h"
#include "test_picture.h"

namespace {

constexpr GuestAddress kFns = 0x1F03000;
constexpr float kNearScreenZ = 500.0f;
constexpr float kNearClip = 0.25f;

class DirectionIcon : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    engine2d_test::install(kFns);
    const GuestAddress camera = zeroed(256);
    std::memcpy(qz_g2h(camera + kSgCameraNearClip), &kNearClip, 4);
    kwln::set_word(kwln::kMainCamera, camera);
    std::memcpy(qz_g2h(kwln::kSgNearScreenZ), &kNearScreenZ, 4);
    texture_ = zeroed(sizeof(SgTexture));
    qz_guest_ptr<SgTexture>(texture_)->raster = 0x1ABC00;
    qz_guest_write32(kSmapHeroArrowTexture, texture_);
  }
  void TearDown() override {
    kwln::set_word(kwln::kMainCamera, 0);
    qz_guest_write32(kSmapHeroArrowTexture, 0);
    engine2d_test::uninstall();
    FieldUnits::TearDown();
  }

  // The hero's character resource (id 0x400) with its model turned to `yaw` degrees.
  GuestAddress plant_hero(float yaw) {
    GuestAddress model = 0;
    const GuestAddress res = unit_res(kResModelChar, 0, 0, 0, 0, &model);
    if (yaw != 0.0f) {
      const SgV3d up{0, 1, 0};
      run([&] { qzsg_SgMatrixRotate(matrix(model), &up, yaw, CombinePostConcat); });
    }
    hero_model_ = model;
    return res;
  }
  KwlnTask* create(float x, float y, int32_t width = 32, int32_t height = 32, KwlnTask* parent = nullptr) {
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateSmapSymbolDirpTask(parent, x, y, width, height, 1.0f); });
    return t;
  }
  static SmapSymbolDirp* work(KwlnTask* t) { return static_cast<SmapSymbolDirp*>(kwlnTaskGetWorkData(t)); }
  static void update(KwlnTask* t) {
    GuestAddress r = 1;
    run([&] { r = W_StParts_UpdateSmapSymbolDirpTask(t); });
    EXPECT_EQ(r, 0u);
  }

  // Ends the task as its owner does; the task pass runs its destroy function after the delay.
  static void end(KwlnTask* t) {
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
    for (int i = 0; i < 4; ++i) pass();
  }

  GuestAddress texture_ = 0, hero_model_ = 0;
  engine2d_test::Recorder& drawn = engine2d_test::recorder();
};

TEST_F(DirectionIcon, CreatedHiddenWithItsWorkAndPriorityUnderTheParent) {
  KwlnTask* parent = nullptr;
  run([&] { parent = kwlnTaskCreate(nullptr, "w_smap draw proc", 100, nullptr, nullptr, nullptr); });
  ASSERT_NE(parent, nullptr);
  KwlnTask* t = create(95.0f, 314.0f, 32, 32, parent);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "smap_symbol_dirp");
  EXPECT_EQ(t->priority, 6310u);
  EXPECT_EQ(t->parent, qz_h2g(parent));
  const SmapSymbolDirp* w = work(t);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(qz_guest_asset_buffer_contains(w, sizeof *w));  // guest work, the renderer takes its vertices
  EXPECT_EQ(w->dirpState, kDirpNew);
  EXPECT_EQ(w->dirpVisible, 0);
  EXPECT_EQ(w->dirpRotation, 0.0f);
  EXPECT_EQ(w->dirpU, 0.8125f);
  EXPECT_EQ(w->dirpV, 0.8125f);
  EXPECT_EQ(w->dirpX, 95.0f);
  EXPECT_EQ(w->dirpY, 314.0f);
  EXPECT_EQ(w->dirpDepth, 1.0f);
  EXPECT_EQ(w->dirpWidth, 32);
  EXPECT_EQ(w->dirpHeight, 32);
  EXPECT_EQ(w->dirpHeroRes, 0u);
}

TEST_F(DirectionIcon, NoWorkNoTask) {
  sgtest::arena().fail_above = sizeof(SmapSymbolDirp) - 1;
  EXPECT_EQ(create(0, 0), nullptr);
  sgtest::arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(kwlnTaskGetTaskByName("smap_symbol_dirp"), nullptr);
}

TEST_F(DirectionIcon, HiddenItWaitsAndLooksTheHeroUpOnItsFirstVisibleFrame) {
  const GuestAddress hero = plant_hero(0.0f);
  KwlnTask* t = create(100, 200);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i) update(t);
  EXPECT_EQ(work(t)->dirpState, kDirpNew);
  EXPECT_EQ(work(t)->dirpHeroRes, 0u);
  EXPECT_TRUE(drawn.prims.empty());
  EXPECT_TRUE(drawn.states.empty());

  // Shown: through the task pass, as the mini-map's own tasks run it.
  W_StParts_SetIconVisible(t, 1);
  pass();
  EXPECT_EQ(work(t)->dirpState, kDirpReady);
  EXPECT_EQ(work(t)->dirpHeroRes, hero);
  ASSERT_EQ(drawn.prims.size(), 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> states = {{6, 1}, {7, 2},  {8, 1},        {10, 5}, {11, 6},
                                                             {9, 2}, {12, 1}, {1, 0x1ABC00}, {2, 3}};
  EXPECT_EQ(drawn.states, states);
  EXPECT_EQ(drawn.prim_after_states, states.size());
  const engine2d_test::Prim& p = drawn.prims[0];
  EXPECT_EQ(p.type, 4);
  EXPECT_EQ(p.count, 4);
  const float uv[4][2] = {{0, 0}, {0.8125f, 0}, {0, 0.8125f}, {0.8125f, 0.8125f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.v[i].z, 499.0f) << i;  // near screen z less the depth 1.0
    EXPECT_EQ(p.v[i].recipZ, 4.0f) << i;
    EXPECT_EQ(p.v[i].u, uv[i][0]) << i;
    EXPECT_EQ(p.v[i].v, uv[i][1]) << i;
    EXPECT_EQ(p.v[i].r, 255.0f);
    EXPECT_EQ(p.v[i].g, 255.0f);
    EXPECT_EQ(p.v[i].b, 255.0f);
    EXPECT_EQ(p.v[i].a, 255.0f);
  }

  // Hidden again: nothing is drawn and the kept hero stays.
  W_StParts_SetIconVisible(t, 0);
  drawn.clear();
  update(t);
  EXPECT_TRUE(drawn.prims.empty());
  EXPECT_EQ(work(t)->dirpHeroRes, hero);
}

TEST_F(DirectionIcon, WithoutTheHeroItDrawsNothingAndLooksAgainNextFrame) {
  KwlnTask* t = create(100, 200);
  ASSERT_NE(t, nullptr);
  W_StParts_SetIconVisible(t, 1);
  update(t);
  EXPECT_EQ(work(t)->dirpState, kDirpLookup);
  EXPECT_TRUE(drawn.prims.empty());
  const GuestAddress hero = plant_hero(0.0f);
  update(t);
  EXPECT_EQ(work(t)->dirpState, kDirpReady);
  EXPECT_EQ(work(t)->dirpHeroRes, hero);
  EXPECT_EQ(drawn.prims.size(), 1u);
}

// The arrow's turn for the hero's yaw and the mini-map's rotation: the square's corners
// (-13, -13), (13, -13), (-13, 13), (13, 13) turned by the expected angle about the centre (a
// turn of t degrees takes (x, z) to (x cos t + z sin t, z cos t - x sin t)). Width and height given
// at creation never change the 26 x 26 square.
TEST_F(DirectionIcon, TheArrowTurnsWithTheHeroPlusTheMiniMapsRotation) {
  struct Case {
    float yaw, rotation;
    int32_t width, height;
    float turn;  // degrees
  };
  const Case cases[] = {
      {0.0f, 0.0f, 32, 32, -180.0f},  {-90.0f, 0.0f, 32, 32, 90.0f},  {90.0f, 0.0f, 32, 32, -90.0f},
      {0.0f, 30.0f, 32, 32, -150.0f}, {-90.0f, 45.0f, 64, 8, 135.0f}, {45.0f, 0.0f, 100, 100, -135.0f},
  };
  const float corners[4][2] = {{-13, -13}, {13, -13}, {-13, 13}, {13, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " rotation " << c.rotation);
    clear_field_globals();
    field_test::plant_scene(kScene, kManager, 1, 1);
    plant_hero(c.yaw);
    KwlnTask* t = create(63.0f, 251.0f, c.width, c.height);
    ASSERT_NE(t, nullptr);
    W_StParts_SetIconRotation(t, c.rotation);
    W_StParts_SetIconVisible(t, 1);
    drawn.clear();
    update(t);
    ASSERT_EQ(drawn.prims.size(), 1u);
    const double r = c.turn * M_PI / 180.0;
    for (int i = 0; i < 4; ++i) {
      const double x = corners[i][0], z = corners[i][1];
      EXPECT_NEAR(drawn.prims[0].v[i].x, 63.0 + x * std::cos(r) + z * std::sin(r), 1e-3) << i;
      EXPECT_NEAR(drawn.prims[0].v[i].y, 251.0 + z * std::cos(r) - x * std::sin(r), 1e-3) << i;
    }
    end(t);
  }
}

// The arrow's quad at yaw 0 and -90 painted as a picture, its first corner marked: the square
// of 26 around the centre, the first corner (-13, -13) turned by -180 or 90 degrees.
TEST_F(DirectionIcon, TheArrowsQuadAtYaw0AndMinus90AsAPicture) {
  const uint8_t ground[3] = {0, 0, 0}, square[3] = {230, 230, 230}, corner[3] = {255, 0, 0};
  const struct {
    float yaw;
    const char* name;
    uint32_t cornerX, cornerY;  // the pixel the first corner lies at
  } cases[] = {{0.0f, "direction_icon_yaw0.png", 44, 44}, {-90.0f, "direction_icon_yaw-90.png", 19, 44}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaw);
    clear_field_globals();
    field_test::plant_scene(kScene, kManager, 1, 1);
    plant_hero(c.yaw);
    KwlnTask* t = create(32.0f, 32.0f);
    ASSERT_NE(t, nullptr);
    W_StParts_SetIconVisible(t, 1);
    drawn.clear();
    update(t);
    ASSERT_EQ(drawn.prims.size(), 1u);
    const SgIm2DVertex* q = drawn.prims[0].v;
    test_support::QuadPicture pic(64, 64, ground);
    pic.paint(q, square);
    // A 3 x 3 mark at the first corner, pulled one pixel inside the square.
    const float cx = q[0].x < 32.0f ? q[0].x + 1.0f : q[0].x - 2.0f, cy = q[0].y < 32.0f ? q[0].y + 1.0f : q[0].y - 2.0f;
    SgIm2DVertex mark[4] = {};
    mark[0].x = cx - 1, mark[0].y = cy - 1, mark[1].x = cx + 2, mark[1].y = cy - 1;
    mark[2].x = cx - 1, mark[2].y = cy + 2, mark[3].x = cx + 2, mark[3].y = cy + 2;
    pic.paint(mark, corner);
    EXPECT_EQ(pic.at(32, 32)[1], 230);                // inside the square
    EXPECT_EQ(pic.at(18, 32)[1], 0);                  // left of it
    EXPECT_EQ(pic.at(19, 32)[1], 230);                // its left column (19 to 44)
    EXPECT_EQ(pic.at(c.cornerX, c.cornerY)[0], 255);  // the corner's mark
    EXPECT_EQ(pic.at(c.cornerX, c.cornerY)[1], 0);
    EXPECT_TRUE(put_test_png(c.name, pic.data(), 64, 64));
    end(t);
  }
}

TEST_F(DirectionIcon, MovedItDrawsAtTheNewCentre) {
  plant_hero(0.0f);
  KwlnTask* t = create(10, 20);
  ASSERT_NE(t, nullptr);
  W_StParts_SetIconVisible(t, 1);
  W_StParts_SetIconPosition(t, 300.0f, 40.5f);
  update(t);
  ASSERT_EQ(drawn.prims.size(), 1u);
  // Yaw 0 turns the square half round: vertex 0 lands on the far corner.
  EXPECT_NEAR(drawn.prims[0].v[0].x, 313.0f, 1e-3);
  EXPECT_NEAR(drawn.prims[0].v[0].y, 53.5f, 1e-3);
  EXPECT_NEAR(drawn.prims[0].v[3].x, 287.0f, 1e-3);
  EXPECT_NEAR(drawn.prims[0].v[3].y, 27.5f, 1e-3);
}

TEST_F(DirectionIcon, TheMiniMapsStoredValuesAreKeptAsGiven) {
  KwlnTask* t = create(0, 0);
  ASSERT_NE(t, nullptr);
  FUN_004563c0(t, 0xA5);
  FUN_004563d0(t, 0x1122334455667788ull);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(work(t))[300], 0xA5);
  uint64_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(work(t)) + 304, 8);
  EXPECT_EQ(v, 0x1122334455667788ull);
  EXPECT_EQ(work(t)->dirpRotation, 0.0f);  // its neighbour untouched
}

TEST_F(DirectionIcon, EndingReleasesTheRequestAndTextureAndFreesTheWork) {
  auto* request = qz_guest_ptr<HCdvdRequest>(zeroed(sizeof(HCdvdRequest)));
  request->state = kCdvdRead;  // still loading: the release waits in its count
  request->references = 1;
  auto* texture = qz_guest_ptr<SgTexture>(zeroed(sizeof(SgTexture)));
  texture->refCount = 2;
  const uint32_t live = sgtest::arena().live;
  KwlnTask* t = create(0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(sgtest::arena().live, live + 1);
  work(t)->dirpRequest = qz_h2g(request);
  work(t)->dirpTexture = qz_h2g(texture);
  end(t);
  EXPECT_EQ(request->releases_pending, 1);
  EXPECT_EQ(texture->refCount, 1);
  EXPECT_EQ(sgtest::arena().live, live);
  EXPECT_EQ(sgtest::arena().bad_frees, 0u);

  // Nothing held: only the work goes.
  KwlnTask* u = create(0, 0);
  ASSERT_NE(u, nullptr);
  end(u);
  EXPECT_EQ(sgtest::arena().live, live);
}

}  // namespace
