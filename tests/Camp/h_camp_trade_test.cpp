// The trade panels as event scripts meet them: a script of the script harness runs START_EQUIPMENT_SWAP
// and WAIT_EQUIPMENT_SWAP, or TRANSFER_MEMBER_COLLECTED_ITEMS and WAIT_ITEM_TRANSFER, bound through
// their command-table slots; the kernel runs the panel task frame by frame with pad words planted
// in the pad records; the hero's bag, the members' equipment and the collected stores are then
// checked by value in the data store.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../Script/script_fixture.h"
#include "Camp/h_camp_item.h"
#include "Camp/camp_menu.h"
#include "Camp/h_camp_trade.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/h_pad.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Presentation/camp_resources.h"
#include "camp_panel_standins.h"
#include "fresh_process.h"
#include "sg_test_arena.h"

namespace {

using namespace camp_panel_test;

constexpr GuestAddress kWeapons = 0x1C00000, kArmour = 0x1C10000, kAccessories = 0x1C20000;
constexpr int16_t kSwap = 321, kSwapWait = 322, kTransfer = 324, kTransferWait = 325;

struct Record {
  std::vector<int32_t> rectFades;  // the veil's alpha per drawn view
  int32_t choice = 0;
};
Record& rec() {
  static Record r;
  return r;
}

KwlnTask* si_setup(KwlnTask*, int32_t) { return nullptr; }  // one runs already (planted)
KwlnTask* si_stock_over(KwlnTask*, GuestAddress) {
  log().push_back("stock over");
  return nullptr;
}
void si_stock_close() { log().push_back("stock over closes"); }
int32_t si_message(int32_t n) {
  log().push_back("message " + std::to_string(n));
  return 0;
}
int32_t si_queue(int32_t) { return 0; }
void si_default(int32_t) {}
int32_t si_open_state() { return 0; }  // every message is answered at once
int32_t si_choice() { return rec().choice; }
int32_t si_release() { return 0; }
void si_rect(float, uint32_t colour, float, float, float, float) {
  rec().rectFades.push_back(static_cast<int32_t>(colour & 0xFF));
}
void si_list(float, float, float, const CampEquipList*, int32_t) {}
void si_sprite(GuestAddress, int32_t, float, float, int32_t, float) {}
void si_tinted(GuestAddress, int32_t, float, float, int32_t, uint8_t, uint8_t, uint8_t, float) {}
void si_scaled(GuestAddress, int32_t, float, float, uint16_t, int32_t, uint8_t, uint8_t, uint8_t, float) {}
int32_t si_text(float, float, float, uint32_t, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t si_number(float, float, float, int32_t, int32_t, const char*, int32_t) { return 0; }
int32_t si_help(int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
const char* si_name(int32_t, int32_t) { return "piece"; }
float si_layer(uint32_t) { return 0.0f; }

const CampTradeServices kStandIns = {cue,          request,      loaded,     member,        drop,
                                     make_set,     set_loaded,   destroy_set, si_setup,     si_stock_over,
                                     si_stock_close, si_message,  si_queue,   si_default,    si_open_state,
                                     si_choice,    si_release,   si_rect,    si_list,       si_list,
                                     si_sprite,    si_tinted,    si_scaled,  si_text,       si_number,
                                     si_help,      si_name,      si_layer};

class TradeScriptTest : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    sgtest::open_engine_base(false);
    ScriptTest::SetUp();
    rec() = Record{};
    log().clear();
    h_campUseTradeServices(&kStandIns);
    for (auto [id, argc] : {std::pair{kSwap, 1}, {kSwapWait, 0}, {kTransfer, 1}, {kTransferWait, 0}})
      entry(id, 0x1F60000 + 0x10u * static_cast<uint32_t>(id), argc);
    qzpc_apply_patches();
    for (GuestAddress w : {kCampSwapTaskWord, kCampDiscardTaskWord}) qz_guest_write32(w, 0);
    // The data store: an empty bag and shared list, member 2 wearing four pieces, item tables.
    datAllocHeroEquipmentBag();
    for (int32_t i = 0; i < 300; ++i) *func_0016fdb0(1, i) = DatEquipEntry{};
    std::memset(datGameData().pendingEquip, 0, sizeof datGameData().pendingEquip);
    for (int32_t i = 0; i < 20; ++i) *func_0016fdb0(256 + 2, i) = DatEquipEntry{};
    for (int32_t s = 0; s < 4; ++s) datSetEquipmentIdx(1, s, 0xFFFF), datSetEquipmentIdx(2, s, s);
    std::memset(qz_g2h(kWeapons), 0, 0x30000);
    qz_guest_write32(kDatWeaponTableWord, kWeapons);
    qz_guest_write32(kDatArmorTableWord, kArmour);
    qz_guest_write32(kDatAccessoryTableWord, kAccessories);
    // The camp resources are loaded already: a set-up task in its done state.
    setupTask_ = plant_camp_resources(kCampSprSetupTaskName);
  }
  void TearDown() override {
    if (KwlnTask* t = task_at(kCampSwapTaskWord)) kwlnTaskDestroyWithHierarchy(t);
    if (KwlnTask* t = task_at(kCampDiscardTaskWord)) kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 2; ++i) kwlnTaskMain();
    end_camp_resources(setupTask_);
    for (GuestAddress w : {kDatWeaponTableWord, kDatArmorTableWord, kDatAccessoryTableWord}) qz_guest_write32(w, 0);
    h_campUseTradeServices(nullptr);
    sgtest::close_engine_base(false);
    ScriptTest::TearDown();
  }
  static KwlnTask* task_at(GuestAddress word) {
    const GuestAddress a = qz_guest_read32(word);
    return a && kwlnTaskExists(qz_guest_ptr<KwlnTask>(a)) ? qz_guest_ptr<KwlnTask>(a) : nullptr;
  }
  static void piece(int32_t owner, int32_t i, int32_t id, uint32_t type, int32_t stat) {
    DatEquipEntry& e = *func_0016fdb0(owner, i);
    e = DatEquipEntry{};
    e.itemId = static_cast<uint16_t>(id), e.type = type, e.rank = 1, e.effect = 3;
    e.attack = static_cast<uint16_t>(stat), e.accuracy = static_cast<uint16_t>(stat + 1);
    e.defense = static_cast<uint16_t>(stat + 2), e.evasion = static_cast<uint16_t>(stat + 3);
  }
  static void wearable_by_member_2(int32_t weapon) {
    qz_guest_ptr<DatWeaponRecord>(kWeapons + 40 * weapon)->equippable = 0x40;
  }
  template <class W>
  static W* panel(GuestAddress word) {
    KwlnTask* t = task_at(word);
    return t ? static_cast<W*>(kwlnTaskGetWorkData(t)) : nullptr;
  }
  // Frames until the panel's state is `state` (at most 60); false when it never was.
  template <class W>
  bool until(ScrProcessRecord* r, GuestAddress word, int32_t state) {
    for (int i = 0; i < 60; ++i) {
      if (W* w = panel<W>(word); w && w->state == state) return true;
      frame(r);
    }
    return false;
  }
  KwlnTask* setupTask_ = nullptr;
};

