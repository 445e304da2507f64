// The field script commands as the interpreter reaches them: through their entries of the script
// command table, with the parameters on a running script record.
#include <cstring>
#include <iterator>
#include <vector>

#include "Harlow/Field/fld_blocks.h"
#include "Harlow/Field/q_cmd.h"
#include "Harlow/Field/q_unit.h"
#include "Harlow/Field/q_encount_table.h"
#include "Harlow/Field/q_sequence.h"
#include "Kernel/admini.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Main/g_data_comu.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "field_fixture.h"
#include "script_builder.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "Harlow/Field/q_data.h"
#include "Pennick/w_stparts_npc_think.h"

namespace {

using namespace field_test;

// Fixed guest addresses where the tests lay out their own records. SetUp zeroes them, so nothing
// carries over from one test to the next.
constexpr GuestAddress kRecord = 0x1F70000;
constexpr GuestAddress kObject = 0x1F71000;  // a FldObject in reach
constexpr GuestAddress kEntry = 0x1F71200;   // its FldObjectEntry

// Task body that does nothing. The tests need such tasks only for their flags, names and work
// data.
GuestAddress idle(KwlnTask*) { return 0; }

// The commands that tests call through run(). SetUp plants a table entry for each, so an id has to
// be listed here before a test can run it that way.
constexpr uint32_t kIds[] = {0x21, 0x1d3, 0x76, 0x191, 0x78, 0x128, 0x83, 0x114, 0x115, 0xc5, 0x11a, 0x11b, 0x184,
                             0x1e9, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0x169, 0x1a0, 0x116, 0xe7, 0xe8, 0x11f, 0x120,
                             0x130, 0x131, 0x132, 0xd6, 0x7e, 0xcc, 0x153, 0x154, 0x155, 0x156, 0x1d0, 0x1d1, 0x1d9, 0x1e7, 0x1e8,
                             0x123};

// Sets up what a command needs to run without an interpreter: a bound table entry, a current
// script record for parameters and result, and optionally a field object in reach.
class ScriptCommands : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    // The executable's command table: each command at an address only the table names.
    for (uint32_t id : kIds) qz_guest_write32(fld_cmd_slot(id), 0x1E00000 + 16 * id);
    // Must come after the slots are written, because the commands are bound to the addresses found
    // in the table. Id 0x21, for example, is bound at 0x1E00000 + 16 * 0x21 = 0x1E00210.
    qzpc_apply_patches();
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    // Commands take no C++ arguments. They find their parameters and leave their result through
    // the current script record.
    qz_guest_write32(kScrCurrentScript, kRecord);
    // 0x300 bytes cover the object and its entry, which starts 0x200 after it.
    std::memset(qz_g2h(kObject), 0, 0x300);
    fld_word<int32_t>(kFldReleaseSceneOnExit) = 0;
    // 0 means that no object is in reach. reach() changes that for the tests that want one.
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
    // The record is filled the way the interpreter would leave it just before the command's call.
    ScrProcessRecord* r = record();
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      // Parameter 0 is the top of the stack, so the list goes in backwards. For {40, 2, 1} the
      // depth is 3 and values[2], values[1] and values[0] become 40, 2 and 1.
      r->types[params.size() - 1 - n] = kScrTypeInt;
      r->values[params.size() - 1 - n] = params[n];
    }
    // Slot 27 is the result word. The odd start value lets a test tell a command that set no
    // result from one that answered 0.
    r->types[27] = kScrTypeInt;
    r->values[27] = -12345;  // the result word before the command
    r->cmdTimer = timer;
    // The call goes through the guest address in the table, so the binding is exercised along with
    // the command. The return value is 1 when the command has finished and 0 when it wants to be
    // called again.
    const GuestAddress fn = qz_guest_read32(fld_cmd_slot(id));
    return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  }
  static int32_t result() { return record()->values[27]; }
  // The work of the running admini task, where requested sequences and their parameter block can
  // be read. The test must have created the task first.
  static AdminiWork* admini() {
    return static_cast<AdminiWork*>(kwlnTaskGetWorkData(kwlnTaskGetTaskByName("admini")));
  }
  static FldObject* object() { return qz_guest_ptr<FldObject>(kObject); }
  static FldObjectEntry* entry() { return qz_guest_ptr<FldObjectEntry>(kEntry); }
  // The bytes of the shared equipment list's 20 entries and 64 on either side.
  static std::vector<uint8_t> shared_list_bytes() {
    // The list is compared together with 64 bytes before entry 0 and 64 after entry 19, so a write
    // that misses the list by an entry shows up as well.
    const uint8_t* first = reinterpret_cast<const uint8_t*>(func_0016fdb0(-1, 0)) - 64;
    const uint8_t* last = reinterpret_cast<const uint8_t*>(func_0016fdb0(-1, 19) + 1) + 64;
    return std::vector<uint8_t>(first, last);
  }
  // Puts an object of the type in reach.
  static void reach(uint16_t type, uint8_t count = 0) {
    object()->inUse = 1;
    // Packs type 10 and index 7 into the resource id 10 * 1024 + 7 = 10247, which the object id
    // query is expected to return.
    object()->resId = static_cast<int16_t>(10 << 10 | 7);
    object()->entry = kEntry;
    // Clears the flags and the parameter that an earlier call in the same test may have left.
    std::memset(entry(), 0, sizeof(FldObjectEntry));
    entry()->id = type;
    entry()->count = count;
    qz_guest_write32(kFldObjectInReach, kObject);
  }
};

