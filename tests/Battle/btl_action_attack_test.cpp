// The ATTACK state's packet graph: the set-up alone for an empty result, a two-swing hit with its
// swing timing, reactions, gauge steps, effects, sounds, results and comment, a quick attack, a
// blocked hit, a repelled attack, a stumble, the gauge share switched off, the kill comment, the
// hand-over through the state table, and the reinforcement test. Actions, units and the swing
// tables are planted in guest memory; the providers are recording stand-ins that make real packets,
// so the waits and delays are read from the registered packets themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_attack.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_table.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActor = 0x1E10000, kTarget = 0x1E11000;
constexpr GuestAddress kActorUnit = 0x1E20000, kTargetUnit = 0x1E21000;
constexpr GuestAddress kDats = 0x1E30000;  // 0x100 apart
constexpr GuestAddress kSwingTable = 0x1E40000, kMemberTiming = 0x1E40100;
constexpr GuestAddress kSlotStates = 0x1E50000;  // slot k's state is kSlotStates + k

struct Made {
  std::string what;
  BtlPacket* p;
  BtlResolution r;
};
// Kept in creation order, because graph() prints a packet's position here as the target of a wait.
// A packet made earlier than before shifts the indexes in the expected lines that follow it.
std::vector<Made> made;
std::vector<std::string> entered;

struct Answers {
  int32_t hits = 1, interval = 0, frames = 10, modelFrames = 30, secondKey = 20, weaponType = 1, weaponSwings = 2;
  int32_t weaponId = 3, ranged = 0, poisoned = 0, damaged = 1, nullified = 0, repelled = 0, living = 2, roll = 70;
  GuestAddress repel = 0;
  int16_t entry = 5;
} ans;

// The arguments all travel as long, so a format may only use %ld; names are joined on as strings
// instead. Arguments the format does not use are ignored, and text over 95 characters is cut.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0, long d = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c, d);
  return line;
}
// Tells a null unit ("0") from one that was not planted ("?"); act() below prints "?" for both.
const char* who(GuestAddress u) { return u == kActorUnit ? "A" : u == kTargetUnit ? "T" : u ? "?" : "0"; }
const char* act(GuestAddress a) { return a == kActor ? "A" : a == kTarget ? "T" : "?"; }
// Makes a real packet, so the delays, waits and flags that the attack code sets on it afterwards
// can be read back through p. The resolution is copied at once, so the record keeps the values of
// the moment of the call even if the caller reuses its buffer.
BtlPacket* mk(uint32_t kind, const std::string& what, const void* r = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  Made m{what, p, {}};
  if (r) std::memcpy(&m.r, r, sizeof m.r);
  made.push_back(m);
  return p;
}

