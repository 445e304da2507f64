// The shops' trade, arms-combine, compendium and registration screens drawn by the program's own
// lists and panel drawers on real GL through the immediate 2D renderer, over planted offers,
// cards, compendium entries and stock Semblans. The sprite pack is one set of untextured boxes
// (entry n = frame n, every entry offset by (0, 40)); texts and digits are left out (their glyphs
// are the text subsystem's). Each screen is stepped until its list has opened and its panels have
// settled, read back, checked at one pixel against the screen's layout, and written as a PNG.
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_book.h"
#include "Event/Fcl/fcl_shop_list_draw.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Kernel/game_heap.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "platform/gl/frame_target.h"
#include "platform/gl/im2d.h"
#include "platform/gl/renderer_services.h"
#include "platform/runtime/ee_float.h"
#include "../../../platform/gl/sprite_gl_fixture.h"
#include "test_picture.h"
#include "shop_gl_pack.h"

namespace {

using shopgl::kH;
using shopgl::kW;
constexpr int kDy = 40;
constexpr GuestAddress kHeaderFactorWord = 0x7CAEF0;  // the Antique header's alpha factor
constexpr GuestAddress kBuyListSlots = 0x6AEE00;      // update, panel and row callbacks by shop type
constexpr int16_t kGift = 4003, kA = 4001, kCard = 4018;

// Sprites only: texts, numbers and help lines draw nothing here.
FclShopListDrawCalls sprites_only() {
  FclShopListDrawCalls c = fclShopListDrawCalls();
  c.number = [](float, float, float, uint32_t, int32_t, const char*, int32_t, int32_t, GuestAddress, GuestAddress) {
    return 0;
  };
  c.text = [](float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) { return 0; };
  c.textSqueezed = [](float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 0; };
  c.help = [](int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; };
  c.itemName = [](int32_t, int32_t) -> const char* { return ""; };
  return c;
}

class ShopScreensGl : public shopgl::ShopGl {
 protected:
  void SetUp() override {
    ShopGl::SetUp();
    for (GuestAddress w : kWords) saved_.push_back(qz_guest_read32(w));
    // Zeroed item tables and Semblan base rows (arcana 1 for every Semblan).
    const GuestAddress tables = qz_h2g(sgtest::arena_calloc(1, 0x5000, 0));
    for (int t = 0; t < 5; ++t) qz_guest_write32(kWords[t], tables + 0x1000u * static_cast<uint32_t>(t));
    const GuestAddress base = qz_h2g(sgtest::arena_calloc(1, 14 * 256, 0));
    for (uint32_t id = 0; id < 256; ++id) *qz_guest_ptr<uint8_t>(base + 14 * id + 2) = 1;
    qz_guest_write32(kDatSemblanBaseRowsWord, base);
    qz_guest_write32(kHeaderFactorWord, qzpc_ee_bits(1.0f));
    qz_guest_write32(kFclCombineRowDimFactor, qzpc_ee_bits(0.5f));
    qz_guest_write32(kFclDimFactorWord, qzpc_ee_bits(0.5f));
    qz_guest_write32(kFclShopContextWord, 0);
    // The buy lists' callback slots hold function addresses of their own, bound to the program's
    // bodies as the game's are.
    for (uint32_t i = 0; i < 24; ++i) slots_.push_back(qz_guest_read32(kBuyListSlots + 4 * i));
    GuestAddress fn = 0x3EF000;
    for (uint32_t i = 0; i < 24; ++i, fn += 8) qz_guest_write32(kBuyListSlots + 4 * i, fn);
    qzpc_apply_patches();
    datAllocHeroEquipmentBag();
    DatEquipEntry none{};
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &none);
    datSemblanClearHeroSemblans();
    for (DatSemblan& e : datGameData().compendium) e = {};
    calls_ = sprites_only();
    fclShopUseListDrawCalls(&calls_);
    shop_ = fclShopCalls();
    shop_.play_panel = [](FclShopContext*, int32_t, int32_t) {};
    shop_.sound = [](int32_t, int32_t, int32_t, int32_t) {};
    fclShopUseCalls(&shop_);
  }
  void TearDown() override {
    qzgl_im2d_flush();
    if (list_) destroy_(list_);
    fclShopUseCalls(nullptr);
    fclShopUseListDrawCalls(nullptr);
    for (int16_t id : {kGift, kA, kCard}) datSetItemCount(1, id, 0);
    datSemblanClearHeroSemblans();
    for (DatSemblan& e : datGameData().compendium) e = {};
    for (size_t i = 0; i < saved_.size(); ++i) qz_guest_write32(kWords[i], saved_[i]);
    for (uint32_t i = 0; i < slots_.size(); ++i) qz_guest_write32(kBuyListSlots + 4 * i, slots_[i]);
    pack_.remove();
    ShopGl::TearDown();
  }

  static void entry(uint16_t id, uint8_t level) {
    DatSemblan e{};
    e.flags = 1, e.id = id, e.level = level;
    for (uint8_t& v : e.natural) v = 10;
    datSetCompendiumSemblan(&e);
  }