ScriptBuilder swap_script() {
  ScriptBuilder s;
  s.proc("swap").push_short(2).comm(kSwap).comm(kSwapWait).push_short(1).comm(script_test::kProbe).end();
  return s;
}
ScriptBuilder transfer_script(int16_t character) {
  ScriptBuilder s;
  s.proc("transfer").push_short(character).comm(kTransfer).comm(kTransferWait).push_short(1).comm(script_test::kProbe).end();
  return s;
}

TEST_F(TradeScriptTest, TheSlotsAreBoundToTheTradeCommands) {
  const auto fn = [](int id) { return qz_fn_g2h(qz_guest_ptr<ScrCommandEntry>(kScrCommandTable + 8 * id)->function); };
  EXPECT_EQ(fn(kSwap), reinterpret_cast<const void*>(&h_campTradeScrCmd_START_EQUIPMENT_SWAP));
  EXPECT_EQ(fn(kSwapWait), reinterpret_cast<const void*>(&h_campTradeScrCmd_WAIT_EQUIPMENT_SWAP));
  EXPECT_EQ(fn(kTransfer), reinterpret_cast<const void*>(&h_campScrCmd_TRANSFER_MEMBER_COLLECTED_ITEMS));
  EXPECT_EQ(fn(kTransferWait), reinterpret_cast<const void*>(&h_campScrCmd_WAIT_ITEM_TRANSFER));
}

