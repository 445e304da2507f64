// Battle flow-script commands as the interpreter reaches them (through their entries of the
// script command table, with the arguments on a script record): the boss hooks with the acting
// and the hero's action, the encounter-row bit, the camera resets and moves in their packet
// order with the duration's bit patterns, the stored poses, the delayed message pair, the rush
// commands over locked, forbidden and running rush states, the playing unit's side and id, the AI
// record path, the random roll and the battle script variables, and one script run that pops the
// arguments. The work record, actions, units and AI table are planted; the boss hooks, the
// formation and message packets, the panels and the rolls are recording stand-ins.
#include "Battle/btl_flow_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../Kernel/task_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_ai.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_target.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/game_heap.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "battle_data_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "script_builder.h"

namespace {

// The planted regions lie at least 0x1000 bytes apart. Actions are laid out every 1200 bytes,
// units every 2616 and data units every 80, so the three that action() plants end well before the
// next region: three units take 7848 bytes of 0x10000.
constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr GuestAddress kAiTable = 0x1B70000, kGenus = 0x1B80000, kRecord = 0x1B81000, kImage = 0x1B82000;
constexpr GuestAddress kPlanted = 0x1E00000;  // where the table's entries point before binding

// The ids under test. SetUp plants an entry for each and the binding test asserts that its own
// table has the same number, so a command added to one list has to be added to the other.
constexpr uint32_t kIds[] = {0x17f, 0x180, 0x1c5, 0x182, 0x1c4, 0x19d, 0x1b0, 0x1b1, 0x1b2, 0x1b3, 0x1b4, 0x1b5,
                             0x1b6, 0x1c1, 0x1b7, 0x1b8, 0x1b9, 0x1ba, 0x1bd, 0x75,  0x133, 0x192, 0x193, 0x1ad};
// An entry is eight bytes: the function's address first, the argument count at +4. Id 0x193 lies
// 0xC98 bytes into the table.
constexpr GuestAddress slot(uint32_t id) { return kScrCommandTable + 8 * id; }

std::vector<std::string> seen;
int32_t turnsSince = 0, buffUp = 0, allowsRush = 1;

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}
// A stand-in packet of `kind` whose payload keeps the creator's two arguments.
BtlPacket* packet(uint32_t kind, int32_t a, int32_t b) {
  BtlPacket* p = btlPacketCreate(kind, 8);
  qz_guest_ptr<int32_t>(p->payload)[0] = a;
  qz_guest_ptr<int32_t>(p->payload)[1] = b;
  return p;
}

BtlFlowScriptCalls recording_calls() {
  BtlFlowScriptCalls c = btlFlowScriptDefaultCalls();
  c.boss_store_turn = [](GuestAddress a) { seen.push_back("store " + hex(a)); };
  c.boss_scene = [](GuestAddress a) { seen.push_back("scene " + hex(a)); };
  c.boss_turns_since = [](GuestAddress a) {
    seen.push_back("since " + hex(a));
    return turnsSince;
  };
  // Leaves no entry in the log, so asking for the buff does not disturb an expected call sequence.
  c.boss_buff_up = [] { return buffUp; };
  c.boss_hero_hook = [](GuestAddress a) { seen.push_back("hero " + hex(a)); };
  c.flush_resets = [](GuestAddress a) { seen.push_back("flush " + hex(a)); };
  c.formation_reset = [](int16_t s, int16_t u) {
    seen.push_back("reset " + std::to_string(s) + " " + std::to_string(u));
    return packet(0xB03, s, u);
  };
  c.message_clear = [] {
    seen.push_back("clear");
    return packet(0x802, 0, 0);
  };
  c.message = [](int32_t k, int32_t v) {
    seen.push_back("message " + std::to_string(k) + " " + std::to_string(v));
    return packet(0x801, k, v);
  };
  c.panel_show = [] { seen.push_back("panel show"); };
  c.panel_hide = [] { seen.push_back("panel hide"); };
  c.rush_unhide = [] { seen.push_back("rush unhide"); };
  c.rush_hide = [] { seen.push_back("rush hide"); };
  // Answers the top of the range 0 to n - 1, so a roll over 6 gives 5 and cannot be mistaken for a
  // zero result. The log shows whether a roll was made at all.
  c.rand = [](int32_t n) {
    seen.push_back("rand " + std::to_string(n));
    return n - 1;
  };
  return c;
}
BtlTargetCalls rush_calls() {
  BtlTargetCalls c = btlTargetDefaultCalls();
  c.start_cue = [](int32_t a, int32_t b, int32_t s, int32_t q) {
    seen.push_back("cue " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                   std::to_string(q));
  };
  // Logged under another name than the flow script's own "rush hide", since both tables write to
  // the same log.
  c.hide_rush = [] { seen.push_back("spinner hide"); };
  c.encounter_allows_rush = [] { return allowsRush; };
  return c;
}
BtlAiCalls ai_calls() {
  BtlAiCalls c = btlAiDefaultCalls();
  // A fixed roll makes the AI's choice the same on each run.
  c.rand = [](int32_t) { return 0; };
  return c;
}

