// The battle's turn order: slots, the out-of-turn queue, agility sort, turn cycles, the end of a
// turn and the per-frame dispatch.
#include "Battle/btl_order.h"

#include <cstring>
#include <utility>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/Battle/Data/datUnit.h"
#include "platform/runtime/bindings.h"

namespace {

// `BtlWork::flags` bits the order reads.
constexpr uint32_t kFlagFinishRotates = 0x8, kFlagRush = 0x2000, kFlagEnemyDead = 0x80000;
constexpr int32_t kStatAgility = 3;
constexpr int32_t kNoSide = -1;

BtlAction* act(GuestAddress a) { return btl_action_at(a); }

int32_t side_of(GuestAddress action) {
  const BtlAction* a = act(action);
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  return u ? u->side : kNoSide;
}

int32_t agility_of(GuestAddress action) {
  const BtlAction* a = act(action);
  const BtlUnit* u = a ? btl_unit_at(a->unit) : nullptr;
  // Mend: an action without a unit or data unit ranks as agility 0 instead of a null read.
  if (!u || !u->datUnit) return 0;
  return datCalcGetTotalStat(qz_guest_ptr<DatUnit>(u->datUnit), kStatAgility);
}

bool out_of_turn(GuestAddress action) { return act(action)->flagsA & kBtlActAOutOfTurn; }

// The first slot of `count` holding the action, or -1. The none action matches nothing, so that
// an empty slot is never taken for it.
int32_t find(const GuestAddress* slots, int32_t count, GuestAddress action) {
  if (!action) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (slots[i] == action) return i;
  return -1;
}

// The filled run at the front of the order.
int32_t filled(const BtlWork* w) {
  int32_t n = 0;
  while (n < kBtlOrderSlots && w->order[n]) ++n;
  return n;
}

int32_t add_to(GuestAddress* slots, GuestAddress action) {
  for (int32_t i = 0; i < kBtlOrderSlots; ++i)
    if (!slots[i]) {
      slots[i] = action;
      return 1;
    }
  return 0;
}

// Weighted drawing without replacement: `n` entries reordered into `out`.
struct Entry {
  GuestAddress action;
  uint32_t weight;
};
void shuffle(Entry* list, int32_t n, GuestAddress* out) {
  uint32_t total = 0;
  for (int32_t i = 0; i < n; ++i) total += list[i].weight;
  bool drawn[kBtlOrderSlots] = {};
  for (int32_t k = 0; k < n; ++k) {
    int32_t taken = -1;
    // Mend: with no weight left (a zero weight in the game data) the first entry not yet drawn is
    // taken without a roll, instead of a roll of 0 (a division by zero) or a pass that takes none.
    if (total) {
      uint32_t r = static_cast<uint32_t>(datCalcRand(static_cast<int32_t>(total)));
      for (int32_t i = 0; i < n; ++i) {
        if (drawn[i]) continue;
        if (list[i].weight > r) {
          taken = i;
          break;
        }
        r -= list[i].weight;
      }
    }
    if (taken < 0)
      for (int32_t i = 0; i < n && taken < 0; ++i)
        if (!drawn[i]) taken = i;
    drawn[taken] = true;
    total -= list[taken].weight;
    list[taken].weight = 0;
    out[k] = list[taken].action;
  }
}

}  // namespace

void btlOrderInit() {
  BtlWork* w = btlWork();
  if (!w) return;
  w->orderFlags = 0;
  w->turnCount = 0;
  w->prevAction = 0;
  std::memset(w->order, 0, sizeof w->order);
  std::memset(w->interruptQueue, 0, sizeof w->interruptQueue);
}

int32_t btlOrderAddAction(GuestAddress action) {
  BtlWork* w = btlWork();
  return w ? add_to(w->order, action) : 0;
}

int32_t btlOrderAppendAction2(GuestAddress action) {
  BtlWork* w = btlWork();
  return w ? add_to(w->interruptQueue, action) : 0;
}

int32_t btlOrderRemoveAction(GuestAddress* slots, int32_t count, GuestAddress action) {
  const int32_t i = find(slots, count, action);
  if (i < 0) return 0;
  std::memmove(slots + i, slots + i + 1, sizeof(GuestAddress) * static_cast<size_t>(count - 1 - i));
  slots[count - 1] = 0;
  return 1;
}

int32_t btlOrderRemoveActionAll(GuestAddress action) {
  BtlWork* w = btlWork();
  if (!w) return 0;
  int32_t removed = 0;
  while (btlOrderRemoveAction(w->order, kBtlOrderSlots, action)) removed = 1;
  return removed;
}

