// The follower's solo battle: the foe pick and the approach, the skirmish start and join with
// their reports, the fight's end by the unit group, the tired and cold reports, the engage entry
// of an enemy, the sight tests of the follow and explore modes, and the treasure free task; over
// real controllers and movers, with the sight queries, skirmishes, enemy calls, data store and
// scene replaced by a recorder.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Graphics/Model/mdl.h"
#include "Harlow/Field/fld_mover.h"
#include "Pennick/w_stparts_ene.h"
#include "Pennick/w_stparts_npc_explore.h"
#include "Pennick/w_stparts_npc_follow.h"
#include "Pennick/w_stparts_npc_think_calls.h"
#include "Pennick/w_stparts_npc_report.h"
#include "Pennick/w_stparts_npc_solo.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Scene/resrc_mng.h"

namespace field_test {
namespace {

// The two ranges do double duty: SetUp plants them in the enemy table that the code under test
// reads, and the tests use them as keys of the recorder's nearest map. A search is answered only
// if it asks with exactly one of these floats.
constexpr float kEngage = 300.0f, kSight = 3000.0f;

// Scripted answers and the log of calls in one place. SetUp replaces the whole object, so nothing
// carries over between tests, but a loop inside a test has to clear whatever its rounds must not
// share.
struct Recorder {
  std::vector<std::string> lines;
  // nearest enemy by (asker, range)
  std::map<std::pair<GuestAddress, float>, GuestAddress> nearest;
  bool sees = true;
  bool nearHero = true;
  GuestAddress object = 0;
  // Keyed by the enemy row's address; an enemy without an entry is in no skirmish. Tests keep at
  // most one entry, because the skirmish_add recorder compares its task with the first one.
  std::map<GuestAddress, KwlnTask*> skirmishOf;
  // The answer to a skirmish start. Setting it to null plays a full skirmish table.
  KwlnTask* started = nullptr;
  // Holds genus addresses, not row addresses, so a member must be planted before its knock-out can
  // be entered here.
  std::set<uint32_t> defeated;
  int32_t condition = 0;
  GuestAddress res = 0;
};
Recorder& rec() {
  static Recorder r;
  return r;
}
void log(const std::string& s) { rec().lines.push_back(s); }
// %g drops the decimals of whole numbers, so 3000.0f logs as 3000, but it keeps only six
// significant digits: 0x1E00200 becomes 3.14578e+07. Expected lines with addresses are therefore
// built with this same function, and addresses must lie far enough apart to print differently.
std::string n(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
// Turns a row address into a short name for the log: p1 is party row 1, e2 enemy row 2, none a
// zero address, and a question mark an address that is no row.
std::string who(GuestAddress row) {
  for (int m = 0; m < kFldPartyRowCount; ++m)
    if (row == qz_h2g(fld_party_row(m))) return "p" + std::to_string(m);
  for (int e = 0; e < kFldEnemyRowCount; ++e)
    if (row == qz_h2g(fld_enemy_row(e))) return "e" + std::to_string(e);
  return row ? "?" : "none";
}

// The entries are matched to the struct's fields by position, so their order must follow its
// declaration. The lambdas capture nothing and reach their state through rec(), and the table is
// static so that its address stays valid after the return.
const NpcSoloCalls& recording_calls() {
  static const NpcSoloCalls calls = {
      [](GuestAddress asker, float range) {
        // No distance is measured here: where an enemy stands does not decide whether it is found,
        // only the planted asker and range do.
        auto it = rec().nearest.find({asker, range});
        return it == rec().nearest.end() ? 0u : it->second;
      },
      [](GuestAddress viewer, const float* p, float fov, float range) {
        // The first number is 1 when the viewer is follower 1's model. Only x and z of the point
        // are logged, not its height.
        log("sight " + n(viewer == fld_party_row(1)->model) + " " + n(p[0]) + " " + n(p[2]) + " " + n(fov) + " " +
            n(range));
        return rec().sees ? 1 : 0;
      },
      [](GuestAddress unit, float d) {
        log("near_hero " + who(unit) + " " + n(d));
        return rec().nearHero ? 1 : 0;
      },
      [](GuestAddress asker, float d) {
        log("find_object " + who(asker) + " " + n(d));
        return rec().object;
      },
      [](GuestAddress unit) -> KwlnTask* {
        auto it = rec().skirmishOf.find(unit);
        return it == rec().skirmishOf.end() ? nullptr : it->second;
      },
      [](KwlnTask* s, GuestAddress party, GuestAddress enemy) {
        // Reads the first entry of skirmishOf, so one must be planted before the code can get
        // here.
        log("skirmish_add " + n(s == rec().skirmishOf.begin()->second) + " " + who(party) + " " + who(enemy));
        return 1;
      },
      [](KwlnTask* parent, GuestAddress party, GuestAddress enemy) {
        // The first number tells whether the new skirmish was parented to follower 1's own think
        // task.
        log("skirmish_start " + n(parent == qz_guest_ptr<KwlnTask>(fld_party_row(1)->thinkTask)) + " " + who(party) +
            " " + who(enemy));
        return rec().started;
      },
      [](int32_t row, int32_t member) { log("enemy_engage " + n(row) + " " + n(member)); },
      [](KwlnTask* t) { log("enemy_mark " + n(t ? qz_h2g(t) : 0)); },
      [](uint32_t genus) { return rec().defeated.count(genus) ? 1 : 0; },
      [](int32_t character) { return 30 + character; },
      [](int32_t) { return rec().condition; },
      [](uint32_t id) {
        log("scene_res " + n(id));
        return rec().res;
      },
      [](GuestAddress, int32_t slot, int32_t entry, int32_t blend, int32_t loop) {
        log("anim " + n(slot) + " " + n(entry) + " " + n(blend) + " " + n(loop));
      },
      [](GuestAddress object) { log("destroy " + n(object == rec().object)); },
  };
  return calls;
}

class FollowerSolo : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // Must come before the tasks are made below, since it would wipe the started pointer.
    rec() = Recorder{};
    EneThinkParams p{};
    p.engageDistance = kEngage;
    p.viewAngle = 90.0f;
    p.sightRange = kSight;
    std::memcpy(qz_g2h(kFldEnemyTableImage), &p, sizeof p);
    qz_guest_write32(kFldEnemyTable, kFldEnemyTableImage);
    W_Misc_UseNpcSoloCalls(&recording_calls());
    // Two separate tasks, so that a test can tell a skirmish the follower started from one it
    // joined by the pointer stored in skirmishTask.
    run([] {
      rec().started = kwlnTaskInitEx("skirmish", 100, 0, 0, nullptr, nullptr, nullptr);
      running_ = kwlnTaskInitEx("skirmish", 100, 0, 0, nullptr, nullptr, nullptr);
    });
  }
  void TearDown() override {
    W_Misc_UseNpcSoloCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m at (x, z) with its unit group, controller, mover and (a follower) think task in
  // solo battle.
  FldUnit* unit(int m, float x, float z) {
    FldUnit* row = fld_party_row(m);
    // The genus leads at offset 4 to this block, whose 16-bit word at offset 8 is the one the
    // support tests call unitHp; 50 keeps the unit standing.
    const GuestAddress datUnit = zeroed(80);
    *qz_guest_ptr<uint16_t>(datUnit + 8) = 50;
    row->genus = zeroed(12);
    qz_guest_write32(row->genus + 4, datUnit);
    row->sceneRes = unit_res(kResModelChar, static_cast<uint32_t>(m), x, 0, z, &row->model);
    // Row 1 thus has character 2, which the recorder's level call answers with 30 + 2 = 32, the
    // soloLevel expected below.
    row->charId = static_cast<uint16_t>(m + 1);
    run([&] {
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | m), 0, 30.0f);
      // The controller is hung on the scene resource before the mover is created from that same
      // resource.
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
      if (m > 0) {
        row->moverTask = qz_h2g(Q_FldFrame_CreateCollisMoverTask(nullptr, row->sceneRes));
        KwlnTask* t = W_Misc_CreateNpcThinkProcTask(nullptr, m, qz_h2g(row));
        row->thinkTask = qz_h2g(t);
        npc_think(t)->mode = kNpcSolo;
      }
    });
    return row;
  }
  // Plants rows 0 and 1 anew with a new think task on each call. Loops rely on this for a clean
  // state, and a pointer from an earlier call no longer belongs to row 1.
  NpcThink* follower(float x = 0, float z = 0) {
    unit(0, 1000, 1000);
    unit(1, x, z);
    return npc_think_of_member(1);
  }
  // Enemy row e of the kind with its model at (x, z) and a think task address.
  GuestAddress enemy(int e, float x, float z, int32_t kind = 1) {
    FldUnit* row = fld_enemy_row(e);
    row->genus = zeroed(12);
    row->model = plant_model(zeroed(layout::kModel), x, 0, z);
    row->sceneRes = zeroed(16);
    row->kind = kind;
    // A plain number, not a task: 0x1E00200 for row 2. It is good for comparing in the log and
    // must not be followed.
    row->thinkTask = 0x1E00000u + 0x100u * static_cast<uint32_t>(e);
    return qz_h2g(row);
  }
  static GuestAddress row(int m) { return qz_h2g(fld_party_row(m)); }
  static KwlnTask* task() { return qz_guest_ptr<KwlnTask>(fld_party_row(1)->thinkTask); }
  static FldMover* mover() { return fld_mover(qz_guest_ptr<KwlnTask>(fld_party_row(1)->moverTask)); }
  // Runs one step of the solo mode directly instead of through the think task, so a test sees each
  // state change by itself.
  static void solo() {
    run([] { W_Misc_UpdateFollowerSoloBattleMode(task()); });
  }
  static void sees(GuestAddress asker, float range, GuestAddress e) { rec().nearest[{asker, range}] = e; }
  static bool logged(const std::string& s) {
    for (const auto& l : rec().lines)
      if (l == s) return true;
    return false;
  }
  static inline KwlnTask* running_ = nullptr;
};

