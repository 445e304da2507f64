// The Antique's trade node over planted offer tables and a planted hero: the list it builds, the
// exchange checked on the data store's counts, and the refusals that leave everything as it was.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_book.h"
#include "Event/Fcl/fcl_shop_sprite.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/ps_status.h"
#include "Text/itfMesMng.h"
#include "Text/text.h"
#include "bmd_builder.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "child.h"
#include "platform/pad/input_script_lang.h"
#include "platform/pad/input_script_ring.h"
#include "platform/pad/pad_hooks.h"
#include "platform/pad/pad_lib.h"
#include "platform/runtime/bindings.h"
#include "Main/Battle/Data/datSemblan.h"
#include "fcl_draw_recorder.h"
#include "fcl_items_fixture.h"
#include "fcl_shop_screen_fixture.h"
#include "Event/Fcl/fcl_row_menu.h"
#include "Event/Fcl/fcl_combine_list.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg_engine.h"
#include "sg/sg_random.h"

namespace {

using Log = std::vector<std::string>;
// Shared record of what the replaced shop calls were asked to do, in call order: sounds as "cue
// n", message requests as "mes n", panels as "panel n show" or "panel n hide". The tests compare
// it as a whole vector, so an extra, missing or reordered call fails them. Clear it just before
// the step under test, or earlier calls end up in the comparison.
Log gLog;
void say(const std::string& s) { gLog.push_back(s); }
std::string n(int32_t v) { return std::to_string(v); }
// gMesOpen is the window state the node polls. The replaced mes_request sets it to 1, and a test
// sets it to 0 to say that the player has finished with the message. gChoice is the answer the
// node then reads; in these tests 0 accepts and 1 declines. Set both before the frame that is to
// see the answer.
int32_t gMesOpen = 0, gChoice = 0;
// Line numbers of the assertions reported through the observer that SetUp installs. A test that
// expects a reported failure clears this first and then compares the numbers, so moving the
// assertion in the program's source changes the expected value.
std::vector<int> gAsserts;

// Guest memory the fixture plants its data in: the offer tables, the node descriptor and the
// random generator's words. Tests with offers of their own write them at 0x100, 0x200 or 0x300
// past kOffers, beyond the five 14-byte rows (70 bytes) that SetUp puts there.
constexpr GuestAddress kOffers = 0x1690000, kDesc = 0x1691000, kRandom = 0x1692000;
// Item ids of the trade goods. The usable helper subtracts 4000 from an id to get its row, so 4001
// is row 1; an id below 4000 would give a negative row and must not be passed to it.
constexpr int16_t kA = 4001, kB = 4002, kGift = 4003, kHidden = 4004, kNoCount = 4005, kDear = 4006;
constexpr int16_t kSword = 3;

// Drives the trade node by calling its bodies directly. start makes a node and its list, confirm
// or report writes what the player did into the list's status word, and frame runs one update.
// trade chains these into a whole exchange and returns its log. The later fixtures derive from
// this one and reuse its sequence context, recorded calls and planted items.
class ShopAntiqueTest : public fcltest::Items {
 protected:
  void SetUp() override {
    Items::SetUp();
    gLog.clear();
    gMesOpen = gChoice = 0;
    gAsserts.clear();
    Q_AssertObserve([](const char*, int line) { gAsserts.push_back(line); });
    // The four words starting at the first offer set are kept because the cases point them at
    // planted tables. TearDown writes them back, so tests outside this fixture do not inherit
    // these offers.
    for (int i = 0; i < 4; ++i) saved_sets[i] = qz_guest_read32(kFclOfferSetFirst + 4u * static_cast<uint32_t>(i));
    savedMoney = datGetMoney();
    for (int16_t id : {kA, kB, kGift, kHidden, kNoCount, kDear}) usable(id);
    // Writes 0x02 into the sword's item row. The arms-combine fixture plants the same word for its
    // weapons, and the finished weapon there reports it as its type.
    put32(0, kSword, 4, 0x02);
    // Counts start from zero so that the totals compared later come only from what the test sets
    // and what the trade does. TearDown zeroes the same four ids again.
    for (int16_t id : {kA, kB, kGift, kDear}) datSetItemCount(1, id, 0);
    // Starts from the calls currently in use and replaces just two, so adding items and the other
    // trade calls keep their real bodies and change the real item counts.
    trades = fclShopTradeCalls();
    // With the list update replaced, no pad input or list animation reaches the list here. That is
    // why the tests write the confirm and cancel bits themselves, and why the cancel test swaps
    // this call to say that the list has finished closing.
    trades.listUpdate = [](GuestAddress) { return 0; };
    trades.rollSnapshots = [](int32_t) { return 0; };
    // The program is handed the address of the fixture's member. Tests change trades after this
    // line and rely on the change taking effect, as the addItem recorder does. TearDown has to
    // pass null before the fixture object goes away.
    fclShopUseTradeCalls(&trades);
    shopCalls = fclShopCalls();
    shopCalls.sound = [](int32_t, int32_t, int32_t, int32_t cue) { say("cue " + n(cue)); };
    // Besides logging, a request opens the window. The node then sees an open message until the
    // test sets gMesOpen to 0, which lets a test stop in the middle of a question and change the
    // item counts behind it.
    shopCalls.mes_request = [](int32_t r) {
      say("mes " + n(r));
      gMesOpen = 1;
      return 0;
    };
    shopCalls.mes_open_state = [] { return gMesOpen; };
    shopCalls.mes_release = [] { return 0; };
    shopCalls.mes_queue_choice = [](int32_t) { return 0; };
    shopCalls.mes_default_choice = [](int32_t) {};
    shopCalls.mes_choice = [] { return gChoice; };
    shopCalls.mes_set_string = [](int32_t slot, const char*) { say("string " + n(slot)); };
    fclShopUseCalls(&shopCalls);
    // The descriptor gets zero function words and a work size. The fixtures call init, update and
    // destroy themselves, so what happens between two steps is entirely under the test's control.
    // The descriptor-driven path has a test of its own further down.
    std::memset(qz_g2h(kDesc), 0, kNmSeqTemplateSize);
    qz_guest_write32(kDesc + kNmSeqTplWorkSize, sizeof(FclShopTradeWork));
    // The sequence is allocated with room for an FclShopContext as its extra area, and shop()
    // reads the context back from there. The sequence's address must also go into the shop context
    // word, because shop code reaches the context through it.
    seq = nmSeqAllocContext(0, sizeof(FclShopContext));
    ASSERT_NE(seq, 0u);
    qz_guest_write32(kFclShopContextWord, seq);
    // The first set: A x3 + B x1 for the gift; an offer behind an unset flag; one without count A;
    // a sword for ten of A. The rank table is empty.
    const FclShopOffer offers[] = {
        {kGift, 0, 0, kA, 3, kB, 1},
        {kHidden, 0, 2999, kA, 1, 0, 0},
        {kNoCount, 0, 0, kA, 0, 0, 0},
        {kSword, 0, 0, kA, 2, 0, 0},
        {kDear, 0, 0, kA, 10, 0, 0},
    };
    // Closes the second offer. With this flag clear the row must not be listed at all, which
    // differs from an offer that is listed but dimmed because its price cannot be paid.
    datSetFlag(2999, 0);
    // The engine generator's block (a traded piece's roll draws from it).
    constexpr uint32_t kOffset = 0x380;
    // Points the engine at a generator block at a chosen offset, so that the draws made for a
    // traded piece of equipment work on planted memory.
    qz_guest_write32(kSgRandomOffsetWord, kOffset);
    auto* g = qz_guest_ptr<SgpRandomGlobals>(kSgEngineGlobals + kOffset);
    // The state starts at the planted words and the end lies kSgRandomWords words of four bytes
    // later. Both must be set before the seeding below, which uses this block. The fixed seed
    // makes the draws the same in each run.
    g->state = kRandom, g->end = kRandom + 4 * kSgRandomWords;
    qzsg_SgpRandomSeed(1);
    // Both offer sets share this one copy. An offer is seven 16-bit fields, 14 bytes, so the
    // second set, starting at 4 * 14 = 56, is the fifth row: the gift for ten of A. Inserting a
    // row before it, or changing the row size, means changing that offset.
    std::memcpy(qz_g2h(kOffers), offers, sizeof offers);
    set(kFclOfferSetFirst, {kOffers, 5});
    set(kFclOfferSetSecond, {kOffers + 4 * 14, 1});
    // A zero table with a zero count adds no rank offers, so the list holds nothing beyond the
    // planted set.
    qz_guest_write32(kFclOfferRankTable, 0);
    qz_guest_write32(kFclOfferRankCount, 0);
  }
  void TearDown() override {
    // The node goes first, while the sequence, the context word and the replaced calls are still
    // in place for its destroy body. Tests that destroy a node themselves set node to 0 so that it
    // is not destroyed twice.
    if (node) fclShopTradeNodeDestroy(qz_g2h(seq), qz_g2h(node));
    qz_guest_write32(kFclShopContextWord, 0);
    for (int i = 0; i < 4; ++i) qz_guest_write32(kFclOfferSetFirst + 4u * static_cast<uint32_t>(i), saved_sets[i]);
    for (int16_t id : {kA, kB, kGift, kDear}) datSetItemCount(1, id, 0);
    fclShopUseCalls(nullptr);
    fclShopUseTradeCalls(nullptr);
    Q_AssertObserve(nullptr);
    datSetMoney(savedMoney);
    Items::TearDown();
  }
  static void usable(int16_t id) { put32(4, static_cast<uint32_t>(id - 4000), 0, 0x100000); }
  static void set(GuestAddress at, FclShopOfferSet s) { *qz_guest_ptr<FclShopOfferSet>(at) = s; }
  FclShopContext* shop() const { return qz_guest_ptr<FclShopContext>(nmSeqGetExtra(seq)); }
  // The context's state chooses the offer set and must be written before the init body runs: 69
  // lists the first set and 71 the second. Node id 6 is the trade kind.
  void start(int32_t state) {
    shop()->type = kFclShopAntique;
    shop()->state = state;
    node = nmSeqCreateNode(seq, 6, kDesc, 0, 2);
    ASSERT_NE(node, 0u);
    fclShopTradeNodeInit(qz_g2h(seq), qz_g2h(node));
    // A new node has to come up held, taking no input. In the running shop the end of the screen
    // panel's movement releases it; here the flag is dropped by hand so that the very next frame
    // can act on a confirmation.
    ASSERT_NE(work()->flags & kFclShopNodeHeld, 0u);
    work()->flags &= ~kFclShopNodeHeld;
  }
  FclShopTradeWork* work() const { return qz_guest_ptr<FclShopTradeWork>(nmSeqNodeGetWork(node)); }
  GuestAddress list() const { return work()->list; }
  // Follows the next links from the head until the zero that ends the list, so the result is in
  // display order and empty for an empty list. The row addresses are guest addresses and stay
  // usable only while those rows exist.
  std::vector<GuestAddress> rows() const {
    std::vector<GuestAddress> v;
    for (GuestAddress r = qz_guest_read32(list() + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext)) v.push_back(r);
    return v;
  }
  // Gives the first row with this item id, or 0 when none is listed. With duplicate offers of one
  // item the later rows cannot be reached this way.
  GuestAddress row_of(int32_t id) const {
    for (GuestAddress r : rows())
      if (fclShopListRowOf(r)->item.id == id) return r;
    return 0;
  }
  // Clears both answer bits and then sets the given ones, leaving the open and fading bits of the
  // same word untouched. report(0) therefore means that the player did nothing in this frame.
  void report(uint32_t bits) const {
    const GuestAddress rec = qz_guest_read32(list() + kNmListExtra) + kNmCmdFlags;
    qz_guest_write32(rec, (qz_guest_read32(rec) & ~(kNmCmdConfirmed | kNmCmdCancelled)) | bits);
  }
  // The cursor is moved before the confirmation is set, because the node acts on the row under the
  // cursor and not on a row passed to it.
  void confirm(GuestAddress row) const {
    qz_guest_write32(list() + kNmListCursor, row);
    report(kNmCmdConfirmed);
  }
  // Runs one update and then clears the answer bits, so a confirmation lasts for exactly one
  // frame. Without that the next frame would read the same press again. The update's return value
  // is handed on for the cancel test, where non-null means that the node has ended.
  void* frame() {
    void* r = fclShopTradeNodeUpdate(qz_g2h(seq), qz_g2h(node));
    report(0);
    return r;
  }
  // Confirms the row, answers the question with `choice` and runs until the list takes input.
  Log trade(GuestAddress row, int32_t choice) {
    // The log is emptied before the confirmation so that the returned log covers this one
    // exchange.
    gLog.clear();
    confirm(row);
    frame();
    // The first frame takes the confirmation and this one asks the question, which opens the
    // message. The choice and the closed window are set only afterwards, since the request itself
    // sets gMesOpen back to 1.
    frame();  // the question
    gChoice = choice;
    gMesOpen = 0;
    frame();
    // Runs the frames after the answer, closing whatever message came up so that it cannot hold
    // the node. The limit of four ends the loop for outcomes that do not reach state 2, and the
    // caller's comparison of the log then shows what happened.
    for (int i = 0; i < 4 && work()->state != 2; ++i) {
      gMesOpen = 0;
      frame();
    }
    // Swapping moves the entries out and leaves gLog empty, so the next call starts clean.
    Log l;
    l.swap(gLog);
    return l;
  }
  // The goods a trade can touch, compared as one value so that an unexpected change in one of them
  // fails the same check. Swords are counted by fclShopCountOwned rather than by an item count,
  // because the tests place them as bag records.
  struct Counts {
    int32_t a, b, gift, dear, swords;
    bool operator==(const Counts&) const = default;
  };
  static Counts counts() {
    return {datGetItemCount(1, kA), datGetItemCount(1, kB), datGetItemCount(1, kGift), datGetItemCount(1, kDear),
            fclShopCountOwned(kSword)};
  }
  // These two tables are installed by address and must live as long as the program may call
  // through them, which is until TearDown passes null. They are members and not locals of SetUp
  // for that reason.
  FclShopTradeCalls trades{};
  FclShopCalls shopCalls{};
  GuestAddress seq = 0, node = 0;
  uint32_t saved_sets[4] = {};
  uint32_t savedMoney = 0;
};

TEST_F(ShopAntiqueTest, FirstSetListsTheListableOffersWithTheirRequirementsAndDimsWhatCannotBeMade) {
  datSetItemCount(1, kA, 5);
  datSetItemCount(1, kB, 1);
  start(69);
  ASSERT_NE(list(), 0u);
  EXPECT_EQ(fclShopListWorkOf(list())->mode, kFclListTrade69);
  std::vector<int> ids;
  for (GuestAddress r : rows()) ids.push_back(fclShopListRowOf(r)->item.id);
  EXPECT_EQ(ids, (std::vector<int>{kGift, kSword, kDear}));  // table order; unset flag and no count A left out
  const FclShopListRow* gift = fclShopListRowOf(row_of(kGift));
  // The list key of a row equals the id of the item offered, and the four leading stat fields
  // carry the price as item and count pairs: 4001, 3, 4002, 1.
  EXPECT_EQ(qz_guest_read32(row_of(kGift) + kNmNodeKey), static_cast<uint32_t>(kGift));
  EXPECT_EQ((std::vector<int16_t>{gift->item.stats[0], gift->item.stats[1], gift->item.stats[2], gift->item.stats[3]}),
            (std::vector<int16_t>{kA, 3, kB, 1}));
  EXPECT_EQ(gift->flags & kFclShopRowUnbuyable, 0u);
  EXPECT_NE(fclShopListRowOf(row_of(kDear))->flags & kFclShopRowUnbuyable, 0u);  // 5 of 10
  const GuestAddress rec = qz_guest_read32(list() + kNmListExtra);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdX)), 57);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdY)), 72);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength), 10);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength), 5);
}