int32_t btlOrderMoveActionToFront(GuestAddress action) {
  BtlWork* w = btlWork();
  const int32_t i = w ? find(w->order, kBtlOrderSlots, action) : -1;
  if (i < 0) return 0;
  std::memmove(w->order + 1, w->order, sizeof(GuestAddress) * static_cast<size_t>(i));
  w->order[0] = action;
  return 1;
}

int32_t FUN_0029a4f0(GuestAddress action) {
  BtlWork* w = btlWork();
  const int32_t i = w ? find(w->order, kBtlOrderSlots, action) : -1;
  if (i < 0) return 0;
  int32_t last = i;
  while (last + 1 < kBtlOrderSlots && w->order[last + 1]) {
    w->order[last] = w->order[last + 1];
    ++last;
  }
  w->order[last] = action;
  return 1;
}
QZ_NATIVE(0x29A4F0, FUN_0029a4f0, "ii");

void btlOrderSortByAgility() {
  BtlWork* w = btlWork();
  if (!w) return;
  const int32_t n = filled(w);
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t i = 0; i + 1 < n; ++i)
      if (agility_of(w->order[i]) < agility_of(w->order[i + 1])) {
        std::swap(w->order[i], w->order[i + 1]);
        swapped = true;
      }
  }
}

void btlOrderMoveGenusFirst(int32_t side) {
  BtlWork* w = btlWork();
  if (!w) return;
  const int32_t n = filled(w);
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
      const int32_t left = side_of(w->order[i]), right = side_of(w->order[i + 1]);
      // Mend: the right one must be of the side. "Of a different side than the left one" is the
      // same with two sides, but with a third it swaps two others back and forth for ever.
      if (left != side && right == side) {
        std::swap(w->order[i], w->order[i + 1]);
        swapped = true;
      }
    }
  }
}

void FUN_0029a750() {
  BtlWork* w = btlWork();
  if (!w) return;
  btlOrderSortByAgility();
  Entry party[kBtlOrderSlots], enemies[kBtlOrderSlots];
  int32_t parties = 0, enemyCount = 0, m = 0;
  const int32_t n = filled(w);
  for (int32_t i = 0; i < n; ++i) {
    const GuestAddress a = w->order[i];
    if (a == w->heroAction) continue;
    ++m;
    const int32_t side = side_of(a);
    if (side == kBtlSideEnemy) {
      enemies[enemyCount++] = {a, kBtlOrderEnemyWeight};
    } else if (side == kBtlSideParty) {
      party[parties] = {a, *qz_guest_ptr<uint8_t>(kBtlOrderPartyWeights + static_cast<uint32_t>(parties))};
      ++parties;
    }
  }
  GuestAddress partyOrder[kBtlOrderSlots], enemyOrder[kBtlOrderSlots];
  shuffle(party, parties, partyOrder);
  shuffle(enemies, enemyCount, enemyOrder);
  w->order[0] = w->heroAction;
  if (m == 0) {
    std::memset(w->order + 1, 0, sizeof(GuestAddress) * (kBtlOrderSlots - 1));
    return;
  }
  int32_t p = 0, e = 0;
  // Mend: with the hero's action outside a full order m reaches 12; slot 12 lies past the order
  // (in the out-of-turn queue), so the cycle ends at slot 11.
  const int32_t last = m < kBtlOrderSlots ? m : kBtlOrderSlots - 1;
  for (int32_t s = 1; s <= last; ++s) {
    const bool haveParty = p < parties, haveEnemy = e < enemyCount;
    bool takeParty;
    if (haveParty && haveEnemy) {
      const int32_t threshold = s == 1 ? 50 : (s % 2 == 0 ? 80 : 20);
      takeParty = datCalcRand(100) < threshold;
    } else {
      takeParty = haveParty;
    }
    // Mend: an action on neither side counts toward m but is in neither list; once both lists are
    // used up its slot stays empty instead of being filled from past a list's end.
    if (takeParty)
      w->order[s] = partyOrder[p++];
    else
      w->order[s] = haveEnemy ? enemyOrder[e++] : 0;
  }
  for (int32_t s = last + 1; s < kBtlOrderSlots; ++s) w->order[s] = 0;
}
QZ_NATIVE(0x29A750, FUN_0029a750, "v");

void btlOrderFinishAction(GuestAddress action) {
  BtlWork* w = btlWork();
  if (!w) return;
  if (act(action) && out_of_turn(action)) {
    btlOrderRemoveAction(w->interruptQueue, kBtlOrderSlots, action);
    act(action)->flagsA &= static_cast<uint16_t>(~kBtlActAOutOfTurn);
  } else if (w->flags & kFlagFinishRotates) {
    w->prevAction = action;
    FUN_0029a4f0(action);
  }
  w->orderFlags |= kBtlOrderReady;
}