// The other tests call these functions directly and would still pass if the default tables pointed
// elsewhere; this one holds the wiring.
TEST_F(FollowerSolo, TheThinkTaskTheModesAndTheEnemiesReachTheseSteps) {
  EXPECT_EQ(npc_think_default_calls().solo_mode, &W_Misc_UpdateFollowerSoloBattleMode);
  EXPECT_EQ(npc_follow_default_calls().sees_enemy, &FUN_0043a0b0);
  const NpcExploreCalls& e = npc_explore_default_calls();
  EXPECT_EQ(e.sees_foe, &W_Misc_FollowerSeesFoe);
  EXPECT_EQ(e.chest_sight, &W_Misc_CheckFollowerChestSight);
  EXPECT_EQ(e.create_treasure_task, &W_Misc_CreateTreasureFreeProcTask);
  EXPECT_EQ(ene_think_default_calls().follower_engage, &FUN_0043a1a0);
}

TEST_F(FollowerSolo, PickWalksToTheEnemyChosenByTheOrderOrGoesBackToWork) {
  struct Case {
    uint8_t order;
    bool nearHero;
    bool fromHero;  // the enemy is seen from the hero's row, else from the follower's
  };
  // Order 1 searches from the follower's row; order 0 searches from the hero's row while the
  // follower is near the hero, else from its own. Only the expected asker has an enemy planted, so
  // a search from the wrong row finds nothing and never reaches the approach.
  for (const Case& k : {Case{1, true, false}, Case{0, true, true}, Case{0, false, false}}) {
    SCOPED_TRACE(std::to_string(k.order) + " " + std::to_string(k.nearHero));
    rec().nearest.clear();
    NpcThink* w = follower(0, 0);
    // The enemy is 1000 away, since 600 and 800 are the legs of a right triangle, which gives the
    // direction (0.6, 0.8) used below.
    const GuestAddress e = enemy(0, 600, 800);
    fld_word<uint8_t>(kFollowerOrder) = k.order;
    rec().nearHero = k.nearHero;
    sees(k.fromHero ? row(0) : row(1), kSight, e);
    solo();
    ASSERT_EQ(w->soloState, kSoloApproach);
    ASSERT_EQ(mover()->count, 1);
    // 200 in front of the enemy on the follower's side: (600, 800) - 200 (0.6, 0.8).
    EXPECT_FLOAT_EQ(mover()->points[0].pos[0], 480.0f);
    EXPECT_FLOAT_EQ(mover()->points[0].pos[2], 640.0f);
    EXPECT_FLOAT_EQ(mover()->points[0].value, kSoloWalkSpeed);
    EXPECT_EQ(w->mode, kNpcSolo);
  }
  // No enemy in sight: the mode to return to.
  for (uint8_t ret : {0, 1}) {
    rec().nearest.clear();
    NpcThink* w = follower();
    w->returnMode = ret;
    solo();
    EXPECT_EQ(w->mode, ret ? kNpcExplore : kNpcFollow);
  }
  // An enemy within engage distance goes straight to the engage state.
  NpcThink* w = follower();
  // Only the engage range is planted. The last case above left order 0 and nearHero false, so the
  // follower's row is the one that asks.
  sees(row(1), kEngage, enemy(0, 100, 0));
  solo();
  EXPECT_EQ(w->soloState, kSoloEngage);
  EXPECT_EQ(mover()->count, 0);
}

