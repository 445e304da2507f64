// The arms-combine node: the smith plans a weapon from a material (a skill card or a piece of
// equipment) and a Semblan of the hero's stock, and takes the order for a later hand-over.
#include <cstring>

#include "Calendar/calendar.h"
#include "Event/Fcl/fcl_shop.h"
#include "Event/Fcl/fcl_shop_antique.h"
#include "Event/Fcl/fcl_shop_catalogue.h"
#include "Event/Fcl/fcl_shop_list.h"
#include "Event/Fcl/fcl_shop_menu_panel.h"
#include "Event/Fcl/fcl_shop_trade.h"
#include "Event/Fcl/fcl_shop_trade_kit.h"
#include "Event/Fcl/ps_status.h"
#include "Kernel/process.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/dat.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace {

const FclShopTradeCalls& t() { return fclShopTradeCalls(); }
// The table is fetched anew on each use, so one put in place with fclShopUseCalls takes effect
// from the next call.
const FclShopCalls& s() { return fclShopCalls(); }

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
constexpr int32_t kCueDecide = 1, kCueBack = 2, kCueStatusOpen = 3, kCueStatusClose = 4, kCueBuzzer = 8;
// Messages 17 and 18 are two forms of the same question; state 13 picks 17 when the planned
// weapon's skill flag is still new.
constexpr int32_t kMesConfirmNewSkill = 17, kMesConfirm = 18, kMesDays = 19, kMesHeldWeapon = 26, kMesEquipped = 27;
constexpr int32_t kValueKindItem = 17;
constexpr int32_t kPanelMenu = 4, kPanelList = 5, kPanelSemblans = 9, kPanelStatus = 10, kPanelPlan = 11;
constexpr int32_t kShow = 0, kHide = 1;
constexpr uint16_t kPadTriangle = 0x0010, kPadCircle = 0x0020, kPadCross = 0x0040;
// Row flags, set for the Semblan list by fclShopRefreshCombineSemblanRow: the first makes a row
// impossible to choose, the second leads to a refusal at the plan panel.
constexpr uint32_t kRowNoWeapon = 0x10, kRowHeroOwn = 0x40;
// Items of kind 4 are held as a count; still_held looks the other kinds up by their equipment
// slot.
constexpr int32_t kHero = 1, kKindCounted = 4;
// The ids here decide which cards are listed and in what order, while is_card decides which ids
// serve as their own key. A card added to one must be added to the other.
constexpr int16_t kCards[] = {4018, 4069, 4070, 4071, 4072, 4073, 4074, 4075};

using fcl_trade::ask;
using fcl_trade::message_closed;
using fcl_trade::shop_of;
using fcl_trade::sound;
using fcl_trade::step_done;
FclShopArmsCombineWork* work_of(void* node) {
  const GuestAddress w = fcl_trade::work_of(node);
  return w ? qz_guest_ptr<FclShopArmsCombineWork>(w) : nullptr;
}

// T has to be named at the call, because it cannot be deduced from a lambda; the lambdas capture
// nothing and so convert to the plain function pointer.
template <class T>
const T* first_row(GuestAddress pair, bool (*match)(const T&, int32_t), int32_t value) {
  // The pair holds the address of the first row and, 4 bytes on, the row count. A null first
  // address counts as an empty table, and among rows with the same key the earliest wins.
  const GuestAddress first = qz_guest_read32(pair);
  const uint32_t count = first ? qz_guest_read32(pair + 4) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const T* r = qz_guest_ptr<const T>(first + static_cast<uint32_t>(sizeof(T)) * i);
    if (match(*r, value)) return r;
  }
  return nullptr;
}
int32_t special_item(const DatSemblan* s) {
  const auto* r = first_row<FclShopSpecialResult>(
      kFclSpecialResultTableWord, [](const FclShopSpecialResult& r, int32_t id) { return r.semblan == id; }, s->id);
  // 0 stands for "no weapon of its own", which callers test as false.
  return r ? r->item : 0;
}
bool is_card(int32_t id) { return id == 4018 || (id >= 4069 && id <= 4075); }
// A card is its own key, so 4070 gives 4070 without a table lookup; equipment gets its key from
// the source table, or 0 when it has no row there.
int32_t key_of(int32_t source) {
  if (is_card(source)) return source;
  const auto* r = first_row<FclShopSourceKey>(
      kFclSourceKeyTableWord, [](const FclShopSourceKey& r, int32_t id) { return r.source == id; }, source);
  return r ? r->key : 0;
}

