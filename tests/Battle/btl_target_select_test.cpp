// Target selection over planted actions, units and data units: collection by sides, filters and
// status masks for party, enemy and Semblan actors; collection from a skill's columns with the
// side swap; the remembered target and its look-ups; the pad cursor across the line of sight and
// along the party order, with held and new presses; the cursor's start for curing, buffing and
// healing skills. The group bounds and the buff test are recording stand-ins.
#include "Battle/btl_target_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_core_calls.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "battle_data_fixture.h"
#include "platform/runtime/ee_float.h"

namespace btl_target_select_test {

constexpr GuestAddress kWork = 0x1C00000, kActions = 0x1C10000, kUnits = 0x1C40000, kDats = 0x1CA0000;
constexpr uint32_t kDead = 0x80000, kDown = 0x100000;

float groupCentre[3];
std::vector<int32_t> boundsMasks;
std::vector<uint32_t> buffMasks;
GuestAddress buffedExcept = 0;  // has_buff answers 1 for every data unit but this one

float bounds_stand_in(int32_t mask, int32_t exclude, float* centre, float*, float*, int32_t mode) {
  boundsMasks.push_back(mask | exclude << 8 | mode << 16);
  std::memcpy(centre, groupCentre, 12);
  return 0.0f;
}
int32_t buff_stand_in(DatUnit* unit, uint32_t mask) {
  buffMasks.push_back(mask);
  return qz_h2g(unit) == buffedExcept ? 0 : 1;
}

class TargetSelect : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadRecordSize);
    boundsMasks.clear();
    buffMasks.clear();
    buffedExcept = 0;
    BtlTargetSelectCalls c = btlTargetSelectDefaultCalls();
    c.group_bounds = bounds_stand_in;
    c.has_buff = buff_stand_in;
    btlTargetSelectUseCalls(&c);
    n_ = 0;
  }
  void TearDown() override {
    btlTargetSelectUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* w() { return qz_guest_ptr<BtlWork>(kWork); }

  // A new action at the action list's tail with a unit at its side's newest end: on the field,
  // in the battle, alive with 100 HP unless told otherwise. UIDs are 1 upward.
  GuestAddress add(uint8_t side, uint32_t status = 0, uint16_t hp = 100, bool onField = true,
                   uint16_t flagsB = kBtlActBHasUnit | kBtlActBInBattle) {
    const int i = n_++;
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDats + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlAction* act = btl_action_at(a);
    act->uid = static_cast<uint64_t>(i + 1);
    act->flagsB = flagsB;
    act->unit = u;
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    unit->id = 100 + i;
    unit->options = onField ? kBtlUnitOptOnField : 0;
    unit->datUnit = d;
    DatUnit* dat = qz_guest_ptr<DatUnit>(d);
    dat->hp = hp;
    dat->badStatus = status;
    GuestAddress* link = &w()->actionList;
    while (*link) link = &btl_action_at(*link)->next;
    *link = a;
    auto& list = w()->unitLists[side];
    if (list.newest) {
      btl_unit_at(list.newest)->next = u;
      unit->prev = list.newest;
    } else {
      list.oldest = u;
    }
    list.newest = u;
    return a;
  }
  static BtlUnit* unit(GuestAddress a) { return btl_unit_at(btl_action_at(a)->unit); }
  static DatUnit* dat(GuestAddress a) { return qz_guest_ptr<DatUnit>(unit(a)->datUnit); }
  static std::vector<GuestAddress> listed(const BtlTargetSelection& s) {
    return {s.candidates, s.candidates + (s.count < 12 ? s.count : 12)};
  }
  static void plant(BtlTargetSelection& s, std::initializer_list<GuestAddress> c, uint16_t current) {
    std::memset(&s, 0, sizeof s);
    for (GuestAddress a : c) s.candidates[s.count++] = a;
    s.current = current;
  }
  static void pad(uint16_t repeat, uint16_t pressed) {
    HPadRecord* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
    p->repeat = repeat;
    p->pressed = pressed;
    p->dirRepeat = 0;
    p->dirPressed = 0;
  }
  int n_ = 0;
};

// ---- Collecting ----