TEST_F(ShopAntiqueTest, SecondSetHoldsItsOwnOffersAndNoNewMarks) {
  // Twenty of A is more than the ten the one offer of this set asks for, so a dimmed row here
  // would mean that the wrong requirement had been checked.
  datSetItemCount(1, kA, 20);
  start(71);
  ASSERT_EQ(rows().size(), 1u);
  const FclShopListRow* r = fclShopListRowOf(rows()[0]);
  EXPECT_EQ(r->item.id, kDear);
  EXPECT_EQ(r->flags & (kFclShopRowNew | kFclShopRowUnbuyable), 0u);
  EXPECT_EQ(fclShopListWorkOf(list())->mode, kFclListTrade71);
}

TEST_F(ShopAntiqueTest, TradeGivesOneAndTakesTheRequiredCountsAndRowsAreReevaluated) {
  datSetItemCount(1, kA, 5);
  datSetItemCount(1, kB, 2);
  start(69);
  const Log l = trade(row_of(kGift), 0);
  // A successful trade in order: the confirm sound, the item's name put into string slot 0,
  // question 16, then sound 6. The name has to be set before the message that shows it is
  // requested.
  EXPECT_EQ(l, (Log{"cue 1", "string 0", "mes 16", "cue 6"}));
  // Five of A less three leaves 2, two of B less one leaves 1, and one gift is added. The next
  // check makes sure the row's own owned number was refreshed too and not just the store.
  EXPECT_EQ(counts(), (Counts{2, 1, 1, 0, 0}));
  EXPECT_EQ(fclShopListRowOf(row_of(kGift))->item.owned, 1);
  // Two of A left: the gift (three of A) is dimmed now; the sword (two of A) is not.
  EXPECT_NE(fclShopListRowOf(row_of(kGift))->flags & kFclShopRowUnbuyable, 0u);
  EXPECT_EQ(fclShopListRowOf(row_of(kSword))->flags & kFclShopRowUnbuyable, 0u);
  // A piece of equipment goes into the bag for only requirement A.
  trade(row_of(kSword), 0);
  // The sword costs the remaining two of A and nothing else. It shows up in the sword count while
  // the gift from the first trade stays.
  EXPECT_EQ(counts(), (Counts{0, 1, 1, 0, 1}));
}

TEST_F(ShopAntiqueTest, RefusalsLeaveEverythingAsItWas) {
  datSetItemCount(1, kA, 5);
  datSetItemCount(1, kB, 2);
  start(69);
  // Taken after the list is built, so the comparisons below cover the trade attempts and not the
  // setup.
  const Counts before = counts();
  // No: nothing changes, the list takes input again.
  EXPECT_EQ(trade(row_of(kGift), 1), (Log{"cue 1", "string 0", "mes 16"}));
  EXPECT_EQ(counts(), before);
  // A dimmed row: the buzzer only.
  confirm(row_of(kDear));
  // The dimmed row is turned down in the frame that reads the confirmation. No question is asked,
  // and the node is in state 1 afterwards, ready for another row.
  gLog.clear();
  frame();
  EXPECT_EQ(gLog, (Log{"cue 8"}));
  EXPECT_EQ(work()->state, 1);
  EXPECT_EQ(counts(), before);
  // The requirement gone while the question is open: refused with the cannot-hold message.
  confirm(row_of(kGift));
  frame();
  frame();
  // The gift needs three of A, and this leaves one while its question is open. The node has to
  // count again when the answer comes, since the check made when the row was drawn no longer
  // holds.
  datSetItemCount(1, kA, 1);
  gChoice = 0;
  gMesOpen = 0;
  gLog.clear();
  frame();
  // The refusal takes two frames: the buzzer in the frame that reads the answer, message 9 in the
  // next. The counts that follow are the test's own one of A and the untouched two of B.
  EXPECT_EQ(gLog, (Log{"cue 8"}));
  frame();
  EXPECT_EQ(gLog, (Log{"cue 8", "mes 9"}));
  EXPECT_EQ(counts(), (Counts{1, 2, 0, 0, 0}));
}

TEST_F(ShopAntiqueTest, FullBagRefusesAnEquipmentOfferAndKeepsTheRequirements) {
  datSetItemCount(1, kA, 5);
  start(69);
  DatEquipEntry piece{};
  // The bag is filled with an item other than the sword, so the number of swords owned stays 0 and
  // shows whether one was added.
  piece.itemId = 5;
  // Writes all 300 bag entries, which leaves no free one. The row is still not dimmed, as question
  // 16 in the log shows. The lack of room is found only after the player has agreed, and the two
  // of A must then still be there.
  for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, &piece);
  const Log l = trade(row_of(kSword), 0);
  EXPECT_EQ(l, (Log{"cue 1", "string 0", "mes 16", "cue 8", "mes 9"}));
  EXPECT_EQ(datGetItemCount(1, kA), 5);
  EXPECT_EQ(fclShopCountOwned(kSword), 0);
}