// Runs the event command call by call, as the interpreter would. It finishes only when the timer
// has reached 11 and no sequence is running or requested.
TEST_F(ScriptCommands, EventCallsRequestTheEventAndCannotFinishBeforeTheTwelfthCall) {
  ASSERT_NE(adminiCreateTask(), nullptr);
  // Any link but 255 will do here. It shows that the plain event command resets the active link
  // itself.
  datSetActiveSocialLink(3);
  EXPECT_EQ(run(0x76, {40, 2, 1}), 0);
  EXPECT_EQ(datGetActiveSocialLink(), 255);
  ASSERT_EQ(admini()->requested, kAdminiSeqField2);
  ASSERT_EQ(admini()->paramSize, sizeof(FldSeq2Params));
  FldSeq2Params p;
  // The parameter block lies in guest memory, so it is copied out before its fields are read.
  std::memcpy(&p, qz_g2h(admini()->params), sizeof p);
  EXPECT_EQ(p.eventMajor, 40);
  EXPECT_EQ(p.eventMinor, 2);
  EXPECT_EQ(p.eventVariant, 1);
  EXPECT_EQ(p.unused0[0] | p.unused0[1] | p.unused0[2] | p.unused24, 0u);
  // The event is over at once (nothing runs, nothing is asked), yet the timer holds it.
  admini()->current = 0;
  admini()->requested = -1;
  // The timer counts the earlier calls, so 1 to 10 are the second to eleventh call and 11 is the
  // twelfth.
  for (int32_t t = 1; t <= 10; ++t) EXPECT_EQ(run(0x76, {40, 2, 1}, t), 0) << t;
  EXPECT_EQ(run(0x76, {40, 2, 1}, 11), 1);
  // A sequence still asked for, or one running, keeps it waiting.
  admini()->requested = kAdminiSeqField;
  // With the timer at 20 the minimum is long past, so only the requested sequence can hold the
  // command back.
  EXPECT_EQ(run(0x76, {40, 2, 1}, 20), 0);
  admini()->requested = -1;
  admini()->current = kAdminiSeqField2;
  EXPECT_EQ(run(0x76, {40, 2, 1}, 20), 0);
  // The link event keeps its own link active every call.
  admini()->current = 0;
  // The fourth parameter is the link to keep active. At timer 5 the command still waits but has
  // already set it.
  EXPECT_EQ(run(0x191, {40, 2, 1, 6}, 5), 0);
  EXPECT_EQ(datGetActiveSocialLink(), 6);
  EXPECT_EQ(run(0x191, {40, 2, 1, 6}, 11), 1);
  EXPECT_EQ(result(), -12345) << "no result is set";
}

