// The turn-start action states: STANDBY's endure and death exits, START's skip, banner,
// Semblan-change bit, tactic-10 effect and passive passes with their amounts, START HOME's walk,
// the formation-change test, SUPPORT's expired buffs, BAD's cures, forced commands and
// knock-down recovery, and BAD DAMAGE's poison. Actions, units and data units are planted in
// guest memory; the providers are recording stand-ins that make real packets of their kinds, and
// the other states of the table are recorders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_turn.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// The planted records sit at fixed guest addresses. The 0x10000 gap from kUnits to kDats holds
// sixteen units at 0x1000 each, so slots 0 to 15 stay clear of the data units.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kAction = 0x1E10000;
constexpr GuestAddress kUnits = 0x1E20000;  // 0x1000 apart
constexpr GuestAddress kDats = 0x1E30000;   // 0x100 apart
constexpr GuestAddress kFormationState = 0x1E40000;

// p points at the live packet, so fields the handler sets after creation can be read through it
// until the packets are destroyed. r is a copy made at creation time, because the caller's record
// need not outlive the call.
struct Made {
  std::string what;
  BtlPacket* p;
  BtlResolution r;
};
// Kept in creation order, and names() compares that order too, so reordering the packets a handler
// makes fails a test even if their waits are unchanged.
std::vector<Made> made;
// Side effects that make no packet. They are logged apart from made, so the order between a call
// and a packet is not checked.
std::vector<std::string> calls;
std::vector<std::string> entered;  // "init N" of the recorder states

// What the stand-ins answer.
struct Answers {
  // The defaults describe a quiet turn: no event, no tutorial, nothing moving, no ailment. A test
  // changes just the answers it is about, and SetUp puts the defaults back.
  int32_t startEvent = 0, tutorial = 0, rush = 1, passive = 0, badTurn = 0, actsNext = 0, moving = 0;
  int32_t living = 5, cureMessage = -1, commandMessage = -1, poisoned = 0, poison = 0, maxHp = 999;
  int32_t condition = 0, flag4889 = 0, roll = 50, frames = 20;
  int16_t entry = 3;
  uint32_t cures = 0;
  std::vector<uint8_t> buffs;  // expired buffs reported in turn; 0xFF after
  float home[3] = {0, 0, 0};
} ans;

// Every argument travels as a long, so a format must use %ld or %lx. Surplus arguments are
// ignored, and a line over 95 characters is cut.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c);
  return line;
}
// The packet is real, so the handler's waits, which look for existing packets, work as in play. A
// non-null r must point at a whole BtlResolution, as the full size is copied.
BtlPacket* mk(uint32_t kind, const std::string& what, const void* r = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  Made m{what, p, {}};
  if (r) std::memcpy(&m.r, r, sizeof m.r);
  made.push_back(m);
  return p;
}
// Gives the first match, so of two packets with the same label the second is out of reach here.
// The pointer goes into the vector and is good only until made grows or is cleared.
const Made* find(const std::string& what) {
  for (const Made& m : made)
    if (m.what == what) return &m;
  return nullptr;
}
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Made& m : made) out.push_back(m.what);
  return out;
}

