// The "automatic dungeon " task: entering the run at a floor, the run's resources and what state
// 0 waits for, the field root it creates per floor with the stratum presentation, advancing with
// the floor effect file and the kept rooms, the floor effect roll, the queries without a task and
// the end of the run.
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "field_fixture.h"

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_data.h"
#include "Harlow/Field/q_fldDungeon.h"
#include "Harlow/Field/q_sequence.h"
#include "Harlow/Field/q_unit_calls.h"
#include "Kernel/h_cdvd.h"
#include "platform/runtime/registry.h"

namespace {

using namespace field_test;
using Names = std::vector<std::string>;

// ---- Recording neighbours ----
struct Dungeon {
  // Calls are appended in the order they arrive, so a test can compare the whole list when order
  // and absence matter, or pick out lines by prefix with lines().
  Names log;
  // Numbered values the task reads and writes back. A number that was not set reads as 0, because
  // operator[] inserts it, so a test lists just the entries it cares about.
  std::map<int32_t, int32_t> aux;
  int32_t party[4] = {1, 0, 0, 0};
  // Random values handed out from the front, one per draw. Once the queue is empty a draw yields
  // 0.
  std::deque<uint32_t> draws;
  uint32_t scenario = 0;
  // This and epl_loaded are returned as they stand by the two polling calls. At 1 a resource is
  // ready on the first poll; a test sets 0 to hold the task in its waiting state.
  int32_t model_streamed = 1;
  int32_t epl_loaded = 1;
  int32_t random_or_boss = 1;
  std::map<GuestAddress, std::string> epl_path;  // stand-in task -> its file
};
// The recorder's lambdas capture nothing, since they must convert to plain function pointers, so
// they reach the current test's data through this pointer. It is set in SetUp and must stay valid
// until the last task is destroyed.
Dungeon* d = nullptr;

void rec(const std::string& s) { d->log.push_back(s); }
GuestAddress idle(KwlnTask*) { return 0; }
constexpr GuestAddress kIdleUpdate = 0x1F00140;  // beside the field stand-ins' update
// Makes a real kernel task rather than a fake address, so that creating, destroying and waiting
// for a child go through the kernel's own states, which alive() and the stratum wait depend on.
KwlnTask* stand_in(KwlnTask* parent, const char* name) {
  KwlnTask* t = kwlnTaskInitEx(name, 100, 0, 0, idle, nullptr, nullptr);
  if (t) kwlnTaskAddChild(parent, t);
  return t;
}
// A task that runs and is not on its way out.
bool alive(GuestAddress a) {
  const int s = kwlnTaskGetState(a ? qz_guest_ptr<KwlnTask>(a) : nullptr);
  return s == static_cast<int>(kKwlnTaskStarting) || s == static_cast<int>(kKwlnTaskRunning);
}
std::string path_of(GuestAddress t) { return d->epl_path.count(t) ? d->epl_path[t] : "?"; }

// The entries are matched to the fields of FldDungeonTaskCalls by position, so their order must
// follow the struct. Two neighbours with the same signature could be swapped without a compile
// error.
const FldDungeonTaskCalls kRecorder = {
    [](uint16_t type, int16_t, const char* path, uint32_t) -> GuestAddress {
      // The fixed address returned below is what the end of the run must hand back to the destroy
      // call; DestroyReleasesTheRun looks for it in the log.
      rec("model " + std::to_string(type) + " " + path);
      return 0x1F70000;
    },
    [](GuestAddress) { return d->model_streamed; },
    [](GuestAddress m) { rec("destroy model " + std::to_string(m)); },
    [](KwlnTask* parent, const char* path, uint32_t length, GuestAddress archive) {
      // The length is logged as signed, so 0xFFFFFFFF reads as -1. The suffixes tell the two kinds
      // of effect apart: battle effects come from the archive and log "pac", the floor effect has
      // a parent task and logs "child".
      rec(std::string("epl ") + path + " " + std::to_string(static_cast<int32_t>(length)) + (archive ? " pac" : "") +
          (parent ? " child" : ""));
      KwlnTask* t = stand_in(parent, "epl(harlow)");
      d->epl_path[qz_h2g(t)] = path;
      return t;
    },
    [](GuestAddress) { return d->epl_loaded; },
    [](GuestAddress t, const float* p) {
      // The path is logged in place of the task address, which keeps the expected lines readable.
      // The slot 5 returned here comes back in effectSlot and in the later "stop ... 5" line.
      rec("start " + path_of(t) + (p[0] == 0 && p[1] == 0 && p[2] == 0 ? " origin" : " elsewhere"));
      return 5;
    },
    [](GuestAddress t, int32_t slot) { rec("stop " + path_of(t) + " " + std::to_string(slot)); },
    [](GuestAddress t) { rec("stop all " + path_of(t)); },
    [](KwlnTask* parent, int32_t major, int32_t minor, int32_t arrival, uint32_t flags, int32_t least, int32_t most,
       int32_t chance) {
      char line[128];
      std::snprintf(line, sizeof line, "root %d/%d at %d flags %08X cells %d-%d pad %d", major, minor, arrival, flags,
                    least, most, chance);
      rec(line);
      return stand_in(parent, "field root");
    },
    [](KwlnTask*, int32_t v) { rec("root shutdown " + std::to_string(v)); },
    [](KwlnTask*, int32_t v) { rec("fade hold " + std::to_string(v)); },
    [](KwlnTask* parent) {
      rec("stratum");
      return stand_in(parent, "w_StratumParts_proc");
    },
    [](int32_t flag, int32_t v) { rec("flag " + std::to_string(flag) + " " + std::to_string(v)); },
    [](int32_t n) { return d->aux[n]; },
    [](int32_t n, int32_t v) { d->aux[n] = v; },
    [] { return d->scenario; },
    [](int32_t slot) { return d->party[slot]; },
    [] {
      // The value is returned raw. Any reduction to a range is done by the code under test, which
      // is why the roll cases can use draws above 99.
      const uint32_t v = d->draws.empty() ? 0 : d->draws.front();
      if (!d->draws.empty()) d->draws.pop_front();
      return v;
    },
    [] { return d->random_or_boss; },
    [](GuestAddress r) { rec("destroy room " + std::to_string(r)); },
    [] { rec("badstat end"); },
};

// A floor record written by its byte offsets.
void floor_record(int32_t n, uint16_t major, uint16_t minor, uint8_t effect = 0xFF, uint32_t flags = 0,
                  uint8_t block = 3, uint16_t chance = 25, uint8_t least = 12, uint8_t most = 40) {
  // The layout is major at 0, minor at 2, chance at 4, least and most at 6 and 7, flags at 8,
  // block at 12 and effect at 13; bytes 14 and 15 stay 0. Records are 16 bytes apart, so floor 5
  // starts 80 bytes into the table. The index is not checked here, so n must lie within 0 to 511.
  uint8_t b[16] = {};
  std::memcpy(b + 0, &major, 2);
  std::memcpy(b + 2, &minor, 2);
  std::memcpy(b + 4, &chance, 2);
  b[6] = least;
  b[7] = most;
  std::memcpy(b + 8, &flags, 4);
  b[12] = block;
  b[13] = effect;
  std::memcpy(qz_g2h(kFldFloorTable + 16 * n), b, 16);
}

class DungeonTask : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // The data is reset and d pointed at it before the recorder is installed, because every
    // recorder call dereferences d.
    dungeon_ = Dungeon{};
    d = &dungeon_;
    // The floor table and the words below live in guest memory, outside the fixture object, so
    // they are cleared by hand. A floor without a floor_record call then reads as all zeros.
    std::memset(qz_g2h(kFldFloorTable), 0, kFldFloorTableSize);
    qz_guest_write32(kFldDungeonTaskWord, 0);
    qz_guest_write32(kFldBtlEffectArchive, 0);
    qz_guest_write32(kFldDungeonObjModelCompanion, 0);
    std::memset(qz_g2h(kFldTeleportPad), 0, kFldTeleportPadSize);
    qz_fn_register_sig(kIdleUpdate, reinterpret_cast<const void*>(&idle), "ip");
    Q_FldDungeon_UseCalls(&kRecorder);
  }
  void TearDown() override {
    // A failed ASSERT, or a test that leaves its task running, gets here with the task word still
    // set. Destruction finishes over the following task passes and calls the recorder for rooms
    // and model, so the passes must run before the calls are removed and d is cleared.
    if (KwlnTask* t = task_at(qz_guest_read32(kFldDungeonTaskWord))) {
      kwlnTaskDestroyWithHierarchy(t);
      for (int i = 0; i < 3; ++i) kwlnTaskMain();
    }
    Q_FldDungeon_UseCalls(nullptr);
    d = nullptr;
    FieldTest::TearDown();
  }
  // Follows the task word each time instead of keeping a pointer, so it gives the work of
  // whichever run is current. Use it while a task exists; after a destroy, read the word itself.
  static FldDungeonWork* w() {
    return static_cast<FldDungeonWork*>(kwlnTaskGetWorkData(task_at(qz_guest_read32(kFldDungeonTaskWord))));
  }
  static KwlnTask* task() { return task_at(qz_guest_read32(kFldDungeonTaskWord)); }
  static HCdvdRequest* request(GuestAddress a) { return a ? qz_guest_ptr<HCdvdRequest>(a) : nullptr; }
  static HCdvdRequest* archive() { return request(qz_guest_read32(kFldBtlEffectArchive)); }
  // Loads the script and the battle-effect archive by hand.
  static void load_run_files() {
    // ASSERT macros return from the function they stand in, so a failure here leaves this helper
    // and the test goes on. The 12 bytes of the text are what scriptSize is later compared with.
    ASSERT_TRUE(load_request_by_hand(request(w()->scriptRequest), "SCRIPT-IMAGE"));
    ASSERT_TRUE(load_request_by_hand(archive(), field_archive({{"x.bin", "x"}})));
  }
  Names lines(const std::string& prefix) const {
    Names out;
    // Keeps the lines that begin with the prefix, in log order. Mind overlaps: "root" also matches
    // "root shutdown", and "epl" matches battle and floor effects alike.
    for (const auto& l : dungeon_.log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  Dungeon dungeon_;
};

TEST_F(DungeonTask, EnteringBelowFloorTwoRequestsNothingAndCreatesTheRootAtOnce) {
  for (int32_t floor : {0, 1}) {
    SCOPED_TRACE(floor);
    dungeon_.log.clear();
    floor_record(floor, 30, 1);
    KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, floor, 7);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "automatic dungeon ");
    EXPECT_EQ(qz_guest_read32(kFldDungeonTaskWord), qz_h2g(t));
    EXPECT_EQ(w()->scriptRequest, 0u);
    EXPECT_EQ(archive(), nullptr);
    EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);
    EXPECT_EQ(w()->state, kFldDungeonRunning);
    // Comparing the whole log also shows that no model, effect or stratum was asked for. The
    // record's flags are 0, so 80000000 is bit 31 alone, which the task adds to the first root of
    // a run.
    EXPECT_EQ(dungeon_.log, (Names{"root 30/1 at 7 flags 80000000 cells 12-40 pad 25"}));
    EXPECT_EQ(w()->floorTable, kFldFloorTable);
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    EXPECT_EQ(qz_guest_read32(kFldDungeonTaskWord), 0u);
  }
}

