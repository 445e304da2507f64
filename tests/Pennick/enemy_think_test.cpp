// The enemy think task: creation and the restore of saved states, the per-frame dispatch with its
// activation distance, the engage mode's touch and fight wait, pausing, the think states kept in
// the rows, and the point helpers. Enemy and party rows are planted in the unit block; the task's
// neighbours (behaviours, movers, skirmishes, followers, casts) are a recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/q_unit_enemy.h"
#include "Pennick/w_stparts_ene.h"
#include "sg_test_arena.h"

namespace {

constexpr GuestAddress kGenus = 0x1E00000, kRes = 0x1E00100, kMoverBase = 0x1E01000, kSkirmishFake = 0x1E02000;
constexpr GuestAddress kDeathSeFake = 0x1E03000;

struct Answers {
  bool randomFloor = true, bossFloor = false;
  std::set<GuestAddress> near;  // enemy rows within the distance of the hero
  float lastDistance = 0;
  std::set<GuestAddress> inSkirmish;  // party rows a skirmish holds
  KwlnTask* skirmish = nullptr;       // what a lookup or a start gives
  bool defeated = false;
  float refuge[3] = {800, 0, 1600};
  bool castHits = true;
  float castHeight = 0;
  std::vector<float> segment;
  std::vector<std::string> lines;
};
Answers& an() {
  static Answers a;
  return a;
}
void note(const std::string& s) { an().lines.push_back(s); }
std::string hex(const void* p) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", p ? qz_h2g(const_cast<void*>(p)) : 0u);
  return b;
}
std::string hex(GuestAddress a) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", a);
  return b;
}

const EneThinkCalls kRecorder = {
    [] { return an().randomFloor ? 1 : 0; },
    [] { return an().bossFloor ? 1 : 0; },
    [](GuestAddress a, GuestAddress b, float d) {
      an().lastDistance = d;
      note("dist " + hex(a) + " " + hex(b));
      return an().near.count(a) ? 1 : 0;
    },
    [](KwlnTask* t) { note("wander " + hex(t)); },
    [](KwlnTask* t) { note("pursuit " + hex(t)); },
    [](KwlnTask* t) { note("open " + hex(t)); },
    [](float* out, KwlnTask* t) {
      note("refuge " + hex(t));
      std::memcpy(out, an().refuge, 12);
      ene_think(t)->refugeInside[0] = 7;
    },
    [](KwlnTask* parent, GuestAddress row) -> KwlnTask* {
      note("death_se " + hex(parent) + " " + hex(row));
      return qz_guest_ptr<KwlnTask>(kDeathSeFake);
    },
    [](KwlnTask* t, int32_t v) { note("death_se_running " + hex(t) + " " + std::to_string(v)); },
    [](KwlnTask* m) { note("clear " + hex(m)); },
    [](KwlnTask* m, int32_t v) { note("path_mode " + hex(m) + " " + std::to_string(v)); },
    [](KwlnTask* m, int32_t v) { note("update_mode " + hex(m) + " " + std::to_string(v)); },
    [](GuestAddress unit) -> KwlnTask* {
      note("skirmish_of " + hex(unit));
      return an().inSkirmish.count(unit) ? an().skirmish : nullptr;
    },
    [](KwlnTask* s, GuestAddress p, GuestAddress e) {
      note("skirmish_add " + hex(s) + " " + hex(p) + " " + hex(e));
      return 1;
    },
    [](KwlnTask* parent, GuestAddress p, GuestAddress e) {
      note("skirmish_start " + hex(parent) + " " + hex(p) + " " + hex(e));
      return an().skirmish;
    },
    [](uint32_t genus) {
      note("defeated " + hex(genus));
      return an().defeated ? 1 : 0;
    },
    [](int32_t p) { note("followers_paused " + std::to_string(p)); },
    [](int32_t m, int32_t r) { note("follower_engage " + std::to_string(m) + " " + std::to_string(r)); },
    [](const float* seg, float* out) {
      an().segment.assign(seg, seg + 6);
      if (!an().castHits) return 0;
      out[0] = seg[0];
      out[1] = an().castHeight;
      out[2] = seg[2];
      return 1;
    },
};

