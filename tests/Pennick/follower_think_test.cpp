// The follower think task: creation with and without saved think states, the start and idle
// modes, the presence test ahead of everything, the report player (parallel reports, reports that
// freeze the field until their script ends, waiting for the field's tasks), the three-frame action
// wait, the revive walk, dispersing and gathering, pausing, the reset of the follower and
// mini-map state, and the think-mode queries; all over real controllers and movers, with the
// neighbours replaced by a recorder.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../Harlow/Field/unit_fixture.h"
#include "Harlow/Field/fld_mover.h"
#include "Pennick/w_misc.h"
#include "Pennick/w_stparts_npc_think.h"
#include "Pennick/w_stparts_npc_think_calls.h"

namespace field_test {
namespace {

// Shared state behind the replaced calls. `lines` is the ordered transcript the tests compare;
// `defeated`, `flags`, `heroMaxHp` and `animId` are the answers the stubs hand back; `scripts`
// keeps the report tasks so that a test can end one itself.
struct Recorder {
  std::vector<std::string> lines;
  std::set<GuestAddress> defeated;
  std::set<int32_t> flags;
  int32_t heroMaxHp = 100;
  int32_t animId = 0;  // what every model plays
  std::vector<KwlnTask*> scripts;
};
// The stubs are lambdas without captures, so they reach the recorder through this single static
// instance.
Recorder& rec() {
  static Recorder r;
  return r;
}
void log(const std::string& s) { rec().lines.push_back(s); }
// One helper formats integers, guest addresses and bools alike; a bool widens to 0 or 1, which is
// why presence shows as "pad 1 1" in the transcript.
std::string n(int64_t v) { return std::to_string(v); }

// Stands in for both script loaders. It returns a real kernel task whose callback does nothing, so
// the report player has something whose end it can detect. The image address is left out of the
// log: a header start reads "header 777 0", which is loader, size and procedure.
KwlnTask* script_task(const char* how, GuestAddress, uint32_t size, int32_t procedure) {
  log(std::string(how) + " " + n(size) + " " + n(procedure));
  KwlnTask* t = kwlnTaskCreate(nullptr, "report", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, nullptr);
  rec().scripts.push_back(t);
  return t;
}

// The entries are matched to the fields of NpcThinkCalls by position alone. Several neighbours
// share a signature, such as the two script loaders and the two character-to-animation lookups, so
// swapping them would still compile and only show up as wrong transcripts.
const NpcThinkCalls& recording_calls() {
  static const NpcThinkCalls calls = {
      [](KwlnTask* t) { log("follow " + n(npc_think(t)->member)); },
      [](KwlnTask* t) { log("explore " + n(npc_think(t)->member)); },
      [](KwlnTask* t) { log("solo " + n(npc_think(t)->member)); },
      [](KwlnTask*, int32_t m, int32_t target) { log("revive " + n(m) + " " + n(target)); },
      [] { log("clear_saved"); },
      [](GuestAddress genus) { return rec().defeated.count(genus) ? 1 : 0; },
      [](int32_t id) { return id == 1 ? rec().heroMaxHp : 0; },
      [](int32_t f) { return rec().flags.count(f) ? 1 : 0; },
      [](GuestAddress image, uint32_t size, int32_t p) { return script_task("header", image, size, p); },
      [](GuestAddress image, uint32_t size, int32_t p) { return script_task("memory", image, size, p); },
      [](KwlnTask*, GuestAddress data) { log("user_data " + n(data)); },
      [](int32_t p) { log("enemies " + n(p)); },
      [](KwlnTask* pad, int32_t f) { log("pad " + n(pad != nullptr) + " " + n(f)); },
      [](KwlnTask* pop, int32_t p) { log("reaper " + n(pop != nullptr) + " " + n(p)); },
      [](KwlnTask* ev, int32_t l) { log("interaction " + n(ev != nullptr) + " " + n(l)); },
      [](int32_t p) { log("encounters " + n(p)); },
      [](KwlnTask* panel, int32_t v) { log("panel " + n(panel ? qz_h2g(panel) : 0) + " " + n(v)); },
      [](GuestAddress) { return rec().animId; },
      [](GuestAddress model, int32_t id, int32_t blend, int32_t loop) {
        // Only logged: `animId` does not change, so a model goes on "playing" the same animation
        // after being told to play another.
        log("anim " + n(model) + " " + n(id) + " " + n(blend) + " " + n(loop));
      },
      [](int32_t character) { return 300 + character; },
      [](int32_t character) { return 100 + character; },
      [](uint32_t id) { return npc_think_default_calls().scene_res(id); },
  };
  return calls;
}

class FollowerThink : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // A fresh recorder drops the transcript, the canned answers and the script tasks of the
    // previous test.
    rec() = Recorder{};
    // The reset test fills these cells and writes to the markers, so both are zeroed before each
    // test to keep the order of tests from mattering.
    std::memset(qz_g2h(kSmapRevealedCells), 0, 256);
    std::memset(qz_g2h(kSmapMarkers), 0, kSmapMarkerCount * kSmapMarkerSize);
    W_Misc_UseNpcThinkCalls(&recording_calls());
  }
  void TearDown() override {
    // The recording table is withdrawn before the base fixture tears down, the reverse of the
    // order in SetUp.
    W_Misc_UseNpcThinkCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m on the field at (x, z): a one-member unit group of the kind with the HP, the
  // character's scene resource (0x400 + m) with its model and controller, a mover for followers.
  FldUnit* unit(int m, float x, float z, uint16_t hp = 50) {
    FldUnit* row = fld_party_row(m);
    // Hit points are the 16-bit value at offset 8 of this block, and the unit group points to the
    // block at offset 4. The group's own first halfword stays 0 here, while the enemy in the query
    // test sets it to 1.
    const GuestAddress datUnit = zeroed(80);
    *qz_guest_ptr<uint16_t>(datUnit + 8) = hp;
    row->genus = zeroed(12);
    qz_guest_write32(row->genus + 4, datUnit);
    row->sceneRes = unit_res(kResModelChar, static_cast<uint32_t>(m), x, 0, z, &row->model);
    // Character ids run one ahead of the member number. Follower 2 is character 3, so the stubs
    // give it run animation 303 and idle animation 103.
    row->charId = static_cast<uint16_t>(m + 1);
    // The image address is a mere marker that the stub loaders ignore; the size 777 is what
    // identifies the script in the transcript.
    row->scriptImage = 0x1234000;
    row->scriptSize = 777;
    run([&] {
      // The resource code has the kind above the low ten bits and the member below them, so member
      // 2 gives 0x402, the same resource that was made for the row above.
      KwlnTask* ctl = Q_FldFrame_CreateCtlTask(nullptr, static_cast<int32_t>(kResModelChar << 10 | m), 0, 30.0f);
      qz_guest_write32(row->sceneRes + scene_res::kCharCtlTask, qz_h2g(ctl));
      if (m > 0) row->moverTask = qz_h2g(Q_FldFrame_CreateCollisMoverTask(nullptr, row->sceneRes));
    });
    return row;
  }
  static GuestAddress row_of(int m) { return qz_h2g(fld_party_row(m)); }
  // Follower m's think task, recorded in its row as the unit set-up does.
  KwlnTask* think(int m) {
    KwlnTask* t = nullptr;
    run([&] { t = W_Misc_CreateNpcThinkProcTask(nullptr, m, row_of(m)); });
    // The task() helper finds the task through this field, so it must be filled before a test uses
    // it; a failed creation leaves 0.
    fld_party_row(m)->thinkTask = t ? qz_h2g(t) : 0;
    return t;
  }
  // The hero and followers 1 to 3 with their tasks.
  void party() {
    // The hero comes first because creating a think task copies the hero's scene resource into the
    // follower's record.
    unit(0, 0, 0);
    for (int m = 1; m <= 3; ++m) {
      unit(m, 100.0f * m, 0);
      think(m);
    }
  }
  // Runs exactly one update without a kernel pass, so movers and script tasks do not advance in
  // between and each call counts as one frame of thinking.
  static void update(KwlnTask* t) {
    run([&] { W_Misc_UpdateNpcThinkProcTask(t); });
  }
  static NpcThink* w(int m) { return npc_think_of_member(m); }
  static FldMover* mover(int m) { return fld_mover(qz_guest_ptr<KwlnTask>(fld_party_row(m)->moverTask)); }
  static KwlnTask* task(int m) { return qz_guest_ptr<KwlnTask>(fld_party_row(m)->thinkTask); }
  // The addresses are markers with no task behind them. The recorder only tests such pointers for
  // null or turns them back into addresses, and 0 means the task is absent.
  static void field_tasks(bool event, bool pad, bool pop) {
    FldState* s = fld_state();
    s->eventTask = event ? 0x1F70000 : 0;
    s->padTask = pad ? 0x1F70100 : 0;
    s->enemyPopTask = pop ? 0x1F70200 : 0;
  }
  // Puts a report at its first step. The state has to be reset along with the flag because a
  // report that froze the field leaves `reportState` at 1 when it finishes.
  static void request_report(int m, uint8_t number) {
    w(m)->reportNumber = number;
    w(m)->reportRequested = 1;
    w(m)->reportState = 0;
  }
  static bool has(const std::string& line) {
    for (const auto& l : rec().lines)
      if (l == line) return true;
    return false;
  }
};

TEST_F(FollowerThink, CreationFillsTheRecordAndTakesTheSavedModeAndPause) {
  // The first three values are inputs, the last three the expected record. With a saved mode, the
  // return mode follows the order: 2 with order 1 returns to 1, 5 with order 0 returns to 0.
  // Without one, both stay 0 even under order 1. Only a saved pause of exactly 1 pauses, so the 2
  // in the last case does not.
  struct Case {
    uint8_t savedMode, savedPaused, order;
    uint8_t mode, returnMode, paused;
  };
  for (const Case& k : {Case{0, 0, 1, 0, 0, 0}, Case{2, 0, 1, 2, 1, 0}, Case{5, 1, 0, 5, 0, 1}, Case{0, 1, 1, 0, 0, 1},
                        Case{1, 2, 0, 1, 0, 0}}) {
    SCOPED_TRACE(n(k.savedMode) + "/" + n(k.savedPaused) + "/" + n(k.order));
    clear_field_globals();
    unit(0, 0, 0);
    FldUnit* row = unit(2, 0, 0);
    row->savedThink[2] = k.savedMode;
    row->savedThink[4] = k.savedPaused;
    fld_word<uint8_t>(kFollowerOrder) = k.order;
    // Member 2 owns slot 1, one below its number. The slot is filled beforehand so that its
    // clearing during creation can be seen.
    fld_word<uint8_t>(kFollowerSlots + 1) = 3;
    fld_word<uint8_t>(kPartyAvoidCombat) = 1;
    KwlnTask* t = think(2);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "npc think proc");
    const NpcThink* r = npc_think(t);
    EXPECT_EQ(r->member, 2);
    EXPECT_EQ(r->row, row_of(2));
    EXPECT_EQ(r->heroRes, fld_party_row(0)->sceneRes);
    EXPECT_EQ(r->ownRes, row->sceneRes);
    EXPECT_EQ(r->rule, 1);
    EXPECT_EQ(r->heading, 1);
    EXPECT_EQ(r->avoidCombat, 1);
    EXPECT_EQ(fld_word<uint8_t>(kFollowerSlots + 1), 0);
    EXPECT_EQ(r->mode, k.mode);
    EXPECT_EQ(r->returnMode, k.returnMode);
    EXPECT_EQ(r->paused, k.paused);
    // A paused task does nothing at all.
    rec().lines.clear();
    update(t);
    if (k.paused) {
      EXPECT_TRUE(rec().lines.empty());
      EXPECT_EQ(npc_think(t)->mode, k.mode);
    }
  }
}