BtlActionTurnCalls standins() {
  BtlActionTurnCalls c = btlActionTurnDefaultCalls();
  c.start_event = [](GuestAddress) { return ans.startEvent; };
  c.tutorial_pending = [] { return ans.tutorial; };
  c.rush_possible = [] { return ans.rush; };
  c.stop_rush = [] { calls.push_back("stop rush"); };
  c.banner = [](int32_t e) { calls.push_back(fmt("banner %ld", e)); };
  c.clear_work = [](void*) { calls.push_back("clear work"); };
  c.passive_flags = [](DatUnit*) { return ans.passive; };
  // Reports the front entry without removing it; clear_buff does the removing. A handler that
  // asked again without clearing would get the same buff.
  c.expired_buff = [](DatUnit*) -> uint8_t {
    return ans.buffs.empty() ? 0xFF : ans.buffs.front();
  };
  // Pops one entry whatever number b names, so a pass that clears two buffs uses up two entries of
  // ans.buffs.
  c.clear_buff = [](DatUnit*, int32_t b) {
    calls.push_back(fmt("clear buff %ld", b));
    if (!ans.buffs.empty()) ans.buffs.erase(ans.buffs.begin());
  };
  c.bad_turn = [](GuestAddress) { return ans.badTurn; };
  c.bump_bad_turns = [](GuestAddress) -> uint32_t {
    calls.push_back("bump");
    return 0;
  };
  c.roll_cures = [](GuestAddress) { return ans.cures; };
  c.cure_message = [](GuestAddress) { return ans.cureMessage; };
  c.command_message = [](GuestAddress) { return ans.commandMessage; };
  c.is_poisoned = [](GuestAddress) { return ans.poisoned; };
  c.poison_damage = [](GuestAddress) { return ans.poison; };
  // The status is logged in hex: a forcing ailment 0x10 reads "pick 10".
  c.pick_bad_command = [](GuestAddress, BtlCommand*, uint32_t s) { calls.push_back(fmt("pick %lx", s)); };
  c.acts_next = [](GuestAddress) { return ans.actsNext; };
  // Fills just what the caller asked for. Of the focus point only the first coordinate is written,
  // and the 7 turns up again as "rotate 7" when a unit turns at its home place.
  c.home = [](GuestAddress, float* home, float*, float* focus) {
    if (home) std::memcpy(home, ans.home, sizeof ans.home);
    if (focus) focus[0] = 7;
  };
  c.is_moving = [](GuestAddress) { return ans.moving; };
  c.count_living = [](int32_t, uint32_t) { return ans.living; };
  c.select_entry = [] { return ans.entry; };
  c.anim_frames = [](GuestAddress, int32_t, float) { return ans.frames; };
  // Only a percent roll gets ans.roll; any other range gives 0, its lowest value. The range is
  // logged, so a test can tell which draws took place.
  c.rand = [](int32_t n) {
    calls.push_back(fmt("rand %ld", n));
    return n == 100 ? ans.roll : 0;
  };
  c.max_hp = [](DatUnit*) { return ans.maxHp; };
  c.condition = [](DatUnit*) { return ans.condition; };
  c.event_flag = [](int32_t) { return ans.flag4889; };
  c.alloc_state = [](uint16_t) { return kFormationState; };
  c.release_state = [](GuestAddress) { calls.push_back("release state"); };
  c.voice = [](GuestAddress, int32_t k, int32_t, int32_t) { return mk(0xA01, fmt("voice %ld", k)); };
  c.camera = [](GuestAddress, uint16_t s) { return mk(0x200, fmt("camera %ld", s)); };
  c.cast_message = [](GuestAddress, int32_t m) { return mk(0x506, fmt("cast %ld", m)); };
  c.skill_name = [](GuestAddress, int32_t s) { return mk(0x504, fmt("caption %ld", s)); };
  c.result = [](GuestAddress, GuestAddress, const void* r, int16_t, int16_t) { return mk(0x700, "result", r); };
  c.comment = [](GuestAddress, int32_t i, int32_t, int32_t, int32_t) { return mk(0x800, fmt("comment %ld", i)); };
  c.hp_ratio = [](GuestAddress) { return mk(0x50A, "hp ratio"); };
  c.counter = [](GuestAddress, int32_t, int32_t) { return mk(0x509, "counter"); };
  c.popup = [](GuestAddress, GuestAddress, int32_t, int16_t, int16_t, int32_t, int32_t, const void* r) {
    return mk(0x50B, "popup", r);
  };
  c.formation = [](GuestAddress s, GuestAddress, GuestAddress, int32_t, int32_t) {
    return mk(0x301, fmt("formation %lx", s));
  };
  c.named_formation = [](GuestAddress, const char* path, int16_t) { return mk(0x302, std::string("named ") + path); };
  c.reform = [](int32_t v) { return mk(0xB04, fmt("reform %ld", v)); };
  c.formation_reset = [](int16_t a, int16_t b) { return mk(0xB03, fmt("formation reset %ld %ld", a, b)); };
  c.skill_se = [](int32_t s, int32_t) { return mk(0x903, fmt("skill se %ld", s)); };
  c.channel_cue = [](int32_t a, int32_t b, int32_t q) { return mk(0x902, fmt("cue %ld %ld %ld", a, b, q)); };
  c.cue_queue = [](int32_t m) { return mk(0x904, fmt("cue queue %ld", m)); };
  c.colour_lerp = [](uint32_t, uint32_t, int32_t) { return mk(0x400, "colour lerp"); };
  c.colour_work = [](uint32_t, uint32_t, uint32_t, int32_t, uint16_t) { return mk(0x401, "colour work"); };
  c.tint = [](uint32_t, int32_t) { return mk(0x402, "tint"); };
  c.timing = [](int32_t) { return mk(0x403, "timing"); };
  c.fade = [](int32_t, uint16_t) { return mk(0x404, "fade"); };
  c.colour_fade = [](int32_t) { return mk(0x405, "colour fade"); };
  c.anim = [](GuestAddress, int16_t an, int16_t b, float, int32_t m) { return mk(0x101, fmt("anim %ld %ld %ld", an, b, m)); };
  c.return_idle = [](GuestAddress, int32_t b) { return mk(0x104, fmt("idle %ld", b)); };
  c.wait_idle = [](GuestAddress) { return mk(0x105, "wait idle"); };
  // The label shows whether a target was given (1 or 0), the speed in hundredths cut to a whole
  // number, and the last argument. A speed of 0.5 to a given place with 0 reads "move 1 50 0".
  c.move = [](GuestAddress, const float* p, float speed, int32_t m) {
    return mk(0x10A, fmt("move %ld %ld %ld", p ? 1 : 0, static_cast<long>(speed * 100), m));
  };
  c.rotate = [](GuestAddress, const float* p, int32_t) { return mk(0x10D, fmt("rotate %ld", static_cast<long>(p[0]))); };
  c.rotate_toward = [](GuestAddress, GuestAddress, int32_t m) { return mk(0x10E, fmt("toward %ld", m)); };
  c.look_at = [](GuestAddress, GuestAddress, int32_t m) { return mk(0x118, fmt("look at %ld", m)); };
  c.look_at_off = [](GuestAddress, int32_t m) { return mk(0x119, fmt("look off %ld", m)); };
  c.clear_effect_flags = [](GuestAddress) { return mk(0x120, "clear effect flags"); };
  return c;
}