TEST_F(TargetSelect, CollectsBySidesFiltersAndStatusMaskForEveryKindOfActor) {
  std::map<std::string, GuestAddress> by;
  by["P0"] = add(0);
  by["P1"] = add(0, kDead, 0);
  by["P2"] = add(0, kDown);
  by["E0"] = add(1);
  by["E1"] = add(1, 0x4);
  by["E2"] = add(1, kDown);
  by["E3"] = add(1, 0x2);
  by["E4"] = add(1, 0, 100, /*onField=*/false);
  by["E5"] = add(1, 0, 100, true, kBtlActBHasUnit);  // not in the battle
  by["S0"] = add(2, kDead, 0, /*onField=*/false);
  auto name_of = [&](GuestAddress a) {
    for (auto& [k, v] : by)
      if (v == a) return k;
    return std::string("?");
  };
  struct Case {
    const char* actor;  // "" none
    int sides, filter;
    uint32_t mask;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"P0", 2, 0, 0, {"E0", "E1", "E2", "E3"}},
      {"", 2, 0, 0, {"E0", "E1", "E2", "E3", "E5"}},  // no actor: the battle flag is not asked
      {"E0", 2, 0, 0, {"P0", "P2"}},
      {"E0", 2, 4, 0, {"P0", "P1", "P2"}},  // dead units too
      {"P0", 1, 2, 0, {"P2"}},              // not the actor itself
      {"P0", 3, 8, 0, {"P2", "E2"}},        // only downed units
      {"P0", 2, 0, 0x2, {"E1"}},  // healthy, down-only and masked units are left out
      {"P0", 3, 1, 0, {"P0"}},    // the actor alone, whatever the sides
      {"E1", 0, 1, 0x2, {"E1"}},
      {"S0", 1, 0, 0, {}},
      {"S0", 2, 0, 0, {}},
      {"S0", 4, 0, 0, {"S0"}},  // Semblans off the field and dead
      {"P0", 4, 2, 0, {"S0"}},
  };
  for (const Case& c : cases) {
    BtlTargetSelection s{};
    s.rememberedUid = 77;
    s.current = 5;
    const GuestAddress actor = *c.actor ? by[c.actor] : 0;
    const int32_t n = btlTargetSelectionCollectUnits(actor, &s, c.sides, c.filter, static_cast<int32_t>(c.mask));
    std::vector<std::string> got;
    for (GuestAddress a : listed(s)) got.push_back(name_of(a));
    const std::string label = std::string(c.actor) + " sides " + std::to_string(c.sides) + " filter " +
                              std::to_string(c.filter) + " mask " + std::to_string(c.mask);
    EXPECT_EQ(got, c.want) << label;
    EXPECT_EQ(n, static_cast<int32_t>(c.want.size())) << label;
    EXPECT_EQ(s.current, 0) << label;
    EXPECT_EQ(s.rememberedUid, 77u) << label;  // survives the rebuild
    for (size_t i = c.want.size(); i < 12; ++i) EXPECT_EQ(s.candidates[i], 0u) << label;
  }
}

TEST_F(TargetSelect, CollectionKeepsTwelveAndNeverReachesTheRememberedTarget) {
  const GuestAddress actor = add(0);
  std::vector<GuestAddress> enemies;
  for (int i = 0; i < 14; ++i) enemies.push_back(add(1));
  BtlTargetSelection s{};
  s.rememberedUid = 0x1122334455667788ull;
  EXPECT_EQ(btlTargetSelectionCollectUnits(actor, &s, 2, 0, 0), 12);
  EXPECT_EQ(s.count, 12);
  EXPECT_EQ(listed(s), std::vector<GuestAddress>(enemies.begin(), enemies.begin() + 12));
  EXPECT_EQ(s.rememberedUid, 0x1122334455667788ull);
}