TEST_F(FollowerThink, StartTakesTheHeroCellAndTheOrderAndIdlesWhileDefeated) {
  // Order 0 leads to mode 1 and order 1 to mode 2, with the return mode equal to the order. A
  // defeated follower goes to mode 6 instead but still notes the return mode.
  struct Case {
    uint8_t order;
    bool defeated;
    uint8_t mode, returnMode;
  };
  for (const Case& k : {Case{0, false, 1, 0}, Case{1, false, 2, 1}, Case{1, true, 6, 1}}) {
    clear_field_globals();
    rec().defeated.clear();
    unit(0, 2400, 4000);
    unit(1, 0, 0);
    KwlnTask* t = think(1);
    // The cell is set after the think task was created, so the checks below prove that it is read
    // during the first update and not at creation.
    fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(fld_party_row(0)->sceneRes + scene_res::kCharCtlTask)))->gridX = 3;
    fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(fld_party_row(0)->sceneRes + scene_res::kCharCtlTask)))->gridZ = 5;
    fld_word<uint8_t>(kFollowerOrder) = k.order;
    if (k.defeated) rec().defeated.insert(fld_party_row(1)->genus);
    update(t);
    const NpcThink* r = w(1);
    EXPECT_EQ(r->mode, k.mode);
    EXPECT_EQ(r->returnMode, k.returnMode);
    EXPECT_EQ(r->current[0], 2400.0f);
    EXPECT_EQ(r->current[1], 0.0f);
    EXPECT_EQ(r->current[2], 4000.0f);
    EXPECT_EQ(r->currentCell[0], 3);
    EXPECT_EQ(r->currentCell[1], 5);
    EXPECT_EQ(r->nextCell[0], 3);
    EXPECT_EQ(r->nextCell[1], 5);
  }
  // Idle: back to work once revived, by the order.
  rec().defeated.clear();
  // This relies on the last case of the loop having left follower 1 idling in mode 6; reordering
  // the cases would break it.
  fld_word<uint8_t>(kFollowerOrder) = 0;
  update(task(1));
  EXPECT_EQ(w(1)->mode, 1);
}