BtlActionAttackCalls standins() {
  // Starts from the default calls, so a provider that is not replaced below keeps its default. The
  // lambdas capture nothing and reach their answers through the global ans.
  BtlActionAttackCalls c = btlActionAttackDefaultCalls();
  c.flush_resets = [](GuestAddress) {};
  c.ranged = [](GuestAddress) { return ans.ranged; };
  c.weapon_swings = [](DatUnit*) { return ans.weaponSwings; };
  c.held_weapon_type = [](DatUnit*) { return ans.weaponType; };
  c.weapon_byte = [](DatUnit*) { return 0; };
  c.weapon_id = [](DatUnit*) { return ans.weaponId; };
  c.skill_attribute = [](DatUnit*, int32_t) { return 3; };
  c.boss_swing = [](GuestAddress, int32_t) { return -1; };
  c.impact_list = [](BtlUnit*, int32_t) -> GuestAddress { return 0; };
  c.hits = [](BtlUnit*, int32_t) { return ans.hits; };
  c.hit_interval = [](BtlUnit*, int32_t) { return ans.interval; };
  c.anim_frames = [](BtlUnit*, int32_t, float) { return ans.frames; };
  c.model_frames = [](GuestAddress, int32_t, float) { return ans.modelFrames; };
  c.second_key = [](BtlUnit*, int32_t, float) { return ans.secondKey; };
  c.effect_formations = [](GuestAddress, uint16_t, int16_t* s, int16_t* h, int16_t* l, int16_t* f) {
    *s = 0, *h = 1, *l = 7, *f = 9;
  };
  // With the default of 0 the repel falls back to formation slot 26, which the repel test looks
  // for.
  c.repel_formation = [](GuestAddress) { return ans.repel; };
  c.count_living = [](int32_t, uint32_t) { return ans.living; };
  c.rand = [](int32_t) { return ans.roll; };
  c.select_entry = [] { return ans.entry; };
  c.damaged = [](GuestAddress) { return ans.damaged; };
  c.nullified = [](GuestAddress) { return ans.nullified; };
  c.repelled = [](GuestAddress) { return ans.repelled; };
  c.is_poisoned = [](GuestAddress) { return ans.poisoned; };
  c.skill_name = [](GuestAddress, int32_t s) { return mk(0x504, fmt("caption %ld", s)); };
  c.cast_message = [](GuestAddress u, int32_t v) { return mk(0x506, std::string("cast ") + who(u) + fmt(" %ld", v)); };
  c.hp_ratio = [](GuestAddress u) { return mk(0x501, std::string("hp ratio ") + who(u)); };
  c.counter = [](GuestAddress u, int32_t g, int32_t d) {
    return mk(0x500, std::string("counter ") + who(u) + fmt(" %ld %ld", g, d));
  };
  c.popup = [](GuestAddress s, GuestAddress t, int32_t, int16_t o, int16_t k, int32_t, int32_t, const void* r) {
    return mk(0x50A, std::string("popup ") + who(s) + ">" + who(t) + fmt(" %ld %ld", o, k), r);
  };
  c.camera = [](GuestAddress, uint16_t s) { return mk(0x200, fmt("camera %ld", s)); };
  // The speed is written in percent to keep it a whole number: 1.0 becomes s100 and a quick
  // attack's 1.75 becomes s175.
  c.anim = [](GuestAddress u, int16_t an, int16_t b, float speed, int32_t m) {
    return mk(0x100, std::string("anim ") + who(u) + fmt(" %ld b%ld m%ld s%ld", an, b, m, static_cast<long>(speed * 100)));
  };
  c.rotate_toward = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(0x10E, std::string("toward ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.look_at = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(0x118, std::string("look ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.look_at_off = [](GuestAddress u, int32_t m) { return mk(0x119, std::string("look off ") + who(u) + fmt(" %ld", m)); };
  c.backstep = [](GuestAddress u, int32_t n) { return mk(0x10C, std::string("backstep ") + who(u) + fmt(" %ld", n)); };
  c.wait_idle = [](GuestAddress u) { return mk(0x105, std::string("wait idle ") + who(u)); };
  // Turns the state address back into its slot number by subtracting kSlotStates, so kSlotStates +
  // 10 prints as "fx 10". An address outside the 60 planted slots prints as -1.
  c.formation = [](GuestAddress s, GuestAddress a, GuestAddress b, int32_t anchor, int32_t) {
    const long slot = s >= kSlotStates && s < kSlotStates + 60 ? static_cast<long>(s - kSlotStates) : -1;
    return mk(0x301, fmt("fx %ld ", slot) + who(a) + "," + who(b) + fmt(" a%ld", anchor));
  };
  c.dash = [](GuestAddress u, GuestAddress t, float d, int32_t m) {
    return mk(0xB00, std::string("dash ") + who(u) + ">" + who(t) + fmt(" %ld %ld", static_cast<long>(d), m));
  };
  // The resolution goes into the record but not into the text, so tests on HP change, inflicted or
  // cured bits read it through find().
  c.result = [](GuestAddress a, GuestAddress r, const void* res, int16_t o, int16_t k) {
    return mk(0x700, std::string("result ") + act(a) + ">" + act(r) + fmt(" %ld %ld", o, k), res);
  };
  c.record = [](GuestAddress a) { return mk(0x703, std::string("record ") + act(a)); };
  c.turn_bonus = [](GuestAddress, uint32_t code) { return mk(0x701, fmt("bonus %ld", code)); };
  c.comment = [](GuestAddress a, int32_t i, int32_t x, int32_t, int32_t) {
    return mk(0x800, fmt("comment %ld %ld ", i, x) + act(a));
  };
  c.channel_cue = [](int32_t a, int32_t b, int32_t q) { return mk(0x902, fmt("cue %ld %ld %ld", a, b, q)); };
  c.voice = [](GuestAddress, int32_t k, int32_t x, int32_t) { return mk(0xA01, fmt("voice %ld %ld", k, x)); };
  c.timer = [] { return mk(0xFF00, "timer"); };
  return c;
}

// One line per packet: list, what, start delay, start wait (kind and the index of the packet
// waited on), linger, owned and detached marks.
std::vector<std::string> graph() {
  std::vector<std::string> out;
  for (const Made& m : made) {
    const BtlPacket* p = m.p;
    std::string line = fmt("L%ld ", p->list) + m.what;
    if (p->startDelay) line += fmt(" d%ld", p->startDelay);
    // Only the first start wait is printed; a packet's further waits do not show in these lines.
    if (p->startWaits[0].kind != kBtlWaitAlways) {
      long idx = -1;
      for (size_t i = 0; i < made.size(); ++i)
        if (made[i].p->uid == p->startWaits[0].param) idx = static_cast<long>(i);
      line += fmt(" w%ld:%ld", p->startWaits[0].kind, idx);
    }
    if (p->linger) line += fmt(" l%ld", p->linger);
    // "o" marks a packet that carries an action uid. This works only because SetUp gives the actor
    // a uid other than zero.
    if (p->actionUid) line += " o";
    if (!(p->flags & kBtlPacketCounted)) line += " x";
    out.push_back(line);
  }
  return out;
}
// Compares the whole text but ignores list, delay, waits and linger; use lines_of() when the
// timing matters.
bool has(const std::string& what) {
  for (const Made& m : made)
    if (m.what == what) return true;
  return false;
}
// Gives the first match, or null when there is none, which callers that dereference it at once do
// not check. The pointer goes stale as soon as made grows or is cleared.
const Made* find(const std::string& what) {
  for (const Made& m : made)
    if (m.what == what) return &m;
  return nullptr;
}
// Despite its parameter's name this matches anywhere in the line, which it must, as each line
// begins with its list number. A short text can match too much: "anim T 1" would find both "anim T
// 10" and "anim T 18".
std::vector<std::string> lines_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : graph())
    if (l.find(prefix) != std::string::npos) out.push_back(l);
  return out;
}

