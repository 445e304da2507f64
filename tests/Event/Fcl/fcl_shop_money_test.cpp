// The shops' sprite-pack tables, the money node (count-up, box slides, drawing) and the subtitle
// node (caption fades and slides, sprite groups), run through their node kinds' descriptors.
#include <string>
#include <vector>

#include "Event/Fcl/fcl_shop_money.h"
#include "Event/Fcl/fcl_shop_sprite.h"
#include "Main/dat.h"
#include "Text/nm_list.h"
#include "fcl_shop_screen_fixture.h"
#include "platform/runtime/ee_float.h"

namespace {

using shoptest::Number;
using shoptest::Sprite;

// ---- Sprite tables ----

using SpriteTables = fcltest::Guest;

// The descriptor's names field is the guest address of an array of 32-bit guest pointers, so set
// n's path pointer sits at names + 4 * n. Nothing here checks the index, so callers must keep it
// below count.
std::string set_name(const FclSpritePackDesc& d, int set) { return qz_guest_ptr<char>(qz_guest_read32(d.names + 4 * set)); }
const FclSpriteEntry& entry(const FclSpritePackDesc& d, int e) { return qz_guest_ptr<FclSpriteEntry>(d.entries)[e]; }
// The table function returns 0 for a type outside 0 to 8, and this helper dereferences the result
// at once, so pass only those nine types. The out-of-range cases below call
// fclShopSpritePackFilesRow directly for that reason.
const FclSpritePackDesc& row(int type) { return *qz_guest_ptr<FclSpritePackDesc>(fclShopSpritePackFilesRow(type)); }

TEST_F(SpriteTables, EveryShopTypeHasItsPackAndEveryEntryNamesALoadedSet) {
  const uint32_t sets[9] = {5, 7, 5, 3, 6, 7, 7, 5, 8}, entries[9] = {105, 99, 90, 52, 250, 99, 99, 97, 167};
  for (int t = 0; t < 9; ++t) {
    SCOPED_TRACE(t);
    const FclSpritePackDesc& d = row(t);
    EXPECT_EQ(d.count, sets[t]);
    EXPECT_EQ(d.entryCount, entries[t]);
    for (uint32_t e = 0; e < d.entryCount; ++e) {
      // The set index is checked as a signed value first. The unsigned cast below would turn a
      // negative index into a huge number, and its failure message would then hide the real cause.
      EXPECT_GE(entry(d, e).set, 0);
      EXPECT_LT(static_cast<uint32_t>(entry(d, e).set), d.count) << e;
    }
  }
  EXPECT_EQ(fclShopSpritePackFilesRow(-1), 0u);
  EXPECT_EQ(fclShopSpritePackFilesRow(9), 0u);
  // Types 1, 5 and 6 share one pack: the same entries mean the same sprites.
  EXPECT_EQ(row(5).entries, row(1).entries);
  EXPECT_EQ(row(6).entries, row(1).entries);
  EXPECT_EQ(row(6).names, row(1).names);
  EXPECT_EQ(set_name(row(7), 0), "facility/combine/spr/i_gattai01.spr");
  EXPECT_EQ(set_name(row(8), 7), "facility/i_gattai_bust02.spr");
  EXPECT_EQ(set_name(row(4), 1), "facility/antique/spr/i_shop_arcana.spr");
}

TEST_F(SpriteTables, TheShopPacksOpenWithIconBadgeAndBackgroundSheet) {
  struct Case {
    int type;
    const char* background;
  };
  for (const Case& c : {Case{0, "facility/weapon/spr/i_shoppol_bg.spr"}, Case{1, "facility/accessory/spr/i_shopacc_bg.spr"},
                        Case{2, "facility/drugstore/spr/i_shopdrk_bg.spr"}, Case{4, "facility/antique/spr/i_shopkot_bg.spr"}}) {
    SCOPED_TRACE(c.type);
    const FclSpritePackDesc& d = row(c.type);
    EXPECT_EQ(set_name(d, entry(d, 0).set), "facility/i_shop_icon01.spr");
    EXPECT_EQ(set_name(d, entry(d, 1).set), "facility/i_s_new01.spr");
    EXPECT_EQ(set_name(d, entry(d, 2).set), c.background);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(entry(d, e).frame, 0);
    EXPECT_EQ(entry(d, 0).dx, 0);
    EXPECT_EQ(entry(d, 1).dx, 375);
    EXPECT_EQ(entry(d, 1).dy, 14);
  }
  // Range edges of the antique pack and the fusion pack's last two sets.
  EXPECT_EQ(entry(row(4), 132).set, 0);
  // Set 1 of this pack is the arcana sheet. The checks on 132, 133 and 135 pin where its entries
  // begin and that the pack is back on set 0 by 135, so a shifted or dropped entry shows up here
  // even if the total still matches.
  EXPECT_EQ(entry(row(4), 133).set, 1);
  EXPECT_EQ(entry(row(4), 135).set, 0);
  EXPECT_EQ(entry(row(7), 95).set, 3);
  EXPECT_EQ(entry(row(7), 96).set, 4);
  EXPECT_EQ(entry(row(8), 156).set, 5);
  EXPECT_EQ(entry(row(8), 166).set, 7);
}

TEST_F(SpriteTables, TheNodeKindSlotsAreBoundToTheMoneyAndSubtitleBodies) {
  // Each kind's four slots are consecutive 32-bit words, at 0x6A7260 and at 0x6A72E0, holding
  // init, destroy, update and draw. The bodies array below keeps that order because both arrays
  // are walked with one index.
  const GuestAddress slots[8] = {0x6A7260, 0x6A7264, 0x6A7268, 0x6A726C, 0x6A72E0, 0x6A72E4, 0x6A72E8, 0x6A72EC};
  const void* bodies[8] = {reinterpret_cast<const void*>(fclShopMoneyNodeInit),
                           reinterpret_cast<const void*>(fclShopMoneyNodeDestroy),
                           reinterpret_cast<const void*>(fclShopMoneyNodeUpdate),
                           reinterpret_cast<const void*>(fclShopMoneyNodeDraw),
                           reinterpret_cast<const void*>(fclShopSubtitleNodeInit),
                           reinterpret_cast<const void*>(fclShopSubtitleNodeDestroy),
                           reinterpret_cast<const void*>(fclShopSubtitleNodeUpdate),
                           reinterpret_cast<const void*>(fclShopSubtitleNodeDraw)};
  // The game's descriptors hold its own function addresses; these stand for them.
  for (int i = 0; i < 8; ++i) qz_guest_write32(slots[i], 0x3EE600 + 8 * static_cast<GuestAddress>(i));
  // The slots must be filled before this call, since the check below looks up the addresses
  // written into them. The addresses are 8 apart, so every slot has its own and a swapped pair of
  // bodies would be noticed.
  qzpc_apply_patches();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(qz_fn_g2h(0x3EE600 + 8 * static_cast<GuestAddress>(i)), bodies[i]) << i;
}

class SpritePackRoad : public shoptest::Screen {};

TEST_F(SpritePackRoad, TheCompendiumsArcanaIconIsDrawnWithItsFrameOffset) {
  fclSpritePackInit(fclShopSpritePackFilesRow(kFclShopElevatorGirl), 0);
  FUN_0040e390();
  shoptest::gDrawn.clear();
  const int arcana = 3, cursor = 1;
  // Each arcana takes two neighbouring frames, counted from arcana 1, and cursor picks one of the
  // pair. Arcana 3 with cursor 1 gives 2 * 3 - 2 + 1 = 5, which is added to the entry's own frame.
  fclDrawPackSprite(10, 20, 0.0f, 255, 142, 2 * arcana - 2 + cursor);
  fclDrawPackSprite(0, 0, 0.0f, 255, 120, 7);
  ASSERT_EQ(shoptest::gDrawn.size(), 2u);
  EXPECT_EQ(shoptest::gDrawn[0].frame, 0 + 5);
  EXPECT_EQ(shoptest::gDrawn[0].x, 10.0f + 89);
  EXPECT_EQ(shoptest::gDrawn[0].y, 20.0f + 128);
  // Entry 120 has base frame 45, so offset 7 draws frame 52. It was drawn at (0, 0), so the
  // position that comes out is the entry's own offset.
  EXPECT_EQ(shoptest::gDrawn[1].frame, 45 + 7);
  EXPECT_EQ(shoptest::gDrawn[1].x, 584.0f);
  EXPECT_EQ(shoptest::gDrawn[1].y, 353.0f);
}

// ---- Money ----

class Money : public shoptest::Screen {
 protected:
  GuestAddress seq_ = 0, node_ = 0;
  // The node kind has to be planted before the shop opens and the node starts. The money is also
  // set before the start, so the node begins with shown and previous equal to it and has nothing
  // to count. An ASSERT failing here only leaves this helper, and the calling test carries on.
  void open_with_money(int32_t type, uint32_t money) {
    plant_kind(0x6A7260, reinterpret_cast<const void*>(fclShopMoneyNodeInit), "ipp",
               reinterpret_cast<const void*>(fclShopMoneyNodeDestroy), "iipi",
               reinterpret_cast<const void*>(fclShopMoneyNodeUpdate), "iip",
               reinterpret_cast<const void*>(fclShopMoneyNodeDraw), "ipp", sizeof(FclShopMoneyWork), "fclShopMoney");
    datSetMoney(money);
    seq_ = open(type);
    node_ = fclShopMoneyNodeStart(&shop());
    ASSERT_NE(node_, 0u);
    ASSERT_EQ(shop().moneyNode, node_);
  }
  // The work area is looked up from node_ on each call, so the reference stays right when a test
  // destroys the shop and opens another one.
  FclShopMoneyWork& work() { return *qz_guest_ptr<FclShopMoneyWork>(nmSeqNodeGetWork(node_)); }
  void frame() { EXPECT_EQ(nmSeqNodeRunUpdate(seq_, node_), 0u); }
  // The figure is sampled after each update, so element 0 already includes the first step of a
  // change made just before the call.
  std::vector<int32_t> count(int frames) {
    std::vector<int32_t> shown;
    for (int i = 0; i < frames; ++i) {
      frame();
      shown.push_back(fclShopGetShownMoney());
    }
    return shown;
  }
};

TEST_F(Money, PayingCountsTheFigureDownInFiveFramesWithOneCue) {
  open_with_money(kFclShopWeapon, 5000);
  EXPECT_EQ(work().shown, 5000);
  EXPECT_EQ(work().previous, 5000);
  EXPECT_EQ(count(2), (std::vector<int32_t>{5000, 5000}));
  EXPECT_TRUE(shoptest::gCues.empty());
  datSetMoney(4000);
  // The difference is spread over five frames: 1,000 / 5 = 200 a frame, starting in the first
  // update that sees the new amount. The sixth frame shows that the figure then rests.
  EXPECT_EQ(count(6), (std::vector<int32_t>{4800, 4600, 4400, 4200, 4000, 4000}));
  EXPECT_EQ(shoptest::gCues, (std::vector<int32_t>{6}));
  // The starting amount moves up to the new one once the count is over, which lets the next change
  // count from 4,000.
  EXPECT_EQ(work().previous, 4000);
  // A rise counts up the same way.
  datSetMoney(4010);
  EXPECT_EQ(count(5), (std::vector<int32_t>{4002, 4004, 4006, 4008, 4010}));
}

TEST_F(Money, ASecondChangeDuringTheCountEndsOnTheNewestAmountInTheRemainingFrames) {
  open_with_money(kFclShopWeapon, 5000);
  datSetMoney(4000);
  EXPECT_EQ(count(2), (std::vector<int32_t>{4800, 4600}));
  datSetMoney(3000);  // still counted from 5,000, three frames left
  // The figure is the new amount plus a fifth of the whole difference for each frame left. From
  // 5,000 to 3,000 that fifth is 400, so with two frames left it is 3,000 + 800 = 3,800, then
  // 3,400, then 3,000. The second change neither restarts the five frames nor plays another cue.
  EXPECT_EQ(count(4), (std::vector<int32_t>{3800, 3400, 3000, 3000}));
  EXPECT_EQ(shoptest::gCues, (std::vector<int32_t>{6}));
}

TEST_F(Money, NearTheTopOfTheRangeTheFigureFollowsTheConsolesAdd) {
  // Declared ahead of the cases so that every update in them runs with the console's float rules.
  // The expected figures hold only in that mode.
  QzpcEeFloatModeScope console;
  // Worked out with the console float model (tests/platform/guestlib/fmath_model.py: div, add,
  // to_int). Floats step by 1 here: 9,999,990 + 3.6 gives 9,999,993 and + 1.8 gives 9,999,991,
  // where the host's nearest rounding would give 9,999,994 and 9,999,992.
  struct Case {
    uint32_t from, to;
    std::vector<int32_t> shown;
  };
  // The difference is 9, so the offsets from the new amount are 7.2, 5.4, 3.6, 1.8 and 0, added
  // when falling and subtracted when rising. The rising case starts at 9,999,992 although the
  // exact sum is 9,999,991.8, so cutting the exact result down to an integer would not give these
  // figures.
  for (const Case& c : {Case{9999999, 9999990, {9999997, 9999995, 9999993, 9999991, 9999990}},
                        Case{9999990, 9999999, {9999992, 9999994, 9999995, 9999997, 9999999}}}) {
    SCOPED_TRACE(c.from);
    open_with_money(kFclShopWeapon, c.from);
    datSetMoney(c.to);
    EXPECT_EQ(count(5), c.shown);
    // The shop is closed so that the next case opens a fresh one, whose node starts from that
    // case's own amount.
    fclShopDestroy();
  }
}

TEST_F(Money, BoxesSlideInAndOutOverTenFramesAndClearTheirRequests) {
  open_with_money(kFclShopWeapon, 0);
  // Step n of ten gives 255 * n / 10 cut to an integer: 25.5 becomes 25, 76.5 becomes 76. The way
  // out is 255 minus the same cut value, so its first step is 255 - 25 = 230, not 229.
  const std::vector<int16_t> in = {25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
  const std::vector<int16_t> out = {230, 204, 179, 153, 128, 102, 77, 51, 26, 0};
  struct Case {
    int32_t flags;
    // A member pointer lets one loop read either box's slide, so both boxes are held to the same
    // value lists.
    int16_t FclShopMoneyWork::*slide;
    std::vector<int16_t> values;
    int32_t left;  // request bits once done
  };
  // With both requests set for a box, the slide in runs first and clears only its own bit, leaving
  // the out request pending. The cases share one node, so their order matters: each starts from
  // the slide the previous one left.
  for (const Case& c : {Case{kFclMoneyBoxAIn, &FclShopMoneyWork::slideA, in, 0},
                        Case{kFclMoneyBoxAOut, &FclShopMoneyWork::slideA, out, 0},
                        Case{kFclMoneyBoxAIn | kFclMoneyBoxAOut, &FclShopMoneyWork::slideA, in, kFclMoneyBoxAOut},
                        Case{kFclMoneyBoxBIn, &FclShopMoneyWork::slideB, in, 0},
                        Case{kFclMoneyBoxBOut | kFclMoneyBoxBIn, &FclShopMoneyWork::slideB, in, kFclMoneyBoxBOut}}) {
    SCOPED_TRACE(c.flags);
    work().flags = c.flags;
    std::vector<int16_t> seen;
    for (int i = 0; i < 10; ++i) {
      frame();
      seen.push_back(work().*c.slide);
    }
    EXPECT_EQ(seen, c.values);
    EXPECT_EQ(work().flags, c.left);
    // The step counters must be back at 0 when a slide ends, because the next request counts its
    // ten frames from there.
    EXPECT_EQ(work().stepA, 0);
    EXPECT_EQ(work().stepB, 0);
    // Drops the out request left by the combined cases, which would otherwise run on in the next
    // case's frames.
    work().flags = 0;
  }
  // In, then the out request finishes with both bits cleared and the box gone.
  work().flags = kFclMoneyBoxAOut;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(work().slideA, 0);
  EXPECT_EQ(work().flags, 0);
}

TEST_F(Money, TheBoxesDrawTheShopsTwoSpritesAndTheAmountsRightAligned) {
  open_with_money(kFclShopDrugstore, 4000);
  work().price = 1200;
  work().slideA = 255;  // box A in place, box B off to the right
  work().slideB = 0;
  shoptest::gDrawn.clear();
  EXPECT_EQ(nmSeqNodeRunDraw(seq_, node_), 0);
  // A slide of 0 puts box B 300 to the right, and it is still drawn. Box A has one panel for the
  // money, while box B has two, at y -12 and 10, for the money and the price.
  EXPECT_EQ(shoptest::pack_sprites(), (std::vector<Sprite>{{33, 0, 0, 255},
                                                           {34, 0, -3, 255},
                                                           {33, 300, -12, 255},
                                                           {33, 300, 10, 255},
                                                           {34, 300, -3, 255}}));
  // Width of "4000" with a group mark: 4 x 16 + 6.
  const std::vector<Number> n = shoptest::numbers();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].codes, "4,000");
  // 621 is the right edge of the figure, so the text starts at 621 - 70 = 551. A change to digit
  // or group mark widths moves this start and leaves the edge alone.
  EXPECT_EQ(n[0].x, 621 - 70);
  EXPECT_EQ(n[0].y, 39);
  EXPECT_EQ(n[0].fade, 0u);  // white, full alpha
  EXPECT_EQ(n[1].codes, "4,000");
  EXPECT_EQ(n[1].x, 300 + 621 - 70);
  EXPECT_EQ(n[1].y, 28);
  EXPECT_EQ(n[2].codes, "1,200");
  EXPECT_EQ(n[2].y, 49);
  // Box B in: it pushes box A out to the right.
  work().slideB = 255;
  shoptest::gDrawn.clear();
  nmSeqNodeRunDraw(seq_, node_);
  const std::vector<Sprite> s = shoptest::pack_sprites();
  ASSERT_EQ(s.size(), 5u);
  // slideA is still 255 here, so the shift of box A comes from slideB alone. The check accepts 299
  // as well as 300, while box B must land exactly on 0.
  EXPECT_GE(s[0].x, 299);
  EXPECT_EQ(s[2].x, 0);
}