GuestAddress enemy(int e) { return kFldEnemyRows + kFldUnitRowSize * e; }
GuestAddress party(int m) { return kFldPartyRows + kFldUnitRowSize * m; }
GuestAddress mover_of(int e) { return kMoverBase + 0x10 * e; }

class EnemyThink : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    an() = Answers{};
    W_StParts_UseEneThinkCalls(&kRecorder);
    // The think parameters: kind k has territory radius 1000 + k.
    table_ = zeroed(kEneThinkKinds * sizeof(EneThinkParams));
    for (int k = 0; k < kEneThinkKinds; ++k)
      qz_guest_ptr<EneThinkParams>(table_)[k].territoryRadius = 1000.0f + static_cast<float>(k);
    qz_guest_write32(kFldEnemyTable, table_);
    fld_word<int16_t>(kFldTouchedEnemyRow) = -1;
  }
  void TearDown() override {
    W_StParts_UseEneThinkCalls(nullptr);
    FieldUnits::TearDown();
  }

  // An enemy row of the kind, present, with a fake mover and its spawn marker at (x, 0, z).
  FldUnit* plant_enemy(int e, int32_t kind, float x = 0, float z = 0) {
    FldUnit* u = fld_enemy_row(e);
    u->genus = kGenus + 0x10 * e;
    u->sceneRes = kRes;
    u->kind = kind;
    u->moverTask = mover_of(e);
    const float p[3] = {x, 0, z};
    std::memcpy(u->ownMarker + 256, p, 12);
    u->marker = qz_h2g(u->ownMarker);
    return u;
  }
  FldUnit* plant_party(int m) {
    FldUnit* u = fld_party_row(m);
    u->genus = kGenus + 0x800 + 0x10 * m;
    u->sceneRes = kRes;
    return u;
  }
  static KwlnTask* create(int e, KwlnTask* parent = nullptr) {
    KwlnTask* t = nullptr;
    run([&] { t = W_StParts_CreateEneThinkProcTask(parent, e); });
    if (t) {
      fld_enemy_row(e)->thinkTask = qz_h2g(t);
      t->flags |= kKwlnTaskPaused;  // the test updates it; the task passes that end fights do not
    }
    return t;
  }
  static void update(KwlnTask* t) {
    GuestAddress r = 1;
    run([&] { r = W_StParts_UpdateEneThinkProcTask(t); });
    EXPECT_EQ(r, 0u);
  }
  static KwlnTask* plain_task(const char* name) {
    KwlnTask* t = nullptr;
    run([&] { t = kwlnTaskCreate(nullptr, name, 100, nullptr, nullptr, nullptr); });
    return t;
  }
  static void end(KwlnTask* t) {
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
    for (int i = 0; i < 4; ++i) pass();
  }
  static uint8_t flag(int e) { return fld_word<uint8_t>(kEnePursuitFlags + e); }
  static bool noted(const std::string& s) {
    return std::find(an().lines.begin(), an().lines.end(), s) != an().lines.end();
  }
  static int noted_prefix(const std::string& p) {
    return static_cast<int>(
        std::count_if(an().lines.begin(), an().lines.end(), [&](const std::string& l) { return l.rfind(p, 0) == 0; }));
  }

  GuestAddress table_ = 0;
};