// The Semblan row payload: the row, and the Semblan's address, the weapon's class and id behind
// the source item's first fields.
GuestAddress semblan_of(const FclShopListRow* r) {
  uint32_t v;
  std::memcpy(&v, r->item.stats, 4);
  return v;
}
// Overwrites the first six stats entries of the row's item with three 32-bit values, two entries
// each: address at 0, class at 2, weapon id at 4. semblan_of and weapon_of read the same places,
// so the offsets must change together. These rows therefore no longer carry the material's own
// stats.
void set_plan(FclShopListRow* r, GuestAddress semblan, uint32_t userClass, uint32_t weapon) {
  std::memcpy(&r->item.stats[0], &semblan, 4);
  std::memcpy(&r->item.stats[2], &userClass, 4);
  std::memcpy(&r->item.stats[4], &weapon, 4);
}
uint32_t weapon_of(const FclShopListRow* r) {
  uint32_t v;
  std::memcpy(&v, &r->item.stats[4], 4);
  return v;
}

// Takes the user mask from byte 4 of the item's record and lets FUN_003f1a10 turn it into a class;
// an item without a record goes through with mask 0.
uint32_t user_class_of(int32_t item) {
  int32_t kind = -1;
  const uint8_t* rec = static_cast<const uint8_t*>(datGetItemRecord(item, &kind));
  uint32_t mask = 0;
  if (rec) std::memcpy(&mask, rec + 4, 4);
  return FUN_003f1a10(mask);
}

// The link-points field of an item record by its kind.
int32_t record_points(int32_t item) {
  int32_t kind = -1;
  const uint8_t* rec = static_cast<const uint8_t*>(datGetItemRecord(item, &kind));
  // Byte offset of the field for kinds 0 to 4: a kind 0 record is read at 36, a kind 4 record at
  // 24. The range test below keeps an unknown kind from indexing past the table.
  static constexpr int32_t kOffset[] = {36, 28, 28, 32, 24};
  if (!rec || kind < 0 || kind > 4) return 0;
  int32_t v;
  std::memcpy(&v, rec + kOffset[kind], 4);
  return v;
}

// Gives null for a missing list as well as for a list with no cursor node, so callers need just
// one test.
FclShopListRow* cursor_row(GuestAddress list) {
  const GuestAddress n = list ? qz_guest_read32(list + kNmListCursor) : 0;
  return n ? fclShopListRowOf(n) : nullptr;
}
const DatSemblan* cursor_semblan(GuestAddress list) {
  const FclShopListRow* r = cursor_row(list);
  const GuestAddress a = r ? semblan_of(r) : 0;
  return a ? qz_guest_ptr<const DatSemblan>(a) : nullptr;
}

bool pressed(uint16_t button) { return (fcl_trade::pressed() & button) != 0; }

KwlnTask* status_of(const FclShopContext* shop) {
  return shop && shop->statusTask ? qz_guest_ptr<KwlnTask>(shop->statusTask) : nullptr;
}

// Whether the order's material and Semblan are still the hero's.
bool still_held(const FclShopItem& source, const DatSemblan* semblan) {
  // The row keeps an address into the hero's stock, not a copy, so the in-use bit must be tested
  // again before the Semblan is relied on.
  if (!semblan || !(semblan->flags & 1)) return false;
  int32_t kind = -1;
  datGetItemRecord(source.id, &kind);
  if (kind == kKindCounted) return datGetItemCount(kHero, source.id) > 0;
  // The slot must still hold the very id that was listed; another piece of equipment put there
  // since then does not count.
  return datGetEquipmentId(kHero, source.slot) == source.id;
}