TEST_F(TargetSelect, CollectionForASkillReadsItsColumnsAndSwapsSidesOnRequest) {
  const GuestAddress p0 = add(0), p1 = add(0), e0 = add(1), e1 = add(1, 0x4);
  struct Case {
    uint8_t sides, filter;
    uint16_t mask;
    int swap;
    std::vector<GuestAddress> want;
  };
  const Case cases[] = {
      {1, 0, 0, 0, {p0, p1}},
      {1, 0, 0, 1, {e0, e1}},
      {2, 0, 0, 1, {p0, p1}},
      {3, 0, 0, 1, {p0, p1, e0, e1}},
      {1, 1, 0, 0, {p0}},
      {1, 1, 0, 1, {e0, e1}},       // self only turns into not self, on the other side
      {3, 1, 0, 1, {p1, e0, e1}},   // not self
      {2, 0, 0x4, 0, {}},           // e1 carries a bit of the mask, e0 no status at all
      {2, 0, 0x8, 0, {e1}},
  };
  for (const Case& c : cases) {
    DatSkillRow& row = skill(40);
    row.target[0] = 7;  // row byte 8: the target class
    row.target[1] = c.sides;
    row.target[2] = c.filter;
    std::memcpy(&row.target[4], &c.mask, 2);  // row bytes 12-13
    BtlTargetSelection s{};
    const std::string label = "sides " + std::to_string(c.sides) + " filter " + std::to_string(c.filter) +
                              " swap " + std::to_string(c.swap);
    EXPECT_EQ(btlTargetSelectionCollectForSkill(p0, &s, 40, c.swap), 7) << label;
    EXPECT_EQ(listed(s), c.want) << label;
  }
  EXPECT_EQ(btlTargetSelectionCollectForSkill(p0, nullptr, 40, 0), 7);  // the class alone
  // A skill id past the table reads as a row of zeros: no class, no sides, nobody.
  BtlTargetSelection s{};
  s.count = 3;
  EXPECT_EQ(btlTargetSelectionCollectForSkill(p0, &s, kDatSkillRows, 0), 0);
  EXPECT_EQ(s.count, 0);
}

// ---- The remembered target ----

TEST_F(TargetSelect, TheRememberedTargetIsFoundAgainOrTheCursorStartsAtTheFirst) {
  const GuestAddress p0 = add(0), e0 = add(1), e1 = add(1), e2 = add(1, kDead, 0);
  BtlTargetSelection s{};
  btlTargetSelectionCollectUnits(p0, &s, 2, 4, 0);
  ASSERT_EQ(listed(s), (std::vector<GuestAddress>{e0, e1, e2}));

  btlFormationEntrySetSelected(&s, e1);
  EXPECT_EQ(s.rememberedUid, btl_action_at(e1)->uid);
  btlFormationEntrySetSelected(&s, 0);  // nothing chosen: the remembered target stays
  EXPECT_EQ(s.rememberedUid, btl_action_at(e1)->uid);
  EXPECT_EQ(btlTargetSelectionSelectByUid(&s), 1);
  EXPECT_EQ(s.current, 1);
  EXPECT_EQ(btlFormationCurrentEntry(&s), e1);
  EXPECT_EQ(func_002c08c0(&s), e1);

  // The remembered action has left the list: candidate 0 and 0.
  btlTargetSelectionCollectUnits(p0, &s, 2, 4, 0);
  s.candidates[1] = e2;
  s.count = 2;
  s.current = 1;
  EXPECT_EQ(btlTargetSelectionSelectByUid(&s), 0);
  EXPECT_EQ(s.current, 0);
  s.rememberedUid = 0;
  s.current = 1;
  EXPECT_EQ(btlTargetSelectionSelectByUid(&s), 0);
  EXPECT_EQ(s.current, 0);

  // The action-list search passes by dead units and actions outside the battle.
  s.rememberedUid = btl_action_at(e2)->uid;
  EXPECT_EQ(func_002c08c0(&s), 0u);
  s.rememberedUid = btl_action_at(e0)->uid;
  btl_action_at(e0)->flagsB = kBtlActBHasUnit;
  EXPECT_EQ(func_002c08c0(&s), 0u);
  unit(e0)->datUnit = 0;  // without a data unit a unit counts as alive
  btl_action_at(e0)->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
  EXPECT_EQ(func_002c08c0(&s), e0);
  s.current = 12;
  EXPECT_EQ(btlFormationCurrentEntry(&s), 0u);
}