TEST_F(Money, TheRequestCounterNeverShowsTheMoneyBoxes) {
  open_with_money(kFclShopElevatorGirl, 100);
  // Both slides are set fully in, so an empty list can't be explained by boxes that are merely off
  // to the side.
  work().slideA = work().slideB = 255;
  nmSeqNodeRunDraw(seq_, node_);
  EXPECT_TRUE(shoptest::gDrawn.empty());
}

// ---- On the shop's road ----

GuestAddress load_done(GuestAddress, GuestAddress) {
  // Used as the load node's update: its result is the guest handle of nmStepDone, made with the
  // same signature string the update is planted with.
  return qz_fn_h2g_sig(reinterpret_cast<const void*>(nmStepDone), "iii");
}

TEST_F(Money, TheOpeningStartsBothNodesWhichCountAndDrawInTheShopsFrames) {
  plant_kind(0x6A7260, reinterpret_cast<const void*>(fclShopMoneyNodeInit), "ipp",
             reinterpret_cast<const void*>(fclShopMoneyNodeDestroy), "iipi",
             reinterpret_cast<const void*>(fclShopMoneyNodeUpdate), "iip",
             reinterpret_cast<const void*>(fclShopMoneyNodeDraw), "ipp", sizeof(FclShopMoneyWork), "fclShopMoney");
  plant_kind(0x6A72E0, reinterpret_cast<const void*>(fclShopSubtitleNodeInit), "ipp",
             reinterpret_cast<const void*>(fclShopSubtitleNodeDestroy), "iipi",
             reinterpret_cast<const void*>(fclShopSubtitleNodeUpdate), "ipp",
             reinterpret_cast<const void*>(fclShopSubtitleNodeDraw), "ipp", sizeof(FclShopSubtitleWork),
             "fclShopSubtitle");
  // A background that idles and a load that is done at once.
  plant_kind(0x6A75E0, nullptr, "ipp", nullptr, "ipp", nullptr, "ipp", nullptr, "ipp", 16, "fclShopBg");
  plant_kind(0x6A6FC0, nullptr, "ipp", nullptr, "ipp", reinterpret_cast<const void*>(load_done), "iii", nullptr, "ipp",
             16, "fclShopLoad");
  // These stand in for the message, sale and panel calls, so the opening can run without them.
  calls_.mes_open = [](void*) { return 0; };
  calls_.has_sale = [](int32_t) { return 0; };
  calls_.play_panel = [](FclShopContext*, int32_t, int32_t) {};
  datSetMoney(5000);
  open(kFclShopCompany);
  // The driver is stepped until it reaches state 9. The limit of ten updates makes a stuck opening
  // fail the assertion below instead of looping forever.
  for (int i = 0; i < 10 && shop().state != 9; ++i) fclShopUpdateContext();
  ASSERT_EQ(shop().state, 9);
  ASSERT_NE(shop().moneyNode, 0u);
  ASSERT_NE(shop().subtitleNode, 0u);
  shop().state = 0;  // the driver rests; the nodes run on
  datSetMoney(4000);
  qz_guest_ptr<FclShopSubtitleWork>(nmSeqNodeGetWork(shop().subtitleNode))->flags = 1u;  // caption 0
  std::vector<int32_t> shown;
  for (int i = 0; i < 6; ++i) {
    fclShopUpdateContext();
    shown.push_back(fclShopGetShownMoney());
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{4800, 4600, 4400, 4200, 4000, 4000}));
  EXPECT_EQ(shoptest::gCues, (std::vector<int32_t>{6}));
  shoptest::gDrawn.clear();
  fclShopUpdateDrawTask(nullptr);
  std::vector<int32_t> entries;
  for (const Sprite& s : shoptest::pack_sprites()) entries.push_back(s.entry);
  // The order is part of the check: box A's panel and its overlay, box B's two panels and overlay,
  // then the caption, so the money node draws before the subtitle node. Six updates have run by
  // now, one more than a caption needs to be fully shown.
  EXPECT_EQ(entries, (std::vector<int32_t>{18, 19, 18, 18, 19, 15}));  // the two boxes, then caption 0
}