void FUN_0029abe0(GuestAddress action) { btlOrderFinishAction(action); }
QZ_NATIVE(0x29ABE0, FUN_0029abe0, "vi");

void FUN_0029ac70(GuestAddress action) {
  BtlWork* w = btlWork();
  if (!w) return;
  if (act(action) && out_of_turn(action))
    btlOrderFinishAction(action);
  else
    w->orderFlags |= kBtlOrderReady;
}
QZ_NATIVE(0x29AC70, FUN_0029ac70, "vi");

GuestAddress btlOrderGetActionPlaying() {
  const BtlWork* w = btlWork();
  if (!w) return 0;
  return w->interruptQueue[0] ? w->interruptQueue[0] : w->order[0];
}

GuestAddress btlOrderGetPrevActionPlaying() {
  const BtlWork* w = btlWork();
  return w ? w->prevAction : 0;
}

GuestAddress btlOrderGetActionByIdx(uint16_t index) {
  const BtlWork* w = btlWork();
  return w && index < kBtlOrderSlots ? w->order[index] : 0;
}

GuestAddress btlOrderGetUnitByIdx(uint16_t index) {
  const BtlAction* a = act(btlOrderGetActionByIdx(index));
  return a ? a->unit : 0;
}

int32_t FUN_0029adf0(GuestAddress action) {
  const BtlWork* w = btlWork();
  return w && find(w->interruptQueue, kBtlOrderSlots, action) >= 0;
}
QZ_NATIVE(0x29ADF0, FUN_0029adf0, "ii");

int32_t FUN_0029a3e0(GuestAddress action) {
  const BtlWork* w = btlWork();
  const BtlAction* a = act(action);
  if (!w || !a) return 0;
  if (a->extraTurns || a->bonusTurns) return 1;
  if (!(w->flags & kFlagFinishRotates)) return 1;
  if (!(a->flagsA & kBtlActAOutOfTurn) && w->interruptQueue[0] == action) return 1;
  return w->order[1] == action;
}
QZ_NATIVE(0x29A3E0, FUN_0029a3e0, "ii");

int32_t func_0029b0c0(GuestAddress action) { return !(act(action)->flagsA & kBtlActAOutOfTurn); }
QZ_NATIVE(0x29B0C0, func_0029b0c0, "ii");

void FUN_0029b040() {
  if (BtlWork* w = btlWork()) w->orderFlags |= kBtlOrderActive | kBtlOrderReady;
}
QZ_NATIVE(0x29B040, FUN_0029b040, "v");

void FUN_0029b070() {
  if (BtlWork* w = btlWork()) w->orderFlags &= static_cast<uint16_t>(~kBtlOrderActive);
}
QZ_NATIVE(0x29B070, FUN_0029b070, "v");

void btlOrder0029ae40() {
  BtlWork* w = btlWork();
  if (!w) return;
  if ((w->orderFlags & (kBtlOrderActive | kBtlOrderReady)) != (kBtlOrderActive | kBtlOrderReady)) return;
  if (w->flags & kFlagEnemyDead) return;
  if (const GuestAddress first = w->interruptQueue[0]) {
    BtlAction* a = act(first);
    if (a->state == kBtlActStandBy) {
      a->flagsA |= kBtlActAOutOfTurn;
      btlActionSetState(first, a->outOfTurnState);
      ++w->turnCount;
      w->orderFlags &= static_cast<uint16_t>(~kBtlOrderReady);
    }
    return;
  }
  if (w->turnCount != 0) {
    if ((w->orderFlags & kBtlOrderPartyAdvantage) && side_of(w->order[0]) == kBtlSideEnemy) {
      FUN_0029a750();
      w->orderFlags &= static_cast<uint16_t>(~kBtlOrderPartyAdvantage);
    }
    if ((w->orderFlags & kBtlOrderEnemyAdvantage) && side_of(w->order[0]) == kBtlSideParty) {
      FUN_0029a750();
      w->orderFlags &= static_cast<uint16_t>(~kBtlOrderEnemyAdvantage);
    }
  }
  const GuestAddress head = w->order[0];
  BtlAction* a = act(head);
  if (!a || a->state != kBtlActStandBy) return;
  if (side_of(head) == kBtlSideParty)
    a->decisionState = (w->flags & kFlagRush) ? kBtlActAuto : (head == w->heroAction ? kBtlActCommand : kBtlActAI);
  else
    a->decisionState = kBtlActAI;
  btlActionSetState(head, kBtlActStart);
  w->orderFlags &= static_cast<uint16_t>(~kBtlOrderReady);
  ++w->turnCount;
}
QZ_NATIVE(0x29AE40, btlOrder0029ae40, "v");