// A script argument: an integer or a float.
struct Arg {
  uint8_t type;
  int32_t value;
};
Arg I(int32_t v) { return {kScrTypeInt, v}; }
// Keeps the float's bit pattern, not its rounded value: 1.5 becomes 0x3FC00000. The type tag tells
// the interpreter's readers how to take the word.
Arg F(float f) { return {kScrTypeFloat, static_cast<int32_t>(qzpc_ee_bits(f))}; }

// Fixture in which the hero and one enemy are in battle and a script record stands as the current
// script, owned by the enemy's action. A test plants its state, calls run(), then looks at
// result(), the packet lists, the work record and the log.
class FlowScript : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    // Each entry gets its own address, 0x17f for example 0x1E017F0, and has to be in place before
    // the patches are applied, because that step binds the commands the table entries lead to.
    for (uint32_t id : kIds) qz_guest_write32(slot(id), kPlanted + 16 * id);
    qzpc_apply_patches();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    std::memset(qz_g2h(kGenus), 0, sizeof(DatUnitGenus));
    work()->request.enemies = kGenus;
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kRecord);
    // Eight records cover the ids the AI test needs; the acting enemy has id 4.
    std::memset(qz_g2h(kAiTable), 0, 8 * sizeof(BtlAiRecord));
    qz_guest_write32(kBtlAiTableWord, kAiTable);
    std::memset(qz_g2h(kBtlScriptPoseStartB), 0, 0x40);
    seen.clear();
    turnsSince = buffUp = 0;
    allowsRush = 1;
    // Static, because the address of the table is handed over and used after SetUp has returned.
    // The same holds for the two tables below.
    static const BtlFlowScriptCalls calls = recording_calls();
    btlFlowScriptUseCalls(&calls);
    static const BtlTargetCalls target = rush_calls();
    btlTargetUseCalls(&target);
    static const BtlAiCalls ai = ai_calls();
    btlAiUseCalls(&ai);
    // The work record must be cleared and its pointer set before this, since action() links each
    // new action into the work record's list.
    hero_ = action(0, kBtlSideParty, 1);
    me_ = action(1, kBtlSideEnemy, 4);
    work()->heroAction = hero_;
    // The acting action reaches the commands through the script record's user data, while the
    // hero's is found through the work record.
    record()->userData = me_;
  }
  void TearDown() override {
    btlFlowScriptUseCalls(nullptr);
    btlTargetUseCalls(nullptr);
    btlAiUseCalls(nullptr);
    qz_guest_write32(kScrCurrentScript, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }
  static BtlWork* work() { return qz_guest_ptr<BtlWork>(kWork); }
  static ScrProcessRecord* record() { return qz_guest_ptr<ScrProcessRecord>(kRecord); }
  // Plants action number i with its unit and data unit, all three zeroed first. The character id
  // is written to both the unit and its data unit so the two agree.
  static GuestAddress action(int i, uint8_t side, uint16_t id) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    r->uid = 700 + i;
    BtlUnit* un = btl_unit_at(u);
    un->side = side;
    un->charId = id;
    un->datUnit = d;
    un->options = kBtlUnitOptOnField;
    qz_guest_ptr<DatUnit>(d)->charId = static_cast<int16_t>(id);
    // Links at the head, so the newest action comes first: after SetUp the list runs from the
    // enemy to the hero.
    r->next = work()->actionList;
    work()->actionList = a;
    return a;
  }
  // Runs command `id` through its table entry with the arguments (argument 0 first); the result
  // word holds -12345 before the call.
  static int32_t run(uint32_t id, std::vector<Arg> args = {}) {
    // The arguments fill the stack backwards so that argument 0 is on top. For {23, 45} the depth
    // is 2, values[1] is 23 and values[0] is 45. Slot 27 is the result word, so a call may pass at
    // most 27 arguments before they run into it.
    ScrProcessRecord* r = record();
    r->depth = static_cast<int32_t>(args.size());
    for (size_t n = 0; n < args.size(); ++n) {
      r->types[args.size() - 1 - n] = args[n].type;
      r->values[args.size() - 1 - n] = args[n].value;
    }
    // The marker lets a test tell a result of 0 that was written from one that was never stored.
    r->types[27] = kScrTypeInt;
    r->values[27] = -12345;
    // The address is read from the table on each call, so a command that was not bound fails here
    // instead of being reached directly by name.
    const GuestAddress fn = qz_guest_read32(slot(id));
    return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  }
  static int32_t result() { return record()->values[27]; }
  // The packets of a list, oldest first.
  static std::vector<BtlPacket*> list(int l) {
    // Walks the links from the head. Tests empty a list by assigning {} to it, so that the indexes
    // they check count from the command just run.
    std::vector<BtlPacket*> out;
    for (GuestAddress p = work()->packetLists[l].head; p; p = qz_guest_ptr<BtlPacket>(p)->next)
      out.push_back(qz_guest_ptr<BtlPacket>(p));
    return out;
  }
  template <class T>
  static T& payload(BtlPacket* p) {
    // The payload is read as T without a check, so compare the packet's kind before trusting the
    // fields.
    return *qz_guest_ptr<T>(p->payload);
  }
  // Comparing bits makes the check exact, with no tolerance to hide a different rounding.
  static std::vector<uint32_t> bits(const float* v) {
    return {qzpc_ee_bits(v[0]), qzpc_ee_bits(v[1]), qzpc_ee_bits(v[2])};
  }
  GuestAddress hero_ = 0, me_ = 0;
};