// ---- Subtitles ----

class Subtitle : public shoptest::Screen {
 protected:
  GuestAddress seq_ = 0, node_ = 0;
  void open_type(int32_t type) {
    plant_kind(0x6A72E0, reinterpret_cast<const void*>(fclShopSubtitleNodeInit), "ipp",
               reinterpret_cast<const void*>(fclShopSubtitleNodeDestroy), "iipi",
               reinterpret_cast<const void*>(fclShopSubtitleNodeUpdate), "ipp",
               reinterpret_cast<const void*>(fclShopSubtitleNodeDraw), "ipp", sizeof(FclShopSubtitleWork),
               "fclShopSubtitle");
    seq_ = open(type);
    node_ = fclShopSubtitleNodeStart(&shop());
    ASSERT_EQ(shop().subtitleNode, node_);
  }
  FclShopSubtitleWork& work() { return *qz_guest_ptr<FclShopSubtitleWork>(nmSeqNodeGetWork(node_)); }
  struct Seen {
    int alpha, x;
    // The defaulted comparison is what lets EXPECT_EQ compare whole vectors of samples.
    bool operator==(const Seen&) const = default;
  };
  // Samples one slot after each update. Every slot advances in that update, not just the one being
  // recorded.
  std::vector<Seen> run(int slot, int frames) {
    std::vector<Seen> out;
    for (int i = 0; i < frames; ++i) {
      EXPECT_EQ(nmSeqNodeRunUpdate(seq_, node_), 0u);
      out.push_back({work().slots[slot].alpha, work().slots[slot].x});
    }
    return out;
  }
};

