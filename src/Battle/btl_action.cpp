// Battle actions: record, list, state table and dispatch, creation, delayed switch, per-frame
// update, destruction, look-ups and the flush of the pending scene resets.
#include "Battle/btl_action.h"

#include <cstring>

#include "Battle/btl_effect.h"
#include "Battle/btl_main.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"
#include "sg/sg_memory.h"

namespace {

constexpr FnSignature kVp = qz_fn_sig_parse("vp");
constexpr int32_t kIdWrap = 0x0FFFFFFF;
constexpr uint32_t kUnitPlaced = 0x8, kUnitPartyBits = 0x2E0, kUnitDead = 0x1;
constexpr uint8_t kResetList0 = 0, kResetList1 = 1;
constexpr uint16_t kCameraReset = 31;

// Program-wide, never reset: ids keep rising across battles.
int32_t sNextId = 1;

GuestAddress g(const BtlAction* a) { return a ? qz_h2g(a) : 0; }

// The state table, built at start-up from the native handlers.
BtlActionStateEntry sTable[kBtlActStateCount];

struct Handler {
  void (*init)(BtlAction*);
  void (*update)(BtlAction*);
  const char* name;
};
#define BTL_ACTION_HANDLER_ROW(Name) {btlActionInitState##Name, btlActionUpdateState##Name, nullptr},
Handler kHandlers[kBtlActStateCount] = {
    {btlActionInitStateNon, btlActionUpdateStateNon, nullptr}, BTL_ACTION_STATE_HANDLERS(BTL_ACTION_HANDLER_ROW)};
#undef BTL_ACTION_HANDLER_ROW
const char* const kNames[kBtlActStateCount] = {
    "NON",         "STANDBY",    "START",      "START HOME", "CHANGE FORMATION", "COMMAND", "TARGET",
    "ANALYZE",     "AI",         "AUTO",       "SUPPORT",    "BAD",              "READY",   "MOVE TARGET",
    "MOVE HOME",   "ATTACK",     "SKILL",      "REINFORCE",  "SUMMON",           "ASSIST",  "EVENT",
    "ERROR",       "ENDURE",     "WAIT",       "SEMBLAN",    "BAD DAMAGE",       "ESCAPE_MES", "ESCAPE",
    "ROUNDUP_MES", "ROUNDUP",    "PACKET",     "END",        "END HOME",         "DEAD",    "EXIT",
    "TEST"};

void qz_ginit_1() {
  for (int i = 0; i < kBtlActStateCount; ++i) {
    sTable[i].init = qz_fn_h2g_sig(reinterpret_cast<const void*>(kHandlers[i].init), "vp");
    sTable[i].update = qz_fn_h2g_sig(reinterpret_cast<const void*>(kHandlers[i].update), "vp");
    sTable[i].name = qz_h2g(kNames[i]);
  }
}
void qz_gireg_1() { qz_guest_on_init(qz_ginit_1); }
struct Registration {
  Registration() { qz_gireg_1(); }
} const registration;

// Ids come only from the states, the order and the turn timers, all within the table; a stray id
// runs nothing rather than reading past the table.
void run(GuestAddress fn, BtlAction* a) {
  if (fn) qz_fn_call_target<void(void*)>(fn, kVp)(a);
}
void run_init(BtlAction* a) {
  if (a->state < kBtlActStateCount) run(sTable[a->state].init, a);
}
void run_update(BtlAction* a) {
  if (a->state < kBtlActStateCount) run(sTable[a->state].update, a);
}

void switch_to(BtlAction* a, uint16_t state) {
  a->prevState = a->state;
  a->state = state;
  a->frames = 0;
  run_init(a);
}

void unlink_and_free(BtlWork* w, BtlAction* a) {
  if (BtlAction* next = btl_action_at(a->next)) next->prev = a->prev;
  if (BtlAction* prev = btl_action_at(a->prev)) prev->next = a->next;
  else w->actionList = a->next;
  sg_free(a);
}

void put(BtlPacket* p, uint64_t owner, uint8_t list) {
  if (!p) return;  // a creator still without a body gives no packet
  p->actionUid = owner;
  btlPacketRegister(p, list);
}

}  // namespace

BtlActionStateEntry* btlActionStateTable() { return sTable; }

int32_t btl_action_next_id() { return sNextId; }
void btl_action_set_next_id(int32_t id) { sNextId = id; }

void btlActionInitStateNon(BtlAction*) {}
void btlActionUpdateStateNon(BtlAction*) {}

// ---- Creation ----