TEST_F(FollowerSolo, EngageStartsASkirmishWithItsReportOrJoinsARunningOneSilently) {
  struct Case {
    int32_t kind;
    uint8_t suppressed;
    bool running;
    int report;  // -1 none
  };
  // Kind 4 changes the report of a new skirmish. Suppression silences only the report, while
  // joining a running skirmish is silent even without it.
  for (const Case& k : {Case{1, 0, false, kReportStartBattle}, Case{4, 0, false, kReportFindDeath},
                        Case{1, 1, false, -1}, Case{1, 0, true, -1}}) {
    SCOPED_TRACE(std::to_string(k.kind) + " " + std::to_string(k.suppressed) + " " + std::to_string(k.running));
    rec().lines.clear();
    rec().nearest.clear();
    rec().skirmishOf.clear();
    NpcThink* w = follower();
    // Written in every round, so that the suppression of one case does not reach the next.
    fld_party_row(1)->savedThink[3] = k.suppressed;
    const GuestAddress e = enemy(2, 100, 0, k.kind);
    sees(row(1), kSight, e);
    sees(row(1), kEngage, e);
    if (k.running) rec().skirmishOf[e] = running_;
    w->soloState = kSoloEngage;
    solo();
    EXPECT_EQ(w->soloState, kSoloFighting);
    EXPECT_EQ(w->soloLevel, 32);
    EXPECT_EQ(w->skirmishTask, qz_h2g(k.running ? running_ : rec().started));
    // A join passes no enemy, because the skirmish was found through that enemy and already holds
    // it. The enemy is told to engage only by a new skirmish, but it is marked in both cases.
    EXPECT_EQ(logged("skirmish_add 1 p1 none"), k.running);
    EXPECT_EQ(logged("skirmish_start 1 p1 e2"), !k.running);
    EXPECT_EQ(logged("enemy_engage 2 1"), !k.running);
    EXPECT_TRUE(logged("enemy_mark " + n(0x1E00200)));
    EXPECT_EQ(w->reportRequested, k.report >= 0 ? 1 : 0);
    if (k.report >= 0) {
      EXPECT_EQ(w->reportNumber, k.report);
    }
  }
  // In sight but not within engage distance: approach again; nothing in sight: state 4.
  rec().nearest.clear();
  NpcThink* w = follower();
  sees(row(1), kSight, enemy(0, 0, 1000));
  // As in the pick's third case, this makes the search start from the follower's row, where the
  // enemy was planted.
  rec().nearHero = false;
  w->soloState = kSoloEngage;
  solo();
  EXPECT_EQ(w->soloState, kSoloApproach);
  rec().nearest.clear();
  w->soloState = kSoloEngage;
  solo();
  EXPECT_EQ(w->soloState, kSoloAfter);
}

