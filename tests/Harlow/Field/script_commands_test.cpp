// The field script commands as the interpreter reaches them: through their entries of the script
// command table, with the parameters on a running script record.
#include <cstring>
#include <vector>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/admini.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Script/scrTraceCode.h"
#include "field_fixture.h"
#include "platform/runtime/registry.h"

namespace {

using namespace field_test;

constexpr GuestAddress kRecord = 0x1F70000;
constexpr GuestAddress kObject = 0x1F71000;  // a FldObject in reach
constexpr GuestAddress kEntry = 0x1F71200;   // its FldObjectEntry

GuestAddress idle(KwlnTask*) { return 0; }

constexpr uint32_t kIds[] = {0x21, 0x1d3, 0x76, 0x191, 0x78, 0x128, 0x83, 0x114, 0x115, 0xc5, 0x11a, 0x11b, 0x184,
                             0x1e9, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0x169, 0x1a0, 0x116, 0xe7, 0xe8, 0x11f, 0x120};

class ScriptCommands : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // The executable's command table: each command at an address only the table names.
    for (uint32_t id : kIds) qz_guest_write32(fld_cmd_slot(id), 0x1E00000 + 16 * id);
    qzpc_apply_patches();
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kRecord);
    std::memset(qz_g2h(kObject), 0, 0x300);
    fld_word<int32_t>(kFldReleaseSceneOnExit) = 0;
    qz_guest_write32(kFldObjectInReach, 0);
  }
  void TearDown() override {
    qz_guest_write32(kScrCurrentScript, 0);
    FieldTest::TearDown();
  }
  static ScrProcessRecord* record() { return qz_guest_ptr<ScrProcessRecord>(kRecord); }
  // Runs command `id` through its table entry with the parameters (parameter 0 first) on the
  // record; `timer` is the number of earlier calls.
  static int32_t run(uint32_t id, std::vector<int32_t> params = {}, int32_t timer = 0) {
    ScrProcessRecord* r = record();
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      r->types[params.size() - 1 - n] = kScrTypeInt;
      r->values[params.size() - 1 - n] = params[n];
    }
    r->types[27] = kScrTypeInt;
    r->values[27] = -12345;  // the result word before the command
    r->cmdTimer = timer;
    const GuestAddress fn = qz_guest_read32(fld_cmd_slot(id));
    return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  }
  static int32_t result() { return record()->values[27]; }
  static AdminiWork* admini() {
    return static_cast<AdminiWork*>(kwlnTaskGetWorkData(kwlnTaskGetTaskByName("admini")));
  }
  static FldObject* object() { return qz_guest_ptr<FldObject>(kObject); }
  static FldObjectEntry* entry() { return qz_guest_ptr<FldObjectEntry>(kEntry); }
  // Puts an object of the type in reach.
  static void reach(uint16_t type, uint8_t count = 0) {
    object()->inUse = 1;
    object()->resId = static_cast<int16_t>(10 << 10 | 7);
    object()->entry = kEntry;
    std::memset(entry(), 0, sizeof(FldObjectEntry));
    entry()->id = type;
    entry()->count = count;
    qz_guest_write32(kFldObjectInReach, kObject);
  }
};

TEST_F(ScriptCommands, EventCallsRequestTheEventAndCannotFinishBeforeTheTwelfthCall) {
  ASSERT_NE(adminiCreateTask(), nullptr);
  datSetActiveSocialLink(3);
  EXPECT_EQ(run(0x76, {40, 2, 1}), 0);
  EXPECT_EQ(datGetActiveSocialLink(), 255);
  ASSERT_EQ(admini()->requested, kAdminiSeqField2);
  ASSERT_EQ(admini()->paramSize, sizeof(FldSeq2Params));
  FldSeq2Params p;
  std::memcpy(&p, qz_g2h(admini()->params), sizeof p);
  EXPECT_EQ(p.eventMajor, 40);
  EXPECT_EQ(p.eventMinor, 2);
  EXPECT_EQ(p.eventVariant, 1);
  EXPECT_EQ(p.unused0[0] | p.unused0[1] | p.unused0[2] | p.unused24, 0u);
  // The event is over at once (nothing runs, nothing is asked), yet the timer holds it.
  admini()->current = 0;
  admini()->requested = -1;
  for (int32_t t = 1; t <= 10; ++t) EXPECT_EQ(run(0x76, {40, 2, 1}, t), 0) << t;
  EXPECT_EQ(run(0x76, {40, 2, 1}, 11), 1);
  // A sequence still asked for, or one running, keeps it waiting.
  admini()->requested = kAdminiSeqField;
  EXPECT_EQ(run(0x76, {40, 2, 1}, 20), 0);
  admini()->requested = -1;
  admini()->current = kAdminiSeqField2;
  EXPECT_EQ(run(0x76, {40, 2, 1}, 20), 0);
  // The link event keeps its own link active every call.
  admini()->current = 0;
  EXPECT_EQ(run(0x191, {40, 2, 1, 6}, 5), 0);
  EXPECT_EQ(datGetActiveSocialLink(), 6);
  EXPECT_EQ(run(0x191, {40, 2, 1, 6}, 11), 1);
  EXPECT_EQ(result(), -12345) << "no result is set";
}

