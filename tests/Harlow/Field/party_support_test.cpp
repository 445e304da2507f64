// The party support: the supporter task's checks on planted party rows and frame counts with its
// script starts and condition lists recorded, the animation choosers on planted fields, flags and
// scenario, the footsteps of planted models over planted surfaces, and the escape effect's run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Harlow/Field/q_support.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Harlow/Field/q_data.h"
#include "Main/dat.h"
#include "Scene/mt_scene.h"
#include "Scene/resrc_mng.h"
#include "Script/scrScriptProcess.h"
#include "script_builder.h"
#include "unit_fixture.h"

namespace field_test {
namespace {

// Works in both directions: the kRecorder functions append to lines, scripts and lists what the
// code under test asks for, and take their answers from the other fields. A case therefore fills
// in its answers first, drives an update, and then compares the log.
struct SupportRecord {
  std::vector<std::string> lines;
  std::vector<KwlnTask*> scripts;     // the started script tasks, in order
  std::vector<std::vector<int32_t>> lists;  // each start's member list (count, then ids)
  // Answer to the reaper stage query. The cases expect stage 1 to start script 1 and stage 2 to
  // start script 2; with the default -1 neither shows up in the expected log.
  int32_t reaper = -1;
  // What each condition list fills in (empty: nothing listed).
  std::vector<int32_t> below30, badStatus, below60;
  int32_t animId = 0;
  float animFrame = 0;
  int32_t eplLoaded = 0;
} rec;

// Returning 0 keeps a task alive, so a planted script or effect lasts until a test destroys it.
// The supporter's waiting state can only be tested because of that.
GuestAddress idle_update(KwlnTask*) { return 0; }

// Flattens a list to its count followed by the ids, so {1, 5} reads as one member, character 5. At
// most three ids are read, whatever the count says, and the copy keeps the list as it stood when
// the script started.
std::vector<int32_t> list_of(const SupportMemberList* l) {
  std::vector<int32_t> v{l->count};
  for (int i = 0; i < l->count && i < 3; ++i) v.push_back(l->ids[i]);
  return v;
}

// Logs the query before filling anything, so a query that lists nobody still leaves its name in
// the log. That is how the tests can check the order of the checks as well as their results.
// Returns 1 when at least one id was planted, else 0.
int32_t fill(SupportMemberList* out, const std::vector<int32_t>& ids, const char* name) {
  rec.lines.push_back(name);
  std::memset(out, 0, sizeof(*out));
  // The count doubles as the write index and ends as the number of ids. Nothing bounds it here, so
  // a case must plant no more ids than the list has room for.
  for (int32_t id : ids) out->ids[out->count++] = id;
  return ids.empty() ? 0 : 1;
}

// The entries are matched to the members of SupportCalls by position alone. The three list queries
// share one signature, so swapping two of them would still compile and would quietly hand the
// checks the wrong members.
const SupportCalls kRecorder = {
    [](KwlnTask*) { return rec.reaper; },
    [](int32_t procedure, SupportMemberList* list) {
      rec.lines.push_back("script " + std::to_string(procedure));
      rec.lists.push_back(list_of(list));
      // A real kernel task rather than a dummy address: the supporter keeps the handle in a slot
      // and waits for as long as the task exists, so the test has to be able to end it.
      KwlnTask* t = kwlnTaskCreateWithAutoPriority(nullptr, 10, "script", idle_update, nullptr, nullptr);
      rec.scripts.push_back(t);
      return t;
    },
    [](SupportMemberList* out) { return fill(out, rec.below30, "below30"); },
    [](SupportMemberList* out) { return fill(out, rec.badStatus, "bad_status"); },
    [](SupportMemberList* out) { return fill(out, rec.below60, "below60"); },
    [](int32_t bank, int32_t voice, int32_t cue, int32_t number) {
      rec.lines.push_back("stream " + std::to_string(bank) + " " + std::to_string(voice) + " " + std::to_string(cue) +
                          " " + std::to_string(number));
    },
    [](void*, int32_t) { return rec.animId; },
    [](void*, int32_t) { return rec.animFrame; },
    [](KwlnTask* parent, const char* path, uint32_t limit) {
      rec.lines.push_back(std::string("epl ") + path + " " + std::to_string(limit));
      return kwlnTaskCreateWithAutoPriority(parent, 10, "epl", idle_update, nullptr, nullptr);
    },
    [](GuestAddress) { return rec.eplLoaded; },
    [](GuestAddress, const float* p) {
      // Coordinates are cut to whole numbers to keep the log line exact; the planted hero position
      // uses whole numbers, so nothing is lost.
      rec.lines.push_back("epl_start " + std::to_string(int(p[0])) + " " + std::to_string(int(p[1])) + " " +
                          std::to_string(int(p[2])));
      // A recognisable slot number. It comes back in the line "epl_status 3 5", which shows that
      // the slot given at the start is the one used later.
      return 3;
    },
    [](GuestAddress, int32_t slot, int32_t status) {
      rec.lines.push_back("epl_status " + std::to_string(slot) + " " + std::to_string(status));
    },
    [] { rec.lines.push_back("badstat_end"); },
    [](int16_t duration, int16_t type) {
      rec.lines.push_back("fade_out " + std::to_string(duration) + " " + std::to_string(type));
    },
};

class PartySupport : public FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    // rec is shared by the whole file, so without a fresh record the lines and answers of the
    // previous test would leak into this one.
    rec = SupportRecord{};
    Q_Support_UseCalls(&kRecorder);
    set_field(30, 1);  // a tower field
    // The last number of a stream line is the surface times 4 plus one of these counters, so the
    // expected numbers hold only when the counting starts from 0.
    std::memset(qz_g2h(kFootstepCounters), 0, 16);
    // The chooser table sets 3119, 3125 and 3584 for single rows and expects the other rows to run
    // without them; a flag left set would change the walk and run ids.
    for (int32_t f : {3119, 3125, 3584, 3680}) datSetFlag(f, 0);
    datSetScenarioMode(0);
    datSetTime(0);
  }
  void TearDown() override {
    Q_Support_UseCalls(nullptr);
    FieldUnits::TearDown();
  }
  static void set_field(int32_t major, int32_t minor) {
    SceneInfo* s = MT_Scene_GetScene();
    s->major = major;
    s->minor = minor;
  }
  // The supporter measures its waits as differences of this counter, so a test can jump 900 ticks
  // ahead by writing it instead of running that many passes.
  static void set_frame(uint32_t frame) { qz_guest_write32(kwln::kFrameCounter, frame); }
  // Counts whole lines, not prefixes: "script 1" does not match "script 10", and a line with
  // arguments has to be given in full.
  int count(const std::string& line) const {
    int n = 0;
    for (const auto& l : rec.lines) n += l == line;
    return n;
  }
};

