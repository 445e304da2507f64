// The title menu over a planted title texture set and tagged title rasters; its drawing goes to a
// recording stand-in of the opening's draw calls.
#include "Main/OpEd/op_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../Kernel/task_fixture.h"
#include "Kernel/process.h"
#include "Main/OpEd/op_draw.h"
#include "Main/OpEd/op_res.h"
#include "platform/runtime/ee_float.h"

namespace {

using Log = std::vector<std::string>;
Log gLog;
std::vector<int> gAsserts;

constexpr int kFrames = 36, kSetRasters = 4;

std::string tag_at(uint32_t guest) { return guest ? std::string(static_cast<const char*>(qz_g2h(guest)), 3) : "none"; }

// Raster changes by name, blends, and each triangle with its vertex count and first alpha.
const OpDrawCalls kDraw = {
    [](uint32_t s, uint32_t v) {
      if (s == kOpStateRaster) gLog.push_back("r " + tag_at(v));
      else gLog.push_back("rs" + std::to_string(s) + "=" + std::to_string(v));
    },
    [](int32_t s, uint32_t v) {
      char b[32];
      std::snprintf(b, sizeof b, "gs%d=%X", s, v);
      gLog.push_back(b);
      return 1;
    },
    [](SgIm2DVertex* v, int32_t n, int32_t a, int32_t b, int32_t c) {
      gLog.push_back("tri" + std::to_string(n) + ":" + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                     " a" + std::to_string(int(v[0].a)));
    },
};

void on_assert(const char* source, int line) {
  if (std::string(source) == "src/Main/OpEd/op_menu") gAsserts.push_back(line);
}

GuestAddress tagged(const char* t) {
  auto* b = static_cast<char*>(H_Malloc(8));
  std::memcpy(b, t, 4);
  return qz_h2g(b);
}

class Menu : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    gLog.clear();
    gAsserts.clear();
    Q_AssertObserve(on_assert);
    opDrawUseCalls(&kDraw);
    res_ = static_cast<OpResWork*>(H_Malloc(sizeof(OpResWork)));
    opResInit(res_);
    for (int i = 0; i < kOpResTitleRasters; ++i) {
      char t[8];
      std::snprintf(t, sizeof t, "T%02d", i);
      res_->titleRasters[i] = tagged(t);
    }
    plant_set(kFrames);
    part_ = static_cast<OpMenuWork*>(H_Malloc(sizeof(OpMenuWork)));
    std::memset(part_, 0xCD, sizeof *part_);
    opMenuInit(part_);
  }
  void TearDown() override {
    if (opMenuWork()) opMenuShutdown();
    opResShutdown();
    opDrawUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    EXPECT_EQ(gAsserts, std::vector<int>{});
  }
  // A set of `count` frames: frame i is (100 + i) x (20 + i) in set raster i % 4 ("S0".."S3").
  void plant_set(int count) {
    const uint32_t size = 20 + 44 * count + 4 * kSetRasters;
    auto* block = static_cast<uint8_t*>(H_Malloc(size));
    std::memset(block, 0, size);
    auto* set = reinterpret_cast<BpTexSet*>(block);
    set->frames = qz_h2g(block + 20);
    set->rasters = qz_h2g(block + 20 + 44 * count);
    set->rasterCount = kSetRasters;
    set->frameCount = uint32_t(count);
    auto* frames = reinterpret_cast<BpTexFrame*>(block + 20);
    for (int i = 0; i < count; ++i) {
      frames[i].set = qz_h2g(set);
      frames[i].rasterIndex = uint32_t(i % kSetRasters);
      frames[i].width = 100 + i;
      frames[i].height = 20 + i;
    }
    for (int r = 0; r < kSetRasters; ++r) {
      const char t[4] = {'S', char('0' + r), '_', 0};
      const GuestAddress g = tagged(t);
      std::memcpy(block + 20 + 44 * count + 4 * r, &g, 4);
    }
    res_->titleSet = qz_h2g(set);
  }
  static void updates(int n) {
    for (int i = 0; i < n; ++i) opMenuUpdate();
  }
  static float alpha(const BpQuad& q) { return q.v[0].a; }
  OpMenuWork* w() const { return part_; }

  OpResWork* res_ = nullptr;
  OpMenuWork* part_ = nullptr;
};

