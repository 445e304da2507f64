// The battle's life: btlStart with and without a request, the battle task's fixed update order and
// its draw tasks, the end of a battle through the running bit and the teardown, and the small
// services (free character resource ids, the battle flags' clear, the script commands' road).
// The battle modules it calls are not built yet: their trap lines (first call of each) show the
// order of the calls (the battle panels' sub-panels among them), beside lines written by recording packets on the four lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../Kernel/engine_2d_recorder.h"
#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_fade.h"
#include "Battle/btl_main.h"
#include "Harlow/Field/q_data.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/admini.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/dat.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "fresh_process.h"
#include "platform/runtime/trap.h"
#include "Scene/mt_scene.h"
#include "Scene/scene_calls.h"
#include "sg/sg_camera.h"

namespace {

constexpr GuestAddress kCamera = 0x1E80000;
constexpr GuestAddress kScene = 0x1E81000;

// An empty scene record (no resource manager, no tasks) and stand-ins for what the scene's
// destroy calls outside it; the last of them marks the scene destroyed.
void put_empty_scene() {
  std::memset(qz_g2h(kScene), 0, sizeof(SceneInfo));
  qz_guest_write32(kSceneInfoWord, kScene);
  static SceneCalls calls = scene_default_calls();
  calls.now_seq_id = [] { return int32_t{5}; };
  calls.field_get = []() -> void* { return nullptr; };
  calls.release_pack_data = calls.release_nm_script = calls.release_ns_script = calls.release_event_table = [] {};
  calls.free_list_purge_all = [] {
    fprintf(stderr, "mark scene destroyed\n");
    return 0;
  };
  MT_Scene_UseCalls(&calls);
}

// What the run wrote: trap lines reduced to the function's name, and the test's own marks.
std::vector<std::string> events(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    const std::string trap = "qzpc: TRAP ";
    if (line.rfind(trap, 0) == 0) {
      out.push_back(line.substr(trap.size(), line.find(' ', trap.size()) - trap.size()));
    } else if (line.rfind("mark ", 0) == 0) {
      out.push_back(line.substr(5));
    }
  }
  return out;
}

int32_t mark_packet(void* payload) {
  fprintf(stderr, "mark list %d\n", *static_cast<int32_t*>(payload));
  return 0;
}
int32_t mark_packet_gone(void* payload) {
  fprintf(stderr, "mark ~list %d\n", *static_cast<int32_t*>(payload));
  return 0;
}
SgCamera* mark_begin(SgCamera* c) {
  fprintf(stderr, "mark camera begin\n");
  return c;
}
SgCamera* mark_end(SgCamera* c) {
  fprintf(stderr, "mark camera end\n");
  return c;
}

void put_marking_packet(int32_t list) {
  BtlPacket* p = btlPacketCreate(0x800, 4);
  std::memcpy(qz_g2h(p->payload), &list, 4);
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&mark_packet), "ip");
  p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(&mark_packet_gone), "ip");
  btlPacketRegister(p, static_cast<uint8_t>(list));
}

void set_up() {
  CHILD_CHECK(qz_guest_init() == 0);
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
  qz_dt_ticks = 1;
  engine_standin::install();
  setenv("QZPC_TRAP_CONTINUE", "1", 1);
  qzpc_trap_configure();
  auto* camera = qz_guest_ptr<SgCamera>(kCamera);
  std::memset(camera, 0, sizeof(SgCamera));
  camera->beginUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&mark_begin), "pp");
  camera->endUpdate = qz_fn_h2g_sig(reinterpret_cast<const void*>(&mark_end), "pp");
  qz_guest_write32(kwln::kMainCamera, kCamera);
  put_empty_scene();
}

std::string children_of(KwlnTask* t) {
  std::string s;
  for (GuestAddress c = t->child; c; c = qz_guest_ptr<KwlnTask>(c)->sibling) {
    const KwlnTask* k = qz_guest_ptr<KwlnTask>(c);
    s += std::string(k->name) + "/" + std::to_string(k->priority) + " ";
  }
  return s;
}