TEST_F(FollowerSolo, AnEmptiedEnemyRowOrAFullSkirmishTableEndsTheSoloBattle) {
  // The enemy's row lost its group (or its scene resource) after the search found it: its think
  // task is not read and nothing starts.
  for (int lost : {0, 1}) {
    SCOPED_TRACE(lost);
    rec().lines.clear();
    rec().nearest.clear();
    NpcThink* w = follower();
    const GuestAddress e = enemy(2, 100, 0);
    // Either loss alone is enough, so each round empties one field and leaves the other set.
    if (lost == 0) fld_enemy_row(2)->genus = 0;
    else fld_enemy_row(2)->sceneRes = 0;
    fld_enemy_row(2)->thinkTask = 0x1F00000;  // a word that names no task
    sees(row(1), kSight, e);
    sees(row(1), kEngage, e);
    w->soloState = kSoloEngage;
    solo();
    EXPECT_EQ(w->soloState, kSoloAfter);
    EXPECT_FALSE(logged("skirmish_start 1 p1 e2"));
    EXPECT_FALSE(logged("enemy_mark " + n(0x1F00000)));
  }
  // The three skirmish slots taken: no skirmish, no report, no engage of the enemy.
  rec().lines.clear();
  rec().nearest.clear();
  rec().started = nullptr;
  NpcThink* w = follower();
  const GuestAddress e = enemy(2, 100, 0);
  sees(row(1), kSight, e);
  sees(row(1), kEngage, e);
  w->soloState = kSoloEngage;
  solo();
  // The start is still asked for: the full table shows only in its null answer, and everything
  // that would follow a start is then skipped.
  EXPECT_TRUE(logged("skirmish_start 1 p1 e2"));
  EXPECT_EQ(w->soloState, kSoloAfter);
  EXPECT_EQ(w->skirmishTask, 0u);
  EXPECT_EQ(w->reportRequested, 0);
  EXPECT_FALSE(logged("enemy_engage 2 1"));
  EXPECT_FALSE(logged("enemy_mark " + n(0x1E00200)));
}

