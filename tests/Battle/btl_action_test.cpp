// Battle actions: creation and the running-id wrap, the action list, the state table, the
// immediate and delayed switches, the per-frame step (suspension, release, the frame counter),
// destruction, the look-ups, creation with a unit, the flush of the pending scene resets and the
// cleared result record. The states' handlers are recording stand-ins put into the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kDat = 0x1E20000;  // data units, 0x100 apart

std::vector<std::string> seen;
// What the stand-in of state 5 switches to from its update (0 none).
uint16_t switch_from_update = 0;

void note(const char* what, const BtlAction* a) {
  char line[64];
  std::snprintf(line, sizeof line, "%s %d s%u f%d", what, a->runningId, a->state, a->frames);
  seen.push_back(line);
}
void rec_init(BtlAction* a) { note("init", a); }
void rec_update(BtlAction* a) {
  note("update", a);
  if (a->state == 5 && switch_from_update) btlActionSetState(qz_h2g(a), switch_from_update);
}
// An update that disables itself and asks for release: the next step frees the action.
void leave_update(BtlAction* a) {
  note("leave", a);
  btlActionDisableUpdate(qz_h2g(a));
  a->flagsB |= kBtlActBRelease;
}

BtlWork* set_up() {
  EXPECT_EQ(qz_guest_init(), 0);
  engine_standin::install();
  engine_standin::state().freed.clear();
  std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
  qz_guest_write32(kBtlWorkPointer, kWork);
  BtlActionStateEntry* t = btlActionStateTable();
  const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
  const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
  for (int s = 1; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
  t[kBtlActExit].update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&leave_update), "vp");
  seen.clear();
  switch_from_update = 0;
  return qz_guest_ptr<BtlWork>(kWork);
}

// The modules actions call that are not built yet keep trap bodies, which give 0 here.
class BtlAction_ : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    ASSERT_EQ(qz_guest_init(), 0);  // the table is made at the guest's start
    const BtlActionStateEntry* t = btlActionStateTable();
    saved_.assign(t, t + kBtlActStateCount);
  }
  void TearDown() override {
    // The real handlers come back for the suites that follow (set_up() puts in recorders).
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  std::vector<BtlActionStateEntry> saved_;
};

BtlAction* at(GuestAddress a) { return btl_action_at(a); }
std::vector<GuestAddress> list(const BtlWork* w) {
  std::vector<GuestAddress> out;
  GuestAddress prev = 0;
  for (GuestAddress a = w->actionList; a; a = at(a)->next) {
    EXPECT_EQ(at(a)->prev, prev);
    out.push_back(a);
    prev = a;
  }
  return out;
}
bool freed(GuestAddress a) {
  for (GuestAddress f : engine_standin::state().freed)
    if (f == a) return true;
  return false;
}

TEST_F(BtlAction_, CreationFillsTheRecordInsertsAtTheHeadAndWrapsTheRunningId) {
  BtlWork* w = set_up();
  btl_action_set_next_id(7);
  const GuestAddress a = btlActionCreate();
  const GuestAddress b = btlActionCreate();
  EXPECT_EQ(list(w), (std::vector<GuestAddress>{b, a}));
  const BtlAction* r = at(a);
  EXPECT_EQ(r->runningId, 7);
  EXPECT_EQ(at(b)->runningId, 8);
  EXPECT_EQ(r->state, 0);
  EXPECT_EQ(r->prevState, 0);
  EXPECT_EQ(r->pendingState, 0);
  EXPECT_EQ(r->decisionState, kBtlActAI);
  EXPECT_EQ(r->idleAnimTimer, -1);
  EXPECT_LT(r->idleShuffleCountdown, 60);
  EXPECT_NE(r->uid, 0u);
  EXPECT_NE(r->uid, at(b)->uid);
  EXPECT_EQ(r->flagsA, 0);
  EXPECT_EQ(r->unit, 0u);
  EXPECT_EQ(r->result.messageId, 0);  // the rest of the 0xCD fill is gone too
  EXPECT_TRUE(seen.empty());          // NON's init does nothing

  btl_action_set_next_id(0x0FFFFFFF);
  EXPECT_EQ(at(btlActionCreate())->runningId, 1);
  EXPECT_EQ(btl_action_next_id(), 2);
}