TEST_F(FollowerThink, DispatchRunsTheModeAndNotesWhereToReturn) {
  party();
  // Mode 1 notes 0 as the place to return to and mode 2 notes 1. Modes 5, 3 and 4 leave the return
  // mode alone, and the last two make no recorded call either.
  struct Case {
    uint8_t mode;
    const char* line;
    uint8_t returnMode;
  };
  for (const Case& k : {Case{1, "follow 1", 0}, Case{2, "explore 1", 1}, Case{5, "solo 1", 7}, Case{3, nullptr, 7},
                        Case{4, nullptr, 7}}) {
    rec().lines.clear();
    w(1)->mode = k.mode;
    // No mode writes 7 here, so finding it afterwards shows that the field was not touched.
    w(1)->returnMode = 7;
    update(task(1));
    if (k.line)
      EXPECT_EQ(rec().lines, std::vector<std::string>{k.line});
    else
      EXPECT_TRUE(rec().lines.empty());
    EXPECT_EQ(w(1)->returnMode, k.returnMode);
    EXPECT_EQ(w(1)->mode, k.mode);
  }
}

TEST_F(FollowerThink, NoHitPointsIdlesAheadOfReportsRevivesAndWaits) {
  party();
  // Everything later in the update is armed: the field tasks a report waits for, the report
  // itself, a revive and an action wait. If the hit point test came after any of them, its
  // counter, state or transcript line would change.
  field_tasks(true, true, true);
  w(2)->mode = 2;
  w(2)->exploreState = 4;
  request_report(2, 1);
  w(2)->reviveRequested = 1;
  w(2)->actionPending = 1;
  *qz_guest_ptr<uint16_t>(qz_guest_read32(fld_party_row(2)->genus + 4) + 8) = 0;
  update(task(2));
  EXPECT_EQ(w(2)->mode, 6);
  EXPECT_EQ(w(2)->exploreState, 4);  // written directly: the sub-states stay
  EXPECT_EQ(w(2)->reportRequested, 1);
  EXPECT_EQ(w(2)->actionWait, 0);
  EXPECT_EQ(w(2)->reviveState, 0);
  EXPECT_TRUE(rec().lines.empty());
}