// Floor 2 in scenario mode 0: the run's files, the seven battle effects, the floor effect file,
// the root and the stratum presentation held over it, then the end of the run.
TEST_F(DungeonTask, FloorTwoWaitsForTheRunFilesThenShowsTheStratum) {
  floor_record(2, 21, 0, 3, 0x1);
  // With both polls at 0, each wait can be passed separately: first the model, then the script and
  // archive, then the effects made from the archive.
  dungeon_.model_streamed = 0;
  dungeon_.epl_loaded = 0;
  KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, 2, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lines("model"), (Names{"model 4 field/grmd/fobj000.RMD"}));
  ASSERT_NE(request(w()->scriptRequest), nullptr);
  EXPECT_STREQ(request(w()->scriptRequest)->name, "VOL:\\FIELD\\SCRIPT\\DUNGEONAT.BF");
  ASSERT_NE(archive(), nullptr);
  EXPECT_STREQ(archive()->name, "VOL:\\FIELD\\BTL_EFFECT\\BTL_EFF.PAC");
  EXPECT_EQ(archive()->archive, 1u);

  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);  // the model streams
  dungeon_.model_streamed = 1;
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);  // the script loads
  EXPECT_EQ(w()->scriptImage, 0u);
  load_run_files();
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);  // the effects load
  // The script has been taken over and its request dropped, yet the state has not moved, because
  // the effects created in this same update still report that they are loading.
  EXPECT_EQ(w()->state, kFldDungeonStart);
  ASSERT_NE(w()->scriptImage, 0u);
  EXPECT_EQ(w()->scriptSize, 12u);
  EXPECT_EQ(std::memcmp(qz_g2h(w()->scriptImage), "SCRIPT-IMAGE", 12), 0);
  EXPECT_EQ(w()->scriptRequest, 0u);
  uint32_t size = 0;
  EXPECT_EQ(Q_FldDungeon_GetScriptMemory(&size), w()->scriptImage);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(lines("epl"),
            (Names{"epl field/btl_effect/ENCONT_N.EPL 30 pac", "epl field/btl_effect/F_MOUDOK.EPL -1 pac",
                   "epl field/btl_effect/F_SAISEI.EPL 60 pac", "epl field/btl_effect/F_DAMEJI.EPL -1 pac",
                   "epl field/btl_effect/F_SIBOU.EPL 40 pac", "epl field/btl_effect/F_HAKEN.EPL 30 pac",
                   "epl field/btl_effect/F_KAIFKU.EPL 40 pac"}));
  // The second scenario fills all ten slots; this one uses the first seven and must leave the
  // others at 0.
  for (int i = 7; i < 10; ++i) EXPECT_EQ(state()->battleEffectTasks[i], 0u);
  ASSERT_NE(archive(), nullptr);

  // One update now does the rest: it releases the archive, starts the floor effect, creates the
  // root and puts the stratum over it.
  dungeon_.epl_loaded = 1;
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);
  EXPECT_EQ(archive(), nullptr);  // released once the effects loaded
  EXPECT_EQ(lines("epl field/effect"), (Names{"epl field/effect/DNG03.EPL -1 child"}));
  EXPECT_EQ(lines("start"), (Names{"start field/effect/DNG03.EPL origin"}));
  EXPECT_EQ(w()->effectSlot, 5);
  // The record's flags 0x1 combined with bit 31 for the first root give 80000001.
  EXPECT_EQ(lines("root"), (Names{"root 21/0 at 0 flags 80000001 cells 12-40 pad 25"}));
  // The fade hold and flag 5153 are raised together with the stratum and must both drop when it is
  // over, which is checked below.
  EXPECT_EQ(lines("fade"), (Names{"fade hold 1"}));
  EXPECT_EQ(lines("flag"), (Names{"flag 5153 1"}));
  EXPECT_EQ(w()->state, kFldDungeonStratum);
  EXPECT_EQ(w()->nextFlags, 0u);

  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);
  EXPECT_EQ(w()->state, kFldDungeonStratum);
  // No task pass runs between this destroy and the next update, so a stratum task that is merely
  // on its way out must already count as finished.
  kwlnTaskDestroy(task_at(w()->stratumTask));
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);
  EXPECT_EQ(w()->state, kFldDungeonRunning);
  EXPECT_EQ(lines("fade"), (Names{"fade hold 1", "fade hold 0"}));
  EXPECT_EQ(lines("flag"), (Names{"flag 5153 1", "flag 5153 0"}));

  // Ending takes two updates: the first moves to the end state and still returns 0, the second
  // returns kKwlnTaskEnd.
  EXPECT_EQ(Q_FldDungeon_RequestShutdown(), 1);
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), 0u);
  EXPECT_EQ(w()->state, kFldDungeonEnd);
  EXPECT_EQ(Q_FldDungeon_UpdateTask(t), kKwlnTaskEnd);
}