TEST_F(EnemyThink, CreationStartsTheKindsModeAndRestoresSavedStates) {
  struct Case {
    int32_t kind;
    uint8_t saved[5];  // 408 to 412
    uint8_t mode, pursuit;
    int8_t target, goalColumn, goalRow;
    uint8_t paused;
  };
  const Case cases[] = {
      {kEnemyNormal, {0, 0, 0, 0, 0}, kEneModeWander, 0, 0, 0, 0, 0},
      {kEnemyReaper, {0, 0, 0, 0, 0}, kEneModePursuit, 0, 0, 0, 0, 0},
      // A restored pursuit of the strong kind resumes its flight; of other kinds it skips the notice.
      {kEnemyStrong, {2, 0x5A, 3, 0, 0}, kEneModePursuit, 17, 2, 10, 5, 0},
      {kEnemyGlowing, {1, 0x3C, 3, 0, 1}, kEneModePursuit, 1, 1, 12, 3, 1},
      {kEnemyNormal, {3, 0x21, 5, 0, 0}, kEneModeEngage, 0, 3, 1, 2, 0},
      // Paused is restored whatever the mode; nothing else is without a saved mode.
      {kEnemySpecial, {2, 0x77, 0, 0, 1}, kEneModeWander, 0, 0, 0, 0, 1},
  };
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(e);
    FldUnit* u = plant_enemy(e, k.kind);
    std::memcpy(u->savedThink, k.saved, 5);
    an().lines.clear();
    KwlnTask* t = create(e);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "ene think proc");
    const EneThink* w = ene_think(t);
    EXPECT_TRUE(qz_guest_asset_buffer_contains(w, sizeof *w));
    EXPECT_EQ(w->status, 0);
    EXPECT_EQ(w->row, e);
    EXPECT_EQ(w->mode, k.mode);
    EXPECT_EQ(w->pursuitState, k.pursuit);
    EXPECT_EQ(w->wanderState, 0);
    EXPECT_EQ(w->engageState, 0);
    EXPECT_EQ(w->noticeCountdown, 0);
    EXPECT_EQ(w->target, k.target);
    EXPECT_EQ(w->goalColumn, k.goalColumn);
    EXPECT_EQ(w->goalRow, k.goalRow);
    EXPECT_EQ(w->paused, k.paused);
    if (k.kind == kEnemyReaper) {
      // The death sound task is the think task's child; the refuge's outside marker is stored.
      EXPECT_EQ(an().lines, (std::vector<std::string>{"death_se " + hex(t) + " " + hex(enemy(e)), "refuge " + hex(t)}));
      EXPECT_EQ(w->deathSeTask, kDeathSeFake);
      EXPECT_EQ(w->refugeOutside[0], 800.0f);
      EXPECT_EQ(w->refugeOutside[2], 1600.0f);
      EXPECT_EQ(w->refugeInside[0], 7.0f);
    } else {
      EXPECT_TRUE(an().lines.empty());
      EXPECT_EQ(w->deathSeTask, 0u);
    }
    ++e;
  }
}

TEST_F(EnemyThink, NoWorkNoTask) {
  plant_enemy(0, kEnemyNormal);
  sgtest::arena().fail_above = sizeof(EneThink) - 1;
  EXPECT_EQ(create(0), nullptr);
  sgtest::arena().fail_above = 0xFFFFFFFF;
  EXPECT_EQ(kwlnTaskGetTaskByName("ene think proc"), nullptr);
  EXPECT_EQ(create(24), nullptr);  // no such enemy row
}

TEST_F(EnemyThink, TheEnemyUnitsSetUpGivesEachRowItsThinkTask) {
  plant_enemy(5, kEnemyNormal);
  KwlnTask* t = nullptr;
  run([&] { t = fld_enemy_unit_default_calls().create_think(5); });
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "ene think proc");
  EXPECT_EQ(ene_think(t)->row, 5);
  EXPECT_EQ(ene_think(t)->mode, kEneModeWander);
}