void ABattleRunsInItsFixedOrderAndEndsThroughItsRunningBit() {
  set_up();
  datSetFlag(5440, 1);
  datSetFlag(5631, 1);
  datSetFlag(5632 - 193, 1);  // 5439: not a battle flag
  BtlRequest request{};
  request.flags = 0x5;
  request.hero = 0x1D00000;
  request.members[1] = 0x1D00100;
  request.absent[2].genus = 0x1D00200;
  request.enemies = 0x1D00300;
  request.stageMajor = 7;
  request.stageMinor = 3;
  KwlnTask* battle = nullptr;
  const std::string created = stderr_of([&] { battle = btlStart(&request); });
  const std::vector<std::string> creation = {
      };  // the battle panels' sub-panels have bodies: no line
  CHILD_CHECK(events(created) == creation);
  BtlWork* w = btlWork();
  CHILD_CHECK(w != nullptr && battle != nullptr && btlGetTask() == battle);
  CHILD_CHECK(w->flags == 0x481077Du);
  CHILD_CHECK(w->camera.camFlags == 2 && w->camera.camFov == 0.6981317f);  // the camera is set up
  CHILD_CHECK(w->route.arena[3].raw[0] == 1750.0f && w->route.goal.gateLength == -1.0f);  // the route search too
  CHILD_CHECK(w->voiceSlot == 3 && qz_guest_read32(0x7CDF0C) == 1);  // the voice layer is set up
  CHILD_CHECK(w->noRequest == 0 && w->stageMajor == 7 && w->stageMinor == 3);
  CHILD_CHECK(std::memcmp(&w->request, &request, sizeof request) == 0);
  CHILD_CHECK(w->battleTask == qz_h2g(battle) && std::string(battle->name) == "battle" && battle->priority == 10);
  CHILD_CHECK(children_of(battle) == "battle_draw_3d/2081 battle_draw_3d_front/4169 battle_draw_2d/4207 battle panel/11 ");
  KwlnTask* panel = qz_guest_ptr<KwlnTask>(w->panelTask);
  CHILD_CHECK(panel != nullptr && qz_guest_read32(kBpRootTask) == w->panelTask);
  CHILD_CHECK(children_of(panel) == "battle panel draw/4207 ");
  CHILD_CHECK(datGetFlag(5127) == 1);
  CHILD_CHECK(datGetFlag(5440) == 0 && datGetFlag(5631) == 0 && datGetFlag(5439) == 1);
  CHILD_CHECK(btlGetUID() == 2);
  CHILD_CHECK(btlFindFreeCharResId() == 257);

  for (int32_t l = 0; l < 4; ++l) put_marking_packet(l);
  const std::string frame = stderr_of([] { kwlnTaskMain(); });
  const std::vector<std::string> order = {
      // The action, turn dispatch and unit steps have bodies and the battle made no action or unit,
      // and the rush toggle has a body and the rush is not available yet; an ordinary battle has
      // no boss camera entry, the empty curve has nothing to play and no unit is near the lens: no
      // line.
      "list 0",
      "list 1",
      // The battle panel's update has bodies throughout; no command input is open.
      "camera begin", "list 2",
      "camera end",
      "list 3",
      // The battle panel draw after the battle's own 2D draw: the unit info slots' HP gauges.
      };
  const std::vector<std::string> got = events(frame);
  CHILD_CHECK(got == order);
  CHILD_CHECK(w->camera.camStateFrames == 1);  // one camera frame ran

  btl0027d8b0();
  CHILD_CHECK(w->flags & 0x8000);
  KwlnTask* result = kwlnTaskCreate(nullptr, "battle result", 30, nullptr, nullptr, nullptr);
  w->resultTask = qz_h2g(result);
  const GuestAddress panel_work = qz_h2g(kwlnTaskGetWorkData(panel));
  w->flags &= ~1u;
  std::string ended;
  for (int i = 0; i < 4 && btlWork(); ++i) ended += stderr_of([] { kwlnTaskMain(); });
  const std::vector<std::string> teardown = {
      // The unit and action releases have bodies and the battle made neither: no line.
      "scene destroyed",
      // The battle panel's teardown as the battle task's hierarchy ends has bodies: no line.
      "~list 0", "~list 1", "~list 2", "~list 3"};
  CHILD_CHECK(events(ended) == teardown);
  CHILD_CHECK(qz_guest_read32(0x7CDF0C) == 0);  // the voice layer is released
  CHILD_CHECK(btlWork() == nullptr && qz_guest_read32(kBtlWorkPointer) == 0);
  CHILD_CHECK(kwlnTaskGetTaskByName("battle") == nullptr && btlGetTask() == nullptr);
  CHILD_CHECK(datGetFlag(5127) == 0);
  const auto freed = [](GuestAddress block) {
    for (GuestAddress a : engine_standin::state().freed)
      if (a == block) return true;
    return false;
  };
  CHILD_CHECK(freed(qz_h2g(w)));
  // The sequence road frees the request's unit groups: the party's, the absent member's and the enemies'.
  CHILD_CHECK(freed(0x1D00000) && freed(0x1D00100) && freed(0x1D00200) && freed(0x1D00300));
  // The result task ended with the battle (its destroy delay runs out), and the panel work block
  // went with its task.
  for (int i = 0; i < 3; ++i) stderr_of([] { kwlnTaskMain(); });
  CHILD_CHECK(kwlnTaskGetTaskByName("battle result") == nullptr && br_root_work_global() == 0);
  CHILD_CHECK(qz_guest_read32(kBpRootTask) == 0 && kwlnTaskGetTaskByName("battle panel draw") == nullptr);
  CHILD_CHECK(freed(panel_work));
}
TEST(BtlLifecycle, ABattleRunsInItsFixedOrderAndEndsThroughItsRunningBit) {
  FreshProcess fresh;
  EXPECT_EXIT(
      {
        ABattleRunsInItsFixedOrderAndEndsThroughItsRunningBit();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

class BtlLifecycleTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kwln::kMainCamera, 0);
    put_empty_scene();
  }
  void TearDown() override {
    MT_Scene_UseCalls(nullptr);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
};

TEST_F(BtlLifecycleTest, WithoutARequestTheBattleStartsInTestOrMemoryCardState) {
  for (int mc = 0; mc < 2; ++mc) {
    datSetFlag(5147, mc);
    qz_guest_write32(kBtlWorkPointer, 0);
    btlStart(nullptr);
    BtlWork* w = btlWork();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->noRequest, 1) << mc;
    EXPECT_EQ(w->stageMajor, 0) << mc;
    EXPECT_EQ(w->flags, 0x481077Du) << mc;
    EXPECT_EQ(w->flags & 0x8000, 0u) << "the field road keeps its genus records";
    btlStop();
    for (int i = 0; i < 4 && btlWork(); ++i) kwlnTaskMain();
    EXPECT_EQ(btlWork(), nullptr) << mc;
  }
  EXPECT_EQ(btlGetTask(), nullptr);
  btlStop();  // no battle: nothing to end
}