// By the time init runs the action already holds its new state, so the line names the state
// entered and not the one left.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

// Each test gets a fresh battle work, an actor of side 0 (the party) and a target of side 1 (the
// enemies), with a two-swing hit of 30 HP planted on the target. A test changes only what its case
// needs and then calls run().
class BtlActionAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper would only return from the helper; this macro makes SetUp
    // stop as well, before it writes through a missing battle work.
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    // The table is shared by the whole test program, so it is kept here for TearDown. The state
    // table test also takes the real attack row from this copy.
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    // Each state's functions are replaced, so entering the next state leaves only a line in
    // entered and runs none of that state's own work.
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), entered.clear();
    // Static because btlActionAttackUseCalls is given a pointer that is still used after SetUp has
    // returned. The contents are filled anew for each test.
    static BtlActionAttackCalls c;
    c = standins();
    btlActionAttackUseCalls(&c);
    for (int k = 0; k < 60; ++k) w()->formationSlots[k] = kSlotStates + k;
    w()->flags = 0x10;  // results change HP and SP
    // With -1 btlActionCounterEndsFormation answers 0, so a kill does not end the formation unless
    // a test plants an entry.
    w()->reinforceEntry = -1;
    // Swing animations of weapon type 1: 4, then 5; member 2's timing: 20 frames to the next
    // swing with 3 blend frames, then the whole animation. Hit sound 7 for weapon 3. The words
    // and the sound table's entry are given back at the end.
    swing_word_ = qz_guest_read32(kBtlSwingAnimTableWord);
    member_word_ = qz_guest_read32(kBtlMemberSwingWord);
    // Weapon 3's entry lies at byte 6, as the entries are two bytes wide.
    std::memcpy(&sound_was_, qz_g2h(kBtlHitSoundTable + 6), 2);
    qz_guest_write32(kBtlSwingAnimTableWord, kSwingTable);
    *qz_guest_ptr<uint8_t>(kSwingTable + 24 + 3) = 4;
    *qz_guest_ptr<uint8_t>(kSwingTable + 24 + 4) = 5;
    qz_guest_write32(kBtlMemberSwingWord, kMemberTiming);
    const uint8_t timing[8] = {20, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(qz_g2h(kMemberTiming), timing, sizeof timing);
    const int16_t sound = 7;
    std::memcpy(qz_g2h(kBtlHitSoundTable + 6), &sound, 2);
    // Character 2 makes the actor use the first entries of the member timing planted above. The
    // last argument picks a separate data unit for each side, so the two do not share one.
    a_ = plant(kActor, kActorUnit, 0, 2, 0);
    t_ = plant(kTarget, kTargetUnit, 1, 40, 1);
    a_->command.targets[0] = kTarget;
    a_->command.targetCount = 1;
    a_->command.skillId = 7;
    // Any value but zero would do; it is what makes graph() print "o" on packets owned by this
    // action.
    a_->uid = 0x77;
    a_->state = kBtlActAttack;
    // The result of an attack is read from the target's action, not from the attacker's. Over two
    // swings the -30 HP is shown as a gauge step of -30 / 2 = -15 at the first swing.
    BtlResultBlock& r = t_->result;
    r.entryCount = 1, r.swingCount = 2, r.outcome = 1, r.hitKind = 1;
    btlActionResolutionReset(&r.entries[0]);
    r.entries[0].hpDelta = -30;
    r.entries[0].reaction = 18;
  }
  void TearDown() override {
    btlPacketDestroyAll();
    btlActionAttackUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlSwingAnimTableWord, swing_word_);
    qz_guest_write32(kBtlMemberSwingWord, member_word_);
    std::memcpy(qz_g2h(kBtlHitSoundTable + 6), &sound_was_, 2);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // Clears the action, its unit and its data unit before filling them, so anything else a test
  // needs, such as the command or the result, must be set after this call. The links are stored as
  // guest addresses, while the returned action is a host pointer.
  static BtlAction* plant(GuestAddress action, GuestAddress unit, uint8_t side, uint16_t charId, int slot) {
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    const GuestAddress d = kDats + 0x100 * slot;
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    BtlUnit* u = btl_unit_at(unit);
    u->side = side;
    u->charId = charId;
    u->datUnit = d;
    auto* a = qz_guest_ptr<BtlAction>(action);
    std::memset(a, 0, sizeof *a);
    a->unit = unit;
    return a;
  }
  // Calls the attack's update directly and not through the state table, so it can be repeated on
  // the same action even after that action has moved on to another state.
  void run() { btlActionUpdateStateAttack(a_); }
  BtlAction* a_ = nullptr;
  BtlAction* t_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
  GuestAddress swing_word_ = 0, member_word_ = 0;
  int16_t sound_was_ = 0;
};