// Runs one step of the order dialogue. An accepted order passes through states 1, 2, 5, 6, 11, 12,
// 13, 14, 15, 16, 17 and 0, with side trips to 7 and 8 for the status view and to 3-4 or 9-10 for
// a refusal message. States 1, 5, 7 and 11 do their set-up once and fall through to the state that
// polls for input.
void run_state(FclShopArmsCombineWork* w, FclShopContext* shop) {
  // Both choices are read from the list cursors on every step, not remembered, so either is null
  // while its list does not exist.
  FclShopListRow* src = cursor_row(w->sources);
  const DatSemblan* semblan = cursor_semblan(w->semblans);
  switch (w->state) {
    case 0: w->flags |= kFclShopNodeResultReady; break;
    case 1:
      nmCmdListUnlockInput(w->sources);
      w->state = 2;
      [[fallthrough]];
    case 2:
      if (const GuestAddress node = static_cast<GuestAddress>(nmCmdListGetConfirmed(w->sources))) {
        sound(kCueDecide);
        w->confirmed = node;
        nmCmdListLockInput(w->sources);
        // The material list is closed but not destroyed: its cursor still supplies the material
        // for the later states, up to its removal in state 17.
        nmCmdListRequestClose(w->sources);
        s().request_cue(shop, 11);
        w->state = 5;
      } else if (nmCmdListIsCancelled(w->sources)) {
        sound(kCueBack);
        FUN_003c6f50(w->sources);
        w->flags |= kFclShopNodeResultReady;
        w->state = 0;
      }
      break;
    case 3:
      // The message is requested here and first tested for closing in the next update, as with
      // states 9, 13 and 15.
      s().mes_request(kMesHeldWeapon);
      w->state = 4;
      break;
    case 9:
      s().mes_request(kMesEquipped);
      w->state = 10;
      break;
    case 4:
    case 10:
      // Both refusals lead back to the plan panel, where the player can back out and choose
      // something else.
      if (message_closed()) w->state = 11;
      break;
    case 5:
      s().play_panel(shop, kPanelList, kHide);
      s().play_panel(shop, kPanelSemblans, kShow);
      // Returning from the status view or the plan panel finds the list still present and reuses
      // it. After a cancel the node update has destroyed it once it finished, so a new one is
      // built for the material then under the cursor.
      if (!w->semblans && src) w->semblans = fclShopCreateFusionSemblanList(0, &src->item);
      if (w->semblans) nmCmdListUnlockInput(w->semblans);
      w->state = 6;
      [[fallthrough]];
    case 6: {
      if (!w->semblans) break;
      if (const GuestAddress node = static_cast<GuestAddress>(nmCmdListGetConfirmed(w->semblans))) {
        w->confirmed = node;
        const FclShopListRow* row = fclShopListRowOf(node);
        // A Semblan that yields no weapon stays in the list, but confirming it does nothing.
        if (row->flags & kRowNoWeapon) break;
        // Mend: an order the tables cannot complete (no level row for the Semblan, a material no
        // longer held) is refused with the buzzer and the list stays open; nothing is taken.
        if (!src || !still_held(src->item, semblan) || !fclShopMakeCombineResult(&w->order, &src->item, semblan)) {
          sound(kCueBuzzer);
          // still_held can fail before fclShopMakeCombineResult has cleared the order, and a plan
          // the player backed out of earlier would then still be in it.
          w->order = {};
          break;
        }
        sound(kCueDecide);
        nmCmdListLockInput(w->semblans);
        nmCmdListRequestClose(w->semblans);
        // The order must be complete by now: planned is the item form of it, and state 13 takes
        // the message values from there.
        fclShopMakeItemFromSource(&w->order, &w->planned);
        s().request_cue(shop, 12);
        w->state = 11;
      } else if (nmCmdListIsCancelled(w->semblans)) {
        sound(kCueBack);
        // Cancelling calls FUN_003c6f50 on the list, whereas confirming or opening the status view
        // just requests a close and keeps the list for the way back.
        FUN_003c6f50(w->semblans);
        nmCmdListRequestOpen(w->sources);
        s().request_cue(shop, 14);
        s().play_panel(shop, kPanelList, kShow);
        s().play_panel(shop, kPanelSemblans, kHide);
        w->state = 1;
      } else if (pressed(kPadTriangle)) {
        sound(kCueStatusOpen);
        nmCmdListRequestClose(w->semblans);
        s().request_cue(shop, 17);
        if (KwlnTask* preview = status_of(shop)) {
          psStatusSetStateON(preview, 8);
          // The preview shows the Semblan under the cursor, which need not have been confirmed.
          psStatusSetPreview(preview, semblan, nullptr);
        }
        w->state = 7;
      }
      break;
    }
    case 7:
      s().play_panel(shop, kPanelSemblans, kHide);
      s().play_panel(shop, kPanelStatus, kShow);
      w->state = 8;
      [[fallthrough]];
    case 8:
      if (pressed(kPadCircle)) {
        s().play_panel(shop, kPanelSemblans, kShow);
        s().play_panel(shop, kPanelStatus, kHide);
        sound(kCueStatusClose);
        nmCmdListRequestOpen(w->semblans);
        s().request_cue(shop, 18);
        if (KwlnTask* preview = status_of(shop)) psStatusSetStateON(preview, 16);
        w->state = 5;
      }
      break;
    case 11:
      // Holds the plan panel back until the background cue has ended; the panels are switched
      // once, then state 12 waits for a button.
      if (s().cue_running()) break;
      s().play_panel(shop, kPanelSemblans, kHide);
      s().play_panel(shop, kPanelPlan, kShow);
      w->state = 12;
      [[fallthrough]];
    case 12: {
      if (pressed(kPadCross)) {
        sound(kCueDecide);
        const FclShopListRow* row = w->semblans ? cursor_row(w->semblans) : nullptr;
        // The weapon the hero has equipped is refused as material, then the equipped Semblan is
        // refused. The material is tested first, so when both apply just its message appears.
        if (src && (src->flags & kRowHeroOwn) && src->item.slot == datGetEquipmentIdx(kHero, 0)) w->state = 3;
        else if (row && (row->flags & kRowHeroOwn)) w->state = 9;
        else w->state = 13;
      } else if (pressed(kPadCircle)) {
        sound(kCueBack);
        if (w->semblans) nmCmdListRequestOpen(w->semblans);
        s().request_cue(shop, 15);
        s().play_panel(shop, kPanelSemblans, kShow);
        s().play_panel(shop, kPanelPlan, kHide);
        w->state = 5;
      }
      break;
    }
    case 13:
      s().mes_set_value(0, kValueKindItem, w->planned.rank);
      s().mes_set_value(1, kValueKindItem, w->planned.id);
      ask(s().skill_flag_new(w->planned.id) ? kMesConfirmNewSkill : kMesConfirm);
      w->state = 14;
      break;
    case 14:
      if (!message_closed()) break;
      // Choice 0 accepts the order; any other answer returns to the plan panel with the order
      // unchanged.
      w->state = s().mes_choice() == 0 ? 15 : 11;
      break;
    case 15:
      // Two days for a special weapon and one for the rest, matching the day that
      // fclShopMakeCombineResult writes into the order. Change both together.
      fcl_trade::set_total(w->order.flags & kFclDeliverySpecial ? 2 : 1);
      s().mes_request(kMesDays);
      w->state = 16;
      break;
    case 16:
      if (!message_closed()) break;
      // Mend: the material or the Semblan gone by now stores no order and takes nothing.
      if (!src || !still_held(src->item, semblan)) {
        sound(kCueBuzzer);
        w->state = 11;
        break;
      }
      w->flags |= kFclShopNodeMadeSomething;
      // The order is stored first; the Semblan and the material are taken in state 17, on the next
      // update.
      datSetShopDelivery(reinterpret_cast<const uint8_t*>(&w->order));
      s().request_cue(shop, 16);
      s().play_panel(shop, kPanelMenu, kShow);
      s().play_panel(shop, kPanelPlan, kHide);
      w->state = 17;
      break;
    case 17:
      // Both pointers come from the list cursors, so the lists must still exist here; FUN_003c6f50
      // is called on the material list after the removals for that reason.
      if (semblan) datSemblanRemoveHeroSemblanById(semblan->id);
      if (src) t().removeItem(&src->item, 1);
      FUN_003c6f50(w->sources);
      w->state = 0;
      break;
    default: break;
  }
}

}  // namespace