// The texture addressing states (both axes, U, V) the battle found are in force again once it has
// ended, whatever its draws (the screen crossfade's clamp among them) left set.
TEST_F(BtlLifecycleTest, TheTextureAddressingTheBattleFoundIsBackWhenItEnds) {
  engine2d_test::install(0x1E90000);
  auto& values = engine2d_test::recorder().values;
  values[2] = 4, values[3] = 0, values[4] = 0;
  datSetFlag(5147, 0);
  btlStart(nullptr);
  kwln::set_render_states({{3, 3}, {4, 3}});  // the crossfade's clamp
  btlStop();
  for (int i = 0; i < 4 && btlWork(); ++i) kwlnTaskMain();
  EXPECT_EQ(btlWork(), nullptr);
  EXPECT_EQ(values[2], 4u);
  EXPECT_EQ(values[3], 0u);
  EXPECT_EQ(values[4], 0u);
  engine2d_test::uninstall();
}

TEST_F(BtlLifecycleTest, FreeCharacterResourceIdsWrapAt512) {
  qz_guest_write32(kBtlWorkPointer, 0);
  const uint16_t start = 510;
  std::memcpy(qz_g2h(kBtlCharResCounter), &start, 2);
  EXPECT_EQ(btlFindFreeCharResId(), 511);
  EXPECT_EQ(btlFindFreeCharResId(), 256);
  EXPECT_EQ(btlFindFreeCharResId(), 257);
}