TEST_F(FlowScript, EveryCommandIsBoundToItsTableEntryAndFinishesInOneCall) {
  using Fn = int32_t (*)();
  const std::vector<std::pair<uint32_t, Fn>> bound = {
      {0x17f, func_002d0b90}, {0x180, func_002d0bd0}, {0x1c5, func_002d0c10}, {0x182, func_002d0c50},
      {0x1c4, func_002d0c80}, {0x19d, func_002d0cb0}, {0x1b0, func_002d0d00}, {0x1b1, func_002d0d70},
      {0x1b2, func_002d0de0}, {0x1b3, func_002d0ef0}, {0x1b4, func_002d0f90}, {0x1b5, func_002d1030},
      {0x1b6, btlTargetScriptEnqueue}, {0x1c1, btlTargetScriptEnqueueS32}, {0x1b7, func_002d11d0},
      {0x1b8, func_002d1210}, {0x1b9, func_002d1260}, {0x1ba, func_002d12a0}, {0x1bd, func_002d12e0},
      {0x75, btlTargetAIPickAction}, {0x133, btlScrCmd_AI_RND}, {0x192, func_002d14d0}, {0x193, func_002d1510},
      {0x1ad, btlScrCmd_NO_OP}};
  // Guards against a command that is planted but left out of the bindings listed above.
  ASSERT_EQ(bound.size(), std::size(kIds));
  for (const auto& [id, fn] : bound)
    EXPECT_EQ(qz_fn_call_target<int32_t()>(qz_guest_read32(slot(id)), qz_fn_sig_parse("i")), fn) << hex(id);
  for (uint32_t id : kIds) {
    // The six-float commands and the AI record path have their own tests below.
    if (id == 0x1b2 || id == 0x1b3 || id == 0x1b4 || id == 0x75) continue;
    // Two integer arguments are supplied to each command, enough for those that take two; the ones
    // that take fewer leave the rest unread. A return of 1 means the command is finished and need
    // not be called again.
    EXPECT_EQ(run(id, {I(1), I(1)}), 1) << hex(id);
  }
}