TEST_F(TradeScriptTest, AScriptSwapsAMembersWeaponWithTheBagAndWaitsUntilThePanelHasFadedOut) {
  piece(2, 0, 12, 0x1, 10);         // member 2's weapon
  piece(2, 1, 1200, 0x10000, 20);   // armour, footwear, accessory
  piece(2, 2, 2200, 0x20000, 30);
  piece(2, 3, 3200, 0x40000, 40);
  piece(1, 7, 15, 0x1, 70);         // a weapon in the bag that member 2 may wear
  piece(1, 9, 16, 0x1, 80);         // one it may not
  wearable_by_member_2(12);
  wearable_by_member_2(15);
  ScrProcessRecord* r = start(swap_script());
  ASSERT_EQ(scrForceTraceCode(r), 1);  // the panel is open; the script waits
  ASSERT_NE(qz_guest_read32(kCampSwapTaskWord), 0u);
  EXPECT_EQ(log().front(), "request camp/camp_item.pak");
  ASSERT_TRUE(until<CampEquipmentSwapWork>(r, kCampSwapTaskWord, 3));
  // The fade-in: 230 on its first frame, 0 on its tenth.
  ASSERT_GE(rec().rectFades.size(), 10u);
  EXPECT_EQ(rec().rectFades[0], 255 - 230);
  EXPECT_EQ(rec().rectFades[9], 255);
  auto* w = panel<CampEquipmentSwapWork>(kCampSwapTaskWord);
  EXPECT_EQ(qz_guest_read32(kCampItemSetWordA), w->setA);
  const CampEquipList* member = qz_guest_ptr<CampEquipList>(w->memberList);
  EXPECT_EQ(member->count, 4);
  // Cross on the weapon row: the candidates are the worn weapon and bag entry 7.
  EXPECT_EQ(frame(r, kPadCross), 1);
  ASSERT_EQ(w->state, 4);
  const CampEquipList* candidates = qz_guest_ptr<CampEquipList>(w->candidateList);
  ASSERT_EQ(candidates->count, 2);
  EXPECT_EQ(candidates->rows[1].source, 7);
  // Cross on row 0 (the worn piece) changes nothing and returns to the slot choice.
  EXPECT_EQ(frame(r, kPadCross), 1);
  EXPECT_EQ(w->state, 3);
  EXPECT_EQ(datGetEquipmentId(2, 0), 12);
  // Again, down to bag entry 7, cross: the exchange.
  frame(r, kPadCross);
  frame(r, 0, kPadDown);
  EXPECT_EQ(candidates->cursorRow, 1);
  frame(r, kPadCross);
  EXPECT_EQ(w->state, 3);
  EXPECT_EQ(datGetEquipmentId(2, 0), 15);
  EXPECT_EQ(datGetEquipmentAttack(2, 0), 70);
  EXPECT_EQ(datGetEquipmentAccuracy(2, 0), 71);
  EXPECT_EQ(datGetEquipmentId(1, 7), 12);  // the former weapon at the same bag index
  EXPECT_EQ(datGetEquipmentAttack(1, 7), 10);
  EXPECT_EQ(datGetEquipmentId(1, 9), 16);  // the other bag entry untouched
  EXPECT_EQ(func_00177ca0(2, 0) & 1, 1);   // the slot marked as chosen by the player
  // Circle closes: ten fade-out frames, then the wait returns once and clears the word.
  rec().rectFades.clear();
  EXPECT_EQ(frame(r, kPadCircle), 1);
  int frames = 0;
  while (frame(r) != 2 && frames < 40) ++frames;
  ASSERT_EQ(script_test::probes().size(), 1u);
  EXPECT_EQ(qz_guest_read32(kCampSwapTaskWord), 0u);
  ASSERT_GE(rec().rectFades.size(), 11u);
  EXPECT_EQ(rec().rectFades[1], 255 - 26);   // the first fade-out frame
  EXPECT_EQ(rec().rectFades[10], 255 - 255);  // the last
  kwlnTaskMain();  // the ended task's destroy
  EXPECT_EQ(qz_guest_read32(kCampItemSetWordA), 0u);
  scrReleaseScript(r);
}

// The swap panel's archive that cannot be read ends the run in order with a line naming it, where
// its wait held the game for ever.
TEST_F(TradeScriptTest, ASwapPanelArchiveThatCannotBeReadEndsTheRunNamingIt) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        static CampTradeServices failing;
        failing = kStandIns;
        failing.request = failed_request;
        failing.is_loaded = never_loaded;
        h_campUseTradeServices(&failing);
        ScrProcessRecord* r = start(swap_script());
        for (int i = 0; i < 20; ++i) {
          scrForceTraceCode(r);
          kwlnTaskMain();
        }
        fprintf(stderr, "the swap panel went on waiting\n");
        _exit(1);
      },
      ::testing::ExitedWithCode(4), "qzpc: stopped: the game cannot go on without VOL:\\\\CAMP\\\\CAMP_ITEM\\.PAK");
}

