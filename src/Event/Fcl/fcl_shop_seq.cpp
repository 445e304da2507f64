// The shop sequence: the driver of the shop's node sequence (an 80-state machine over the shop
// record), the Start and TakeResult operations of the shop's nodes, and the social-link and
// material queries the driver asks.
#include <cstdint>
#include <cstring>

#include "Event/Fcl/fcl_shop.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/process.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Text/nm_list.h"
#include "Text/nm_sequence.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"

namespace {

constexpr const char* kMiscSource = "src/Event/Fcl/fclShopMisc";
// In state 39 the second flag is set when the first one is 1.
constexpr int32_t kVisitFlagCondition = 4639, kVisitFlag = 5127;
// The console executable's number format of the ready month and day.
constexpr GuestAddress kReadyDateFormat = 0x7CD7C8;
// The bag size serves both as the slot range searched for materials and as the limit checked
// before an order is handed over.
constexpr int32_t kHero = 1, kHeroBagSize = 300;
// Message values of the handed-over order are of this kind.
constexpr int32_t kValueKindItem = 17;

// ---- Node kinds ----
struct NodeKind {
  uint32_t id;
  GuestAddress descriptor;
  // The member of the shop record that holds the node's handle from its start until its result is
  // taken.
  GuestAddress FclShopContext::*field;
  int32_t startPanel;   // -1: none
  int32_t closePanel;   // -1: none
  bool readyAccepted;   // the take also accepts the result-ready bit, not only an ended node
};
// The last column decides when a result can be taken. Kinds with true may still be running, as the
// sell node is when it raises its ready bit; kinds with false must have ended.
constexpr NodeKind kRoot{1, 0x6A7040, &FclShopContext::rootNode, 4, 4, true};
constexpr NodeKind kBuy{2, 0x6A7070, &FclShopContext::buyNode, 5, 5, true};
constexpr NodeKind kSell{3, 0x6A70B0, &FclShopContext::sellNode, 6, 6, true};
constexpr NodeKind kTalk{4, 0x6A7230, &FclShopContext::talkNode, -1, -1, false};
constexpr NodeKind kTrade{6, 0x6A7110, &FclShopContext::tradeNode, 7, 7, true};
constexpr NodeKind kArmsCombine{7, 0x6A70E0, &FclShopContext::armsCombineNode, 5, 5, true};
constexpr NodeKind kQuest{8, 0x6A7140, &FclShopContext::questNode, 5, 5, true};
constexpr NodeKind kQuestCancel{9, 0x6A7170, &FclShopContext::questCancelNode, 5, 5, true};
constexpr NodeKind kBook{10, 0x6A71A0, &FclShopContext::bookNode, 12, 12, true};
// This kind opens no panel at its start but still closes panel 15 when its result is taken.
constexpr NodeKind kBookRegist{11, 0x6A71D0, &FclShopContext::bookRegistNode, -1, 15, true};
constexpr NodeKind kHelp{12, 0x6A7200, &FclShopContext::helpNode, 5, 5, false};
constexpr NodeKind kBg{13, 0x6A75E0, &FclShopContext::bgNode, -1, -1, false};
constexpr NodeKind kMoney{14, 0x6A7260, &FclShopContext::moneyNode, -1, -1, false};
constexpr NodeKind kSubtitle{15, 0x6A72E0, &FclShopContext::subtitleNode, -1, -1, false};
constexpr NodeKind kLoad{16, 0x6A6FC0, &FclShopContext::loadNode, -1, -1, false};
constexpr uint16_t kNodeStartDelay = 0, kNodeEndDelay = 2;
// The talk node's panel: the antique shop's keeper panel hides while the talk runs.
constexpr int32_t kKeeperPanel = 17;

const FclShopCalls& calls() { return fclShopCalls(); }
// Kind 0 brings a panel in and kind 1 sends it out.
void panel(FclShopContext* shop, int32_t p, int32_t kind) { calls().play_panel(shop, p, kind); }

// The sequence is read from the global context word, not from the shop record, so a null shop
// still gets a node; only the handle is not stored.
GuestAddress create_node(FclShopContext* shop, const NodeKind& kind) {
  const GuestAddress node = nmSeqCreateNode(qz_guest_read32(kFclShopContextWord), kind.id, kind.descriptor,
                                            kNodeStartDelay, kNodeEndDelay);
  if (shop) shop->*kind.field = node;
  return node;
}

GuestAddress start_node(FclShopContext* shop, const NodeKind& kind) {
  const GuestAddress node = create_node(shop, kind);
  if (kind.startPanel >= 0) panel(shop, kind.startPanel, 0);
  return node;
}

// Null when the node has no work area, which accept reports as result 0.
FclShopNodeWork* work_of(GuestAddress node) {
  const GuestAddress work = nmSeqNodeGetWork(node);
  return work ? qz_guest_ptr<FclShopNodeWork>(work) : nullptr;
}

// The node's result once the take accepts it; false while it has none.
bool accept(FclShopContext* shop, const NodeKind& kind, int32_t* result) {
  const GuestAddress node = shop ? shop->*kind.field : 0;
  // Without its data word the node has no sequence state to read, so it counts as still pending.
  if (!node || !qz_guest_read32(node + kNmNodeData)) return false;
  const bool ended = qz_guest_read32(qz_guest_read32(node + kNmNodeData) + kNmSeqNodeState) & kNmSeqNodeFinished;
  FclShopNodeWork* w = work_of(node);
  const bool ready = kind.readyAccepted && w && (w->flags & kFclShopNodeResultReady);
  if (!ended && !ready) return false;
  // Mend: a node kind without a work area has no result word; it reports 0 instead of a read
  // through a null work.
  *result = w ? w->result : 0;
  return true;
}

// Returns -1 while there is no result, and the driver then asks again on its next call. The handle
// is cleared on success, so a result is taken once and a further call gives -1 until the node is
// started again.
int32_t take(FclShopContext* shop, const NodeKind& kind) {
  int32_t result;
  if (!accept(shop, kind, &result)) return -1;
  if (kind.closePanel >= 0) panel(shop, kind.closePanel, 1);
  shop->*kind.field = 0;
  return result;
}

// Free entries hold 0, so an id of 0 counts as handled as long as one entry is free.
bool is_handled(const FclShopContext* r, int16_t id) {
  for (int16_t h : r->handledRequests)
    if (h == id) return true;
  return false;
}

}  // namespace