// ---- The supporter task ----

class Supporter : public PartySupport {
 protected:
  // Creation depends on the field, and the base set-up has already chosen 30/1, where a supporter
  // is allowed. The pop task is planted first so that it is in place before the supporter exists.
  void SetUp() override {
    PartySupport::SetUp();
    run([&] {
      // The pop scheduler's task: the reaper stage is asked of it.
      fld_state()->enemyPopTask = qz_h2g(kwlnTaskCreateWithAutoPriority(nullptr, 10, "pop", idle_update, nullptr, nullptr));
      task_ = Q_Support_CreateSupporterProcTask(nullptr);
    });
    ASSERT_NE(task_, nullptr);
  }
  SupporterWork* work() const { return static_cast<SupporterWork*>(kwlnTaskGetWorkData(task_)); }
  // Calls the update directly instead of through a kernel pass, so one call is exactly one update
  // at a known frame and no other task runs in between.
  void update(uint32_t frame) {
    set_frame(frame);
    run([&] { Q_Support_UpdateSupporterProcTask(task_); });
  }
  // Plants a row with no model but with a scene resource, because a follower without one does not
  // count as being on the field. A test that wants a follower off the field clears sceneRes
  // afterwards.
  void follower(int m, GuestAddress genus, uint16_t charId) {
    plant_unit_row(qz_h2g(fld_party_row(m)), genus, 0, zeroed(16), charId);
  }
  // Ends the started scripts: kernel passes finish the ends, with the supporter held still.
  void finish_scripts() {
    run([&] {
      for (KwlnTask* t : rec.scripts) kwlnTaskDestroy(t);
    });
    // Written straight into the work data. Q_Support_SetPeriodicDisabled would also restart the
    // 900-tick wait when the checks are enabled again, which would upset the frames the tests
    // count on.
    work()->periodicDisabled = 1;
    for (int i = 0; i < 2; ++i) pass();
    work()->periodicDisabled = 0;
    // These tasks are gone now; forgetting them keeps the next call from destroying them a second
    // time.
    rec.scripts.clear();
  }
  KwlnTask* task_ = nullptr;
};