TEST_F(FollowerThink, ReportsOfThreeAndAbovePlayBesideNormalPlay) {
  // No field tasks are set up here, since reports of this kind do not wait for them. The request
  // is used up within a single update, the state never leaves 0 and the other followers are not
  // paused.
  party();
  request_report(3, 7);
  update(task(3));
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"memory 777 7", "user_data " + n(row_of(3))}));
  EXPECT_EQ(w(3)->reportRequested, 0);
  EXPECT_EQ(w(3)->reportState, 0);
  EXPECT_EQ(w(1)->paused, 0);
}

TEST_F(FollowerThink, PartyReportsWaitForTheFieldThenFreezeItUntilTheScriptEnds) {
  party();
  const int32_t kRun = 300 + 3;  // follower 2's run (its character is 3)
  // Every model reports animation 303, but that is the run of follower 2 alone; followers 1 and 3
  // would have to play 302 and 304. Hence just one "anim" line is expected, switching follower 2
  // to idle 103.
  rec().animId = kRun;
  // Any of the three field tasks missing: the request waits, frame after frame.
  for (int missing = 0; missing < 3; ++missing) {
    // Leaves out the event task, the pad task and the enemy population task in turn.
    field_tasks(missing != 0, missing != 1, missing != 2);
    request_report(2, 0);
    update(task(2));
    update(task(2));
    EXPECT_TRUE(rec().lines.empty());
    EXPECT_EQ(w(2)->reportRequested, 1);
    EXPECT_EQ(w(2)->reportState, 0);
  }
  field_tasks(true, true, true);
  // The mini-map task needs real work data, because its visible byte is written directly and not
  // through a replaced call. The block is sized to reach just past that byte.
  KwlnTask* smap = kwlnTaskCreate(nullptr, "smap", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr,
                                  qz_g2h(zeroed(kSmapVisibleByte + 4)));
  fld_state()->smapTask = qz_h2g(smap);
  static_cast<uint8_t*>(kwlnTaskGetWorkData(smap))[kSmapVisibleByte] = 1;
  fld_state()->partyPanelTask = 0x1F70300;
  fld_word<uint8_t>(kMemberCollectedItems + 4) = 1;
  update(task(2));
  const std::string m2 = n(qz_guest_read32(fld_party_row(2)->sceneRes + scene_res::kModelCharNpc));
  // The whole list is compared, so the order counts too: the script starts and gets its row, the
  // follower stops running, then the field systems are halted and the panel is hidden last.
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"header 777 0", "user_data " + n(row_of(2)), "anim " + m2 + " 103 8 1",
                                                   "enemies 1", "pad 1 1", "reaper 1 1", "interaction 1 1",
                                                   "encounters 1", "panel " + n(0x1F70300) + " 0"}));
  EXPECT_EQ(w(2)->reportState, 1);
  EXPECT_EQ(w(2)->reportTask, qz_h2g(rec().scripts.back()));
  EXPECT_EQ(w(1)->paused, 1);
  EXPECT_EQ(w(3)->paused, 1);
  // The reporting follower has to stay unpaused: a paused task does nothing, so it would never
  // notice that the script ended and the field would stay frozen. Its mover is stopped all the
  // same.
  EXPECT_EQ(w(2)->paused, 0);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(mover(m)->updateMode, 1) << m;
  EXPECT_EQ(static_cast<uint8_t*>(kwlnTaskGetWorkData(smap))[kSmapVisibleByte], 0);
  // While the script runs nothing moves on.
  rec().lines.clear();
  update(task(2));
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(w(2)->reportRequested, 1);
  // The script ends: the field is given back and the collected-items flag cleared.
  rec().scripts.back()->destroyDelay = 0;  // ends at once
  kwlnTaskDestroy(rec().scripts.back());
  update(task(2));
  EXPECT_EQ(rec().lines, (std::vector<std::string>{"enemies 0", "pad 1 0", "reaper 1 0", "interaction 1 0",
                                                   "encounters 0", "panel " + n(0x1F70300) + " 1"}));
  EXPECT_EQ(w(2)->reportRequested, 0);
  EXPECT_EQ(w(2)->reportState, 1);
  EXPECT_EQ(w(1)->paused, 0);
  EXPECT_EQ(w(3)->paused, 0);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(mover(m)->updateMode, 0) << m;
  EXPECT_EQ(static_cast<uint8_t*>(kwlnTaskGetWorkData(smap))[kSmapVisibleByte], 1);
  EXPECT_EQ(fld_word<uint8_t>(kMemberCollectedItems + 4), 0);
}