// ---- Start and TakeResult ----

GuestAddress fclShopLoadNodeStart(FclShopContext* shop) { return start_node(shop, kLoad); }
int32_t fclShopLoadNodeTakeResult(FclShopContext* shop) { return take(shop, kLoad); }

// The root survives the sub-screens, so a later start reopens the existing node instead of
// creating another. Panel 4 is played here for both paths, which is why create_node is used and
// not start_node, which would play it a second time. The keeper panel comes in only with a new
// root.
void* fclShopRootNodeStart(FclShopContext* shop) {
  panel(shop, 4, 0);
  if (shop && shop->rootNode) return qz_g2h(calls().root_reopen(shop));
  const GuestAddress node = create_node(shop, kRoot);
  if (shop && shop->type == kFclShopAntique) panel(shop, kKeeperPanel, 0);
  return qz_g2h(node);
}
// Works like take but keeps the handle in the record, because fclShopRootNodeStart needs it to
// reopen the menu.
int32_t fclShopRootNodeTakeResult(FclShopContext* shop) {
  int32_t result;
  if (!accept(shop, kRoot, &result)) return -1;
  panel(shop, kRoot.closePanel, 1);
  // The root lives on through the sub-screens: only its result-ready bit is consumed.
  if (FclShopNodeWork* w = work_of(shop->rootNode)) w->flags &= ~kFclShopNodeResultReady;
  return result;
}

void* fclShopBuyNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kBuy)); }
int32_t fclShopBuyNodeTakeResult(FclShopContext* shop) { return take(shop, kBuy); }
void* fclShopSellNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kSell)); }
int32_t fclShopSellNodeTakeResult(FclShopContext* shop) { return take(shop, kSell); }
void* fclShopArmsCombineNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kArmsCombine)); }
int32_t fclShopArmsCombineNodeTakeResult(FclShopContext* shop) {
  const GuestAddress node = shop ? shop->armsCombineNode : 0;
  const FclShopNodeWork* w = node ? work_of(node) : nullptr;
  // Read before take, which clears the node's handle. A finished node that made something reports
  // 1 whatever its own result word says; state 64 relies on that to leave out cue 13.
  const bool made = w && (w->flags & kFclShopNodeMadeSomething);
  const int32_t result = take(shop, kArmsCombine);
  return result != -1 && made ? 1 : result;
}
void* fclShopTradeNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kTrade)); }
int32_t fclShopTradeNodeTakeResult(FclShopContext* shop) { return take(shop, kTrade); }
void* fclShopQuestNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kQuest)); }
int32_t fclShopQuestNodeTakeResult(FclShopContext* shop) { return take(shop, kQuest); }
void* fclShopQuestCancelNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kQuestCancel)); }
int32_t fclShopQuestCancelNodeTakeResult(FclShopContext* shop) { return take(shop, kQuestCancel); }
void* fclShopBookNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kBook)); }
int32_t fclShopBookNodeTakeResult(FclShopContext* shop) { return take(shop, kBook); }
void* fclShopBookRegistNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kBookRegist)); }
int32_t fclShopBookRegistNodeTakeResult(FclShopContext* shop) { return take(shop, kBookRegist); }
void* fclShopHelpNodeStart(FclShopContext* shop) { return qz_g2h(start_node(shop, kHelp)); }
int32_t fclShopHelpNodeTakeResult(FclShopContext* shop) { return take(shop, kHelp); }
void* fclShopTalkNodeStart(FclShopContext* shop) {
  const GuestAddress node = start_node(shop, kTalk);
  if (shop && shop->type == kFclShopAntique) panel(shop, kKeeperPanel, 1);
  return qz_g2h(node);
}
int32_t fclShopTalkNodeTakeResult(FclShopContext* shop) {
  const int32_t result = take(shop, kTalk);
  // The shop can be read without a test here: with a null shop take returns -1.
  if (result != -1 && shop->type == kFclShopAntique) panel(shop, kKeeperPanel, 0);
  return result;
}
GuestAddress fclShopMoneyNodeStart(FclShopContext* shop) { return start_node(shop, kMoney); }
GuestAddress fclShopSubtitleNodeStart(FclShopContext* shop) { return start_node(shop, kSubtitle); }
GuestAddress fclShopBgNodeStart(FclShopContext* shop) { return start_node(shop, kBg); }

// ---- Social link and materials ----

int32_t fclShopSocialLink(int32_t type) {
  // Three shop types have a link; -1 marks the others, and the callers below test for it before
  // they use the number.
  switch (type) {
    case kFclShopWeapon: return 15;
    case kFclShopAntique: return 3;
    case kFclShopElevatorGirl: return 2;
    default: return -1;
  }
}

// A type without a link reports level 0. A level above 10 raises the assertion but is still
// returned.
int32_t fclShopGetSocialLinkLevel(int32_t type) {
  const int32_t link = fclShopSocialLink(type);
  if (link < 0) return 0;
  const int32_t rank = datGetSocialLinkLevel(link);
  if (rank > 10) Q_Assert(kMiscSource, 348);
  return rank;
}

int32_t fclShopAdvanceSocialLink(int32_t type) {
  const int32_t link = fclShopSocialLink(type);
  if (link < 0) return 0;
  // A link that already has a level and one still at 0 go through different calls.
  if (datGetSocialLinkLevel(link) > 0)
    FUN_001725a0(link);
  else
    func_0016dfb0(link);
  return 0;
}

// Weapon and antique shops alone have tier messages; for the rest the -1 means no message. In a
// scenario mode other than 0 the entries row is 9 further on. The messages are 16-bit numbers from
// byte 24 of the tier, so index 1 is read at byte 26 and index 2 at byte 28.
int32_t fclShopGetTierMessage(int32_t type, int32_t index) {
  if (type != kFclShopWeapon && type != kFclShopAntique) return -1;
  const GuestAddress entry = fclShopEntriesRow(type + (datGetScenarioMode() != 0 ? 9 : 0));
  if (!entry) return -1;
  const GuestAddress tier = fclShopGetTier(qz_guest_read32(entry + 32), fclShopSocialLink(type));
  if (!tier) return -1;
  return *qz_guest_ptr<int16_t>(tier + 24 + 2 * static_cast<uint32_t>(index));
}

// One of the listed items is enough. Failing that, the bag is searched for a piece of equipment
// that can serve.
int32_t fclShopHasCombineMaterial() {
  static constexpr int32_t kMaterials[] = {4018, 4069, 4070, 4071, 4072, 4073, 4074, 4075};
  for (int32_t item : kMaterials)
    if (datGetItemCount(kHero, item) > 0) return 1;
  // A slot counts when its type has any bit in the high byte: 0x0100 does, 0x00FF does not.
  for (int32_t i = 0; i < kHeroBagSize; ++i)
    if (datGetEquipmentType(kHero, i) & 0xFF00) return 1;
  return 0;
}

// ---- The driver ----