// An offer asking for two swords, as one requirement of two or as two of one: the trade clears two
// bag entries the hero does not wear and never the worn one; with only one unworn sword it is
// dimmed and refused (the two requirements once passed each alone, and the trade took one).
TEST_F(ShopAntiqueTest, AnEquipmentRequirementTakesTheUnwornPiecesItselfAndNeverTheWornOne) {
  // The same price written in two ways, as one requirement of two and as two requirements of one.
  // Both must behave alike, so the second form has to be counted as a total and not as two
  // separate checks that each find the same single sword.
  const FclShopOffer relics[] = {{kGift, 0, 0, kSword, 2, 0, 0}, {kGift, 0, 0, kSword, 1, kSword, 1}};
  struct Case {
    const char* what;
    int offer;
    int32_t swords;
    bool traded;
    std::vector<int32_t> left;  // bag entries still holding a sword
  } cases[] = {
      {"two asked at once, three held, the first worn", 0, 3, true, {0}},
      {"two asked at once, two held, the first worn", 0, 2, false, {0, 1}},
      {"one asked twice, three held, the first worn", 1, 3, true, {0}},
      {"one asked twice, two held, the first worn", 1, 2, false, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the offer for this case is copied to the spare area, and the first set is pointed at it
    // with a count of one. SetUp's five rows remain where they are, unused.
    std::memcpy(qz_g2h(kOffers + 0x100), &relics[c.offer], sizeof relics[0]);
    set(kFclOfferSetFirst, {kOffers + 0x100, 1});
    DatEquipEntry none{}, sword{};
    sword.itemId = kSword;
    // Every bag entry is written again for each case, with swords first and empty records after
    // them, so nothing left by the previous case is counted.
    for (int32_t i = 0; i < 300; ++i) datSetEquipmentRecord(1, i, i < c.swords ? &sword : &none);
    // The hero wears bag entry 0, which is itself a sword. With three held, entries 1 and 2 can
    // pay; with two held, only entry 1 can, which is one short of the price.
    datSetEquipmentIdx(1, 0, 0);
    datSetItemCount(1, kGift, 0);
    start(69);
    EXPECT_EQ((fclShopListRowOf(row_of(kGift))->flags & kFclShopRowUnbuyable) == 0, c.traded);
    const Log l = trade(row_of(kGift), 0);
    // A payable offer runs through the question to sound 6. An unpayable one stops at the buzzer,
    // since its row was already dimmed when the list was built.
    EXPECT_EQ(l, (c.traded ? Log{"cue 1", "string 0", "mes 16", "cue 6"} : Log{"cue 8"}));
    std::vector<int32_t> left;
    for (int32_t i = 0; i < 300; ++i)
      if (datGetEquipmentId(1, i) == kSword) left.push_back(i);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(datGetEquipmentIdx(1, 0), 0);
    EXPECT_EQ(datGetItemCount(1, kGift), c.traded ? 1 : 0);
    fclShopTradeNodeDestroy(qz_g2h(seq), qz_g2h(node));
    // The next case creates a node of its own. Clearing this also keeps TearDown from destroying
    // the last one again when the loop is done.
    node = 0;
  }
}

// An offer asking twice for one counted item asks for both counts: four of A for the gift. The
// requirements are taken before the gift is given.
TEST_F(ShopAntiqueTest, AnItemAskedTwiceNeedsBothCountsAndIsTakenBeforeTheGift) {
  const FclShopOffer twice[] = {{kGift, 0, 0, kA, 2, kA, 2}};
  std::memcpy(qz_g2h(kOffers + 0x100), twice, sizeof twice);
  set(kFclOfferSetFirst, {kOffers + 0x100, 1});
  // Logs the call and passes it on to the real function, so the order of taking and giving can be
  // checked together with the resulting counts.
  trades.addItem = [](int32_t item, int32_t count) {
    say("add " + n(item) + " " + n(count));
    return fclShopAddItem(item, count);
  };
  struct Case {
    int32_t held;
    bool traded;
  } cases[] = {{3, false}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    datSetItemCount(1, kA, c.held);
    datSetItemCount(1, kGift, 0);
    start(69);
    EXPECT_EQ((fclShopListRowOf(row_of(kGift))->flags & kFclShopRowUnbuyable) == 0, c.traded);
    const Log l = trade(row_of(kGift), 0);
    // The two requirements of two arrive as one removal of four, and the removal comes before the
    // gift is added. With three held the offer is refused at once, though each requirement of two
    // would pass if checked alone.
    EXPECT_EQ(l, (c.traded ? Log{"cue 1", "string 0", "mes 16", "add 4001 -4", "add 4003 1", "cue 6"} : Log{"cue 8"}));
    EXPECT_EQ(counts(), (c.traded ? Counts{0, 0, 1, 0, 0} : Counts{3, 0, 0, 0, 0}));
    fclShopTradeNodeDestroy(qz_g2h(seq), qz_g2h(node));
    node = 0;
  }
}

TEST_F(ShopAntiqueTest, HeroHoldingNinetyNineIsRefusedWithTheMessage) {
  datSetItemCount(1, kA, 5);
  datSetItemCount(1, kB, 1);
  // The price could be paid here, five of A and one of B, so the only reason for the dimmed row is
  // the 99 gifts already held. This case also shows message 9 after the buzzer, which a row dimmed
  // for its price does not.
  datSetItemCount(1, kGift, 99);
  start(69);
  EXPECT_NE(fclShopListRowOf(row_of(kGift))->flags & kFclShopRowUnbuyable, 0u);
  confirm(row_of(kGift));
  gLog.clear();
  frame();
  frame();
  EXPECT_EQ(gLog, (Log{"cue 8", "mes 9"}));
  gMesOpen = 0;
  frame();
  EXPECT_EQ(work()->state, 1);
  EXPECT_EQ(counts(), (Counts{5, 1, 99, 0, 0}));
}

TEST_F(ShopAntiqueTest, NewMarksCompareItemAndRequirements) {
  const FclShopOffer fresh[] = {{kGift, 0, 0, kA, 3, kB, 1}, {kGift, 0, 0, kA, 3, kB, 1}, {kDear, 0, 0, kA, 2, 0, 0}, {kSword, 0, 0, kA, 2, 0, 0}};
  const FclShopOffer old[] = {{kGift, 0, 0, kA, 3, kB, 1}, {kDear, 0, 0, kA, 10, 0, 0}};
  std::memcpy(qz_g2h(kOffers + 0x200), fresh, sizeof fresh);
  std::memcpy(qz_g2h(kOffers + 0x300), old, sizeof old);
  const GuestAddress a = nmCmdListCreate(0, 88, 5, 26), b = nmCmdListCreate(0, 88, 5, 26);
  const FclShopOfferSet fs{kOffers + 0x200, 4}, os{kOffers + 0x300, 2};
  fclShopAddOfferRows(a, &fs);
  fclShopAddOfferRows(b, &os);
  // A row of the first list stays unmarked only if it finds a row in the old list with the same
  // item and the same requirements. A found row is used up by the match, which is why the second
  // of two identical gifts counts as new.
  fclShopMarkNewOffers(a, b);
  std::vector<bool> marks;
  for (GuestAddress r = qz_guest_read32(a + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext))
    marks.push_back(fclShopListRowOf(r)->flags & kFclShopRowNew);
  // The second gift needs a second old row; the dear item's counts changed; the sword is new.
  EXPECT_EQ(marks, (std::vector<bool>{false, true, true, true}));
  // Comparing empties the old list, the dear row that matched nothing included. The list object
  // itself remains and is still destroyed below.
  EXPECT_EQ(*qz_guest_ptr<uint16_t>(b + kNmListCount), 0);
  nmCmdListDestroy(a);
  nmCmdListDestroy(b);
}

TEST_F(ShopAntiqueTest, CancelClosesTheListAndTheNodeEnds) {
  start(69);
  report(kNmCmdCancelled);
  gLog.clear();
  frame();
  EXPECT_EQ(gLog, (Log{"cue 2"}));
  // The result is marked ready in the frame of the cancel, while the list is still closing. The
  // node ends later, once the list update answers 3, and then with result 0.
  EXPECT_NE(work()->flags & kFclShopNodeResultReady, 0u);
  trades.listUpdate = [](GuestAddress) { return 3; };
  EXPECT_NE(frame(), nullptr);
  EXPECT_EQ(work()->result, 0);
}

TEST_F(ShopAntiqueTest, NodeKindSlotsAreBoundToTheseBodies) {
  struct Slot {
    GuestAddress slot;
    const void* body;
  } slots[] = {
      {0x6A7110, reinterpret_cast<const void*>(fclShopTradeNodeInit)},
      {0x6A7114, reinterpret_cast<const void*>(fclShopTradeNodeDestroy)},
      {0x6A7118, reinterpret_cast<const void*>(fclShopTradeNodeUpdate)},
      {0x6A711C, reinterpret_cast<const void*>(fclShopTradeNodeDraw)},
  };
  // Puts a separate made-up function address into each slot, 8 bytes apart. After the binding pass
  // each of these addresses must lead to the program's own body for that slot; a missing or
  // swapped binding row shows as a different pointer.
  for (size_t i = 0; i < std::size(slots); ++i) qz_guest_write32(slots[i].slot, 0x3EE900 + 8 * static_cast<GuestAddress>(i));
  qzpc_apply_patches();
  for (size_t i = 0; i < std::size(slots); ++i)
    EXPECT_EQ(qz_fn_g2h(0x3EE900 + 8 * static_cast<GuestAddress>(i)), slots[i].body) << i;
}

// ---- The arms-combine node ----

constexpr GuestAddress kRules = 0x1693000, kBaseRows = 0x1694000;
// The card and weapon ids of the rules planted in SetUp. Card 4018 has a rule, while 4070 is held
// in some cases but has none, so it can be listed as a source and still makes nothing.
constexpr int16_t kCard = 4018, kOtherCard = 4070, kMade = 7, kSpecial = 8;
// Ids of the stock records. The fixture gives 10, 11 and 13 arcana 2, and 12 arcana 1. Id 11 also
// has a weapon of its own in the special-result table.
constexpr uint16_t kPlain = 10, kOwnWeapon = 11, kFool = 12, kWorn = 13;

// Runs the arms-combine node on small planted rule tables. A case goes from the source list to the
// Semblan list, then to the view of the planned weapon and on to the order. The lists are driven
// by status bits as in the trade tests, but the planned view reads the pad word that press writes.
class ShopArmsCombineTest : public ShopAntiqueTest {
 protected:
  void SetUp() override {
    ShopAntiqueTest::SetUp();
    // Keeps the table pointers that SetUp redirects. TearDown walks the same names in the same
    // order and takes the values back by position, so a word added to one of the two lists must be
    // added to the other at the same place.
    for (GuestAddress wd : {kFclKeyRuleTableWord, kFclLevelBandTableWord, kFclSemblanRowTableWord,
                            kFclSpecialResultTableWord, kFclSourceKeyTableWord, kDatSemblanBaseRowsWord})
      saved_words.push_back(qz_guest_read32(wd));
    for (int16_t id : {kCard, kOtherCard}) usable(id), datSetItemCount(1, id, 0);
    put32(0, kMade, 4, 0x02);
    put32(0, kSpecial, 4, 0x02);
    // One key rule for card 4018 (any dominant stat): levels 1-99 give attack 120, accuracy 80.
    const FclShopLevelRow level{1, 99, {120, 80}};
    std::memcpy(qz_g2h(kRules + 0x100), &level, sizeof level);
    // Joins the card to weapon 7 through the one level row at kRules + 0x100. That row covers
    // levels 1 to 99, so the levels 40, 12 and 3 used below fall inside it.
    const FclShopKeyRule rule{0x1F, static_cast<uint16_t>(kCard), static_cast<uint16_t>(kMade), kRules + 0x100, 1};
    std::memcpy(qz_g2h(kRules), &rule, sizeof rule);
    pair(kFclKeyRuleTableWord, kRules, 1);
    FclShopLevelBand band{};
    // The second index of the band's arcana table starts at the first arcana, so arcana 2 is found
    // at position 1. Its value of 5 is what the finished weapon must report as its added effect.
    band.lowest = 1, band.highest = 99;
    band.arcana[1][0] = 5;  // arcana 2: added effect 5
    std::memcpy(qz_g2h(kRules + 0x200), &band, sizeof band);
    pair(kFclLevelBandTableWord, kRules + 0x200, 1);
    pair(kFclSemblanRowTableWord, 0, 0);  // no unique rows: arcana 1 makes nothing
    const FclShopSpecialResult special{kOwnWeapon, static_cast<uint16_t>(kSpecial)};
    std::memcpy(qz_g2h(kRules + 0x300), &special, sizeof special);
    pair(kFclSpecialResultTableWord, kRules + 0x300, 1);
    pair(kFclSourceKeyTableWord, 0, 0);
    // Clears 256 base rows of 14 bytes. Byte 2 of a row is the arcana, so the ids not written
    // below have arcana 0.
    std::memset(qz_g2h(kBaseRows), 0, 14 * 256);
    for (uint16_t id : {kPlain, kOwnWeapon, kWorn}) *qz_guest_ptr<uint8_t>(kBaseRows + 14u * id + 2) = 2;
    *qz_guest_ptr<uint8_t>(kBaseRows + 14u * kFool + 2) = 1;
    qz_guest_write32(kDatSemblanBaseRowsWord, kBaseRows);
    datSemblanClearHeroSemblans();
    hold(0, kPlain, 40);
    hold(1, kOwnWeapon, 12);
    hold(2, kFool, 3);
    // No Semblan counts as equipped unless a test says so; an equipped one may not be given away
    // for a weapon.
    datGameData().equippedStockSlot = -1;
    std::memset(datGameData().shopDelivery, 0, sizeof datGameData().shopDelivery);
    shopCalls.play_panel = [](FclShopContext*, int32_t p, int32_t k) { say("panel " + n(p) + (k ? " hide" : " show")); };
    shopCalls.request_cue = [](FclShopContext*, int32_t cue) { say("bg " + n(cue)); };
    // The background cue reports itself finished at once, so the node does not wait on an
    // animation that nothing here plays.
    shopCalls.cue_running = [] { return 0; };
    shopCalls.skill_flag_new = [](int32_t) { return 0; };
    shopCalls.mes_set_value = [](int32_t slot, int32_t kind, int32_t v) { say("value " + n(slot) + " " + n(kind) + " " + n(v)); };
    press(0);
  }
  void TearDown() override {
    press(0);
    // The combine node is destroyed while the tables and the sequence are still as it knew them.
    // The base TearDown, which clears the context word and takes back the replaced calls, comes
    // last.
    if (combineNode) fclShopArmsCombineNodeDestroy(qz_g2h(seq), qz_g2h(combineNode));
    size_t i = 0;
    for (GuestAddress wd : {kFclKeyRuleTableWord, kFclLevelBandTableWord, kFclSemblanRowTableWord,
                            kFclSpecialResultTableWord, kFclSourceKeyTableWord, kDatSemblanBaseRowsWord})
      qz_guest_write32(wd, saved_words[i++]);
    datSemblanClearHeroSemblans();
    datGameData().equippedStockSlot = -1;
    std::memset(datGameData().shopDelivery, 0, sizeof datGameData().shopDelivery);
    for (int16_t id : {kCard, kOtherCard}) datSetItemCount(1, id, 0);
    ShopAntiqueTest::TearDown();
  }
  // These table words are two words side by side, the address of the first row and the number of
  // rows. Zero for both makes an empty table.
  static void pair(GuestAddress wd, GuestAddress first, uint32_t count) {
    qz_guest_write32(wd, first);
    qz_guest_write32(wd + 4, count);
  }
  // The slot is reset before it is filled, so skills or bonuses from an earlier case do not stay
  // behind in it.
  static void hold(int32_t slot, uint16_t id, uint8_t level) {
    DatSemblan& s = datGameData().stock[slot];
    s = {};
    s.flags = 1, s.id = id, s.level = level;
  }
  // Writes the button half-word of the first pad. It stays down until it is written again, so a
  // test releases it with press(0) after one frame; otherwise the next state would take the same
  // press as its own. 0x0040 confirms in these views and 0x0020 goes back.
  static void press(uint16_t buttons) { *qz_guest_ptr<uint16_t>(kwln::kPads + 0x0E) = buttons; }
  void begin() {
    shop()->type = kFclShopAntique;
    // The descriptor is shared with the trade node, whose work has another size. The right size
    // must be in place before the node is created, as the node's work is allocated from it.
    qz_guest_write32(kDesc + kNmSeqTplWorkSize, sizeof(FclShopArmsCombineWork));
    combineNode = nmSeqCreateNode(seq, 7, kDesc, 0, 2);
    ASSERT_NE(combineNode, 0u);
    fclShopArmsCombineNodeInit(qz_g2h(seq), qz_g2h(combineNode));
    ASSERT_NE(cw()->flags & kFclShopNodeHeld, 0u);
    cw()->flags &= ~kFclShopNodeHeld;
  }
  FclShopArmsCombineWork* cw() const { return qz_guest_ptr<FclShopArmsCombineWork>(nmSeqNodeGetWork(combineNode)); }
  // Does for any list what confirm and report do for the trade list. A row of 0 leaves the cursor
  // where it is, so mark(list, 0, 0) just clears the answer.
  static void mark(GuestAddress list, GuestAddress row, uint32_t bits) {
    const GuestAddress rec = qz_guest_read32(list + kNmListExtra) + kNmCmdFlags;
    if (row) qz_guest_write32(list + kNmListCursor, row);
    qz_guest_write32(rec, (qz_guest_read32(rec) & ~(kNmCmdConfirmed | kNmCmdCancelled)) | bits);
  }
  static std::vector<GuestAddress> rows_of(GuestAddress list) {
    std::vector<GuestAddress> v;
    for (GuestAddress r = qz_guest_read32(list + kNmListHead); r; r = qz_guest_read32(r + kNmNodeNext)) v.push_back(r);
    return v;
  }
  static GuestAddress semblan_row(GuestAddress list, uint16_t id) {
    for (GuestAddress r : rows_of(list)) {
      // The rows of the Semblan list keep the guest address of the record in the first two 16-bit
      // stats. It is copied out with memcpy because the array is not a 32-bit field. A zero
      // address means a row without a Semblan and is passed over.
      uint32_t a;
      std::memcpy(&a, fclShopListRowOf(r)->item.stats, 4);
      if (a && qz_guest_ptr<DatSemblan>(a)->id == id) return r;
    }
    return 0;
  }
  void cframe() {
    // One update, after which the answers of both lists are cleared. Either list may not exist yet
    // or may be gone, hence the test for zero.
    fclShopArmsCombineNodeUpdate(qz_g2h(seq), qz_g2h(combineNode));
    for (GuestAddress l : {cw()->sources, cw()->semblans})
      if (l) mark(l, 0, 0);
  }
  // From the source list to the planned-weapon view with the Semblan of the id.
  void plan(uint16_t id) {
    // Takes the first source row, so a test that calls this must hold card 4018 and no source that
    // sorts before it. When the Semblan is refused the node is left at the list in state 6,
    // otherwise at the planned weapon in state 11.
    mark(cw()->sources, rows_of(cw()->sources)[0], kNmCmdConfirmed);
    cframe();
    cframe();  // the Semblan list opens
    ASSERT_NE(cw()->semblans, 0u);
    mark(cw()->semblans, semblan_row(cw()->semblans, id), kNmCmdConfirmed);
    cframe();
  }
  bool held(uint16_t id) const { return datSemblanGetHeroSemblanById(id) != nullptr; }
  std::vector<uint32_t> saved_words;
  GuestAddress combineNode = 0;
};

TEST_F(ShopArmsCombineTest, SourceListHoldsTheHeldCardsInOrderThenMaterialEquipment) {
  // The higher id is given first on purpose; the list still shows 4018 before 4070.
  datSetItemCount(1, kOtherCard, 1);
  datSetItemCount(1, kCard, 2);
  const GuestAddress l = fclShopCreateCombineSourceList(kFclShopAntique);
  std::vector<int> ids;
  for (GuestAddress r : rows_of(l)) ids.push_back(fclShopListRowOf(r)->item.id);
  EXPECT_EQ(ids, (std::vector<int>{kCard, kOtherCard}));
  EXPECT_EQ(fclShopListRowOf(rows_of(l)[0])->item.owned, 2);
  EXPECT_EQ(fclShopListWorkOf(l)->mode, kFclListCombine);
  const GuestAddress rec = qz_guest_read32(l + kNmListExtra);
  EXPECT_EQ(static_cast<int32_t>(qz_guest_read32(rec + kNmCmdX)), 57);
  // This list fades in over 11 and out over 6, one more than the trade list in both directions.
  EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeInLength), 11);
  EXPECT_EQ(*qz_guest_ptr<int16_t>(rec + kNmCmdFadeOutLength), 6);
  nmCmdListDestroy(l);
}

TEST_F(ShopArmsCombineTest, CombinationRulesGiveTheWeaponItsStatsReadyDayAndPoints) {
  FclShopItem card{};
  card.id = static_cast<uint16_t>(kCard);
  int32_t weapon = -1;
  // The answer tells which rule applied: 1 for the card's rule with its weapon, 2 for the
  // Semblan's own weapon, which wins although the same card is used, and 0 when the card has no
  // rule.
  EXPECT_EQ(fclShopCanCombine(kCard, datSemblanGetHeroSemblanById(kPlain), &weapon), 1);
  EXPECT_EQ(weapon, kMade);
  EXPECT_EQ(fclShopCanCombine(kCard, datSemblanGetHeroSemblanById(kOwnWeapon), &weapon), 2);
  EXPECT_EQ(weapon, kSpecial);
  EXPECT_EQ(fclShopCanCombine(kOtherCard, datSemblanGetHeroSemblanById(kPlain), &weapon), 0);
  // Dates are compared as an offset from the current day instead of fixed numbers, so the check
  // holds at whatever day the calendar stands, a change of month included.
  const int32_t today = datGetDaysSinceApr5();
  FclShopDelivery d{};
  ASSERT_EQ(fclShopMakeCombineResult(&d, &card, datSemblanGetHeroSemblanById(kPlain)), 1);
  EXPECT_EQ(d.flags, kFclDeliveryValid);
  EXPECT_EQ(d.weapon.itemId, kMade);
  EXPECT_EQ(d.weapon.type, 0x02u);
  EXPECT_EQ(d.weapon.attack, 120);
  EXPECT_EQ(d.weapon.accuracy, 80);
  // The effect comes from the level band's column for arcana 2, while attack and accuracy come
  // from the card's level row. The result is thus put together from two tables.
  EXPECT_EQ(d.weapon.effect, 5);
  EXPECT_EQ(d.month, clndGetMonthFromDaysSinceApr5(today + 1));
  EXPECT_EQ(d.day, clndGetDayOfMonthFromDaysSinceApr5(today + 1));
  EXPECT_EQ(d.points, 9);  // level 40: 40 / 5 + 1
  // The Semblan's own weapon: one day longer.
  ASSERT_EQ(fclShopMakeCombineResult(&d, &card, datSemblanGetHeroSemblanById(kOwnWeapon)), 1);
  EXPECT_EQ(d.flags, kFclDeliveryValid | kFclDeliverySpecial);
  EXPECT_EQ(d.weapon.itemId, kSpecial);
  // Ready two days from now instead of one. The points follow the same formula with whole-number
  // division: level 12 gives 12 / 5 + 1 = 3.
  EXPECT_EQ(d.day, clndGetDayOfMonthFromDaysSinceApr5(today + 2));
  EXPECT_EQ(d.points, 3);
  // Arcana 1 without its unique row makes nothing, reported.
  gAsserts.clear();
  // The card's rule alone is not enough for arcana 1. The failed call reports one assertion and
  // also resets the delivery that the earlier calls had filled, so a caller cannot mistake the old
  // weapon for a new result.
  EXPECT_EQ(fclShopMakeCombineResult(&d, &card, datSemblanGetHeroSemblanById(kFool)), 0);
  EXPECT_EQ(gAsserts, (std::vector<int>{6993}));
  EXPECT_EQ(d.flags, 0);
  FclShopItem shown{};
  ASSERT_EQ(fclShopMakeCombineResult(&d, &card, datSemblanGetHeroSemblanById(kPlain)), 1);
  // The call fills an item for display and returns a number of its own, 80, equal to the planned
  // accuracy. Attack is found among the item's stats.
  EXPECT_EQ(fclShopMakeItemFromSource(&d, &shown), 80);
  EXPECT_EQ(shown.id, kMade);
  EXPECT_EQ(shown.price, 1);
  EXPECT_EQ(shown.stats[kFclItemAttack], 120);
}