// A Semblan with a weapon of its own decides the result whatever the material is; the key rules
// are tried afterwards. Without any match `out` holds 0, but a null Semblan leaves it untouched.
int32_t fclShopCanCombine(int32_t source, const DatSemblan* semblan, int32_t* out) {
  if (!semblan) {
    Q_Assert(kMiscSource, 6824);
    return 0;  // Mend: nothing can be made of no Semblan.
  }
  const int32_t special = special_item(semblan);
  if (out) *out = special;
  if (special) return 2;
  const FclShopKeyRule* rule = fclShopFindKeyRule(key_of(source), semblan);
  if (!rule) return 0;
  if (out) *out = rule->weapon;
  return 1;
}

// Fills the order from the tables and returns 1, or returns 0 with the order cleared. A special
// weapon is created by datCreateEquipmentRolled; any other takes its id from the key rule, attack
// and accuracy from the level row and its effect from the level band.
int32_t fclShopMakeCombineResult(FclShopDelivery* order, const FclShopItem* source, const DatSemblan* semblan) {
  if (!source) Q_Assert(kMiscSource, 7005);
  if (!semblan) Q_Assert(kMiscSource, 7006);
  if (!order) return 0;
  *order = {};
  if (!source || !semblan) return 0;  // Mend: nothing is made of a missing material or Semblan.
  const int32_t level = semblan->level;
  if (const int32_t special = special_item(semblan)) {
    order->flags |= kFclDeliverySpecial;
    datCreateEquipmentRolled(special, &order->weapon);
  } else {
    const FclShopKeyRule* rule = fclShopFindKeyRule(key_of(source->id), semblan);
    if (!rule) return 0;
    order->weapon.itemId = rule->weapon;
    const DatWeaponRecord* rec = datGetWeaponRecord(rule->weapon);
    order->weapon.type = rec ? rec->kind : 0;
    // The level lookup is given the words that start 8 bytes into the rule.
    const FclShopLevelRow* row = FUN_00401c90(&qz_guest_ptr<const uint32_t>(qz_h2g(rule) + 8)[0], semblan);
    const FclShopLevelBand* band = FUN_00401cf0(semblan);
    const int32_t arcana = datSemblanGetArcana(semblan->id);
    // Mend: a Semblan level no level row or band covers cannot be completed (left open).
    if (!row || !band || arcana < 1 || arcana > 22) {
      *order = {};
      return 0;
    }
    order->weapon.attack = static_cast<uint16_t>(row->value[0]);
    order->weapon.accuracy = static_cast<uint16_t>(row->value[1]);
    // The band holds one effect every 2 bytes, indexed by arcana: arcana 5 reads byte 10 and
    // arcana 22 reads byte 44. The range test above keeps the offset within 2 to 44.
    order->weapon.effect = reinterpret_cast<const uint8_t*>(band)[2 * arcana];
    // For arcana 1 the Semblan's own row replaces all three values, yet the level row and band
    // must still have been found to get this far.
    if (arcana == 1) {
      const FclShopSemblanRow* unique = FUN_00401d90(semblan);
      if (!unique) {
        Q_Assert(kMiscSource, 6993);
        *order = {};
        return 0;
      }
      order->weapon.attack = unique->data[0];
      order->weapon.accuracy = unique->data[1];
      order->weapon.effect = unique->data[2];
    }
  }
  // With 10 days gone since April 5, an ordinary order is ready on day 11 and a special one on day
  // 12.
  const int32_t day = datGetDaysSinceApr5() + 1 + ((order->flags & kFclDeliverySpecial) ? 1 : 0);
  order->month = static_cast<uint8_t>(clndGetMonthFromDaysSinceApr5(day));
  order->day = static_cast<uint8_t>(clndGetDayOfMonthFromDaysSinceApr5(day));
  // Set after the last failure return, so an order that could not be completed does not carry the
  // valid flag.
  order->flags |= kFclDeliveryValid;
  const int32_t weapon = order->weapon.itemId;
  // A weapon whose skill flag is new earns the points in its record; otherwise the Semblan's level
  // decides by integer division, so level 4 gives 1 and level 23 gives 5.
  order->points = fclShopIsSkillFlagNew(weapon) ? record_points(weapon) : static_cast<uint8_t>(level / 5 + 1);
  return 1;
}