TEST_F(FollowerSolo, TheFightEndsByTheSkirmishOrTheKnockOutAndReportsTheCondition) {
  // A knock-out while the skirmish runs: idle at once, no reports.
  NpcThink* w = follower();
  FldUnit* r = fld_party_row(1);
  w->soloState = kSoloFighting;
  w->skirmishTask = qz_h2g(rec().started);
  // Values other than zero, so that the resets checked after the knock-out are visible.
  w->followState = 9, w->exploreState = 3, w->treasureInSight = 1;
  r->savedThink[3] = 1;
  solo();
  EXPECT_EQ(w->mode, kNpcSolo);  // the skirmish runs and the member stands
  rec().defeated.insert(r->genus);
  solo();
  EXPECT_EQ(w->mode, kNpcIdle);
  EXPECT_EQ(w->soloState, 0);
  EXPECT_EQ(w->followState, 0);
  EXPECT_EQ(w->exploreState, 0);
  EXPECT_EQ(w->treasureInSight, 0);
  EXPECT_EQ(r->savedThink[3], 0);
  EXPECT_EQ(w->reportRequested, 0);

  // The skirmish ended: state 4, unpaused, suppression cleared; then the condition's report.
  struct Case {
    int32_t condition;
    int report;
    uint8_t ret;
  };
  // Condition 3 reports tired, 4 and 5 both report a cold, and 0 reports nothing. The return mode
  // varies along with them to cover both ways back.
  for (const Case& k : {Case{0, -1, 0}, Case{3, kReportTired, 1}, Case{4, kReportCatchCold, 0},
                        Case{5, kReportCatchCold, 1}}) {
    SCOPED_TRACE(k.condition);
    rec().defeated.clear();
    w = follower();
    r = fld_party_row(1);
    w->soloState = kSoloFightingEngaged;
    // A zero task stands for a skirmish that has ended.
    w->skirmishTask = 0;
    w->paused = 1;
    w->returnMode = k.ret;
    w->treasureInSight = 1;
    r->savedThink[3] = 1;
    rec().condition = k.condition;
    solo();
    EXPECT_EQ(w->soloState, kSoloAfter);
    EXPECT_EQ(w->paused, 0);
    EXPECT_EQ(r->savedThink[3], 0);
    EXPECT_EQ(w->treasureInSight, 0);
    // Leaving the battle takes two steps: the first only cleans up and moves to kSoloAfter, the
    // second sends the report and changes the mode.
    solo();
    EXPECT_EQ(w->mode, k.ret ? kNpcExplore : kNpcFollow);
    EXPECT_EQ(w->reportRequested, k.report >= 0 ? 1 : 0);
    if (k.report >= 0) {
      EXPECT_EQ(w->reportNumber, k.report);
    }
  }
}