// Each change command must leave a request with the right parameter block and stop the think
// tasks, so that units do not go on acting while the field is being replaced.
TEST_F(ScriptCommands, FieldAndFloorChangesBuildTheirBlocksAndPauseThinkTasks) {
  ASSERT_NE(adminiCreateTask(), nullptr);
  KwlnTask* think[3];
  // Party rows 0 and 1 and enemy row 0 each get a task. That lets the checks tell a command that
  // pauses the party from one that pauses every unit.
  for (int m = 0; m < 2; ++m) {
    think[m] = kwlnTaskCreateWithAutoPriority(nullptr, 10, "think", idle, nullptr, nullptr);
    fld_party_row(m)->thinkTask = qz_h2g(think[m]);
  }
  think[2] = kwlnTaskCreateWithAutoPriority(nullptr, 10, "enemy think", idle, nullptr, nullptr);
  fld_enemy_row(0)->thinkTask = qz_h2g(think[2]);
  // Bit 0x20 of a task's flags is the pause the commands set.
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

  // Takes the floor alone, so the arrival in the block is 0. The enemy's task, still running after
  // the entry command, is paused now.
  EXPECT_EQ(run(0x78, {7}), 1);
  EXPECT_TRUE(paused(2)) << "every unit's think task";
  EXPECT_EQ(fld_word<int32_t>(kFldReleaseSceneOnExit), 0) << "only floor 1";
  std::memcpy(&d, qz_g2h(admini()->params), sizeof d);
  EXPECT_EQ(d.floor, 7);
  EXPECT_EQ(d.arrival, 0);

  // The starting value 3 tells the two commands apart: 0x21 leaves it alone and 0x1d3 sets it to
  // -1. 0x21 has to run first, while the 3 is still there.
  qz_guest_ptr<SceneInfo>(kSceneRecord)->npcSet = 3;
  for (uint32_t id : {0x21u, 0x1d3u}) {
    // The parameters are major, minor, start position and alternative minor. None of them feeds
    // the placement field.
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

// The command finishes with 1 in both cases. Only with a field root does it set the skip targets
// and ask that root to shut down.
TEST_F(ScriptCommands, TheDarkHourSkipNeedsAFieldRoot) {
  // Start values that differ from the expected 8 and from the current day, so a change cannot be
  // missed.
  datSetTimeSkipTarget(3);
  datSetDaysSkipTarget(-1);
  state()->rootTask = 0;
  EXPECT_EQ(run(0xd6), 1);
  EXPECT_EQ(datGetTimeSkipTarget(), 3) << "no field root: nothing is asked";
  KwlnTask* root = field_root(3, 1);
  ASSERT_NE(root, nullptr);
  state()->rootTask = qz_h2g(root);
  EXPECT_EQ(run(0xd6), 1);
  EXPECT_EQ(datGetTimeSkipTarget(), 8);
  // The target day is the current one, so the skip moves the time of day and not the date.
  EXPECT_EQ(datGetDaysSkipTarget(), datGetDaysSinceApr5());
  EXPECT_EQ(work(root)->shutdownRequest, 1);
}

// The pause comes from the command itself and does not depend on the advance. Enemy row 5 shows
// that later rows are reached as well.
TEST_F(ScriptCommands, AdvancingTheFloorPausesEveryThinkTask) {
  KwlnTask* think = kwlnTaskCreateWithAutoPriority(nullptr, 10, "enemy think", idle, nullptr, nullptr);
  fld_enemy_row(5)->thinkTask = qz_h2g(think);
  EXPECT_EQ(run(0x7e), 1);  // no dungeon run: the advance itself does nothing
  EXPECT_NE(think->flags & 0x20, 0u);
}

// The queries follow the word for the object in reach to the object and on to its entry. Most read
// the entry, while the id and the variant come from the object itself.
TEST_F(ScriptCommands, FieldObjectQueriesReadTheObjectInReach) {
  struct Case {
    uint16_t type;
    int32_t kind;
  };
  // The kind follows from the type number alone. The cases sit on both borders: 3999 gives 2, 4000
  // and 4999 give 1, and 5000 gives 0.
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
  // Two bits are set but the active query below answers 1, so it reports a yes or no and not the
  // raw flags.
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
  // Only the type changes while the parameter stays 777, so the 0 that follows comes from the type
  // check.
  entry()->id = 4020;
  run(0x1a0);
  EXPECT_EQ(result(), 0) << "the parameter belongs to the special kind only";
  // The variant is the equipment entry's rank byte (record byte 296), for equipment only.
  object()->item[8] = 4;
  run(0x116);
  EXPECT_EQ(result(), 0);
  // A type below 4000 is equipment, and the same rank byte that was withheld for type 4020 is now
  // returned.
  entry()->id = 120;
  run(0x116);
  EXPECT_EQ(result(), 4);
}

// The cap holds both for adding the object in reach and for setting a count directly. Owner -1 is
// the shared stock.
TEST_F(ScriptCommands, ItemCountsNeverPass99) {
  const int32_t item = 4010;
  datSetItemCount(-1, item, 95);
  reach(item, 3);
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(result(), 1);
  // 95 + 3 = 98 is still below the cap. Adding 3 once more would give 101, which is held at 99.
  EXPECT_EQ(datGetItemCount(-1, item), 98);
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(datGetItemCount(-1, item), 99);
  // Only the type and count in reach change. The stock of 4021 staying at 0 shows that the command
  // skips this kind.
  reach(4021, 5);  // the special kind gives nothing here
  run(0xe8);
  EXPECT_EQ(datGetItemCount(-1, 4021), 0);
  run(0x11b, {-1, item, 250});
  EXPECT_EQ(datGetItemCount(-1, item), 99);
  // A count below the cap is stored as given, and it is read back here through the command instead
  // of the data function.
  run(0x11b, {-1, item, 12});
  run(0x11a, {-1, item});
  EXPECT_EQ(result(), 12);
}

// An id of 0 marks a free entry. The command copies the whole piece into the first one and must
// leave the list alone when there is none.
TEST_F(ScriptCommands, EquipmentInReachGoesToTheFirstFreeSharedEntry) {
  // Entries 0 and 1 are taken, so the piece belongs in entry 2.
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, i < 2 ? 500 + i : 0);
  reach(321);
  // The object carries a full equipment entry and not just an id. The attack value is checked
  // afterwards to show that the rest of the entry was copied too.
  auto* piece = reinterpret_cast<DatEquipEntry*>(object()->item);
  piece->itemId = 321;
  piece->rank = 2;
  piece->attack = 45;
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(datGetEquipmentId(-1, 2), 321);
  EXPECT_EQ(func_0016fdb0(-1, 2)->attack, 45);
  EXPECT_EQ(datGetEquipmentId(-1, 3), 0);
  // A full list takes nothing: the answer is 0, one line says so, and no byte of the list or
  // around it changes.
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, 600 + i);
  // Taken after the list has been filled, so any difference later comes from the command.
  const std::vector<uint8_t> before = shared_list_bytes();
  testing::internal::CaptureStderr();
  // Returns 1 although nothing was stored. Returning 0 would make the script call the command
  // again and wait for good; the refusal is told by the result word instead.
  EXPECT_EQ(run(0xe8), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: ADD_FIELD_OBJECT: the shared equipment list is full; item 321 finds no place\n");
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(shared_list_bytes(), before);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(datGetEquipmentId(-1, i), 600 + i) << i;
}

// SetUp leaves the word for the object in reach at 0. The queries must finish with 0 without
// following it.
TEST_F(ScriptCommands, NothingInReachAnswersZero) {
  for (uint32_t id : {0xe2u, 0xe3u, 0xe4u, 0xe6u, 0x169u, 0x1a0u, 0x116u}) {
    EXPECT_EQ(run(id), 1) << id;
    EXPECT_EQ(result(), 0) << id;
  }
  // Resetting and adding also finish when there is nothing to act on, so a script is not held up.
  EXPECT_EQ(run(0xe7), 1);
  EXPECT_EQ(run(0xe8), 1);
}

// The result word repeats the parameter, while the stored order is 0 or 1: a parameter of 2
// answers 2 but stores 1.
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

// The setting lives in one shared byte, but each think task works from its own copy. A change must
// therefore reach the copies of tasks that are already running.
TEST_F(ScriptCommands, AvoidingCombatIsCopiedIntoEachPresentFollowersThinkWork) {
  // Three followers on the field, each with its think task's work; byte 4630 is the avoid-combat
  // copy, byte 4629 the paused byte that must stay as it is.
  constexpr GuestAddress kWorks = 0x1F74000;
  // Indexed by party row. Row 0 is not a follower, so its place stays null.
  KwlnTask* tasks[4] = {};
  for (int m = 1; m <= 3; ++m) {
    // The work areas are 0x1400 = 5120 bytes apart, which leaves bytes 4629 and 4630 of each
    // inside its own area.
    const GuestAddress work = kWorks + 0x1400u * static_cast<uint32_t>(m);
    std::memset(qz_g2h(work), 0, sizeof(NpcThink));
    // A value the command would not write, so that disturbing the neighbouring byte is noticed.
    qz_guest_ptr<uint8_t>(work)[4629] = 7;
    tasks[m] = kwlnTaskCreate(nullptr, "npc think proc", 10, idle, nullptr, qz_g2h(work));
    ASSERT_NE(tasks[m], nullptr);
    FldUnit* row = fld_party_row(m);
    // Non-zero, distinct addresses make the row look like a unit that is on the field.
    row->genus = 0x1F73000 + 16u * static_cast<uint32_t>(m);
    row->sceneRes = 0x1F73100 + 16u * static_cast<uint32_t>(m);
    row->thinkTask = qz_h2g(tasks[m]);
  }
  // 1 comes first because the work starts zeroed. The 0 afterwards then has to be a real write.
  for (int32_t value : {1, 0}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(run(0x120, {value}), 1);
    EXPECT_EQ(result(), value);
    for (int m = 1; m <= 3; ++m) {
      const uint8_t* work = static_cast<const uint8_t*>(kwlnTaskGetWorkData(tasks[m]));
      EXPECT_EQ(work[4630], value) << m;
      EXPECT_EQ(work[4629], 7) << m;
    }
    EXPECT_EQ(fld_word<uint8_t>(kPartyAvoidCombat), value);
  }
  for (int m = 1; m <= 3; ++m) {
    // The rows are emptied before the tasks go, so no row is left pointing at a destroyed task.
    std::memset(fld_party_row(m), 0, sizeof(FldUnit));
    kwlnTaskDestroy(tasks[m]);
  }
}

// Negative values survive the round trip through the auxiliary data, a time is cut to its low
// byte, and an unknown social stat answers 0.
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
  // 0x105 is 0x100 + 5. The upper part must not show in the answer.
  datSetTime(0x105);
  run(0x83);
  EXPECT_EQ(result(), 5) << "the time slot's low byte";
  run(0xc5, {1, 3});
  EXPECT_EQ(result(), 0) << "stat 3 is no social stat";
}