TEST_F(DungeonTask, StratumFloorsAndTheSecondScenario) {
  // Floors 2, 17, 65, 115, 165 and 215 show the stratum in scenario mode 0. Floor 16 sits just
  // below one of them, and floor 2 in mode 1 shows that the mode alone can suppress it.
  struct Case {
    int32_t floor;
    uint32_t scenario;
    bool stratum;
  } cases[] = {{17, 0, true},  {65, 0, true},  {115, 0, true}, {165, 0, true},
               {215, 0, true}, {16, 0, false}, {2, 1, false},   {300, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.floor << " mode " << k.scenario);
    dungeon_.log.clear();
    dungeon_.scenario = k.scenario;
    floor_record(k.floor, 22, 0);
    KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, k.floor, 0);
    if (k.scenario) {
      EXPECT_STREQ(request(w()->scriptRequest)->name, "VOL:\\FIELD\\SCRIPT\\DUNGEONAT_DEREZ.BF");
    }
    load_run_files();
    // Model and effects report ready by default, so once the files are loaded a single update goes
    // from the start state to the root.
    Q_FldDungeon_UpdateTask(t);
    EXPECT_EQ(w()->state, k.stratum ? kFldDungeonStratum : kFldDungeonRunning);
    EXPECT_EQ(lines("stratum").size(), k.stratum ? 1u : 0u);
    EXPECT_EQ(lines("epl field/btl_effect").size(), k.scenario ? 10u : 7u);
    kwlnTaskDestroyWithHierarchy(t);
    // The battle effect slots must be empty again before the next case, since a filled slot is not
    // created a second time and the effect count would come out short.
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
    EXPECT_EQ(state()->battleEffectTasks[0], 0u);
  }
}