TEST_F(TradeScriptTest, ATransferThatFitsMovesEverythingAtOnceAndKeepsCountsPast99Collected) {
  piece(-1, 0, 120, 0x1, 5);
  piece(-1, 4, 1300, 0x10000, 6);
  piece(1, 0, 13, 0x1, 7);
  datSetItemCount(1, 4001, 60), datSetItemCount(-1, 4001, 50);
  datSetItemCount(1, 4002, 40), datSetItemCount(-1, 4002, 50);
  ScrProcessRecord* r = start(transfer_script(1));
  EXPECT_EQ(scrForceTraceCode(r), 2);  // no panel: the wait returns on its first call
  EXPECT_EQ(script_test::probes().size(), 1u);
  EXPECT_EQ(qz_guest_read32(kCampDiscardTaskWord), 0u);
  EXPECT_EQ(datGetEquipmentId(1, 1), 120);
  EXPECT_EQ(datGetEquipmentAttack(1, 1), 5);
  EXPECT_EQ(datGetEquipmentId(1, 2), 1300);
  EXPECT_EQ(datGetEquipmentId(-1, 0), 0);
  EXPECT_EQ(datGetEquipmentId(-1, 4), 0);
  EXPECT_EQ(datGetItemCount(1, 4001), 99);
  EXPECT_EQ(datGetItemCount(-1, 4001), 11);  // what does not fit stays collected
  EXPECT_EQ(datGetItemCount(1, 4002), 90);
  EXPECT_EQ(datGetItemCount(-1, 4002), 0);
  scrReleaseScript(r);
}

TEST_F(TradeScriptTest, AMembersCollectedPairsGoToTheHeroUpTo99AndTheRestStaysInThePair) {
  datSetEquipPairId(2, 0, 4003), datSetEquipPairValue(2, 0, 30);
  datSetEquipPairId(2, 1, 4004), datSetEquipPairValue(2, 1, 70);
  datSetItemCount(1, 4003, 10), datSetItemCount(1, 4004, 50);
  ScrProcessRecord* r = start(transfer_script(2));
  EXPECT_EQ(scrForceTraceCode(r), 2);
  EXPECT_EQ(datGetItemCount(1, 4003), 40);
  EXPECT_EQ(func_00170a40(2, 0), 0);
  EXPECT_EQ(datGetEquipPairValue(2, 0), 0);
  EXPECT_EQ(datGetItemCount(1, 4004), 99);
  EXPECT_EQ(func_00170a40(2, 1), 4004);
  EXPECT_EQ(datGetEquipPairValue(2, 1), 21);
  scrReleaseScript(r);
}

// A full bag: every discard and the final move go through the data store, and nothing but the
// piece the player discards is lost.
TEST_F(TradeScriptTest, WithAFullBagTheDiscardPanelLosesNothingButTheDiscardedPiece) {
  for (int32_t i = 0; i < 300; ++i) piece(1, i, 1 + i % 900, 0x1, i % 50);
  datSetEquipmentIdx(1, 0, 5);         // the hero wears bag entry 5
  piece(-1, 0, 1500, 0x10000, 9);      // already in the shared collected list
  piece(258, 0, 1600, 0x10000, 11);    // member 2's collected pieces
  piece(258, 3, 1700, 0x10000, 12);
  ScrProcessRecord* r = start(transfer_script(2));
  EXPECT_EQ(scrForceTraceCode(r), 1);  // the panel is open
  ASSERT_NE(qz_guest_read32(kCampDiscardTaskWord), 0u);
  EXPECT_EQ(log().front(), "request camp/camp_drop.pak");
  // The member's pieces are in the shared list; the one already there is kept.
  EXPECT_EQ(datGetEquipmentId(-1, 0), 1500);
  EXPECT_EQ(datGetEquipmentId(-1, 1), 1600);
  EXPECT_EQ(datGetEquipmentId(-1, 3), 1700);
  EXPECT_EQ(datGetEquipmentId(258, 0), 0);
  ASSERT_TRUE(until<CampItemDiscardWork>(r, kCampDiscardTaskWord, 3));
  auto* w = panel<CampItemDiscardWork>(kCampDiscardTaskWord);
  CampEquipList* l = qz_guest_ptr<CampEquipList>(w->list);
  EXPECT_EQ(l->count, 303);
  // Row 0 (a collected piece) discarded after the confirmation: 302 rows, choose again.
  frame(r, kPadCross);
  EXPECT_EQ(log().back(), "message 5");
  frame(r);
  EXPECT_EQ(w->state, 3);
  EXPECT_EQ(l->count, 302);
  EXPECT_EQ(datGetEquipmentId(-1, 0), 0);
  // A second answer that is not the first choice changes nothing.
  rec().choice = 1;
  frame(r, kPadCross);
  frame(r);
  EXPECT_EQ(l->count, 302);
  rec().choice = 0;
  // The worn bag entry is refused with message 6.
  int32_t worn = -1;
  for (int32_t i = 0; i < l->count; ++i)
    if (l->rows[i].source == 5) worn = i;
  ASSERT_GE(worn, 0);
  l->topRow = worn, l->cursorRow = 0;
  frame(r, kPadCross);
  EXPECT_EQ(log().back(), "message 6");
  frame(r);
  EXPECT_EQ(w->state, 3);
  EXPECT_EQ(datGetEquipmentId(1, 5), 6);
  // Two unworn bag pieces discarded: 300 rows, and the two collected pieces go into the bag.
  for (int k = 0; k < 2; ++k) {
    l->topRow = 10, l->cursorRow = 0;
    const int32_t source = l->rows[10].source;
    frame(r, kPadCross);
    frame(r);
    // The first leaves its entry empty; the second's entry takes a collected piece at once.
    if (k == 0) {
      EXPECT_EQ(datGetEquipmentId(1, source), 0);
    }
  }
  EXPECT_EQ(w->state, 6);
  EXPECT_EQ(log().back(), "stock over closes");
  EXPECT_EQ(datCountEquipments(1), 300);
  EXPECT_EQ(datGetEquipmentId(-1, 1), 0);
  EXPECT_EQ(datGetEquipmentId(-1, 3), 0);
  int found = 0;
  for (int32_t i = 0; i < 300; ++i) found += datGetEquipmentId(1, i) == 1600 || datGetEquipmentId(1, i) == 1700;
  EXPECT_EQ(found, 2);
  int frames = 0;
  while (frame(r) != 2 && frames < 30) ++frames;
  EXPECT_EQ(frames, 10);  // ten fade-out frames, then the end and the wait's return in one
  EXPECT_EQ(qz_guest_read32(kCampDiscardTaskWord), 0u);
  scrReleaseScript(r);
}