TEST_F(BtlActionAttack, AnEmptyResultMakesOnlyTheSetUpAndHandsOverAtOnce) {
  t_->result.entryCount = 0;
  run();
  EXPECT_EQ(graph(), (std::vector<std::string>{"L3 caption 7", "L0 toward A>T 0 o", "L1 hp ratio T o",
                                               "L1 look 0>T 3 o", "L1 look T>A 0 o", "L1 look off A 0 o"}));
  EXPECT_TRUE(a_->flagsA & kBtlActALookAtReleased);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  EXPECT_EQ(a_->prevState, kBtlActAttack);

  // The second run uses the same action. Both records are cleared so that entered holds only the
  // state chosen for the poisoned case.
  made.clear(), entered.clear();
  ans.poisoned = 1;
  run();
  EXPECT_EQ(entered, std::vector<std::string>{"init 25"}) << "poisoned: BAD DAMAGE";
}

TEST_F(BtlActionAttack, ATwoSwingHitChainsSwingsReactionsGaugeStepsEffectsAndResults) {
  run();
  // Swing 0: blend 4, impact 4 + 10, span 4 + 20 (its timing entry), linger trunc(10 x 0.8).
  // Swing 1: blend 3 (entry 0's blend), starts at 24, impact 13, span 3 + 30 (the whole
  // animation), linger trunc(20 x 0.8) = 16. Reaction 18 reads 2 but on the final hit.
  const std::vector<std::string> expected = {
      "L3 caption 7", "L0 toward A>T 0 o", "L1 hp ratio T o", "L1 look 0>T 3 o", "L1 look T>A 0 o",
      "L1 look off A 0 o",
      /* 6 */ "L1 anim A 4 b4 m0 s100 o", "L2 fx 0 A,T a0 w5:6", "L0 camera 10 w5:6 o",
      /* 9 */ "L1 anim T 2 b0 m0 s100 d14 w4:6 o", "L3 counter T 0 -15 w5:9 o x", "L2 fx 0 A,T a1 w5:9",
      "L1 cue 10 0 7 w5:9", "L2 fx 10 A,T a1 w5:9", "L1 toward T>A 2 w5:9 o x",
      /* 15 */ "L1 anim A 5 b3 m0 s100 d24 o", "L2 fx 0 A,T a0 w5:15",
      /* 17 */ "L1 anim T 18 b0 m0 s100 d13 w4:15 o", "L2 fx 12 A,T a1 w5:17", "L0 camera 15 w5:17",
      "L2 fx 0 A,T a1 w5:17", "L1 cue 10 0 7 w5:17", "L2 fx 10 A,T a1 w5:17", "L2 fx 7 A,T a1 w5:17",
      "L1 toward T>A 2 w5:17 o x",
      /* results */ "L1 result A>T 1 1 w5:17 l16 o", "L1 record T w5:17 o", "L1 record A w5:17 o",
      "L1 bonus 0 w5:17 o", "L3 popup A>T 1 1 w5:17 o x", "L3 counter T 0 0 w5:17 o x", "L1 voice 14 0 w5:17"};
  EXPECT_EQ(graph(), expected);
  // The gauge moved by -15, but the result and the popup carry the undivided -30.
  EXPECT_EQ(find("result A>T 1 1")->r.hpDelta, -30);
  EXPECT_EQ(find("popup A>T 1 1")->r.hpDelta, -30);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
}