// Logs the state as the action holds it when init runs, so an entry also shows that the state was
// set before the handler was called.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

class BtlActionTurn : public ::testing::Test {
 protected:
  // A fatal failure inside the helper would return from the helper alone; the macro makes SetUp
  // stop as well. TearDown still runs then, with saved_ empty, and copies nothing over the
  // untouched table.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    // The table outlives the test, so the real handlers are kept here and put back in TearDown for
    // the suites that follow.
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    // State 0 is replaced too. The handlers under test are called directly and not through the
    // table, so their own entries can be recorders as well.
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), calls.clear(), entered.clear();
    // Static because only its address is handed over and the handlers read it long after SetUp has
    // returned. It is assigned anew for each test.
    static BtlActionTurnCalls c;
    c = standins();
    btlActionTurnUseCalls(&c);
    // Must come after the battle work is set up, since planting links the unit into the work's
    // lists.
    a_ = plant(0, kBtlSideParty);
  }
  void TearDown() override {
    btlActionTurnUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    // The variable goes before the configure call, which would otherwise pick up the continue mode
    // again.
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // A unit of the side with its data unit, linked into its side's list; slot 0 has the action.
  static BtlUnit* plant_unit(int slot, uint8_t side) {
    // Use a slot once per test: planting it again would wipe the links of a unit that is still in
    // a list.
    const GuestAddress u = kUnits + 0x1000 * slot, d = kDats + 0x100 * slot;
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlUnit* unit = btl_unit_at(u);
    unit->side = side;
    unit->datUnit = d;
    // HP above 0 makes the unit count as living. A test that needs a fallen unit sets it to 0
    // afterwards.
    qz_guest_ptr<DatUnit>(d)->hp = 100;
    // Appends at the newest end and links both ways. The first unit of a side becomes oldest and
    // newest at once, with both of its links 0.
    auto& list = w()->unitLists[side];
    unit->prev = list.newest;
    if (list.newest) btl_unit_at(list.newest)->next = u;
    list.newest = u;
    if (!list.oldest) list.oldest = u;
    return unit;
  }
  static BtlAction* plant(int slot, uint8_t side) {
    BtlUnit* u = plant_unit(slot, side);
    // There is one action address, so a second call would overwrite the first action. The action
    // is not put on the work's action list: btlActionUpdateAll does not step it, and the tests
    // call its handlers themselves.
    auto* a = qz_guest_ptr<BtlAction>(kAction);
    std::memset(a, 0, sizeof *a);
    // A packet owned by this action carries 0x77 as its actionUid, while 0 marks a packet without
    // an owner.
    a->uid = 0x77;
    a->unit = qz_h2g(u);
    a->decisionState = kBtlActAI;
    return a;
  }
  DatUnit* dat() const { return qz_guest_ptr<DatUnit>(btl_unit_at(a_->unit)->datUnit); }
  BtlUnit* unit() const { return btl_unit_at(a_->unit); }
  // Clears made together with the packets, because its pointers are dead once they are destroyed.
  // calls and entered are left alone and need their own clear.
  static void drop_packets() {
    btlPacketDestroyAll();
    made.clear();
  }
  BtlAction* a_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

// Bit 0x1 leads to state 33 and bit 0x10 to 22. With both set (0x11) 22 wins, so endure has to be
// tested before death. Bit 0x8 alone changes nothing.
TEST_F(BtlActionTurn, StandByLeavesForEndureBeforeDeathAndStaysOtherwise) {
  const struct {
    uint32_t options;
    std::vector<std::string> entered;
  } cases[] = {{0x0, {}}, {0x8, {}}, {0x1, {"init 33"}}, {0x10, {"init 22"}}, {0x11, {"init 22"}}};
  for (const auto& c : cases) {
    entered.clear();
    // The previous case may have switched the state through the recorder, so each case starts from
    // STANDBY again.
    a_->state = kBtlActStandBy;
    unit()->options = c.options;
    btlActionUpdateStateStandBy(a_);
    EXPECT_EQ(entered, c.entered) << c.options;
  }
}

TEST_F(BtlActionTurn, ADeadCombatantMadeWithItsActionGoesFromStandByToDeadOnTheFirstStep) {
  // This test goes through the table, as creation enters STANDBY and the step runs its update, so
  // the recorders have to give way.
  std::copy(saved_.begin(), saved_.end(), btlActionStateTable());  // the real handlers
  const GuestAddress d = kDats + 0x800;
  std::memset(qz_g2h(d), 0, sizeof(DatUnit));  // HP 0: dead
  const GuestAddress dead = btlActionCreateWithUnit(1, 40, d);
  // Shares slot 0's data unit, whose HP is 100, so only the HP separates this combatant from the
  // dead one.
  const GuestAddress alive = btlActionCreateWithUnit(1, 41, kDats);
  ASSERT_NE(dead, 0u);
  btlActionUpdateAll();
  EXPECT_EQ(btl_action_at(dead)->state, kBtlActDead);
  EXPECT_EQ(btl_action_at(alive)->state, kBtlActStandBy);
}

TEST_F(BtlActionTurn, StartSkipsToEndAndOtherwiseSetsTheBannerOrTheSemblanBit) {
  // The skip flag is looked at before anything else: not even the work area is cleared, and END
  // (31) is entered at once.
  a_->flagsA = kBtlActASkipTurn;
  btlActionInitStateStart(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 31"});
  EXPECT_TRUE(made.empty() && calls.empty());

  // An extra turn: banner, voice 9 without an owner, no passive flags; the Semblan bit stays clear.
  entered.clear();
  a_->flagsA = 0;
  a_->flagsB = kBtlActBTurn;
  a_->extraTurns = 1;
  // Two passive bits are on offer, yet work[0] must stay 0: an extra turn does not collect them.
  // With nothing to wait for, START goes straight on to the AI decision state, 8.
  ans.passive = 0x3;
  btlActionInitStateStart(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"clear work", "banner 0"}));
  ASSERT_EQ(names(), std::vector<std::string>{"voice 9"});
  EXPECT_EQ(made[0].p->actionUid, 0u);
  EXPECT_EQ(a_->work[0], 0u);
  EXPECT_EQ(a_->flagsA & kBtlActASemblanChange, 0);
  EXPECT_EQ(entered, std::vector<std::string>{"init 8"}) << "nothing waits: the decision state";
  EXPECT_TRUE(w()->flags & 0x4000) << "rush allowed";

  // No extra turn: the Semblan bit, flags B 0x40 cleared, the passive flags kept for the update.
  drop_packets(), calls.clear(), entered.clear();
  // The same offer of passive flags is now taken: work[0] becomes 3, and START stays put so that
  // its update can work through the two bits.
  a_->extraTurns = 0;
  // Without a possible rush the running one is stopped and bit 0x4000, set by the call before, has
  // to go again.
  ans.rush = 0;
  btlActionInitStateStart(a_);
  EXPECT_TRUE(a_->flagsA & kBtlActASemblanChange);
  EXPECT_EQ(a_->flagsB & kBtlActBTurn, 0);
  EXPECT_EQ(a_->work[0], 3u);
  EXPECT_TRUE(made.empty() && entered.empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"clear work", "stop rush"}));
  EXPECT_FALSE(w()->flags & 0x4000);

  // The boss start event: EVENT with START as the return state.
  entered.clear();
  // The event is entered in place of the rest of START. The return state is START itself, so the
  // turn start is run again after the event.
  ans.startEvent = 1;
  btlActionInitStateStart(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 20"});
  EXPECT_EQ(a_->eventReturnState, kBtlActStart);
  EXPECT_NE(a_->eventCallback, 0u);
}