TEST_F(BtlAction_, TheTableNamesTheStatesAtStartUp) {
  set_up();
  ASSERT_EQ(qz_guest_init(), 0);  // the start-up routine fills the table again
  const BtlActionStateEntry* t = btlActionStateTable();
  const struct {
    int id;
    const char* name;
  } cases[] = {{0, "NON"}, {3, "START HOME"}, {24, "SEMBLAN"}, {26, "ESCAPE_MES"}, {32, "END HOME"}, {35, "TEST"}};
  for (const auto& c : cases) {
    ASSERT_NE(t[c.id].name, 0u) << c.id;
    EXPECT_STREQ(static_cast<const char*>(qz_g2h(t[c.id].name)), c.name) << c.id;
    EXPECT_NE(t[c.id].init, 0u);
    EXPECT_NE(t[c.id].update, 0u);
  }
}

TEST_F(BtlAction_, SwitchesRunTheInitAndADelayedSwitchFiresAtTheNextStep) {
  BtlWork* w = set_up();
  const GuestAddress a = btlActionCreate();
  btlActionEnableUpdate(a);
  btlActionSetState(a, 1);
  EXPECT_EQ(at(a)->state, 1);
  EXPECT_EQ(at(a)->prevState, 0);

  // Delay 1: entered at the start of the next step, whose update then runs in the new state.
  btlActionSetStateWithDelay(a, 4, 1);
  EXPECT_EQ(at(a)->state, 1);
  seen.clear();
  btlActionUpdateAll();
  const int id = at(a)->runningId;
  const std::string pre = std::to_string(id) + " s4 f";
  EXPECT_EQ(seen, (std::vector<std::string>{"init " + pre + "0", "update " + pre + "0"}));
  EXPECT_EQ(at(a)->prevState, 1);
  EXPECT_EQ(at(a)->pendingState, 0);
  EXPECT_EQ(at(a)->frames, 2);

  // Delay 3: two steps without an update, the switch and its update on the third.
  btlActionSetStateWithDelay(a, 5, 3);
  seen.clear();
  btlActionUpdateAll();
  btlActionUpdateAll();
  EXPECT_TRUE(seen.empty());
  btlActionUpdateAll();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(at(a)->state, 5);

  // Delay 0 switches at once and clears what was pending.
  at(a)->pendingState = 7, at(a)->pendingDelay = 9;
  btlActionSetStateWithDelay(a, 6, 0);
  EXPECT_EQ(at(a)->state, 6);
  EXPECT_EQ(at(a)->pendingState, 0);
  EXPECT_EQ(at(a)->pendingDelay, 0);

  // A pending state 0 with a delay, or a pending state with delay 0, never fires.
  for (const auto& [state, delay] : {std::pair<uint16_t, uint16_t>{0, 2}, {9, 0}}) {
    at(a)->pendingState = state, at(a)->pendingDelay = delay;
    for (int i = 0; i < 4; ++i) btlActionUpdateAll();
    EXPECT_EQ(at(a)->state, 6) << state << "/" << delay;
  }
  EXPECT_EQ(list(w).size(), 1u);
}

TEST_F(BtlAction_, TheFrameCounterReadsTwoAtTheFirstUpdateAfterASwitchFromAnUpdate) {
  set_up();
  const GuestAddress a = btlActionCreate();
  btlActionEnableUpdate(a);
  btlActionSetState(a, 5);
  switch_from_update = 2;
  btlActionUpdateAll();  // state 5's update switches to 2
  switch_from_update = 0;
  EXPECT_EQ(at(a)->state, 2);
  EXPECT_EQ(at(a)->prevState, 5);
  seen.clear();
  btlActionUpdateAll();
  EXPECT_EQ(seen, (std::vector<std::string>{"update " + std::to_string(at(a)->runningId) + " s2 f2"}));
  EXPECT_EQ(at(a)->frames, 4);
}