TEST_F(EnemyThink, DispatchOnlyNearTheHeroExceptForTheReaper) {
  struct Case {
    int32_t kind;
    uint8_t mode;
    bool near;
    std::string call;  // the one behaviour called ("" none)
    uint8_t flag;
  };
  const Case cases[] = {
      {kEnemyNormal, kEneModeWander, true, "wander", 0},
      {kEnemyNormal, kEneModePursuit, true, "pursuit", 1},
      {kEnemyGlowing, kEneModeInactive, true, "", 0},
      {kEnemyNormal, 9, true, "", 0},
      // Far from the hero: the mover's points go, mode and sub-states stay.
      {kEnemyNormal, kEneModePursuit, false, "clear", 0},
      {kEnemyStrong, kEneModeWander, false, "clear", 0},
      // The reaper thinks at any distance.
      {kEnemyReaper, kEneModePursuit, false, "pursuit", 1},
  };
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(e);
    plant_enemy(e, k.kind);
    KwlnTask* t = create(e);
    EneThink* w = ene_think(t);
    w->mode = k.mode;
    w->pursuitState = 4;
    w->wanderState = 5;
    if (k.near) an().near.insert(enemy(e));
    an().lines.clear();
    update(t);
    update(t);
    EXPECT_EQ(w->mode, k.mode);
    EXPECT_EQ(w->pursuitState, 4);
    EXPECT_EQ(w->wanderState, 5);
    EXPECT_EQ(flag(e), k.flag);
    EXPECT_EQ(noted_prefix("wander") + noted_prefix("pursuit") + noted_prefix("clear"), k.call.empty() ? 0 : 2);
    if (!k.call.empty()) {
      const std::string target = k.call == "clear" ? hex(mover_of(e)) : hex(t);
      EXPECT_EQ(noted_prefix(k.call + " " + target), 2);
    }
    if (k.kind != kEnemyReaper) {
      EXPECT_TRUE(noted("dist " + hex(enemy(e)) + " " + hex(party(0))));
      EXPECT_EQ(an().lastDistance, 2400.0f);
    }
    ++e;
  }
}

TEST_F(EnemyThink, OpenFieldsRunTheirOwnDispatchWithoutTheDistanceTest) {
  an().randomFloor = false;
  plant_enemy(0, kEnemyNormal);
  KwlnTask* t = create(0);
  update(t);
  EXPECT_EQ(an().lines, std::vector<std::string>{"open " + hex(t)});
  // A boss floor is a dungeon floor.
  an().bossFloor = true;
  an().near.insert(enemy(0));
  an().lines.clear();
  update(t);
  EXPECT_EQ(noted_prefix("wander"), 1);
  EXPECT_EQ(noted_prefix("open"), 0);
}

TEST_F(EnemyThink, AnEmptiedRowGoesInactiveAndAPausedEnemyThinksNothing) {
  FldUnit* u = plant_enemy(0, kEnemyNormal);
  KwlnTask* t = create(0);
  an().near.insert(enemy(0));
  ene_think(t)->paused = 1;
  update(t);
  EXPECT_TRUE(an().lines.empty());
  ene_think(t)->paused = 0;
  u->sceneRes = 0;
  update(t);
  EXPECT_EQ(ene_think(t)->mode, kEneModeInactive);
  EXPECT_EQ(noted_prefix("wander") + noted_prefix("pursuit"), 0);
}

