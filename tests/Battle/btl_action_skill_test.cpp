// The SKILL state's packet graph: an enemy's own cast with its colours, effect script, hit packet,
// reaction and results; the timer that stands in for a missing cast animation; the Semblan summon
// with and without the cut-in and its once-per-action rule; the enemy's summon; the fusion
// spell's streams; targets and entries spaced by the target delay and 7 frames, a block's delay,
// a drain; the actor's collapse; the camera per receiver; the hand-over through the state table.
// Actions, units and tables are planted in guest memory; the providers are recording stand-ins
// that make real packets, so waits and delays are read from the registered packets themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_skill.h"
#include "Battle/btl_light.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace {

// Planted guest addresses. The blocks lie far enough apart that zeroing one leaves its neighbours
// alone, and who() and act() recognise a unit or an action by comparing addresses, so two roles
// must not share one.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActor = 0x1E10000, kTarget = 0x1E11000, kTarget2 = 0x1E12000;
constexpr GuestAddress kActorUnit = 0x1E20000, kTargetUnit = 0x1E21000, kTarget2Unit = 0x1E22000,
                       kSemblanUnit = 0x1E23000;
constexpr GuestAddress kDats = 0x1E30000;  // 0x100 apart
constexpr GuestAddress kPresTable = 0x1E40000, kSkillTable = 0x1E48000;
constexpr GuestAddress kSlotStates = 0x1E50000;  // slot k's state is kSlotStates + k
constexpr GuestAddress kScriptState = 0x1E60000;
// The same id shows up in two bases in the expected texts: 32 in captions, popups and sound
// effects, which print decimal, and S020 in the script's path, which prints hexadecimal.
constexpr uint16_t kSkill = 0x20;

struct Made {
  std::string what;
  BtlPacket* p;
  BtlResolution r;
};
// The position in this list is the packet's number in all the expected texts: a wait printed as
// w4:5 refers to made[5].
std::vector<Made> made;
std::vector<std::string> entered;
std::vector<GuestAddress> released;

struct Answers {
  int32_t fusion = 0, noTarget = 1, physical = 0, down = 0, repelled = 0, nullified = 0, ownSide = 0, support = 0;
  int32_t revives = 0, damaged = 1, firstTime = 0, roll = 70, poisoned = 0, living = 2, frames = 10, length = 30;
  uint32_t cutin = 0xFFFF;
  uint16_t genus = 1;
  int32_t resultFlags = 0, castBlend = -1;
  bool zeroSpeed = false;  // every animation counts 0x7FFFFFFF frames, as one of speed 0 does
} ans;

// Takes up to four numbers, all widened to long, so formats must use %ld or %lX. Unused arguments
// are ignored, and text beyond 127 characters is cut. Callers with more than four numbers join two
// calls.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0, long d = 0) {
  char line[128];
  std::snprintf(line, sizeof line, f, a, b, c, d);
  return line;
}
// One letter per planted unit. A null unit prints as 0, which some packets really carry ("look
// 0>A"), while an address that was not planted prints as a question mark and so fails a comparison
// visibly.
const char* who(GuestAddress u) {
  return u == kActorUnit ? "A" : u == kTargetUnit ? "T" : u == kTarget2Unit ? "U" : u == kSemblanUnit ? "S" : u ? "?" : "0";
}
const char* act(GuestAddress a) { return a == kActor ? "A" : a == kTarget ? "T" : a == kTarget2 ? "U" : "?"; }
// Makes a real packet of the given kind and logs it, so the code under test can set delays and
// waits on it as usual. When r is given it must point to a whole BtlResolution, because the full
// size is copied, and later changes to the source do not reach the log.
BtlPacket* mk(uint32_t kind, const std::string& what, const void* r = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  Made m{what, p, {}};
  if (r) std::memcpy(&m.r, r, sizeof m.r);
  made.push_back(m);
  return p;
}
// Turns an effect state's address back into its slot number: kSlotStates + 33 gives 33, which is
// printed as "aura 33". The script state gets 100, outside the slots' range of 0 to 59, and an
// unknown address gives -1.
long slot_of(GuestAddress s) {
  if (s == kScriptState) return 100;  // the script state
  return s >= kSlotStates && s < kSlotStates + 60 ? static_cast<long>(s - kSlotStates) : -1;
}