// Truncated factor x 255 with the console's arithmetic.
float of255(float f) { return float(qzpc_ee_ftoi(f * 255.0f)); }

TEST_F(Menu, StoryItemsSlideInFromFrame20AndItem1HasAlreadyFadedToItsUnselectedImage) {
  opMenuStart();
  EXPECT_TRUE(opMenuIsIntroPlaying());
  struct Case {
    int appearance;
    int item;
    float selected, unselected, x;
  };
  // Item 1 starts 5 frames later; by frame 16 it has faded to its unselected image.
  const Case cases[] = {
      {19, 0, 0, 0, -24}, {20, 0, 0, 0, -24}, {25, 0, 127, 0, 13.5f}, {30, 0, 255, 0, 26},
      {24, 1, 0, 0, -24}, {30, 1, 0, 127, 13.5f}, {35, 1, 0, 255, 26}, {80, 1, 0, 255, 26},
  };
  int done = 0;
  for (const Case& c : cases) {
    if (c.appearance < done) {
      opMenuStart();
      done = 0;
    }
    updates(c.appearance - done);
    done = c.appearance;
    ASSERT_EQ(w()->appearance, c.appearance);
    const OpMenuItem& it = w()->storyItems[c.item];
    EXPECT_EQ(alpha(it.quads[0]), c.selected) << c.appearance << " item " << c.item;
    EXPECT_EQ(alpha(it.quads[1]), c.unselected) << c.appearance << " item " << c.item;
    EXPECT_EQ(it.quads[0].v[0].x, c.x) << c.appearance << " item " << c.item;
    // The image's own frame size, at its row.
    EXPECT_EQ(it.quads[0].v[2].x - it.quads[0].v[0].x, float(100 + 28 + 2 * c.item));
    EXPECT_EQ(it.quads[0].v[0].y, c.item == 0 ? 345.0f : 382.0f);
  }
}

TEST_F(Menu, IntroLasts40UpdatesAppearance80AndTheLogoSlidesOverFrames20To40) {
  opMenuStart();
  updates(40);
  EXPECT_TRUE(opMenuIsIntroPlaying());
  EXPECT_TRUE(w()->flags & kOpMenuAppearing);
  opMenuUpdate();
  EXPECT_FALSE(opMenuIsIntroPlaying());
  updates(38);
  EXPECT_TRUE(w()->flags & kOpMenuAppearing);
  opMenuUpdate();
  EXPECT_EQ(w()->appearance, 80);
  EXPECT_FALSE(w()->flags & kOpMenuAppearing);
  opMenuUpdate();
  EXPECT_EQ(w()->appearance, 80);
  // The replay restarts only the appearance.
  opMenu0026dc70();
  opMenuUpdate();
  EXPECT_EQ(w()->appearance, 1);
  EXPECT_FALSE(opMenuIsIntroPlaying());
  struct Case {
    int appearance;
    float x;
  };
  // (1 - (2u - u^2)) x 750 with u = (a - 20) / 20.
  const Case cases[] = {{19, 750}, {20, 750}, {30, 187.5f}, {39, qzpc_ee_sub(1.0f, qzpc_ee_sub(1.9f, 0.95f * 0.95f)) * 750.0f},
                        {40, 0}, {60, 0}};
  for (const Case& c : cases) {
    opMenuStart();
    updates(c.appearance);
    EXPECT_EQ(w()->logo.v[0].x, c.x) << c.appearance;
    EXPECT_EQ(w()->logo.v[0].y, 95.0f);
    EXPECT_EQ(alpha(w()->logo), 255.0f);
  }
}