// Writes just the fields an order knows; others, such as the slot, keep what the item held before.
// The result is the accuracy, or 0 when either pointer is null.
int32_t fclShopMakeItemFromSource(const FclShopDelivery* order, FclShopItem* item) {
  if (!order || !item) return 0;
  item->id = order->weapon.itemId;
  item->owned = 1;
  item->effect = order->weapon.effect;
  item->rank = order->weapon.rank;
  item->userClass = FUN_003f1a10(order->weapon.type);
  item->price = 1;
  item->stats[kFclItemAttack] = static_cast<int16_t>(order->weapon.attack);
  item->stats[kFclItemAccuracy] = static_cast<int16_t>(order->weapon.accuracy);
  return order->weapon.accuracy;
}

// Builds the material list with the cards first, in kCards order, and the hero's equipment after
// them.
GuestAddress fclShopCreateCombineSourceList(int32_t type) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 7, 26);
  if (!list) return 0;
  FclShopListWork* w = fclShopListWorkOf(list);
  w->type = static_cast<int16_t>(type);
  w->mode = kFclListCombine;
  for (int16_t id : kCards) {
    const int32_t count = datGetItemCount(kHero, id);
    if (count == 0) continue;
    // Row numbers start at 1, so the next one is the current count plus one.
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    *r = {};
    r->item.id = static_cast<uint16_t>(id);
    const DatUsableRecord* card = datGetSkillCardRecord(id);
    uint32_t mask = 0;
    int32_t price = 0;
    // A card without a record is still listed, with mask and price 0.
    if (card) {
      std::memcpy(&mask, card, 4);
      std::memcpy(&price, reinterpret_cast<const uint8_t*>(card) + 12, 4);
    }
    r->item.userClass = FUN_003f1a10(mask);
    r->item.owned = static_cast<int16_t>(count);
    r->item.price = price;
  }
  fclShopAddOwnedEquipRows(list, 0xFF00);
  nmCmdListRequestOpen(list);
  fcl_trade::set_look(list, fclShopBuyListCallbacks(kFclShopAntique), 57, 72, 11, 6);
  return list;
}

