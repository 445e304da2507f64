// The cut-in packets run through the packet scheduler over a recording stand-in of the cut-in
// module: each create packet makes its task under the battle task and waits for it to be ready,
// the play, run and end packets start, release or end the cut-in and finish at their fixed points,
// and the cut-in character of a unit.
#include "Battle/btl_cutin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"

namespace {

// Drives packets through scheduler list 1 and asserts how many updates each one takes. The fixture
// points the battle work at zeroed guest memory and installs a call table whose functions log to
// one shared Module and answer from its fields, so a test steers a waiting packet by changing a
// field between two runs. The cut-in tests register a create packet first, since that puts the
// task address into the work for the play and end packets to use. The last test needs no packets
// and calls the character lookup directly.
constexpr GuestAddress kWork = 0x1E00000, kBattleTask = 0x1E10000, kCutinTask = 0x1E10100,
                       kAllOutTask = 0x1E10200, kUnit = 0x1E20000, kAction = 0x1E21000, kTable = 0x1E22000;

// ---- The cut-in module's stand-in ----
struct Module {
  std::vector<std::string> calls;
  // These are the answers the packets poll. With ready at 0 a create packet keeps waiting, so a
  // test has to raise it before it expects a create to finish.
  int32_t ready = 0, past49 = 0, held = 0, frame = 0, state = kKwlnTaskRunning;
  std::vector<uint32_t> record;  // what a create was handed behind its record address
};
Module& m() {
  static Module s;
  return s;
}
// Maps a host pointer back to its guest address so the log can name the task. Null and any address
// other than the three planted ones both give "none".
std::string task_name(const KwlnTask* t) {
  const GuestAddress a = t ? qz_h2g(t) : 0;
  return a == kBattleTask ? "battle" : a == kCutinTask ? "cutin" : a == kAllOutTask ? "allout" : "none";
}
void note(const std::string& s) { m().calls.push_back(s); }
KwlnTask* task(GuestAddress a) { return qz_guest_ptr<KwlnTask>(a); }

KwlnTask* sbn0_create(KwlnTask* parent, int32_t character, int32_t unit) {
  note("sbn0 create " + task_name(parent) + " " + std::to_string(character) + " " + std::to_string(unit));
  return task(kCutinTask);
}
// One flag answers for all five kinds of create. The check inside makes a packet that polls with a
// null or unknown task fail the test.
int32_t ready(KwlnTask* t) {
  EXPECT_NE(task_name(t), "none");
  return m().ready;
}
void sbn0_start(KwlnTask* t) { note("sbn0 start " + task_name(t)); }
// Index 0 gives the 51 frames the play packet is measured against, and any other index the 20
// frames of the ending.
int32_t sbn0_length(KwlnTask*, int32_t index) { return index == 0 ? 51 : 20; }
void sbn0_end(KwlnTask* t) { note("sbn0 end " + task_name(t)); }
KwlnTask* sbn1_create(KwlnTask* parent, int32_t character) {
  note("sbn1 create " + task_name(parent) + " " + std::to_string(character));
  return task(kCutinTask);
}
void sbn1_start(KwlnTask* t) { note("sbn1 start " + task_name(t)); }
int32_t length63() { return 63; }
int32_t past49(KwlnTask*) { return m().past49; }
void sbn1_end(KwlnTask* t) { note("sbn1 end " + task_name(t)); }
int32_t frame(KwlnTask*) { return m().frame; }
KwlnTask* sbn2_create(KwlnTask* parent, GuestAddress members) {
  note("sbn2 create " + task_name(parent));
  // Copies four words during the call, so the later check does not depend on what happens to the
  // record's memory afterwards.
  m().record.assign(qz_guest_ptr<uint32_t>(members), qz_guest_ptr<uint32_t>(members) + 4);
  return task(kAllOutTask);
}
void sbn2_start(KwlnTask* t) { note("sbn2 start " + task_name(t)); }
int32_t length40() { return 40; }
KwlnTask* mix_create(KwlnTask* parent, int32_t spell, GuestAddress semblans) {
  note("mix create " + task_name(parent) + " " + std::to_string(spell));
  // The fusion record is two words long, against four for the all-out attack.
  m().record.assign(qz_guest_ptr<uint32_t>(semblans), qz_guest_ptr<uint32_t>(semblans) + 2);
  return task(kCutinTask);
}
void mix_start(KwlnTask* t) { note("mix start " + task_name(t)); }
KwlnTask* esc_create(KwlnTask* parent, int32_t character) {
  note("esc create " + task_name(parent) + " " + std::to_string(character));
  return task(kCutinTask);
}
void esc_start(KwlnTask* t) { note("esc start " + task_name(t)); }
int32_t held(KwlnTask*) { return m().held; }
void esc_release(KwlnTask* t) { note("esc release " + task_name(t)); }
int task_state(const KwlnTask*) { return m().state; }
bool destroy_hierarchy(KwlnTask* t) {
  note("destroy " + task_name(t));
  return true;
}
// The initialiser is positional, so the order must follow the fields of BtlCutinCalls exactly.
// Many entries share a signature, and swapping two of those would still compile. ready, frame and
// length63 each fill several slots.
const BtlCutinCalls kStandIns = {sbn0_create, ready,      sbn0_start, sbn0_length, sbn0_end,   sbn1_create,
                                 ready,       sbn1_start, length63,   past49,      sbn1_end,   frame,
                                 sbn2_create, ready,      sbn2_start, length40,    mix_create, ready,
                                 mix_start,   frame,      esc_create, ready,       esc_start,  held,
                                 esc_release, frame,      length63,   task_state,  destroy_hierarchy};

class BtlCutinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Guest memory must exist before any address is turned into a host pointer, so this comes
    // first and its failure ends the set-up.
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    w = qz_guest_ptr<BtlWork>(kWork);
    w->battleTask = kBattleTask;
    btlCutinUseCalls(&kStandIns);
    // The Module is a function-local static that outlives a test, so its log and answers are reset
    // here. Every test therefore starts with ready at 0.
    m() = Module{};
  }
  void TearDown() override {
    // The table and the work pointer are global state, so both are put back for whatever test runs
    // next.
    btlCutinUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  // Registers the packet (its init runs) and checks the header every creator sets.
  static BtlPacket* start(BtlPacket* p, uint32_t kind) {
    // EXPECT is used because the function returns a value, and gtest's ASSERT macros need a void
    // function.
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(p->kindId, kind);
    EXPECT_EQ(p->flags & (kBtlPacketCancellable | kBtlPacketFlag10), 0);
    btlPacketRegister(p, 1);
    return p;
  }
  // Scheduler updates of list 1 until its packets are gone: the number it took, -1 past the limit.
  static int run(int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      btlPacketUpdateList(1);
      if (btlPacketCount() == 0) return n;
    }
    return -1;
  }
  BtlWork* w = nullptr;
};