TEST_F(FlowScript, BossHooksTakeTheActingActionOrTheHerosAndAnswerAsZeroOrOne) {
  EXPECT_EQ(run(0x17f), 1);
  EXPECT_EQ(btl_action_at(me_)->command.kind, 8);
  // Cleared so that the 8 expected next can come from command 0x180 alone.
  btl_action_at(me_)->command.kind = 0;
  run(0x180);
  EXPECT_EQ(btl_action_at(me_)->command.kind, 8);
  EXPECT_EQ(btl_action_at(hero_)->command.kind, 0);
  turnsSince = 3;
  run(0x1c5);
  EXPECT_EQ(result(), 3);
  run(0x1c4);
  // The four hooks in call order, three with the acting action and the last with the hero's.
  EXPECT_EQ(seen, (std::vector<std::string>{"store " + hex(me_), "scene " + hex(me_), "since " + hex(me_),
                                            "hero " + hex(hero_)}));
  // Any nonzero answer counts as yes, a negative one included: 7 and -1 both give 1.
  for (const auto& [up, answer] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {7, 1}, {-1, 1}}) {
    buffUp = up;
    run(0x182);
    EXPECT_EQ(result(), answer) << up;
  }
  // A procedure without an acting action writes no command and calls no hook.
  seen.clear();
  // With no user data the procedure has no action, so both commands must return without following
  // a null address.
  record()->userData = 0;
  run(0x17f);
  run(0x180);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FlowScript, EncounterRowFlagBitFiveAnswersAlone) {
  qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 9;
  // 0xFFFFFFDF is every bit except 0x20 and 0x1F is all bits below it, so a test of the whole word
  // or of a neighbouring bit would give a wrong 1.
  for (const auto& [flags, answer] : std::vector<std::pair<uint32_t, int32_t>>{{0x20, 1}, {0xFFFFFFDF, 0}, {0x1F, 0}}) {
    encounter(9).flags = flags;
    run(0x19d);
    EXPECT_EQ(result(), answer) << hex(flags);
  }
}

TEST_F(FlowScript, CameraResetsFlushTheHeroResetTheFormationAndSetTheCameraState) {
  // The two commands share one sequence and differ in the camera state they ask for, 28 or 37.
  for (const auto& [id, state] : std::vector<std::pair<uint32_t, uint16_t>>{{0x1b0, 28}, {0x1b1, 37}}) {
    SCOPED_TRACE(hex(id));
    seen.clear();
    work()->packetLists[0] = {};
    run(id);
    // The flush has to come before the formation reset, and the reset's packet stands ahead of the
    // camera's in list 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"flush " + hex(hero_), "reset 3 4095"}));
    const auto l0 = list(0);
    ASSERT_EQ(l0.size(), 2u);
    EXPECT_EQ(l0[0]->kindId, 0xB03u);
    EXPECT_EQ(l0[1]->kindId, kBtlPacketKindCameraSetState);
    EXPECT_EQ(payload<BtlCameraSetStatePayload>(l0[1]).param, hero_);
    EXPECT_EQ(payload<BtlCameraSetStatePayload>(l0[1]).state, state);
    EXPECT_TRUE(list(1).empty());
  }
  // Without the hero's action there is nothing to act through.
  seen.clear();
  work()->packetLists[0] = {};
  work()->heroAction = 0;
  run(0x1b0);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(list(0).empty());
}