TEST_F(Subtitle, ACaptionSlidesInFadingUpAndFadesOutInPlace) {
  open_type(kFclShopWeapon);
  // Each caption owns two flag bits: 2 * n shows it and 2 * n + 1 hides it, so caption 1 uses bits
  // 2 and 3.
  work().flags = 1u << 2;  // show caption 1
  // The first update shows step 0. Alpha then grows by 255 / 5 = 51 and x by 200 / 5 = 40 a frame,
  // and the fifth update goes straight to 255 and 0, skipping 204 and -40.
  EXPECT_EQ(run(1, 5), (std::vector<Seen>{{0, -200}, {51, -160}, {102, -120}, {153, -80}, {255, 0}}));
  EXPECT_EQ(work().flags, 0u);
  EXPECT_EQ(work().slots[1].caption, 1);
  EXPECT_EQ(work().slots[0].alpha, 0);  // the other slots stay hidden
  work().flags = 1u << 3;  // hide it
  EXPECT_EQ(run(1, 5), (std::vector<Seen>{{255, 0}, {204, 0}, {153, 0}, {102, 0}, {0, 0}}));
  EXPECT_EQ(work().flags, 0u);
}

TEST_F(Subtitle, ShowWinsOverHideUntilItFinishesAndAShownCaptionReplaysFromZero) {
  open_type(kFclShopAccessory);
  work().flags = (1u << 4) | (1u << 5);  // caption 2 (slot 2, from the right)
  // The hide bit waits while the show runs its five frames, then the fade out takes the next five.
  // This slot enters from x 200, the mirror of slot 1's -200.
  EXPECT_EQ(run(2, 10), (std::vector<Seen>{{0, 200}, {51, 160}, {102, 120}, {153, 80}, {255, 0},
                                           {255, 0}, {204, 0}, {153, 0}, {102, 0}, {0, 0}}));
  work().flags = 1u << 4;
  run(2, 5);
  work().flags = 1u << 4;  // shown again while shown
  EXPECT_EQ(run(2, 2), (std::vector<Seen>{{0, 200}, {51, 160}}));
}