TEST_F(BtlCutinTest, TheSemblanCutInIsMadeWhenReadyPlaysTo27FramesBeforeItsEndAndIsForgottenAfterIt) {
  start(btlVoiceCreateSbnEfect0Packet(4, 7), kBtlPacketSbnEfect0);
  EXPECT_EQ(w->cutinTask, kCutinTask);
  EXPECT_EQ(m().calls, (std::vector<std::string>{"sbn0 create battle 4 7"}));
  // Ten updates leave the create unfinished, yet the log at the end holds a single create: waiting
  // only polls and does not make the task again.
  EXPECT_EQ(run(10), -1);  // not ready: the packet waits
  m().ready = 1;
  EXPECT_EQ(run(), 1);

  // The counter is 0 on the first update, so the 25th sees 24, the first value that lies within 27
  // frames of the 51-frame length.
  start(btlVoiceCreateSbnEfect0PlayPacket(), kBtlPacketSbnEfect0Play);
  EXPECT_EQ(run(), 25);  // counter 24 + 27 = 51
  start(btlVoiceCreateSbnEfect0EndPacket(), kBtlPacketSbnEfect0End);
  EXPECT_EQ(run(), 21);  // the ending's 20 frames, from counter 1
  EXPECT_EQ(w->cutinTask, 0u);
  EXPECT_EQ(m().calls,
            (std::vector<std::string>{"sbn0 create battle 4 7", "sbn0 start cutin", "sbn0 end cutin"}));
}

TEST_F(BtlCutinTest, ThePromptPlaysPastFrame49AndEndsCountingFromItsCurrentFrameTo63) {
  m().ready = 1;
  start(btlVoiceCreateSbnEfect1Packet(3), kBtlPacketSbnEfect1);
  EXPECT_EQ(run(), 1);
  start(btlVoiceCreateSbnEfect1PlayPacket(), kBtlPacketSbnEfect1Play);
  // The play has no length of its own here: it goes on for as long as past49 answers 0. The start
  // is still logged once over all 31 updates.
  EXPECT_EQ(run(30), -1);
  m().past49 = 1;
  EXPECT_EQ(run(), 1);
  // Set before the end packet starts, because the ending counts on from this frame. The expected
  // number of updates is 63 - 40 + 1 = 24.
  m().frame = 40;
  start(btlVoiceCreateSbnEfect1EndPacket(), kBtlPacketSbnEfect1End);
  EXPECT_EQ(run(), 24);  // counter 41 on the first update, 63 on the last
  EXPECT_EQ(w->cutinTask, 0u);
  EXPECT_EQ(m().calls, (std::vector<std::string>{"sbn1 create battle 3", "sbn1 start cutin", "sbn1 end cutin"}));
}