// Advancing: the effect file kept, replaced or removed, the kept rooms and bit 31, the three
// updates between the advance and the new root.
TEST_F(DungeonTask, AdvancingKeepsOrReplacesTheFloorEffectAndTheRooms) {
  struct Case {
    const char* what;
    uint16_t nextMajor, nextMinor;
    uint8_t nextEffect;
    Names effectLines;  // epl, start and stop lines of the advance and the next floor
    bool roomsGo;
  } cases[] = {
      {"same effect, same field", 21, 0, 4, {"stop field/effect/DNG04.EPL 5", "start field/effect/DNG04.EPL origin"},
       false},
      {"other effect", 21, 0, 6, {"epl field/effect/DNG06.EPL -1 child", "start field/effect/DNG06.EPL origin"}, false},
      {"no effect, other field", 22, 0, 0xFF, {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    dungeon_.log.clear();
    // Floor 5 carries flag 0x10 and floor 6 carries 0x1, so a flag left over from the old floor
    // would show in the new root's line.
    floor_record(5, 21, 0, 4, 0x10);
    floor_record(6, k.nextMajor, k.nextMinor, k.nextEffect, 0x1);
    // Made-up room addresses. The recorder logs them without reading them, so they need not point
    // at anything.
    for (int i = 0; i < kFldDungeonResourceCount; ++i) qz_guest_write32(kFldDungeonResources + 4 * i, 0x1F71000 + i);
    KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, 5, 3);
    load_run_files();
    Q_FldDungeon_UpdateTask(t);
    ASSERT_EQ(w()->state, kFldDungeonRunning);
    const GuestAddress firstEffect = w()->effectTask;
    ASSERT_NE(firstEffect, 0u);
    const GuestAddress damage = state()->battleEffectTasks[3];
    // Dropping the lines of the first floor lets the checks below, front() among them, see just
    // the advance.
    dungeon_.log.clear();

    Q_FldDungeon_BeginNextFloor();
    EXPECT_EQ(w()->floor, 6);
    EXPECT_EQ(w()->arrival, 0);
    EXPECT_EQ(w()->state, kFldDungeonAdvance1);
    // Slot 3, the damage effect read above, must be stopped before anything else in the advance.
    EXPECT_EQ(dungeon_.log.front(), "stop all field/btl_effect/F_DAMEJI.EPL");
    EXPECT_NE(damage, 0u);
    EXPECT_EQ(lines("badstat"), Names{"badstat end"});
    EXPECT_EQ(lines("root shutdown"), Names{"root shutdown 1"});
    // Going from major 21 to 21 keeps the rooms; going to 22 destroys all nine and clears their
    // words. Bit 31 in the next root's flags follows the same split.
    EXPECT_EQ(lines("destroy room").size(), k.roomsGo ? 9u : 0u);
    EXPECT_EQ(qz_guest_read32(kFldDungeonResources), k.roomsGo ? 0u : 0x1F71000u);
    EXPECT_EQ(lines("model"), Names{});  // the model is there already
    for (int i = 0; i < 3; ++i) {
      Q_FldDungeon_UpdateTask(t);
      // The trailing space still matches "root shutdown 1", so a count of 1 means that no new root
      // was created yet. The fourth update creates it.
      EXPECT_EQ(lines("root ").size(), 1u);  // only the shutdown line so far
    }
    EXPECT_EQ(w()->state, kFldDungeonNextFloor);
    Q_FldDungeon_UpdateTask(t);
    EXPECT_EQ(w()->state, kFldDungeonRunning);
    const std::string flags = k.roomsGo ? "80000001" : "00000001";
    EXPECT_EQ(lines("root 2"), (Names{"root " + std::to_string(k.nextMajor) + "/0 at 0 flags " + flags +
                                      " cells 12-40 pad 25"}));
    Names effect;
    // Gathers three kinds of line while keeping their relative order, which separate lines() calls
    // would lose. The prefix "stop field" leaves out the "stop all" line of the battle effect.
    for (const auto& l : dungeon_.log)
      if (l.rfind("epl field/effect", 0) == 0 || l.rfind("start", 0) == 0 || l.rfind("stop field", 0) == 0)
        effect.push_back(l);
    EXPECT_EQ(effect, k.effectLines);
    // The same effect number keeps its task and restarts it after stopping slot 5. A different
    // number gets a new task, and 0xFF leaves none; in both of those cases the old task must be
    // gone.
    if (k.nextEffect == 4) {
      EXPECT_EQ(w()->effectTask, firstEffect);
    } else if (k.nextEffect == 6) {
      EXPECT_NE(w()->effectTask, firstEffect);
    } else {
      EXPECT_EQ(w()->effectTask, 0u);
    }
    EXPECT_EQ(alive(firstEffect), k.nextEffect == 4);
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
}

TEST_F(DungeonTask, TheFloorEffectRoll) {
  struct Case {
    const char* what;
    // limit, countdown, reload and percent go into values 12, 59, 58 and 60. A countdown of 3
    // drops to 2 without a roll, 1 leads to the percent roll, and 0 is reloaded without one.
    int32_t floor, limit, countdown, reload, percent;
    uint16_t minor;
    // The first draw is the percent roll: with 50 percent, 150 leaves 50 and fails while 149
    // leaves 49 and passes. The second picks by weight out of a total of 40: 49 leaves 9, which
    // falls in the first ten and gives effect 1.
    std::vector<uint32_t> draws;
    int32_t party1;
    // A passed percent roll reloads the countdown even when the result is 0, as in the case of
    // effect 4 without a member.
    int32_t effect, countdownAfter;
  } cases[] = {
      // Weights: 61 -> 10, 62 -> 10, 55 -> 10, 54 -> 10 (t 0-9 gives 1, 10-19 2, 20-29 3, 30-39 4).
      {"counting down", 5, 100, 3, 4, 50, 0, {}, 0, 0, 2},
      {"not a random floor: no count", 5, 100, 3, 4, 50, 1, {}, 0, 0, 3},
      {"at the floor limit", 100, 100, 1, 4, 50, 0, {}, 0, 0, 1},
      {"countdown spent: reloaded", 5, 100, 0, 4, 50, 0, {}, 0, 0, 4},
      {"percent failed: the countdown stays", 5, 100, 1, 4, 50, 0, {150}, 0, 0, 1},
      {"effect 1", 5, 100, 1, 4, 50, 0, {149, 49}, 0, 1, 4},
      {"effect 2", 5, 100, 1, 4, 50, 0, {0, 10}, 0, 2, 4},
      {"effect 3", 5, 100, 1, 4, 50, 0, {0, 29}, 0, 3, 4},
      {"effect 4 with a member", 5, 100, 1, 4, 50, 0, {0, 30}, 6, 4, 4},
      {"effect 4 without one", 5, 100, 1, 4, 50, 0, {0, 39}, 0, 0, 4},
      {"floor -1 is above the limit (unsigned)", -1, 100, 1, 4, 100, 0, {}, 0, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Floor -1 has no record, and using it as an index would write in front of the table, so that
    // case borrows record 0 while the task itself keeps -1.
    floor_record(k.floor < 0 ? 0 : k.floor, 21, k.minor);
    KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, k.floor, 0);
    ASSERT_NE(t, nullptr);
    dungeon_.aux = {{12, k.limit}, {59, k.countdown}, {58, k.reload}, {60, k.percent},
                    {61, 10},      {62, 10},          {55, 10},       {54, 10}};
    dungeon_.party[0] = 0;  // position 0 is also checked
    dungeon_.party[1] = k.party1;
    dungeon_.draws.assign(k.draws.begin(), k.draws.end());
    const FldDungeonFloor r = *fld_dungeon_floor(k.floor < 0 ? 0 : k.floor);
    EXPECT_EQ(Q_FldDungeon_RollFloorEffect(&r), k.effect);
    EXPECT_EQ(dungeon_.aux[59], k.countdownAfter);
    // Every listed draw must have been used, so a case that stops before its weight roll is
    // noticed.
    EXPECT_TRUE(dungeon_.draws.empty());
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
  // A spent percent roll keeps rolling on the following random floors until one succeeds.
  floor_record(9, 21, 0);
  KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, 9, 0);
  dungeon_.aux = {{12, 100}, {59, 1}, {58, 5}, {60, 30}, {61, 1}, {62, 0}, {55, 0}, {54, 0}};
  // At 30 percent, 99 and 31 fail and leave the countdown at 1, so the next call rolls again. 29
  // passes, and the last 0 picks effect 1, the one effect with a weight.
  dungeon_.draws = {99, 31, 29, 0};
  const FldDungeonFloor r = *fld_dungeon_floor(9);
  EXPECT_EQ(Q_FldDungeon_RollFloorEffect(&r), 0);
  EXPECT_EQ(Q_FldDungeon_RollFloorEffect(&r), 0);
  EXPECT_EQ(Q_FldDungeon_RollFloorEffect(&r), 1);
  EXPECT_EQ(dungeon_.aux[59], 5);
  // All weights 0: nothing is drawn past the percent roll, and the countdown reloads.
  dungeon_.aux = {{12, 100}, {59, 1}, {58, 5}, {60, 30}};
  // The four weights are absent from the map and read as 0, and the draw of 0 passes the 30
  // percent roll.
  dungeon_.draws = {0};
  EXPECT_EQ(Q_FldDungeon_RollFloorEffect(&r), 0);
  EXPECT_EQ(dungeon_.aux[59], 5);
  (void)t;
}

TEST_F(DungeonTask, QueriesWithoutAndWithATask) {
  // Without a task each query must give a neutral answer: floor 0, no data, no script, multiplier
  // 1. The two calls without a result must leave the log empty.
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloor(), 0);
  EXPECT_EQ(Q_FldDungeon_IsCurrentFloorExplorable(), 0);
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloorData(), nullptr);
  EXPECT_EQ(Q_FldDungeon_GetScrMemory(), 0u);
  EXPECT_EQ(Q_FldDungeon_GetScrSize(), 0u);
  EXPECT_EQ(Q_FldDungeon_GetFloorEffect(), 0);
  EXPECT_EQ(Q_FldDungeon_GetExpMultiplier(), 1.0f);
  EXPECT_EQ(Q_FldDungeon_RequestShutdown(), 0);
  EXPECT_EQ(Q_FldDungeon_RequestBlockScript(), 0u);
  Q_FldDungeon_BeginNextFloor();
  Q_FldDungeon_StartEffectEpl();
  EXPECT_TRUE(dungeon_.log.empty());

  struct Case {
    int32_t floor, effect, explorable;
    float multiplier;
  } cases[] = {{1, 1, 0, 2.0f}, {2, 2, 1, 1.0f}, {399, 3, 1, 2.0f}, {400, 4, 0, 1.0f}, {511, 0, 0, 1.0f}};
  // The floors sit on the edges of the explorable range, which runs from 2 to 399. Effects 1 and 3
  // double the multiplier; 0, 2 and 4 leave it at 1.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.floor);
    floor_record(k.floor, 40, 2, 0xFF, 0, 7);
    KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, k.floor, 0);
    // Written straight into the work, because no update runs here and the roll would otherwise
    // decide the effect.
    w()->floorEffect = k.effect;
    EXPECT_EQ(Q_FldDungeon_GetCurrentFloor(), k.floor);
    EXPECT_EQ(Q_FldDungeon_IsCurrentFloorExplorable(), k.explorable);
    EXPECT_EQ(Q_FldDungeon_GetFloorEffect(), k.effect);
    EXPECT_EQ(Q_FldDungeon_GetExpMultiplier(), k.multiplier);
    ASSERT_NE(Q_FldDungeon_GetCurrentFloorData(), nullptr);
    EXPECT_EQ(Q_FldDungeon_GetCurrentFloorData()->major, 40);
    // The odd floors 1, 399 and 511 take the second scenario's file name, the even ones the first.
    // Block 7 from the record appears in the name as two digits.
    dungeon_.scenario = k.floor & 1;
    const GuestAddress block = Q_FldDungeon_RequestBlockScript();
    ASSERT_NE(request(block), nullptr);
    EXPECT_STREQ(request(block)->name, k.floor & 1 ? "VOL:\\FIELD\\SCRIPT\\DUNGEONAT07_DEREZ.BF"
                                                   : "VOL:\\FIELD\\SCRIPT\\DUNGEONAT07.BF");
    request(block)->state = kCdvdRead;
    EXPECT_EQ(Q_FldDungeon_IsBlockScriptLoaded(block), 0);
    request(block)->state = kCdvdFailed;  // a failed read counts as ended, with no image
    EXPECT_EQ(Q_FldDungeon_IsBlockScriptLoaded(block), 1);
    EXPECT_EQ(Q_FldDungeon_GetBlockScript(block, nullptr), 0u);
    ASSERT_TRUE(load_request_by_hand(request(block), "BLOCK"));
    EXPECT_EQ(Q_FldDungeon_IsBlockScriptLoaded(block), 1);
    uint32_t size = 0;
    const GuestAddress image = Q_FldDungeon_GetBlockScript(block, &size);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(std::memcmp(qz_g2h(image), "BLOCK", 5), 0);
    // The block script request is handed to the caller, so the test gives it back itself instead
    // of leaving it to the task's destroy.
    Q_FldDungeon_DestroyBlockScript(block);
    kwlnTaskDestroyWithHierarchy(t);
    for (int i = 0; i < 3; ++i) kwlnTaskMain();
  }
}