// Starts from the default calls and replaces entries one by one, so a call that is not listed here
// keeps its default. The lambdas capture nothing and read ans when they are called, which is why a
// test can change an answer between two runs without installing the table again.
BtlActionSkillCalls standins() {
  BtlActionSkillCalls c = btlActionSkillDefaultCalls();
  c.flush_resets = [](GuestAddress) {};
  // Kind 0 gets the planted script state and any other kind gets null. Releasing merely logs the
  // address, so a test can check that the state was given back and how often.
  c.alloc_state = [](uint16_t k) -> GuestAddress { return k == 0 ? kScriptState : 0; };
  c.release_state = [](GuestAddress s) { released.push_back(s); };
  c.is_fusion = [](int32_t) { return ans.fusion; };
  c.no_target_class = [](GuestAddress) { return ans.noTarget; };
  c.physical = [](int32_t) { return ans.physical; };
  c.any_down = [](GuestAddress) { return ans.down; };
  c.any_repelled = [](GuestAddress) { return ans.repelled; };
  c.nullified = [](GuestAddress) { return ans.nullified; };
  c.all_own_side = [](GuestAddress) { return ans.ownSide; };
  c.support = [](GuestAddress) { return ans.support; };
  c.revives = [](GuestAddress) { return ans.revives; };
  c.damaged = [](GuestAddress) { return ans.damaged; };
  c.scenario_hero = [](GuestAddress) { return 0; };
  c.scenario_ninth = [](GuestAddress) { return 0; };
  c.genus = [](const BtlCommand*) { return ans.genus; };
  // Fills in the centre alone and leaves the other two outputs as they were. The first coordinate,
  // 1, is what the rotate packet's text would show.
  c.group_bounds = [](int32_t, int32_t, float* centre, float*, float*, int32_t) {
    centre[0] = 1.0f, centre[1] = 2.0f, centre[2] = 3.0f;
    return 1.0f;
  };
  c.first_time = [](int32_t) { return ans.firstTime; };
  c.cutin_character = [](GuestAddress) { return ans.cutin; };
  c.rand = [](int32_t) { return ans.roll; };
  c.eff_rand = [] { return 0u; };
  c.placement = [](GuestAddress, GuestAddress, int32_t, int32_t) { return 2; };
  // Adding the animation number makes each count traceable to its animation. The impact frame is
  // 10 + anim and the length on the next line is 30 + anim, so animation 7 has its impact at 17
  // and animation 12 is 42 frames long.
  c.anim_frames = [](BtlUnit*, int32_t anim, float) { return ans.zeroSpeed ? INT32_MAX : ans.frames + anim; };
  c.anim_length = [](GuestAddress, int32_t anim, float) { return ans.zeroSpeed ? INT32_MAX : ans.length + anim; };
  c.blend_frames = [](BtlUnit*, int32_t) { return 9; };
  c.alpha_colour = [](GuestAddress) { return 0x80FFFFFFu; };
  c.semblan_of = [](int32_t) -> DatSemblan* { return nullptr; };
  // Not 1, so that a distance that forgot the scale would show: the dash's 100 becomes 150.
  c.formation_scale = [](GuestAddress) { return 1.5f; };
  c.result_flags = [](GuestAddress) { return ans.resultFlags; };
  c.count_living = [](int32_t, uint32_t) { return ans.living; };
  c.skill_attribute = [](DatUnit*, int32_t) { return 3; };
  // The caller's buffer must hold 32 bytes. Skill 0x20 gives "skill/S020.BED".
  c.format_path = [](int32_t s, char* path) { std::snprintf(path, 32, "skill/S%03X.BED", static_cast<unsigned>(s)); };
  c.boss_formations = [](GuestAddress, GuestAddress*) { return 0; };
  c.boss_cast_blend = [](GuestAddress) { return ans.castBlend; };
  c.boss_cast_anim = [](GuestAddress, int32_t) { return -1; };
  c.boss_aura = [](GuestAddress) -> GuestAddress { return 0; };
  c.boss_camera = [](GuestAddress, GuestAddress) { return 0; };
  c.boss_faces = [](GuestAddress) { return 0; };
  c.boss_cell = [](GuestAddress, float*) {};
  c.boss_skill_fn = [](int32_t) -> GuestAddress { return 0; };
  c.repel_formation = [](GuestAddress) -> GuestAddress { return 0; };
  c.is_poisoned = [](GuestAddress) { return ans.poisoned; };
  c.skill_name = [](GuestAddress u, int32_t s) { return mk(0x504, std::string("caption ") + who(u) + fmt(" %ld", s)); };
  c.item_name = [](GuestAddress u, int32_t i) { return mk(0x505, std::string("item ") + who(u) + fmt(" %ld", i)); };
  c.cast_message = [](GuestAddress u, int32_t v) { return mk(0x506, std::string("cast ") + who(u) + fmt(" %ld", v)); };
  c.hp_ratio = [](GuestAddress u) { return mk(0x501, std::string("hp ratio ") + who(u)); };
  c.counter = [](GuestAddress u, int32_t g, int32_t d) {
    return mk(0x500, std::string("counter ") + who(u) + fmt(" %ld %ld", g, d));
  };
  // The popup's text ends in index/count, so the second of two hits reads 1/2. The resolution is
  // copied into the log with it.
  c.popup = [](GuestAddress s, GuestAddress t, int32_t k, int16_t o, int16_t h, int32_t i, int32_t n, const void* r) {
    return mk(0x50A, std::string("popup ") + who(s) + ">" + who(t) + fmt(" %ld %ld %ld ", k, o, h) + fmt("%ld/%ld", i, n), r);
  };
  c.camera = [](GuestAddress a, uint16_t s) { return mk(0x200, std::string("camera ") + act(a) + fmt(" %ld", s)); };
  // The speed is left out of the text. After the animation number come the blend frames (b) and
  // the mode (m).
  c.anim = [](GuestAddress u, int16_t an, int16_t b, float, int32_t m) {
    return mk(0x100, std::string("anim ") + who(u) + fmt(" %ld b%ld m%ld", an, b, m));
  };
  c.idle_blend = [](GuestAddress u, int32_t b) { return mk(0x104, std::string("idle ") + who(u) + fmt(" b%ld", b)); };
  c.idle_return = [](GuestAddress u, int16_t, float, int32_t) { return mk(0x103, std::string("idle return ") + who(u)); };
  c.wait_idle = [](GuestAddress u) { return mk(0x105, std::string("wait idle ") + who(u)); };
  c.rotate = [](GuestAddress u, const float* p, int32_t m) {
    return mk(0x10D, std::string("rotate ") + who(u) + fmt(" %ld %ld", static_cast<long>(p[0]), m));
  };
  c.rotate_toward = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(0x10E, std::string("toward ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.look_at_point = [](GuestAddress u, const float*, int32_t m) {
    return mk(0x117, std::string("look point ") + who(u) + fmt(" %ld", m));
  };
  c.look_at = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(0x118, std::string("look ") + who(u) + ">" + who(t) + fmt(" %ld", m));
  };
  c.look_at_off = [](GuestAddress u, int32_t m) { return mk(0x119, std::string("look off ") + who(u) + fmt(" %ld", m)); };
  c.model = [](GuestAddress u, int32_t id, int32_t m) {
    return mk(0x10F, std::string("model ") + who(u) + fmt(" %ld %ld", id, m));
  };
  c.colour_fade = [](GuestAddress u, uint32_t col, int32_t a, int32_t b, int32_t m, int32_t x) {
    return mk(0x112, std::string("fade ") + who(u) + fmt(" %08lX %ld %ld ", col, a, b) + fmt("m%ld %ld", m, x));
  };
  c.hide_weapons = [](GuestAddress u) { return mk(0x116, std::string("hide weapons ") + who(u)); };
  c.show_weapons = [](GuestAddress u) { return mk(0x115, std::string("show weapons ") + who(u)); };
  c.res_release = [](GuestAddress u) { return mk(0x110, std::string("release ") + who(u)); };
  c.hit = [](GuestAddress a) { return mk(0x702, std::string("hit ") + act(a)); };
  c.step = [](GuestAddress a, int32_t f, int32_t m) { return mk(0xB01, std::string("step ") + act(a) + fmt(" %ld %ld", f, m)); };
  c.turn = [](GuestAddress s, GuestAddress a, GuestAddress t, int32_t k) {
    return mk(0xB02, std::string("place ") + who(s) + " " + act(a) + " " + who(t) + fmt(" %ld", k));
  };
  c.dash = [](GuestAddress u, GuestAddress t, float d, int32_t) {
    return mk(0xB00, std::string("dash ") + who(u) + ">" + who(t) + fmt(" %ld", static_cast<long>(d)));
  };
  c.named = [](GuestAddress s, const char* path, int16_t m) {
    return mk(0x400, fmt("script %ld ", slot_of(s)) + path + fmt(" m%ld", m));
  };
  c.formation = [](GuestAddress s, GuestAddress a, GuestAddress b, int32_t anchor, int32_t f) {
    return mk(0x301, fmt("fx %ld ", slot_of(s)) + who(a) + "," + who(b) + fmt(" a%ld f%lX", anchor, f));
  };
  // keep is the uid of another packet, printed as k and that packet's index so the text does not
  // depend on how uids are handed out. Zero, or a uid that no logged packet has, prints as k-1.
  c.play_for = [](GuestAddress s, GuestAddress u, int32_t d, uint64_t keep, int32_t f) {
    long idx = -1;
    for (size_t i = 0; i < made.size(); ++i)
      if (keep && made[i].p->uid == keep) idx = static_cast<long>(i);
    return mk(0x302, fmt("aura %ld ", slot_of(s)) + who(u) + fmt(" %ld k%ld ", d, idx) + fmt("f%lX", f));
  };
  // The two numbers are the last two arguments; the amounts are not in the text but in the copied
  // resolution, which tests read through find().
  c.result = [](GuestAddress a, GuestAddress r, const void* res, int16_t o, int16_t k) {
    return mk(0x700, std::string("result ") + act(a) + ">" + act(r) + fmt(" %ld %ld", o, k), res);
  };
  c.record = [](GuestAddress a) { return mk(0x703, std::string("record ") + act(a)); };
  c.turn_bonus = [](GuestAddress, uint32_t code) { return mk(0x701, fmt("bonus %ld", code)); };
  c.comment = [](GuestAddress a, int32_t i, int32_t x, int32_t, int32_t) {
    return mk(0x800, fmt("comment %ld %ld ", i, x) + act(a));
  };
  c.channel_cue = [](int32_t a, int32_t b, int32_t q) { return mk(0x902, fmt("cue %ld %ld %ld", a, b, q)); };
  c.skill_se = [](int32_t s, int32_t d) { return mk(0x903, fmt("se %ld %ld", s, d)); };
  c.cue_queue = [](int32_t m) { return mk(0x904, fmt("queue %ld", m)); };
  c.stream = [](int32_t ch, const char* n) { return mk(0x905, fmt("stream %ld ", ch) + n); };
  c.set_cue20 = [](GuestAddress u) { return mk(0x906, std::string("cue20 on ") + who(u)); };
  c.clear_cue20 = [](GuestAddress u) { return mk(0x907, std::string("cue20 off ") + who(u)); };
  c.voice = [](GuestAddress, int32_t k, int32_t x, int32_t) { return mk(0xA01, fmt("voice %ld %ld", k, x)); };
  c.sbn = [](uint16_t ch, uint16_t s) { return mk(0xC00, fmt("cutin %ld %ld", ch, s)); };
  c.sbn_play = [] { return mk(0xC01, "cutin play"); };
  c.sbn_end = [] { return mk(0xC02, "cutin end"); };
  c.fusion_cutin = [](uint32_t ch, uint32_t s) { return mk(0xC09, fmt("fusion %ld %lX", ch, s)); };
  c.fusion_run = [] { return mk(0xC0A, "fusion run"); };
  c.colour_lerp = [](uint32_t, uint32_t, int32_t f) { return mk(0x600, fmt("lerp %ld", f)); };
  c.colour_work = [](uint32_t, uint32_t, uint32_t, int32_t f, uint16_t x) { return mk(0x602, fmt("work %ld %ld", f, x)); };
  c.tint = [](uint32_t, int32_t f) { return mk(0x604, fmt("tint %ld", f)); };
  c.others_out = [](GuestAddress a, uint16_t s, int32_t f) { return mk(0x606, std::string("others ") + act(a) + fmt(" %lX %ld", s, f)); };
  c.timing = [](int32_t f) { return mk(0xB05, fmt("timing %ld", f)); };
  c.screen_fade = [](int32_t f, uint16_t m) { return mk(0x608, fmt("screen fade %ld %ld", f, m)); };
  c.colour_fade_all = [](int32_t f) { return mk(0x609, fmt("colour fade %ld", f)); };
  c.fade_in = [](int32_t f) { return mk(0x607, fmt("fade in %ld", f)); };
  c.set_flags = [](uint32_t m) { return mk(0xFF02, fmt("set flags %lX", m)); };
  c.callback = [](GuestAddress, GuestAddress) { return mk(0xFF01, "callback"); };
  c.timer = [] { return mk(0xFF00, "timer"); };
  return c;
}

