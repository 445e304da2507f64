// Boss encounters: the set-up by encounter id (option and presence bits, camera block and set,
// the event procedures looked up in the enemy AI script), the dispatch of the hooks through the
// encounter table, the opening formation, the action-creation marks, the end checks carried by
// the framework, 0x1AD's command disabling, the rush permission and the opening order. The work,
// genus, units and actions are planted in guest memory; the providers the hooks call are
// recording stand-ins.
#include "Battle/btl_boss.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "../Kernel/task_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_main_state.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat_record.h"
#include "platform/runtime/trap.h"
#include "script_builder.h"

namespace {

constexpr GuestAddress kWork = 0x1C00000;
constexpr GuestAddress kGenus = 0x1C01000;
// Slot n of the action, unit and data-unit areas belongs together: slot 1 is action 0x1C11000,
// unit 0x1C21000 and data unit 0x1C40100. Expected log lines spell some of these addresses out, so
// moving a base means changing those strings too. Sixteen action slots fit before the unit area
// begins.
constexpr GuestAddress kActions = 0x1C10000;  // 0x1000 apart
constexpr GuestAddress kUnits = 0x1C20000;    // 0x1000 apart
constexpr GuestAddress kDatUnits = 0x1C40000;  // 0x100 apart
constexpr GuestAddress kScript = 0x1C50000;
constexpr GuestAddress kCameras = 0x1C60000;
constexpr GuestAddress kState = 0xA000;
constexpr uint32_t kDefaultFlags = 0x481077C;  // holds 0x400, 0x10000 and 0x4000000

std::vector<std::string>& log() {
  static std::vector<std::string> l;
  return l;
}
// The arguments are passed on as 32-bit values, so a format may use only 32-bit conversions, and
// signed values are cast by the caller and printed with %d. Arguments the format does not name are
// ignored; a line over 127 characters is cut.
void say(const char* fmt, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0, uint32_t e = 0) {
  char line[128];
  std::snprintf(line, sizeof line, fmt, a, b, c, d, e);
  log().push_back(line);
}

BtlPacket* sRecordedPacket = nullptr;

BtlBossCalls recording_calls() {
  BtlBossCalls c{};
  c.alloc_state = [](uint16_t kind) {
    say("alloc %u", kind);
    return kState;
  };
  c.copy_record = [](GuestAddress s, GuestAddress r) { say("copy %x %x", s, r); };
  c.pak_file = [](uint16_t m) {
    say("pak %u", m);
    // The member number is folded into the returned address, so the later copy line shows which
    // member was copied: member 1 gives "copy a000 b001".
    return GuestAddress{0xB000u + m};
  };
  c.formation_packet = [](GuestAddress s, GuestAddress from, GuestAddress to, int32_t mode, int32_t flags) {
    say("formation %x %x %x %d %d", s, from, to, static_cast<uint32_t>(mode), static_cast<uint32_t>(flags));
    // A real packet is created rather than a dummy, because the start code goes on to place it on
    // a list, and the opening test reads its list and flags afterwards.
    sRecordedPacket = btlPacketCreate(0x302, 0);
    return sRecordedPacket;
  };
  c.release_state = [](GuestAddress s) { say("release %x", s); };
  c.move_genus_first = [](int32_t side) { say("genus first %d", static_cast<uint32_t>(side)); };
  c.move_action_to_front = [](GuestAddress a) {
    say("front %x", a);
    return int32_t{1};
  };
  c.add_action = [](GuestAddress a) {
    say("order %x", a);
    return int32_t{1};
  };
  // The unit arrives as a host pointer and is turned back into its guest address, so the log can
  // be compared with planted addresses: slot 0 prints as 1c20000.
  c.init_semblan = [](BtlUnit* u, int32_t id) { say("semblan %x %d", qz_h2g(u), static_cast<uint32_t>(id)); };
  c.disable_attack = [] { say("attack off"); };
  c.disable_wait = [] { say("wait off"); };
  c.disable_item = [] { say("item off"); };
  c.disable_semblan = [] { say("semblan off"); };
  c.disable_operation = [] { say("tactics off"); };
  c.disable_escape = [] { say("escape off"); };
  return c;
}

class BtlBossTest : public task_test::TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    engine_standin::install();
    // The variable is set before the configure call that applies it. TearDown removes it and
    // configures again, so the setting does not carry over into other tests.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    // Without a script the procedure look-ups give -1. The look-up test plants its own script over
    // this word.
    qz_guest_write32(kBtlEnemyScriptWord, 0);
    qz_guest_write32(kBtlBossCameraTableWord, kCameras);
    auto* g = qz_guest_ptr<DatUnitGenus>(kGenus);
    std::memset(g, 0, sizeof *g);
    g->kind = kDatGenusEnemy;
    w()->request.enemies = kGenus;
    w()->flags = kDefaultFlags;
    // Static because the code under test is handed a pointer to the table, which must stay valid
    // after SetUp returns.
    static const BtlBossCalls calls = recording_calls();
    btlBossUseCalls(&calls);
    log().clear();
  }
  void TearDown() override {
    btlBossUseCalls(nullptr);
    // The dispatch test installs rows held in a local vector, which is gone by now; dropping the
    // pointer here keeps a later test from reading freed memory.
    btlBossUseRows(nullptr, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  static BtlBossRecord* r() { return btlBossRecord(); }
  // The id goes into the genus record, not into the work, so it counts only while request.enemies
  // points at that record.
  static void set_encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }

  // An action with its unit (side, enemy or character id) and data unit, planted in slot n.
  GuestAddress add_action(int n, uint8_t side, uint16_t id, uint16_t flagsB = kBtlActBHasUnit) {
    const GuestAddress action = kActions + 0x1000 * n;
    const GuestAddress unit = kUnits + 0x1000 * n;
    const GuestAddress data = kDatUnits + 0x100 * n;
    // The three records are cleared before use because cases reuse slots: marks left by one case
    // would otherwise show up as results of the next.
    std::memset(qz_g2h(action), 0, sizeof(BtlAction));
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(data), 0, sizeof(DatUnit));
    BtlAction* a = btl_action_at(action);
    a->unit = unit;
    a->flagsB = flagsB;
    BtlUnit* u = btl_unit_at(unit);
    u->side = side;
    u->charId = id;
    u->datUnit = data;
    // The id is written to both the unit and its data unit, and the hit points are non-zero, so a
    // planted unit counts as alive until a status says otherwise.
    qz_guest_ptr<DatUnit>(data)->charId = static_cast<int16_t>(id);
    qz_guest_ptr<DatUnit>(data)->hp = 10;
    return action;
  }
  // An enemy unit linked at the head of the enemy list (the newest), alive or dead.
  GuestAddress add_enemy(int n, uint16_t id, bool alive) {
    const GuestAddress unit = btl_action_at(add_action(n, kBtlSideEnemy, id))->unit;
    // Death is expressed by the status alone; the hit points stay at 10.
    if (!alive) qz_guest_ptr<DatUnit>(btl_unit_at(unit)->datUnit)->badStatus = kDatStatusDead;
    auto& list = w()->unitLists[kBtlSideEnemy];
    // The old head is read before it is replaced. Planting slots 0, 1 and 2 leaves slot 2 as
    // newest, prev links running 2, 1, 0, and slot 0 as oldest. For the first unit the head is 0,
    // so there is no neighbour to link back.
    btl_unit_at(unit)->prev = list.newest;
    if (BtlUnit* head = btl_unit_at(list.newest)) head->next = unit;
    list.newest = unit;
    if (!list.oldest) list.oldest = unit;
    return unit;
  }
};