// The script road: a running script record whose one parameter is the encounter id, an
// encounter table in guest memory, and the sequence administrator that takes the request.
class BtlScriptRoadTest : public BtlLifecycleTest {
 protected:
  static constexpr GuestAddress kRecord = 0x1E82000;
  static constexpr GuestAddress kTable = 0x1E83000;
  void SetUp() override {
    BtlLifecycleTest::SetUp();
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kRecord);
    std::memset(qz_g2h(kTable), 0, 28 * 8);
    qz_guest_write32(kBtlEncountTable, kTable);
    ASSERT_NE(adminiCreateTask(), nullptr);
  }
  void TearDown() override {
    qz_guest_write32(kScrCurrentScript, 0);
    BtlLifecycleTest::TearDown();
  }
  static ScrProcessRecord* record() { return qz_guest_ptr<ScrProcessRecord>(kRecord); }
  static void set_param(int32_t v) {
    record()->depth = 1;
    record()->types[0] = kScrTypeInt;
    record()->values[0] = v;
  }
  static AdminiWork* admini() {
    return static_cast<AdminiWork*>(kwlnTaskGetWorkData(kwlnTaskGetTaskByName("admini")));
  }
};

TEST_F(BtlScriptRoadTest, CallBattleRequestsTheBattleSequenceWithTheEncountersStage) {
  struct Case {
    int32_t encounter;
    uint16_t major, minor;
    int16_t wantMajor, wantMinor;
  };
  const Case cases[] = {{3, 9, 4, 9, 4}, {5, 0, 0, 221, 1}, {6, 0, 2, 0, 2}};
  // Enemy 3 with 77 HP stands in the middle place of every encounter.
  constexpr GuestAddress kEnemies = 0x1E84000;
  std::memset(qz_g2h(kEnemies), 0, 4 * sizeof(DatEnemyRow));
  qz_guest_ptr<DatEnemyRow>(kEnemies + 3 * sizeof(DatEnemyRow))->hp = 77;
  qz_guest_write32(kDatEnemyTableWord, kEnemies);
  for (const Case& c : cases) {
    const GuestAddress row = kTable + 28u * static_cast<uint32_t>(c.encounter);
    qz_guest_ptr<EncountEntry>(row)->enemies[2] = 3;
    std::memcpy(qz_g2h(row + 18), &c.major, 2);
    std::memcpy(qz_g2h(row + 20), &c.minor, 2);
    set_param(c.encounter);
    EXPECT_EQ(btlScrCmd_CALL_BATTLE(), 1) << c.encounter;
    AdminiWork* w = admini();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->requested, kAdminiSeqBattle) << c.encounter;
    ASSERT_EQ(w->paramSize, 52) << c.encounter;
    BtlRequest got;
    std::memcpy(&got, qz_g2h(w->params), sizeof got);
    EXPECT_EQ(got.stageMajor, c.wantMajor) << c.encounter;
    EXPECT_EQ(got.stageMinor, c.wantMinor) << c.encounter;
    EXPECT_EQ(got.flags, 0u) << "the script road sets no request flags";
    // The request's groups: the hero's record and the encounter's one enemy.
    const DatUnitGenus* hero = qz_guest_ptr<DatUnitGenus>(got.hero);
    EXPECT_EQ(hero->kind, kDatGenusParty);
    EXPECT_EQ(hero->unit, qz_h2g(datGetUnit(1)));
    const DatUnitGenus* foes = qz_guest_ptr<DatUnitGenus>(got.enemies);
    EXPECT_EQ(foes->kind, kDatGenusEnemy);
    EXPECT_EQ(foes->count, 1);
    EXPECT_EQ(foes->encounter, c.encounter);
    EXPECT_EQ(qz_guest_ptr<DatUnit>(foes->unit)->hp, 77);
  }
}