TEST_F(EnemyThink, TouchingTheHeroWritesTheTouchWordsAndPausesEveryone) {
  plant_party(0);
  KwlnTask* tasks[3];
  for (int e = 0; e < 3; ++e) {
    plant_enemy(e, kEnemyNormal);
    tasks[e] = create(e);
    ASSERT_NE(tasks[e], nullptr);
  }
  fld_enemy_row(2)->sceneRes = 0;  // not present: neither paused nor given a mover mode
  KwlnTask* t = tasks[1];
  EneThink* w = ene_think(t);
  w->mode = kEneModeEngage;
  w->target = 0;
  w->skirmish = kSkirmishFake;
  an().near.insert(enemy(1));

  // The hero still belongs to a skirmish: nothing is written and the step repeats.
  an().inSkirmish.insert(party(0));
  an().skirmish = qz_guest_ptr<KwlnTask>(kSkirmishFake);
  update(t);
  update(t);
  EXPECT_EQ(w->engageState, 0);
  EXPECT_EQ(w->skirmish, 0u);
  EXPECT_EQ(FUN_00453460(), -1);
  EXPECT_EQ(noted_prefix("skirmish_of " + hex(party(0))), 2);
  EXPECT_EQ(noted_prefix("clear " + hex(mover_of(1))), 2);
  EXPECT_EQ(noted_prefix("followers_paused"), 0);

  an().inSkirmish.clear();
  an().lines.clear();
  fld_word<uint8_t>(kFldTouchedPartyMember) = 3;
  update(t);
  EXPECT_EQ(FUN_00453460(), 1);
  EXPECT_EQ(FUN_00453480(), 0);
  EXPECT_EQ(w->engageState, 1);
  EXPECT_EQ(an().lines,
            (std::vector<std::string>{"dist " + hex(enemy(1)) + " " + hex(party(0)), "clear " + hex(mover_of(1)),
                                      "path_mode " + hex(mover_of(1)) + " 0", "skirmish_of " + hex(party(0)),
                                      "update_mode " + hex(mover_of(0)) + " 1",
                                      "update_mode " + hex(mover_of(1)) + " 1", "followers_paused 1"}));
  for (int e = 0; e < 3; ++e) EXPECT_EQ(ene_think(tasks[e])->paused, e < 2 ? 1 : 0);
  // Paused, it thinks no more until resumed.
  an().lines.clear();
  update(t);
  EXPECT_TRUE(an().lines.empty());
  run([] { W_StParts_SetEnemiesPaused(0); });
  EXPECT_EQ(w->paused, 0);
  EXPECT_TRUE(noted("update_mode " + hex(mover_of(1)) + " 0"));
  // The field event task writes the row back.
  FUN_00453470(-1);
  EXPECT_EQ(FUN_00453460(), -1);
}

TEST_F(EnemyThink, AnEngagedEnemyWhoseRowWasEmptiedWritesNoTouchAndClearsItsOwn) {
  plant_party(0);
  plant_enemy(0, kEnemyNormal);
  plant_enemy(1, kEnemyNormal);
  KwlnTask* t0 = create(0);
  KwlnTask* t1 = create(1);
  ASSERT_TRUE(t0 && t1);
  an().near.insert(enemy(0));
  an().near.insert(enemy(1));
  // The touch step of an enemy whose row has been emptied writes nothing and goes inactive.
  EneThink* w = ene_think(t0);
  w->mode = kEneModeEngage;
  w->target = 0;
  fld_enemy_row(0)->genus = 0;
  run([&] { W_StParts_UpdateEneEngageMode(t0); });
  EXPECT_EQ(FUN_00453460(), -1);
  EXPECT_EQ(w->mode, kEneModeInactive);
  EXPECT_EQ(w->paused, 0);
  // Waiting for its fight after touching the hero, its row is emptied: the touch word that still
  // names it is reset, one naming another row is left alone.
  for (int16_t named : {1, 0}) {
    SCOPED_TRACE(named);
    plant_enemy(1, kEnemyNormal);
    EneThink* v = ene_think(t1);
    v->mode = kEneModeEngage;
    v->engageState = 1;
    v->target = 0;
    fld_word<int16_t>(kFldTouchedEnemyRow) = named;
    fld_enemy_row(1)->genus = 0;
    run([&] { W_StParts_UpdateEneEngageMode(t1); });
    EXPECT_EQ(v->mode, kEneModeInactive);
    EXPECT_EQ(FUN_00453460(), named == 1 ? -1 : 0);
    // Through the think task's update the same.
    plant_enemy(1, kEnemyNormal);
    v->mode = kEneModeEngage;
    v->engageState = 1;
    fld_word<int16_t>(kFldTouchedEnemyRow) = named;
    fld_enemy_row(1)->genus = 0;
    update(t1);
    EXPECT_EQ(v->mode, kEneModeInactive);
    EXPECT_EQ(FUN_00453460(), named == 1 ? -1 : 0);
  }
}