TEST_F(ShopArmsCombineTest, OrderStoresTheDeliveryAndTakesTheCardAndTheSemblan) {
  datSetItemCount(1, kCard, 2);
  begin();
  plan(kPlain);
  // State 11 already has the planned weapon worked out, before the view takes input in state 12.
  EXPECT_EQ(cw()->state, 11);
  EXPECT_EQ(cw()->planned.id, kMade);
  cframe();  // the planned-weapon view
  EXPECT_EQ(cw()->state, 12);
  press(0x0040);
  cframe();
  press(0);
  EXPECT_EQ(cw()->state, 13);
  // Cleared so that the comparison holds the confirmation alone: its two values and then message
  // 18, which needs them set beforehand.
  gLog.clear();
  cframe();
  EXPECT_EQ(gLog, (Log{"value 0 17 0", "value 1 17 7", "mes 18"}));
  gMesOpen = 0, gChoice = 0;
  cframe();
  cframe();  // the days message
  EXPECT_EQ(cw()->state, 16);
  // The player has agreed, but the message about the days is still open. Up to here nothing may
  // have been taken, because the order can still fail when it is stored.
  EXPECT_EQ(held(kPlain), true);
  EXPECT_EQ(datGetItemCount(1, kCard), 2);
  gMesOpen = 0;
  cframe();
  // Storing comes first and taking second. In this frame the delivery is written and the node
  // marked; the card and the Semblan go in the next one. In the other order a failed store would
  // cost the player both.
  EXPECT_NE(cw()->flags & kFclShopNodeMadeSomething, 0u);
  FclShopDelivery stored;
  // The saved game keeps the delivery as plain bytes, so it is copied into a structure before its
  // fields are read.
  std::memcpy(&stored, datGameData().shopDelivery, sizeof stored);
  EXPECT_EQ(stored.flags, kFclDeliveryValid);
  EXPECT_EQ(stored.weapon.itemId, kMade);
  EXPECT_EQ(stored.points, 9);
  cframe();
  EXPECT_EQ(held(kPlain), false);
  EXPECT_EQ(datGetItemCount(1, kCard), 1);
  EXPECT_EQ(held(kOwnWeapon), true);
  cframe();
  EXPECT_NE(cw()->flags & kFclShopNodeResultReady, 0u);
}

TEST_F(ShopArmsCombineTest, RefusalsLeaveTheStockTheCardsAndTheDeliveryAsTheyWere) {
  datSetItemCount(1, kCard, 1);
  hold(3, kWorn, 20);
  // Marks slot 3 as the equipped one, which must not be used up. The order with it is turned down
  // only at the confirmation, so the planned weapon can still be looked at.
  datGameData().equippedStockSlot = 3;
  begin();
  // Called after each refusal. The first byte of the stored delivery stays 0 as long as no order
  // was written, since SetUp clears the area.
  const auto nothing_changed = [&] {
    EXPECT_TRUE(held(kPlain) && held(kOwnWeapon) && held(kFool) && held(kWorn));
    EXPECT_EQ(datGetItemCount(1, kCard), 1);
    EXPECT_EQ(datGameData().shopDelivery[0], 0);
  };
  // A Semblan the tables cannot complete: the buzzer, and the list stays.
  plan(kFool);
  EXPECT_EQ(cw()->state, 6);
  nothing_changed();
  // The equipped Semblan: message 27 and back to the planned view.
  gLog.clear();
  mark(cw()->semblans, semblan_row(cw()->semblans, kWorn), kNmCmdConfirmed);
  cframe();
  cframe();
  press(0x0040);
  cframe();
  press(0);
  cframe();
  EXPECT_EQ(gLog.back(), "mes 27");
  gMesOpen = 0;
  cframe();
  EXPECT_EQ(cw()->state, 11);
  nothing_changed();
  // No to the confirmation: back to the planned view.
  press(0x0020);
  // Going back from the planned view leads to state 5, and one more frame opens the Semblan list
  // again for the next choice.
  cframe();
  press(0);
  EXPECT_EQ(cw()->state, 5);
  cframe();
  mark(cw()->semblans, semblan_row(cw()->semblans, kPlain), kNmCmdConfirmed);
  cframe();
  cframe();
  press(0x0040);
  cframe();
  press(0);
  cframe();
  // The same steps as in a real order up to the question, which is answered with no. The list
  // selection has to survive this, because the next part orders from the same view without
  // choosing again.
  gMesOpen = 0, gChoice = 1;
  cframe();
  EXPECT_EQ(cw()->state, 11);
  nothing_changed();
  // The card gone before the order is stored: nothing is stored or taken.
  cframe();
  press(0x0040);
  cframe();
  press(0);
  cframe();
  gMesOpen = 0, gChoice = 0;
  cframe();
  cframe();
  // Takes the card away after the player has agreed and while the days message is open. The order
  // must look at the card once more before storing; it then falls back to the planned view with
  // the delivery empty and the Semblan still held.
  datSetItemCount(1, kCard, 0);
  gMesOpen = 0;
  cframe();
  EXPECT_EQ(cw()->state, 11);
  EXPECT_EQ(cw()->flags & kFclShopNodeMadeSomething, 0u);
  EXPECT_EQ(datGameData().shopDelivery[0], 0);
  EXPECT_TRUE(held(kPlain));
}

TEST_F(ShopArmsCombineTest, NodeKindSlotsAreBoundToTheseBodies) {
  const void* bodies[] = {reinterpret_cast<const void*>(fclShopArmsCombineNodeInit),
                          reinterpret_cast<const void*>(fclShopArmsCombineNodeDestroy),
                          reinterpret_cast<const void*>(fclShopArmsCombineNodeUpdate),
                          reinterpret_cast<const void*>(fclShopArmsCombineNodeDraw)};
  for (uint32_t i = 0; i < 4; ++i) qz_guest_write32(0x6A70E0 + 4 * i, 0x3EEA00 + 8 * i);
  qzpc_apply_patches();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(qz_fn_g2h(0x3EEA00 + 8 * i), bodies[i]) << i;
}

// ---- The compendium and registration nodes ----

class ShopBookTest : public ShopArmsCombineTest {
 protected:
  void SetUp() override {
    ShopArmsCombineTest::SetUp();
    // The Semblans planted by the base fixture are removed, since holding id 10 would make a
    // summon of it refuse. Compendium tests start from an empty stock and a known set of entries.
    datSemblanClearHeroSemblans();
    for (DatSemblan& e : datGameData().compendium) e = {};
    datSetFlag(4889, 0);
    datSetMoney(1000000);
    // Entries: id 10 arcana 2 level 40, id 12 arcana 1 level 3, id 13 arcana 2 level 20, id 14 arcana 2 level 40.
    *qz_guest_ptr<uint8_t>(kBaseRows + 14u * 14 + 2) = 2;
    // Every entry gets the value 10 in its five stats, so all four cost the same: 3 * 50 * 50 +
    // 2000 = 9500. Id 14 has the arcana and level of id 10, which makes the tie the sorting test
    // needs.
    entry(kPlain, 40, 10);
    entry(kFool, 3, 10);
    entry(kWorn, 20, 10);
    entry(14, 40, 10);
  }
  void TearDown() override {
    // Whichever of the two nodes a test opened is destroyed before the compendium is emptied,
    // because the list rows hold addresses of compendium or stock records.
    if (bookNode) fclShopBookNodeDestroy(qz_g2h(seq), qz_g2h(bookNode));
    if (registNode) fclShopBookRegistNodeDestroy(qz_g2h(seq), qz_g2h(registNode));
    for (DatSemblan& e : datGameData().compendium) e = {};
    datSetFlag(4889, 0);
    ShopArmsCombineTest::TearDown();
  }
  static void entry(uint16_t id, uint8_t level, uint8_t stat) {
    DatSemblan e{};
    e.flags = 1, e.id = id, e.level = level;
    for (uint8_t& v : e.natural) v = stat;
    datSetCompendiumSemblan(&e);
  }
  // Reads each row's record through its guest address, so the ids shown are those of the live
  // records at the time of the call and not copies made with the list.
  static std::vector<int> ids(GuestAddress list) {
    std::vector<int> v;
    for (GuestAddress r : rows_of(list)) v.push_back(qz_guest_ptr<DatSemblan>(fclShopBookItemOf(r)->semblan)->id);
    return v;
  }
  void open_book() {
    qz_guest_write32(kDesc + kNmSeqTplWorkSize, sizeof(FclShopBookWork));
    bookNode = nmSeqCreateNode(seq, 10, kDesc, 0, 2);
    ASSERT_NE(bookNode, 0u);
    fclShopBookNodeInit(qz_g2h(seq), qz_g2h(bookNode));
  }
  FclShopBookWork* bw() const { return qz_guest_ptr<FclShopBookWork>(nmSeqNodeGetWork(bookNode)); }
  void bframe() {
    fclShopBookNodeUpdate(qz_g2h(seq), qz_g2h(bookNode));
    mark(bw()->list, 0, 0);
  }
  // Opens the preview of the entry and answers the summon question with `choice`.
  Log summon(uint16_t id, int32_t choice) {
    GuestAddress row = 0;
    for (GuestAddress r : rows_of(bw()->list))
      if (qz_guest_ptr<DatSemblan>(fclShopBookItemOf(r)->semblan)->id == id) row = r;
    // If the id is not listed, row stays 0 and the cursor keeps its place. A case should therefore
    // ask for an entry it knows to be there.
    mark(bw()->list, row, kNmCmdConfirmed);
    bframe();
    // The list has closed (no status bits): the preview takes input.
    const GuestAddress rec = qz_guest_read32(bw()->list + kNmListExtra) + kNmCmdFlags;
    // Bits 0 and 2 are the open and fading-out states. The list's closing is not played out here,
    // so they are removed by hand; as long as one is set the preview does not open.
    qz_guest_write32(rec, qz_guest_read32(rec) & ~0x5u);
    bframe();
    gLog.clear();
    press(0x0040);
    bframe();
    press(0);
    bframe();  // the checks
    gMesOpen = 0, gChoice = choice;
    // Closes the follow-up messages one frame after another until the node is back at the list in
    // state 1. The limit of six keeps a stuck node from hanging the test.
    for (int i = 0; i < 6 && bw()->state != 1; ++i) {
      gMesOpen = 0;
      bframe();
    }
    Log l;
    l.swap(gLog);
    return l;
  }
  GuestAddress bookNode = 0, registNode = 0;
};

TEST_F(ShopBookTest, PanelRecordsAreTheTablesRows) {
  struct Row {
    int32_t record;
    int16_t x, targetX, alpha, targetAlpha, length;
  } rows[] = {
      {0, -100, 0, 0, 255, 10}, {1, kFclKeep, 0, kFclKeep, 0, 5}, {2, 100, 0, 0, 255, 10}, {3, kFclKeep, 0, kFclKeep, 0, 5},
      {4, 0, 0, 0, 0, 1},       {5, 0, 0, 255, 0, 18},          {6, 400, 0, 0, 255, 10},  {7, 0, 0, kFclKeep, 0, 4},
      {8, -100, 0, 0, 255, 10}, {9, 0, 0, kFclKeep, 0, 4},      {10, 100, 0, 0, 255, 10}, {11, 0, 0, kFclKeep, 0, 4},
      {12, -100, 0, 0, 255, 10}, {13, 0, 0, kFclKeep, 0, 4},    {14, 100, 0, 0, 255, 10}, {15, 0, 0, kFclKeep, 0, 4},
      {16, -300, 0, 0, 255, 10}, {17, 0, 0, kFclKeep, 0, 4},    {18, -300, 0, 0, 255, 10}, {19, 0, 0, kFclKeep, 0, 4},
      {20, 300, 0, 0, 255, 10}, {21, 0, 0, kFclKeep, 0, 4},     {22, 100, 0, 0, 255, 10}, {23, 0, 60, kFclKeep, 0, 4},
      {24, 300, 0, 0, 255, 10}, {25, 0, 60, kFclKeep, 0, 4},    {26, 0, 0, 0, 255, 10},   {27, 0, 0, kFclKeep, 0, 5},
  };
  for (const Row& r : rows) {
    // The record number in the first column is the index into the template, so the order of the
    // template matters and a record inserted in the middle moves everything after it.
    const FclPanelRecord& t = sFclBookPanelTemplate[r.record];
    EXPECT_EQ((std::vector<int>{t.x, t.targetX, t.alpha, t.targetAlpha, t.duration}),
              (std::vector<int>{r.x, r.targetX, r.alpha, r.targetAlpha, r.length}))
        << r.record;
    EXPECT_EQ((std::vector<int>{static_cast<int>(t.extra), t.y, t.targetY, t.third, t.thirdTarget}), (std::vector<int>(5, 0)));
  }
}

TEST_F(ShopBookTest, PriceIsThreeTimesTheStatSumSquaredPlus2000AndFourTimesWithTheFlag) {
  DatSemblan e{};
  e.flags = 1, e.id = 20;
  for (uint8_t& v : e.natural) v = 99;
  // Five stats of 99 add up to 495; 495 * 495 = 245025, times 3 is 735075, plus 2000 gives 737075.
  // The flag multiplies the whole sum, the fixed 2000 included: 737075 * 4 = 2948300.
  EXPECT_EQ(fclShopBookPrice(&e), 737075);
  datSetFlag(4889, 1);
  EXPECT_EQ(fclShopBookPrice(&e), 2948300);
}

TEST_F(ShopBookTest, ListSortsByArcanaThenLevelOrByLevelThenArcanaAndKeepsTheCursor) {
  const GuestAddress list = fclShopCreateBookList(nullptr, 0);
  ASSERT_NE(list, 0u);
  // Arcana rises while the level falls within an arcana: id 12 with arcana 1 first, then the
  // arcana 2 entries at levels 40, 40 and 20. The two at level 40 keep the order of their ids.
  EXPECT_EQ(ids(list), (std::vector<int>{kFool, kPlain, 14, kWorn}));
  EXPECT_NE(fclShopBookListOf(list)->flags & kFclBookArcanaSort, 0u);
  EXPECT_EQ(fclShopBookListOf(list)->mode, kFclBookCompendium);
  EXPECT_EQ(fclShopBookItemOf(rows_of(list)[0])->price, 3 * 50 * 50 + 2000);
  // The cursor is put on the last row, id 13. Sorting by level moves that entry to the third
  // place, and the cursor must follow the entry and not the position.
  nmListSetCursor(list, list + kNmListHeader, rows_of(list)[3]);
  EXPECT_EQ(fclShopBookListSetSortMode(list, 0) & kFclBookArcanaSort, 0u);
  EXPECT_EQ(ids(list), (std::vector<int>{kPlain, 14, kWorn, kFool}));
  EXPECT_EQ(qz_guest_ptr<DatSemblan>(fclShopBookItemOf(qz_guest_read32(list + kNmListCursor))->semblan)->id, kWorn);
  fclShopDestroyBookList(list);
}