TEST_F(ScriptCommands, FieldAndFloorChangesBuildTheirBlocksAndPauseThinkTasks) {
  ASSERT_NE(adminiCreateTask(), nullptr);
  KwlnTask* think[3];
  for (int m = 0; m < 2; ++m) {
    think[m] = kwlnTaskCreateWithAutoPriority(nullptr, 10, "think", idle, nullptr, nullptr);
    fld_party_row(m)->thinkTask = qz_h2g(think[m]);
  }
  think[2] = kwlnTaskCreateWithAutoPriority(nullptr, 10, "enemy think", idle, nullptr, nullptr);
  fld_enemy_row(0)->thinkTask = qz_h2g(think[2]);
  const auto paused = [&](int k) { return (think[k]->flags & 0x20) != 0; };

  EXPECT_EQ(run(0x128, {1, 4}), 1);  // at an entry: the party rows only
  EXPECT_TRUE(paused(0) && paused(1));
  EXPECT_FALSE(paused(2));
  EXPECT_EQ(fld_word<int32_t>(kFldReleaseSceneOnExit), 1) << "floor 1 releases the scene";
  ASSERT_EQ(admini()->requested, kAdminiSeqDungeon);
  FldSeqDungeonParams d;
  std::memcpy(&d, qz_g2h(admini()->params), sizeof d);
  EXPECT_EQ(d.floor, 1);
  EXPECT_EQ(d.arrival, 4);
  // The field root's destroy reads and clears the same word.
  EXPECT_EQ(Q_FldDungeon_GetFloorChangeWord(), 1);
  Q_FldDungeon_ClearFloorChangeWord();
  EXPECT_EQ(fld_word<int32_t>(kFldReleaseSceneOnExit), 0);

  EXPECT_EQ(run(0x78, {7}), 1);
  EXPECT_TRUE(paused(2)) << "every unit's think task";
  EXPECT_EQ(fld_word<int32_t>(kFldReleaseSceneOnExit), 0) << "only floor 1";
  std::memcpy(&d, qz_g2h(admini()->params), sizeof d);
  EXPECT_EQ(d.floor, 7);
  EXPECT_EQ(d.arrival, 0);

  qz_guest_ptr<SceneInfo>(kSceneRecord)->npcSet = 3;
  for (uint32_t id : {0x21u, 0x1d3u}) {
    EXPECT_EQ(run(id, {12, 3, 2, 5}), 1);
    ASSERT_EQ(admini()->requested, kAdminiSeqField);
    ASSERT_EQ(admini()->paramSize, sizeof(FldSeqParams));
    FldSeqParams f;
    std::memcpy(&f, qz_g2h(admini()->params), sizeof f);
    EXPECT_EQ(f.major, 12);
    EXPECT_EQ(f.minor, 3);
    EXPECT_EQ(f.startPosition, 2);
    EXPECT_EQ(f.placement, 0) << "the variant is always 0";
    EXPECT_EQ(f.altMinor, 5);
    EXPECT_EQ(qz_guest_ptr<SceneInfo>(kSceneRecord)->npcSet, id == 0x21 ? 3 : -1) << id;
  }
}

TEST_F(ScriptCommands, FieldObjectQueriesReadTheObjectInReach) {
  struct Case {
    uint16_t type;
    int32_t kind;
  };
  for (const Case c : {Case{3999, 2}, Case{4000, 1}, Case{4021, 1}, Case{4999, 1}, Case{5000, 0}}) {
    reach(c.type);
    EXPECT_EQ(run(0xe3), 1);
    EXPECT_EQ(result(), c.kind) << c.type;
    run(0xe4);
    EXPECT_EQ(result(), c.type);
    run(0xe5);
    EXPECT_EQ(result(), c.type);
  }
  reach(4021, 3);
  entry()->flags = 0x03;
  entry()->parameter = 777;
  run(0xe2);
  EXPECT_EQ(result(), 10 << 10 | 7);
  run(0xe6);
  EXPECT_EQ(result(), 3);
  run(0x169);
  EXPECT_EQ(result(), 1);
  run(0x1a0);
  EXPECT_EQ(result(), 777);
  entry()->id = 4020;
  run(0x1a0);
  EXPECT_EQ(result(), 0) << "the parameter belongs to the special kind only";
  // The variant is the equipment entry's rank byte (record byte 296), for equipment only.
  object()->item[8] = 4;
  run(0x116);
  EXPECT_EQ(result(), 0);
  entry()->id = 120;
  run(0x116);
  EXPECT_EQ(result(), 4);
}