TEST_F(EnemyThink, TouchingAFollowerJoinsOrStartsASkirmish) {
  plant_party(2);
  plant_enemy(4, kEnemyNormal);
  KwlnTask* t = create(4);
  EneThink* w = ene_think(t);
  KwlnTask* fight = plain_task("battle(harlow)");
  an().skirmish = fight;
  an().near.insert(enemy(4));

  // In a skirmish already: the enemy joins it, no second one starts.
  an().inSkirmish.insert(party(2));
  w->mode = kEneModeEngage;
  w->target = 2;
  update(t);
  EXPECT_TRUE(noted("skirmish_add " + hex(fight) + " 0 " + hex(enemy(4))));
  EXPECT_EQ(noted_prefix("skirmish_start"), 0);
  EXPECT_EQ(noted_prefix("follower_engage"), 0);
  EXPECT_EQ(w->skirmish, qz_h2g(fight));
  EXPECT_EQ(w->engageState, 1);

  // In none: a skirmish under this task, and the follower's solo battle against this enemy.
  an().inSkirmish.clear();
  an().lines.clear();
  w->engageState = 0;
  update(t);
  EXPECT_TRUE(noted("skirmish_start " + hex(t) + " " + hex(party(2)) + " " + hex(enemy(4))));
  EXPECT_TRUE(noted("follower_engage 2 4"));
  EXPECT_EQ(w->skirmish, qz_h2g(fight));
  EXPECT_EQ(w->engageState, 1);

  // The three skirmish slots taken: no skirmish starts, the follower is left alone and the wait
  // ends the engagement at the next update.
  an().lines.clear();
  an().skirmish = nullptr;
  w->engageState = 0;
  update(t);
  EXPECT_TRUE(noted("skirmish_start " + hex(t) + " " + hex(party(2)) + " " + hex(enemy(4))));
  EXPECT_EQ(noted_prefix("follower_engage"), 0);
  EXPECT_EQ(w->skirmish, 0u);
  update(t);
  EXPECT_EQ(w->mode, kEneModeWander);
  w->mode = kEneModeEngage;
  an().skirmish = fight;

  // A defeated follower's group: back to wander, the pursuit flag 0.
  an().defeated = true;
  an().lines.clear();
  w->engageState = 0;
  fld_word<uint8_t>(kEnePursuitFlags + 4) = 1;
  update(t);
  EXPECT_TRUE(noted("defeated " + hex(fld_party_row(2)->genus)));
  EXPECT_EQ(noted_prefix("skirmish_start"), 0);
  EXPECT_EQ(w->mode, kEneModeWander);
  EXPECT_EQ(flag(4), 0);
}