TEST_F(ShopBookTest, SummonPaysThePriceAndAddsTheEntrysCopyToTheStock) {
  open_book();
  // Money is compared with its value before the summon, so the check does not depend on the
  // starting sum, only on the price being taken once.
  const uint32_t before = datGetMoney();
  const Log l = summon(kPlain, 0);
  EXPECT_EQ(l, (Log{"cue 1", "string 0", "mes 18", "panel 3 show", "panel 3 hide", "string 0", "mes 20", "panel 2 show",
                 "panel 12 show", "panel 13 hide"}));
  const int32_t price = fclShopBookPrice(datGetSemblanByCompendium(kPlain));
  EXPECT_EQ(datGetMoney(), before - static_cast<uint32_t>(price));
  const DatSemblan* got = datSemblanGetHeroSemblanById(kPlain);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->level, 40);
}

TEST_F(ShopBookTest, SummonRefusalsChangeNothing) {
  open_book();
  const uint32_t before = datGetMoney();
  // Declined.
  EXPECT_EQ(summon(kPlain, 1), (Log{"cue 1", "string 0", "mes 18", "panel 3 show", "panel 3 hide"}));
  EXPECT_FALSE(held(kPlain));
  // Not enough money.
  datSetMoney(10);
  // Ten is far below the price of 9500. The name is still set, because message 19 uses the string
  // slot, and the money is put back for the next case.
  EXPECT_EQ(summon(kPlain, 0), (Log{"cue 1", "string 0", "mes 19"}));
  datSetMoney(before);
  // Already in the stock.
  hold(0, kPlain, 1);
  EXPECT_EQ(summon(kPlain, 0), (Log{"cue 1", "mes 21"}));
  EXPECT_EQ(datGetMoney(), before);
  // The held Semblan was given level 1 while its entry has level 40, so an overwritten slot would
  // show here.
  EXPECT_EQ(datSemblanGetHeroSemblanById(kPlain)->level, 1);
  // A full stock.
  for (int32_t k = 0; k < datSemblanGetHeroStockCapacity(); ++k) hold(k, static_cast<uint16_t>(100 + k), 1);
  // The stock is filled up to its capacity with ids from 100 on. Id 13 is not among them, so the
  // refusal comes from the full stock and not from a duplicate, which has message 21.
  EXPECT_EQ(summon(kWorn, 0), (Log{"cue 1", "mes 22"}));
  EXPECT_EQ(datGetMoney(), before);
  EXPECT_FALSE(held(kWorn));
}

TEST_F(ShopBookTest, RegistrationListsChangedStockSemblansAndWritesThemBack) {
  hold(0, kPlain, 41);  // changed since its entry
  DatSemblan same{};
  same = *datGetSemblanByCompendium(kWorn);
  // A copy of the compendium entry, equal in every field. The list is made up of Semblans that
  // have an entry and differ from it, so this one and the unregistered 77 must both be left out.
  datGameData().stock[1] = same;  // identical: not listed
  hold(2, 77, 5);                 // never registered: not listed
  qz_guest_write32(kDesc + kNmSeqTplWorkSize, sizeof(FclShopBookRegistWork));
  registNode = nmSeqCreateNode(seq, 11, kDesc, 0, 2);
  fclShopBookRegistNodeInit(qz_g2h(seq), qz_g2h(registNode));
  auto* w = qz_guest_ptr<FclShopBookRegistWork>(nmSeqNodeGetWork(registNode));
  ASSERT_NE(w->list, 0u);
  EXPECT_EQ(ids(w->list), (std::vector<int>{kPlain}));
  const auto rframe = [&] {
    // The registration update is called without a sequence, which it does not need for the steps
    // taken here.
    fclShopBookRegistNodeUpdate(0, qz_g2h(registNode));
    mark(w->list, 0, 0);
  };
  rframe();  // the prompt
  mark(w->list, rows_of(w->list)[0], kNmCmdConfirmed);
  rframe();
  // The status word belongs to the list and not to a row, so this address can be used again for
  // the second attempt below.
  const GuestAddress rec = qz_guest_read32(w->list + kNmListExtra) + kNmCmdFlags;
  qz_guest_write32(rec, qz_guest_read32(rec) & ~0x5u);
  rframe();
  EXPECT_EQ(w->state, 4);
  press(0x0040);
  rframe();
  press(0);
  // Cross in the preview only leads to the question. The entry still has level 40, and it must
  // also have it after the answer no.
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 40);
  gLog.clear();
  rframe();  // message 24
  gMesOpen = 0, gChoice = 1;  // declined: nothing written
  rframe();
  EXPECT_EQ(w->state, 1);
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 40);
  rframe();
  mark(w->list, rows_of(w->list)[0], kNmCmdConfirmed);
  rframe();
  qz_guest_write32(rec, qz_guest_read32(rec) & ~0x5u);
  rframe();
  press(0x0040);
  rframe();
  press(0);
  rframe();
  gMesOpen = 0, gChoice = 0;
  rframe();
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 41);
  // Compares the stock Semblan with its entry; 0 means there is no difference left to register.
  // That is also why its row has gone from the list.
  EXPECT_EQ(FUN_0017ca10(&datGameData().stock[0]), 0);
  EXPECT_EQ(rows_of(w->list).size(), 0u);
  // The list is empty now, so the node closes instead of offering another choice. The messages on
  // the way are closed one per frame, and message 29 has to be among those shown.
  for (int i = 0; i < 4; ++i) {
    gMesOpen = 0;
    rframe();
  }
  EXPECT_EQ(w->state, 0);
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "mes 29"), gLog.end());
}

// The registration node with the shop's status preview (a real panel task without its picture) and
// a real message window, whose flags the prompt sets and clears.
class ShopRegistTest : public ShopBookTest {
 protected:
  static constexpr GuestAddress kMesImage = 0x1697000;
  void SetUp() override {
    ShopBookTest::SetUp();
    // Replaces the picture creation with one that gives no picture, so the status panel can run as
    // a real task without image data. The table is static because the program keeps using it by
    // address after SetUp has returned.
    static const PsStatusServices noPicture = [] {
      PsStatusServices v{};
      v.createPicture = [](KwlnTask*, uint32_t, float, uint32_t, uint32_t) -> KwlnTask* { return nullptr; };
      return v;
    }();
    psStatusUseServices(&noPicture);
    KwlnTask* panel = psStatusStart(nullptr, 4, 1, 1);
    ASSERT_NE(panel, nullptr);
    shop()->statusTask = qz_h2g(panel);
    const bmdbuild::Image img = bmdbuild::build(bmdbuild::Spec{});
    std::memcpy(qz_g2h(kMesImage), img.bytes.data(), img.bytes.size());
    // Setting up the message manager and opening the window print to standard output. The output
    // is captured to keep it out of the test log, and the capture ends before the assertion so
    // that a failure cannot leave it switched on.
    testing::internal::CaptureStdout();
    itfMesMngSetup();
    const int32_t opened = nmMesWindowOpenCurrent(qz_g2h(kMesImage));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, 1);
  }
  void TearDown() override {
    // The node is destroyed here and not in the base fixture, because its list and preview refer
    // to the status task that is destroyed next. Setting it to 0 keeps the base from doing it
    // again. The picture replacement may go only after the task.
    if (registNode) fclShopBookRegistNodeDestroy(qz_g2h(seq), qz_g2h(registNode));
    registNode = 0;
    if (shop()->statusTask) kwlnTaskDestroyWithHierarchy(qz_guest_ptr<KwlnTask>(shop()->statusTask));
    shop()->statusTask = 0;
    psStatusUseServices(nullptr);
    itfMesMngShutdown(nullptr);
    nmMesWindowInitCurrent();
    ShopBookTest::TearDown();
  }
  void open_regist() {
    qz_guest_write32(kDesc + kNmSeqTplWorkSize, sizeof(FclShopBookRegistWork));
    registNode = nmSeqCreateNode(seq, 11, kDesc, 0, 2);
    ASSERT_NE(registNode, 0u);
    fclShopBookRegistNodeInit(qz_g2h(seq), qz_g2h(registNode));
    ASSERT_NE(rw()->list, 0u);
  }
  FclShopBookRegistWork* rw() const { return qz_guest_ptr<FclShopBookRegistWork>(nmSeqNodeGetWork(registNode)); }
  void rframe() {
    fclShopBookRegistNodeUpdate(0, qz_g2h(registNode));
    mark(rw()->list, 0, 0);
  }
  GuestAddress list_record() const { return qz_guest_read32(rw()->list + kNmListExtra) + kNmCmdFlags; }
  PsStatusWork* status() const {
    return static_cast<PsStatusWork*>(kwlnTaskGetWorkData(qz_guest_ptr<KwlnTask>(shop()->statusTask)));
  }
  // Reads the flags of the real message window through the current window's handle, while the
  // messages themselves are still recorded by the replaced calls.
  static uint32_t mes_flags() {
    return itfMesMngGetFlags(qz_guest_ptr<NmMesWindowState>(kNmMesWindowCurrent)->handle);
  }
  // From the prompt to the preview of the row of `id` (state 4).
  void to_preview(uint16_t id) {
    rframe();  // the prompt
    GuestAddress row = 0;
    for (GuestAddress r : rows_of(rw()->list))
      if (qz_guest_ptr<DatSemblan>(fclShopBookItemOf(r)->semblan)->id == id) row = r;
    ASSERT_NE(row, 0u) << id;
    mark(rw()->list, row, kNmCmdConfirmed);
    rframe();
    // Two frames are needed: the first takes the confirmation and goes to state 3, the second
    // finds the list without open or fading bits and opens the preview.
    rframe();  // the list has closed
    ASSERT_EQ(rw()->state, 4);
  }
  // Two flags of the message window, named by what the cases see: showing the prompt sets both,
  // starting the registration of all clears kPrompt alone, and leaving the node clears both.
  static constexpr uint32_t kPrompt = 0x4000000, kPromptKept = 0x100000;
};

TEST_F(ShopRegistTest, ThePreviewWaitsUntilTheListHasClosedItsFadeIncluded) {
  hold(0, kPlain, 41);
  open_regist();
  rframe();  // the prompt
  mark(rw()->list, rows_of(rw()->list)[0], kNmCmdConfirmed);
  rframe();
  ASSERT_EQ(rw()->state, 3);
  // Still fading out (its status has bit 2 without bit 0), then still open (bit 0): no preview.
  for (uint32_t shown : {static_cast<uint32_t>(kNmCmdFadingOut), static_cast<uint32_t>(kNmCmdOpen)}) {
    // Adds one status bit at a time, runs a frame and takes it away again. Each of the two bits
    // alone has to hold the node in state 3; checking just the open bit would start the preview
    // over a list that is still fading.
    qz_guest_write32(list_record(), qz_guest_read32(list_record()) | shown);
    rframe();
    EXPECT_EQ(rw()->state, 3) << "list status " << nmCmdListGetStatus(rw()->list);
    EXPECT_EQ(status()->flags & kPsStatusFadeIn, 0u);
    qz_guest_write32(list_record(), qz_guest_read32(list_record()) & ~shown);
  }
  rframe();
  EXPECT_EQ(rw()->state, 4);
  EXPECT_EQ(status()->entry.semblan.id, kPlain) << "the cursor's stock Semblan";
  EXPECT_NE(status()->flags & kPsStatusFadeIn, 0u);
}

TEST_F(ShopRegistTest, ACancelClosesTheListForGoodAndMarksTheNodeLeft) {
  hold(0, kPlain, 41);
  open_regist();
  rframe();  // the prompt
  EXPECT_EQ(mes_flags() & (kPrompt | kPromptKept), kPrompt | kPromptKept) << "the prompt stays shown";
  gLog.clear();
  mark(rw()->list, 0, kNmCmdCancelled);
  rframe();
  EXPECT_EQ(rw()->state, 0);
  EXPECT_EQ(gLog, (Log{"cue 2"}));
  // Bit 0 of the work's flags: the sequence reads it as the player's leaving.
  EXPECT_EQ(rw()->flags & kFclShopNodeResultReady, kFclShopNodeResultReady);
  // Both requests are needed: one closes the list on screen and the other ends it for good. When
  // the player confirms a row the list is merely closed, since it may be opened again later.
  EXPECT_EQ(qz_guest_read32(list_record()) & (kNmCmdCloseRequest | kNmCmdFinishRequest),
            kNmCmdCloseRequest | kNmCmdFinishRequest);
  EXPECT_EQ(mes_flags() & (kPrompt | kPromptKept), 0u);
}

TEST_F(ShopRegistTest, RegisteringOneOfTwoReturnsToTheListWithTheOtherStillListed) {
  hold(0, kPlain, 41);
  hold(1, kWorn, 21);
  open_regist();
  ASSERT_EQ(ids(rw()->list), (std::vector<int>{kPlain, kWorn}));
  to_preview(kPlain);
  press(0x0040);  // Cross
  rframe();
  press(0);
  rframe();  // message 24
  gMesOpen = 0, gChoice = 0;
  rframe();  // registered; message 25
  EXPECT_EQ(gLog.back(), "mes 25");
  gLog.clear();
  gMesOpen = 0;
  // After message 25 closes, the node looks at what is left in the list. One row remains, so it
  // asks the list to open again instead of ending, and the prompt follows a frame later.
  rframe();
  EXPECT_EQ(rw()->state, 1) << "one left: back to the list";
  EXPECT_EQ(gLog, (Log{"panel 16 hide"}));
  EXPECT_NE(qz_guest_read32(list_record()) & kNmCmdOpenRequest, 0u);
  EXPECT_EQ(ids(rw()->list), (std::vector<int>{kWorn}));
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 41);
  EXPECT_EQ(datGetSemblanByCompendium(kWorn)->level, 20);
  rframe();
  EXPECT_EQ(gLog.back(), "mes 23") << "the prompt again";
}