TEST_F(FollowerThink, TheActionWaitHoldsThreeFrames) {
  party();
  // Mode 1 would log "follow 1" as soon as dispatch is reached, which makes an empty transcript
  // proof that the wait held it back.
  w(1)->mode = 1;
  w(1)->actionPending = 1;
  w(1)->actionKind = 3;
  w(1)->actionTarget = 2;
  // The action is still pending on entry to all three updates. The third clears it and resets the
  // kind to 0xFF and the target to -1, yet does not dispatch; normal play resumes with the fourth.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(w(1)->actionPending, 1) << frame;
    update(task(1));
  }
  EXPECT_TRUE(rec().lines.empty());
  EXPECT_EQ(w(1)->actionPending, 0);
  EXPECT_EQ(w(1)->actionKind, 0xFF);
  EXPECT_EQ(w(1)->actionTarget, -1);
  update(task(1));
  EXPECT_EQ(rec().lines, std::vector<std::string>{"follow 1"});
}

TEST_F(FollowerThink, TheReviveWalkStandsBesideTheTargetThenRevivesAndGoesBackToWork) {
  // Follower position, target position, expected standing point, then order and the mode
  // afterwards. The point lies 200 units from the target towards the follower. From (300, 400) to
  // a target at (0, 0) the distance is 500, so the direction is (0.6, 0.8) and the point (120,
  // 160).
  struct Case {
    float px, pz, tx, tz;
    float sx, sz;
    uint8_t order, mode;
  };
  for (const Case& k : {Case{1000, 0, 0, 0, 200, 0, 0, 1}, Case{0, -500, 0, 800, 0, 600, 1, 2},
                        Case{300, 400, 0, 0, 120, 160, 0, 1}}) {
    clear_field_globals();
    rec().lines.clear();
    unit(0, 0, 0);
    unit(1, k.px, k.pz);
    unit(3, k.tx, k.tz);
    KwlnTask* t = think(1);
    w(1)->mode = 5;
    w(1)->reviveRequested = 1;
    w(1)->actionTarget = 3;
    fld_word<uint8_t>(kFollowerOrder) = k.order;
    run([&] {
      // A leftover path point: the walk must replace it, so the count below is 1 and the point is
      // the standing place, not (9, 9, 9).
      const float old[3] = {9, 9, 9};
      Q_FldFrame_AddMovePoint(qz_guest_ptr<KwlnTask>(fld_party_row(1)->moverTask), old, 1.0f);
    });
    update(t);
    ASSERT_EQ(mover(1)->count, 1);
    EXPECT_EQ(mover(1)->pathMode, 0);
    EXPECT_NEAR(mover(1)->points[0].pos[0], k.sx, 1e-3f);
    EXPECT_EQ(mover(1)->points[0].pos[1], 0.0f);
    EXPECT_NEAR(mover(1)->points[0].pos[2], k.sz, 1e-3f);
    EXPECT_EQ(mover(1)->points[0].value, 25.6f);
    EXPECT_EQ(w(1)->reviveState, 1);
    update(t);  // still walking
    EXPECT_TRUE(rec().lines.empty());
    // The mover is not run here, so emptying its path by hand plays the part of arriving.
    mover(1)->count = 0;
    update(t);
    EXPECT_EQ(rec().lines, std::vector<std::string>{"revive 1 3"});
    EXPECT_EQ(w(1)->mode, k.mode);
    // The request outlives the revive itself by one update, and only the next one drops it.
    EXPECT_EQ(w(1)->reviveRequested, 1);
    update(t);
    EXPECT_EQ(w(1)->reviveRequested, 0);
  }
}