TEST_F(DungeonTask, FloorsOutsideTheTableEndTheRunOrRefuseTheAdvance) {
  // The table holds floors 0 to 511, so 512 is the first one outside. The task is still created,
  // and the floor is refused when the update needs its record.
  KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, 512, 0);
  load_run_files();
  testing::internal::CaptureStderr();
  Q_FldDungeon_UpdateTask(t);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("floor 512 is outside the floor table"), std::string::npos);
  EXPECT_EQ(w()->state, kFldDungeonEnd);
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloorData(), nullptr);
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();

  floor_record(511, 21, 0);
  t = Q_FldDungeon_CreateTask(nullptr, 511, 0);
  load_run_files();
  Q_FldDungeon_UpdateTask(t);
  ASSERT_EQ(w()->state, kFldDungeonRunning);
  testing::internal::CaptureStderr();
  // From the last floor the advance must be refused before anything changes: floor and state stay
  // as they were and the run goes on.
  Q_FldDungeon_BeginNextFloor();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no floor after 511"), std::string::npos);
  EXPECT_EQ(w()->floor, 511);
  EXPECT_EQ(w()->state, kFldDungeonRunning);
}

// The end of the run: effects, script, task word, the scene's major, the kept rooms and the model.
TEST_F(DungeonTask, DestroyReleasesTheRun) {
  floor_record(3, 21, 0, 2);
  for (int i = 0; i < kFldDungeonResourceCount; ++i) qz_guest_write32(kFldDungeonResources + 4 * i, 0x1F72000 + i);
  qz_guest_ptr<SceneInfo>(kSceneRecord)->major = 21;
  KwlnTask* t = Q_FldDungeon_CreateTask(nullptr, 3, 0);
  load_run_files();
  Q_FldDungeon_UpdateTask(t);
  ASSERT_EQ(w()->state, kFldDungeonRunning);
  // Read before the destroy, since w() depends on the task word, which is 0 afterwards.
  const GuestAddress effect = w()->effectTask, first = state()->battleEffectTasks[0];
  // A non-zero value, like the scene's major of 21 above, so that the reset to 0 can be seen.
  qz_guest_write32(kFldDungeonObjModelCompanion, 9);
  dungeon_.log.clear();
  kwlnTaskDestroyWithHierarchy(t);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kFldDungeonTaskWord), 0u);
  for (GuestAddress e : state()->battleEffectTasks) EXPECT_EQ(e, 0u);
  EXPECT_FALSE(alive(first));
  EXPECT_FALSE(alive(effect));
  EXPECT_EQ(qz_guest_ptr<SceneInfo>(kSceneRecord)->major, 0);
  EXPECT_EQ(lines("destroy room").size(), 9u);
  // The recorder prints addresses in decimal, so 0x1F70000 appears as 32964608.
  EXPECT_EQ(lines("destroy model"), Names{"destroy model " + std::to_string(0x1F70000)});
  EXPECT_EQ(qz_guest_read32(kFldDungeonFloorModel), 0u);
  EXPECT_EQ(qz_guest_read32(kFldDungeonObjModelCompanion), 0u);
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloor(), 0);
}