int32_t fclShopUpdateSequence(void* context) {
  // The shop record lives in the sequence's extra area. The function returns 0 while the shop
  // runs, and also when there is no record; 1 comes only from state 3, once the closing fade is
  // done.
  FclShopContext* r = context ? qz_guest_ptr<FclShopContext>(nmSeqGetExtra(qz_h2g(context))) : nullptr;
  if (!r) return 0;
  const FclShopCalls& c = calls();
  // These two calls run on every update, whatever the state, before the machine takes a step.
  c.mes_update_release();
  if (r->panelStream) nmListRemoveCheckedNodes(qz_guest_read32(r->panelStream));
  const int32_t type = r->type;
  const bool room = fclShopHasOwnRoom(type);
  auto message = [&](int32_t record) { c.mes_request(record); };
  // Waits for the current message; true once it is done and the window released.
  auto waited = [&]() {
    // A true answer also releases the window, so it must lead to a change of state; the states
    // that wait here do so in the same call.
    if (c.mes_open_state()) return false;
    c.mes_release();
    return true;
  };
  auto cue = [&](int32_t n) { c.request_cue(r, n); };

  // Inside the loop, continue runs the next state within the same call, while return 0 leaves it
  // for the next update. A state that requests a message usually continues into the one that waits
  // for it.
  for (;;) {
    switch (r->state) {
      // ---- Opening ----
      case 1:
        fclShopBgNodeStart(r);
        r->state = 4;
        return 0;
      case 4:
        fclShopLoadNodeStart(r);
        r->state = 5;
        continue;
      case 5:
        // The rest of the opening waits until the load node has ended.
        if (fclShopLoadNodeTakeResult(r) != -1) r->state = 6;
        return 0;
      case 6:
        // Requests that were put off are forgotten at each opening, so they can be offered again.
        for (int16_t& h : r->handledRequests) h = 0;
        fclShopMoneyNodeStart(r);
        fclShopSubtitleNodeStart(r);
        c.mes_open(r->messageSlots[0].image ? qz_g2h(r->messageSlots[0].image) : nullptr);
        if (c.has_sale(type)) r->flags |= kFclShopSaleOffered;
        // Only a shop with its own room starts music and fades in here; state 2 fades out under
        // the same condition.
        if (room) {
          c.play_bgm(56);
          c.fade_in();
          c.fade_set_type(2);
        }
        r->state = 9;
        return 0;
      case 9: {
        const int32_t greeting = c.greeting(type);
        // Without a greeting the sale announcement is skipped too, since only state 10 leads to
        // it.
        if (greeting == -1) {
          r->state = 13;
          return 0;
        }
        message(greeting);
        r->state = 10;
        continue;
      }
      case 10:
        if (waited()) r->state = c.has_sale(type) ? 11 : 13;
        return 0;
      case 11:
        message(1);
        r->state = 12;
        continue;
      case 12:
      case 17:
        if (waited()) r->state = 13;
        return 0;

      // ---- The counter's own business ----
      case 13:
        // State 13 is the hub of the request counter. It clears expired requests first, then picks
        // one request per pass; the hand-in states return here until nothing is left. Then it
        // closes the round through state 31, or goes on to 39 if nothing was handled.
        if (type == kFclShopElevatorGirl) {
          // The flag keeps the expired notice from repeating when the machine comes back to 13
          // during the same round; state 31 clears it.
          if (!(r->flags & kFclShopExpiredHandled) && c.has_expired()) {
            c.remove_expired();
            r->flags |= kFclShopExpiredHandled | kFclShopHandInActive;
            r->state = 14;
            return 0;
          }
          for (int32_t slot = 0; slot < 3; ++slot) {
            const DatRequestSlot* s = datGetRequestSlotValue(slot);
            // A slot is passed over when it is empty, when its request was put off during this
            // visit, or when its requirement is not met.
            if (!s || is_handled(r, s->id) || !c.requirement_met(s->id)) continue;
            r->requestId = s->id;
            // This bit also tells state 62 to return to 13 after a rank-up, so that remaining
            // requests still get their turn.
            r->flags |= kFclShopHandInActive;
            r->state = 18;
            return 0;
          }
          if (r->flags & kFclShopHandInActive) {
            r->flags &= ~kFclShopHandInActive;
            r->state = 31;
            panel(r, 1, 0);
          } else {
            r->state = 39;
          }
          return 0;
        }
        if (type == kFclShopAntique) {
          uint8_t delivery[28];
          // A result of 1 leads to the collection of the order; with anything else the shop
          // carries on to its menu.
          if (c.check_delivery(delivery) == 1) {
            r->state = 33;
            return 0;
          }
        }
        r->state = 39;
        return 0;
      case 14:
        message(15);
        r->state = 15;
        continue;
      case 15:
        if (waited()) r->state = 16;
        return 0;
      case 16:
        message(c.chatter());
        FUN_0017d040();
        r->state = 17;
        continue;
      case 39:
        if (datGetFlag(kVisitFlagCondition) == 1) datSetFlag(kVisitFlag, 1);
        // States 40 and 41 lead back here, so the question is asked again after each announcement,
        // and the menu is reached only once the answer is no.
        if (c.new_stock(type)) {
          r->state = 40;
        } else {
          cue(0);
          r->state = 42;
        }
        return 0;
      case 40:
        message(3);
        r->state = 41;
        continue;
      // The order states 36 and 38 go on to 39 and not back to 13. With a full bag the order stays
      // stored, so 13 would find it again at once and the menu would never open.
      case 36:
      case 38:
      case 41:
        if (waited()) r->state = 39;
        return 0;

      // ---- The menu ----
      case 42:
        // Before the menu opens, three things can interrupt it, in this order: a pending rank-up,
        // another request that can be handed in, and new stock. Each waits until the running cue
        // has ended.
        if (r->flags & kFclShopRankUpPending) {
          if (!c.cue_running()) {
            cue(1);
            r->state = 56;
          }
          return 0;
        }
        if (type == kFclShopElevatorGirl && c.other_ready(r->handledRequests, 4)) {
          if (!c.cue_running()) {
            cue(1);
            r->state = 13;
          }
          return 0;
        }
        if (c.new_stock(type)) {
          if (!c.cue_running()) r->state = 40;
          return 0;
        }
        // Creates the root the first time and reopens it on later passes.
        fclShopRootNodeStart(r);
        r->state = 43;
        continue;
      case 43: {
        const int32_t chosen = fclShopRootNodeTakeResult(r);
        struct Row {
          int32_t state, cue;
        };
        // Indexed by the menu row id, giving the next state and the cue: row 2, sell, leads to
        // state 48 with cue 3. Entries 0 and 7 are placeholders, since 0 fails the range test and
        // 7 is handled on its own.
        static constexpr Row kRows[14] = {{0, 0},  {44, 2}, {48, 3}, {52, 1}, {54, 1}, {45, 2}, {46, 2},
                                          {0, 0},  {69, 6}, {71, 7}, {73, 1}, {75, 1}, {77, 1}, {79, 1}};
        // Also catches -1, the answer while the player has not chosen yet.
        if (chosen < 1 || chosen > 13) return 0;
        if (chosen == 7) {
          // An order still in progress comes first and leads to the message with its date.
          // Otherwise the combine node opens if there is a material, and message 25 is shown if
          // there is none.
          if (c.check_delivery(nullptr) == -1) {
            r->state = 65;
            cue(1);
            panel(r, 0, 1);
          } else if (c.has_material()) {
            r->state = 63;
            cue(10);
          } else {
            r->state = 67;
            cue(1);
            panel(r, 0, 1);
          }
          return 0;
        }
        // For the request counter, row 3 opens the help node instead of the talk node, but keeps
        // the cue of row 3.
        r->state = chosen == 3 && type == kFclShopElevatorGirl ? 50 : kRows[chosen].state;
        cue(kRows[chosen].cue);
        return 0;
      }
      // The three buy rows start the same node, and nothing here tells it which row was chosen.
      case 44:
      case 45:
      case 46:
        fclShopBuyNodeStart(r);
        r->state = 47;
        continue;
      case 47:
        if (fclShopBuyNodeTakeResult(r) != -1) {
          cue(4);
          r->state = 42;
        }
        return 0;
      case 48:
        fclShopSellNodeStart(r);
        r->state = 49;
        continue;
      case 49:
        if (fclShopSellNodeTakeResult(r) != -1) {
          cue(5);
          r->state = 42;
        }
        return 0;
      case 50:
        fclShopHelpNodeStart(r);
        r->state = 51;
        continue;
      case 51:
        if (fclShopHelpNodeTakeResult(r) != -1) {
          cue(0);
          r->state = 42;
        }
        return 0;
      case 52:
        // The talk node starts only after the cue from the menu choice has finished.
        if (c.cue_running()) return 0;
        fclShopTalkNodeStart(r);
        r->state = 53;
        continue;
      case 53:
        if (fclShopTalkNodeTakeResult(r) != -1) {
          // With a rank-up pending, cue 0 is left out, because state 42 waits for the running cue
          // and then requests cue 1 itself.
          if (!(r->flags & kFclShopRankUpPending)) cue(0);
          r->state = 42;
        }
        return 0;
      case 54:
      case 55:
        r->state = 2;
        return 0;
      case 63:
        fclShopArmsCombineNodeStart(r);
        r->state = 64;
        continue;
      case 64: {
        const int32_t made = fclShopArmsCombineNodeTakeResult(r);
        if (made == -1) return 0;
        // Result 1 means something was made; cue 13 is for leaving without it.
        if (made != 1) cue(13);
        r->state = 42;
        return 0;
      }
      case 65: {
        if (c.cue_running()) return 0;
        // Bytes 2 and 3 of the delivery record hold the month and day as signed bytes.
        uint8_t delivery[28] = {};
        c.check_delivery(delivery);
        const char* format = qz_guest_ptr<char>(kReadyDateFormat);
        char month[32], day[32];
        // Bounded by the buffers (the console's sprintf had no bound).
        qzpf_snprintf(month, sizeof month, format, 0, static_cast<int32_t>(static_cast<int8_t>(delivery[2])));
        qzpf_snprintf(day, sizeof day, format, 0, static_cast<int32_t>(static_cast<int8_t>(delivery[3])));
        // Strings 0 and 1 are set before message 21 is requested, so that it can show the date.
        c.mes_set_string(0, month);
        c.mes_set_string(1, day);
        message(21);
        // The keeper panel goes out for the length of the message; state 66 or 68 brings it back.
        if (type == kFclShopAntique) panel(r, kKeeperPanel, 1);
        r->state = 66;
        continue;
      }
      case 67:
        if (c.cue_running()) return 0;
        message(25);
        if (type == kFclShopAntique) panel(r, kKeeperPanel, 1);
        r->state = 68;
        continue;
      case 66:
      case 68:
        if (waited()) {
          cue(0);
          if (type == kFclShopAntique) panel(r, kKeeperPanel, 0);
          r->state = 42;
        }
        return 0;
      case 69:
        fclShopTradeNodeStart(r);
        r->state = 70;
        continue;
      case 70:
      case 72:
        if (fclShopTradeNodeTakeResult(r) != -1) {
          // The state still tells which of the two trade rows was opened, so the cue is chosen
          // before the state changes: 8 for the first row and 9 for the second.
          cue(r->state == 70 ? 8 : 9);
          r->state = 42;
        }
        return 0;
      case 71:
        fclShopTradeNodeStart(r);
        r->state = 72;
        continue;
      case 73:
        fclShopQuestNodeStart(r);
        r->state = 74;
        continue;
      case 75:
        fclShopQuestCancelNodeStart(r);
        r->state = 76;
        continue;
      case 77:
        fclShopBookNodeStart(r);
        r->state = 78;
        continue;
      case 79:
        fclShopBookRegistNodeStart(r);
        r->state = 80;
        continue;
      case 74:
      case 76:
      case 78:
      case 80: {
        // The four waiting states share their ending, and the state number selects which node to
        // ask.
        const int32_t result = r->state == 74   ? fclShopQuestNodeTakeResult(r)
                               : r->state == 76 ? fclShopQuestCancelNodeTakeResult(r)
                               : r->state == 78 ? fclShopBookNodeTakeResult(r)
                                                : fclShopBookRegistNodeTakeResult(r);
        if (result != -1) {
          cue(0);
          r->state = 42;
        }
        return 0;
      }

      // ---- Request hand-in (request counter) ----
      case 18:
        panel(r, 1, 0);
        // The first request of a round gets message 8 and the following ones 14, until state 31
        // clears the bit.
        message(r->flags & kFclShopHandInGreeted ? 14 : 8);
        r->flags |= kFclShopHandInGreeted;
        r->state = 19;
        continue;
      case 19:
        if (waited()) r->state = 20;
        return 0;
      case 20:
        message(c.hand_in_message(r->requestId));
        r->state = 21;
        continue;
      case 21:
        if (waited()) r->state = 22;
        return 0;
      case 22:
        // A zero result shows message 12, and the request is then put off through states 23, 29
        // and 30.
        if (!c.consume(r->requestId, 0)) {
          message(12);
          r->state = 23;
          return 0;
        }
        // Asked with 0 here; the call with 1 follows in state 28, after the reward message. Result
        // 2 puts a question to the player, 1 shows message 11 and puts the request off, and
        // anything else goes on to the reward.
        switch (c.give_reward(r->requestId, 0)) {
          case 2:
            message(10);
            c.mes_queue_choice(0);
            c.mes_default_choice(0);
            r->state = 24;
            break;
          case 1:
            message(11);
            r->state = 23;
            break;
          default:
            message(9);
            r->state = 25;
            break;
        }
        return 0;
      case 23:
        if (waited()) r->state = 29;
        return 0;
      case 24:
        // Choice 0 continues to the reward; any other answer puts the request off.
        if (waited()) r->state = c.mes_choice() == 0 ? 26 : 29;
        return 0;
      case 25:
        if (waited()) r->state = 26;
        return 0;
      case 26:
        if (c.mes_busy()) return 0;
        panel(r, 1, 1);
        message(c.reward_message(r->requestId));
        // Panel 2 accompanies a money reward only. State 28 repeats the test, so the panel is sent
        // out exactly when it was brought in; other rewards get a sound there instead.
        if (c.reward_money(r->requestId)) panel(r, 2, 0);
        r->state = 27;
        continue;
      case 27:
        if (waited()) r->state = 28;
        return 0;
      case 28:
        if (c.mes_busy()) return 0;
        if (c.reward_money(r->requestId))
          panel(r, 2, 1);
        else
          c.sound(0, 0, 0, 6);
        c.give_reward(r->requestId, 1);
        c.complete(r->requestId);
        // A rank-up runs first and comes back to 13 through state 62, because the hand-in bit is
        // still set.
        r->state = c.link_rank_up(type) ? 56 : 13;
        return 0;
      case 29:
        message(13);
        r->state = 30;
        continue;
      case 30:
        if (!waited()) return 0;
        // The id goes into the first free entry, so that state 13 passes over this request instead
        // of picking it again at once. The test before it keeps an id from being stored twice.
        if (!is_handled(r, r->requestId)) {
          for (int16_t& h : r->handledRequests) {
            if (h != 0) continue;
            h = r->requestId;
            break;
          }
        }
        panel(r, 1, 1);
        r->state = 13;
        return 0;
      case 31:
        // Both bits belong to one round of hand-ins, so the next round can deal with expired
        // requests again and starts with the first greeting.
        r->flags &= ~(kFclShopExpiredHandled | kFclShopHandInGreeted);
        message(16);
        r->state = 32;
        continue;
      case 32:
        if (waited()) {
          panel(r, 1, 1);
          r->state = 39;
        }
        return 0;

      // ---- Arms-combine order collection (antique shop) ----
      case 33:
        message(20);
        r->state = 34;
        continue;
      case 34:
        if (waited()) r->state = 35;
        return 0;
      case 35:
        // One free slot is enough: with 299 pieces the order is handed over, with 300 message 22
        // is shown and the order stays stored.
        if (datCountEquipments(kHero) < kHeroBagSize) {
          r->state = 37;
          return 0;
        }
        message(22);
        r->state = 36;
        continue;
      case 37: {
        uint8_t delivery[28] = {};
        // The 28-byte record holds the 20-byte equipment entry from byte 4 and the link points at
        // byte 24. The entry's first two bytes are the item id.
        datGetShopDelivery(delivery);
        DatEquipEntry entry;
        static_assert(sizeof entry == 20);
        std::memcpy(&entry, delivery + 4, sizeof entry);
        datAddHeroEquipment(&entry);
        // The stored order is cleared once the piece is in the bag; the steps below read the local
        // copy.
        datClearShopDelivery();
        int16_t points;
        std::memcpy(&points, delivery + 24, 2);
        c.add_link_points(type, points);
        uint16_t item;
        std::memcpy(&item, delivery + 4, 2);
        c.mes_set_value(0, kValueKindItem, delivery[12]);
        c.mes_set_value(1, kValueKindItem, item);
        // The flag is tested before the next line sets it; the other way round, the message for a
        // new one could not be chosen.
        message(c.skill_flag_new(item) ? 23 : 24);
        c.set_skill_flag(item);
        r->state = 38;
        continue;
      }

      // ---- Social-link rank-up ----
      case 56: {
        // Cleared at the start, because state 42 would otherwise lead straight back here after the
        // rank-up.
        r->flags &= ~kFclShopRankUpPending;
        // The link advances before the tier message is looked up and before state 58 reads the
        // level, so both come after the change.
        c.advance_link(type);
        const int32_t m = c.tier_message(type, 1);
        if (m == -1) {
          r->state = 58;
          return 0;
        }
        message(m);
        r->state = 57;
        continue;
      }
      case 57:
        if (waited()) r->state = 58;
        return 0;
      case 58: {
        // The link number doubles as the card for the effect. The level read here is the new one:
        // the third argument is 0 when the link has just reached level 1 and 1 at other levels.
        int32_t card = fclShopSocialLink(type);
        if (card < 0) Q_Assert("fclShop", 1932);
        KwlnTask* task = c.card_effect(nullptr, card, fclShopGetSocialLinkLevel(type) != 1 ? 1 : 0, 0xC00);
        r->cardEffectTask = task ? qz_h2g(task) : 0;
        r->state = 59;
        continue;
      }
      case 59:
        // The effect task is polled until it reaches its ending state; if none was created, a null
        // task is asked instead.
        if (kwlnTaskGetState(r->cardEffectTask ? qz_guest_ptr<KwlnTask>(r->cardEffectTask) : nullptr) ==
            static_cast<int>(kKwlnTaskEnding))
          r->state = 60;
        return 0;
      case 60: {
        const int32_t m = c.tier_message(type, 2);
        // Without a closing message the wait in state 61 is skipped.
        if (m == -1) {
          r->state = 62;
          return 0;
        }
        message(m);
        r->state = 61;
        continue;
      }
      case 61:
        if (waited()) r->state = 62;
        return 0;
      case 62:
        // A rank-up earned by a hand-in returns to the remaining requests; one from elsewhere
        // returns to the menu with cue 0.
        if (r->flags & kFclShopHandInActive) {
          r->state = 13;
        } else {
          cue(0);
          r->state = 42;
        }
        return 0;

      // ---- Closing ----
      case 2:
        if (room) {
          c.fade_out();
          c.fade_set_type(2);
        }
        r->state = 3;
        continue;
      case 3:
        // The result 1 reports that the sequence is over. Until the fade is done the state stays
        // 3, and each update asks again.
        return c.fade_out_done() == 1 ? 1 : 0;
      default:
        return 0;
    }
  }
}