TEST_F(BtlAction_, TheStepSkipsSuspendedActionsAndFreesReleasedOnesWhileWalking) {
  BtlWork* w = set_up();
  const GuestAddress a = btlActionCreate(), b = btlActionCreate(), c = btlActionCreate();
  for (GuestAddress x : {a, b, c}) btlActionEnableUpdate(x), btlActionSetState(x, 1);
  at(c)->flagsB |= kBtlActBSuspended;
  btlActionSetState(b, kBtlActExit);
  seen.clear();
  btlActionUpdateAll();  // b leaves: update off, release asked
  EXPECT_EQ(seen.size(), 2u);  // b's leave and a's update; c is suspended
  EXPECT_EQ(at(c)->frames, 0);
  EXPECT_FALSE(freed(b));
  // Releasing the action being stepped: its next link was read first, so a is still stepped.
  seen.clear();
  btlActionUpdateAll();
  EXPECT_TRUE(freed(b));
  EXPECT_EQ(list(w), (std::vector<GuestAddress>{c, a}));
  EXPECT_EQ(seen, (std::vector<std::string>{"update " + std::to_string(at(a)->runningId) + " s1 f2"}));
  // A release request is not acted on while the update is enabled.
  at(a)->flagsB |= kBtlActBRelease;
  btlActionUpdateAll();
  EXPECT_EQ(list(w).size(), 2u);
  // The head itself released.
  at(c)->flagsB = kBtlActBRelease;
  btlActionDisableUpdate(c);
  btlActionUpdateAll();
  EXPECT_EQ(list(w), (std::vector<GuestAddress>{a}));
}

TEST_F(BtlAction_, LookUpsTakeTheFirstMatchAndDestroyAllFreesEveryActionWithoutHandlers) {
  BtlWork* w = set_up();
  const GuestAddress a = btlActionCreate(), b = btlActionCreate(), c = btlActionCreate();
  btlActionSetUnit(a, 0x1E40000);
  btlActionSetUnit(b, 0x1E41000);
  EXPECT_EQ(at(a)->flagsB & kBtlActBHasUnit, kBtlActBHasUnit);
  EXPECT_EQ(btlActionFindByUnit(0x1E41000), b);
  EXPECT_EQ(btlActionFindByUnit(0x1E42000), 0u);
  EXPECT_EQ(btlActionFindById(at(a)->runningId), a);
  EXPECT_EQ(btlActionFindById(at(c)->runningId), c);
  EXPECT_EQ(btlActionFindById(at(a)->runningId + 100), 0u);
  // A released action's unit no longer matches.
  btlActionDisableUpdate(b);
  at(b)->flagsB |= kBtlActBRelease;
  btlActionUpdateAll();
  EXPECT_EQ(btlActionFindByUnit(0x1E41000), 0u);

  btlActionEnableUpdate(a);
  seen.clear();
  btlActionDestroyAll();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(w->actionList, 0u);
  EXPECT_TRUE(freed(a) && freed(b) && freed(c));
  EXPECT_EQ(btlActionFindById(1), 0u);
}