TEST_F(BtlActionAttack, AQuickAttackSwingsOnceFasterWithoutCamerasVoicesOrCommentsButKeepsItsGaugeShare) {
  // The planted result still asks for two swings; the quick flag alone cuts them to one.
  a_->flagsA = kBtlActAQuick;
  ans.hits = 2, ans.interval = 7;
  run();
  EXPECT_TRUE(has("anim A 4 b4 m0 s175"));
  EXPECT_FALSE(has("anim A 5 b3 m0 s175")) << "one swing";
  EXPECT_TRUE(lines_of("camera").empty());
  EXPECT_TRUE(lines_of("voice").empty());
  EXPECT_TRUE(lines_of("comment").empty());
  // Two hits: the first steps the gauge by the whole swing's share / 2; the second comes
  // trunc(7 / 1.75) = 4 frames later.
  EXPECT_EQ(lines_of("anim T"), (std::vector<std::string>{"L1 anim T 2 b0 m0 s100 d14 w4:6 o",
                                                         "L1 anim T 18 b0 m0 s100 d18 w4:6 o"}));
  // The -30 HP is split over the two hits of the single swing, which gives -15; the planted swing
  // count of 2 does not halve it again.
  EXPECT_TRUE(has("counter T 0 -15"));
}

TEST_F(BtlActionAttack, ABlockedHitShowsOneReactionDelaysItsResultsAndShowsNoHitEffects) {
  // The texts print the outcome in decimal, so 0x400 shows as 1024 in the result and popup lines.
  t_->result.outcome = 0x400;
  t_->result.swingCount = 1;
  ans.hits = 3;
  run();
  // Three hits are answered, yet the target reacts once.
  EXPECT_EQ(lines_of("anim T").size(), 1u);
  EXPECT_TRUE(has("fx 27 A,T a1") && has("cue 12 2 7"));
  EXPECT_FALSE(has("fx 10 A,T a1")) << "no hit spark";
  EXPECT_FALSE(has("cue 10 0 7")) << "no hit sound";
  // The linger comes from the swing: impact at 14, span 4 + 30 = 34, so trunc((34 - 14) x 0.8) =
  // 16. The delay of 10 is added for the block; an ordinary hit's result has none.
  EXPECT_EQ(lines_of("result"), std::vector<std::string>{"L1 result A>T 1024 1 d10 w5:9 l16 o"});
  EXPECT_EQ(lines_of("popup"), std::vector<std::string>{"L3 popup A>T 1024 1 d10 w5:9 o x"});
}