// The source item is copied into each row, so the pointer is not needed once this returns.
GuestAddress fclShopCreateFusionSemblanList(int32_t word, const FclShopItem* source) {
  const GuestAddress list = nmCmdListCreate(0, sizeof(FclShopListWork), 6, 30);
  if (!list) return 0;
  FclShopListWork* w = fclShopListWorkOf(list);
  w->type = static_cast<int16_t>(word);
  w->mode = kFclListSemblan;
  fclShopAddCombineSemblanRows(list, source);
  nmCmdListRequestOpen(list);
  fcl_trade::set_look(list, fclShopBuyListCallbacks(kFclShopAntique), 25, 121, 11, 6);
  return list;
}

// Adds one row for each occupied stock slot, including Semblans that yield nothing with this
// material; those get weapon 0 and are flagged by the refresh.
int32_t fclShopAddCombineSemblanRows(GuestAddress list, const FclShopItem* source) {
  if (!list || !source) return 0;
  const int32_t capacity = datSemblanGetHeroStockCapacity();
  for (int32_t slot = 0; slot < capacity; ++slot) {
    DatSemblan* semblan = datSemblanGetHeroSemblan(slot);
    if (!semblan || !(semblan->flags & 1)) continue;
    const int32_t number = *qz_guest_ptr<uint16_t>(list + kNmListCount) + 1;
    const GuestAddress node = nmCmdListAddItem(list, number, sizeof(FclShopListRow), 0);
    if (!node) continue;
    FclShopListRow* r = fclShopListRowOf(node);
    *r = {};
    // The copy has to come before set_plan, which overwrites part of it, and the refresh has to
    // come last because it reads the plan.
    r->item = *source;
    int32_t weapon = 0;
    if (fclShopCanCombine(source->id, semblan, &weapon) != 0)
      set_plan(r, qz_h2g(semblan), user_class_of(weapon), static_cast<uint32_t>(weapon));
    else set_plan(r, qz_h2g(semblan), 0, 0);
    fclShopRefreshCombineSemblanRow(0, node);
  }
  return 0;
}