// The field root's battle-effect calls outside the dungeon (majors 30 to 39).
TEST_F(DungeonTask, BattleEffectsForAnOrdinaryField) {
  // No dungeon task exists in this test, so the battle effect calls must work from the shared
  // slots and the archive word alone.
  Q_FldDungeon_RequestBattleEffects();
  HCdvdRequest* pac = archive();
  ASSERT_NE(pac, nullptr);
  Q_FldDungeon_RequestBattleEffects();
  EXPECT_EQ(archive(), pac);
  dungeon_.epl_loaded = 0;
  EXPECT_EQ(Q_FldDungeon_AreBattleEffectsReady(), 0);
  ASSERT_TRUE(load_request_by_hand(pac, field_archive({{"x.bin", "x"}})));
  // The archive is in and the seven tasks are made, but they still report loading. Asking again
  // must continue from the filled slots and not create them anew.
  EXPECT_EQ(Q_FldDungeon_AreBattleEffectsReady(), 0);
  EXPECT_EQ(lines("epl").size(), 7u);
  dungeon_.epl_loaded = 1;
  EXPECT_EQ(Q_FldDungeon_AreBattleEffectsReady(), 1);
  EXPECT_EQ(lines("epl").size(), 7u);  // no slot twice
  EXPECT_EQ(archive(), nullptr);
  Q_FldDungeon_RequestBattleEffects();  // slot 0 has its task: no new request
  EXPECT_EQ(archive(), nullptr);
  Q_FldDungeon_DestroyBattleEffects();
  for (GuestAddress e : state()->battleEffectTasks) EXPECT_EQ(e, 0u);
}

}  // namespace

