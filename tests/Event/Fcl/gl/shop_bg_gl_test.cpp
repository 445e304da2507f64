// The five shop backgrounds (weapon, accessory, drugstore, company, antique) played by the
// background manager through their opening track and drawn by the program's own sprite kit on
// real GL through the immediate 2D renderer, with a sprite pack of untextured frames whose colour
// and size follow the sprite number. Each frame is read back; the drugstore's, whose sprites rest
// unrotated at full alpha, is compared pixel by pixel with boxes painted from its rows' rest
// positions, and the five frames go into one contact sheet PNG for a person to look at.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_core.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_bg.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Presentation/presentation.h"
#include "Presentation/spr_set.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "../../../platform/gl/sprite_gl_fixture.h"
#include "spr_builder.h"
#include "test_picture.h"
#include "../fcl_shop_bg_idle_player.h"
#include "shop_gl_pack.h"

namespace {

using shopgl::kH;
using shopgl::kW;
using shopgl::colour_of;
using shopgl::Rgb;
using shopgl::side_of;

class ShopBgGl : public shopgl::ShopGl {
 protected:
  void SetUp() override {
    ShopGl::SetUp();
    fclShopBgUseMaestroCalls(&bgtest::kIdlePlayer);
    bgtest::gAnim = kwlnTaskCreate(nullptr, "H_DrawMaestro", 6324, nullptr, nullptr, nullptr);
    for (auto [a, v] : {std::pair{kFclShopBgTurn, 6.2831855f}, {kFclShopBgRotationFactor, 57.29578f},
                        {kFclShopBgQuarter1, 1.5707964f}, {kFclShopBgQuarter2, 3.1415927f},
                        {kFclShopBgQuarter3, 4.712389f}})
      qz_guest_write32(a, qzpc_ee_bits(v));
    // The pack: one sprite set, entry n = frame n placed at the origin.
    ASSERT_TRUE(pack_.install());
    qz_guest_write32(kFclShopContextWord, 0);
  }
  void TearDown() override {
    qzgl_im2d_flush();
    if (manager_) fclShopMiscBgManagerDestroy(manager_);
    qz_guest_write32(kFclShopContextWord, 0);
    pack_.remove();
    fclShopBgUseMaestroCalls(nullptr);
    ShopGl::TearDown();
  }

  // Shop type `type` played through frame `last` of its opening track, drawn and read back.
  std::vector<uint8_t> play(int32_t type, int last) {
    EXPECT_NE(fclShopCreateContext(type), 0u);
    manager_ = fclShopMiscBgManagerCreate();
    qz_guest_ptr<FclShopBgManager>(manager_)->owner = type;
    fclShopMiscBgManagerSetLayout(manager_, fclShopBgLayoutOf(type));
    EXPECT_EQ(FUN_004014e0(manager_), 1);
    fclShopMiscBgManagerSetTarget(manager_, 0);
    for (int f = 0; f <= last; ++f) fclShopMiscBgManagerUpdate(manager_);
    std::vector<uint8_t> frame = shopgl::draw_and_read([this] {
      for (const char* name : {"fclShopDrawBGLow", "fclShopDrawBGHighLow"}) run(name);
      fclShopMiscBgManagerDrawNodeLayer(manager_);
      run("fclShopDrawBGHighTop");
    });
    fclShopMiscBgManagerDestroy(manager_);
    manager_ = 0;
    qz_guest_write32(kFclShopContextWord, 0);
    return frame;
  }
  static void run(const char* name) {
    KwlnTask* t = kwlnTaskGetTaskByName(name);
    ASSERT_NE(t, nullptr) << name;
    qz_fn_call_target<GuestAddress(KwlnTask*)>(t->update, qz_fn_sig_parse("ip"))(t);
  }

  shopgl::Pack pack_;
  GuestAddress manager_ = 0;
};

TEST_F(ShopBgGl, FiveShopBackgroundsOnAContactSheetWithTheDrugstoreCheckedByPixels) {
  const int32_t types[5] = {kFclShopWeapon, kFclShopAccessory, kFclShopDrugstore, kFclShopCompany, kFclShopAntique};
  std::vector<std::vector<uint8_t>> frames;
  for (int32_t t : types) frames.push_back(play(t, 119));

  // The drugstore at rest: sprites 81 to 85 at (24, 183), (0, 0) and three times (24, 183), opaque,
  // unscaled, drawn in that order.
  std::vector<uint8_t> want(size_t(kW) * kH * 3, 0);
  const int at[5][2] = {{24, 183}, {0, 0}, {24, 183}, {24, 183}, {24, 183}};
  for (int j = 0; j < 5; ++j) {
    const int n = 81 + j, s = side_of(n);
    const Rgb c = colour_of(n);
    for (int y = at[j][1]; y < at[j][1] + s; ++y)
      for (int x = at[j][0]; x < at[j][0] + s; ++x)
        for (int i = 0; i < 3; ++i) want[(size_t(y) * kW + x) * 3 + i] = uint8_t(c[i]);
  }
  const std::vector<uint8_t>& got = frames[2];
  int off = 0;
  for (size_t p = 0; p < size_t(kW) * kH; ++p)
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(got[p * 4 + i]) - int(want[p * 3 + i])) > 3 && off++ < 5)
        ADD_FAILURE() << "drugstore pixel (" << p % kW << ", " << p / kW << ") channel " << i << " is "
                      << int(got[p * 4 + i]) << ", want " << int(want[p * 3 + i]);
  EXPECT_EQ(off, 0);
  // Every other background shows something.
  for (int k : {0, 1, 3, 4}) {
    size_t lit = 0;
    for (size_t p = 0; p < size_t(kW) * kH; ++p) lit += (frames[k][p * 4] | frames[k][p * 4 + 1] | frames[k][p * 4 + 2]) != 0;
    EXPECT_GT(lit, 100u) << "shop type " << types[k];
  }

  // The contact sheet: the five frames at half size, three to a row.
  constexpr int cw = kW / 2, ch = kH / 2, sw = cw * 3, sh = ch * 2;
  std::vector<uint8_t> sheet(size_t(sw) * sh * 4, 0);
  for (size_t i = 3; i < sheet.size(); i += 4) sheet[i] = 255;
  for (int k = 0; k < 5; ++k)
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const uint8_t* src = &frames[k][(size_t(y * 2) * kW + x * 2) * 4];
        uint8_t* dst = &sheet[(size_t((k / 3) * ch + y) * sw + (k % 3) * cw + x) * 4];
        std::memcpy(dst, src, 3);
      }
  EXPECT_TRUE(put_test_png("shop-backgrounds-contact-sheet.png", sheet.data(), sw, sh));
}

}  // namespace