TEST_F(BtlBossTest, TheSetUpMarksEachKindOfEncounter) {
  struct Case {
    uint16_t id;
    uint32_t flags, presence;
    int16_t cameraSet;
    GuestAddress block;
  };
  // Worked out: 0x481077C without 0x4010000 is 0x80077C, and adding 0x200000 gives 0xA0077C. The
  // two rows that also lose 0x400 end at 0xA0037C.
  constexpr uint32_t kBossFlags = (kDefaultFlags & ~0x4010000u) | 0x200000u;
  // The camera block index is the id minus 0x1A0 plus 1, each block being 1044 bytes: 0x1AD gives
  // 13 + 1 = 14. The presence values are sums, 0x1B = 1 + 2 + 8 + 16, with 0x9B adding 128 and
  // 0x3B adding 32. 0x1B5 stands just past the range and must behave like an ordinary battle.
  const Case cases[] = {
      {0x010, kDefaultFlags, 0, 0, 0},  // an ordinary battle
      // Every boss encounter: presence 1, 2, 8 and 16; 128 (the turning rule) for eight of them.
      {0x1A0, kBossFlags, 0x9B, 0, kCameras + 1044},
      {0x1A1, kBossFlags, 0x1B, 0, kCameras + 2 * 1044},
      {0x1A2, kBossFlags, 0x1B, 0, kCameras + 3 * 1044},
      {0x1A3, kBossFlags, 0x1B, 0, kCameras + 4 * 1044},
      {0x1A4, kBossFlags, 0x1B, 0, kCameras + 5 * 1044},
      {0x1A5, kBossFlags, 0x1B, 0, kCameras + 6 * 1044},
      {0x1A6, kBossFlags, 0x1B, 0, kCameras + 7 * 1044},
      {0x1A7, kBossFlags, 0x1B, 0, kCameras + 8 * 1044},
      {0x1A8, kBossFlags, 0x9B, 0, kCameras + 9 * 1044},
      {0x1A9, kBossFlags, 0x9B, 0, kCameras + 10 * 1044},
      {0x1AA, kBossFlags, 0x9B, 0, kCameras + 11 * 1044},
      {0x1AB, kBossFlags, 0x9B, 0, kCameras + 12 * 1044},
      {0x1AC, kBossFlags, 0x1B, 0, kCameras + 13 * 1044},
      {0x1AD, kBossFlags & ~0x400u, 0x3B, 2, kCameras + 14 * 1044},
      {0x1AE, kBossFlags, 0x9B, 0, kCameras + 15 * 1044},
      {0x1AF, kBossFlags, 0x9B, 0, kCameras + 16 * 1044},
      {0x1B0, kBossFlags, 0x9B, 0, kCameras + 17 * 1044},
      {0x1B1, kBossFlags, 0x1B, 0, kCameras + 18 * 1044},
      {0x1B2, kBossFlags, 0x1B, 0, kCameras + 19 * 1044},
      {0x1B3, kBossFlags, 0x1B, 0, kCameras + 20 * 1044},
      {0x1B4, kBossFlags & ~0x400u, 0x1B, 0, kCameras + 21 * 1044},
      // 0x1C8: presence 1, 16 and 64 only, camera set 1 on block 0, no boss-battle bit.
      {0x1C8, kDefaultFlags & ~0x4010000u, 0x51, 1, kCameras},
      {0x1B5, kDefaultFlags, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The set-up changes individual bits, so both words are restored for each case; otherwise the
    // 0x400 cleared by 0x1AD would still be missing for 0x1AE.
    w()->flags = kDefaultFlags;
    w()->encounterFlags = 0;
    // Filled with a non-zero pattern so the zeros and -1s expected below must have been written by
    // the set-up, for ordinary battles as well.
    std::memset(r(), 0xCD, sizeof(BtlBossRecord));
    set_encounter(c.id);
    btlBossInitEncounter();
    EXPECT_EQ(w()->flags, c.flags) << std::hex << c.id;
    EXPECT_EQ(w()->encounterFlags, c.presence) << std::hex << c.id;
    EXPECT_EQ(r()->cameraSet, c.cameraSet) << std::hex << c.id;
    EXPECT_EQ(r()->cameraBlock, c.block) << std::hex << c.id;
    EXPECT_EQ(r()->pakRequest, 0u) << std::hex << c.id;
    EXPECT_EQ(r()->eventTask, 0u) << std::hex << c.id;
    // Sixteen scratch words, at byte positions 48 to 108.
    for (uint32_t pos = 48; pos <= 108; pos += 4) EXPECT_EQ(btlBossScratch(r(), pos), 0u) << pos;
    EXPECT_EQ(r()->phaseActionId[2], 0);
    // No enemy script: no procedure.
    EXPECT_EQ(r()->procBattleStart, -1);
    EXPECT_EQ(r()->procActionStart, -1);
    EXPECT_EQ(r()->procActionEnd, -1);
  }
}

TEST_F(BtlBossTest, EveryBattleLooksUpTheEventProceduresNamedByItsEncounter) {
  // A procedure's index is its place in this list, so 010_BTLSTART is 0 and the two 1A0 action
  // procedures are 2 and 3. The lower-case 1a0 name must not be found, which is why 0x1A0 expects
  // -1 for its battle start. The 000 name is a lure for the case without a genus: a look-up that
  // took the id as zero would return 4.
  ScriptBuilder s;
  for (const char* name : {"AI_EVENT_010_BTLSTART", "AI_EVENT_1a0_BTLSTART", "AI_EVENT_1A0_ACTSTART",
                           "AI_EVENT_1A0_ACTEND", "AI_EVENT_000_BTLSTART"})
    s.proc(name).end();
  const std::vector<uint8_t> image = s.build();
  std::memcpy(qz_g2h(kScript), image.data(), image.size());
  qz_guest_write32(kBtlEnemyScriptWord, kScript);
  struct Case {
    int32_t id;  // -1: the battle names no enemy genus
    int32_t battleStart, actionStart, actionEnd;
  };
  // An ordinary encounter keeps its battle-start procedure without any boss bit; the names are
  // formed with upper-case digits; a battle without an enemy genus gets none.
  const Case cases[] = {{0x010, 0, -1, -1}, {0x1A0, -1, 2, 3}, {0x1A1, -1, -1, -1}, {-1, -1, -1, -1}};
  for (const Case& c : cases) {
    w()->encounterFlags = 0;
    // The genus pointer is cleared for id -1 while the record itself still holds encounter 0, so
    // -1 can come only from the missing pointer.
    w()->request.enemies = c.id < 0 ? 0 : kGenus;
    set_encounter(static_cast<uint16_t>(c.id < 0 ? 0 : c.id));
    btlBossInitEncounter();
    EXPECT_EQ(r()->procBattleStart, c.battleStart) << c.id;
    EXPECT_EQ(r()->procActionStart, c.actionStart) << c.id;
    EXPECT_EQ(r()->procActionEnd, c.actionEnd) << c.id;
  }
  set_encounter(0x010);
  btlBossInitEncounter();
  EXPECT_EQ(w()->encounterFlags, 0u);
}

TEST_F(BtlBossTest, TheStartPlaysTheOpeningFormationOnTheHeroAndAnswersByEncounter) {
  const GuestAddress hero = add_action(0, kBtlSideParty, 1);
  w()->heroAction = hero;
  const GuestAddress unit = btl_action_at(hero)->unit;
  struct Case {
    uint16_t id;
    int32_t member;  // -1: no formation
    int32_t answer;
  };
  // 0x1A9 to 0x1AB play member 1 but answer 0; 0x1C8 plays member 0.
  const Case cases[] = {{0x1A2, 1, 1}, {0x1B3, 1, 1}, {0x1A9, 1, 0}, {0x1AB, 1, 0}, {0x1C8, 0, 1}, {0x123, -1, 0}};
  // The answer and the formation are separate: 0x1A9 plays member 1 yet answers 0, while 0x123
  // makes no call at all.
  for (const Case& c : cases) {
    log().clear();
    sRecordedPacket = nullptr;
    set_encounter(c.id);
    EXPECT_EQ(btlBossStart(), c.answer) << std::hex << c.id;
    if (c.member < 0) {
      EXPECT_TRUE(log().empty()) << std::hex << c.id;
      continue;
    }
    char formation[64];
    // The hero's unit is both the source and the destination of the formation, hence the same
    // address twice.
    std::snprintf(formation, sizeof formation, "formation %x %x %x 0 512", kState, unit, unit);
    char copy[32];
    std::snprintf(copy, sizeof copy, "copy %x %x", kState, 0xB000 + c.member);
    // The order matters as well as the content: the state is filled from the pack member before
    // the formation is made from it, and released only after that.
    const std::vector<std::string> want = {"alloc 0", "pak " + std::to_string(c.member), copy, formation,
                                           "release a000"};
    EXPECT_EQ(log(), want) << std::hex << c.id;
    ASSERT_NE(sRecordedPacket, nullptr);
    EXPECT_EQ(sRecordedPacket->list, 2) << "the opening plays on packet list 2";
    EXPECT_NE(sRecordedPacket->flags & kBtlPacketRegistered, 0);
  }
}

// Recorders for every cell of the encounter table: each names its hook.
void rec_place() { say("place"); }
void rec_start() { say("start"); }
// Returns 0, yet 0x1A4 expects an answer of 1 after calling it, so the dispatcher's answer is not
// simply the hook's own return value.
int32_t rec_create(GuestAddress a) {
  say("create %x", a);
  return 0;
}
void rec_load() { say("load"); }
void rec_dead() { say("dead"); }
int32_t rec_end() {
  say("end");
  return 1;
}
int32_t rec_frame(GuestAddress u) {
  say("frame %x", u);
  return 0;
}
// Returns 7, a value that cannot be confused with the 0 given when an encounter has no result
// hook, so the test sees that the answer is passed through.
int32_t rec_result(GuestAddress s, GuestAddress t, GuestAddress r) {
  say("result %x %x %x", s, t, r);
  return 7;
}

TEST_F(BtlBossTest, TheHooksDispatchThroughTheEncounterTable) {
  size_t n = 0;
  const BtlBossRow* rows = btlBossDefaultRows(&n);
  // Works on a copy of the default table and replaces only the filled cells. An empty cell stays
  // empty, so the log reveals which hooks the real table assigns to an encounter.
  std::vector<BtlBossRow> recording(rows, rows + n);
  for (BtlBossRow& row : recording) {
    if (row.place) row.place = rec_place;
    if (row.start) row.start = rec_start;
    if (row.actionCreate) row.actionCreate = rec_create;
    if (row.unitLoad) row.unitLoad = rec_load;
    if (row.enemyDead) row.enemyDead = rec_dead;
    if (row.endCheck) row.endCheck = rec_end;
    if (row.perFrame) row.perFrame = rec_frame;
    if (row.result) row.result = rec_result;
  }
  btlBossUseRows(recording.data(), recording.size());
  const GuestAddress action = add_action(1, kBtlSideParty, 2);  // 0x1C11000
  struct Case {
    uint16_t id;
    std::vector<std::string> calls;
    int32_t place, start, create, dead, end, result;
  };
  // The calls are listed in the order the loop below makes them. Where "pak" stands in place of
  // "start", the encounter has no start hook of its own and plays the opening formation. An
  // encounter without a create hook can still answer 1, as 0x1A0 does, and 0x19F, just below the
  // range, answers 0 throughout.
  const Case cases[] = {
      {0x1A0, {"place", "start", "dead", "end"}, 1, 1, 1, 1, 1, 0},
      {0x1A4, {"place", "pak 1", "create 1c11000", "load", "end"}, 1, 1, 1, 0, 1, 0},
      {0x1A8, {"place", "start", "load", "dead", "end", "frame 6"}, 1, 1, 1, 1, 1, 0},
      {0x1AF, {"place", "pak 1", "create 1c11000", "dead"}, 1, 1, 0, 1, 0, 0},
      {0x1B2, {"place", "pak 1", "create 1c11000"}, 1, 1, 0, 0, 0, 0},
      {0x1B4, {"place", "pak 1", "create 1c11000", "load", "dead", "end", "frame 6", "result 1 2 3"}, 1, 1, 0, 1, 1, 7},
      {0x1C8, {"place", "pak 0"}, 1, 1, 0, 0, 0, 0},
      {0x19F, {}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    set_encounter(c.id);
    log().clear();
    const int32_t place = btlBossPlaceUnits();
    const int32_t start = btlBossStart();
    const int32_t create = btlBossOnActionCreate(action);
    btlBossOnUnitLoad();
    const int32_t dead = btlBossRunEnemyDeadHook();
    const int32_t end = FUN_002fd660();
    // The 6 here and the 1, 2, 3 below are plain markers, not addresses; the recorders only print
    // them, proving that arguments arrive unchanged and in order.
    FUN_002fd520(6);
    const int32_t result = func_002faa50(1, 2, 3);
    // Of the opening formation's lines only its pack member is kept.
    std::vector<std::string> got;
    for (const std::string& line : log()) {
      bool formation = false;
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // prefix test.
      for (const char* p : {"alloc", "copy", "formation", "release"}) formation |= line.rfind(p, 0) == 0;
      if (!formation) got.push_back(line);
    }
    EXPECT_EQ(got, c.calls) << std::hex << c.id;
    EXPECT_EQ(place, c.place) << std::hex << c.id;
    EXPECT_EQ(start, c.start) << std::hex << c.id;
    EXPECT_EQ(create, c.create) << std::hex << c.id;
    EXPECT_EQ(dead, c.dead) << std::hex << c.id;
    EXPECT_EQ(end, c.end) << std::hex << c.id;
    EXPECT_EQ(result, c.result) << std::hex << c.id;
  }
}

TEST_F(BtlBossTest, ActionCreationMarksTheBossUnitsOfItsEncounter) {
  struct Case {
    uint16_t id;
    uint8_t side;
    uint16_t enemy;
    uint16_t flagsB;
    uint32_t options;
    uint8_t dataFlag;
    uint16_t wantFlagsB;
    std::string call;
  };
  constexpr uint16_t kUnit = kBtlActBHasUnit, kTurn = kBtlActBInBattle;
  // Each boss row is set against near misses: the wrong enemy, the wrong side or no acting unit
  // leaves everything untouched. The option words are sums: 0x540 is 0x400 + 0x100 + 0x40, and
  // 0x1C0 is 0x100 + 0x80 + 0x40.
  const Case cases[] = {
      {0x1A0, 1, 256, kUnit, 0x540, 0, kUnit, ""},
      {0x1A0, 1, 257, kUnit, 0, 0, kUnit, ""},        // another enemy
      {0x1A0, 0, 256, kUnit, 0, 0, kUnit, ""},        // not an enemy
      {0x1A0, 1, 256, kTurn, 0, 0, kTurn, ""},        // no acting unit
      {0x1A3, 1, 260, kUnit, 0x540, 0, kUnit, ""},
      {0x1A1, 1, 258, kUnit, 0x100, 0x40, kUnit, ""},
      {0x1A8, 1, 279, kUnit, 0x100, 0x40, kUnit, ""},
      {0x1A8, 1, 269, kUnit | kTurn, 0x540, 0, kUnit, ""},  // taken out of the turn order
      {0x1AA, 1, 271, kUnit, 0x1C0, 0, kUnit | kBtlActBSemblan, "semblan 1c20000 209"},
      {0x1AA, 1, 264, kUnit, 0, 0, kUnit, ""},        // 0x1A9's bearer
      {0x1A9, 1, 264, kUnit, 0x1C0, 0, kUnit | kBtlActBSemblan, "semblan 1c20000 210"},
      {0x1AC, 1, 273, kUnit, 0x540, 0x40, kUnit, "order 1c10000"},  // added to the turn order again
      {0x1C8, 1, 256, kUnit, 0, 0, kUnit, ""},
  };
  for (const Case& c : cases) {
    set_encounter(c.id);
    // Slot 0 is planted afresh for each case, so the options and the data byte start at zero, and
    // the expected strings can name action 1c10000 and unit 1c20000.
    const GuestAddress action = add_action(0, c.side, c.enemy, c.flagsB);
    log().clear();
    btlBossOnActionCreate(action);
    const BtlUnit* u = btl_unit_at(btl_action_at(action)->unit);
    EXPECT_EQ(u->options, c.options) << std::hex << c.id << " " << std::dec << c.enemy;
    // Reads the first byte of the data unit, where some encounters set 0x40.
    EXPECT_EQ(*qz_guest_ptr<uint8_t>(u->datUnit), c.dataFlag) << std::hex << c.id << " " << std::dec << c.enemy;
    EXPECT_EQ(btl_action_at(action)->flagsB, c.wantFlagsB) << std::hex << c.id << " " << std::dec << c.enemy;
    // An empty call string means that nothing may be logged, so an unwanted call fails the case
    // too.
    EXPECT_EQ(log(), c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << std::hex << c.id << " " << std::dec << c.enemy;
  }
}

TEST_F(BtlBossTest, TheEndChecksOf1A4And1B4WaitForTheirBosses) {
  struct Enemy {
    uint16_t id;
    bool alive;
  };
  struct Case {
    uint16_t encounter;
    std::vector<Enemy> enemies;
    int32_t won;
  };
  // 0x1A4 is won once neither 261 nor 262 is alive, and an empty list satisfies that. For 0x1B4
  // only 241 decides: the battle is won while 242 still lives. 0x1A5 answers 0 even with its enemy
  // dead.
  const Case cases[] = {
      {0x1A4, {{261, true}, {262, false}, {277, true}}, 0},
      {0x1A4, {{262, true}, {261, false}}, 0},
      {0x1A4, {{261, false}, {262, false}, {277, true}}, 1},  // the joined form still lives
      {0x1A4, {}, 1},
      {0x1B4, {{241, true}, {242, true}}, 0},
      {0x1B4, {{242, true}, {241, false}}, 1},
      {0x1A5, {{263, false}}, 0},  // no end rule: the battle core decides
  };
  for (const Case& c : cases) {
    set_encounter(c.encounter);
    // The list must be emptied before slots are reused. With the previous case's head left in
    // place, a replanted unit could be linked to itself and a walk along prev would not end.
    w()->unitLists[kBtlSideEnemy] = {0, 0};
    int n = 0;
    for (const Enemy& e : c.enemies) add_enemy(n++, e.id, e.alive);
    EXPECT_EQ(FUN_002fd660(), c.won) << std::hex << c.encounter << std::dec << " with " << c.enemies.size();
  }
}

TEST_F(BtlBossTest, TheDuelDisablesCommandsAndAttackAndWaitFromItsFourthStage) {
  struct Case {
    uint16_t id;
    uint32_t word52;
    std::vector<std::string> calls;
  };
  // The four commands 0x1AD disables whatever its stage; attack and wait come before them in the
  // log when they are disabled too.
  const std::vector<std::string> always = {"item off", "semblan off", "tactics off", "escape off"};
  std::vector<std::string> all = {"attack off", "wait off"};
  all.insert(all.end(), always.begin(), always.end());
  // The stage is the low half of the word, read as a signed 16-bit number. 0x50003 therefore
  // counts as 3, and 0x8000 as -32768, which is below 4; both leave attack and wait enabled.
  const Case cases[] = {
      {0x1AD, 3, always}, {0x1AD, 4, all}, {0x1AD, 0x50003, always}, {0x1AD, 0x8000, always}, {0x1AC, 9, {}}};
  for (const Case& c : cases) {
    set_encounter(c.id);
    btlBossScratch(r(), 52) = c.word52;
    log().clear();
    FUN_002fd820();
    EXPECT_EQ(log(), c.calls) << std::hex << c.id << " " << c.word52;
  }
}

TEST_F(BtlBossTest, TheRushIsRefusedInTheDuelAnd1C8AndWithoutAnEnemyGenus) {
  // Ids that belong to no boss encounter, such as 0x000 and 0x155, are allowed the rush, so the
  // refusal is the exception.
  for (const auto& [id, allowed] : std::vector<std::pair<uint16_t, int32_t>>{
           {0x1AD, 0}, {0x1C8, 0}, {0x1A0, 1}, {0x1B4, 1}, {0x000, 1}, {0x155, 1}}) {
    set_encounter(id);
    EXPECT_EQ(FUN_002fd7c0(), allowed) << std::hex << id;
  }
  // The genus record still holds 0x155, which was allowed a moment ago, so this refusal is due to
  // the missing genus alone.
  w()->request.enemies = 0;
  EXPECT_EQ(FUN_002fd7c0(), 0);
}

TEST_F(BtlBossTest, TheOpeningOrderPutsThePartyAndThenTheHeroFirst) {
  w()->heroAction = 0x1C13000;
  func_002fac80();
  // Side 0 is moved first and the hero's action second. In the reverse order, moving the whole
  // side could put another party member ahead of the hero.
  EXPECT_EQ(log(), (std::vector<std::string>{"genus first 0", "front 1c13000"}));
}

// On the battle's road: the INIT state's set-up makes the battle a boss battle, and the START
// state then plays its opening formation.
TEST_F(BtlBossTest, TheMainStatesRunTheSetUpAndTheOpening) {
  // The hero needs a unit before the START state runs, because the opening formation is played on
  // that unit.
  w()->heroAction = add_action(0, kBtlSideParty, 1);
  set_encounter(0x1A7);  // an opening through the mode packet
  btlMainInitStateInit(&w()->stateBlock);
  EXPECT_EQ(w()->encounterFlags & kBtlBossOpening, kBtlBossOpening);
  EXPECT_NE(w()->flags & kBtlOptionBossBattle, 0u);
  // Drops whatever the INIT state logged, so the lines below come from the START state.
  log().clear();
  btlMainInitStateStart(&w()->stateBlock);
  ASSERT_GE(log().size(), 2u);
  EXPECT_EQ(log()[1], "pak 1");
}

}  // namespace