TEST_F(EnemyThink, TheFightWaitEndsInWanderPursuitOrInactive) {
  struct Case {
    int32_t kind;
    uint8_t state;
    bool rowLost, found;  // found: sub-state 2's lookup finds a skirmish
    uint8_t mode, engage;
  };
  const Case cases[] = {
      {kEnemyNormal, 1, false, false, kEneModeWander, 0},  {kEnemyNormal, 3, true, false, kEneModeInactive, 3},
      {kEnemyReaper, 1, false, false, kEneModePursuit, 0}, {kEnemyNormal, 2, false, true, kEneModeEngage, 3},
      {kEnemyGlowing, 2, false, false, kEneModeWander, 0}, {kEnemyReaper, 2, false, false, kEneModePursuit, 0},
  };
  plant_party(1);
  int e = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(e);
    FldUnit* u = plant_enemy(e, k.kind);
    KwlnTask* t = create(e);
    EneThink* w = ene_think(t);
    KwlnTask* fight = plain_task("battle(harlow)");
    an().near.insert(enemy(e));
    an().skirmish = fight;
    an().inSkirmish.clear();
    if (k.found) an().inSkirmish.insert(party(1));
    w->mode = kEneModeEngage;
    w->engageState = k.state;
    w->target = 1;
    w->skirmish = qz_h2g(fight);
    fld_word<uint8_t>(kEnePursuitFlags + e) = 1;
    if (k.state != 2) {
      // While the fight's task exists the enemy only waits.
      update(t);
      EXPECT_EQ(w->mode, kEneModeEngage);
      EXPECT_EQ(w->engageState, k.state);
    }
    end(fight);
    if (k.rowLost) u->genus = 0;
    an().lines.clear();
    update(t);
    EXPECT_EQ(w->mode, k.mode);
    EXPECT_EQ(w->engageState, k.engage);
    if (k.found) {
      EXPECT_EQ(w->skirmish, qz_h2g(fight));
    }
    EXPECT_EQ(flag(e), k.mode == kEneModeWander ? 0 : 1);
    EXPECT_EQ(noted("death_se_running " + hex(kDeathSeFake) + " 0"), k.kind == kEnemyReaper);
    if (k.rowLost) {  // and it never thinks again
      an().lines.clear();
      update(t);
      EXPECT_EQ(noted_prefix("wander") + noted_prefix("pursuit") + noted_prefix("skirmish"), 0);
    }
    ++e;
  }
}