namespace {

// The Dungeon sequence's call creates the task, the kernel's task pass runs it to its first field
// root, and the sequence's exit ends it (its destroy clears the task word the check reads).
TEST_F(DungeonTask, TheDungeonSequenceRunsTheTaskThroughTheTaskPass) {
  // Floor 1 needs no files, so task passes alone carry the run to its root without anything being
  // loaded by hand.
  floor_record(1, 30, 2);
  const FldSeqDungeonParams params{1, 4};
  FldSeqDungeonParams copy = params;
  Q_Seq_CallDungeon(0, &copy);
  ASSERT_NE(task(), nullptr);
  EXPECT_EQ(Q_Seq_CheckDungeon(), 0);
  // Stops at the pass that creates the root, with three as the upper bound so that a stuck task
  // fails the check below instead of looping.
  for (int i = 0; i < 3 && lines("root").empty(); ++i) kwlnTaskMain();
  EXPECT_EQ(lines("root"), (Names{"root 30/2 at 4 flags 80000000 cells 12-40 pad 25"}));
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloor(), 1);
  EXPECT_EQ(Q_Seq_ExitDungeon(), 0);
  for (int i = 0; i < 4; ++i) kwlnTaskMain();
  EXPECT_EQ(qz_guest_read32(kFldDungeonTaskWord), 0u);
  EXPECT_EQ(Q_Seq_CheckDungeon(), 1);
  EXPECT_EQ(Q_FldDungeon_GetCurrentFloor(), 0);
}

}  // namespace