TEST_F(ShopRegistTest, L1ComparesOnlyOnTheFirstPageAndR1TurnsBackOnlyFromTheSecond) {
  hold(0, kPlain, 41);
  open_regist();
  to_preview(kPlain);
  struct Press {
    uint16_t button;
    Log cues;
    int page, view;
  };
  const Press presses[] = {
      {kPadR1, {}, 0, 0},           // R1 on page 0: nothing
      {kPadL1, {"cue 5"}, 1, 1},    // L1 on page 0: the comparison on page 1
      {kPadL1, {}, 1, 1},           // L1 on page 1: nothing
      {kPadR1, {"cue 5"}, 0, 0},    // R1 on page 1: back to page 0
  };
  for (const Press& k : presses) {
    SCOPED_TRACE(k.button == kPadL1 ? "L1" : "R1");
    // Emptied before each press so that a filled comparison can only come from this press. Turning
    // back with R1 fills it as well as turning forward with L1, while the ignored presses leave
    // level 0.
    status()->compareEntry = {};
    gLog.clear();
    press(k.button);
    rframe();
    press(0);
    EXPECT_EQ(gLog, k.cues);
    EXPECT_EQ(static_cast<int>(FUN_003c9ee0(qz_guest_ptr<KwlnTask>(shop()->statusTask))), k.page);
    EXPECT_EQ(fclShopBookListOf(rw()->list)->view, k.view);
    // The comparison: the stock Semblan first, its compendium entry second.
    const bool compared = !k.cues.empty();
    EXPECT_EQ(status()->compareEntry.semblan.level, compared ? 40 : 0);
    if (compared) {
      EXPECT_EQ(status()->entry.semblan.level, 41);
    }
    EXPECT_EQ(rw()->state, 4);
  }
}

TEST_F(ShopRegistTest, SquareRegistersEveryListedSemblanAfterItsQuestionWithThePromptKept) {
  hold(0, kPlain, 41);
  hold(1, kWorn, 21);
  open_regist();
  rframe();  // the prompt
  gLog.clear();
  press(0x0080);  // Square
  rframe();
  press(0);
  EXPECT_EQ(rw()->state, 11);
  EXPECT_EQ(gLog, (Log{"cue 1"}));
  // The list stays open behind the question but takes no input, so the rows cannot change while
  // the player decides about them.
  EXPECT_NE(qz_guest_read32(list_record()) & kNmCmdInputLocked, 0u);
  rframe();
  EXPECT_EQ(rw()->state, 12);
  EXPECT_EQ(gLog.back(), "mes 26");
  EXPECT_EQ(mes_flags() & (kPrompt | kPromptKept), kPromptKept) << "only 0x4000000 is cleared";
  // Asking the question has written nothing yet; both entries change together once the answer is
  // yes.
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 40);
  gMesOpen = 0, gChoice = 0;
  rframe();
  EXPECT_EQ(rw()->state, 14);
  EXPECT_EQ(gLog.back(), "mes 27");
  EXPECT_EQ(datGetSemblanByCompendium(kPlain)->level, 41);
  EXPECT_EQ(datGetSemblanByCompendium(kWorn)->level, 21);
  gMesOpen = 0;
  rframe();
  // With every listed Semblan registered there is nothing to return to, so the list is asked to
  // finish and the node goes to its end state without showing the list again.
  EXPECT_EQ(rw()->state, 0);
  EXPECT_EQ(qz_guest_read32(list_record()) & kNmCmdFinishRequest, kNmCmdFinishRequest);
}

TEST_F(ShopBookTest, NodeKindSlotsAreBoundToTheseBodies) {
  const void* bodies[] = {reinterpret_cast<const void*>(fclShopBookNodeInit),
                          reinterpret_cast<const void*>(fclShopBookNodeDestroy),
                          reinterpret_cast<const void*>(fclShopBookNodeUpdate),
                          reinterpret_cast<const void*>(fclShopBookNodeDraw),
                          reinterpret_cast<const void*>(fclShopBookRegistNodeInit),
                          reinterpret_cast<const void*>(fclShopBookRegistNodeDestroy),
                          reinterpret_cast<const void*>(fclShopBookRegistNodeUpdate),
                          reinterpret_cast<const void*>(fclShopBookRegistNodeDraw)};
  const GuestAddress slots[] = {0x6A71A0, 0x6A71A4, 0x6A71A8, 0x6A71AC, 0x6A71D0, 0x6A71D4, 0x6A71D8, 0x6A71DC};
  // Eight slots in two groups of four, one group for each node kind, get addresses 8 bytes apart
  // so that no two share a binding.
  for (uint32_t i = 0; i < 8; ++i) qz_guest_write32(slots[i], 0x3EEB00 + 8 * i);
  qzpc_apply_patches();
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(qz_fn_g2h(0x3EEB00 + 8 * i), bodies[i]) << i;
}

TEST_F(ShopBookTest, CompendiumSpriteEntriesAreTheTablesRows) {
  // Row 8 of the pack table is the book screen's sprite pack. The entry count is asserted first,
  // because the rows below index up to 166 and would read past a shorter table.
  const FclSpritePackDesc* pack = qz_guest_ptr<FclSpritePackDesc>(fclShopSpritePackFilesRow(8));
  ASSERT_EQ(pack->entryCount, 167u);
  const FclSpriteEntry* e = qz_guest_ptr<FclSpriteEntry>(pack->entries);
  struct Row {
    int entry, set, frame, x, y;
  } rows[] = {{27, 0, 1, 0, 0},       {117, 0, 11, 237, 366}, {118, 0, 20, 291, 365}, {119, 3, 55, 597, 370},
              {120, 3, 45, 584, 353}, {138, 0, 4, 530, 126},  {139, 0, 5, 530, 284},  {140, 0, 6, 0, 0},
              {141, 2, 64, 89, 128},  {142, 3, 0, 89, 128},   {143, 2, 66, 158, 148}, {144, 2, 67, 387, 148},
              {145, 2, 68, 74, 148},  {146, 2, 70, 81, 119},  {147, 2, 71, 427, 119}, {148, 2, 69, 158, 128},
              {154, 2, 86, 158, 128}, {155, 2, 85, 285, 119}, {157, 3, 0, 0, 0},      {158, 6, 3, 349, 75},
              {159, 6, 4, 423, 75},   {160, 6, 5, 349, 113},  {161, 6, 6, 558, 113},  {162, 6, 7, 349, 147},
              {163, 6, 8, 558, 147},  {164, 6, 9, 349, 372},  {165, 6, 10, 558, 372}, {0, 4, 0, 0, 0},
              {156, 5, 0, 0, 0},      {166, 7, 0, 0, 0}};
  for (const Row& r : rows) {
    const FclSpriteEntry& x = e[r.entry];
    // These three entries carry nothing but a set number worth checking, so their frame and
    // offsets are left out of the comparison.
    if (r.entry == 0 || r.entry == 156 || r.entry == 166) {
      EXPECT_EQ(x.set, r.set) << r.entry;  // only the set is given
      continue;
    }
    EXPECT_EQ((std::vector<int>{x.set, x.frame, x.dx, x.dy}), (std::vector<int>{r.set, r.frame, r.x, r.y})) << r.entry;
  }
}

// The four node kinds made from their descriptors, as the shop sequence makes them: each
// descriptor's create, update, draw and destroy reach these bodies through the guest slots.
TEST_F(ShopBookTest, TheFourNodeKindsRunFromTheirDescriptors) {
  struct Kind {
    uint32_t id;
    GuestAddress descriptor;
    uint32_t workSize;
    int32_t type, state;
  } kinds[] = {{6, 0x6A7110, sizeof(FclShopTradeWork), kFclShopAntique, 69},
               {7, 0x6A70E0, sizeof(FclShopArmsCombineWork), kFclShopAntique, 63},
               {10, 0x6A71A0, sizeof(FclShopBookWork), kFclShopElevatorGirl, 77},
               {11, 0x6A71D0, sizeof(FclShopBookRegistWork), kFclShopElevatorGirl, 79}};
  datSetItemCount(1, kCard, 1);
  hold(0, kPlain, 41);
  GuestAddress fn = 0x3EEC00;
  for (const Kind& k : kinds) {
    std::memset(qz_g2h(k.descriptor), 0, kNmSeqTemplateSize);
    // The address counter runs on from one kind to the next, so all 16 slots get different
    // addresses. The binding pass after the loop needs every slot filled beforehand.
    for (uint32_t i = 0; i < 4; ++i, fn += 8) qz_guest_write32(k.descriptor + 4 * i, fn);
    qz_guest_write32(k.descriptor + kNmSeqTplWorkSize, k.workSize);
  }
  qzpc_apply_patches();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.id);
    // Type and state are set before the node is made, as the create bodies read them to decide
    // which list to build.
    shop()->type = k.type;
    shop()->state = k.state;
    const GuestAddress node = nmSeqCreateNode(seq, k.id, k.descriptor, 0, 0);
    ASSERT_NE(node, 0u);
    const GuestAddress work = nmSeqNodeGetWork(node);
    ASSERT_NE(work, 0u);
    // Every kind's work holds its list (the third word of the trade and arms-combine work, the
    // fifth of the compendium's, the fourth of the registration's) once created.
    const uint32_t listAt = k.id == 10 ? 16 : 12;
    // The list word is still zero if creation has not yet run the create body, and then it is
    // called here. Calling it regardless would build a second list over the first.
    if (qz_guest_read32(work + listAt) == 0) nmSeqNodeOnCreate(seq, node);
    EXPECT_NE(qz_guest_read32(work + listAt), 0u);
    // The release functions find their node through the shop context, so it has to be entered
    // there first. They clear the held flag, the same step the direct fixtures do by hand.
    if (k.id == 6) shop()->tradeNode = node, FUN_003ec030(0);
    if (k.id == 7) shop()->armsCombineNode = node, FUN_003eb9b0(0);
    EXPECT_EQ(qz_guest_read32(work + 4) & kFclShopNodeHeld, 0u);
    EXPECT_EQ(nmSeqNodeRunUpdate(seq, node), 0u);  // still open
    nmSeqNodeOnDestroy(seq, node);
    EXPECT_EQ(qz_guest_read32(work + listAt), 0u);
    // The nodes are gone, so the context must not keep their addresses for the next kind or for
    // TearDown.
    shop()->tradeNode = shop()->armsCombineNode = 0;
  }
}

TEST_F(ShopBookTest, ASummonWhoseStockChangedDuringTheQuestionKeepsTheMoney) {
  open_book();
  const uint32_t before = datGetMoney();
  GuestAddress row = 0;
  for (GuestAddress r : rows_of(bw()->list))
    if (qz_guest_ptr<DatSemblan>(fclShopBookItemOf(r)->semblan)->id == kPlain) row = r;
  mark(bw()->list, row, kNmCmdConfirmed);
  bframe();
  const GuestAddress rec = qz_guest_read32(bw()->list + kNmListExtra) + kNmCmdFlags;
  qz_guest_write32(rec, qz_guest_read32(rec) & ~0x5u);
  bframe();
  press(0x0040);
  bframe();
  press(0);
  bframe();  // message 18 is open
  hold(0, kPlain, 1);  // the same Semblan came into the stock meanwhile
  // The player says yes, but the stock now holds the Semblan the question was about. The summon
  // has to check again before taking money, otherwise the price would be paid for nothing or a
  // second copy added.
  gMesOpen = 0, gChoice = 0;
  bframe();
  EXPECT_EQ(datGetMoney(), before);
  EXPECT_EQ(datSemblanCountHeroSemblans(), 1);
  EXPECT_EQ(datSemblanGetHeroSemblanById(kPlain)->level, 1);
}

// ---- The book list's drawing ----

using drawtest::Draw;
// Guest addresses for one panel and one drawing context. The drawing functions take guest
// addresses, so both structures are placed in guest memory before each call.
constexpr GuestAddress kPanelAt = 0x1696000, kContextAt = 0x1696100;

// Checks the drawing of the book list without a renderer. The drawing calls go to a recorder, and
// each case compares the recorded sprites, texts and numbers with their positions, alphas and
// order. panel draws one panel in isolation, while the later cases update and draw the whole list.
class ShopBookDrawTest : public ShopBookTest {
 protected:
  void SetUp() override {
    ShopBookTest::SetUp();
    drawtest::drawn.clear();
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    // The factor is a float kept as its bit pattern in a guest word. One half gives round expected
    // numbers, such as 200 becoming 100, and TearDown restores the old word.
    savedDim = qz_guest_read32(kFclCombineRowDimFactor);
    qz_guest_write32(kFclCombineRowDimFactor, qzpc_ee_bits(0.5f));
  }
  void TearDown() override {
    if (list) fclShopDestroyBookList(list);
    qz_guest_write32(kFclCombineRowDimFactor, savedDim);
    fclShopUseListDrawCalls(nullptr);
    drawtest::drawn.clear();
    ShopBookTest::TearDown();
  }
  void make(int32_t registration) {
    if (registration) {
      // The registration list is built from the stock, so the stock is reduced to one Semblan
      // whose level 21 differs from the 20 of its entry. That gives exactly one row.
      datSemblanClearHeroSemblans();
      hold(0, kWorn, 21);  // one stock Semblan changed since its registration
    }
    list = fclShopCreateBookList(nullptr, registration);
    ASSERT_NE(list, 0u);
  }
  // One panel of type `id` at (px, py) with the panel alpha, drawn in the given pass with the
  // context at (cx, cy), context alpha and flags, and the context's node.
  std::vector<Draw> panel(int32_t id, bool firstPass, int16_t alpha = 255, int16_t ctxAlpha = 255, int16_t flags = 0,
                          GuestAddress node = 0, bool detail = false) {
    // The pass is a flag on the list and not an argument, so it is set before the call and cleared
    // again after it. The panel stands at (10, 20) and the context at (100, 200), which makes
    // (110, 220) the origin for list panels.
    FclBookList* b = fclShopBookListOf(list);
    if (firstPass) b->flags |= kFclBookFirstPass;
    else b->flags &= ~kFclBookFirstPass;
    FclPanel p{};
    p.id = id, p.x = 10, p.y = 20, p.alpha = alpha;
    *qz_guest_ptr<FclPanel>(kPanelAt) = p;
    *qz_guest_ptr<FclBookDrawContext>(kContextAt) = {100, 200, ctxAlpha, flags, list, node};
    drawtest::drawn.clear();
    (detail ? fclShopBookDrawDetailPanel : fclShopBookDrawPanel)(0, kPanelAt, kContextAt);
    b->flags &= ~kFclBookFirstPass;
    return drawtest::drawn;
  }
  static Draw spr(int32_t entry, int32_t x, int32_t y, int32_t alpha = 255, int32_t frame = 0) {
    return {'s', entry, x, y, alpha, frame};
  }
  static std::vector<Draw> sprites(std::initializer_list<int32_t> entries, int32_t x, int32_t y, int32_t alpha = 255) {
    std::vector<Draw> v;
    for (int32_t e : entries) v.push_back(spr(e, x, y, alpha));
    return v;
  }
  GuestAddress list = 0;
  uint32_t savedDim = 0;
};