GuestAddress btlActionCreate() {
  auto* a = static_cast<BtlAction*>(sg_malloc(sizeof(BtlAction), kSgHintEngine));
  if (!a) return 0;  // the engine allocator's failure is the caller's none
  std::memset(a, 0, sizeof *a);
  btlTargetInit(&a->command);
  a->pendingState = 0;
  a->decisionState = kBtlActAI;
  a->uid = btlGetUID();
  if (sNextId >= kIdWrap) sNextId = 1;
  a->runningId = sNextId++;
  a->idleAnimTimer = -1;
  a->idleShuffleCountdown = static_cast<uint16_t>(datCalcRand(60));
  BtlWork* w = btlWork();
  a->prev = 0;
  if (BtlAction* head = w ? btl_action_at(w->actionList) : nullptr) {
    head->prev = g(a);
    a->next = g(head);
  } else {
    a->next = 0;
  }
  if (w) w->actionList = g(a);
  switch_to(a, kBtlActNon);
  return g(a);
}

GuestAddress btlActionCreateWithUnit(int16_t side, uint16_t charId, GuestAddress dataUnit) {
  if (side != kBtlSideParty && side != kBtlSideEnemy) return 0;  // the callers pass only 0 or 1
  BtlUnit* u = btlUnitCreate(side);
  const GuestAddress unit = u ? qz_h2g(u) : 0;
  const GuestAddress action = btlActionCreate();
  BtlAction* a = btl_action_at(action);
  if (!a) return 0;
  btlActionSetUnit(action, unit);
  btlOrderAddAction(action);
  btlActionEnableUpdate(action);
  switch_to(a, kBtlActStandBy);
  if (side == kBtlSideParty) {
    if (charId == 1) {
      a->decisionState = kBtlActCommand;
      if (BtlWork* w = btlWork()) w->heroAction = action;
    }
    const DatSemblan* s = datSemblanGetByPcId(charId);
    // Mend: a character without a Semblan record (none is made) gives Semblan id 0, not a null read.
    if (u) btlUnitInitSemblan(u, s ? s->id : 0);
    a->flagsB |= kBtlActBSemblan;
  }
  if (dataUnit && u) {
    u->datUnit = dataUnit;
    btlUnitInitFromCharId(u, charId);
    if (datCalcIsDead(dataUnit, 0)) u->options |= kUnitDead;
  }
  // Mend: these are the unit's option bits (dead, on the field, the party's reaction bits), not
  // its model state word, whose 0x8 would mark the model as borrowed and never released.
  if (u) {
    u->options |= kUnitPlaced;
    if (side == kBtlSideParty) u->options |= kUnitPartyBits;
  }
  a->flagsB |= kBtlActBInBattle;
  btlBossOnActionCreate(action);
  return action;
}

void btlActionSetUnit(GuestAddress action, GuestAddress unit) {
  BtlAction* a = btl_action_at(action);
  a->unit = unit;
  a->flagsB |= kBtlActBHasUnit;
}
void btlActionEnableUpdate(GuestAddress action) { btl_action_at(action)->flagsA |= kBtlActAUpdate; }
void btlActionDisableUpdate(GuestAddress action) {
  btl_action_at(action)->flagsA &= static_cast<uint16_t>(~kBtlActAUpdate);
}

// ---- The machine ----

int32_t btlActionSetState(GuestAddress action, uint16_t state) {
  // The handlers have no result ("vp"): the switch reports 0.
  switch_to(btl_action_at(action), state);
  return 0;
}

void btlActionSetStateWithDelay(GuestAddress action, uint16_t state, uint16_t delay) {
  BtlAction* a = btl_action_at(action);
  if (delay == 0) {
    a->pendingState = 0;
    a->pendingDelay = 0;
    switch_to(a, state);
    return;
  }
  a->pendingState = state;
  a->pendingDelay = delay;
}

void btlActionUpdateAll() {
  BtlWork* w = btlWork();
  if (!w) return;
  for (GuestAddress cur = w->actionList; cur;) {
    BtlAction* a = btl_action_at(cur);
    cur = a->next;  // read first: the step may free the action
    if (a->pendingState != 0 && a->pendingDelay != 0) {
      if (--a->pendingDelay != 0) continue;
      switch_to(a, a->pendingState);
      a->pendingState = 0;
    }
    if (a->flagsB & kBtlActBSuspended) continue;
    if (a->flagsA & kBtlActAUpdate) {
      run_update(a);
      a->frames += 2;
    } else if (a->flagsB & kBtlActBRelease) {
      unlink_and_free(w, a);
    }
  }
}

void btlActionDestroyAll() {
  BtlWork* w = btlWork();
  if (!w) return;
  for (GuestAddress cur = w->actionList; cur;) {
    BtlAction* a = btl_action_at(cur);
    cur = a->next;
    unlink_and_free(w, a);
  }
}

GuestAddress btlActionFindById(int32_t runningId) {
  const BtlWork* w = btlWork();
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next)
    if (btl_action_at(cur)->runningId == runningId) return cur;
  return 0;
}