TEST_F(EnemyThink, ThinkStatesSurviveABattleThroughTheRows) {
  // Followers 1 and 2 with their think work (mode at byte 1, paused at 4629); follower 3 absent.
  for (int m = 1; m <= 2; ++m) {
    FldUnit* f = plant_party(m);
    const GuestAddress work = zeroed(4708);
    *qz_guest_ptr<uint8_t>(work + kNpcThinkMode) = m == 1 ? 5 : 2;
    *qz_guest_ptr<uint8_t>(work + kNpcThinkPaused) = m == 2 ? 1 : 0;
    KwlnTask* ft = nullptr;
    run([&] { ft = kwlnTaskCreate(nullptr, "npc think proc", 100, nullptr, nullptr, qz_g2h(work)); });
    f->thinkTask = qz_h2g(ft);
    f->savedThink[3] = 9;
  }
  fld_party_row(3)->savedThink[2] = 6;  // absent rows are left alone
  FldUnit* u = plant_enemy(7, kEnemyGlowing);
  KwlnTask* t = create(7);
  EneThink* w = ene_think(t);
  w->mode = kEneModePursuit;
  w->target = 3;
  w->goalColumn = 11;
  w->goalRow = 4;
  w->paused = 1;
  w->pursuitState = 8;
  run([] { W_StParts_SaveThinkStates(); });
  EXPECT_EQ(std::vector<uint8_t>(u->savedThink, u->savedThink + 5), (std::vector<uint8_t>{3, 0x4B, 3, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(fld_party_row(1)->savedThink + 2, fld_party_row(1)->savedThink + 5),
            (std::vector<uint8_t>{5, 1, 0}));
  EXPECT_EQ(std::vector<uint8_t>(fld_party_row(2)->savedThink + 2, fld_party_row(2)->savedThink + 5),
            (std::vector<uint8_t>{2, 0, 1}));
  EXPECT_EQ(fld_party_row(3)->savedThink[2], 6);

  // The rebuilt task resumes the pursuit past its notice step, paused.
  KwlnTask* again = create(7);
  const EneThink* r = ene_think(again);
  EXPECT_EQ(r->mode, kEneModePursuit);
  EXPECT_EQ(r->pursuitState, 1);
  EXPECT_EQ(r->target, 3);
  EXPECT_EQ(r->goalColumn, 11);
  EXPECT_EQ(r->goalRow, 4);
  EXPECT_EQ(r->paused, 1);

  // Clearing leaves byte 411 of the follower rows.
  run([] { W_StParts_ClearSavedThinkStates(); });
  EXPECT_EQ(std::vector<uint8_t>(u->savedThink, u->savedThink + 5), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(fld_party_row(1)->savedThink[2], 0);
  EXPECT_EQ(fld_party_row(1)->savedThink[3], 1);
  EXPECT_EQ(fld_party_row(2)->savedThink[4], 0);
  EXPECT_EQ(fld_party_row(3)->savedThink[2], 6);
}

TEST_F(EnemyThink, ModeSetterGraceAndTheFollowersCalls) {
  plant_enemy(3, kEnemyNormal);
  plant_enemy(4, kEnemyNormal)->genus = 0;  // absent
  KwlnTask* t = create(3);
  KwlnTask* absent = create(4);
  EneThink* w = ene_think(t);
  w->pursuitState = 9;
  w->wanderState = 2;
  w->engageState = 1;
  W_StParts_SetEneMode(3, kEneModePursuit);
  EXPECT_EQ(w->mode, kEneModePursuit);
  EXPECT_EQ(w->pursuitState + w->wanderState + w->engageState, 0);
  FUN_004533e0(1);
  EXPECT_EQ(w->grace, 1);
  EXPECT_EQ(ene_think(absent)->grace, 0);
  FUN_004533e0(0);
  EXPECT_EQ(w->grace, 0);
  // A follower's solo battle joins the enemy from outside.
  w->pursuitState = 6;
  FUN_0044e530(3, 2);
  EXPECT_EQ(w->mode, kEneModeEngage);
  EXPECT_EQ(w->engageState, 2);
  EXPECT_EQ(w->target, 2);
  EXPECT_EQ(w->pursuitState, 6);
  FUN_00453490(t);
  EXPECT_EQ(w->status, 6);
}

TEST_F(EnemyThink, PointHelpersAreStrictAndTheGroundTestCastsDown) {
  plant_enemy(0, kEnemyGlowing, 100, 200);  // territory radius 1002
  plant_enemy(1, kEnemyReaper);
  KwlnTask* t = create(0);
  const float spawn[3] = {100, 0, 200};
  const float onEdge[3] = {1102, 0, 200}, inside[3] = {1101.5f, 0, 200};
  run([&] {
    EXPECT_EQ(W_StParts_GetDistance(spawn, onEdge), 1002.0f);
    EXPECT_EQ(W_StParts_IsWithinDistance(spawn, onEdge, 1002.0f), 0);
    EXPECT_EQ(W_StParts_IsWithinDistance(spawn, onEdge, 1002.5f), 1);
    EXPECT_EQ(W_StParts_IsWithinSpawnRadius(onEdge, 0), 0);
    EXPECT_EQ(W_StParts_IsWithinSpawnRadius(inside, 0), 1);
    EXPECT_EQ(FUN_0044f060(t, 1001.0f, inside), 0);
    EXPECT_EQ(FUN_0044f060(t, 1001.75f, inside), 1);
  });
  struct Case {
    int row;
    bool hits;
    float height;
    int32_t result;
  };
  const Case cases[] = {
      {0, true, 50.0f, 1}, {0, true, 50.5f, 0}, {0, true, -380.0f, 1}, {0, false, 0, 0}, {1, false, 0, 1}};
  for (const Case& k : cases) {
    an().castHits = k.hits;
    an().castHeight = k.height;
    an().segment.clear();
    float p[3] = {300, 999, -40};
    int32_t r = -1;
    run([&] { r = FUN_00454400(p, k.row); });
    EXPECT_EQ(r, k.result) << k.height;
    if (k.row == 1) {
      EXPECT_TRUE(an().segment.empty());  // the reaper needs no ground
      continue;
    }
    EXPECT_EQ(an().segment, (std::vector<float>{300, 400, -40, 300, -400, -40}));
    EXPECT_EQ(p[1], k.hits ? k.height : 999.0f);  // the hit is written into the point
  }
}

}  // namespace