// Sets flags but does not clear them, so it counts on the row having been zeroed when it was made.
int32_t fclShopRefreshCombineSemblanRow(GuestAddress, GuestAddress node) {
  if (!node) return 0;
  FclShopListRow* r = fclShopListRowOf(node);
  if (weapon_of(r) == 0) r->flags |= kRowNoWeapon;
  const GuestAddress a = semblan_of(r);
  if (a && qz_guest_ptr<const DatSemblan>(a)->id == datSemblanGetEquippedHeroSemblanId()) r->flags |= kRowHeroOwn;
  return 0;
}

// Leaves the node held: until that flag is cleared, update and draw return at once and the list
// waits in state 1.
int32_t fclShopArmsCombineNodeInit(void* sequence, void* node) {
  FclShopArmsCombineWork* w = work_of(node);
  const FclShopContext* shop = shop_of(sequence);
  if (!w || !shop) return 0;
  w->sources = fclShopCreateCombineSourceList(shop->type);
  w->semblans = 0;
  w->state = 1;
  w->flags |= kFclShopNodeHeld;
  return 0;
}

int32_t fclShopArmsCombineNodeDestroy(void*, void* node) {
  FclShopArmsCombineWork* w = work_of(node);
  if (!w) return 0;
  if (w->sources) nmCmdListDestroy(w->sources);
  if (w->semblans) nmCmdListDestroy(w->semblans);
  // With the addresses zeroed, a second call finds nothing to destroy.
  w->sources = w->semblans = 0;
  return 0;
}

// Steps the lists before the dialogue, so run_state sees what was confirmed or cancelled in this
// same update. The node lives as long as its material list: when that finishes, the node ends too.
void* fclShopArmsCombineNodeUpdate(void* sequence, void* node) {
  FclShopArmsCombineWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return nullptr;
  // Mend: a node whose source list could not be made ends at once.
  if (!w->sources || fclShopStepList(w->sources)) return step_done();
  if (w->semblans && fclShopStepList(w->semblans)) {
    nmCmdListDestroy(w->semblans);
    // Must be zeroed before run_state, which would otherwise read the cursor of a destroyed list;
    // it also tells state 5 to build a new one.
    w->semblans = 0;
  }
  run_state(w, shop_of(sequence));
  return nullptr;
}

int32_t fclShopArmsCombineNodeDraw(void*, void* node) {
  FclShopArmsCombineWork* w = work_of(node);
  if (!w || (w->flags & kFclShopNodeHeld)) return 0;
  if (w->sources) nmCmdListDraw(w->sources);
  if (w->semblans) nmCmdListDraw(w->semblans);
  return 0;
}

// Passing the member pointer lets the shared release_held work on this node's field of the shop
// record.
void* FUN_003eb9b0(int32_t request) { return fcl_trade::release_held(&FclShopContext::armsCombineNode, request); }

// Four consecutive words in the order init, destroy, update, draw. The signature's first letter is
// the result type, so update alone returns a pointer.
QZ_PATCH(0x6A70E0, fclShopArmsCombineNodeInit, "ipp");
QZ_PATCH(0x6A70E4, fclShopArmsCombineNodeDestroy, "ipp");
QZ_PATCH(0x6A70E8, fclShopArmsCombineNodeUpdate, "ppp");
QZ_PATCH(0x6A70EC, fclShopArmsCombineNodeDraw, "ipp");
QZ_NATIVE(0x3EB9B0, FUN_003eb9b0, "pi");
