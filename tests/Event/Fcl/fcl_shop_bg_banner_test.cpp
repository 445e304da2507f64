// The sale banner row by its draws: the two copies' scroll, fades, waits and stop, the sprites
// of each shop type, and the row ending at once without a sale.
#include <cstring>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "fcl_draw_recorder.h"
#include "fcl_fixture.h"

namespace {

using drawtest::Draw;
using drawtest::drawn;
constexpr GuestAddress kManager = 0x1680000, kRow = 0x1680100, kWork = 0x1680200;

class ShopBgBannerTest : public fcltest::Guest {
 protected:
  void SetUp() override {
    Guest::SetUp();
    drawn.clear();
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    qz_guest_write32(kFclShopContextWord, 0);
    std::memset(qz_g2h(kManager), 0, 0x300);
    *qz_guest_ptr<FclShopBgRow>(kRow) = {kFclShopBgRowActive, 0, 0, kWork};
  }
  void TearDown() override {
    qz_guest_write32(kFclShopContextWord, 0);
    fclShopUseListDrawCalls(nullptr);
    Guest::TearDown();
  }
  void open(int32_t type, bool sale) {
    ASSERT_NE(fclShopCreateContext(type), 0u);
    if (sale) fclShopRecord()->flags |= kFclShopSaleOffered;
    qz_guest_ptr<FclShopBgManager>(kManager)->owner = type;
  }
  static int32_t advance(int16_t kind = 0) {
    FclShopBgEvent e{0, 0, kind};
    return fclShopBgAdvanceSaleBanner(qz_g2h(kManager), qz_g2h(kRow), kind ? &e : nullptr);
  }
  static std::vector<Draw> draw() {
    drawn.clear();
    fclShopBgDrawSaleBanner(qz_g2h(kManager), qz_g2h(kRow));
    return drawn;
  }
};

TEST_F(ShopBgBannerTest, WithoutASaleTheRowEndsAndDrawsNothing) {
  EXPECT_EQ(advance(1), 2);  // no shop open
  EXPECT_TRUE(draw().empty());
  open(kFclShopWeapon, false);
  EXPECT_EQ(advance(1), 2);
  EXPECT_TRUE(draw().empty());
}

TEST_F(ShopBgBannerTest, CopiesScrollFadeWaitAndStartAgain) {
  open(kFclShopWeapon, true);
  // Frame -> the two copies' (x, alpha); the first starts at 320, the second 48 frames later at
  // 640; each fades in over 10 frames, fades out once past x 100 and waits 84 frames.
  struct Case {
    int frame, x0, a0, x1, a1;
  } cases[] = {
      {1, 318, 15, 640, 0},   {10, 295, 153, 640, 0}, {48, 200, 153, 640, 0}, {49, 198, 153, 638, 15},
      {89, 98, 138, 538, 153}, {98, 75, 0, 515, 153}, {181, 75, 0, 308, 153}, {182, 640, 0, 305, 153},
      {183, 638, 15, 303, 153},
  };
  int frame = 0;
  for (const Case& k : cases) {
    while (frame < k.frame) {
      ++frame;
      ASSERT_EQ(advance(frame == 1 ? 1 : 0), 1) << frame;
    }
    EXPECT_EQ(draw(), (std::vector<Draw>{{'s', 101, k.x0, 351, k.a0, 0}, {'s', 101, k.x1, 351, k.a1, 0}})) << frame;
  }
}

TEST_F(ShopBgBannerTest, StopEndsAWaitingCopyAtOnceAndAMovingOneAfterItsFades) {
  open(kFclShopAccessory, true);
  EXPECT_EQ(advance(1), 1);
  for (int f = 2; f < 5; ++f) EXPECT_EQ(advance(), 1);
  EXPECT_EQ(advance(4), 1);  // frame 5: the first copy is still fading in
  for (int f = 6; f <= 20; ++f) ASSERT_EQ(advance(), 1) << f;
  const std::vector<Draw> stopped = draw();
  ASSERT_EQ(stopped.size(), 2u);
  EXPECT_EQ(stopped[0].b, 0);     // faded out
  EXPECT_EQ(stopped[1].x, 640);  // never started
  EXPECT_EQ(stopped[0].y, 325);
  EXPECT_EQ(advance(), 2);  // frame 21: both copies stopped
}

TEST_F(ShopBgBannerTest, EachShopTypeDrawsItsBannerSprites) {
  struct Case {
    int32_t type;
    std::vector<int> sprites;
  } cases[] = {{kFclShopWeapon, {101, 101}}, {kFclShopAccessory, {98, 98}},
               {kFclShopDrugstore, {86, 87, 88, 89, 86, 87, 88, 89}}};
  for (const Case& k : cases) {
    qz_guest_write32(kFclShopContextWord, 0);
    open(k.type, true);
    advance(1);
    std::vector<int> sprites;
    for (const Draw& d : draw()) sprites.push_back(d.a);
    EXPECT_EQ(sprites, k.sprites) << k.type;
  }
  qz_guest_write32(kFclShopContextWord, 0);
  open(kFclShopCompany, true);  // no banner row for this type
  EXPECT_EQ(advance(1), 2);
  EXPECT_TRUE(draw().empty());
}

}  // namespace