  // Steps the list `frames` times with `step`, then draws it alone and reads the frame back.
  std::vector<uint8_t> picture(int frames, void (*step)(GuestAddress)) {
    for (int f = 0; f < frames; ++f) step(list_);
    return shopgl::draw_and_read([this] { nmCmdListDraw(list_); });
  }
  // The frame as a person sees it: opaque, on black.
  static void write(const char* name, const std::vector<uint8_t>& f) {
    EXPECT_TRUE(put_test_png(name, f.data(), kW, kH, true));
  }
  static void expect_pixel(const std::vector<uint8_t>& f, int x, int y, int sprite, const char* what) {
    const shopgl::Rgb c = shopgl::colour_of(sprite);
    const uint8_t* p = &f[(size_t(y) * kW + x) * 4];
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(int(p[i]), c[i], 3) << what << ": pixel (" << x << ", " << y << ") channel " << i << " is not sprite "
                                      << sprite << "'s";
  }
  // The named sprite a big box (the one the pixel check looks into), the others small.
  static std::function<shopgl::Size(int)> big(int sprite) {
    return [sprite](int n) { return n == sprite ? shopgl::Size{300, 100} : shopgl::default_size(n); };
  }

  static constexpr GuestAddress kWords[] = {kDatWeaponTableWord, kDatArmorTableWord,      kDatFootwearTableWord,
                                            kDatAccessoryTableWord, kDatUsableTableWord, kDatSemblanBaseRowsWord,
                                            kHeaderFactorWord,  kFclCombineRowDimFactor,  kFclDimFactorWord,
                                            kFclOfferSetSecond, kFclOfferSetSecond + 4,   kFclShopContextWord};
  std::vector<uint32_t> saved_, slots_;
  FclShopListDrawCalls calls_{};
  FclShopCalls shop_{};
  shopgl::Pack pack_;
  GuestAddress list_ = 0;
  void (*destroy_)(GuestAddress) = [](GuestAddress l) { nmCmdListDestroy(l); };
};

void list_step(GuestAddress list) { fclShopTradeCalls().listUpdate(list); }
void book_step(GuestAddress list) { fclShopUpdateBookList(list); }
void regist_step(GuestAddress list) { fclShopUpdateRegistList(list); }

// The Antique's second offer set: its header (sprites 207 ... 212, all at one point) at the
// list's place (57, 72).
TEST_F(ShopScreensGl, TradeScreenDrawsItsHeaderAtTheListsPlace) {
  ASSERT_TRUE(pack_.install(big(207), 0, kDy));
  auto* offers = static_cast<FclShopOffer*>(sgtest::arena_calloc(2, sizeof(FclShopOffer), 0));
  offers[0] = {kGift, 0, 0, kA, 1, 0, 0};
  offers[1] = {kA, 0, 0, kGift, 2, 0, 0};
  *qz_guest_ptr<FclShopOfferSet>(kFclOfferSetSecond) = {qz_h2g(offers), 2};
  datSetItemCount(1, kA, 3);
  list_ = fclShopCreateTradeList(kFclShopAntique, 1);
  ASSERT_NE(list_, 0u);
  const std::vector<uint8_t> f = picture(30, list_step);
  write("shop-screen-trade.png", f);
  expect_pixel(f, 57 + 290, 72 + kDy + 90, 207, "trade header");
}

// The arms-combine's source list (the held card): its header (sprites 108 ... 128) at (57, 72).
TEST_F(ShopScreensGl, ArmsCombineScreenDrawsItsHeaderAtTheListsPlace) {
  ASSERT_TRUE(pack_.install(big(108), 0, kDy));
  datSetItemCount(1, kCard, 1);
  list_ = fclShopCreateCombineSourceList(kFclShopAntique);
  ASSERT_NE(list_, 0u);
  const std::vector<uint8_t> f = picture(30, list_step);
  write("shop-screen-arms-combine.png", f);
  expect_pixel(f, 57 + 290, 72 + kDy + 90, 108, "arms-combine header");
}

// Eight compendium entries: the scroll bar shows, its thumb (sprite 140) at the top, (530, 128).
TEST_F(ShopScreensGl, CompendiumScreenShowsTheScrollThumbAtTheTop) {
  ASSERT_TRUE(pack_.install(shopgl::default_size, 0, kDy));
  for (uint16_t id = 10; id < 18; ++id) entry(id, static_cast<uint8_t>(id));
  list_ = fclShopCreateBookList(nullptr, 0);
  ASSERT_NE(list_, 0u);
  destroy_ = fclShopDestroyBookList;
  const std::vector<uint8_t> f = picture(40, book_step);
  write("shop-screen-compendium.png", f);
  expect_pixel(f, 530 + 2, 128 + kDy + 2, 140, "compendium scroll thumb");
}

// One changed stock Semblan: the registration frame's panel 9 (sprites 149, 150) at (0, 0).
TEST_F(ShopScreensGl, RegistrationScreenDrawsItsFramePanelAtTheOrigin) {
  ASSERT_TRUE(pack_.install(shopgl::default_size, 0, kDy));
  entry(12, 5);
  DatSemblan& s = datGameData().stock[0];
  s = {};
  s.flags = 1, s.id = 12, s.level = 9;  // changed since its registration
  list_ = fclShopCreateBookList(nullptr, 1);
  ASSERT_NE(list_, 0u);
  ASSERT_EQ(*qz_guest_ptr<uint16_t>(list_ + kNmListCount), 1);
  destroy_ = fclShopDestroyBookList;
  const std::vector<uint8_t> f = picture(40, regist_step);
  write("shop-screen-registration.png", f);
  expect_pixel(f, 25, 25 + kDy, 149, "registration panel 9");
}

}  // namespace