TEST_F(BtlActionTurn, TacticTenPlaysItsSelfEffectUnlessTheUnitHasStatus100Or200) {
  // Either bit alone is enough to hold the effect back. 0x100 is also the bit the effect inflicts,
  // so a unit that already has it does not play it again.
  for (uint32_t status : {0x100u, 0x200u}) {
    dat()->aiTactic = 10;
    dat()->badStatus = status;
    btlActionInitStateStart(a_);
    EXPECT_TRUE(made.empty()) << status;
  }
  dat()->badStatus = 0;
  // The two passes above left their switches in entered; without this clear the next check would
  // see those.
  entered.clear();
  btlActionInitStateStart(a_);
  EXPECT_TRUE(entered.empty()) << "the update continues";
  // The expected path comes from the same formatter the effect code offers, so the check is on the
  // skill number 342 and not on the spelling of the path.
  char path[64];
  btlEffectFormatSkillBedPath(342, path);
  EXPECT_EQ(names(), (std::vector<std::string>{std::string("named ") + path, "skill se 342", "colour lerp", "colour work",
                                               "tint", "camera 9", "cast 136", "voice 21", "anim 12 6 4", "formation 1e40000",
                                               "cue queue 1", "result", "camera 27", "idle 6", "timing", "fade",
                                               "colour fade"}));
  auto p = [](const char* what) { return find(what)->p; };
  EXPECT_EQ(p("cast 136")->list, 3);
  EXPECT_EQ(p("cast 136")->startDelay, 18);
  EXPECT_EQ(p("anim 12 6 4")->linger, 26);
  // The camera leaves when about a quarter of the animation's 26 frames remain: 26 >> 2 is 6, so
  // it starts at frame 20.
  EXPECT_EQ(p("camera 27")->startDelay, 26 - (26 >> 2));
  const BtlPacket* f = p("formation 1e40000");
  EXPECT_EQ(f->list, 2);
  // The formation is held by two packets at once, the skill sound and the animation, and the idle
  // packet waits for the formation in turn.
  EXPECT_EQ(f->startWaits[0].kind, kBtlWaitUidGone);
  EXPECT_EQ(f->startWaits[0].param, p("skill se 342")->uid);
  EXPECT_EQ(f->startWaits[1].param, p("anim 12 6 4")->uid);
  EXPECT_EQ(p("cue queue 1")->actionUid, 0u);
  // Waits for its packet to be running, where the formation waits for one to be gone.
  EXPECT_EQ(p("cue queue 1")->startWaits[0].kind, kBtlWaitUidRunning);
  EXPECT_EQ(find("result")->r.inflicted, 0x100u);
  EXPECT_EQ(p("idle 6")->linger, 24);
  EXPECT_EQ(p("idle 6")->startWaits[0].param, f->uid);
  EXPECT_EQ(p("result")->actionUid, 0x77u);
  EXPECT_EQ(calls.back(), "release state");
  // Flag and reset bit must be set together: btlActionFlushPendingResets leaves the bits alone
  // while the flag is clear.
  EXPECT_TRUE(w()->flags & kBtlFlagResetsPending);
  EXPECT_EQ(w()->pendingResets, kBtlResetCamera);
}