TEST_F(FollowerThink, DispersingAndGatheringSpareTreasureSightsSoloBattlesAndIdlers) {
  // A mode 1 follower switches to 2 and back unless treasure is in sight. Mode 5 is kept while its
  // return mode follows the order, 1 and then 0. Mode 6 keeps both values. The 9 is a marker for
  // an untouched return mode.
  struct Case {
    uint8_t mode, treasure;
    uint8_t dispersedMode, dispersedReturn, gatheredMode, gatheredReturn;
  };
  for (const Case& k : {Case{1, 0, 2, 9, 1, 9}, Case{1, 1, 1, 9, 1, 9}, Case{5, 0, 5, 1, 5, 0}, Case{6, 0, 6, 9, 6, 9}}) {
    clear_field_globals();
    party();
    w(2)->mode = k.mode;
    w(2)->treasureInSight = k.treasure;
    w(2)->returnMode = 9;
    w(2)->exploreState = 3;
    for (int s = 0; s < 3; ++s) fld_word<uint8_t>(kFollowerSlots + s) = static_cast<uint8_t>(s + 1);
    run([] { W_Misc_DisperseFollowers(); });
    EXPECT_EQ(w(2)->mode, k.dispersedMode);
    EXPECT_EQ(w(2)->returnMode, k.dispersedReturn);
    // A real change of mode also restarts the explore sub-state from 0, unlike the drop to idling
    // without hit points, which leaves it as it was.
    if (k.dispersedMode != k.mode) {
      EXPECT_EQ(w(2)->exploreState, 0);
    }
    EXPECT_EQ(fld_word<uint8_t>(kFollowerOrder), 1);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(fld_word<uint8_t>(kFollowerSlots + s), 0);
    EXPECT_EQ(w(1)->mode, 2);
    // Refilled because dispersing has just emptied the slots; gathering must leave this value
    // alone.
    fld_word<uint8_t>(kFollowerSlots) = 2;
    w(2)->returnMode = 9;
    run([] { W_Misc_GatherFollowers(); });
    EXPECT_EQ(w(2)->mode, k.gatheredMode);
    EXPECT_EQ(w(2)->returnMode, k.gatheredReturn);
    EXPECT_EQ(fld_word<uint8_t>(kFollowerOrder), 0);
    EXPECT_EQ(fld_word<uint8_t>(kFollowerSlots), 2);  // the slots stay
    EXPECT_EQ(w(1)->mode, 1);
  }
}