TEST_F(FollowerSolo, AnEnemysEngageEntersAtStateFiveAndFindsItsSkirmish) {
  NpcThink* w = follower();
  w->mode = kNpcFollow;
  w->followState = 8;
  run([] { FUN_0043a1a0(1, 5); });
  EXPECT_EQ(w->mode, kNpcSolo);
  EXPECT_EQ(w->soloState, kSoloEngaged);
  // The entry keeps the row's index and not its address, which is why the enemy can be planted
  // after the call.
  EXPECT_EQ(w->soloEnemy, 5);
  EXPECT_EQ(w->soloLevel, 32);
  EXPECT_EQ(w->followState, 8);  // the other sub-states are left
  const GuestAddress e = enemy(5, 0, 0, 4);
  solo();
  EXPECT_EQ(w->soloState, kSoloAfter);  // no skirmish holds the enemy
  w->soloState = kSoloEngaged;
  // With an entry for this enemy the same state now finds its fight, and since the enemy was
  // planted with kind 4 the report is again the one for that kind.
  rec().skirmishOf[e] = running_;
  solo();
  EXPECT_EQ(w->soloState, kSoloFightingEngaged);
  EXPECT_EQ(w->skirmishTask, qz_h2g(running_));
  EXPECT_EQ(w->reportNumber, kReportFindDeath);
  EXPECT_EQ(w->reportRequested, 1);
}

TEST_F(FollowerSolo, SightTestsOfTheFollowAndExploreModes) {
  NpcThink* w = follower();
  const GuestAddress e = enemy(0, 500, 0);
  // The follow mode's test looks from the hero's row, the explore mode's from the follower's.
  sees(row(0), kSight, e);
  int32_t follow = -1, explore = -1;
  run([&] {
    follow = FUN_0043a0b0(0, 1);
    explore = W_Misc_FollowerSeesFoe(0, 1);
  });
  EXPECT_EQ(follow, 1);
  EXPECT_EQ(explore, 0);
  // The search starts at the hero's row, but the sight itself is tested from the follower's model
  // towards the enemy, with the angle and range planted in the table by SetUp.
  EXPECT_TRUE(logged("sight 1 500 0 90 3000"));
  rec().sees = false;
  run([&] { follow = FUN_0043a0b0(0, 1); });
  EXPECT_EQ(follow, 0);
  // Avoiding combat: the follow test never breaks off; the explore test only joins a running fight.
  rec().sees = true;
  w->avoidCombat = 1;
  // Now the follower's own search finds the enemy too, so the 0 from the explore test comes from
  // avoiding combat and not from an empty search.
  sees(row(1), kSight, e);
  run([&] {
    follow = FUN_0043a0b0(0, 1);
    explore = W_Misc_FollowerSeesFoe(0, 1);
  });
  EXPECT_EQ(follow, 0);
  EXPECT_EQ(explore, 0);
  rec().skirmishOf[e] = running_;
  run([&] { explore = W_Misc_FollowerSeesFoe(0, 1); });
  EXPECT_EQ(explore, 1);

  // Treasure in sight: an unopened object the follower sees.
  FldObject* o = fld_object(0);
  const float pos[3] = {0, 0, 700};
  // The position is three floats at byte 268 of the object; x = 0 and z = 700 come back in the
  // sight line checked at the end.
  std::memcpy(reinterpret_cast<uint8_t*>(o) + 268, pos, sizeof pos);
  rec().object = qz_h2g(o);
  struct Case {
    uint32_t opened;
    bool sees;
    uint8_t inSight;
  };
  // Both conditions are needed: an opened object is passed over even when seen, and an unopened
  // one when not seen. The follower still avoids combat here, which does not hold back the
  // treasure.
  for (const Case& k : {Case{0, true, 1}, Case{1, true, 0}, Case{0, false, 0}}) {
    w->treasureInSight = 0;
    w->exploreState = 1;
    o->scriptStarted = k.opened;
    rec().sees = k.sees;
    run([] { W_Misc_CheckFollowerChestSight(1); });
    EXPECT_EQ(w->treasureInSight, k.inSight);
    EXPECT_EQ(w->exploreState, k.inSight ? kExploreToTreasure : 1);
  }
  EXPECT_TRUE(logged("find_object p1 3000"));
  EXPECT_TRUE(logged("sight 1 0 700 90 3000"));
}