TEST_F(BtlAction_, CreationWithAUnitBindsItsSideAndEntersStandBy) {
  BtlWork* w = set_up();
  std::memset(qz_g2h(kDat), 0, 0x200);
  qz_guest_ptr<DatUnit>(kDat)->hp = 0;      // a dead enemy
  qz_guest_ptr<DatUnit>(kDat + 0x100)->hp = 50;
  const GuestAddress e = btlActionCreateWithUnit(1, 40, kDat);
  const GuestAddress m = btlActionCreateWithUnit(0, 2, kDat + 0x100);
  const GuestAddress bare = btlActionCreateWithUnit(1, 41, 0);
  EXPECT_EQ(list(w), (std::vector<GuestAddress>{bare, m, e}));
  struct Case {
    GuestAddress action;
    uint16_t flagsB;
    uint32_t unitState;
    GuestAddress datUnit;
    uint8_t side;
  } cases[] = {
      {e, 0x09, 0x9, kDat, 1},
      {m, 0x19, 0x2E8, kDat + 0x100, 0},
      {bare, 0x09, 0x8, 0, 1},
  };
  for (const Case& c : cases) {
    const BtlAction* a = at(c.action);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, kBtlActStandBy);
    EXPECT_EQ(a->prevState, 0);
    EXPECT_EQ(a->flagsA, kBtlActAUpdate);
    EXPECT_EQ(a->flagsB, c.flagsB);
    EXPECT_EQ(a->decisionState, kBtlActAI);
    const BtlUnit* u = btl_unit_at(a->unit);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->side, c.side);
    EXPECT_EQ(u->options & 0x2E9u, c.unitState) << c.action;
    EXPECT_EQ(u->state & 0x8u, 0u) << "the model is not marked borrowed";
    EXPECT_EQ(u->datUnit, c.datUnit);
    EXPECT_EQ(btlActionFindByUnit(a->unit), c.action);
  }
  EXPECT_NE(btl_unit_at(at(m)->unit)->semblan, 0u);  // the party member's Semblan unit
  EXPECT_EQ(btl_unit_at(at(m)->unit)->charId, 2);
  EXPECT_EQ(w->heroAction, 0u);
  EXPECT_EQ(btlActionCreateWithUnit(2, 1, 0), 0u);  // no third side

  // The hero decides through the command menu and takes the equipped stock Semblan.
  DatGameData& g = datGameData();
  g.equippedStockSlot = 0;
  g.stock[0].flags = 1;
  g.stock[0].id = 7;
  const GuestAddress hero = btlActionCreateWithUnit(0, 1, 0);
  EXPECT_EQ(w->heroAction, hero);
  EXPECT_EQ(at(hero)->decisionState, kBtlActCommand);
  EXPECT_EQ(at(hero)->flagsB, 0x19);
  const BtlUnit* semblan = btl_unit_at(btl_unit_at(at(hero)->unit)->semblan);
  ASSERT_NE(semblan, nullptr);
  EXPECT_EQ(semblan->charId, 7);
}

TEST_F(BtlAction_, TheFlushTurnsPendingResetsIntoPacketsOwnedByTheAction) {
  BtlWork* w = set_up();
  const GuestAddress a = btlActionCreate();
  // Nothing pending: the bits stay.
  w->pendingResets = kBtlResetCrossfade;
  btlActionFlushPendingResets(a);
  EXPECT_EQ(w->pendingResets, kBtlResetCrossfade);
  EXPECT_EQ(w->packetLists[1].head, 0u);

  w->flags = kBtlFlagResetsPending | 0x1;
  w->pendingResets = 0x3F;
  btlActionFlushPendingResets(a);
  EXPECT_EQ(w->pendingResets, 0);
  EXPECT_EQ(w->flags, 0x1u);
  // Of the six creators the crossfade's, the formation reset's and the camera's have bodies: the
  // crossfade's packet is on list 1, the reset over the party and enemy lists and the camera's RESET
  // with the action as its parameter on list 0, all owned by the action.
  const GuestAddress p = w->packetLists[1].head ? w->packetLists[1].head : w->packetLists[1].tail;
  ASSERT_NE(p, 0u);
  EXPECT_EQ(qz_guest_ptr<BtlPacket>(p)->actionUid, at(a)->uid);
  EXPECT_EQ(qz_guest_ptr<BtlPacket>(p)->list, 1);
  const auto on_list0 = [&](uint32_t kind) -> const BtlPacket* {
    for (GuestAddress q = w->packetLists[0].head; q; q = qz_guest_ptr<BtlPacket>(q)->next)
      if (qz_guest_ptr<BtlPacket>(q)->kindId == kind) return qz_guest_ptr<BtlPacket>(q);
    return nullptr;
  };
  const BtlPacket* reset = on_list0(0xB03);
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->actionUid, at(a)->uid);
  EXPECT_EQ(qz_guest_read32(reset->payload), 0x0FFF0003u) << "side mask 3, flags 0x0FFF";
  const BtlPacket* cam = on_list0(0x200);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->kindId, 0x200u);
  EXPECT_EQ(cam->actionUid, at(a)->uid);
  const auto* pl = qz_guest_ptr<BtlCameraSetStatePayload>(cam->payload);
  EXPECT_EQ(pl->state, 31);
  EXPECT_EQ(pl->param, a);
}