TEST_F(Subtitle, EachSlotDrawsItsSpritesAndGroupsAreShiftedDown) {
  open_type(kFclShopAntique);
  // Slot 1 (caption 1, group 4 and 74) half in; slot 2 (caption 5, group 3 and 75) in place.
  work().flags = (1u << 2) | (1u << 10);
  for (int i = 0; i < 5; ++i) nmSeqNodeRunUpdate(seq_, node_);
  // Replaying caption 1 restarts slot 1 only. Slot 2 has no request and keeps alpha 255 at x 0,
  // which gives one moving and one resting slot in the same draw.
  work().flags = 1u << 2;
  for (int i = 0; i < 3; ++i) nmSeqNodeRunUpdate(seq_, node_);  // alphas 0, 51, 102: x -120
  shoptest::gDrawn.clear();
  nmSeqNodeRunDraw(seq_, node_);
  std::vector<Sprite> want;
  // A group number expands to a run of sprites: group 4 is entries 49 to 55, group 3 is 56 to 61.
  // The slot's second sprite follows its run and takes the same position and alpha, and slot 1 is
  // drawn before slot 2.
  for (int e = 49; e <= 55; ++e) want.push_back({e, -120, 321, 102});
  want.push_back({74, -120, 321, 102});
  for (int e = 56; e <= 61; ++e) want.push_back({e, 0, 323, 255});
  want.push_back({75, 0, 323, 255});
  EXPECT_EQ(shoptest::pack_sprites(), want);
  // A slot without a first sprite draws only its second, unshifted.
  work().flags = 1u;  // caption 0: slot 0, (none, 73)
  for (int i = 0; i < 5; ++i) nmSeqNodeRunUpdate(seq_, node_);
  shoptest::gDrawn.clear();
  nmSeqNodeRunDraw(seq_, node_);
  // Slot 0 is drawn first, so its sprite is at the front. Only that one is compared, because
  // captions shown earlier in the test can follow it.
  ASSERT_FALSE(shoptest::pack_sprites().empty());
  EXPECT_EQ(shoptest::pack_sprites()[0], (Sprite{73, 0, 0, 255}));
}

TEST_F(Subtitle, ShopsWithoutCaptionsDrawNothing) {
  for (int32_t type : {kFclShopSouvenir, kFclShopCombine}) {
    SCOPED_TRACE(type);
    open_type(type);
    // Every show and hide bit is set at once, so no caption number can slip through for these shop
    // types.
    work().flags = 0xFFFFFFFFu;
    nmSeqNodeRunUpdate(seq_, node_);
    nmSeqNodeRunDraw(seq_, node_);
    EXPECT_TRUE(shoptest::gDrawn.empty());
    // Closes the shop so that the next type opens with its own subtitle node.
    fclShopDestroy();
  }
}

}  // namespace