TEST_F(FollowerSolo, TheTreasureTaskPlaysTheOpeningAndRemovesTheObject) {
  FldObject* o = fld_object(0);
  o->resId = 0x2BFE;
  rec().object = qz_h2g(o);
  struct Case {
    bool res, model;
    uint32_t flags;
    int waitFrames;  // frames the animation still plays; -1 the object stays
  };
  // Without a resource or a model no animation starts and the object stays. With flags 0 the
  // animation starts and the object goes in the same update; with flags 2 the removal waits for
  // the animation slot to end.
  for (const Case& k : {Case{false, false, 0, -1}, Case{true, false, 0, -1}, Case{true, true, 0, 0},
                        Case{true, true, 2, 2}}) {
    SCOPED_TRACE(std::to_string(k.res) + std::to_string(k.model) + std::to_string(k.flags));
    rec().lines.clear();
    const GuestAddress res = zeroed(layout::kSceneResRecord);
    const GuestAddress model = zeroed(layout::kModel);
    qz_guest_ptr<SceneRes>(res)->flags = k.flags;
    if (k.model) qz_guest_write32(res + scene_res::kModelFld, model);
    rec().res = k.res ? res : 0;
    KwlnTask* t = nullptr;
    GuestAddress r = 0;
    run([&] { t = W_Misc_CreateTreasureFreeProcTask(qz_h2g(o)); });
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "treasure free proc");
    for (int f = 0; f < k.waitFrames; ++f) {
      run([&] { r = W_Misc_UpdateTreasureFreeProcTask(t); });
      EXPECT_EQ(r, 0u);
      EXPECT_FALSE(logged("destroy 1"));
    }
    // Marks the animation slot as ended, which lets the next update remove the object.
    if (k.waitFrames > 0) qz_guest_ptr<uint8_t>(model)[kMdlAnimSlotEnded] = 1;
    run([&] { r = W_Misc_UpdateTreasureFreeProcTask(t); });
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(logged("scene_res " + n(0x2BFE)));
    EXPECT_EQ(logged("anim 0 1 0 0"), k.model);
    EXPECT_EQ(logged("destroy 1"), k.waitFrames >= 0);
    // The update that finishes the work still returns 0; only the one after it returns the end
    // code, also when nothing was removed.
    run([&] { r = W_Misc_UpdateTreasureFreeProcTask(t); });
    EXPECT_EQ(r, kKwlnTaskEnd);
    // The updates were called by hand, so nothing acts on the end code and the test destroys the
    // task itself.
    run([&] { kwlnTaskDestroy(t); });
  }
}

}  // namespace
}  // namespace field_test