// The lookup takes two steps: the slot holds an index, and the index names an entry in the owner's
// list. Both a missing index and one past the list must answer 0.
TEST_F(ScriptCommands, TheEquippedIdIsTheEntryTheSlotPointsTo) {
  datSetEquipmentIdx(4, 1, 2);
  datSetEquipmentId(4, 2, 0xABCD);
  run(0xcc, {4, 1});
  // 0xABCD is 43981. Read as a signed 16-bit number it would come out as -21555.
  EXPECT_EQ(result(), 0xABCD) << "unsigned 16 bits";
  datSetEquipmentIdx(4, 1, -1);
  run(0xcc, {4, 1});
  EXPECT_EQ(result(), 0) << "an empty slot";
  // An index past the owner's list (a member's 4 entries, the hero's 300, in a planted bag) has
  // no entry: the word past the list is not read.
  constexpr GuestAddress kBag = 0x1F76000;
  // Room for the hero's 300 entries and one more, so the entry just past the list also lies in
  // memory the test controls.
  std::memset(qz_g2h(kBag), 0, 301 * sizeof(DatEquipEntry));
  const GuestAddress savedBag = datGameData().heroBag;
  datGameData().heroBag = kBag;
  for (int32_t owner : {4, 1}) {
    SCOPED_TRACE(owner);
    // The length is the first index that is not valid: 4 for member 4 and 300 for owner 1.
    const int32_t past = datEquipmentListLength(owner);
    auto* beyond = static_cast<uint8_t*>(static_cast<void*>(func_0016fdb0(owner, past)));
    const uint16_t saved = static_cast<uint16_t>(beyond[0] | beyond[1] << 8);
    // Plants 0x5555 = 21845 where an entry's id would be. A command that followed the index would
    // answer that number.
    beyond[0] = 0x55;
    beyond[1] = 0x55;
    datSetEquipmentIdx(owner, 1, past);
    run(0xcc, {owner, 1});
    EXPECT_EQ(result(), 0);
    // For member 4 these two bytes belong to whatever follows the list in the game data, so they
    // are put back.
    beyond[0] = static_cast<uint8_t>(saved);
    beyond[1] = static_cast<uint8_t>(saved >> 8);
  }
  // Puts the hero's real bag back, since the game data outlives this test's planted one.
  datGameData().heroBag = savedBag;
}

// A collected store's owner without a member record (256 + 200) holds no pairs: its count is 0
// and the words where its pairs would lie are neither read nor written.
TEST_F(ScriptCommands, ItemCountsOfAStoreWithoutAMemberAreZero) {
  // The records start at member 2, so member 200 would be record 198. The address is worked out by
  // hand because the data functions refuse this owner.
  const GuestAddress pairs = DAT_AT(members) + sizeof(DatMemberRecord) * 198u + offsetof(DatMemberRecord, collectedPairs);
  const uint32_t saved = qz_guest_read32(pairs);
  qz_guest_write32(pairs, (5u << 16) | 4001u);  // item 4001, count 5
  run(0x11a, {256 + 200, 4001});
  EXPECT_EQ(result(), 0);
  // A refused write has to leave the planted pair with its count of 5, not 7.
  datSetItemCount(256 + 200, 4001, 7);
  EXPECT_EQ(qz_guest_read32(pairs), (5u << 16) | 4001u);
  qz_guest_write32(pairs, saved);
}

// Up to 11 the index equals the number in the name; after that it does not, as 12 gives 050 and 13
// gives 054. Index 0 is a valid entry with an empty name, whereas an index outside the table gives
// null.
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

// The list is a count followed by up to three member ids, reached through the guest address in the
// process's user data. With no list the count is 0.
TEST_F(ScriptCommands, SupportMemberListComesFromTheProcessUserData) {
  constexpr GuestAddress kList = 0x1F71400;
  const int32_t list[] = {3, 4, 7, 2};
  std::memcpy(qz_g2h(kList), list, sizeof list);
  // The commands read the user data of the running script record, so planting the address here is
  // enough.
  record()->userData = kList;
  run(0x130);
  EXPECT_EQ(result(), 3);
  const struct {
    // The index counts from 0 after the count word, so 0 gives 4 and 2 gives 2. Index 3 equals the
    // count and -1 lies before the list; both give 0.
    int32_t n, id;
  } ids[] = {{0, 4}, {2, 2}, {3, 0}, {-1, 0}};
  for (const auto& c : ids) {
    run(0x131, {c.n});
    EXPECT_EQ(result(), c.id) << c.n;
  }
  run(0x132, {7});
  EXPECT_EQ(result(), 1);
  run(0x132, {3});
  EXPECT_EQ(result(), 0) << "the count is no member";
  record()->userData = 0;
  run(0x130);
  EXPECT_EQ(result(), 0);
  // A count above the list's three ids reads no word past the list: the ids there are no members.
  const int32_t claimed[] = {0x40404040, 4, 7, 2, 9, 11};
  std::memcpy(qz_g2h(kList), claimed, sizeof claimed);
  record()->userData = kList;
  // The count claims far more than three, and the word at index 3 is a planted 9. The answer 0
  // shows that the index is limited by the list's size as well as by the count.
  run(0x131, {3});
  EXPECT_EQ(result(), 0) << "the word after the list is no id";
  run(0x131, {2});
  EXPECT_EQ(result(), 2);
  run(0x132, {9});
  EXPECT_EQ(result(), 0) << "the word after the list is no member";
  // The last real id is still found, so the limit does not cut the list short.
  run(0x132, {2});
  EXPECT_EQ(result(), 1);
  record()->userData = 0;
}