TEST_F(ScriptCommands, ItemCountsNeverPass99) {
  const int32_t item = 4010;
  datSetItemCount(-1, item, 95);
  reach(item, 3);
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(result(), 1);
  EXPECT_EQ(datGetItemCount(-1, item), 98);
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(datGetItemCount(-1, item), 99);
  reach(4021, 5);  // the special kind gives nothing here
  run(0xe8);
  EXPECT_EQ(datGetItemCount(-1, 4021), 0);
  run(0x11b, {-1, item, 250});
  EXPECT_EQ(datGetItemCount(-1, item), 99);
  run(0x11b, {-1, item, 12});
  run(0x11a, {-1, item});
  EXPECT_EQ(result(), 12);
}

TEST_F(ScriptCommands, EquipmentInReachGoesToTheFirstFreeSharedEntry) {
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, i < 2 ? 500 + i : 0);
  reach(321);
  auto* piece = reinterpret_cast<DatEquipEntry*>(object()->item);
  piece->itemId = 321;
  piece->rank = 2;
  piece->attack = 45;
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(datGetEquipmentId(-1, 2), 321);
  EXPECT_EQ(func_0016fdb0(-1, 2)->attack, 45);
  EXPECT_EQ(datGetEquipmentId(-1, 3), 0);
  // A full list takes nothing and nothing is overwritten.
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, 600 + i);
  run(0xe8);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(datGetEquipmentId(-1, i), 600 + i) << i;
}

TEST_F(ScriptCommands, NothingInReachAnswersZero) {
  for (uint32_t id : {0xe2u, 0xe3u, 0xe4u, 0xe6u, 0x169u, 0x1a0u, 0x116u}) {
    EXPECT_EQ(run(id), 1) << id;
    EXPECT_EQ(result(), id == 0xe3 ? 2 : 0) << id;  // type 0 reads as equipment
  }
  EXPECT_EQ(run(0xe7), 1);
  EXPECT_EQ(run(0xe8), 1);
}

TEST_F(ScriptCommands, SpreadingOutSetsTheFollowerOrder) {
  fld_word<uint8_t>(kFollowerOrder) = 0;
  EXPECT_EQ(run(0x11f, {2}), 1);
  EXPECT_EQ(result(), 2);
  EXPECT_EQ(fld_word<uint8_t>(kFollowerOrder), 1) << "followers explore";
  EXPECT_EQ(run(0x11f, {0}), 1);
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(fld_word<uint8_t>(kFollowerOrder), 0);
  EXPECT_EQ(run(0x120, {1}), 1);
  EXPECT_EQ(result(), 1);
  EXPECT_EQ(fld_word<uint8_t>(kPartyAvoidCombat), 1);
}

TEST_F(ScriptCommands, DataCommandsCapAndMaskTheirAnswers) {
  run(0x115, {17, -5});
  run(0x114, {17});
  EXPECT_EQ(result(), -5);
  datSetScenarioMode(1);
  run(0x1e9);
  EXPECT_EQ(result(), 1);
  datSetScenarioMode(0);
  run(0x1e9);
  EXPECT_EQ(result(), 0);
  datSetTime(0x105);
  run(0x83);
  EXPECT_EQ(result(), 5) << "the time slot's low byte";
  run(0xc5, {1, 3});
  EXPECT_EQ(result(), 0) << "stat 3 is no social stat";
}

TEST_F(ScriptCommands, AmbienceNamesFollowTheTable) {
  EXPECT_STREQ(Q_Cmd_AmbienceName(0), "");
  EXPECT_STREQ(Q_Cmd_AmbienceName(1), "ENV_001.ADX");
  EXPECT_STREQ(Q_Cmd_AmbienceName(11), "ENV_011.ADX");
  EXPECT_STREQ(Q_Cmd_AmbienceName(12), "ENV_050.ADX");
  EXPECT_STREQ(Q_Cmd_AmbienceName(13), "ENV_054.ADX");
  EXPECT_EQ(Q_Cmd_AmbienceName(14), nullptr);
  EXPECT_EQ(Q_Cmd_AmbienceName(-1), nullptr);
  EXPECT_EQ(run(0x184, {14}), 1) << "an index outside the table finishes without effect";
}

}  // namespace