TEST_F(TargetSelect, AnAssignedTargetAndACopiedOneBecomeTheRememberedTarget) {
  const GuestAddress p0 = add(0), p1 = add(0), e0 = add(1), e1 = add(1);
  func_002c0a50(unit(p1)->id, unit(e1)->id);
  EXPECT_EQ(btl_action_at(p1)->selection.rememberedUid, btl_action_at(e1)->uid);
  EXPECT_EQ(btl_action_at(p0)->selection.rememberedUid, 0u);
  func_002c0a50(unit(p1)->id, 999);  // no unit of that id: nothing changes
  EXPECT_EQ(btl_action_at(p1)->selection.rememberedUid, btl_action_at(e1)->uid);
  btlFormationEntryCopySelected(p0 + offsetof(BtlAction, selection), p1 + offsetof(BtlAction, selection));
  EXPECT_EQ(btl_action_at(p0)->selection.rememberedUid, btl_action_at(e1)->uid);

  BtlTargetSelection s{};
  plant(s, {p0, e0, e1}, 0);
  EXPECT_EQ(btlEffectCollectGenusMask(&s), 0x3);
  plant(s, {e0}, 0);
  EXPECT_EQ(btlEffectCollectGenusMask(&s), 0x2);
}

// ---- The cursor ----

class TargetCursor : public TargetSelect {
 protected:
  void SetUp() override {
    TargetSelect::SetUp();
    actor_ = add(0);
    place(actor_, 0, 1000);  // the actor looks down the z axis at the group's centre
    groupCentre[0] = groupCentre[1] = groupCentre[2] = 0.0f;
  }
  // The unit's sphere centre (no offset, identity rotation) at (x, 0, z).
  static void place(GuestAddress a, float x, float z) {
    BtlUnit* u = unit(a);
    u->pos[0] = x, u->pos[1] = 0, u->pos[2] = z;
    u->rot[3] = 1.0f;
    u->scale = 1.0f;
  }
  GuestAddress actor_ = 0;
  QzpcEeFloatModeScope mode_;
};

TEST_F(TargetCursor, LeftAndRightStepAcrossTheLineOfSightAndWrapOnlyOnANewPress) {
  const GuestAddress e0 = add(1), e1 = add(1), e2 = add(1);
  place(e0, 200, 0);
  place(e1, -200, 0);
  place(e2, 50, 0);
  // Across the line from the group to the actor the order is e1, e2, e0.
  BtlTargetSelection s{};
  plant(s, {e0, e1, e2}, 1);
  struct Step {
    uint16_t repeat, pressed;
    uint16_t want;
  };
  const Step steps[] = {
      {0x2000, 0, 2},       // held right: e1 -> e2
      {0x2000, 0, 0},       // e2 -> e0
      {0x2000, 0, 0},       // held on the last: stays
      {0x2000, 0x2000, 1},  // a new press wraps to the first
      {0x8000, 0, 1},       // held left on the first: stays
      {0x8000, 0x8000, 0},  // a new press wraps to the last
      {0x8000, 0, 2},
      {0xA000, 0, 0},  // right wins over left
      {0, 0x2000, 0},  // a new press alone, without the repeat word, does not move
  };
  for (const Step& st : steps) {
    pad(st.repeat, st.pressed);
    func_002c0070(actor_, &s);
    EXPECT_EQ(s.current, st.want) << std::hex << st.repeat << " " << st.pressed;
  }
  ASSERT_FALSE(boundsMasks.empty());
  EXPECT_EQ(boundsMasks.back(), 0x10002);  // the group of the candidates' sides, nobody excluded, mode 1
  // The stick words move it alike.
  HPadRecord* p = qz_guest_ptr<HPadRecord>(kwln::kPads);
  pad(0, 0);
  p->dirRepeat = 0x8000;
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 2);
  // With one candidate nothing happens.
  plant(s, {e0}, 0);
  pad(0x2000, 0x2000);
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 0);
}

TEST_F(TargetCursor, EqualLateralKeysKeepTheListOrder) {
  const GuestAddress e0 = add(1), e1 = add(1), e2 = add(1);
  place(e0, 100, 0);
  place(e1, 100, 300);  // the same distance on the same side of the line
  place(e2, -100, 0);
  BtlTargetSelection s{};
  plant(s, {e0, e1, e2}, 2);
  // Order e2, e0, e1.
  pad(0x2000, 0);
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 0);
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 1);
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 1);
}