TEST_F(PartySupport, SupporterLivesOnlyOnTowerFieldsOtherThanMajor33) {
  struct Case {
    int32_t major, minor;
    bool made;
  } cases[] = {{30, 1, true}, {38, 2, true}, {33, 1, false}, {6, 1, false}};
  for (const Case& c : cases) {
    set_field(c.major, c.minor);
    KwlnTask* t = nullptr;
    run([&] { t = Q_Support_CreateSupporterProcTask(nullptr); });
    EXPECT_EQ(t != nullptr, c.made) << c.major << "/" << c.minor;
    if (t) {
      EXPECT_EQ(func_001d9fd0(t), 0);  // not started yet
      run([&] { kwlnTaskDestroy(t); });
    }
  }
  // With no task the query answers 1, the same as for a started supporter. The call after it has
  // no expectation of its own: it only has to return when given no task.
  EXPECT_EQ(func_001d9fd0(nullptr), 1);
  run([] { Q_Support_SetPeriodicDisabled(nullptr, 1); });
}

// One defeated member causes two messages: script 0 for the defeat and script 4 for being below 30
// percent. Each takes its own slot and gets its own list, here {1, 5} both times. The two later
// queries are still made but list nobody.
TEST_F(Supporter, DefeatedFollowerBelow30PercentStartsTwoScriptsInTwoSlots) {
  const GuestAddress downGenus = zeroed(16), okGenus = zeroed(16);
  follower(1, okGenus, 3);
  follower(2, downGenus, 5);
  follower(3, zeroed(16), 7);
  fld_party_row(3)->sceneRes = 0;  // not on the field: never listed
  // Row 3 is reported as defeated too, so its missing scene resource is the one thing that keeps
  // character 7 out of the list.
  unit_answers().defeated_genera = {downGenus, fld_party_row(3)->genus};
  rec.below30 = {5};
  // This first update starts the clock at frame 1000. At 1900 exactly 900 ticks have gone by and
  // nothing happens yet; at 1901 it is 901 and the checks run.
  update(1000);
  EXPECT_EQ(func_001d9fd0(task_), 1);
  EXPECT_TRUE(rec.lines.empty());  // the first check comes 900 ticks after the start
  update(1900);
  EXPECT_TRUE(rec.lines.empty());
  update(1901);
  const std::vector<std::string> want = {"script 0", "below30", "script 4", "bad_status", "below60"};
  EXPECT_EQ(rec.lines, want);
  ASSERT_EQ(rec.lists.size(), 2u);
  EXPECT_EQ(rec.lists[0], (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(rec.lists[1], (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(work()->scriptTasks[0], qz_h2g(rec.scripts[0]));
  EXPECT_EQ(work()->scriptTasks[1], qz_h2g(rec.scripts[1]));
  EXPECT_EQ(work()->state, kSupporterWait);
  EXPECT_EQ(work()->lastCheck, 1901u);
  // The task waits for both scripts, then watches again from the frame they ended.
  update(5000);
  // 3,099 ticks have passed since the last check, far more than 900, but the two script tasks
  // still exist and hold the supporter in its waiting state.
  EXPECT_EQ(work()->state, kSupporterWait);
  finish_scripts();
  update(5001);
  EXPECT_EQ(work()->state, kSupporterWatch);
  EXPECT_EQ(work()->lastCheck, 5001u);
  EXPECT_EQ(work()->scriptTasks[0], 0u);
  EXPECT_EQ(work()->scriptTasks[1], 0u);
}

TEST_F(Supporter, WithEverySlotBusyTheChecksStartNothingAndSaySoOnce) {
  // Both conditions would start a script, 6 for the low member and 1 for the reaper, so the
  // missing lines at the end can only come from the full slots.
  rec.below60 = {2};
  rec.reaper = 1;
  update(0);
  // The supporter's own handle serves as the occupant: it exists for the whole test, so no slot
  // can be taken for finished and freed.
  for (GuestAddress& slot : work()->scriptTasks) slot = qz_h2g(task_);  // a task that exists
  testing::internal::CaptureStderr();
  // The three frames lie 901 ticks apart, so a check is due on each update. Three skipped checks
  // must still give a single message.
  update(901);
  update(1802);
  update(2703);
  const std::string err = testing::internal::GetCapturedStderr();
  // The whole captured text is compared, so a repeated message fails the test, and so does any
  // other output on the error stream.
  EXPECT_EQ(err, "qzpc: supporter: all 16 support script slots are busy; a support message is skipped\n");
  EXPECT_EQ(count("script 6") + count("script 1"), 0);
  for (GuestAddress& slot : work()->scriptTasks) slot = 0;
}

TEST_F(Supporter, ReEnabledChecksWaitAFull900Ticks) {
  rec.below60 = {2};
  update(0);
  update(500);
  run([&] { Q_Support_SetPeriodicDisabled(task_, 1); });
  update(2000);  // disabled: nothing
  EXPECT_TRUE(rec.lines.empty());
  // The frame has to be set before the checks are enabled, because that call restarts the wait
  // from the current frame: 3000 + 900 = 3900 is still silent and 3901 is the first check.
  set_frame(3000);
  run([&] { Q_Support_SetPeriodicDisabled(task_, 0); });
  update(3900);
  EXPECT_TRUE(rec.lines.empty());
  update(3901);
  EXPECT_EQ(count("script 6"), 1);
}

TEST_F(Supporter, ReaperMessagesTimeUpOnceNearOnEveryCheck) {
  rec.reaper = 1;
  update(0);
  update(901);
  EXPECT_EQ(count("script 1"), 1);
  finish_scripts();
  rec.reaper = 2;
  // Ending the scripts after each update lets the supporter go back to watching. Otherwise the
  // waiting state alone would hide a second "script 2", and the test would say nothing about
  // reaperTold.
  for (uint32_t f : {902u, 903u, 2000u, 2001u, 4000u}) {
    update(f);
    finish_scripts();
  }
  EXPECT_EQ(count("script 2"), 1);
  EXPECT_EQ(work()->reaperTold, 1);
  EXPECT_EQ(count("script 1"), 1);  // stage 2 is not "under 60 seconds"
}

TEST_F(PartySupport, SupportScriptsStartFromTheLoadedImageWithTheMemberList) {
  ScriptBuilder b;
  // Five empty procedures make 4 the highest valid index, the same number the supporter uses for
  // its below-30 message.
  for (const char* p : {"p0", "p1", "p2", "p3", "p4"}) b.proc(p).end();
  const std::vector<uint8_t> image = b.build();
  // In guest RAM, where scripts live: the game heap.
  void* copy = H_Malloc(static_cast<uint32_t>(image.size()));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, image.data(), image.size());
  const GuestAddress at = qz_h2g(copy);
  SupportMemberList* list = qz_guest_ptr<SupportMemberList>(zeroed(sizeof(SupportMemberList)));
  // No support script loaded (the words as the process found them may hold an earlier run's).
  qz_guest_write32(kFldDivaScript, 0);
  qz_guest_write32(kFldDivaScriptSize, 0);
  KwlnTask* none = nullptr;
  // Goes to the default calls rather than the recorder, so this runs the real script start. With
  // no image loaded it has to give back no task.
  run([&] { none = support_default_calls().start_script(4, list); });
  EXPECT_EQ(none, nullptr);
  qz_guest_write32(kFldDivaScript, at);
  qz_guest_write32(kFldDivaScriptSize, static_cast<uint32_t>(image.size()));
  KwlnTask* t = nullptr;
  run([&] { t = support_default_calls().start_script(4, list); });
  ASSERT_NE(t, nullptr);
  const auto* r = static_cast<const ScrProcessRecord*>(kwlnTaskGetWorkData(t));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->procIndex, 4);
  // The script gets the address of the list, not a copy, so the list has to stay in place for as
  // long as the script runs.
  EXPECT_EQ(r->userData, qz_h2g(list));
  EXPECT_EQ(r->imageBytes, image.size());
  run([&] { kwlnTaskDestroy(t); });
}

// ---- The animation choosers ----

TEST_F(PartySupport, WalkAndRunFollowTheFieldAndTheCharacter) {
  // Each row gives character, major, minor and flag, then the expected walk and run ids. Flag 3125
  // moves the hero from 3 and 5 to 2 and 4 on field 1/1 but changes nothing on 30/1. Field 14/5
  // gives 1 and 1 to the other characters listed for it, while character 4 keeps 3 and 3.
  struct Case {
    int32_t character, major, minor, flag;  // flag: an event flag set for the case (0: none)
    int32_t walk, run;
  } cases[] = {
      {1, 1, 1, 0, 3, 5},      {1, 1, 1, 3125, 2, 4},   {1, 30, 1, 0, 3, 3},      {1, 30, 1, 3125, 3, 3},
      {1, 14, 5, 0, 1, 1},     {1, 33, 1, 3125, 2, 2},  {1, 7, 1, 3584, 1, 1},    {1, 7, 1, 0, 3, 5},
      {1, 39, 2, 0, 3, 3},     {1, 8, 3, 0, 3, 5},      {2, 6, 1, 0, 1, 2},       {2, 14, 5, 0, 1, 1},
      {2, 1, 1, 0, 3, 3},      {5, 1, 1, 3119, 1, 2},   {5, 33, 1, 0, 1, 1},      {5, 14, 5, 3119, 1, 1},
      {6, 1, 1, 0, 0, 0},      {6, 14, 5, 0, 1, 1},     {7, 33, 1, 0, 1, 1},      {10, 14, 5, 0, 1, 1},
      {13, 1, 1, 0, 3, 3},     {4, 14, 5, 0, 3, 3},
  };
  for (const Case& c : cases) {
    set_field(c.major, c.minor);
    if (c.flag) datSetFlag(c.flag, 1);
    int32_t walk = 0, run_id = 0;
    run([&] {
      walk = Q_Support_GetWalkAnimId(c.character);
      run_id = Q_Support_GetRunAnimId(c.character);
    });
    EXPECT_EQ(walk, c.walk) << c.character << " on " << c.major << "/" << c.minor << " flag " << c.flag;
    EXPECT_EQ(run_id, c.run) << c.character << " on " << c.major << "/" << c.minor << " flag " << c.flag;
    // Cleared at once, since the next row may rely on the flag being unset.
    if (c.flag) datSetFlag(c.flag, 0);
  }
}

TEST_F(PartySupport, FidgetIsOneOfThreeOnRelaxedFieldsAnd15InTheDungeon) {
  set_field(1, 1);
  // The id is 6 plus the random value modulo 3. The values 3 and 7 lie past the range on purpose:
  // 3 wraps to 6 and 7 wraps to 7.
  ScriptedRandom::values({0, 1, 2, 3, 7});
  std::vector<int32_t> got;
  run([&] {
    for (int i = 0; i < 5; ++i) got.push_back(Q_Support_GetFidgetAnimId(1));
  });
  EXPECT_EQ(got, (std::vector<int32_t>{6, 7, 8, 6, 7}));
  set_field(30, 1);
  int32_t dungeon = 0;
  run([&] { dungeon = Q_Support_GetFidgetAnimId(1); });
  EXPECT_EQ(dungeon, 15);
}

// ---- Footsteps ----

class Footsteps : public PartySupport {
 protected:
  void SetUp() override {
    PartySupport::SetUp();
    set_field(1, 1);
    model_ = plant_model(zeroed(layout::kModel), 0, 0, 0);
    // One 4-byte guest pointer for each major from 0 to 199. With the table empty the surface is
    // 0, and the stream number is then the bare counter.
    std::memset(qz_g2h(kFootstepSurfaceTable), 0, 4 * 200);
  }
  void model(int16_t type, int16_t id) {
    *qz_guest_ptr<int16_t>(model_ + 212) = type;
    *qz_guest_ptr<int16_t>(model_ + 214) = id;
  }
  // The low part of the resource id picks both the counter and the voice, which is one higher:
  // 0x0401 plays as voice 2 and 0x0403 as voice 4.
  void step(int16_t charId, uint16_t resId = 0x0401) {
    run([&] { Q_Footstep_Update(qz_g2h(model_), charId, resId); });
  }
  // A type-21 quad over [x0, x1] x [z0, z1] at height y with its surface number.
  void quad(uint32_t index, float x0, float x1, float z0, float z1, float y, uint32_t surface) {
    const GuestAddress r = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResFloorMaterial, index);
    // The corners run in a zigzag, (x0, z0), (x1, z0), (x0, z1), (x1, z1), not around the edge.
    // The twelve floats fill 48 bytes from offset 284, so they end exactly where the surface
    // number begins at 332.
    const float corners[12] = {x0, y, z0, x1, y, z0, x0, y, z1, x1, y, z1};
    std::memcpy(qz_g2h(r + 284), corners, sizeof corners);
    qz_guest_write32(r + 332, surface);
  }
  GuestAddress model_ = 0;
};

TEST_F(Footsteps, TheHeroRunsInItsWindowsAndCyclesFourVariations) {
  model(1, 0);
  rec.animId = 5;  // the relaxed run
  // Both 8.0 and 9.0 are silent while 8.5 sounds, so the first window leaves out its two ends. The
  // frame 18.25 falls into the second window of the run.
  struct Case {
    float frame;
    bool sounds;
  } cases[] = {{8.0f, false}, {8.5f, true}, {9.0f, false}, {18.25f, true}, {12.0f, false}};
  for (const Case& c : cases) {
    rec.lines.clear();
    rec.animFrame = c.frame;
    step(1);
    EXPECT_EQ(rec.lines.size(), c.sounds ? 1u : 0u) << c.frame;
  }
  rec.lines.clear();
  rec.animFrame = 8.5f;
  // The animation frame stays at 8.5, and still every call sounds: the update keeps no memory of a
  // step already played in the same window.
  for (int i = 0; i < 5; ++i) step(1);
  // Counter 1 is at 2 after the two steps above; it wraps after 3.
  const std::vector<std::string> want = {"stream 0 2 1 2", "stream 0 2 1 3", "stream 0 2 1 0", "stream 0 2 1 1",
                                         "stream 0 2 1 2"};
  EXPECT_EQ(rec.lines, want);
  rec.animId = 3;  // walking: a type-1 hero model makes no sound
  rec.lines.clear();
  step(1);
  EXPECT_TRUE(rec.lines.empty());
}

// The window depends on scenario, model type, model id and animation together. A type-9 model with
// id 0 walks on 10.5 but one with id 4 on 8.5, and id 6 is silent walking at 9.5 yet sounds
// running. In scenario 1 the steps move to 12.5 for walking and 5.5 for running.
TEST_F(Footsteps, HeroFieldModelsAndTheEpilogueHaveTheirOwnWindows) {
  // On field 1/1 the hero walks with 3 and runs with 5.
  struct Case {
    uint32_t scenario;
    int16_t type, id;
    int32_t anim;
    float frame;
    bool sounds;
  } cases[] = {
      {0, 9, 0, 3, 10.5f, true},  {0, 9, 0, 3, 8.5f, false}, {0, 9, 4, 3, 8.5f, true},  {0, 9, 4, 3, 10.5f, false},
      {0, 9, 4, 5, 8.5f, true},   {0, 9, 6, 3, 9.5f, false}, {0, 9, 6, 5, 9.5f, true},  {0, 9, 9, 5, 8.5f, false},
      {0, 9, -1, 3, 10.5f, false}, {1, 9, 0, 3, 12.5f, true}, {1, 9, 0, 5, 5.5f, true},  {1, 1, 0, 5, 5.5f, true},
      {1, 1, 0, 5, 8.5f, false},  {1, 9, 9, 3, 12.5f, false}, {0, 2, 0, 5, 8.5f, false},
  };
  for (const Case& c : cases) {
    datSetScenarioMode(c.scenario);
    model(c.type, c.id);
    rec.animId = c.anim;
    rec.animFrame = c.frame;
    rec.lines.clear();
    step(1);
    EXPECT_EQ(rec.lines.size(), c.sounds ? 1u : 0u)
        << "scenario " << c.scenario << " type " << c.type << " id " << c.id << " anim " << c.anim << " t " << c.frame;
  }
}

TEST_F(Footsteps, SurfaceComesFromTheQuadsElseTheFieldTable) {
  model(1, 0);
  rec.animId = 5;
  rec.animFrame = 8.5f;
  // Field 1/1's default surface is 2; on majors 20 to 28 minors above 49 read at minor - 49.
  const GuestAddress bytes = zeroed(64);
  *qz_guest_ptr<uint8_t>(bytes + 1) = 2;
  *qz_guest_ptr<uint8_t>(bytes + 3) = 6;
  qz_guest_write32(kFootstepSurfaceTable + 4 * 1, bytes);
  // Both majors share the same bytes: field 1/1 reads byte 1 and gets surface 2, while field 22/52
  // reads byte 52 - 49 = 3 and gets surface 6.
  qz_guest_write32(kFootstepSurfaceTable + 4 * 22, bytes);
  step(1, 0x0400);
  set_field(22, 52);
  step(1, 0x0400);
  set_field(1, 1);
  quad(0, 100, 200, 100, 200, 0, 9);   // elsewhere
  quad(1, -50, 60, -50, 50, 150, 7);   // too high above the model
  quad(2, -50, 60, -50, 50, 50, 4);    // under the model, within 100
  step(1, 0x0400);
  // A table entry outside guest memory reads as surface 0 (the model away from the quads).
  matrix(model_)->pos.x = 500;
  set_field(2, 1);
  qz_guest_write32(kFootstepSurfaceTable + 4 * 2, 0xF0000000u);
  step(1, 0x0400);
  // The number is surface * 4 + counter, and the four steps share one counter: 2 * 4 + 0 = 8, 6 *
  // 4 + 1 = 25, 4 * 4 + 2 = 18 and 0 * 4 + 3 = 3.
  const std::vector<std::string> want = {"stream 0 1 1 8", "stream 0 1 1 25", "stream 0 1 1 18", "stream 0 1 1 3"};
  EXPECT_EQ(rec.lines, want);
  set_field(200, 1);  // no footsteps above major 199
  rec.lines.clear();
  step(1, 0x0400);
  EXPECT_TRUE(rec.lines.empty());
}

TEST_F(Footsteps, MembersSoundNearTheHeroOrOnFieldModels) {
  // The stepping model stands at the origin, so the hero's x is the distance between the two. A
  // type-1 member is heard at 1000 and no longer at 1600, while a type-9 model sounds even at
  // 5000.
  const GuestAddress heroModel = plant_model(zeroed(layout::kModel), 1000, 0, 0);
  fld_party_row(0)->model = heroModel;
  rec.animFrame = 8.5f;
  struct Case {
    int16_t charId, type;
    int32_t anim;
    float heroX;
    bool sounds;
  } cases[] = {
      {2, 1, 3, 1000, true},   {2, 1, 3, 1600, false},  {2, 9, 3, 5000, true}, {2, 1, 1, 1000, false},
      {6, 1, 0, 1000, true},   {3, 1, 3, 1000, true},   {8, 1, 3, 1000, false},  // 8 steps at (6, 14)
      {14, 1, 3, 1000, false}, {2, 2, 3, 1000, false},
  };
  for (const Case& c : cases) {
    model(c.type, 0);
    rec.animId = c.anim;
    matrix(heroModel)->pos.x = c.heroX;
    rec.lines.clear();
    step(c.charId, 0x0402);
    EXPECT_EQ(rec.lines.size(), c.sounds ? 1u : 0u) << c.charId << " type " << c.type << " hero at " << c.heroX;
    if (c.sounds && !rec.lines.empty()) {
      // The comparison stops before the last number because the variation counter keeps running
      // from case to case. Members play cue 5, where the hero plays cue 1.
      EXPECT_EQ(rec.lines[0].substr(0, 13), "stream 0 3 5 ");
    }
  }
}

TEST_F(PartySupport, FootstepPlayIgnoresResourcesPastTheCounters) {
  int32_t r = -1;
  // 0x0404 would need a fifth counter, and there are four. It is refused with 0 before anything
  // plays, while 0x0403 uses the last counter and gives 1 * 4 + 0 = 4.
  run([&] { r = Q_Footstep_Play(0x0404, 1, 5); });
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(rec.lines.empty());
  run([&] { r = Q_Footstep_Play(0x0403, 1, 5); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(rec.lines, (std::vector<std::string>{"stream 0 4 5 4"}));
}

// ---- The escape effect ----

class Traest : public PartySupport {
 protected:
  void SetUp() override {
    PartySupport::SetUp();
    hero_ = plant_model(zeroed(layout::kModel), 10, 20, 30);
    for (int m = 0; m < 2; ++m) {
      // The flags start as 0x3, so a test can see that hiding the party clears bit 0x2 and leaves
      // bit 0x1 alone.
      res_[m] = plant_scene_res(kManager, zeroed(layout::kSceneResRecord), kResModelChar, m, 0x3);
      plant_unit_row(qz_h2g(fld_party_row(m)), zeroed(16), m ? 0 : hero_, res_[m], static_cast<uint16_t>(m + 1));
    }
  }
  // Runs the task until it ends: the number of updates it took.
  int run_to_end(KwlnTask* t) {
    // The limit turns a task that does not end into a result of -1 instead of a hang. The update
    // is called by hand, so its end value destroys nothing by itself and the task is removed here.
    for (int n = 1; n < 200; ++n) {
      GuestAddress r = 0;
      run([&] { r = Q_Support_UpdateTraestProcTask(t); });
      if (r == kKwlnTaskEnd) {
        run([&] { kwlnTaskDestroyWithHierarchy(t); });
        return n;
      }
    }
    return -1;
  }
  uint32_t res_flags(int m) const { return qz_guest_read32(res_[m] + 40); }
  GuestAddress hero_ = 0, res_[2] = {};
};

TEST_F(Traest, VariantOneFadesAtCount41AndEndsTheNextUpdate) {
  KwlnTask* t = nullptr;
  run([&] { t = Q_Support_CreateTraestProcTask(nullptr, 1); });
  ASSERT_NE(t, nullptr);
  GuestAddress r = 0;
  // While the effect is still loading, the update returns 0 and does not count, which is why this
  // call is not part of the 44 updates below.
  run([&] { r = Q_Support_UpdateTraestProcTask(t); });  // not loaded yet
  EXPECT_EQ(r, 0u);
  rec.eplLoaded = 1;
  // 1 start, 42 counting updates (0 to 41, the fade at 41), 1 to end.
  EXPECT_EQ(run_to_end(t), 1 + 42 + 1);
  // The effect starts 240 above the hero, who stands at (10, 20, 30): 20 + 240 = 260. The status
  // change, the hiding and the fade appear once each in this variant.
  const std::vector<std::string> head = {"epl field/btl_effect/TRAEST.EPL 50", "epl_start 10 260 30",
                                         "epl_status 3 5", "badstat_end", "fade_out 1 6"};
  EXPECT_EQ(rec.lines, head);
  EXPECT_EQ(res_flags(0) & 0x2, 0u);
  EXPECT_EQ(res_flags(1) & 0x2, 0u);
  EXPECT_EQ(res_flags(0) & 0x1, 0x1u);
}

TEST_F(Traest, VariantZeroPlays83TicksAndOtherVariantsCountAsLongWithoutTheEffect) {
  rec.eplLoaded = 1;
  KwlnTask* t = nullptr;
  run([&] { t = Q_Support_CreateTraestProcTask(nullptr, 0); });
  // 1 start, 85 counting updates (0 to 84), 1 to end; the party is hidden from count 41 to 83.
  EXPECT_EQ(run_to_end(t), 1 + 85 + 1);
  EXPECT_EQ(count("epl field/btl_effect/TRAEST.EPL 83"), 1);
  // Hiding is repeated on every count from 41 to 83, both included, which makes 43 calls and not
  // one.
  EXPECT_EQ(count("badstat_end"), 83 - 41 + 1);
  EXPECT_EQ(count("fade_out 1 6"), 0);
  // Another variant: no effect file and no slot, but the same counting, so the script command
  // waiting for it waits the escape's length.
  for (int32_t variant : {2, -1}) {
    SCOPED_TRACE(variant);
    rec.lines.clear();
    run([&] { t = Q_Support_CreateTraestProcTask(nullptr, variant); });
    EXPECT_EQ(run_to_end(t), 1 + 85 + 1);
    EXPECT_EQ(count("badstat_end"), 83 - 41 + 1);
    // Searching at position 0 only makes this a test for a prefix, so it rules out the load, the
    // start and the status lines together.
    for (const std::string& l : rec.lines) EXPECT_EQ(l.rfind("epl", 0), std::string::npos) << l;
    EXPECT_EQ(count("fade_out 1 6"), 0);
  }
}

}  // namespace
}  // namespace field_test