TEST_F(BtlActionAttack, ARepelledAttackTurnsReactionsGaugeAndResultsOnTheAttacker) {
  t_->result.repelled = 1;
  t_->result.swingCount = 1;
  run();
  EXPECT_TRUE(has("hp ratio A"));
  EXPECT_EQ(lines_of("anim A 18"), std::vector<std::string>{"L1 anim A 18 b0 m0 s100 d19 w4:6 o"}) << "5 later";
  EXPECT_TRUE(has("result A>A 1 1"));
  EXPECT_TRUE(has("popup A>A 1 1"));
  // The repel formation (slot 26, no boss formation) plays on the target, with its cue.
  EXPECT_EQ(lines_of("fx 26"), std::vector<std::string>{"L1 fx 26 A,T a1 d19 w4:6"});
  EXPECT_EQ(lines_of("cue 13 2 6"), std::vector<std::string>{"L1 cue 13 2 6 d19 w4:6"});
  // The linger: trunc((34 - 14) x 0.8) + 12.
  EXPECT_NE(lines_of("result A>A")[0].find(" l28 "), std::string::npos);
}

TEST_F(BtlActionAttack, AStumbleSwingsAnimationElevenAndKnocksTheAttackerDownThroughItsOwnResult) {
  t_->result.swingCount = 1;
  t_->result.entries[0].flags = 0x4;
  run();
  // The missing look moves the later packets up by one, so the swing has index 5 here and not 6.
  EXPECT_FALSE(has("look T>A 0")) << "the target does not look at a stumbling attacker";
  EXPECT_TRUE(has("anim A 11 b4 m2 s100"));
  // Impact 14, second key frame 20, span 34: the slip camera at 8, the fall at 34 - 8 = 26.
  // Five set-up packets, the swing (5), its formation and its camera, then the stumble's packets.
  const std::vector<std::string> stumble = {"L0 camera 14 d8 w4:5 o", "L1 cue 12 2 9 d12 w4:5 o",
                                            "L2 fx 53 T,A a1 d20 w4:5 o", "L2 fx 51 T,A a1 d8 w4:5 o",
                                            "L1 result A>A 1 1 d26 w4:5 o", "L1 timer d34 w5:5 l12 o",
                                            "L1 voice 10 0 w4:13"};
  const std::vector<std::string> g = graph();
  // Must stop the test when it fails, as the slice below would otherwise run past the end of the
  // list.
  ASSERT_GE(g.size(), 15u);
  EXPECT_EQ(std::vector<std::string>(g.begin() + 8, g.begin() + 15), stumble);
  // The same bit stands for a knock-down in the next test, here inflicted on the attacker by a
  // result whose giver and receiver are both the actor.
  EXPECT_EQ(find("result A>A 1 1")->r.inflicted, 0x100000u);
  EXPECT_EQ(find("result A>A 1 1")->r.attribute, 0xFF);
  EXPECT_TRUE(w()->flags & 0x400000);
  EXPECT_EQ(w()->pendingResets, 0xF);
  EXPECT_FALSE(has("fx 10 A,T a1")) << "no hit effects";
}