TEST_F(FollowerThink, PausingAllButOneStopsMoversAndTurnsRunsIntoIdling) {
  party();
  rec().animId = 300 + 2;  // follower 1's run; the others play something else
  // Member 3 is exempt. Of the two paused followers only follower 1 matches animation 302, so it
  // alone is switched to idle 102; follower 2 would need 303.
  run([] { W_Misc_SetFollowersPausedExcept(3, 1); });
  EXPECT_EQ(w(1)->paused, 1);
  EXPECT_EQ(w(2)->paused, 1);
  EXPECT_EQ(w(3)->paused, 0);
  EXPECT_EQ(mover(1)->updateMode, 1);
  EXPECT_EQ(mover(3)->updateMode, 0);
  const std::string m1 = n(qz_guest_read32(fld_party_row(1)->sceneRes + scene_res::kModelCharNpc));
  EXPECT_EQ(rec().lines, std::vector<std::string>{"anim " + m1 + " 102 8 1"});
  // Member 0 is the hero, so this call exempts no follower and all three are released.
  run([] { W_Misc_SetFollowersPausedExcept(0, 0); });
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(w(m)->paused, 0);
    EXPECT_EQ(mover(m)->updateMode, 0);
  }
  // The three calls are checked together. The avoid-combat value has to agree in the party-wide
  // byte and in every follower's own copy, since each record carries one.
  run([] {
    W_Misc_SetFollowersPaused(1);
    FUN_00435370(0);
    func_00434f60(1);
  });
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(w(m)->paused, 1);
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(w(m)->avoidCombat, 0);
  EXPECT_EQ(fld_word<uint8_t>(kPartyAvoidCombat), 0);
  EXPECT_EQ(fld_word<uint8_t>(kFollowerFormationKind), 1);
}

TEST_F(FollowerThink, TheResetClearsTheOrderAndTheMapStateUnlessTheCellsAreKept) {
  for (bool keep : {false, true}) {
    rec() = Recorder{};
    if (keep) rec().flags.insert(kFlagKeepRevealedCells);
    // Each byte starts at 1 so that its clearing is visible; the first and the last slot stand for
    // the whole row.
    for (GuestAddress a : {GuestAddress(kFollowerOrder), GuestAddress(kFollowerFormationKind), GuestAddress(kFollowerSlots),
                           kFollowerSlots + 2, GuestAddress(kSmapStairsFound), GuestAddress(kSmapEscapeFound),
                           GuestAddress(kFldTouchedPartyMember)})
      fld_word<uint8_t>(a) = 1;
    // The cleared value for the touched enemy row is -1, not 0, because 0 is itself a row number.
    fld_word<int16_t>(kFldTouchedEnemyRow) = 5;
    fld_word<uint8_t>(kPartyAvoidCombat) = 0;
    std::memset(qz_g2h(kSmapRevealedCells), 1, 256);
    for (int k = 0; k < kSmapMarkerCount; ++k) {
      // Only the first word of a marker is cleared. The word after it keeps its 77, so the reset
      // must not wipe whole entries.
      qz_guest_write32(kSmapMarkers + kSmapMarkerSize * k, 3);
      qz_guest_write32(kSmapMarkers + kSmapMarkerSize * k + 4, 77);
    }
    run([] { W_Misc_ResetFollowerAndSmapState(); });
    for (GuestAddress a : {GuestAddress(kFollowerOrder), GuestAddress(kFollowerFormationKind), GuestAddress(kFollowerSlots),
                           kFollowerSlots + 2, GuestAddress(kSmapStairsFound), GuestAddress(kSmapEscapeFound),
                           GuestAddress(kFldTouchedPartyMember)})
      EXPECT_EQ(fld_word<uint8_t>(a), 0) << a;
    EXPECT_EQ(fld_word<int16_t>(kFldTouchedEnemyRow), -1);
    EXPECT_EQ(fld_word<uint8_t>(kPartyAvoidCombat), 1);
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(kSmapRevealedCells + 255), keep ? 1 : 0);
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(kSmapRevealedCells), keep ? 1 : 0);
    for (int k = 0; k < kSmapMarkerCount; ++k) {
      EXPECT_EQ(qz_guest_read32(kSmapMarkers + kSmapMarkerSize * k), 0u);
      EXPECT_EQ(qz_guest_read32(kSmapMarkers + kSmapMarkerSize * k + 4), 77u);
    }
    EXPECT_EQ(rec().lines, std::vector<std::string>{"clear_saved"});
  }
}