QZ_NATIVE(0x3E6E80, fclShopUpdateSequence, "ip");
// The Start operations give the new node: as a pointer where their table says "pp", as its guest
// word where it says "ip".
QZ_NATIVE(0x3E86C0, fclShopLoadNodeStart, "ip");
QZ_NATIVE(0x3E8740, fclShopLoadNodeTakeResult, "ip");
QZ_NATIVE(0x3E8E20, fclShopRootNodeStart, "pp");
QZ_NATIVE(0x3E8FF0, fclShopRootNodeTakeResult, "ip");
QZ_NATIVE(0x3E97F0, fclShopBuyNodeStart, "pp");
QZ_NATIVE(0x3E98B0, fclShopBuyNodeTakeResult, "ip");
QZ_NATIVE(0x3EA600, fclShopSellNodeStart, "pp");
QZ_NATIVE(0x3EA6B0, fclShopSellNodeTakeResult, "ip");
QZ_NATIVE(0x3EAD10, fclShopArmsCombineNodeStart, "pp");
QZ_NATIVE(0x3EADD0, fclShopArmsCombineNodeTakeResult, "ip");
QZ_NATIVE(0x3EBA10, fclShopTradeNodeStart, "pp");
QZ_NATIVE(0x3EBAD0, fclShopTradeNodeTakeResult, "ip");
QZ_NATIVE(0x3EC090, fclShopQuestNodeStart, "pp");
QZ_NATIVE(0x3EC150, fclShopQuestNodeTakeResult, "ip");
QZ_NATIVE(0x3EC6F0, fclShopQuestCancelNodeStart, "pp");
QZ_NATIVE(0x3EC7B0, fclShopQuestCancelNodeTakeResult, "ip");
QZ_NATIVE(0x3ECD30, fclShopBookNodeStart, "pp");
QZ_NATIVE(0x3ECDF0, fclShopBookNodeTakeResult, "ip");
QZ_NATIVE(0x3ED380, fclShopBookRegistNodeStart, "pp");
QZ_NATIVE(0x3ED420, fclShopBookRegistNodeTakeResult, "ip");
QZ_NATIVE(0x3EDDD0, fclShopHelpNodeStart, "pp");
QZ_NATIVE(0x3EDE80, fclShopHelpNodeTakeResult, "ip");
QZ_NATIVE(0x3EE310, fclShopTalkNodeStart, "pp");
QZ_NATIVE(0x3EE3D0, fclShopTalkNodeTakeResult, "ip");
QZ_NATIVE(0x3EE570, fclShopMoneyNodeStart, "ip");
QZ_NATIVE(0x3EED90, fclShopSubtitleNodeStart, "ip");
QZ_NATIVE(0x3EFB40, fclShopBgNodeStart, "ip");
QZ_NATIVE(0x3F03E0, fclShopGetSocialLinkLevel, "ii");
// In these strings the first letter is the result and the others are the arguments, so iii stands
// for an integer result with two integer arguments.
QZ_NATIVE(0x3F12A0, fclShopGetTierMessage, "iii");
QZ_NATIVE(0x3F1520, fclShopAdvanceSocialLink, "ii");
QZ_NATIVE(0x3FE2B0, fclShopHasCombineMaterial, "i");