TEST_F(TradeScriptTest, ADiscardOfARowWhoseEntryNoLongerHoldsItsPieceEmptiesNothing) {
  for (int32_t i = 0; i < 300; ++i) piece(1, i, 1 + i % 900, 0x1, 1);
  piece(-1, 0, 1500, 0x10000, 9);
  ScrProcessRecord* r = start(transfer_script(1));
  EXPECT_EQ(scrForceTraceCode(r), 1);
  ASSERT_TRUE(until<CampItemDiscardWork>(r, kCampDiscardTaskWord, 3));
  piece(-1, 0, 1555, 0x10000, 9);  // the entry changed under the list
  frame(r, kPadCross);
  frame(r);
  EXPECT_EQ(datGetEquipmentId(-1, 0), 1555);
  EXPECT_EQ(panel<CampItemDiscardWork>(kCampDiscardTaskWord)->state, 3);
  scrReleaseScript(r);
}

TEST_F(TradeScriptTest, ACharacterOrMemberOutsideThePartyOpensNothingAndTheWaitsReturnAtOnce) {
  piece(-1, 0, 120, 0x1, 5);
  for (int16_t bad : {0, 11, -1, 300}) {
    script_test::probes().clear();
    ScrProcessRecord* r = start(transfer_script(bad));
    EXPECT_EQ(scrForceTraceCode(r), 2) << bad;
    EXPECT_EQ(script_test::probes().size(), 1u);
    scrReleaseScript(r);
    if (bad == 11) continue;
    ScriptBuilder s;
    s.proc("swap").push_short(bad).comm(kSwap).comm(kSwapWait).push_short(1).comm(script_test::kProbe).end();
    r = start(s);
    EXPECT_EQ(scrForceTraceCode(r), 2) << bad;
    EXPECT_EQ(qz_guest_read32(kCampSwapTaskWord), 0u);
    scrReleaseScript(r);
  }
  EXPECT_EQ(datGetEquipmentId(-1, 0), 120);  // nothing moved
  EXPECT_EQ(datGetEquipmentId(1, 0), 0);
}

TEST_F(TradeScriptTest, AMemberTransferIntoAFullSharedListKeepsWhatFindsNoRoomWithTheMember) {
  for (int32_t i = 0; i < 300; ++i) piece(1, i, 1 + i % 900, 0x1, 1);
  for (int32_t i = 0; i < 20; ++i) piece(-1, i, 1000 + i, 0x10000, 2);
  piece(258, 2, 1900, 0x10000, 3);
  h_campTransferCollectedItems(2);
  EXPECT_EQ(datGetEquipmentId(258, 2), 1900);  // stays with the member
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(datGetEquipmentId(-1, i), 1000 + i);
}

}  // namespace