// Prints one wait as tag, kind and target: w for a start wait, e for an end wait. A wait that
// holds nothing back prints as an empty string, so unused slots leave no trace in the line.
std::string wait_text(const BtlPacketWait& w, char tag) {
  if (w.kind == kBtlWaitAlways || w.kind == 0) return "";
  if (w.kind == kBtlWaitKindGone || w.kind == kBtlWaitKindLive)
    return fmt(" %c%ld:", tag, w.kind) + fmt("%lX", static_cast<long>(w.param));
  long idx = -1;
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i].p->uid == w.param) idx = static_cast<long>(i);
  return fmt(" %c%ld:%ld", tag, w.kind, idx);
}

// One line per packet: list, what, start delay, start waits (kind and the index of the packet
// waited on), end wait, linger, owned and detached marks.
std::vector<std::string> graph() {
  // Reads the delays and waits from the live packets, so it must run before btlPacketDestroyAll().
  // It can be called repeatedly; nothing is consumed. A zero delay or linger is left out of the
  // line.
  std::vector<std::string> out;
  for (const Made& m : made) {
    const BtlPacket* p = m.p;
    std::string line = fmt("L%ld ", p->list) + m.what;
    if (p->startDelay) line += fmt(" d%ld", p->startDelay);
    line += wait_text(p->startWaits[0], 'w') + wait_text(p->startWaits[1], 'w') + wait_text(p->endWaits[0], 'e');
    if (p->linger) line += fmt(" l%ld", p->linger);
    // The letter o means the packet carries an action's uid, and x means its counted flag is
    // clear.
    if (p->actionUid) line += " o";
    if (!(p->flags & kBtlPacketCounted)) line += " x";
    out.push_back(line);
  }
  return out;
}
// Compares the whole text given to mk(), without list, delay or waits. With duplicates the first
// one made wins, and -1 means none. Tests look indices up this way so that an extra packet earlier
// in the build does not break them.
long index_of(const std::string& what) {
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i].what == what) return static_cast<long>(i);
  return -1;
}
bool has(const std::string& what) { return index_of(what) >= 0; }
// The pointer goes into the made vector, so it must not be kept across run() or rerun(), which add
// to or empty that vector.
const Made* find(const std::string& what) {
  const long i = index_of(what);
  return i < 0 ? nullptr : &made[i];
}
// Matches the text anywhere in the finished graph line, not just at its start, since each line
// begins with the list number. The lines come back in the order the packets were made.
std::vector<std::string> lines_of(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : graph())
    if (l.find(prefix) != std::string::npos) out.push_back(l);
  return out;
}
// For a missing packet it returns a text naming what was sought, so a failing comparison says
// which packet is absent and no index of -1 reaches the vector.
std::string line_of(const std::string& what) {
  const long i = index_of(what);
  return i < 0 ? std::string("(none: ") + what + ")" : graph()[i];
}

// Stands in for the states' init functions. It logs the state the action has already been moved
// to, so "init 30" names the state that took over.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