TEST_F(FollowerThink, ThinkModeQueriesOfHeroFollowersAndEnemies) {
  party();
  // The hero's figure comes from the replaced lookup, not from the 50 hit points in his unit
  // block, so 321 shows which source was used.
  rec().heroMaxHp = 321;
  w(1)->mode = 5;
  // For the last query, follower 1 counts through mode 5 and follower 3 through follow state 13,
  // while follow state 9 does not count.
  w(2)->followState = 9;
  w(3)->followState = 13;
  // Enemy row 2 (unit 6) with a think work whose mode byte is 3, in a unit group of kind 1.
  FldUnit* e = fld_enemy_row(2);
  e->genus = zeroed(12);
  *qz_guest_ptr<uint16_t>(e->genus) = 1;
  const GuestAddress enemyUnit = zeroed(60);
  *qz_guest_ptr<uint16_t>(enemyUnit + 8) = 42;
  qz_guest_write32(e->genus + 4, enemyUnit);
  e->sceneRes = zeroed(16);
  uint8_t* ework = qz_guest_ptr<uint8_t>(zeroed(4248));
  ework[2] = 3;
  e->thinkTask = qz_h2g(kwlnTaskCreate(nullptr, "ene", 10, [](KwlnTask*) -> GuestAddress { return 0; }, nullptr, ework));
  int32_t hp[3] = {}, mode[4] = {}, alone[3] = {};
  uint8_t rowMode[3] = {};
  run([&] {
    // Units 0 to 3 are the party rows and enemy row r is unit r + 4, so unit 6 is the enemy built
    // above and unit 7 is the empty row 3, which answers 6, the same value as idling.
    hp[0] = FUN_0043c910(0), hp[1] = FUN_0043c910(1), hp[2] = FUN_0043c910(6);
    mode[0] = FUN_0043c7f0(0), mode[1] = FUN_0043c7f0(1), mode[2] = FUN_0043c7f0(6), mode[3] = FUN_0043c7f0(7);
    rowMode[0] = W_UnitRowMode(row_of(1)), rowMode[1] = W_Misc_GetUnitThinkMode(qz_h2g(e));
    alone[0] = FUN_00437e20(1), alone[1] = FUN_00437e20(2), alone[2] = FUN_00437e20(3);
  });
  EXPECT_EQ(hp[0], 321);
  EXPECT_EQ(hp[1], 50);
  EXPECT_EQ(hp[2], 42);
  EXPECT_EQ(mode[0], 0);
  EXPECT_EQ(mode[1], 5);
  EXPECT_EQ(mode[2], 3);
  EXPECT_EQ(mode[3], 6);  // enemy row 3 is not in use
  EXPECT_EQ(rowMode[0], 5);
  EXPECT_EQ(rowMode[1], 3);
  EXPECT_EQ(alone[0], 1);
  EXPECT_EQ(alone[1], 0);
  EXPECT_EQ(alone[2], 1);
  // A unit group of another kind answers 0.
  *qz_guest_ptr<uint16_t>(e->genus) = 2;
  // The enemy's think work still holds mode 3, so the 0 can only come from the kind of its group.
  run([&] { rowMode[2] = W_UnitRowMode(qz_h2g(e)); });
  EXPECT_EQ(rowMode[2], 0);
}

TEST_F(FollowerThink, TheKernelPassRunsTheTaskAndItsEndFreesTheSlot) {
  unit(0, 800, 1600);
  unit(1, 0, 0);
  KwlnTask* t = think(1);
  fld_ctl(qz_guest_ptr<KwlnTask>(qz_guest_read32(fld_party_row(0)->sceneRes + scene_res::kCharCtlTask)))->gridZ = 2;
  // Here the kernel calls the update, which shows that the task is registered with the right
  // procedure and not just that the function works when called directly.
  pass();
  pass();
  EXPECT_EQ(w(1)->mode, 1);
  EXPECT_EQ(w(1)->currentCell[1], 2);
  EXPECT_TRUE(has("follow 1"));
  // Filled after creation, which would have cleared it, so the 0 at the end comes from the task's
  // destruction.
  fld_word<uint8_t>(kFollowerSlots) = 2;
  run([&] { kwlnTaskDestroy(t); });
  for (int k = 0; k < 3; ++k) pass();  // the kernel's destroy delay
  EXPECT_FALSE(kwlnTaskExists(t));
  EXPECT_EQ(fld_word<uint8_t>(kFollowerSlots), 0);
}

}  // namespace
}  // namespace field_test