TEST_F(ShopBookDrawTest, RowsDrawTheirFramesInTheFirstPassAndNameLevelAndPriceInTheSecond) {
  make(0);
  // Arcana order: 12 (arcana 1, level 3), 10 (2, 40), 14 (2, 40), 13 (2, 20); the cursor on 12.
  ASSERT_EQ(ids(list), (std::vector<int>{kFool, kPlain, 14, kWorn}));
  const int32_t X = 110, Y = 220;
  std::vector<Draw> frames;
  for (int i = 0; i < 4; ++i) {
    // Rows lie 24 pixels apart. The first sprite of the row under the cursor uses frame 1, the
    // others frame 0.
    frames.push_back(spr(141, X, Y + 24 * i, 255, i == 0 ? 1 : 0));
    frames.push_back(spr(143, X, Y + 24 * i));
  }
  EXPECT_EQ(panel(0, true), frames);
  const std::vector<Draw> second = panel(0, false);
  ASSERT_EQ(second.size(), 12u);
  // The arcana picture has two frames per arcana: 2 * arcana - 2 is the plain one and the next is
  // for the row under the cursor. Arcana 1 under the cursor gives 1, arcana 2 without it gives 2.
  EXPECT_EQ(second[0], spr(142, X, Y, 255, 2 * 1 - 2 + 1));
  EXPECT_EQ(second[1], (Draw{'w', 5, X + 163, Y + 132, 255, 110}));
  EXPECT_EQ(second[2], (Draw{'n', 4, X + 372, Y + 133, 1, 3}));
  EXPECT_EQ(second[3], spr(142, X, Y + 24, 255, 2 * 2 - 2));
  EXPECT_EQ(second[4], (Draw{'w', 6, X + 163, Y + 24 + 132, 255, 110}));
  // The last of the twelve draws, three per row, is the level of the fourth row: 20, drawn 3 * 24
  // = 72 lower. Numbers use kind 4 under the cursor and 3 elsewhere, as the price check below
  // shows too.
  EXPECT_EQ(second[11], (Draw{'n', 3, X + 372, Y + 72 + 133, 1, 20}));
  // Prices: the plates first, then the numbers with group separators, right-aligned.
  EXPECT_EQ(panel(1, true).size(), 4u);
  const std::vector<Draw> prices = panel(1, false);
  ASSERT_EQ(prices.size(), 4u);
  const int32_t price = fclShopBookItemOf(rows_of(list)[0])->price;
  EXPECT_EQ(prices[0], (Draw{'n', 4, X + 517, Y + 133, 9, price}));
  EXPECT_EQ(prices[1].a, 3);
}

TEST_F(ShopBookDrawTest, APanelWhoseAlphaProductLiesWithin254IsSkipped) {
  make(0);
  // The two alphas are multiplied and divided by 255 with the fraction dropped. 254 * 1 gives 0
  // and nothing is drawn, 255 * 1 gives 1 and is drawn, and 128 * 255 gives 128. A product of -255
  // gives -1 and is drawn as well, since only a result of 0 is skipped.
  struct Case {
    int16_t panelAlpha, ctxAlpha;
    size_t sprites;
    int32_t alpha;
  } cases[] = {{254, 1, 0, 0}, {1, 254, 0, 0}, {255, 1, 2, 1}, {-255, 1, 2, -1}, {128, 255, 2, 128}, {255, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panelAlpha * 1000 + c.ctxAlpha);
    const std::vector<Draw> d = panel(8, false, c.panelAlpha, c.ctxAlpha);
    ASSERT_EQ(d.size(), c.sprites);
    if (!d.empty()) {
      EXPECT_EQ(d, sprites({107, 108}, 110, 220, c.alpha));
    }
  }
}

TEST_F(ShopBookDrawTest, PanelTypesDrawTheirSpritesAtThePanelPosition) {
  make(0);
  const int32_t X = 110, Y = 220;
  EXPECT_EQ(panel(7, true), sprites({130, 134, 137}, X, Y));
  EXPECT_EQ(panel(9, false), sprites({149, 150}, X, Y));
  EXPECT_EQ(panel(10, true), sprites({151, 152}, X, Y));
  EXPECT_EQ(panel(6, false), sprites({129, 131, 132, 133, 135, 136}, X, Y));
  EXPECT_TRUE(panel(11, false).empty());
  EXPECT_TRUE(panel(12, true).empty());
  // The arcana sort is on: the arcana tab lit, the level tab not; then the other way round.
  std::vector<Draw> tab = {spr(121, X, Y, 255, 1), spr(122, X, Y, 255, 1), spr(125, X, Y), spr(127, X, Y)};
  EXPECT_EQ(panel(4, false), tab);
  EXPECT_EQ(panel(5, true), (std::vector<Draw>{spr(123, X, Y), spr(124, X, Y), spr(126, X, Y), spr(128, X, Y)}));
  // Changes the sort to level, after which the lit frame moves from the arcana tab's sprites to
  // those of the level tab. The tabs read the list's flag when they are drawn, so the panels need
  // no update in between.
  fclShopBookListSetSortMode(list, 0);
  EXPECT_EQ(panel(5, true)[0], spr(123, X, Y, 255, 1));
  EXPECT_EQ(panel(4, true)[0], spr(121, X, Y, 255, 0));
  // Completion: the frame, then the percentage right-aligned in 38-pixel digit glyphs.
  std::vector<Draw> done = sprites({117, 118, 119}, X, Y);
  done.push_back({'n', 0, X, Y, 1, datGetCompendiumCompletionPercent()});
  EXPECT_EQ(panel(3, true), done);
  drawtest::drawn.clear();
  // One digit alone: the value 7 selects frame 7 of sprite 120, and the position and alpha are
  // passed through unchanged.
  fclShopBookDrawDigit(40.0f, 50.0f, 0.0f, 200, 0, 7, 0, 1, 0);
  EXPECT_EQ(drawtest::drawn, (std::vector<Draw>{spr(120, 40, 50, 200, 7)}));
}

TEST_F(ShopBookDrawTest, TheHighlightLightsTheCursorItemAndDimsTheOthersInTheFirstPassOnly) {
  make(0);
  const GuestAddress cursor = rows_of(list)[0], other = rows_of(list)[1];
  // The item under the cursor gets an extra sprite, 148, and full alpha. Another item lacks that
  // sprite and has its alpha halved by the dim factor: 200 * 0.5 = 100.
  EXPECT_EQ(panel(2, true, 255, 255, 1, cursor), (std::vector<Draw>{spr(148, 110, 220), spr(146, 110, 220), spr(147, 110, 220)}));
  EXPECT_EQ(panel(2, true, 200, 255, 0, other), (std::vector<Draw>{spr(146, 110, 220, 100), spr(147, 110, 220, 100)}));
  EXPECT_TRUE(panel(2, false, 255, 255, 1, cursor).empty());
}

TEST_F(ShopBookDrawTest, TheScrollBarShowsFromEightEntriesWithItsThumbAtTheScrollPosition) {
  make(0);
  EXPECT_TRUE(panel(13, false).empty());  // 4 entries
  fclShopDestroyBookList(list);
  // Three more entries make seven, the largest number that still fits without a bar. The list is
  // built again each time because it takes its rows from the compendium when it is created.
  for (uint16_t id = 20; id < 23; ++id) entry(id, 5, 10);
  list = fclShopCreateBookList(nullptr, 0);
  ASSERT_EQ(rows_of(list).size(), 7u);
  EXPECT_TRUE(panel(13, true).empty());
  fclShopDestroyBookList(list);
  entry(23, 5, 10);
  list = fclShopCreateBookList(nullptr, 0);
  ASSERT_EQ(rows_of(list).size(), 8u);
  EXPECT_EQ(panel(13, true), (std::vector<Draw>{spr(138, 110, 220), spr(139, 110, 220), spr(140, 110 + 530, 220 + 128)}));
  // The thumb follows the list's scroll position (its word at +40): at 65,535 it is 125 lower.
  const GuestAddress record = qz_guest_read32(list + kNmListExtra);
  const uint32_t scroll = qz_guest_read32(record + kNmCmdWindowPos);
  // The largest scroll position puts the thumb at its lowest place: 220 + 128 = 348 at the top,
  // plus 125 is 473. The bar's other two sprites do not move.
  qz_guest_write32(record + kNmCmdWindowPos, 65535);
  EXPECT_EQ(panel(13, true), (std::vector<Draw>{spr(138, 110, 220), spr(139, 110, 220), spr(140, 640, 473)}));
  qz_guest_write32(record + kNmCmdWindowPos, scroll);
}

TEST_F(ShopBookDrawTest, RegistrationModeMovesTheRowsHighlightAndFrameAndHasNoPrices) {
  make(1);
  ASSERT_EQ(rows_of(list).size(), 1u);
  // In registration mode the list's panels are moved by 62 to the right and 28 up, giving (172,
  // 192). The shift applies to the rows, the highlight and the frame alike.
  const int32_t X = 110 + 62, Y = 220 - 28;
  EXPECT_EQ(panel(0, true), (std::vector<Draw>{spr(141, X, Y, 255, 1), spr(143, X, Y)}));
  EXPECT_TRUE(panel(1, true).empty());
  EXPECT_EQ(panel(6, true), sprites({129, 131, 132, 133, 135, 136}, X, Y));
  EXPECT_EQ(panel(2, true, 255, 255, 1, rows_of(list)[0]),
            (std::vector<Draw>{spr(154, X, Y), spr(146, X, Y), spr(155, X, Y)}));
  EXPECT_TRUE(panel(13, false).empty());  // one entry
}

TEST_F(ShopBookDrawTest, DetailPanelsFollowTheirOwnAlphaAndPositionNotTheLists) {
  make(0);
  const GuestAddress cursor = rows_of(list)[0];
  // The list's alpha is 0 (closed): the card is still drawn at the panel's own place and alpha.
  const std::vector<Draw> card = panel(12, false, 180, 0, 0, cursor, true);
  ASSERT_EQ(card.size(), 4u);
  EXPECT_EQ(card[0], spr(158, 10, 20, 180));
  EXPECT_EQ(card[2], spr(157, 10 + 349, 20 + 77, 180, 2 * 1 - 1));
  EXPECT_EQ(card[3], (Draw{'w', 5, 10 + 431, 20 + 72, 255, 120}));  // opaque white
  const std::vector<Draw> text = panel(11, true, 90, 0, 0, cursor, true);
  ASSERT_EQ(text.size(), 2u + 18u + 2u + 1u);
  EXPECT_EQ(text[2 + 16], spr(162, 10, 20 + 200, 90));
  EXPECT_EQ(text.back(), (Draw{'h', 4, 10 + 364, 20 + 119, 90, kFool}));
  // The panel's own alpha of 0 hides the card even with a fully visible list, and a context
  // without a node has no entry to describe, so nothing is drawn then either.
  EXPECT_TRUE(panel(12, false, 0, 255, 0, cursor, true).empty());
  EXPECT_TRUE(panel(12, false, 255, 255, 0, 0, true).empty());
}

TEST_F(ShopBookDrawTest, TheListDrawsTheBackdropBothPassesTheItemsAndTheDetailForTheCursor) {
  make(0);
  // Thirty updates let the opening movements, the longest of them 18 frames, come to rest. The
  // detail panel is started only afterwards and gets twelve updates for its 10 frames.
  for (int i = 0; i < 30; ++i) fclShopUpdateBookList(list);
  fclShopBookListPlayPanel(list, 12, 0);
  for (int i = 0; i < 12; ++i) fclShopUpdateBookList(list);
  drawtest::drawn.clear();
  *qz_guest_ptr<int32_t>(qz_guest_read32(list + kNmListExtra) + kNmCmdAlpha) = 255;  // faded in
  nmCmdListDraw(list);
  const auto& d = drawtest::drawn;
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d[0].what, 's');
  EXPECT_EQ(d[0].a, 27);
  // Gives the places in the drawing order at which a sprite was drawn, so that a case can check
  // both how often it appears and what it lies over. A negative frame accepts every frame.
  const auto at = [&](int32_t entry, int32_t frame = -1) {
    std::vector<size_t> v;
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i].what == 's' && d[i].a == entry && (frame < 0 || d[i].c == frame)) v.push_back(i);
    return v;
  };
  // Row frames in the first pass, row contents in the second; the cursor's highlight between.
  ASSERT_EQ(at(143).size(), 4u);
  ASSERT_EQ(at(142).size(), 4u);
  ASSERT_EQ(at(148).size(), 1u);
  EXPECT_LT(at(143).back(), at(148)[0]);
  EXPECT_LT(at(148)[0], at(142)[0]);
  // The fixed panels (tabs, frames, completion) are drawn in both passes; the detail card once.
  EXPECT_EQ(at(117).size(), 2u);
  EXPECT_EQ(at(130).size(), 2u);
  EXPECT_EQ(at(158).size(), 1u);
  EXPECT_GT(at(158)[0], at(142).back());
}

TEST_F(ShopBookDrawTest, TheHighlightOfAnItemTheCursorLeftFadesOutOver18FramesWhileTheCursorsStaysLit) {
  make(0);
  const GuestAddress first = rows_of(list)[0], second = rows_of(list)[1];
  const auto alpha = [](GuestAddress node) {
    // Highlight panels are kept per item in that item's own stream. -1 stands for an item without
    // one, so it cannot be confused with a highlight that has faded to 0.
    const GuestAddress p = fclPanelStreamFind(fclShopBookItemOf(node)->panels, 2);
    return p ? qz_guest_ptr<FclPanel>(p)->alpha : int16_t{-1};
  };
  for (int i = 0; i < 5; ++i) fclShopUpdateBookList(list);
  EXPECT_EQ(alpha(first), 255);
  EXPECT_EQ(alpha(second), 0);
  nmListSetCursor(list, list + kNmListHeader, second);
  std::vector<int16_t> fade;
  for (int i = 0; i < 19; ++i) {
    fclShopUpdateBookList(list);
    EXPECT_EQ(alpha(second), 255) << i;
    fade.push_back(alpha(first));
  }
  EXPECT_EQ(fade[0], 255) << "lit on the frame the cursor leaves";
  // Sorted when read backwards means that the alpha does not rise from one frame to the next. The
  // first value is still 255 and the nineteenth is 0, so the fade takes the 18 frames of its panel
  // record.
  EXPECT_TRUE(std::is_sorted(fade.rbegin(), fade.rend())) << "never brighter again";
  EXPECT_GT(fade[17], 0);
  EXPECT_EQ(fade[18], 0) << "out 18 frames later";
}


// ---- On the road: a shop opened at its menu, the player's choices made by an input script ----