// An encounter the table has no row for (no table, a negative id, an id past the rows the loader
// placed or past guest memory, a row cut short by the bytes the loader noted) starts no battle
// and makes no group: a line names the id.
TEST_F(BtlScriptRoadTest, CallBattleRefusesAnEncounterTheTableHasNoRowFor) {
  struct Case {
    GuestAddress table;
    int32_t encounter;
    uint32_t noted = 28 * 8;  // the table's bytes as the loader noted them
  };
  // A table of 0 bytes (an empty record, placed where the next table begins) has no rows at all.
  const Case cases[] = {{0, 0},          {0, 3},          {kTable, -1},     {kTable, 8},      {kTable, 0x7FFFFFFF},
                        {kTable, 0, 1},  {kTable, 0, 27}, {kTable, 3, 27},  {kTable, 1, 55},  {kTable, 7, 28 * 8 - 1},
                        {kTable, 0, 0},  {kTable, 100, 0}, {kTable, 5000, 0}};
  struct Unnote {
    ~Unnote() { btl_table_forget_slot(kDatEncountTableWord); }
  } unnote;
  const int32_t before = admini()->requested;
  for (const Case& c : cases) {
    btl_table_note_slot_bytes(kDatEncountTableWord, c.noted);
    qz_guest_write32(kBtlEncountTable, c.table);
    set_param(c.encounter);
    int32_t done = 0;
    const std::string err = stderr_of([&] { done = btlScrCmd_CALL_BATTLE(); });
    EXPECT_EQ(done, 1) << c.encounter;
    EXPECT_NE(err.find("CALL_BATTLE: encounter " + std::to_string(c.encounter) + " has no row"), std::string::npos)
        << err;
    EXPECT_EQ(admini()->requested, before) << c.encounter;
    EXPECT_EQ(kwlnTaskGetTaskByName(kBtlFadeTaskName), nullptr) << c.encounter;
    GuestAddress group = 1;
    const std::string line = stderr_of([&] { group = datUnitCreateEc(c.encounter); });
    EXPECT_EQ(group, 0u) << c.encounter;
    EXPECT_NE(line.find("encounter " + std::to_string(c.encounter) + " has no row"), std::string::npos) << line;
  }
  // The last row the loader placed is still taken.
  btl_table_note_slot_bytes(kDatEncountTableWord, 28 * 8);
  qz_guest_write32(kBtlEncountTable, kTable);
  set_param(7);
  EXPECT_EQ(btlScrCmd_CALL_BATTLE(), 1);
  EXPECT_EQ(admini()->requested, kAdminiSeqBattle);
}

TEST_F(BtlScriptRoadTest, TheHeroDeathWatchWaitsForItsTimerAndForTheBattleToEnd) {
  qz_guest_write32(kBtlHeroDiedGuard, 1);
  record()->cmdTimer = 10;
  EXPECT_EQ(btlScrCmd_CHK_HERO_DIED_VIDAVERU(), 0);
  record()->cmdTimer = 11;
  EXPECT_EQ(btlScrCmd_CHK_HERO_DIED_VIDAVERU(), 0) << "the guard holds";
  btlStart(nullptr);
  EXPECT_EQ(btlScrCmd_CHK_HERO_DIED_VIDAVERU(), 0);
  EXPECT_EQ(qz_guest_read32(kBtlHeroDiedGuard), 0u) << "a running battle resets the guard";
  btlStop();
  for (int i = 0; i < 4 && btlWork(); ++i) kwlnTaskMain();
  datGetUnit(1)->hp = 40;
  datGetUnit(1)->badStatus = 0;
  EXPECT_EQ(btlScrCmd_CHK_HERO_DIED_VIDAVERU(), 1) << "a living hero";
  EXPECT_EQ(datGetFlag(5149), 0);
}

// The watch's game over runs procedure 1 of the main field script, whose image the field's start-up
// keeps; without one it could not start, and the run stops in order rather than stay black.
TEST_F(BtlScriptRoadTest, AHeroDeathWithoutTheMainFieldScriptStopsTheRunInOrder) {
  qz_guest_write32(kBtlHeroDiedGuard, 0);
  record()->cmdTimer = 11;
  datGetUnit(1)->hp = 0;
  qz_guest_write32(kFldMainScript, 0);
  qz_guest_write32(kFldMainScriptSize, 0);
  EXPECT_EXIT(btlScrCmd_CHK_HERO_DIED_VIDAVERU(), ::testing::ExitedWithCode(4),
              "qzpc: stopped: the game over cannot go on without procedure 1 of field/script/field.bf, which could "
              "not be started \\(exit code 4\\)\n");
}

TEST_F(BtlScriptRoadTest, TheFadeWaitNeedsTheCommandTimer) {
  record()->cmdTimer = 0;
  EXPECT_EQ(btlScriptHasCmdTimer(), 0);
  record()->cmdTimer = 1;
  EXPECT_EQ(btlScriptHasCmdTimer(), 1) << "the encounter fade never holds the battle back";
  EXPECT_EQ(btlScrCommand_ENCOUNT_FADE(), 1);
  KwlnTask* fade = kwlnTaskGetTaskByName("battle_encount_fade");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->priority, 7359u);
  EXPECT_EQ(btlFadeWork()->mode, 1) << "a script battle's fade runs in mode 1";
  kwlnTaskDestroyWithHierarchy(fade);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  *btlFadeWork() = {};
}

}  // namespace