TEST_F(BtlActionTurn, PassiveFlagsGiveOnePassPerBitWaitingForThePreviousEffects) {
  // Marker values that show which slot was used: slot 47 reads "formation 470" and slot 48
  // "formation 480".
  w()->formationSlots[47] = 0x470, w()->formationSlots[48] = 0x480;
  // Bits 0 and 3, taken lowest first. The captions follow the bit number: 547 for bit 0 and 550
  // for bit 3. After the first pass 0x08 is left.
  a_->work[0] = 0x09;
  btlActionUpdateStateStart(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"caption 547", "hp ratio", "formation 470", "cue 12 2 11", "result",
                                               "popup", "counter", "camera 9"}));
  EXPECT_EQ(find("result")->r.hpDelta, 19);
  EXPECT_EQ(find("result")->p->startWaits[0].kind, kBtlWaitUidQuery);
  EXPECT_EQ(find("formation 470")->p->startDelay, 3);
  const BtlPacket* pop = find("popup")->p;
  EXPECT_EQ(pop->actionUid, 0u);
  // Clearing the counted flag hides the popup from the general count, but the count by kind still
  // finds it.
  EXPECT_EQ(pop->flags & kBtlPacketCounted, 0) << "hidden";
  EXPECT_EQ(btlPacketCountById(0x50B), 1) << "still counted by kind";
  EXPECT_EQ(a_->work[0], 0x08u);
  // Only the log is cleared. The packets live on, so the next update has to wait and make nothing.
  made.clear();
  btlActionUpdateStateStart(a_);
  EXPECT_TRUE(made.empty()) << "the caption, result and formation are still there";
  drop_packets();
  btlActionUpdateStateStart(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"caption 550", "hp ratio", "formation 480", "cue 12 2 11", "result",
                                               "popup", "camera 9"}))
      << "an SP gain has no HP counter";
  EXPECT_EQ(find("result")->r.spDelta, 3);
  EXPECT_EQ(find("result")->r.hpDelta, 0);
  drop_packets();
  EXPECT_TRUE(entered.empty());
  // No bits are left and the packets are gone, so START moves on to START HOME (3).
  btlActionUpdateStateStart(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 3"});

  // The HP amounts of a maximum of 999.
  const struct {
    uint32_t bit;
    int32_t hp, cue;
  } amounts[] = {{0x01, 19, 11}, {0x02, 39, 11}, {0x04, 59, 11}, {0x40, 79, 10}, {0x80, 79, 10}};
  // The amounts match 2, 4, 6 and 8 percent of 999 rounded down: 19.98 gives 19, 39.96 gives 39,
  // 59.94 gives 59 and 79.92 gives 79.
  for (const auto& c : amounts) {
    drop_packets();
    // Setting work[0] directly stands in for START's init. The packets of the previous case must
    // be gone first, or the update would just wait.
    a_->work[0] = c.bit;
    btlActionUpdateStateStart(a_);
    ASSERT_NE(find("result"), nullptr);
    EXPECT_EQ(find("result")->r.hpDelta, c.hp) << c.bit;
    EXPECT_NE(find(fmt("cue 12 2 %ld", c.cue)), nullptr) << c.bit;
  }
}