TEST_F(BtlActionAttack, AKnockDownDashesKnocksBackAndGetsTheTargetUpAgain) {
  t_->result.swingCount = 1;
  BtlResolution& e = t_->result.entries[0];
  e.inflicted = 0x100000;
  e.reaction = 7;
  e.flags = 0x3;  // gets up, with its animation
  run();
  // A party actor's heavy first swing: the dash and the down camera wait for the swing (6).
  EXPECT_EQ(lines_of("dash"), std::vector<std::string>{"L0 dash A>T 400 3 w5:6 o"});
  EXPECT_EQ(lines_of("camera"), std::vector<std::string>{"L0 camera 12 w5:6 o"});
  const std::vector<std::string> g = graph();
  // The indexes are looked up rather than written down, so packets made before the reaction can
  // change without breaking the wait checks below.
  long reaction = -1, backstep = -1;
  for (size_t i = 0; i < made.size(); ++i) {
    if (made[i].what == "anim T 7 b0 m0 s100") reaction = static_cast<long>(i);
    if (made[i].what == "backstep T 16") backstep = static_cast<long>(i);
  }
  ASSERT_GE(reaction, 0);
  ASSERT_GE(backstep, 0);
  EXPECT_EQ(g[backstep], fmt("L1 backstep T 16 d1 w5:%ld l12 o", reaction));
  // The backstep, its formation and its idle wait are expected to be made directly one after the
  // other, which is why the index is simply counted on.
  EXPECT_EQ(g[backstep + 1], fmt("L2 fx 52 A,T a1 w5:%ld o", backstep));
  EXPECT_EQ(g[backstep + 2], fmt("L1 wait idle T w5:%ld o", backstep));
  EXPECT_EQ(lines_of("comment"), std::vector<std::string>{fmt("L1 comment 23 1 A w5:%ld o", reaction)});
  // The get-up: a result on the target curing the knock-down, its animation and the idle wait,
  // all after the first reaction has gone.
  EXPECT_EQ(lines_of("result T>T"), std::vector<std::string>{fmt("L1 result T>T 1 1 w4:%ld o", reaction)});
  EXPECT_EQ(find("result T>T 1 1")->r.cured, 0x100000u);
  EXPECT_EQ(lines_of("anim T 10"), std::vector<std::string>{fmt("L1 anim T 10 b0 m0 s100 w4:%ld o", reaction)});
  // One idle wait belongs to the backstep and one to the get-up.
  EXPECT_EQ(lines_of("wait idle T").size(), 2u);

  // An enemy actor's knock-down swing: the enemy's down camera and the knock-down resets.
  made.clear(), btlPacketDestroyAll();
  // Both sides are swapped, so that actor and target remain opponents.
  btl_unit_at(kActorUnit)->side = 1;
  btl_unit_at(kTargetUnit)->side = 0;
  e.flags = 0;
  run();
  EXPECT_TRUE(lines_of("dash").empty());
  EXPECT_EQ(lines_of("camera"), std::vector<std::string>{"L0 camera 13 w5:6 o"});
  EXPECT_TRUE(w()->flags & 0x400000);
  // An enemy's knock-down leaves 0xE pending, where the party member's stumble left 0xF.
  EXPECT_EQ(w()->pendingResets, 0xE);
  EXPECT_TRUE(lines_of("comment").empty()) << "the receiver is no enemy";
  EXPECT_TRUE(has("cue 10 0 0")) << "an enemy's hit sound";
}