TEST_F(FlowScript, CameraMovesGoFromAPoseOrBetweenTheStoredPosesOverTheirDuration) {
  // The first three floats are the eye and the last three the point looked at. Start and end are
  // the same pose, so the camera is placed and held for a length of 1.0.
  run(0x1b2, {F(1.5f), F(-2.0f), F(3.25f), F(10.0f), F(0.5f), F(-7.0f)});
  EXPECT_EQ(seen, (std::vector<std::string>{"flush " + hex(hero_), "reset 3 4095"}));
  auto l0 = list(0);
  ASSERT_EQ(l0.size(), 2u);
  EXPECT_EQ(l0[0]->kindId, 0xB03u);
  ASSERT_EQ(l0[1]->kindId, kBtlPacketKindCameraMoveTo);
  const auto& m = payload<BtlCameraMoveToPayload>(l0[1]);
  EXPECT_EQ(m.param, hero_);
  EXPECT_EQ(m.fromCurrent, 0u);
  const std::vector<uint32_t> a = {0x3FC00000, 0xC0000000, 0x40500000}, b = {0x41200000, 0x3F000000, 0xC0E00000};
  EXPECT_EQ(bits(m.startEye), a);
  EXPECT_EQ(bits(m.startAt), b);
  EXPECT_EQ(bits(m.endEye), a);
  EXPECT_EQ(bits(m.endAt), b);
  EXPECT_EQ(qzpc_ee_bits(m.length), 0x3F800000u);

  // The pose commands only store; the move plays between them over frames / 30 seconds.
  seen.clear();
  work()->packetLists[0] = {};
  // Start and end poses are not adjacent in memory: the start eye is at 0x957170 and its target at
  // 0x957150, the end eye at 0x957160 and its target at 0x957140.
  run(0x1b3, {F(1.0f), F(2.0f), F(3.0f), F(4.0f), F(5.0f), F(6.0f)});
  run(0x1b4, {F(-1.0f), F(-2.0f), F(-3.0f), F(-4.0f), F(-5.0f), F(-6.0f)});
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(list(0).empty());
  EXPECT_EQ(bits(qz_guest_ptr<float>(0x957170)), (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
  EXPECT_EQ(bits(qz_guest_ptr<float>(0x957150)), (std::vector<uint32_t>{0x40800000, 0x40A00000, 0x40C00000}));
  EXPECT_EQ(bits(qz_guest_ptr<float>(0x957160)), (std::vector<uint32_t>{0xBF800000, 0xC0000000, 0xC0400000}));
  EXPECT_EQ(bits(qz_guest_ptr<float>(0x957140)), (std::vector<uint32_t>{0xC0800000, 0xC0A00000, 0xC0C00000}));
  // Durations: 60 frames 2.0, 45 1.5, 0 none, 1 and 7 rounded to nearest (1/30, 7/30).
  const std::vector<std::pair<int32_t, uint32_t>> durations = {
      {60, 0x40000000}, {45, 0x3FC00000}, {0, 0x00000000}, {1, 0x3D088889}, {7, 0x3E6EEEEF}};
  // The stored poses survive each move, so one pair serves all five durations. Truncating would
  // give 0x3D088888 for 1/30, which is what the last digit rules out. Zero frames still queues
  // both packets.
  for (const auto& [frames, length] : durations) {
    work()->packetLists[0] = {};
    run(0x1b5, {I(frames)});
    l0 = list(0);
    ASSERT_EQ(l0.size(), 2u) << frames;
    EXPECT_EQ(l0[0]->kindId, 0xB03u);
    const auto& mv = payload<BtlCameraMoveToPayload>(l0[1]);
    EXPECT_EQ(qzpc_ee_bits(mv.length), length) << frames;
    EXPECT_EQ(mv.param, hero_);
    EXPECT_EQ(bits(mv.startEye), (std::vector<uint32_t>{0x3F800000, 0x40000000, 0x40400000}));
    EXPECT_EQ(bits(mv.startAt), (std::vector<uint32_t>{0x40800000, 0x40A00000, 0x40C00000}));
    EXPECT_EQ(bits(mv.endEye), (std::vector<uint32_t>{0xBF800000, 0xC0000000, 0xC0400000}));
    EXPECT_EQ(bits(mv.endAt), (std::vector<uint32_t>{0xC0800000, 0xC0A00000, 0xC0C00000}));
  }
}

TEST_F(FlowScript, MessagesCloseThePreviousOneThenPostTheNewAfterTheSameDelay) {
  // The first argument is the message and the second the delay. Both packets carry 45, since a
  // clear without the delay would close the old message too early. They go to list 1, apart from
  // the camera's list 0.
  run(0x1b6, {I(23), I(45)});
  EXPECT_EQ(seen, (std::vector<std::string>{"clear", "message 32 23"}));
  auto l1 = list(1);
  ASSERT_EQ(l1.size(), 2u);
  EXPECT_EQ(l1[0]->kindId, 0x802u);
  EXPECT_EQ(l1[0]->startDelay, 45);
  EXPECT_EQ(l1[1]->kindId, 0x801u);
  EXPECT_EQ(l1[1]->startDelay, 45);
  EXPECT_TRUE(list(0).empty());
  seen.clear();
  work()->packetLists[1] = {};
  // This command takes a delay alone and closes the message without posting another.
  run(0x1c1, {I(30)});
  EXPECT_EQ(seen, (std::vector<std::string>{"clear"}));
  l1 = list(1);
  ASSERT_EQ(l1.size(), 1u);
  EXPECT_EQ(l1[0]->startDelay, 30);
}

// Outside a battle (no battle work) a message command queues nothing and finishes; its packets
// go back (they were once registered through the missing packet lists).
TEST_F(FlowScript, OutsideABattleAMessageCommandQueuesNothing) {
  qz_guest_write32(kBtlWorkPointer, 0);
  run(0x1b6, {I(23), I(45)});
  run(0x1c1, {I(45)});
  EXPECT_TRUE(seen.empty()) << "no packet is made";
  // The pointer is restored first because list() reads the work record, which was left untouched
  // in the meantime.
  qz_guest_write32(kBtlWorkPointer, kWork);
  EXPECT_TRUE(list(1).empty());
}

TEST_F(FlowScript, RushCommandsActOnlyWhenTheRushIsPossible) {
  struct Case {
    uint32_t id;
    uint32_t flags;
    int32_t allows;
    uint32_t after;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {0x1b7, 0x0, 1, 0x4000, {}},
      {0x1b7, 0x80, 1, 0x80, {}},
      {0x1b7, 0x0, 0, 0x0, {}},
      {0x1b8, 0x4000, 1, 0x0, {}},  // the rush is off: no sound
      {0x1b8, 0x6000, 1, 0x0, {"cue 0 15 0 4", "spinner hide"}},
      {0x1b8, 0x6080, 1, 0x6080, {}},
      {0x1b8, 0x6000, 0, 0x6000, {}},
      {0x1b9, 0x0, 1, 0x0, {"panel show", "rush unhide"}},
      {0x1b9, 0x80, 1, 0x80, {"panel show"}},
      {0x1b9, 0x0, 0, 0x0, {"panel show"}},  // encounters 429 and 456
      {0x1ba, 0x0, 1, 0x0, {"panel hide", "rush hide"}},
      {0x1ba, 0x0, 0, 0x0, {"panel hide"}},
  };
  for (const Case& c : cases) {
    seen.clear();
    // Assigned whole, so nothing carries over from the row before. In the rows, 0x80 or a refusing
    // encounter blocks the rush part. Otherwise 0x1b7 sets 0x4000, and 0x1b8 clears 0x4000 and
    // 0x2000, with the cue and the hide when 0x2000 was set too. The panel calls come regardless.
    work()->flags = c.flags;
    allowsRush = c.allows;
    EXPECT_EQ(run(c.id), 1);
    EXPECT_EQ(work()->flags, c.after) << hex(c.id) << " " << hex(c.flags) << " " << c.allows;
    EXPECT_EQ(seen, c.calls) << hex(c.id) << " " << hex(c.flags) << " " << c.allows;
  }
}

TEST_F(FlowScript, ThePlayingUnitIsMatchedBySideAndId) {
  const GuestAddress semblan = action(2, kBtlSideSemblan, 274);
  // The enemy gets the same id as the semblan, so the id alone cannot decide the answer.
  btl_unit_at(btl_action_at(me_)->unit)->charId = 274;
  struct Case {
    GuestAddress playing;
    int32_t side, id, answer;
  };
  const Case cases[] = {{me_, 1, 274, 1}, {me_, 0, 274, 0}, {me_, 1, 275, 0},
                        {semblan, 2, 274, 0}, {hero_, 0, 1, 1}, {0, 0, 0, 0}};
  // The semblan's own id asked for with side 2 still gives 0, and so does an empty order slot
  // asked for side 0 and id 0.
  for (const Case& c : cases) {
    work()->order[0] = c.playing;
    run(0x1bd, {I(c.side), I(c.id)});
    EXPECT_EQ(result(), c.answer) << c.side << " " << c.id;
  }
  // The interrupt queue's head plays before the order.
  work()->order[0] = hero_;
  // The hero stays first in the order, so an answer of 1 for the enemy can come only from the
  // queue.
  work()->interruptQueue[0] = me_;
  run(0x1bd, {I(1), I(274)});
  EXPECT_EQ(result(), 1);
}

TEST_F(FlowScript, TheRecordPathDecidesForTheActingActionEvenWithAProcedure) {
  // The index is the acting enemy's character id, 4.
  BtlAiRecord& r = *qz_guest_ptr<BtlAiRecord>(kAiTable + sizeof(BtlAiRecord) * 4);
  r.procedure = 9;  // the record path never starts a script
  // Every outcome is blanked and slot 7 alone is set to 1, which leads to the rows at index 1.
  std::memset(r.blocks[0].outcomes, kBtlAiNoOutcome, 8);
  r.blocks[0].outcomes[7] = 1;
  r.rows[1][0] = {3, 0, 0x0123, 7u << 24};  // skill 0x123 on itself (picker 7)
  EXPECT_EQ(run(0x75), 1);
  const BtlCommand& c = btl_action_at(me_)->command;
  EXPECT_EQ(c.kind, kBtlCommandSkill);
  EXPECT_EQ(c.skillId, 0x123);
  EXPECT_EQ(c.targetCount, 1);
  EXPECT_EQ(c.targets[0], me_);
  // Both script fields staying zero shows that procedure 9 was ignored.
  EXPECT_EQ(c.aiScriptPending, 0);
  EXPECT_EQ(c.aiScriptTask, 0u);
}

TEST_F(FlowScript, RollsAndScriptVariables) {
  run(0x133, {I(6)});
  EXPECT_EQ(result(), 5);
  run(0x133, {I(0)});
  EXPECT_EQ(result(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"rand 6"})) << "no roll over zero values";

  // The variables are the work record's last 64 bytes and live as long as it.
  run(0x193, {I(0), I(-5)});
  // Index 15 lies at 3376 + 4 * 15 = 3436, the last word of the variables.
  run(0x193, {I(15), I(0x12345678)});
  EXPECT_EQ(qz_guest_read32(kWork + 3376), static_cast<uint32_t>(-5));
  EXPECT_EQ(qz_guest_read32(kWork + 3436), 0x12345678u);
  run(0x192, {I(15)});
  EXPECT_EQ(result(), 0x12345678);
  run(0x192, {I(3)});
  EXPECT_EQ(result(), 0);
  // Indices outside 0..15 name nothing: no write past the record.
  qz_guest_write32(kWork + 3440, 0xCAFE);
  // The words on either side act as guards: index 16 would overwrite 0xCAFE at 3440, and index -1
  // would put 1 into the zero at 3372.
  run(0x193, {I(16), I(1)});
  run(0x193, {I(-1), I(1)});
  EXPECT_EQ(qz_guest_read32(kWork + 3440), 0xCAFEu);
  EXPECT_EQ(qz_guest_read32(kWork + 3372), 0u);
  run(0x192, {I(16)});
  // The word behind index 16 holds 0xCAFE at this point, so a 0 shows it was not read.
  EXPECT_EQ(result(), 0);
}

TEST_F(FlowScript, AScriptSetsAndReadsAVariableThroughTheInterpreter) {
  std::memset(qz_g2h(0x7CE040), 0, 0x100);
  // Above the highest id in use here, 0x1c5.
  qz_guest_write32(kScrCommandCount, 0x1F0);
  H_Malloc_Init(qz_g2h(task_test::kArena), task_test::kArenaSize);
  // The table's argument counts (game data): 0x193 takes two, 0x192 one, 0x1ad none.
  qz_guest_write32(slot(0x193) + 4, 2);
  qz_guest_write32(slot(0x192) + 4, 1);
  qz_guest_write32(slot(0x1ad) + 4, 0);
  ScriptBuilder s;
  // The last argument is pushed first: argument 0 lies on top.
  s.proc("main").push_short(99).push_short(4).comm(0x193).comm(0x1ad).push_short(4).comm(0x192);
  s.op(bf::PushREG).pop_global_int(7).end();
  const std::vector<uint8_t> image = s.build();
  std::memcpy(qz_g2h(kImage), image.data(), image.size());
  ScrProcessRecord* r = scrStartScript2(qz_g2h(kImage), static_cast<uint32_t>(image.size()), 0);
  ASSERT_NE(r, nullptr);
  // The trace runs the script to its end in one call, as no command in it asks to wait.
  EXPECT_EQ(scrTraceCode(r), 2);
  // Checked in the work record as well as in the global below, so a failed store can be told from
  // a failed read.
  EXPECT_EQ(work()->scriptVars[4], 99);
  EXPECT_EQ(qz_guest_read32(gScrMemory + 4 * 7), 99u);
  scrReleaseScript(r);
}

}  // namespace