TEST_F(Menu, FirstMainListShowsSelectedImagesAtOnceFlashesItem0AndFadesTheHeaderIn) {
  opMenuStart();
  updates(100);  // appearance over: no slide
  opMenuShowMainList();
  opMenuSelectItem(0);
  std::vector<float> flash, item1Selected, item1Unselected, header;
  for (int i = 0; i < 17; ++i) {
    opMenuUpdate();
    flash.push_back(alpha(w()->mainItems[0].quads[1]));
    item1Selected.push_back(alpha(w()->mainItems[1].quads[0]));
    item1Unselected.push_back(alpha(w()->mainItems[1].quads[2]));
    header.push_back(alpha(w()->headers[0]));
    EXPECT_EQ(alpha(w()->mainItems[0].quads[0]), 255.0f) << i;
    EXPECT_EQ(alpha(w()->mainItems[0].quads[2]), 0.0f) << i;
    EXPECT_EQ(w()->mainItems[3].quads[0].v[0].x, 20.0f);
    EXPECT_EQ(w()->mainItems[3].quads[0].v[0].y, 371.0f);
  }
  EXPECT_EQ(flash, (std::vector<float>{111, 95, 79, 63, 47, 31, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (int k = 1; k <= 16; ++k) {
    const float gone = qzpc_ee_div(float(k), 16.0f);
    EXPECT_EQ(item1Selected[size_t(k - 1)], of255(qzpc_ee_sub(1.0f, gone))) << k;
    EXPECT_EQ(item1Unselected[size_t(k - 1)], of255(gone)) << k;
  }
  EXPECT_EQ(item1Selected[0], 239.0f);
  EXPECT_EQ(item1Selected[15], 0.0f);
  EXPECT_EQ(item1Unselected[16], 255.0f);
  EXPECT_EQ(header, (std::vector<float>{31, 63, 95, 127, 159, 191, 223, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
  // The story list did not move while hidden: back on it, item 1 is where it was.
  EXPECT_EQ(w()->storyItems[1].deselection, 16);
}

TEST_F(Menu, SelectingAnotherItemFlashesItWhileTheOldOneFadesBackAndHiddenCountersStayPut) {
  opMenuStart();
  updates(100);
  opMenuShowMainList();
  updates(20);
  opMenuSelectItem(2);
  opMenuUpdate();
  EXPECT_EQ(alpha(w()->mainItems[2].quads[1]), 111.0f);
  EXPECT_EQ(alpha(w()->mainItems[2].quads[0]), 255.0f);
  EXPECT_EQ(alpha(w()->mainItems[2].quads[2]), 0.0f);
  EXPECT_EQ(alpha(w()->mainItems[0].quads[0]), 239.0f);
  EXPECT_EQ(alpha(w()->mainItems[0].quads[2]), 15.0f);
  EXPECT_EQ(alpha(w()->mainItems[0].quads[1]), 0.0f);
  // The story list's counters do not move while the main list is shown, nor the header's while
  // the story list is.
  opMenuSelectSecondItem(1);
  updates(3);
  EXPECT_EQ(w()->storyItems[1].selection, 0);
  EXPECT_EQ(w()->storyItems[0].deselection, 0);
  opMenuShowGameList();
  const int header = w()->header;
  opMenuUpdate();
  EXPECT_EQ(w()->storyItems[1].selection, 1);
  EXPECT_EQ(w()->storyItems[0].deselection, 1);
  EXPECT_EQ(w()->header, header);
  // An index outside the list changes nothing.
  opMenuSelectItem(4);
  opMenuSelectSecondItem(-1);
  EXPECT_EQ(w()->mainCursor, 2);
  EXPECT_EQ(w()->storyCursor, 1);
}

TEST_F(Menu, BackgroundLayersFollowTheirClocksAndTheAppearance) {
  opMenuStart();
  updates(35);
  EXPECT_EQ(alpha(w()->layers[0]), 127.0f);  // 35 / 70
  EXPECT_EQ(alpha(w()->layers[7]), 102.0f);  // 15 / 30 x 204
  EXPECT_EQ(alpha(w()->layers[8]), of255(qzpc_ee_div(25.0f, 70.0f)));
  // Layer 7's alpha through the 150-frame cycle: full, fading out, gone, fading in, full.
  struct Case {
    int t;
    float alpha;
  };
  const Case cases[] = {{64, 153}, {80, 76}, {95, 0}, {114, 0}, {130, 76}, {145, 153}};
  int t = 35;
  for (const Case& c : cases) {
    updates(c.t - t);
    t = c.t;
    ASSERT_EQ(w()->t150, c.t);
    EXPECT_EQ(alpha(w()->layers[6]), c.alpha) << c.t;
  }
  // Layer 7 lies on layer 6's corners; the drifting pair is 1100 apart and 1280 wide.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w()->layers[6].v[i].x, w()->layers[5].v[i].x) << i;
  updates(650 - t);
  EXPECT_EQ(w()->layers[1].v[0].x, 230.0f);  // (1 - 650 / 1300) x 1100 - 320
  EXPECT_EQ(w()->layers[2].v[0].x, 1330.0f);
  EXPECT_EQ(w()->layers[2].v[1].x, 2610.0f);
  // The clocks wrap at their periods. Layer 4 stays the screen scaled by 1.1 about its centre,
  // only turned; the glow triangle is scaled about its lower left corner by 1.35 + 0.35 sin.
  updates(650);
  EXPECT_EQ(w()->t1300, 0);
  EXPECT_EQ(w()->t500, 300);
  EXPECT_EQ(w()->t150, 100);
  EXPECT_EQ(w()->t80, 20);
  const BpVertex* c = w()->layers[3].v;
  EXPECT_NEAR(std::hypot(c[1].x - c[0].x, c[1].y - c[0].y), 704.0, 1e-3);
  EXPECT_NEAR(std::hypot(c[2].x - c[1].x, c[2].y - c[1].y), 492.8, 1e-3);
  EXPECT_NEAR((c[0].x + c[2].x) / 2, 320.0, 1e-3);
  EXPECT_NEAR((c[0].y + c[2].y) / 2, 224.0, 1e-3);
  // Turned by 1.5 sin(4 pi / 3) degrees (negative: the top right corner rises).
  EXPECT_NEAR(std::atan2(c[1].y - c[0].y, c[1].x - c[0].x), 1.5 * std::sin(4.0 * M_PI / 3.0) * M_PI / 180.0, 1e-5);
  const double s = 1.35 + 0.35 * std::sin(4.0 * M_PI / 3.0);
  EXPECT_NEAR(w()->glow[0].y, 448.0 - 536.0 * s, 1e-3);
  EXPECT_NEAR(w()->glow[1].x, 1086.0 * s, 1e-3);
  EXPECT_EQ(w()->glow[2].x, 0.0f);
  EXPECT_EQ(w()->glow[2].y, 448.0f);
  EXPECT_EQ(w()->glow[2].a, 178.0f);
  EXPECT_EQ(w()->glow[0].b, 48.0f);
}

TEST_F(Menu, DrawingOrderRastersAndBlends) {
  opMenuStart();
  updates(100);
  gLog.clear();
  opMenuDrawTitleRasters();
  const Log rasters = {
      "rs8=0", "rs6=0", "rs9=2",
      "gs3=717FB", "gs2=44", "r T01", "tri4:012 a255", "tri4:023 a255",
      "gs3=71801", "gs2=48", "r T00", "tri4:012 a175", "tri4:023 a175", "r T00", "tri4:012 a175", "tri4:023 a175",
      "gs3=717FB", "gs2=6A", "r T03", "tri4:012 a255", "tri4:023 a255",
      "gs3=717FB", "gs2=58", "r T04", "tri4:012 a255", "tri4:023 a255",
      "gs3=717FB", "gs2=6A", "r T03", "tri4:012 a0", "tri4:023 a0",
      "gs3=717FB", "gs2=58", "r T04", "tri4:012 a255", "tri4:023 a255",
      "gs3=717FB", "gs2=44", "r T02", "tri4:012 a204", "tri4:023 a204",
      "gs3=717FB", "gs2=44", "r none", "tri3:012 a0",
      "gs3=71801", "gs2=48", "r T05", "tri4:012 a255", "tri4:023 a255",
  };
  // At 100 updates: layers 2 and 3 at t500 = 100, 255 x (0.45 + 0.25 sin(0.4 pi)) = 175; layer 7
  // at t150 = 100, gone.
  EXPECT_EQ(gLog, rasters);

  // Story list: the logo, the selected images, then the unselected ones added.
  gLog.clear();
  opMenuDrawTitleSprite();
  const Log story = {"rs8=0", "rs6=0", "rs9=2", "gs3=717FB", "gs2=44", "r S1_", "tri4:012 a255", "tri4:023 a255",
                     "r S0_", "tri4:012 a255", "tri4:023 a255", "r S2_", "tri4:012 a0", "tri4:023 a0",
                     "gs3=71801", "gs2=48", "r S1_", "tri4:012 a0", "tri4:023 a0", "r S3_", "tri4:012 a255",
                     "tri4:023 a255"};
  EXPECT_EQ(gLog, story);

  // Main list: per item its selected and unselected images, then the flashes, then the header of
  // the chosen story (frame 35, raster 3, after the epilogue was chosen).
  opMenuSelectSecondItem(1);
  opMenuShowMainList();
  opMenuSelectItem(0);
  updates(20);
  gLog.clear();
  opMenuDrawTitleSprite();
  Log names;
  for (const std::string& s : gLog)
    if (s[0] == 'r' && s[1] == ' ') names.push_back(s.substr(2));
    else if (s[0] == 'g' && s[2] == '2') names.push_back(s);
  const Log expected = {"gs2=44", "S1_", "S0_", "S2_", "S2_", "S3_", "S0_", "S0_", "S1_", "S3_",
                        "gs2=48", "S1_", "S3_", "S1_", "S2_", "gs2=44", "S3_"};
  EXPECT_EQ(names, expected);
  opMenuSelectSecondItem(0);
  gLog.clear();
  opMenuDrawTitleSprite();
  EXPECT_EQ(gLog[gLog.size() - 3], "r S2_");  // frame 34
}

TEST_F(Menu, StoppedItDoesNothingAndStopReturnsBothListsToTheirFirstItem) {
  // Before the start nothing moves or draws.
  opMenuUpdate();
  opMenuDrawTitleRasters();
  opMenuDrawTitleSprite();
  EXPECT_EQ(gLog, Log{});
  opMenuStart();
  updates(90);
  opMenuShowMainList();
  opMenuSelectItem(3);
  opMenuSelectSecondItem(1);
  opMenuStop();
  EXPECT_EQ(w()->mainCursor, 0);
  EXPECT_EQ(w()->storyCursor, 0);
  EXPECT_EQ(w()->mainItems[0].selection, 0);
  EXPECT_EQ(w()->mainItems[3].deselection, 0);
  EXPECT_FALSE(w()->flags & (kOpMenuRunning | kOpMenuMainShown));
  const int32_t a = w()->appearance;
  opMenuUpdate();
  opMenuDrawTitleSprite();
  EXPECT_EQ(w()->appearance, a);
  EXPECT_EQ(gLog, Log{});
  // The next start shows the story list with the intro again.
  opMenuStart();
  EXPECT_TRUE(opMenuIsIntroPlaying());
  EXPECT_FALSE(w()->flags & kOpMenuMainShown);
  EXPECT_EQ(w()->mainItems[1].selection, 8);
}

TEST_F(Menu, ASetWithoutTheFramesGivesEmptyImagesAndUnboundCallsAssert) {
  plant_set(21);  // frames 0..20: no logo, no story images
  opMenuStart();
  updates(50);
  EXPECT_EQ(w()->storyItems[0].quads[0].v[2].x, w()->storyItems[0].quads[0].v[0].x);
  gLog.clear();
  opMenuDrawTitleSprite();
  EXPECT_EQ(gLog[5], "r none");
  opMenuShutdown();
  opMenuUpdate();
  opMenuSelectItem(1);
  EXPECT_FALSE(opMenuIsIntroPlaying());
  EXPECT_EQ(gAsserts.size(), 3u);
  gAsserts.clear();
  // Binding twice asserts.
  opMenuInit(part_);
  opMenuInit(part_);
  EXPECT_EQ(gAsserts.size(), 1u);
  gAsserts.clear();
}

}  // namespace