// Fixture with one planted action ready to cast: SetUp() builds a lone enemy cast at one party
// member, tests bend that scene, run() builds the packets, and the helpers above read them back.
// The state table and the provider table are shared by the process, so TearDown() puts both back.
class BtlActionSkill : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a fresh battle work the lines below would write through an invalid work pointer, so
    // a fatal failure in there ends the set-up at once.
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    // Keeps the real entries for TearDown(), and for the last test, which puts the real SKILL
    // entry back.
    saved_.assign(t, t + kBtlActStateCount);
    // The table stores guest addresses, so the two host recorders are converted before they go
    // into it. Filling all states with them keeps the hand-over from running a real next state.
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), entered.clear(), released.clear();
    // Static because btlActionSkillUseCalls() is handed a pointer that is still used after SetUp()
    // has returned. It is filled again for each test.
    static BtlActionSkillCalls c;
    c = standins();
    btlActionSkillUseCalls(&c);
    for (int k = 0; k < 60; ++k) w()->formationSlots[k] = kSlotStates + k;
    w()->reinforceEntry = -1;
    // The presentation row of the skill: target delay 4, no flags.
    std::memset(qz_g2h(kPresTable), 0, 28 * 0x200);
    qz_guest_write32(kBtlSkillPresentationWord, kPresTable);
    row()->targetDelay = 4;
    std::memset(qz_g2h(kSkillTable), 0, 44 * 0x200);
    qz_guest_write32(kDatSkillRowsWord, kSkillTable);
    // An enemy (no Semblan set-up) casting at one party member.
    a_ = plant(kActor, kActorUnit, 1, 40, 0);
    t_ = plant(kTarget, kTargetUnit, 0, 2, 1);
    // Planted but not aimed at: targetCount stays 1 until a test adds this action to the target
    // list.
    u_ = plant(kTarget2, kTarget2Unit, 0, 3, 2);
    a_->command.targets[0] = kTarget;
    a_->command.targetCount = 1;
    a_->command.kind = 2;
    // Both ids start out equal. The fusion test changes the chosen one alone, which is how its
    // streams get another number than the script's path.
    a_->command.skillId = kSkill;
    a_->command.chosenSkillId = kSkill;
    // Not zero, so that packets owned by the action can be told from packets owned by none, whose
    // actionUid is 0.
    a_->uid = 0x77;
    a_->state = kBtlActSkill;
    a_->result.commentIndex = -1;
    // One hit for 30 HP with reaction 5. The reaction is the animation the target plays, so it
    // shows up as "anim T 5".
    entry(t_, 0, -30, 5);
    t_->result.entryCount = 1, t_->result.outcome = 1, t_->result.hitKind = 1;
  }
  // Destroying the packets leaves the pointers in made dangling; nothing reads them until the next
  // SetUp() empties the list.
  void TearDown() override {
    btlPacketDestroyAll();
    btlActionSkillUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kBtlSkillPresentationWord, 0);
    qz_guest_write32(kDatSkillRowsWord, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // Gives the live row in guest memory, so writing through it changes what the next run reads. The
  // id must stay below 0x200, the part of the table that SetUp() clears.
  static BtlSkillPresentation* row(uint16_t skill = kSkill) {
    return qz_guest_ptr<BtlSkillPresentation>(kPresTable + 28u * skill);
  }
  // Resets the entry before setting the two values, so the remaining fields have their neutral
  // values and not just zeros. It does not touch entryCount; the caller must raise that, or the
  // entry goes unread.
  static void entry(BtlAction* t, int j, int32_t hp, int8_t reaction) {
    btlActionResolutionReset(&t->result.entries[j]);
    t->result.entries[j].hpDelta = hp;
    t->result.entries[j].reaction = reaction;
  }
  // Zeroes the unit, its data record and the action, then links them: the action to the unit, the
  // unit to the record. slot picks the record, 0x100 bytes apart, so each unit needs its own. The
  // action comes back with no targets and no flags.
  static BtlAction* plant(GuestAddress action, GuestAddress unit, uint8_t side, uint16_t charId, int slot) {
    std::memset(qz_g2h(unit), 0, sizeof(BtlUnit));
    const GuestAddress d = kDats + 0x100 * slot;
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    qz_guest_ptr<DatUnit>(d)->hp = 40;
    BtlUnit* u = btl_unit_at(unit);
    u->side = side;
    u->charId = charId;
    u->datUnit = d;
    auto* a = qz_guest_ptr<BtlAction>(action);
    std::memset(a, 0, sizeof *a);
    a->unit = unit;
    return a;
  }
  // A party member with a Semblan out (id 12) and its Semblan set-up.
  void party_with_semblan() {
    // Moves the planted actor to the party's side and the target to the enemy's. The flag on the
    // action is what asks for the summon: a test that wants the party member's own cast calls this
    // and then clears flagsB, leaving the Semblan unit attached.
    BtlUnit* u = btl_unit_at(kActorUnit);
    u->side = 0, u->charId = 2;
    std::memset(qz_g2h(kSemblanUnit), 0, sizeof(BtlUnit));
    btl_unit_at(kSemblanUnit)->side = 2;
    btl_unit_at(kSemblanUnit)->charId = 12;
    u->semblan = kSemblanUnit;
    a_->flagsB |= kBtlActBSemblan;
    btl_unit_at(kTargetUnit)->side = 1;
    ans.genus = 2;
  }
  // Calls the state's update directly, past the state table. One call builds the whole graph, and
  // the hand-over to the next state happens within it.
  void run() { btlActionUpdateStateSkill(a_); }
  // Clears the logs and the packets but leaves the action, the units, the presentation row and ans
  // as the last run left them. Flags set by one run therefore act on the next, which several tests
  // depend on and others undo by hand.
  void rerun() {
    made.clear(), entered.clear(), released.clear();
    btlPacketDestroyAll();
    run();
  }
  BtlAction* a_ = nullptr;
  BtlAction* t_ = nullptr;
  BtlAction* u_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

// Compares the complete list, so an added, missing or moved packet fails here and shifts the
// indices after it. To read a line, take entry 7: list 0, the step, 11 frames after its wait of
// kind 4 on packet 5, the cast, and owned by the action.
TEST_F(BtlActionSkill, AnEnemysOwnCastBuildsCastColoursScriptHitReactionResultsAndTheClose) {
  run();
  // Animation 7 (non-physical, no boss cast) has its impact at 10 + 7 = 17: the step waits
  // 17 - 6 = 11 frames after the cast, the aura lasts 17 + 12 frames, the script starts 17 + 6
  // frames after the cast.
  const std::vector<std::string> expected = {
      /* 0 */ "L0 toward A>T 0 o", "L1 look 0>A 3 o", "L1 look off A 0 o", "L1 hit A o", "L3 caption A 32 d1 o",
      /* 5 */ "L1 anim A 7 b6 m3 o", "L0 camera A 17 w4:5 o", "L0 step A 0 1 d11 w4:5 o", "L0 camera A 22 w4:7 o",
      /* 9 */ "L1 aura 33 A 29 k-1 f100 w4:5 o", "L1 cue 10 2 5 w4:5",
      /* 11 */ "L1 lerp 16 w4:5 o", "L1 work 16 0 w4:5 o", "L1 tint 16 w4:5 o", "L1 others A 20 8 w4:5 o",
      /* 15 */ "L1 script 100 skill/S020.BED m0 d23 o", "L1 se 32 0 w4:15 o", "L2 fx 100 A,T a0 f0 w4:15 w4:16",
      "L1 queue 0 w5:17",
      /* 19 */ "L1 hp ratio T o", "L2 fx 100 A,T a1 f1000 w4:15 w4:16", "L1 queue 1 w5:20",
      "L1 look 0>T 3 w5:20 o", "L1 look T>A 0 w5:20 o",
      /* 24 */ "L1 anim T 5 b0 m0 w11:20 o", "L1 toward T>A 2 w5:24 o x", "L1 result A>T 1 1 w5:24 o",
      "L1 record T w5:24 o", "L1 record A w5:24 o", "L1 bonus 0 w5:24 o", "L3 counter T 0 0 w5:24 o x",
      "L3 popup A>T 32 1 1 0/1 w5:24 o x",
      /* 32 */ "L1 voice 14 0 d7 w5:24",
      /* 33: the enemy's return after 8 frames, the linger 30 as its end linger */
      "L1 idle return A d8 w11:20 l30 o", "L1 timing 16 w4:33 o x", "L1 screen fade 16 0 w4:33 o x",
      "L1 colour fade 16 w4:33 o x", "L0 fade in 8 w4:20 o x"};
  EXPECT_EQ(graph(), expected);
  // The amount is not part of the packet's text, so it is checked in the copied resolution: the
  // planted -30 must arrive unchanged.
  EXPECT_EQ(find("result A>T 1 1")->r.hpDelta, -30);
  EXPECT_EQ(released, std::vector<GuestAddress>{kScriptState}) << "the script state is released";
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  EXPECT_EQ(a_->prevState, kBtlActSkill);
  EXPECT_TRUE(a_->flagsA & kBtlActALookAtReleased);

  // The same scene again with one answer changed, so the different next state can come from
  // nothing else.
  ans.poisoned = 1;
  rerun();
  EXPECT_EQ(entered, std::vector<std::string>{"init 25"}) << "poisoned: BAD DAMAGE";
}

// With the row's flag set, a timer packet takes the cast animation's place as the one the colours
// wait on. The caption comes 3 frames in, where the scene with an animation has 1.
TEST_F(BtlActionSkill, WithoutACastAnimationItsTimerStillAnchorsTheColoursAndTheCaptionComesLater) {
  row()->flags = 0x0100;  // byte 3 bit 0x01
  run();
  EXPECT_EQ(line_of("timer"), "L1 timer o");
  EXPECT_FALSE(has("anim A 7 b6 m3"));
  EXPECT_TRUE(lines_of("camera A 17").empty()) << "no recite camera without the animation";
  const long timer = index_of("timer");
  // The index is looked up, because leaving out the animation and its camera shifts the numbers of
  // the first test.
  EXPECT_EQ(line_of("lerp 16"), fmt("L1 lerp 16 w4:%ld o", timer));
  EXPECT_EQ(line_of("others A 20 8"), fmt("L1 others A 20 8 w4:%ld o", timer));
  EXPECT_EQ(line_of("caption A 32"), "L3 caption A 32 d3 o");
}

// Follows the cut-in as a chain: cast, cut-in, its play, the voice, the cue, the cue flag and the
// end each wait on the one before, while the step and the Semblan's model hang on the play. Then
// the action runs a second time to show that the cut-in is used up.
TEST_F(BtlActionSkill, APartySummonWithTheFirstTimeCutInPlaysItOnceAndTheSemblanEntersAfterIt) {
  party_with_semblan();
  // The roll is still 70, which would refuse the cut-in, so it can play here just because of the
  // first-time answer.
  ans.firstTime = 1, ans.cutin = 2;
  run();
  EXPECT_TRUE(a_->flagsA & kBtlActACutInVoice);
  const long cast = index_of("anim A 12 b6 m4");
  const long sbn = index_of("cutin 2 12"), play = index_of("cutin play");
  ASSERT_GE(cast, 0);
  ASSERT_GE(sbn, 0);
  EXPECT_EQ(line_of("cue20 off A"), "L1 cue20 off A o") << "the actor's cue flag cleared first";
  EXPECT_EQ(line_of("cutin 2 12"), fmt("L1 cutin 2 12 w4:%ld o", cast));
  EXPECT_EQ(line_of("cutin play"), fmt("L1 cutin play w4:%ld o", sbn));
  const long voice = index_of("voice 12 12");
  EXPECT_EQ(line_of("voice 12 12"), fmt("L1 voice 12 12 w5:%ld o", play));
  EXPECT_EQ(line_of("cue 10 2 18"), fmt("L1 cue 10 2 18 d5 w5:%ld o", voice));
  EXPECT_EQ(line_of("cue20 on A"), fmt("L1 cue20 on A w4:%ld o", index_of("cue 10 2 18")));
  EXPECT_EQ(line_of("cutin end"), fmt("L1 cutin end w4:%ld o", index_of("cue20 on A")));
  // Base 0: the step right after the cut-in plays; the model runs from the play until the step.
  const long step = index_of("step A 0 1");
  EXPECT_EQ(line_of("step A 0 1"), fmt("L0 step A 0 1 w4:%ld o", play));
  EXPECT_EQ(line_of("place S A T 32"), fmt("L0 place S A T 32 w5:%ld o", step));
  EXPECT_EQ(line_of("model S 12 29"), fmt("L1 model S 12 29 w5:%ld e5:%ld o", play, step));
  const long model = index_of("model S 12 29");
  // Summon animation 2 on the Semblan 15 frames after the model; its impact 12 gives the
  // effect delay 12 + 18; the script starts in the cut-in style.
  const long summonAnim = index_of("anim S 2 b0 m2");
  EXPECT_EQ(line_of("anim S 2 b0 m2"), fmt("L1 anim S 2 b0 m2 d15 w4:%ld o", model));
  EXPECT_EQ(line_of("fade S 80FFFFFF 8 0 m3 1"), fmt("L1 fade S 80FFFFFF 8 0 m3 1 w4:%ld o", summonAnim));
  const std::vector<std::string> script = lines_of("script 100");
  ASSERT_EQ(script.size(), 1u);
  // Two loose checks on the script: m1 is the cut-in style, where a plain cast has m0, and it must
  // wait on the cut-in's play.
  EXPECT_NE(script[0].find(" m1 "), std::string::npos);
  EXPECT_NE(script[0].find(fmt("w5:%ld", play)), std::string::npos);
  EXPECT_EQ(line_of("se 32 1"), fmt("L1 se 32 1 w5:%ld o", play));
  // The party's recite camera anchors the colours; the other party members' weapons hide.
  const long recite = index_of("camera A 16");
  EXPECT_EQ(line_of("lerp 16"), fmt("L1 lerp 16 w4:%ld o", recite));
  EXPECT_EQ(line_of("hide weapons A"), fmt("L1 hide weapons A w4:%ld o", cast));
  EXPECT_EQ(line_of("show weapons A"), fmt("L1 show weapons A d6 w4:%ld o", cast));
  // The Semblan leaves at the close: its fade 15 frames after the last hit's query, then its
  // resources go; the leave effect lasts the summon impact.
  const long fade = index_of("fade S 00FFFFFF 8 0 m4 0");
  ASSERT_GE(fade, 0);
  EXPECT_EQ(line_of("release S"), fmt("L1 release S d1 w4:%ld o", fade));
  EXPECT_EQ(line_of("aura 50 S 12 k-1 f2100"), fmt("L2 aura 50 S 12 k-1 f2100 w4:%ld o", summonAnim));
  EXPECT_TRUE(has("idle A b9")) << "the summon's return blends over animation 15's frames";

  // The same action again: the cut-in was used, the Semblan comes after the cast.
  rerun();
  // firstTime still answers 1 on this run. What stops the cut-in is kBtlActACutInVoice, which the
  // first run left in flagsA.
  EXPECT_FALSE(has("cutin 2 12"));
  const long cast2 = index_of("anim A 12 b6 m4");
  // Base = animation 12's length 42 + 6; the step comes 48 - (48 >> 3) frames after the cast.
  EXPECT_EQ(line_of("step A 0 1"), fmt("L0 step A 0 1 d42 w4:%ld o", cast2));
  // 42 + 6 = 48 frames, counted with no packet to wait on. The mode is 13 here and 29 with the
  // cut-in.
  EXPECT_EQ(line_of("model S 12 13"), "L1 model S 12 13 d48 o");
}

// Not the first time, but a target is down: the cut-in plays on a roll of datCalcRand(100) below 20.
TEST_F(BtlActionSkill, APartySummonOnADownedTargetPlaysTheCutInOnARollBelowTwenty) {
  party_with_semblan();
  // firstTime stays 0, so the roll alone decides. The rows test both sides of the limit: 19 plays
  // and 20 does not.
  ans.down = 1, ans.cutin = 2;
  const struct {
    int32_t roll;
    bool plays;
  } rows[] = {{0, true}, {19, true}, {20, false}, {99, false}};
  for (const auto& row : rows) {
    ans.roll = row.roll;
    // Needed for the rows to be independent: a row that plays sets the flag, and with it still set
    // the following row would be refused whatever its roll.
    a_->flagsA &= ~kBtlActACutInVoice;
    rerun();
    EXPECT_EQ(has("cutin 2 12"), row.plays) << "roll " << row.roll;
    EXPECT_EQ((a_->flagsA & kBtlActACutInVoice) != 0, row.plays) << "roll " << row.roll;
  }
}

// Animations of speed 0 count 0x7FFFFFFF frames: every delay the build adds to one wraps as the
// console's 32-bit add does (a negative sum is no delay where the build takes the larger of it and
// 0; a packet keeps the low 16 bits).
TEST_F(BtlActionSkill, FrameCountsOfAZeroSpeedAddAsTheConsolesThirtyTwoBitAdd) {
  // Makes both the impact count and the length INT32_MAX, so even a small addition passes the top
  // of the signed range.
  ans.zeroSpeed = true;
  // An enemy's own cast: the aura's 0x7FFFFFFF + 12 and the script's + 6.
  run();
  // 2147483647 + 12 = 2147483659, which is 2147483659 - 4294967296 = -2147483637 as a signed
  // 32-bit number. The aura gets the length as an argument, so the full value shows.
  EXPECT_TRUE(has("aura 33 A -2147483637 k-1 f100"));
  // 0x7FFFFFFF + 6 = 0x80000005. The packet keeps the low 16 bits, 0x0005, hence d5.
  EXPECT_EQ(line_of("script 100 skill/S020.BED m0"), "L1 script 100 skill/S020.BED m0 d5 o");
  // A party summon with the Semblan after the cast: its base 0x7FFFFFFF + 6 and the effect's
  // 0x7FFFFFFF + 18 - 12 (the lead) both wrap.
  party_with_semblan();
  row()->flags = 0x4000;  // the 12-frame lead
  rerun();
  EXPECT_EQ(line_of("model S 12 13"), "L1 model S 12 13 d5 o");
  // 0x7FFFFFFF + 18 - 12 = 0x80000005 is negative as a signed number, so the larger of it and 0 is
  // 0 and no delay is printed. The model one line up has the same sum without that lower bound and
  // keeps d5.
  EXPECT_EQ(line_of("script 100 skill/S020.BED m0"),
            fmt("L1 script 100 skill/S020.BED m0 w4:%ld o", index_of("model S 12 13")));
}

// The roll of 99 and a firstTime of 0 would refuse a party member's cut-in, so its appearance
// shows that an enemy needs no more than a voice other than 0xFFFF.
TEST_F(BtlActionSkill, AnEnemyWithASemblanSetUpSummonsAndPlaysItsCutInWheneverItHasAVoice) {
  a_->flagsB |= kBtlActBSemblan;
  // Set up by hand and not through party_with_semblan(), which would move the actor to the party's
  // side.
  std::memset(qz_g2h(kSemblanUnit), 0, sizeof(BtlUnit));
  btl_unit_at(kSemblanUnit)->charId = 7;
  btl_unit_at(kActorUnit)->semblan = kSemblanUnit;
  ans.roll = 99, ans.cutin = 5;
  run();
  EXPECT_TRUE(has("cutin 5 7")) << "no roll decides an enemy's cut-in";
  EXPECT_TRUE(has("camera A 17")) << "the enemy's recite camera";
  EXPECT_FALSE(has("hide weapons A"));
  EXPECT_TRUE(has("idle A b9"));

  EXPECT_TRUE(has("anim A 12 b6 m4")) << "no boss blend: 6";
  // Clears the used mark left by the first run. Without this the missing cut-in below would prove
  // nothing about the voice 0xFFFF.
  a_->flagsA = 0;
  ans.cutin = 0xFFFF, ans.castBlend = 3;
  rerun();
  EXPECT_FALSE(has("cutin play"));
  EXPECT_TRUE(has("model S 7 13"));
  EXPECT_TRUE(has("anim A 12 b3 m4")) << "the boss rule's cast blend";
}

// Goes through the five spells that have the flash stream alone, then one that also has its own.
// The checks after the loop read the packets of the last run, so 0x115 must stay the last case.
TEST_F(BtlActionSkill, AFusionSpellPlaysTheFlashStreamAndItsOwnUnlessItIsOneOfTheFive) {
  party_with_semblan();
  ans.fusion = 1;
  const struct {
    uint16_t spell;
    bool own;
  } cases[] = {{0x113, false}, {0x114, false}, {0x117, false}, {0x11C, false}, {0x11D, false}, {0x115, true}};
  for (const auto& c : cases) {
    // Only the chosen id changes. The script is still the one of skill 0x20, while the stream's
    // name is made from the spell in hexadecimal: 0x115 gives SK_115.ADX.
    a_->command.chosenSkillId = c.spell;
    rerun();
    const long run = index_of("fusion run");
    ASSERT_GE(run, 0);
    EXPECT_EQ(line_of("stream 3 SK_FLASH.ADX"), fmt("L1 stream 3 SK_FLASH.ADX w5:%ld o", run));
    char own[32];
    std::snprintf(own, sizeof own, "stream 3 SK_%03X.ADX", c.spell);
    if (c.own)
      EXPECT_EQ(line_of(own), std::string("L1 ") + own + " w10:400 w10:903 o") << c.spell;
    else
      EXPECT_FALSE(has(own)) << c.spell;
  }
  // The fusion cut-in waits the cast's length + 6; the spell animation (25) waits animation
  // 23's length after the run; the script waits 10 + 25 = 35 frames after the spell animation.
  const long cast = index_of("anim A 12 b6 m4");
  // 48 is animation 12's length, 30 + 12 = 42, plus 6. The 53 below is animation 23's length, 30 +
  // 23.
  EXPECT_EQ(line_of("fusion 2 115"), fmt("L1 fusion 2 115 d48 w4:%ld o", cast));
  const long spell = index_of("anim A 25 b0 m2");
  EXPECT_EQ(line_of("anim A 25 b0 m2"), fmt("L1 anim A 25 b0 m2 d53 w4:%ld o", index_of("fusion run")));
  // The build makes this timer directly before the script, so it is found by position and not by
  // the text "timer", which would return the first one made.
  const long timer = index_of("script 100 skill/S020.BED m1") - 1;
  EXPECT_EQ(graph()[timer], fmt("L1 timer d35 w4:%ld o", spell));
  EXPECT_EQ(line_of("script 100 skill/S020.BED m1"),
            fmt("L1 script 100 skill/S020.BED m1 w5:%ld e5:%ld o", index_of("fusion 2 115"), timer));
}

// The action still has its Semblan flag, yet the item is used by the actor itself: animation 21 is
// cast, the step, camera, aura and colours wait on it, and at the close the Semblan is not
// released.
TEST_F(BtlActionSkill, AnItemOnSeveralAlliesCastsAnimationTwentyOneWithTheOneTargetCamera) {
  party_with_semblan();
  a_->command.kind = 3;
  a_->command.itemId = 5;
  btl_unit_at(kTargetUnit)->side = 0;
  ans.ownSide = 1, ans.genus = 1;
  run();
  EXPECT_EQ(line_of("item A 5"), "L3 item A 5 d1 o") << "the item's caption";
  EXPECT_FALSE(has("caption A 32"));
  EXPECT_EQ(line_of("look off 0 3"), "L1 look off 0 3 o");
  EXPECT_TRUE(w()->flags & 0x400000);
  EXPECT_EQ(w()->pendingResets, 0x6);
  const long cast = index_of("anim A 21 b6 m0");
  ASSERT_GE(cast, 0);
  EXPECT_EQ(line_of("step A 0 1"), fmt("L0 step A 0 1 w4:%ld o", cast));
  EXPECT_EQ(line_of("camera A 23"), fmt("L0 camera A 23 w4:%ld o", cast));
  EXPECT_EQ(line_of("aura 56 A 0 k-1 f100"), fmt("L1 aura 56 A 0 k-1 f100 w4:%ld o", cast));
  EXPECT_EQ(line_of("lerp 16"), fmt("L1 lerp 16 w4:%ld o", cast));
  // Animation 21's length 51 + 6, with no anchor; the camera per receiver follows.
  EXPECT_EQ(line_of("script 100 skill/S020.BED m0"), "L1 script 100 skill/S020.BED m0 d57 o");
  EXPECT_TRUE(has("camera T 24"));
  EXPECT_TRUE(has("idle A b6")) << "the item's return blends over 6 frames";
  EXPECT_FALSE(has("release S")) << "an item does not dismiss the Semblan";
}

// Two targets, the first blocking a single hit and the second taking two, so the three kinds of
// spacing show up together: 4 frames between targets, 7 between entries, and 10 more for results
// from the block onward.
TEST_F(BtlActionSkill, TargetsStartATargetDelayApartEntriesReactSevenFramesApartAndABlockDelaysLaterResults) {
  a_->command.targets[1] = kTarget2;
  a_->command.targetCount = 2;
  // Replaces the plain outcome of 1 from SetUp(); entry and hit kind stay as they were.
  t_->result.outcome = 0x400;  // the first target blocks
  entry(u_, 0, -10, 3);
  entry(u_, 1, -12, 4);
  u_->result.entryCount = 2, u_->result.outcome = 1, u_->result.hitKind = 1;
  run();
  const std::vector<std::string> hits = lines_of("fx 100 A,");
  ASSERT_EQ(hits.size(), 3u);  // the effect packet, then one hit packet per target
  EXPECT_EQ(hits[1], "L2 fx 100 A,T a1 fC00 w4:15 w4:16") << "blocked: flags | 0xC00, target start 0";
  EXPECT_EQ(hits[2], "L2 fx 100 A,U a1 f1000 d4 w4:15 w4:16") << "the second target a target delay later";
  const long hitU = index_of("fx 100 A,U a1 f1000");
  EXPECT_EQ(line_of("anim U 3 b0 m0"), fmt("L1 anim U 3 b0 m0 w11:%ld o", hitU));
  // The second entry waits on the same hit packet as the first and gets 7 x 1 frames, rather than
  // waiting on the first reaction.
  EXPECT_EQ(line_of("anim U 4 b0 m0"), fmt("L1 anim U 4 b0 m0 d7 w11:%ld o", hitU));
  // The block plays slot 27 and its cue; its own results and every later target's come 10
  // frames late.
  EXPECT_TRUE(has("fx 27 A,T a1 f0") && has("cue 12 2 7"));
  const long r1 = index_of("anim U 4 b0 m0");
  EXPECT_EQ(lines_of("result A>U").size(), 2u);
  // The spaces around d10 keep it from matching a longer number such as d100.
  for (const std::string& l : lines_of("result A>U")) EXPECT_NE(l.find(" d10 "), std::string::npos) << l;
  for (const std::string& l : lines_of("result A>T")) EXPECT_NE(l.find(" d10 "), std::string::npos) << l;
  EXPECT_EQ(lines_of("popup A>U 32 1 1").size(), 2u);
  EXPECT_TRUE(has("popup A>U 32 1 1 1/2")) << "the hit index and the count";
  // Only the last entry of the last target applies the actor's own buff clears.
  EXPECT_EQ(lines_of("record A").size(), 1u);
  // r1 is the reaction of the last entry of the last target, so the actor's record is applied
  // once, after everything else has landed, and carries the block's 10 frames too.
  EXPECT_EQ(line_of("record A"), fmt("L1 record A d10 w5:%ld o", r1));
}

// The drained HP goes back as a result of the actor on itself: +12, with no attribute (0xFF) and
// -1 in the popup where a skill id would be. All four packets share one delay, 43 + 10 = 53
// frames.
TEST_F(BtlActionSkill, ADrainAppliesToTheActorFortyThreeFramesAfterTheReaction) {
  t_->result.entries[0].drainHp = 12;
  t_->result.outcome = 0x400;  // a block's 10 frames add to the drain's delay
  run();
  const long reaction = index_of("anim T 5 b0 m0");
  const std::string at = fmt(" d53 w4:%ld o", reaction);
  EXPECT_EQ(line_of("result A>A 1 1"), "L1 result A>A 1 1" + at);
  EXPECT_EQ(find("result A>A 1 1")->r.hpDelta, 12);
  EXPECT_EQ(find("result A>A 1 1")->r.attribute, 0xFF);
  EXPECT_EQ(line_of("popup A>A -1 1 1 0/1"), "L3 popup A>A -1 1 1 0/1" + at);
  EXPECT_EQ(line_of("hp ratio A"), "L1 hp ratio A" + at);
  EXPECT_EQ(line_of("counter A 0 0"), "L3 counter A 0 0" + at);
}

TEST_F(BtlActionSkill, AKnockDownDashesPlaysTheDownEffectsAndTheNavigatorCommentsUnlessTheEnemyIsExempt) {
  party_with_semblan();
  // Without the flag there is no summon even though the unit still has its Semblan, so the actor
  // steps in and the dash has a step to wait on.
  a_->flagsB = 0;  // its own cast, with a step
  a_->result.turnBonus = 1;
  BtlResolution& e = t_->result.entries[0];
  e.inflicted = 0x100000;
  e.flags = 0x1;  // gets up
  t_->result.hitKind = 4;
  run();
  const long step = index_of("step A 0 1"), reaction = index_of("anim T 5 b0 m0");
  ASSERT_GE(step, 0);
  EXPECT_EQ(line_of("dash A>T 150"), fmt("L0 dash A>T 150 w5:%ld o", step)) << "100 x the formation scale";
  EXPECT_EQ(line_of("fx 55 A,T a1 f0"), fmt("L2 fx 55 A,T a1 f0 d1 w5:%ld o", reaction));
  EXPECT_EQ(line_of("fx 53 A,T a1 f0"), fmt("L2 fx 53 A,T a1 f0 d16 w5:%ld o", reaction));
  EXPECT_EQ(lines_of("wait idle T"), (std::vector<std::string>{fmt("L1 wait idle T w5:%ld o", reaction),
                                                              fmt("L1 wait idle T w4:%ld o", reaction)}));
  // Getting up is a second result, of the target on itself. It cures the same bit, 0x100000, that
  // the entry inflicted.
  EXPECT_EQ(line_of("result T>T 1 1"), fmt("L1 result T>T 1 1 w4:%ld o", reaction));
  EXPECT_EQ(find("result T>T 1 1")->r.cured, 0x100000u);
  EXPECT_EQ(line_of("comment 23 4 A"), fmt("L1 comment 23 4 A d7 w5:%ld o", reaction)) << "the down kinds";

  // The enemy summary exempts enemy 40 from the knock-down effects.
  constexpr GuestAddress kSummary = 0x1E70000;
  // Rows of 76 bytes, one per enemy id, with 64 rows cleared. The first byte of row 40 is the
  // exemption, and the target is given id 40 so that this row applies to it.
  std::memset(qz_g2h(kSummary), 0, 76 * 64);
  *qz_guest_ptr<uint8_t>(kSummary + 76 * 40) = 1;
  qz_guest_write32(kBtlEnemySummaryWord, kSummary);
  btl_unit_at(kTargetUnit)->charId = 40;
  rerun();
  // Cleared right after the run and before the checks, since TearDown() does not reset this word
  // and a later test would otherwise still find the table.
  qz_guest_write32(kBtlEnemySummaryWord, 0);
  EXPECT_FALSE(has("dash A>T 150"));
  EXPECT_FALSE(has("fx 55 A,T a1 f0"));
  EXPECT_TRUE(has("comment 23 4 A"));
}

// Runs one scene three times: as a party member, as an enemy, and as an enemy again with the
// option bit that the second run sets. Each run builds on the state the one before left behind.
TEST_F(BtlActionSkill, ACollapsingPartyActorKeepsOneHpAndACollapsingEnemyDies) {
  party_with_semblan();
  a_->flagsB = 0;  // its own cast
  t_->result.entries[0].flags = 0x40;
  // Slot 0 holds the actor's record. With 40 HP the collapse takes 40 - 1 = 39, which is the -39
  // checked below.
  qz_guest_ptr<DatUnit>(kDats)->hp = 40;
  run();
  const Made* self = find("result A>A 1 1");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->r.hpDelta, -39);
  const long at = index_of("result A>A 1 1");
  EXPECT_EQ(line_of("popup A>A -1 0 0 0/1"), fmt("L3 popup A>A -1 0 0 0/1 w4:%ld o x", at));
  EXPECT_EQ(line_of("idle return A"), fmt("L1 idle return A d30 w4:%ld o", at)) << "a party actor's linger";
  EXPECT_FALSE(has("voice 15 3")) << "no nullified voice line with the collapse";

  // Swaps the sides, so the same entry now makes an enemy collapse. It is inflicted with 0x80000
  // and loses no HP, in place of the party member's -39.
  btl_unit_at(kActorUnit)->side = 1;
  btl_unit_at(kTargetUnit)->side = 0;
  rerun();
  EXPECT_EQ(find("result A>A 1 1")->r.inflicted, 0x80000u);
  EXPECT_EQ(find("result A>A 1 1")->r.hpDelta, 0);
  const long at2 = index_of("result A>A 1 1");
  EXPECT_EQ(line_of("fade A 00FFFFFF 6 0 m4 0"), fmt("L1 fade A 00FFFFFF 6 0 m4 0 w4:%ld o", at2));
  EXPECT_EQ(line_of("fx 35 A,A a0 f0"), fmt("L2 fx 35 A,A a0 f0 w4:%ld o", at2));
  EXPECT_EQ(line_of("cue 10 2 8"), fmt("L1 cue 10 2 8 w4:%ld o", at2));
  // The run itself sets this bit, and rerun() does not reset units, so the next run finds it and
  // goes the other way.
  EXPECT_TRUE(btl_unit_at(kActorUnit)->options & 0x20);
  // With the unit option set the enemy lingers 60 frames instead, and the closing waits for that.
  rerun();
  const long at3 = index_of("result A>A 1 1");
  EXPECT_EQ(line_of("timer"), fmt("L1 timer d60 w4:%ld o", at3));
  EXPECT_EQ(line_of("timing 16"), fmt("L1 timing 16 w4:%ld o x", index_of("timer")));
  EXPECT_FALSE(has("fade A 00FFFFFF 6 0 m4 0"));
  EXPECT_FALSE(has("fx 35 A,A a0 f0")) << "the linger replaces the collapse effects";
  EXPECT_FALSE(has("cue 10 2 8"));
}