// Pieces saved for a member either move to the shared list, which clears them, or for character 9
// are copied and stay. Both take the first free entries in order.
TEST_F(ScriptCommands, SavedEquipmentMovesToStockAndZudivorsPiecesAreCountedInOrder) {
  // Only entry 0 is taken, so the pieces moved below must land in 1 and 2 and the copies after
  // them in 3 to 5.
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, i == 0 ? 900 : 0);
  datClearPartySavedEquipments();
  // func_00177a90 returns the saved entry itself, so the test fills it in place. func_00177a40
  // tells whether a piece is there.
  func_00177a90(5, 1)->itemId = 210;
  func_00177a90(5, 1)->rank = 3;
  func_00177a90(5, 3)->itemId = 230;
  run(0x153, {5, 1});
  EXPECT_EQ(result(), 1);
  run(0x153, {5, 0});
  EXPECT_EQ(result(), 0);
  run(0x154, {5, 1});
  EXPECT_EQ(result(), 3);
  run(0x155, {5, 3});
  EXPECT_EQ(result(), 230);
  EXPECT_EQ(run(0x156, {5}), 1);
  // The pieces keep their slot order: slot 1 goes to entry 1 and slot 3 to entry 2.
  EXPECT_EQ(datGetEquipmentId(-1, 1), 210);
  EXPECT_EQ(datGetEquipmentId(-1, 2), 230);
  EXPECT_EQ(func_00177a40(5, 1) | func_00177a40(5, 3), 0) << "moved pieces are cleared";

  // Character 9: saved slot 2, then its equipment slots whose entry carries the mark.
  func_00177a90(9, 2)->itemId = 310;
  // Each slot points at the entry with its own number, and the entries get the ids 400 to 403, so
  // an answer shows which slot it came from.
  for (int s = 0; s < 4; ++s) {
    datSetEquipmentIdx(9, s, s);
    func_0016fdb0(9, s)->itemId = static_cast<uint16_t>(400 + s);
  }
  // Marks the entries behind slots 1 and 3 only. The entry behind slot 2 stays unmarked and must
  // not be counted.
  func_00177c10(9, 1);
  func_00177c10(9, 3);
  datSetEquipmentIdx(9, 0, 0xFFFF);  // nothing in slot 0
  run(0x1d0);
  EXPECT_EQ(result(), 3);
  // The saved piece comes first, then the marked ones by slot. Index 3 equals the count of 3 and
  // answers 0.
  const int32_t order[] = {310, 401, 403, 0};
  for (int n = 0; n < 4; ++n) {
    run(0x1d1, {n});
    EXPECT_EQ(result(), order[n]) << n;
  }
  EXPECT_EQ(run(0x1d9), 1);
  EXPECT_EQ(datGetEquipmentId(-1, 3), 310);
  EXPECT_EQ(datGetEquipmentId(-1, 4), 401);
  EXPECT_EQ(datGetEquipmentId(-1, 5), 403);
  EXPECT_EQ(func_00177a40(9, 2), 1) << "copies leave the saved entry in place";

  // A full list keeps the saved pieces, says so for each, and the commands finish; nothing in or
  // around the list changes.
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, 600 + i);
  // Two new pieces in slots 0 and 2, so the refusal is seen once for each and in slot order.
  func_00177a90(5, 0)->itemId = 250;
  func_00177a90(5, 2)->itemId = 252;
  const std::vector<uint8_t> before = shared_list_bytes();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(0x156, {5}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: MOVE_SAVED_EQUIPMENT_TO_STOCK: the shared equipment list is full; item 250 finds no place\n"
            "qzpc: MOVE_SAVED_EQUIPMENT_TO_STOCK: the shared equipment list is full; item 252 finds no place\n");
  // A piece that found no place keeps its saved entry. Clearing it would lose the piece
  // altogether.
  EXPECT_EQ(func_00177a40(5, 0), 1);
  EXPECT_EQ(func_00177a40(5, 2), 1);
  testing::internal::CaptureStderr();
  // The first copy left 310 in its saved slot, so all three pieces are tried again and each is
  // refused.
  EXPECT_EQ(run(0x1d9), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "qzpc: COPY_ZUDIVOR_EQUIPMENT_TO_STOCK: the shared equipment list is full; item 310 finds no place\n"
            "qzpc: COPY_ZUDIVOR_EQUIPMENT_TO_STOCK: the shared equipment list is full; item 401 finds no place\n"
            "qzpc: COPY_ZUDIVOR_EQUIPMENT_TO_STOCK: the shared equipment list is full; item 403 finds no place\n");
  EXPECT_EQ(shared_list_bytes(), before);
}