// An action driving a fresh unit of the side with the character (or enemy) id, no data unit.
GuestAddress action_with(uint8_t side, uint16_t charId) {
  BtlUnit* u = btlUnitCreate(side);
  u->charId = charId;
  const GuestAddress a = btlActionCreate();
  btlActionSetUnit(a, qz_h2g(u));
  return a;
}

TEST_F(BtlAction_, TheAttackHelpersChooseByTheUnitAndTheSkill) {
  set_up();
  constexpr GuestAddress kEnemyRows = 0x1E50000, kSkillRows = 0x1E60000, kClassRows = 0x1E70000;
  qz_guest_write32(kBtlEnemyModelTableWord, kEnemyRows);
  qz_guest_write32(kDatSkillRowsWord, kSkillRows);
  qz_guest_write32(kDatSkillClassRowsWord, kClassRows);
  std::memset(qz_g2h(kEnemyRows), 0, 232 * 8);
  *qz_guest_ptr<uint16_t>(kEnemyRows + 232 * 5 + 34) = 1;
  *qz_guest_ptr<uint16_t>(kEnemyRows + 232 * 6 + 34) = 2;
  const struct {
    uint8_t side;
    uint16_t id;
    int32_t ranged;
  } ranged[] = {{1, 5, 1}, {1, 6, 0}, {0, 2, 1}, {0, 3, 1}, {0, 4, 0}, {2, 5, 0}};
  for (const auto& c : ranged) EXPECT_EQ(btlActionUsesRangedAttack(action_with(c.side, c.id)), c.ranged) << c.id;

  // Skill 10 is of the approach class, skill 11 not; the attribute is the class row's byte.
  std::memset(qz_g2h(kSkillRows), 0, 44 * 12);
  *qz_guest_ptr<uint8_t>(kSkillRows + 44 * 10) = 0x2;
  const struct {
    uint8_t side;
    uint16_t id, skill;
    int8_t attribute;
    int16_t want[4];
  } cases[] = {
      {1, 5, 11, 0, {0, 1, 7, 9}},   {1, 5, 10, 0, {2, 3, 6, 8}},  {1, 5, 10, 2, {4, 5, 7, 9}},
      {1, 5, 10, 3, {2, 3, 6, 8}},   {1, 5, 10, 6, {4, 5, 7, 9}},  {1, 5, 10, 1, {0, 1, 7, 9}},
      {1, 5, 10, 7, {0, 1, 7, 9}},   {1, 5, 10, -1, {0, 1, 7, 9}}, {0, 3, 10, 2, {14, 17, 20, 23}},
      {0, 3, 11, 2, {0, 1, 7, 9}},
  };
  for (const auto& c : cases) {
    *qz_guest_ptr<int8_t>(kClassRows + 2 * c.skill) = c.attribute;
    int16_t got[4] = {-5, -5, -5, -5};
    btlActionGetAttackEffectFormations(action_with(c.side, c.id), c.skill, &got[0], &got[1], &got[2], &got[3]);
    EXPECT_EQ(std::vector<int16_t>(got, got + 4), std::vector<int16_t>(c.want, c.want + 4))
        << int(c.side) << " " << c.skill << " " << int(c.attribute);
  }
}

TEST_F(BtlAction_, AClearedResultRecordIsZeroButItsAttribute) {
  set_up();
  BtlResolution r;
  std::memset(&r, 0x5A, sizeof r);
  btlActionResolutionReset(&r);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
  for (size_t i = 0; i < sizeof r; ++i) EXPECT_EQ(bytes[i], i == 25 ? 0xFF : 0) << i;
}

}  // namespace