// The row's target delay is still 4, but no d4 shows up for the second target: its hit waits on
// the first target's camera instead.
TEST_F(BtlActionSkill, WithTheCameraPerReceiverLaterTargetsWaitForThePreviousCamera) {
  party_with_semblan();
  a_->flagsB = 0;
  a_->flagsA = kBtlActAAssist;  // the assist: one camera per receiver
  btl_unit_at(kTargetUnit)->side = 1;
  btl_unit_at(kTarget2Unit)->side = 1;
  a_->command.targets[1] = kTarget2;
  a_->command.targetCount = 2;
  entry(u_, 0, -10, 3);
  u_->result.entryCount = 1, u_->result.outcome = 1, u_->result.hitKind = 1;
  run();
  const long hitT = index_of("fx 100 A,T a1 f1000");
  const long camT = index_of("camera T 24");
  ASSERT_GE(camT, 0);
  // The camera starts on its target's hit, has an end wait on that same hit and lingers 18 frames,
  // which holds the second target back until the first has been shown.
  EXPECT_EQ(line_of("camera T 24"), fmt("L0 camera T 24 w5:%ld e11:%ld l18 o", hitT, hitT));
  EXPECT_EQ(line_of("fx 100 A,U a1 f1000"), fmt("L2 fx 100 A,U a1 f1000 w4:%ld", camT));
  const long hitU = index_of("fx 100 A,U a1 f1000");
  EXPECT_EQ(line_of("camera U 24"), fmt("L0 camera U 24 w5:%ld e11:%ld l18 o", hitU, hitU));
  EXPECT_EQ(line_of("toward U>A 2"), fmt("L0 toward U>A 2 w5:%ld o", hitU));
  EXPECT_TRUE(lines_of("toward T>A 2 w5:2").empty()) << "no detached turn with the camera per receiver";
  // The assist's cut-in: the support character's Semblan voice and its stream.
  EXPECT_TRUE(has("cutin 6 0") && has("stream 3 SK_145.ADX"));
  EXPECT_EQ(line_of("camera A 4"), fmt("L0 camera A 4 d4 w4:%ld o", index_of("cutin play")));
}

// The one test that goes through btlActionUpdateAll() and not straight to the update, to show that
// the table's own SKILL entry reaches the same build.
TEST_F(BtlActionSkill, TheStateTableRunsTheSkillAndHandsOverToPacket) {
  BtlActionStateEntry* table = btlActionStateTable();
  // Puts back the real entry for this state alone. The others stay recorders, so the hand-over is
  // logged and goes no further.
  table[kBtlActSkill] = saved_[kBtlActSkill];
  a_->flagsA |= kBtlActAUpdate;
  // Makes the planted action a list of one: no neighbours, and the work's list head pointing at
  // it.
  a_->next = a_->prev = 0;
  w()->actionList = kActor;
  btlActionUpdateAll();
  EXPECT_TRUE(has("anim A 7 b6 m3"));
  EXPECT_EQ(a_->state, kBtlActPacket);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
}

}  // namespace