TEST_F(BtlCutinTest, TheAllOutAttackTakesItsMembersRecordRunsTo12FramesBeforeItsEndOrIsEndedWhenDeclined) {
  m().ready = 1;
  start(btlVoiceCreateSbnEfect2Packet(2, 0, 5), kBtlPacketSbnEfect2);
  EXPECT_EQ(w->allOutTask, kAllOutTask);
  // The three arguments arrive in order, including the 0 in the middle, and the fourth word is 0.
  EXPECT_EQ(m().record, (std::vector<uint32_t>{2, 0, 5, 0}));
  EXPECT_EQ(run(), 1);
  start(btlVoiceCreateSbnEfect2EndPacket(), kBtlPacketSbnEfect2End);
  EXPECT_EQ(run(), 29);  // counter 28 + 12 = 40
  EXPECT_EQ(w->allOutTask, 0u);

  // The end packet above cleared the field, so the task is planted by hand to give the decline
  // something to destroy.
  w->allOutTask = kAllOutTask;
  start(func_002e3d10(), kBtlPacketAllOutDecline);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(w->allOutTask, 0u);
  EXPECT_EQ(m().calls.back(), "destroy allout");
}

TEST_F(BtlCutinTest, TheFusionCutInTakesTheSpellsSemblansAndRunsUntilItsTaskRunsAtFrame30) {
  qz_guest_write32(kBtlFusionSpellTableWord, kTable);
  // Each row is a spell id followed by two semblan ids. Looking up 273, the second row, shows that
  // the id is matched and the first row is not simply taken.
  const uint16_t rows[2][3] = {{272, 11, 12}, {273, 21, 22}};
  std::memcpy(qz_g2h(kTable), rows, sizeof rows);
  m().ready = 1;
  start(func_002e3de0(9, 273), kBtlPacketMixraid);
  EXPECT_EQ(m().record, (std::vector<uint32_t>{21, 22}));
  EXPECT_EQ(run(), 1);
  start(func_002e3de0(9, 400), kBtlPacketMixraid);  // no such row
  EXPECT_EQ(m().record, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(run(), 1);

  // Finishing takes both a running task and frame 30. The same packet goes through both failing
  // combinations, 50 updates each, and ends on update 101, with a single start in the log.
  start(func_002e3f20(), kBtlPacketMixraidRun);
  m().frame = 30;
  m().state = kKwlnTaskStarting;
  EXPECT_EQ(run(50), -1);  // at frame 30 but not running
  m().state = kKwlnTaskRunning;
  m().frame = 29;
  EXPECT_EQ(run(50), -1);
  m().frame = 30;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(w->cutinTask, 0u);
  EXPECT_EQ(m().calls, (std::vector<std::string>{"mix create battle 273", "mix create battle 400", "mix start cutin"}));
}

TEST_F(BtlCutinTest, TheEscapeCutInPlaysUntilItHoldsAndEndsFromItsReleaseFrameTo63) {
  m().ready = 1;
  start(func_002e3fe0(6), kBtlPacketEscEfect);
  EXPECT_EQ(run(), 1);
  start(func_002e40d0(), kBtlPacketEscEfectPlay);
  EXPECT_EQ(run(20), -1);
  m().held = 1;
  EXPECT_EQ(run(), 1);
  // The release frame replaces the start of the count: 63 - 50 + 1 = 14 updates, ten fewer than
  // for the prompt, which was ten frames earlier.
  m().frame = 50;
  start(func_002e41d0(), kBtlPacketEscEfectEnd);
  EXPECT_EQ(run(), 14);  // counter 51 on the first update, 63 on the last
  EXPECT_EQ(w->cutinTask, 0u);
  EXPECT_EQ(m().calls, (std::vector<std::string>{"esc create battle 6", "esc start cutin", "esc release cutin"}));
}

TEST_F(BtlCutinTest, AUnitsCutInCharacterIsItsOwnIdOrAnEnemysTableValue) {
  struct Case {
    uint8_t side;
    int32_t id;
    uint32_t character;
  };
  // Sides 0 and 2 return the id unchanged, while side 1 is translated, for example 239 to 2 and
  // 272 to 15. Enemy ids 241 and 100 give 0xFFFF, the same answer as an action without a unit, so
  // an enemy's own id is not the fallback.
  const Case cases[] = {{0, 1, 1},        {2, 5, 5},        {1, 239, 2},      {1, 241, 0xFFFF},
                        {1, 294, 103},    {1, 233, 233},    {1, 100, 0xFFFF}, {1, 272, 15}};
  std::memset(qz_g2h(kUnit), 0, sizeof(BtlUnit));
  std::memset(qz_g2h(kAction), 0, sizeof(BtlAction));
  EXPECT_EQ(func_002e33f0(kAction), 0xFFFFu);  // no unit
  qz_guest_ptr<BtlAction>(kAction)->unit = kUnit;
  for (const Case& c : cases) {
    qz_guest_ptr<BtlUnit>(kUnit)->side = c.side;
    qz_guest_ptr<BtlUnit>(kUnit)->id = c.id;
    // The side is cast to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(func_002e33f0(kAction), c.character) << int(c.side) << " " << c.id;
  }
}

}  // namespace