// Saved equipment exists for members 2 to 11 with four slots each. Every function and command that
// takes such a pair must refuse the rest without touching memory.
TEST_F(ScriptCommands, SavedEquipmentCommandsRefuseMembersOutside2To11AndSlotsOutside0To3) {
  struct Case {
    int32_t member, slot;
  };
  // Some cases have a member outside the range and others a valid member with a slot just outside.
  // Member 2 with slot -1 would fall one entry before the first, and member 11 with slot 4 one
  // entry past the last.
  const Case cases[] = {{1, 0}, {0, 3}, {-1, 2}, {12, 0}, {13, 1}, {5, 4}, {5, -1}, {11, 4}, {2, -1}};
  for (int i = 0; i < 20; ++i) datSetEquipmentId(-1, i, 0);
  // The game data and the 4 KiB before it, where members below 2 would fall.
  const GuestAddress lo = kDatGameDataAddress - 0x1000, hi = kDatGameDataEnd;
  const auto bytes = [&] {
    return std::vector<uint8_t>(static_cast<uint8_t*>(qz_g2h(lo)), static_cast<uint8_t*>(qz_g2h(hi)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "member " << c.member << ", slot " << c.slot);
    // The entry those numbers would name if they indexed the records: made to look present, so
    // that a command reading it would see a piece. The bytes are put back after each case.
    const GuestAddress at = DAT_AT(members) + static_cast<GuestAddress>(sizeof(DatMemberRecord) * (c.member - 2) +
                                                                        offsetof(DatMemberRecord, saved) +
                                                                        sizeof(DatEquipEntry) * c.slot);
    // The planted entry has to lie inside the copied range, or the copy could neither show a
    // change to it nor restore it.
    ASSERT_GE(at, lo);
    ASSERT_LE(at + sizeof(DatEquipEntry), hi);
    const std::vector<uint8_t> kept = bytes();
    auto* e = qz_guest_ptr<DatEquipEntry>(at);
    e->itemId = 777;
    e->rank = 5;
    // A second copy taken with the planted entry in place. The commands are judged against this
    // one, so clearing or moving the piece counts as a change.
    const std::vector<uint8_t> planted = bytes();
    EXPECT_EQ(func_00177a40(c.member, c.slot), 0);
    EXPECT_EQ(func_00177a90(c.member, c.slot), nullptr);
    run(0x153, {c.member, c.slot});
    EXPECT_EQ(result(), 0) << "HAS_SAVED_EQUIPMENT";
    run(0x154, {c.member, c.slot});
    EXPECT_EQ(result(), 0) << "GET_SAVED_EQUIPMENT_RANK";
    run(0x155, {c.member, c.slot});
    EXPECT_EQ(result(), 0) << "GET_SAVED_EQUIPMENT_ID";
    func_00177b50(c.member, c.slot);
    // This command takes a member alone and goes through the slots itself. It runs for the slot 0
    // cases only, which are members 1 and 12, both outside the range.
    if (c.slot == 0) {
      EXPECT_EQ(run(0x156, {c.member}), 1);
    }
    EXPECT_TRUE(bytes() == planted) << "nothing in or before the game data changed";
    // Restores the bytes from before the planting, so that each case starts from the same data.
    std::memcpy(qz_g2h(lo), kept.data(), kept.size());
  }
}

// The command is called once per frame. It finishes at once with 1 when no limit has expired;
// otherwise it counts 90 calls, starts the game-over script and answers 2.
TEST_F(ScriptCommands, TheGameOverAfterAnExpiredLimitAnswers0ForExactly90Calls) {
  cdvd_test::traps_continue(true);  // the countdown's functions are not built yet
  fld_word<int32_t>(kFldTimeUpPending) = 0;
  EXPECT_EQ(run(0x1e8), 1);
  EXPECT_EQ(result(), 1) << "no expired limit";
  fld_word<int32_t>(kFldTimeUpPending) = 1;
  fld_word<int32_t>(kFldTimeUpFrames) = 0;
  // Cleared first, so the check after the loop shows that the command raised it.
  datSetFlag(5149, 0);
  // The calls carry the timers 0 to 89. Each must ask to be called again, and each adds 1 to the
  // frame count.
  for (int k = 0; k < 90; ++k) {
    ASSERT_EQ(run(0x1e8, {}, k), 0) << k;
    EXPECT_EQ(result(), 0);
  }
  EXPECT_NE(datGetFlag(5149), 0);
  EXPECT_EQ(fld_word<int32_t>(kFldTimeUpFrames), 90);
  // No fade covers the screen here, so the 91st call finishes, starting procedure 1 of the main
  // field script as a task of its own.
  ScriptBuilder b;
  // Procedures are numbered in the order they are added, so "field main" is 0 and "time up over"
  // is 1.
  b.proc("field main").end();
  b.proc("time up over").end();
  const std::vector<uint8_t> image = b.build();
  constexpr GuestAddress kMainAt = 0x1F72000;
  std::memcpy(qz_g2h(kMainAt), image.data(), image.size());
  // The command finds the main field script through these two words, its address and its size.
  qz_guest_write32(kFldMainScript, kMainAt);
  qz_guest_write32(kFldMainScriptSize, static_cast<uint32_t>(image.size()));
  EXPECT_EQ(kwlnTaskGetTaskByName("time up over"), nullptr);
  EXPECT_EQ(run(0x1e8, {}, 90), 1);
  EXPECT_EQ(result(), 2);
  KwlnTask* over = kwlnTaskGetTaskByName("time up over");
  ASSERT_NE(over, nullptr);
  // The index confirms that the task runs procedure 1, and the next check that procedure 0 was not
  // started with it.
  EXPECT_EQ(static_cast<ScrProcessRecord*>(kwlnTaskGetWorkData(over))->procIndex, 1);
  EXPECT_EQ(kwlnTaskGetTaskByName("field main"), nullptr);
  kwlnTaskDestroy(over);
  // The image belongs to this test, so the words are cleared to keep later tests from starting it.
  qz_guest_write32(kFldMainScript, 0);
  qz_guest_write32(kFldMainScriptSize, 0);
}

// The wish is kept in the state, so it is not lost when no task exists to act on it. The sense is
// inverted: parameter 0 sets the hold and any other value tried here releases it.
TEST_F(ScriptCommands, HidingTheMiniMapIsKeptWithoutATask) {
  fld_state()->smapTask = 0;
  run(0x123, {0});
  EXPECT_EQ(fld_state()->smapHold, 1u);
  run(0x123, {5});
  EXPECT_EQ(fld_state()->smapHold, 0u);
}

// Binds the whole command set afresh and compares the function behind each planted address with
// the one expected for the id.
TEST_F(ScriptCommands, EveryCommandIsBoundToItsTableSlot) {
  // The functions have the same signature or not as they please once cast to plain addresses,
  // which is all the comparison needs.
  const struct {
    uint32_t id;
    const void* fn;
  } rows[] = {
      {0x21, (void*)Q_Cmd_CHANGE_FIELD}, {0x1d3, (void*)FUN_001c20b0}, {0x76, (void*)Q_Cmd_CALL_EVENT},
      {0x191, (void*)Q_Cmd_CALL_LINK_EVENT}, {0x78, (void*)Q_Cmd_CHANGE_DUNGEON_FLOOR},
      {0x128, (void*)Q_Cmd_CHANGE_DUNGEON_FLOOR_AT_ENTRY}, {0x7e, (void*)Q_Cmd_ADVANCE_DUNGEON_FLOOR},
      {0xd6, (void*)Q_Cmd_SKIP_TO_DARK_HOUR}, {0x7a, (void*)Q_Cmd_REQ_CLND_SKIP}, {0x0d, (void*)Q_Cmd_FADE_IN},
      {0x0e, (void*)Q_Cmd_FADE_OUT}, {0x7f, (void*)Q_Cmd_FADE_OUT_SYNC}, {0x87, (void*)Q_Cmd_START_RUMBLE},
      {0x88, (void*)Q_Cmd_STOP_RUMBLE}, {0x168, (void*)func_001c5340}, {0x183, (void*)func_001c5400},
      {0x184, (void*)func_001c55b0}, {0x185, (void*)Q_Cmd_PLAY_BGM}, {0x186, (void*)Q_Cmd_STOP_BGM_FADE},
      {0x187, (void*)func_001c5550}, {0x1e2, (void*)Q_Cmd_GET_BGM}, {0x80, (void*)Q_Cmd_GET_MONTH},
      {0x81, (void*)Q_Cmd_GET_DAY}, {0x82, (void*)Q_Cmd_GET_DAY_OF_WEEK}, {0x83, (void*)Q_Cmd_GET_TIME},
      {0x84, (void*)Q_Cmd_DATE_IN_RANGE}, {0x18e, (void*)Q_Cmd_GET_MOON_PHASE}, {0xc0, (void*)Q_Cmd_GET_LEVEL},
      {0xc1, (void*)Q_Cmd_GET_HP}, {0xc2, (void*)Q_Cmd_GET_MAX_HP}, {0xc3, (void*)Q_Cmd_001c30a0},
      {0xc4, (void*)Q_Cmd_GET_MAX_SP}, {0xc5, (void*)Q_Cmd_GET_SOCIAL_STAT}, {0x1e3, (void*)Q_Cmd_GET_SOCIAL_LEVEL},
      {0xc6, (void*)Q_Cmd_001c3370}, {0xc7, (void*)Q_Cmd_001c33c0}, {0xc8, (void*)Q_Cmd_001c3410},
      {0xc9, (void*)Q_Cmd_GET_PHYSICAL_CONDITION}, {0xca, (void*)Q_Cmd_SET_PHYSICAL_CONDITION},
      {0xcb, (void*)Q_Cmd_001c3540}, {0x119, (void*)Q_Cmd_REVIVE_FROM_DOWN}, {0x117, (void*)Q_Cmd_SET_HP},
      {0x118, (void*)Q_Cmd_SET_SP}, {0xcc, (void*)Q_Cmd_GET_EQUIPPED_ID}, {0xcd, (void*)Q_Cmd_SET_EQUIPMENT_INDEX},
      {0x11a, (void*)Q_Cmd_GET_ITEM_COUNT}, {0x11b, (void*)Q_Cmd_SET_ITEM_COUNT}, {0x114, (void*)Q_Cmd_GET_AUX_DATA},
      {0x115, (void*)Q_Cmd_SET_AUX_DATA}, {0x18b, (void*)Q_Cmd_PC_HAS_SKILL},
      {0x1e9, (void*)Q_Cmd_CHK_SCENARIO_ANSWER}, {0x1f2, (void*)func_001c5eb0},
      {0xe2, (void*)Q_Cmd_GET_FIELD_OBJECT_ID}, {0xe3, (void*)Q_Cmd_GET_FIELD_OBJECT_KIND},
      {0xe4, (void*)Q_Cmd_GET_FIELD_OBJECT_TYPE}, {0xe5, (void*)Q_Cmd_GET_FIELD_OBJECT_TYPE_COPY},
      {0xe6, (void*)Q_Cmd_GET_FIELD_OBJECT_COUNT}, {0x169, (void*)Q_Cmd_GET_FIELD_OBJECT_ACTIVE},
      {0x1a0, (void*)Q_Cmd_GET_FIELD_OBJECT_PARAM}, {0x116, (void*)Q_Cmd_GET_FIELD_OBJECT_VARIANT},
      {0xe7, (void*)Q_Cmd_RESET_FIELD_OBJECT}, {0xe8, (void*)Q_Cmd_ADD_FIELD_OBJECT},
      {0xd8, (void*)Q_Cmd_SET_CAMERA_FOCUS}, {0xd9, (void*)Q_Cmd_SET_CAMERA_HEADING},
      {0xd7, (void*)Q_Cmd_GET_FIELD_SCRIPT_PHASE}, {0x8a, (void*)Q_Cmd_GET_DUNGEON_FLOOR},
      {0x174, (void*)Q_Cmd_GET_ENCOUNTER_RESULT}, {0x123, (void*)FUN_001C3DF0},
      {0x11f, (void*)Q_Cmd_SET_PARTY_SPREAD_OUT}, {0x120, (void*)Q_Cmd_SET_PARTY_AVOID_COMBAT},
      {0x173, (void*)Q_Cmd_IS_FOLLOWER_IN_BATTLE}, {0x130, (void*)Q_Cmd_GET_SUPPORT_MEMBER_COUNT},
      {0x131, (void*)Q_Cmd_GET_SUPPORT_MEMBER_ID}, {0x132, (void*)FUN_001C3FE0},
      {0x13c, (void*)Q_Cmd_PLAY_TRAEST_EFFECT_AND_WAIT}, {0x11c, (void*)Q_Cmd_QUEUE_REPORT_MESSAGE},
      {0x13b, (void*)Q_Cmd_REPORT_MESSAGE_DONE}, {0x1e4, (void*)Q_Cmd_001c3dc0},
      {0x153, (void*)Q_Cmd_HAS_SAVED_EQUIPMENT}, {0x154, (void*)func_001c4d90}, {0x155, (void*)func_001c4df0},
      {0x156, (void*)Q_Cmd_MOVE_SAVED_EQUIPMENT_TO_STOCK}, {0x1d0, (void*)Q_Cmd_COUNT_ZUDIVOR_EQUIPMENT},
      {0x1d1, (void*)Q_Cmd_GET_ZUDIVOR_EQUIPMENT_ID}, {0x1d9, (void*)Q_Cmd_COPY_ZUDIVOR_EQUIPMENT_TO_STOCK},
      {0x1d5, (void*)Q_Cmd_BEGIN_STATUS_CHECK}, {0x1d6, (void*)Q_Cmd_END_STATUS_CHECK},
      {0x1e7, (void*)func_001c5d30}, {0x1e8, (void*)func_001c5d80},
      {0x79, (void*)Q_Cmd_SET_RESRC_VISIBLE}, {0x89, (void*)Q_Cmd_RESRC_MDL_ANIM},
      {0xe9, (void*)Q_Cmd_RESRC_MDL_ANIM_SYNC}, {0x1dd, (void*)Q_Cmd_RESRC_MODEL_SCALE},
      {0x1f5, (void*)Q_Cmd_SET_NPC_SHADOW}, {0x1ac, (void*)Q_Cmd_RESRC_MDL_SET_COLLIS_RADIUS},
      {0x138, (void*)Q_Cmd_PLACE_RESRC_AT_MARKER}, {0x137, (void*)Q_Cmd_GET_PC_RESRC_ID},
      {0x139, (void*)Q_Cmd_CREATE_MDL}, {0x165, (void*)Q_Cmd_CREATE_FLD_MDL},
      {0x166, (void*)Q_Cmd_CREATE_FLD_MDL_SYNC}, {0x1ea, (void*)Cmd_CreateModelResource},
      {0x167, (void*)func_001c4990}, {0x13a, (void*)Q_Cmd_CREATE_NPC_SYNC}, {0x178, (void*)Q_Cmd_GET_NPC_COUNT},
      {0x179, (void*)Q_Cmd_GET_NPC_PC_ID}, {0x18d, (void*)Cmd_SetResourceValueByte},
  };
  // Fixes the size of the set, so a row that is dropped or added by mistake fails before any
  // binding is compared.
  ASSERT_EQ(std::size(rows), 106u) << "every command of the field's set";
  // Many of these ids are not in kIds, so their slots are planted here and the binding is applied
  // a second time. Addresses 16 apart keep every id distinct.
  for (const auto& r : rows) qz_guest_write32(fld_cmd_slot(r.id), 0x1E00000 + 16 * r.id);
  qzpc_apply_patches();
  for (const auto& r : rows)
    EXPECT_EQ(reinterpret_cast<const void*>(qz_fn_g2h(0x1E00000 + 16 * r.id)), r.fn) << std::hex << r.id;
}

// Runs a real script image to check what run() leaves out: the interpreter's own stack order, its
// handling of argument counts and the passing of results.
TEST_F(ScriptCommands, AFieldScriptReachesTheCommandsThroughTheInterpreter) {
  // GET_ITEM_COUNT (two arguments) and SET_ITEM_COUNT (three), with the executable's argument
  // counts in their entries: the interpreter drops each command's parameters after it.
  qz_guest_write32(fld_cmd_slot(0x11a) + 4, 2);
  // The word after a command's address holds its argument count. With a wrong count the stack
  // would be out of step for the commands that follow.
  qz_guest_write32(fld_cmd_slot(0x11b) + 4, 3);
  // Allows ids 0 to 501, which includes the two used here, 282 and 283.
  qz_guest_write32(kScrCommandCount, 502);
  datSetItemCount(-1, 4005, 7);
  ScriptBuilder b;
  b.proc("main");
  // Parameters are pushed last first: the count 150, then item 4006, then owner -1, which ends on
  // top as parameter 0.
  b.push_int(150).push_int(4006).push_int(-1).comm(0x11b);  // parameter 0 on top
  // PushREG puts the command's result on the stack, and the pop stores it in global 0, where the
  // test can read it after the run.
  b.push_int(4005).push_int(-1).comm(0x11a).op(bf::PushREG).pop_global_int(0);
  b.push_int(4006).push_int(-1).comm(0x11a).op(bf::PushREG).pop_global_int(1).end();
  const std::vector<uint8_t> image = b.build();
  constexpr GuestAddress kImageAt = 0x1F72000;
  std::memcpy(qz_g2h(kImageAt), image.data(), image.size());
  // Clears the globals, so the 7 and the 99 checked below must have been written by this script.
  std::memset(qz_g2h(kScrGlobalArea), 0, 2 * kScrGlobalCount * 4);
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImageAt), static_cast<uint32_t>(image.size()), 0);
  ASSERT_NE(r, nullptr);
  // Sets the float mode for the interpreter run and holds it until the end of the test.
  QzpcEeFloatModeScope mode;
  EXPECT_EQ(scrForceTraceCode(r), 2);
  // Item 4005 had 7 in stock and the script did not change it, so the value has only passed
  // through the get command.
  EXPECT_EQ(qz_guest_ptr<int32_t>(kScrGlobalArea)[0], 7);
  EXPECT_EQ(qz_guest_ptr<int32_t>(kScrGlobalArea)[1], 99) << "150 was capped";
  EXPECT_EQ(datGetItemCount(-1, 4006), 99);
  scrReleaseScript(r);
}

}  // namespace