// Each case runs in a child: the input-script driver, the pad library and the bindings of the
// planted function words are decided once per process. The child writes what it saw as
// "key=value" lines on standard error.
class ShopRoadTest : public ShopBookTest {
 protected:
  // Static because the pad library and the drawing step reach them through plain functions without
  // an object. sClock counts game frames, so the input script's pauses are measured in frames and
  // not in real time.
  static inline uint32_t sClock = 0;
  static inline bool sDraw = false;
  static uint32_t clock() { return sClock; }
  // The root's and the four screens' descriptors hold function words of their own, bound to the
  // program's bodies by their binding rows only (the other kinds keep what they hold).
  static void bind_kinds() {
    // The root's words are the console's own addresses of its bodies.
    const GuestAddress root[4] = {0x3E90B0, 0x3E9160, 0x3E94F0, 0x3E96F0};
    // The root's words are addresses the bindings already know, so they are simply written. The
    // screens get fresh addresses instead and need the binding pass below.
    for (uint32_t i = 0; i < 4; ++i) qz_guest_write32(0x6A7040 + 4 * i, root[i]);
    qz_guest_write32(0x6A7040 + kNmSeqTplWorkSize, sizeof(FclShopRootWork));
    GuestAddress fn = 0x3EEE00;
    std::vector<const QzPatchRow*> rows;
    for (GuestAddress d : kScreens) {
      // Collects the binding rows that point into the 16 bytes of this descriptor, its four
      // function words. Applying just the collected rows leaves the bindings of other tables as
      // they were.
      for (uint32_t i = 0; i < 4; ++i, fn += 8) qz_guest_write32(d + 4 * i, fn);
      for (size_t i = 0; i < qzpc_patch_count; ++i)
        if (qzpc_patch_table[i]->location >= d && qzpc_patch_table[i]->location < d + 16) rows.push_back(qzpc_patch_table[i]);
    }
    qz_guest_write32(0x6A7110 + kNmSeqTplWorkSize, sizeof(FclShopTradeWork));
    qz_guest_write32(0x6A70E0 + kNmSeqTplWorkSize, sizeof(FclShopArmsCombineWork));
    qz_guest_write32(0x6A71A0 + kNmSeqTplWorkSize, sizeof(FclShopBookWork));
    qz_guest_write32(0x6A71D0 + kNmSeqTplWorkSize, sizeof(FclShopBookRegistWork));
    // The list look slots of the buy and sell lists (the trade and arms-combine lists take the
    // Antique's) and the member equipment lists: function words of their own, bound likewise.
    for (const auto& [slots, count] : {std::pair<GuestAddress, uint32_t>{0x6AEE00, 24}, {0x6AF050, 24}, {0x7CD970, 4}}) {
      for (uint32_t i = 0; i < count; ++i, fn += 8) qz_guest_write32(slots + 4 * i, fn);
      for (size_t i = 0; i < qzpc_patch_count; ++i)
        if (qzpc_patch_table[i]->location >= slots && qzpc_patch_table[i]->location < slots + 4 * count)
          rows.push_back(qzpc_patch_table[i]);
    }
    qzpc_apply_tables({nullptr, 0, nullptr, 0, nullptr, 0, rows.data(), rows.size()});
    // Everything draws through recording layers over a planted sprite pack.
    fclDrawUseServices(&shoptest::kLayer);
    fclShopUseListDrawCalls(&drawtest::kRecorder);
    shoptest::plant_pack();
    sDraw = true;
  }
  // The pad of port 0 opened and brought to analog mode by the pad service's own connection
  // steps; the input script drives it from frame 0.
  static void start_pad(const char* script) {
    static uint8_t area[256];
    scePadPortOpen(0, 0, area);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    for (int port = 0; port < 2; ++port) {
      HPadRecord* pad = H_Pad_WorkRecord(port);
      pad->port = static_cast<int16_t>(port), pad->requestedMode = 3, pad->state = kPadStateSetup;
    }
    // The pad needs several updates to pass from setup to running, with the frame counter moving
    // on each time. After 60 ticks without success a line goes to standard error, where the parent
    // looks for it, since an assertion in the child would not reach the test.
    for (uint32_t tick = 0; tick < 60 && H_Pad_WorkRecord(0)->state != kPadStateRunning; ++tick) {
      kwln::set_word(kwln::kFrameCounter, 1000 + tick);
      H_Pad_Update();
    }
    if (H_Pad_WorkRecord(0)->state != kPadStateRunning) fprintf(stderr, "pad.setup=failed\n");
    qzpc_input_script_put_table(nullptr, 0);
    qzpc_input_script_set_active_for_test(1);
    qzpc_pad_autopress_set_clock(clock);
    // The clock is set back before the script is read, so the script's first pause begins with the
    // first game frame.
    sClock = 0;
    parseScript(script);
  }
  // One game frame: the pad service reads the pad (the script's buttons), the kernel hands the
  // tick's pads to the shop's task, the shop steps; the message window closes once it has shown.
  // (Her row menu, for one, settles its panels as it is drawn.)
  static void game_frame() {
    // Counts from 2000, above the values used while the pad was set up, so the counter does not
    // run backwards. The pads must be read and copied before the shop steps, or the shop would see
    // the buttons of the frame before.
    kwln::set_word(kwln::kFrameCounter, 2000 + sClock);
    H_Pad_Update();
    std::memcpy(qz_g2h(kwln::kPads), qz_g2h(kwln::kWorkPads), kwln::kPadArraySize);
    fclShopUpdateContext();
    if (sDraw) fclShopDrawContext();
    gMesOpen = 0;
    ++sClock;
  }
  // Opens a shop of `type` at its menu (the opening's load and background are not run here: the
  // background's cue end, which lets the menu take input, is given at once).
  void open_at_menu(int32_t type) {
    // No new-arrivals notice and no other request ready: the menu opens at once.
    shopCalls.new_stock = [](int32_t) { return 0; };
    shopCalls.other_ready = [](const int16_t*, int32_t) { return 0; };
    // The word still holds the sequence that SetUp made for the direct tests. It is cleared so
    // that the shop creates a context of its own, as it does in the game.
    qz_guest_write32(kFclShopContextWord, 0);
    ASSERT_NE(fclShopCreateContext(type), 0u);
    // State 42 opens the menu and one frame later it must be 43, waiting for input. Releasing the
    // root node then lets the menu take the script's presses.
    fclShopRecord()->state = 42;
    game_frame();
    ASSERT_EQ(fclShopRecord()->state, 43);
    fclShopReleaseRootNode(0);
  }
  // Runs frames until `done` holds or `limit` frames passed; the frames run.
  template <class F>
  static int run_until(F done, int limit) {
    int n = 0;
    while (!done() && n < limit) game_frame(), ++n;
    return n;
  }
  // The node made from `descriptor`: its four words are the descriptor's, bound to `init`.
  static void report_node(const char* name, GuestAddress node, GuestAddress descriptor, const void* init) {
    fprintf(stderr, "%s.node=%d\n", name, node != 0);
    if (!node) return;
    // The node carries its descriptor's function words. Comparing all four shows that it was made
    // from this descriptor, and looking up the first one shows that the word leads to the
    // program's init body.
    const GuestAddress d = qz_guest_read32(node + kNmNodeData);
    bool same = true;
    for (uint32_t i = 0; i < 4; ++i) same = same && qz_guest_read32(d + kNmSeqNodeCreate + 4 * i) == qz_guest_read32(descriptor + 4 * i);
    fprintf(stderr, "%s.fromDescriptor=%d\n", name, same);
    fprintf(stderr, "%s.init=%d\n", name, qz_fn_g2h(qz_guest_read32(descriptor)) == init);
  }
  static std::string value(const std::string& err, const std::string& key) {
    // The key is searched for with a line break in front of it, so "trade.node" cannot match
    // inside a longer name. The child prints an empty line first to make this work for its first
    // key. A missing key gives "?", which matches no expected value.
    const size_t at = err.find("\n" + key + "=");
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size() + 2;
    return err.substr(from, err.find('\n', from) - from);
  }
  static constexpr GuestAddress kScreens[] = {0x6A7110, 0x6A70E0, 0x6A71A0, 0x6A71D0};
};

TEST_F(ShopRoadTest, TheScriptsChoicesCreateTheFourScreensFromTheirDescriptorsAndItsTradeAndRegistrationChangeTheStore) {
  // The replaced calls are taken out for a moment so that the next line reads the real list
  // update. The fixture's table then goes back in with that one entry restored, and the other
  // replacements stay.
  fclShopUseTradeCalls(nullptr);
  trades.listUpdate = fclShopTradeCalls().listUpdate;  // the lists read the pad themselves
  fclShopUseTradeCalls(&trades);
  // Puts the flag back when the test leaves, early exits included: a failed ASSERT returns from
  // the function and would skip a plain call at the end.
  struct FlagBack {
    int32_t was = datGetFlag(368);
    ~FlagBack() { datSetFlag(368, was); }
  } flagBack;
  datSetFlag(368, 1);  // the Antique offers the arms combine
  const auto antique = [&](const char* script, auto&& after) {
    return child_with_stderr([&] {
      fprintf(stderr, "\n");
      bind_kinds();
      start_pad(script);
      open_at_menu(kFclShopAntique);
      after();
    });
  };
  // The arms combine: the menu's first row (a card is the material).
  datSetItemCount(1, kCard, 1);
  ChildRun r = antique("sleep 12\npress cross\nsleep 40\n", [&] {
    run_until([] { return fclShopRecord()->armsCombineNode != 0; }, 60);
    // A few frames more let the state settle after the node appears, before it is reported.
    run_until([] { return false; }, 2);
    fprintf(stderr, "combine.state=%d\n", fclShopRecord()->state);
    report_node("combine", fclShopRecord()->armsCombineNode, 0x6A70E0, reinterpret_cast<const void*>(fclShopArmsCombineNodeInit));
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("pad.setup=failed"), std::string::npos);
  EXPECT_EQ(value(r.err, "combine.node"), "1") << r.err;
  EXPECT_EQ(value(r.err, "combine.fromDescriptor"), "1");
  EXPECT_EQ(value(r.err, "combine.init"), "1");
  // Changes made in a child stay in that child, so the parent still holds the card and has to
  // remove it here to prepare the trade.
  datSetItemCount(1, kCard, 0);
  // The trade: the third row (the first offer set), then the gift, the list's first row, and yes;
  // then the gift again, which the two A left cannot pay: the buzzer, and nothing changes.
  datSetItemCount(1, kA, 5);
  datSetItemCount(1, kB, 2);
  r = antique("sleep 12\npress right\npress right\npress cross\nsleep 40\npress cross\nsleep 40\npress cross\nsleep 40\n", [&] {
    run_until([] { return fclShopRecord()->tradeNode != 0; }, 60);
    fprintf(stderr, "trade.state=%d\n", fclShopRecord()->state);
    report_node("trade", fclShopRecord()->tradeNode, 0x6A7110, reinterpret_cast<const void*>(fclShopTradeNodeInit));
    FUN_003ec030(0);  // the screen panel's end lets the list take input (the panels are stand-ins here)
    const auto counts = [](const char* key) {
      fprintf(stderr, "%s=%d %d %d\n", key, datGetItemCount(1, kA), datGetItemCount(1, kB), datGetItemCount(1, kGift));
    };
    // By frame 100 the script has confirmed the gift and the question has been answered with the
    // fixture's default choice, yes. Five less three of A and two less one of B give the expected
    // "2 1 1".
    run_until([] { return sClock >= 100; }, 200);
    counts("trade.counts");
    // Emptied between the two purchases, so the single buzzer counted below belongs to the second
    // attempt, which the two remaining A cannot pay.
    gLog.clear();
    run_until([] { return sClock >= 160; }, 200);
    counts("trade.refused");
    fprintf(stderr, "trade.buzzer=%d\n", static_cast<int>(std::count(gLog.begin(), gLog.end(), "cue 8")));
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(value(r.err, "trade.state"), "70") << r.err;
  EXPECT_EQ(value(r.err, "trade.node"), "1");
  EXPECT_EQ(value(r.err, "trade.fromDescriptor"), "1");
  EXPECT_EQ(value(r.err, "trade.init"), "1");
  EXPECT_EQ(value(r.err, "trade.counts"), "2 1 1") << r.err;
  EXPECT_EQ(value(r.err, "trade.refused"), "2 1 1");
  EXPECT_EQ(value(r.err, "trade.buzzer"), "1") << r.err;

  // The request counter's attendant: the compendium is her third row, the registration her fourth.
  const auto counter = [&](const char* script, auto&& after) {
    return child_with_stderr([&] {
      fprintf(stderr, "\n");
      bind_kinds();
      // Her six commands (the executable's row table), each always offered.
      constexpr GuestAddress kEntries = 0x1698000, kLabels = 0x1698400;
      *qz_guest_ptr<FclRowTopicTable>(0x6A53A0) = {kEntries, 6};
      // Six rows of 16 bytes, each pointing to its own 16-byte label. The script counts its
      // presses of down from the first row, so a row that was missing or not offered would lead it
      // to another screen.
      for (uint32_t i = 0; i < 6; ++i) {
        std::snprintf(qz_guest_ptr<char>(kLabels + 16 * i), 16, "row%u", i);
        *qz_guest_ptr<FclRowTopic>(kEntries + 16 * i) = {0, 0, kLabels + 16 * i, static_cast<int32_t>(100 + i)};
      }
      start_pad(script);
      open_at_menu(kFclShopElevatorGirl);
      after();
    });
  };
  r = counter("sleep 30\npress down\npress down\npress cross\nsleep 40\n", [&] {
    run_until([] { return fclShopRecord()->bookNode != 0; }, 80);
    fprintf(stderr, "book.state=%d\n", fclShopRecord()->state);
    report_node("book", fclShopRecord()->bookNode, 0x6A71A0, reinterpret_cast<const void*>(fclShopBookNodeInit));
  });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(value(r.err, "book.state"), "78") << r.err;
  EXPECT_EQ(value(r.err, "book.node"), "1");
  EXPECT_EQ(value(r.err, "book.fromDescriptor"), "1");
  EXPECT_EQ(value(r.err, "book.init"), "1");
  // The registration: the changed Semblan (its entry is level 40, the stock's 41) is the list's
  // one row; the script confirms it, confirms its preview, and the answer is yes.
  hold(0, kPlain, 41);
  r = counter("sleep 30\npress down\npress down\npress down\npress cross\nsleep 30\npress cross\nsleep 30\n"
              "press cross\nsleep 40\n",
              [&] {
                run_until([] { return fclShopRecord()->bookRegistNode != 0; }, 80);
                fprintf(stderr, "regist.state=%d\n", fclShopRecord()->state);
                report_node("regist", fclShopRecord()->bookRegistNode, 0x6A71D0,
                            reinterpret_cast<const void*>(fclShopBookRegistNodeInit));
                fprintf(stderr, "regist.before=%d\n", datGetSemblanByCompendium(kPlain)->level);
                // The condition is never met, so this runs the full 140 frames, enough for the
                // script's two further presses: the row and its preview. The level is printed
                // before and after to show that the entry changed through the player's input and
                // not through the setup.
                run_until([] { return false; }, 140);
                fprintf(stderr, "regist.after=%d\n", datGetSemblanByCompendium(kPlain)->level);
              });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(value(r.err, "regist.state"), "80") << r.err;
  EXPECT_EQ(value(r.err, "regist.node"), "1");
  EXPECT_EQ(value(r.err, "regist.fromDescriptor"), "1");
  EXPECT_EQ(value(r.err, "regist.init"), "1");
  EXPECT_EQ(value(r.err, "regist.before"), "40");
  EXPECT_EQ(value(r.err, "regist.after"), "41") << r.err;
}

}  // namespace