TEST_F(TargetCursor, UpAndDownFollowThePartyOrderAndLeaveOtherCandidatesAlone) {
  // Party units in creation order: the actor (rank 0), m1 (1), m2 (2); the candidate list holds
  // them out of that order, with an enemy between.
  const GuestAddress m1 = add(0), m2 = add(0), e0 = add(1);
  BtlTargetSelection s{};
  plant(s, {m1, e0, actor_, m2}, 3);  // on m2; falling rank: m2, m1, actor
  struct Step {
    uint16_t repeat, pressed, want;
  };
  const Step steps[] = {
      {0x1000, 0, 0},       // up: m2 -> m1
      {0x1000, 0, 2},       // m1 -> the actor (rank 0)
      {0x1000, 0, 2},       // held: stays
      {0x1000, 0x1000, 3},  // new press: wraps to m2
      {0x4000, 0, 3},       // down on the first: stays
      {0x4000, 0x4000, 2},  // wraps to the last
      {0x4000, 0, 0},
  };
  for (const Step& st : steps) {
    pad(st.repeat, st.pressed);
    func_002c0070(actor_, &s);
    EXPECT_EQ(s.current, st.want) << std::hex << st.repeat << " " << st.pressed;
  }
  s.current = 1;  // on the enemy: up and down find no position and the cursor stays
  pad(0x1000, 0x1000);
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 1);
  plant(s, {e0, e0}, 1);  // no party candidate at all
  func_002c0070(actor_, &s);
  EXPECT_EQ(s.current, 1);
}

// ---- The cursor's start ----

TEST_F(TargetSelect, TheCursorStartsOnWhoNeedsTheSkill) {
  const GuestAddress actor = add(0), a = add(0, 0, 50), b = add(0, 0x4, 30), c = add(0, 0, 30);
  dat(a)->sp = 10;
  dat(b)->sp = 20;
  dat(c)->sp = 5;
  buffedExcept = unit(c)->datUnit;
  struct Case {
    int16_t kind;
    uint8_t cls, cureKind;
    uint32_t cured, buffs;
    uint8_t hpMode, spMode;
    uint16_t want;
  };
  const Case cases[] = {
      {2, 0, 2, 0x4, 0, 0, 0, 1},      // the first candidate with a cured ailment
      {2, 0, 2, 0x8, 0x10, 2, 0, 2},   // nobody ails: the first without the buff
      {1, 0, 0, 0, 0, 2, 0, 1},        // healing: the lowest HP, the first of equals
      {3, 0, 0, 0, 0, 1, 5, 2},        // damage HP mode; SP healing: the lowest SP
      {2, 0, 1, 0x4, 0, 0, 2, 2},      // a cure kind other than 2 is no cure: the lowest SP
      {2, 0, 0, 0, 0, 1, 0, 0},        // nothing to heal: the cursor stays
      {2, 3, 0, 0, 0, 2, 0, 0},        // a skill with a target class of its own
      {4, 0, 0, 0, 0, 2, 0, 0},        // not an attack, skill or item
  };
  for (const Case& k : cases) {
    DatSkillRow& row = skill(60);
    std::memset(&row, 0, sizeof row);
    row.target[0] = k.cls;
    row.ailmentMode = k.cureKind;
    row.ailmentMask = k.cured;
    row.buffMask = k.buffs;
    row.hpMode = k.hpMode;
    row.spMode = k.spMode;
    BtlAction* act = btl_action_at(actor);
    act->command.kind = k.kind;
    act->command.skillId = 60;
    buffMasks.clear();
    BtlTargetSelection& s = act->selection;
    plant(s, {a, b, c}, 0);
    func_002c0ac0(actor, &s);
    EXPECT_EQ(s.current, k.want) << "kind " << k.kind << " hp mode " << int(k.hpMode);
    if (k.buffs) {
      EXPECT_EQ(buffMasks, (std::vector<uint32_t>{0x10, 0x10, 0x10}));
    }
  }
  // One candidate: nothing moves.
  BtlTargetSelection s{};
  plant(s, {b}, 0);
  skill(60).hpMode = 2;
  func_002c0ac0(actor, &s);
  EXPECT_EQ(s.current, 0);
}

}  // namespace btl_target_select_test