TEST_F(BtlActionTurn, StartHomeWalksBackFromFarAndOtherwiseGoesToTheDecisionState) {
  // Four different speeds, so the label tells which was taken: "move 1 50 0" is the third entry,
  // 0.5.
  float speeds[4] = {0.1f, 0.2f, 0.5f, 0.7f};
  std::memcpy(qz_g2h(kBtlWalkSpeedTable), speeds, sizeof speeds);
  // Home is the origin: 60 squared plus 45 squared is 5625, exactly 75 squared. With 46 the sum is
  // 5716, just beyond the limit, and the walk starts.
  unit()->pos[0] = 60, unit()->pos[2] = 45;  // 75 away exactly: near enough
  btlActionInitStateStartHome(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 8"});
  EXPECT_TRUE(made.empty());
  entered.clear();
  unit()->pos[2] = 46;
  w()->flags = 0x2000;  // rush mode: a party unit decides by AUTO
  btlActionInitStateStartHome(a_);
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(names(), std::vector<std::string>{"move 1 50 0"});
  EXPECT_EQ(a_->decisionState, kBtlActAuto);
  // While the unit moves, the update does nothing. Once it stands, the update turns it to the
  // focus and enters the decision state, now AUTO (9).
  ans.moving = 1;
  btlActionUpdateStateStartHome(a_);
  EXPECT_TRUE(entered.empty());
  ans.moving = 0;
  btlActionUpdateStateStartHome(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"move 1 50 0", "rotate 7"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 9"});
  // Acting again next: no walk.
  entered.clear(), made.clear();
  // The unit is still too far from home, so it is this answer alone that suppresses the walk.
  ans.actsNext = 1;
  btlActionInitStateStartHome(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(entered, std::vector<std::string>{"init 9"});
}

TEST_F(BtlActionTurn, FormationChangeIsDueForAPartyUnitWhenHalfTheReinforcementsHaveFallen) {
  w()->reinforceEntry = 2;
  // 11 halved drops the remainder, so five living make the change due and six do not. The other
  // cases fail one condition each: the same entry, no current entry (-1), an enemy unit.
  w()->reinforceCount = 11;  // half is 5
  const struct {
    int32_t living;
    int16_t entry, current;
    bool party;
    int32_t due;
  } cases[] = {{5, 3, 2, true, 1}, {6, 3, 2, true, 0}, {5, 2, 2, true, 0}, {5, 3, -1, true, 0}, {5, 3, 2, false, 0}};
  for (const auto& c : cases) {
    ans.living = c.living, ans.entry = c.entry;
    w()->reinforceEntry = c.current;
    unit()->side = c.party ? kBtlSideParty : kBtlSideEnemy;
    EXPECT_EQ(btlActionFormationChangePending(kAction), c.due) << c.living << " " << c.entry << " " << c.current;
  }
  // START enters it after one frame when the unit can act; its init re-forms and the update
  // waits for the action's packets.
  unit()->side = kBtlSideParty;
  w()->reinforceEntry = 2;
  ans.living = 5;
  btlActionInitStateStart(a_);
  EXPECT_EQ(a_->pendingState, kBtlActChangeFormation);
  // The switch is only noted, with a delay of 1. This action is not stepped by btlActionUpdateAll,
  // so the new state's handlers are called directly below.
  EXPECT_EQ(a_->pendingDelay, 1);
  BtlUnit* member = plant_unit(1, kBtlSideParty);
  plant_unit(2, kBtlSideParty);
  qz_guest_ptr<DatUnit>(member->datUnit)->badStatus = 0x1;  // a bad status keeps it in place
  plant_unit(3, kBtlSideEnemy);
  BtlUnit* fallen = plant_unit(4, kBtlSideEnemy);
  qz_guest_ptr<DatUnit>(fallen->datUnit)->hp = 0;
  // Reads back as 25 in the move labels. Of the five units now planted just two get a move, both
  // without a target.
  float speed = 0.25f;
  std::memcpy(qz_g2h(kBtlReformSpeed), &speed, 4);
  btlActionInitStateChangeFormation(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"reform 1", "voice 23", "move 0 25 24", "move 0 25 24",
                                               "formation reset 2 1", "toward 34", "clear effect flags", "camera 35"}));
  EXPECT_EQ(find("voice 23")->p->actionUid, 0u);
  EXPECT_EQ(find("camera 35")->p->startWaits[0].param, find("reform 1")->p->uid);
  btlActionUpdateStateChangeFormation(a_);
  EXPECT_TRUE(entered.empty());
  // The action's packets are what the update was waiting for; with them destroyed it returns to
  // START (2).
  btlPacketDestroyAll();
  btlActionUpdateStateChangeFormation(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 2"});
}

TEST_F(BtlActionTurn, SupportClearsAndAnnouncesOneExpiredBuffPerPass) {
  // The expected deltas fit both values being brought to 1: 1 - 1 gives 0 for HP and 1 - 30 gives
  // -29 for SP.
  dat()->hp = 1, dat()->sp = 30;
  ans.buffs = {9, 2, 2};
  btlActionUpdateStateSupport(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 9", "cast 36", "result"}));
  EXPECT_EQ(find("result")->r.hpDelta, 0);
  EXPECT_EQ(find("result")->r.spDelta, -29);
  btlActionUpdateStateSupport(a_);
  EXPECT_EQ(names().size(), 3u) << "waits for the cast message";
  drop_packets();
  // For an enemy the reported buff 2 clears 4 as well as 2, with one message for the pair and no
  // result packet.
  unit()->side = kBtlSideEnemy;
  calls.clear();
  btlActionUpdateStateSupport(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"clear buff 4", "clear buff 2"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 9", "cast 25"}));
  EXPECT_TRUE(entered.empty());
  drop_packets();
  ans.buffs = {12};
  btlActionUpdateStateSupport(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 3"}) << "12 is not listed: the pass ends";
  entered.clear();
  // With no expired buff left, the pending bad turn decides the exit: state 11 in place of START
  // HOME.
  ans.badTurn = 1;
  ans.buffs = {};
  btlActionUpdateStateSupport(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 11"});
}

TEST_F(BtlActionTurn, BadCuresForcesCommandsAndEndsThePassWhenNothingIsLeft) {
  btlActionInitStateBad(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"bump"});
  // Cures of ailment bits 8 and 9: inflicted 0x200 and voice 22, the tactic back to 1.
  ans.cures = 0x300;
  ans.cureMessage = 55;
  // The tactic is the one that plays the self effect in START; the cure has to put it back to 1.
  dat()->aiTactic = 10;
  btlActionUpdateStateBad(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 9", "voice 22", "result", "cast 55"}));
  const Made* r = find("result");
  // Both bits are cured, yet the result inflicts 0x200 at the same time.
  EXPECT_EQ(r->r.inflicted, 0x200u);
  EXPECT_EQ(r->r.cured, 0x300u);
  EXPECT_EQ(r->p->startDelay, 18);
  EXPECT_EQ(r->p->actionUid, 0u);
  EXPECT_EQ(dat()->aiTactic, 1);
  EXPECT_TRUE(entered.empty());
  // Nothing cured, no forcing ailment: START HOME after a frame.
  drop_packets();
  // The cure message of 55 is still on offer, but without a cure it is not shown. Status 0x2
  // forces no command, so the pass ends.
  ans.cures = 0;
  dat()->badStatus = 0x2;
  btlActionUpdateStateBad(a_);
  EXPECT_EQ(a_->pendingState, kBtlActStartHome);
  EXPECT_EQ(a_->pendingDelay, 1);
  // A forcing ailment 0x10 with both counters 0: the command, a bonus turn of 2, READY.
  calls.clear();
  // The forced command is settled on the spot: the action is marked decided and enters READY
  // without passing through a decision state.
  dat()->badStatus = 0x10;
  ans.commandMessage = 60;
  btlActionUpdateStateBad(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"pick 10", "rand 1"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 9", "cast 60", "comment 30"}));
  EXPECT_EQ(find("comment 30")->p->startDelay, 37);
  EXPECT_TRUE(a_->flagsA & kBtlActADecided);
  EXPECT_EQ(a_->bonusTurns, 2);
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
}

TEST_F(BtlActionTurn, AKnockedDownUnitStaysDownOnItsRollOrGetsUpAndLosesItsTurnEitherWay) {
  // The unit stays down on a roll below 30, or below 10 with the event flag: 29 and 9 hold it, 30
  // and 10 do not. In condition 2 even a roll of 0 lets it get up.
  const struct {
    int32_t condition, flag, roll;
    bool staysDown;
  } cases[] = {{3, 0, 29, true}, {3, 0, 30, false}, {3, 1, 9, true}, {3, 1, 10, false}, {2, 0, 0, false}};
  for (const auto& c : cases) {
    drop_packets(), entered.clear();
    // Starts each case with a fresh pass, since the one before left work[1] at 1.
    btlActionInitStateBad(a_);
    a_->flagsA = 0;
    dat()->badStatus = 0x100000;
    ans.condition = c.condition, ans.flag4889 = c.flag, ans.roll = c.roll;
    btlActionUpdateStateBad(a_);
    const std::vector<std::string> want =
        c.staysDown ? std::vector<std::string>{"camera 9", "cast 162", "comment 21", "look at 1", "look off 0"}
                    : std::vector<std::string>{"camera 9", "anim 10 0 0", "voice 8", "result", "wait idle",
                                               "comment 20", "look at 1", "look off 0"};
    EXPECT_EQ(names(), want) << c.condition << " " << c.flag << " " << c.roll;
    EXPECT_TRUE(a_->flagsA & kBtlActALookAtReleased);
    EXPECT_EQ(a_->work[0], 0u);
    // Marks the turn as spent. The init is not called again, so the next pass below still finds
    // it.
    EXPECT_EQ(a_->work[1], 1u);
    if (!c.staysDown) {
      EXPECT_EQ(find("result")->r.cured, 0x100000u);
      EXPECT_EQ(find("anim 10 0 0")->p->startDelay, 30);
      EXPECT_EQ(find("wait idle")->p->linger, 12);
      EXPECT_EQ(find("voice 8")->p->actionUid, 0u);
    }
    // The next pass (the packets gone): nothing cured, the turn is spent.
    drop_packets();
    // Reuses the flag column so that both exits are covered: poisoned leads to state 25, otherwise
    // to 30.
    ans.poisoned = c.flag;
    btlActionUpdateStateBad(a_);
    EXPECT_EQ(entered, std::vector<std::string>{c.flag ? "init 25" : "init 30"});
  }
}

TEST_F(BtlActionTurn, BadDamageHitsOnlyAUnitPoisonedAlone) {
  ans.poison = -12;
  // 0x80 is the poison and 0x2 a second ailment; together they give no damage, and the state just
  // moves on to 30.
  dat()->badStatus = 0x82;
  btlActionUpdateStateBadDamage(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  entered.clear();
  // The knock-down bit 0x100000 is set beside 0x80, yet the unit still counts as poisoned alone
  // and takes the damage.
  dat()->badStatus = 0x100080;  // knocked down is not an ailment bit
  btlActionUpdateStateBadDamage(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"result", "hp ratio", "popup", "counter", "anim -2 0 0", "cue 10 6 12"}));
  EXPECT_EQ(find("result")->r.hpDelta, -12);
  EXPECT_EQ(find("result")->p->actionUid, 0u);
  EXPECT_EQ(find("anim -2 0 0")->p->actionUid, 0x77u);
  EXPECT_EQ(find("counter")->p->list, 3);
  EXPECT_EQ(find("counter")->p->flags & kBtlPacketCounted, 0);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  entered.clear();
  // The packets stay alive and only the log is emptied, so the update finds the earlier result and
  // neither hits again nor leaves.
  made.clear();
  btlActionUpdateStateBadDamage(a_);
  EXPECT_TRUE(made.empty() && entered.empty()) << "waits for the result";
}

}  // namespace