GuestAddress btlActionFindByUnit(GuestAddress unit) {
  const BtlWork* w = btlWork();
  for (GuestAddress cur = w ? w->actionList : 0; cur; cur = btl_action_at(cur)->next)
    if (btl_action_at(cur)->unit == unit) return cur;
  return 0;
}

// ---- Pending scene resets ----

void btlActionFlushPendingResets(GuestAddress action) {
  BtlWork* w = btlWork();
  if (!w || !(w->flags & kBtlFlagResetsPending)) return;
  const uint64_t owner = btl_action_at(action)->uid;
  const uint16_t bits = w->pendingResets;
  if (bits & kBtlResetLookAt) put(btlUnitCreateLookAtDeactivatePacket(0, 3), owner, kResetList1);
  if (bits & kBtlResetFormation) put(btlFormationCreateResetPacket(3, 0xFFF), owner, kResetList0);
  if (bits & kBtlResetIdle) {
    for (GuestAddress cur = w->actionList; cur;) {
      const BtlAction* a = btl_action_at(cur);
      cur = a->next;
      const BtlUnit* u = btl_unit_at(a->unit);
      // Mend: a unit without a data unit has no life to read and gets no packet.
      if (u && u->datUnit && !datCalcIsDead(u->datUnit, 0)) put(btlUnitCreateReturnToIdleAnimPacket(a->unit, 0), owner, kResetList1);
    }
  }
  if (bits & kBtlResetFadeIn) put(btlMainCreateUnitFadeInPacket(0), owner, kResetList1);
  if (bits & kBtlResetCrossfade) put(btlEffectCreateReleasePacket(8), owner, kResetList1);
  if (bits & kBtlResetCamera) put(btlCameraCreateSetStatePacket(action, kCameraReset), owner, kResetList0);
  w->pendingResets = 0;
  w->flags &= ~kBtlFlagResetsPending;
}

// ---- Attack helpers ----

int32_t btlActionUsesRangedAttack(GuestAddress action) {
  const BtlUnit* u = btl_unit_at(btl_action_at(action)->unit);
  if (!u) return 0;  // Mend: an action without a unit has no attack to place
  if (u->side == kBtlSideEnemy) {
    const GuestAddress rows = qz_guest_read32(kBtlEnemyModelTableWord);
    if (!rows) return 0;  // Mend: no enemy table loaded, nothing to read
    uint16_t ranged;
    std::memcpy(&ranged, qz_g2h(rows + uint32_t{kBtlEnemyModelRowBytes} * u->charId + 34), sizeof ranged);
    return ranged == 1 ? 1 : 0;
  }
  if (u->side != kBtlSideParty) return 0;
  if (u->charId == 2 || u->charId == 3) return 1;
  if (FUN_002d5bf0(qz_h2g(u))) return 1;
  if (u->charId == 1 && u->datUnit) {
    const int32_t type = datCalcGetHeldWeaponType(qz_guest_ptr<DatUnit>(u->datUnit));
    if (type == 6 || type == 7) return 1;
  }
  return 0;
}

void btlActionGetAttackEffectFormations(GuestAddress action, uint16_t skill, int16_t* swing, int16_t* heavy,
                                        int16_t* finishLight, int16_t* finishHeavy) {
  int16_t out[4] = {0, 1, 7, 9};
  const BtlUnit* u = btl_unit_at(btl_action_at(action)->unit);
  const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
  // Mend: without a unit, a skill table or a row for the skill there is nothing to choose by; the
  // plain slots stay.
  const bool approach = u && rows && skill < kDatSkillRows && (*qz_guest_ptr<uint8_t>(rows + 44u * skill) & 0x2);
  if (approach) {
    DatUnit* dat = u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr;
    if (u->side == kBtlSideParty && (u->charId == 3 || FUN_002d5bf0(qz_h2g(u)))) {
      static constexpr int16_t kByWeapon[3][4] = {{14, 17, 20, 23}, {15, 18, 21, 24}, {16, 19, 22, 25}};
      const int32_t byte = dat ? FUN_003093a0(dat) : 0;
      std::memcpy(out, kByWeapon[byte == 2 ? 1 : byte == 3 ? 2 : 0], sizeof out);
    } else {
      static constexpr int16_t kByAttribute[7][4] = {{2, 3, 6, 8}, {0, 1, 7, 9}, {4, 5, 7, 9}, {2, 3, 6, 8},
                                                     {0, 1, 7, 9}, {0, 1, 7, 9}, {4, 5, 7, 9}};
      const auto a = static_cast<uint32_t>(datCalcGetSkillAttribute(dat, skill));
      if (a <= 6) std::memcpy(out, kByAttribute[a], sizeof out);
    }
  }
  *swing = out[0], *heavy = out[1], *finishLight = out[2], *finishHeavy = out[3];
}

void btlActionResolutionReset(void* record) {
  auto* r = static_cast<BtlResolution*>(record);
  std::memset(r, 0, sizeof *r);
  r->attribute = 0xFF;
}