TEST_F(BtlActionAttack, WithoutTheHpFlagTheGaugeStepsShowTheCurrentValue) {
  w()->flags = 0;
  run();
  EXPECT_TRUE(has("counter T 0 0"));
  // This is the check that tells the cases apart: with the flag set, the last step gives "counter
  // T 0 0" as well, but the first one shows -15.
  EXPECT_FALSE(has("counter T 0 -15"));
}

TEST_F(BtlActionAttack, AKillOfAnEnemyGivesTheNavigatorCommentOrTheMembersVoice) {
  t_->result.killed = 1;
  run();
  EXPECT_TRUE(has("comment 22 1 A")) << "roll 70 is not below 50";
  // The records go together with the packets they point to; the second run then starts again from
  // index 0.
  made.clear(), btlPacketDestroyAll();
  ans.roll = 10;
  run();
  EXPECT_TRUE(has("voice 13 1"));
  EXPECT_FALSE(has("comment 22 1 A"));
  // The kill's linger adds 12.
  EXPECT_NE(lines_of("result A>T")[0].find(" l28 "), std::string::npos);
}

TEST_F(BtlActionAttack, TheStateTableRunsTheAttackAndHandsOverToPacket) {
  BtlActionStateEntry* table = btlActionStateTable();
  // Only the attack gets its real functions back. The packet state keeps its recorders, so the
  // hand-over is seen without that state doing anything.
  table[kBtlActAttack] = saved_[kBtlActAttack];
  a_->flagsA |= kBtlActAUpdate;
  a_->next = a_->prev = 0;
  // Makes the actor the only action in the list; its links were set to 0 above to end the list on
  // both sides.
  w()->actionList = kActor;
  // The action was planted already in the attack state, so only the attack's update runs, and the
  // single init recorded is that of the state it hands over to.
  btlActionUpdateAll();
  EXPECT_TRUE(has("anim A 4 b4 m0 s100"));
  EXPECT_EQ(a_->state, kBtlActPacket);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
}

TEST_F(BtlActionAttack, AKillEndsTheFormationWhenFewEnoughEnemiesAreLeft) {
  w()->reinforceEntry = 3;
  w()->reinforceCount = 5;  // half is 2
  // count less subtract is what remains. In the first row 3 - 1 = 2 is not above half of 5, which
  // is 2, so the formation ends; in the second 4 - 1 = 3 is above it. The living count and the
  // next entry decide only when nothing remains.
  const struct {
    int16_t count, subtract, living, entry;
    uint8_t side;
    int32_t want;
  } cases[] = {
      {3, 1, 0, 3, 0, 1},  // 2 left, not above half
      {4, 1, 0, 3, 0, 0},  // 3 left
      {1, 1, 2, 5, 0, 1},  // none left: 2 living at most half, another entry fits
      {1, 1, 2, 3, 0, 0},  // the same entry
      {1, 1, 3, 5, 0, 0},  // more living than half
      {3, 1, 0, 3, 1, 0},  // an enemy actor
  };
  for (const auto& c : cases) {
    ans.living = c.living, ans.entry = c.entry;
    btl_unit_at(kActorUnit)->side = c.side;
    EXPECT_EQ(btlActionCounterEndsFormation(kActor, c.count, c.subtract), c.want) << c.count << " " << c.living;
  }
  // The last case left the actor an enemy, which alone would give 0. Back on the party's side, the
  // same 3 and 1 that gave 1 above now give 0 because of the -1 entry.
  btl_unit_at(kActorUnit)->side = 0;
  w()->reinforceEntry = -1;
  EXPECT_EQ(btlActionCounterEndsFormation(kActor, 3, 1), 0);
}

}  // namespace
