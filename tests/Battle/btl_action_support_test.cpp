// The ASSIST, EVENT, ERROR, ENDURE and WAIT action states: the packet graphs they build, their
// waits, the hand-over through the state table (recording inits) and the data they change.
// Actions, units and data units are planted in guest memory; the providers are recording
// stand-ins that make real packets, so waits, delays and lingers are read from the registered
// packets themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "btl_work_fixture.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_support.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"

namespace btl_action_support_test {

// Fixed places in guest memory for the planted records, spaced far enough apart that they do not
// overlap. The battle work goes to kWork, and the actor's action, unit and data unit get a 0x10000
// range each.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActor = 0x1E10000, kActorUnit = 0x1E20000, kDat = 0x1E30000;
// These addresses serve as tokens: slot states lie one byte apart, so no record fits there.
// slot_of() turns one back into its slot number for the logs.
constexpr GuestAddress kSlotStates = 0x1E50000;  // slot k's state is kSlotStates + k

struct Made {
  std::string what;
  BtlPacket* p;
  BtlResolution r;
};
std::vector<Made> made;
// entered receives the hand-overs that rec_init sees. calls receives the provider calls that make
// no packet, in the order the action makes them.
std::vector<std::string> entered, calls;

struct Answers {
  int32_t poisoned = 0, physical = 0, impact = 14, length = 40, oracle = 300, maxHp = 250, items = 0;
  // Held as int32_t so that a kind such as 0xFF03 stays positive and equals the uint16_t kind
  // passed to packets_of_kind.
  int32_t kindAlive[2] = {0, 0};  // kinds that count as alive, 0 none
  int32_t event = 0;
  // The result of find_model, where 0 means no model is at hand. complete is what take_model then
  // answers, and the reinforce test uses 0 there for a model whose resources still have to be
  // loaded.
  GuestAddress model = 0;
  int32_t complete = 1;
} ans;

// The arguments arrive as long, so a format must use %ld or %lx; those a format does not use are
// ignored. Text beyond 95 characters is cut off, which is why longer lines are joined from several
// calls.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c);
  return line;
}
// Room for 16 actions before the action range would run into kNewUnits at 0x1E70000.
constexpr GuestAddress kNewActions = 0x1E60000, kNewUnits = 0x1E70000;  // 0x1000 apart
// Short names keep the expected lines readable. Only the first two created units have a name: a
// third one shows as "?", like any other unknown address, and a null address as "0".
const char* who(GuestAddress u) {
  return u == kActorUnit ? "A" : u == kNewUnits ? "N0" : u == kNewUnits + 0x1000 ? "N1" : u ? "?" : "0";
}
// Counts the enemies create_enemy has handed out and so picks the next address. fresh() leaves it
// alone, so a test that expects N0 again has to set it to 0 itself.
int created = 0;
// Makes a real packet and logs it before the action code gets it back. The waits, delay, linger
// and list are set on it afterwards, which is why they are read later, in graph(). The resolution
// is copied at once, so r must point to a whole BtlResolution, and later changes to the caller's
// record do not show.
BtlPacket* mk(uint32_t kind, const std::string& what, const void* r = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  Made m{what, p, {}};
  if (r) std::memcpy(&m.r, r, sizeof m.r);
  made.push_back(m);
  return p;
}
// Turns a state address back into its slot number, 0 to 59, or -1 for an address outside the
// planted range.
long slot_of(GuestAddress s) { return s >= kSlotStates && s < kSlotStates + 60 ? static_cast<long>(s - kSlotStates) : -1; }

// Begins with the default calls and replaces them one by one, so an entry not assigned here keeps
// its default. The lambdas capture nothing: they read ans and write made, calls and created, which
// is why those are globals.
BtlActionSupportCalls standins() {
  BtlActionSupportCalls c = btlActionSupportDefaultCalls();
  c.flush_resets = [](GuestAddress) { calls.push_back("flush"); };
  c.is_poisoned = [](GuestAddress) { return ans.poisoned; };
  c.packets_of_kind = [](uint16_t k) { return static_cast<int32_t>(k == ans.kindAlive[0] || k == ans.kindAlive[1]); };
  c.impact = [](GuestAddress, int32_t) { return ans.impact; };
  c.length = [](GuestAddress, int32_t) { return ans.length; };
  c.physical = [](int32_t) { return ans.physical; };
  c.pick_oracle = [] { return ans.oracle; };
  // Logs the skill id as it stands at the moment of the call, so the text also proves that the
  // command was filled in before the targets were picked.
  c.pick_targets = [](GuestAddress a) {
    calls.push_back(fmt("pick %ld", qz_guest_ptr<BtlAction>(a)->command.skillId));
    return 0;
  };
  c.set_game_flag = [](int32_t f, int32_t v) { calls.push_back(fmt("flag %ld %ld", f, v)); };
  c.item_count = [](int32_t, int32_t) { return ans.items; };
  c.add_item = [](int32_t o, int32_t i, int32_t d) {
    calls.push_back(fmt("item %ld %ld %ld", o, i, d));
    return 0;
  };
  c.max_hp = [](DatUnit*) { return ans.maxHp; };
  c.find_model = [](uint16_t t, int16_t id, uint16_t) {
    calls.push_back(fmt("search %ld %ld", t, id));
    return ans.model;
  };
  c.take_model = [](GuestAddress u, GuestAddress) {
    calls.push_back(std::string("take ") + who(u));
    return ans.complete;
  };
  c.add_obstacle = [](GuestAddress u) { calls.push_back(std::string("obstacle ") + who(u)); };
  c.show = [](GuestAddress u) { calls.push_back(std::string("show ") + who(u)); };
  c.prepare_place = [](GuestAddress u) { calls.push_back(std::string("prepare ") + who(u)); };
  // The two points differ by 100 in z and also by 7 in height. The height difference is there to
  // show in the reinforce test whether the start position is worked out in the ground plane alone.
  c.home = [](GuestAddress, float* h, float* r) {
    const float home[3] = {-50.0f, 2.0f, 10.0f}, ref[3] = {-50.0f, 9.0f, 110.0f};
    std::memcpy(h, home, sizeof home), std::memcpy(r, ref, sizeof ref);
  };
  c.model = [](GuestAddress u, int32_t id, int32_t f) { return mk(0x10A, std::string("model ") + who(u) + fmt(" %ld %ld", id, f)); };
  c.res_load = [](GuestAddress u, int32_t id, int32_t f) { return mk(0x10B, std::string("load ") + who(u) + fmt(" %ld %ld", id, f)); };
  c.colour_fade = [](GuestAddress u, uint32_t col, int32_t x, int32_t y, int32_t m, int32_t z) {
    return mk(0x110, std::string("colour ") + who(u) + fmt(" %lx %ld", col, x) + fmt(" %ld m%ld %ld", y, m, z));
  };
  // Speed is logged times 100 and the point cut to whole numbers, so the expected text holds no
  // fractions: a speed of 0.5 reads s50.
  c.move = [](GuestAddress u, const float* pt, float speed, int32_t m) {
    return mk(0x111, std::string("move ") + who(u) + fmt(" %ld,%ld,%ld", long(pt[0]), long(pt[1]), long(pt[2])) +
                         fmt(" s%ld m%ld", long(speed * 100), m));
  };
  // Hands out the same state on each call, the token of slot 59. The summon test therefore finds
  // it again as "fx 59" and as "release 59".
  c.alloc_state = [](uint16_t k) {
    calls.push_back(fmt("alloc %ld", k));
    return GuestAddress{kSlotStates + 59};
  };
  c.release_state = [](GuestAddress s) { calls.push_back(fmt("release %ld", slot_of(s))); };
  c.format_path = [](int32_t, char* path) { std::strcpy(path, "bed"); };
  // Clears the action and unit before linking them, because an earlier case may have used the same
  // addresses. Both records have to fit in the 0x1000 between neighbours.
  c.create_enemy = [](uint16_t id) {
    const GuestAddress a = kNewActions + 0x1000 * created, u = kNewUnits + 0x1000 * created;
    ++created;
    std::memset(qz_g2h(a), 0, sizeof(BtlAction));
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    qz_guest_ptr<BtlAction>(a)->unit = u;
    calls.push_back(fmt("create 1 %ld", id));
    return a;
  };
  // The same address is returned for each enemy. The summon test only checks that it ends up in
  // the new unit's datUnit, so nothing is planted there.
  c.add_enemy = [](GuestAddress, int32_t id) {
    calls.push_back(fmt("join %ld", id));
    return GuestAddress{0x1E38000};
  };
  c.init_unit = [](GuestAddress u, int32_t id) { calls.push_back(std::string("init ") + who(u) + fmt(" %ld", id)); };
  c.rebuild_panel = [] { calls.push_back("panel"); };
  c.hit = [](GuestAddress) { return mk(0x702, "hit"); };
  c.named = [](GuestAddress, const char* path, int16_t m) { return mk(0x304, std::string("named ") + path + fmt(" %ld", m)); };
  c.skill_se = [](int32_t sk, int32_t d) { return mk(0x903, fmt("se %ld %ld", sk, d)); };
  c.timer = [] { return mk(0xFF00, "timer"); };
  c.channel_cue = [](int32_t a, int32_t b, int32_t q) { return mk(0x902, fmt("cue %ld %ld %ld", a, b, q)); };
  c.replace = [](int32_t v) { return mk(0x305, fmt("replace %ld", v)); };
  c.release_effects = [](int16_t f) { return mk(0x306, fmt("release fx %ld", f)); };
  c.colour_lerp = [](uint32_t, uint32_t, int32_t f) { return mk(0x400, fmt("lerp %ld", f)); };
  c.colour_work = [](uint32_t, uint32_t, uint32_t, int32_t f, uint16_t) { return mk(0x401, fmt("work %ld", f)); };
  c.tint = [](uint32_t, int32_t f) { return mk(0x402, fmt("tint %ld", f)); };
  c.others_out = [](GuestAddress, uint16_t, int32_t f) { return mk(0x403, fmt("others out %ld", f)); };
  c.timing = [](int32_t f) { return mk(0x404, fmt("timing %ld", f)); };
  c.screen_fade = [](int32_t f, uint16_t m) { return mk(0x405, fmt("screen fade %ld %ld", f, m)); };
  c.colour_fade_all = [](int32_t f) { return mk(0x406, fmt("colour fade %ld", f)); };
  c.fade_in = [](int32_t f) { return mk(0x407, fmt("fade in %ld", f)); };
  c.skill_name = [](GuestAddress, int32_t s) { return mk(0x504, fmt("caption %ld", s)); };
  c.item_name = [](GuestAddress, int32_t s) { return mk(0x505, fmt("item %ld", s)); };
  c.command_name = [](GuestAddress u, int32_t s) { return mk(0x507, std::string("command ") + who(u) + fmt(" %ld", s)); };
  c.cast_message = [](GuestAddress u, int32_t v) { return mk(0x506, std::string("cast ") + who(u) + fmt(" %ld", v)); };
  c.camera = [](GuestAddress, uint16_t s) { return mk(0x200, fmt("camera %ld", s)); };
  c.anim = [](GuestAddress u, int16_t an, int16_t b, float speed, int32_t m) {
    return mk(0x100, std::string("anim ") + who(u) + fmt(" %ld b%ld m%ld", an, b, m) + fmt(" s%ld", static_cast<long>(speed * 100)));
  };
  c.wait_idle = [](GuestAddress u) { return mk(0x105, std::string("wait idle ") + who(u)); };
  c.look_at_off = [](GuestAddress u, int32_t m) { return mk(0x119, std::string("look off ") + who(u) + fmt(" %ld", m)); };
  c.formation = [](GuestAddress s, GuestAddress a, GuestAddress b, int32_t anchor, int32_t) {
    return mk(0x301, fmt("fx %ld ", slot_of(s)) + who(a) + "," + who(b) + fmt(" a%ld", anchor));
  };
  // keep is the uid of the packet the effect lives with, logged as its index in made. It is found
  // only if that packet was made earlier; a keep of 0 or an unknown uid gives k-1.
  c.play_for = [](GuestAddress s, GuestAddress u, int32_t d, uint64_t keep, int32_t f) {
    long idx = -1;  // the packet it lives with
    for (size_t i = 0; i < made.size(); ++i)
      if (keep && made[i].p->uid == keep) idx = static_cast<long>(i);
    return mk(0x302, fmt("aura %ld ", slot_of(s)) + who(u) + fmt(" %ld f%lx", d, f) + fmt(" k%ld", idx));
  };
  c.formation_reset = [](int16_t s, int16_t u) { return mk(0x303, fmt("reset %ld %lx", s, u)); };
  // Passes the resolution on to mk(), so a test can check the numbers inside it through made[i].r,
  // which the text line does not show.
  c.result = [](GuestAddress, GuestAddress, const void* res, int16_t o, int16_t k) {
    return mk(0x700, fmt("result %ld %ld", o, k), res);
  };
  c.hp_ratio = [](GuestAddress u) { return mk(0x501, std::string("hp ratio ") + who(u)); };
  c.counter = [](GuestAddress u, int32_t g, int32_t d) { return mk(0x500, std::string("counter ") + who(u) + fmt(" %ld %ld", g, d)); };
  c.popup = [](GuestAddress s, GuestAddress t, int32_t sk, int16_t, int16_t, int32_t, int32_t, const void* r) {
    return mk(0x50A, std::string("popup ") + who(s) + ">" + who(t) + fmt(" %ld", sk), r);
  };
  c.turn_bonus = [](GuestAddress, uint32_t code) { return mk(0x701, fmt("bonus %ld", code)); };
  c.comment = [](GuestAddress, int32_t i, int32_t, int32_t, int32_t m) { return mk(0x800, fmt("comment %ld %ld", i, m)); };
  c.voice = [](GuestAddress, int32_t k, int32_t x, int32_t) { return mk(0xA01, fmt("voice %ld %ld", k, x)); };
  c.set_flags = [](uint32_t m) { return mk(0xFF02, fmt("set flags %lx", m)); };
  c.remove_flags = [](uint32_t m) { return mk(0xFF03, fmt("remove flags %lx", m)); };
  return c;
}

// One line per packet: list, what, start delay, start wait (kind and the index of the packet
// waited on), linger, owned mark.
std::vector<std::string> graph() {
  // For example, "L2 fx 59 A,N0 a1 w4:19 v4:10 o" is a packet on list 2 with two start waits of
  // kind 4, on made[19] and made[10], owned by an action. Call this before fresh(), since it reads
  // the live packets through their pointers.
  std::vector<std::string> out;
  for (const Made& m : made) {
    const BtlPacket* p = m.p;
    std::string line = fmt("L%ld ", p->list) + m.what;
    if (p->startDelay) line += fmt(" d%ld", p->startDelay);
    // Both waits are printed independently, so a packet may show v without w. The index stays -1
    // when the uid waited on belongs to no packet in made.
    if (p->startWaits[0].kind != kBtlWaitAlways) {
      long idx = -1;
      for (size_t i = 0; i < made.size(); ++i)
        if (made[i].p->uid == p->startWaits[0].param) idx = static_cast<long>(i);
      line += fmt(" w%ld:%ld", p->startWaits[0].kind, idx);
    }
    if (p->startWaits[1].kind != kBtlWaitAlways) {
      long idx = -1;
      for (size_t i = 0; i < made.size(); ++i)
        if (made[i].p->uid == p->startWaits[1].param) idx = static_cast<long>(i);
      line += fmt(" v%ld:%ld", p->startWaits[1].kind, idx);
    }
    // A linger of 0 prints nothing. A negative one would be printed, so a line without l proves
    // that no such value was stored.
    if (p->linger) line += fmt(" l%ld", p->linger);
    if (p->actionUid) line += " o";
    // The x marks a packet whose kBtlPacketCounted flag is off, as the summon test expects of its
    // four closing fades.
    if (!(p->flags & kBtlPacketCounted)) line += " x";
    out.push_back(line);
  }
  return out;
}

// Stands in for the init of each state. It logs the state number the action holds on entry, so
// "init 30" means that the hand-over had already stored state 30 when it called init.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

// A plain function rather than a lambda in the call table, because the event test registers it and
// reaches it through a guest address.
int32_t event_answer() { return ans.event; }

// Each test calls one state's init or update function directly on the planted actor. What follows
// in the state table is only recorded, so a test sees one state at a time and never runs the real
// successor.
class BtlActionSupport : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion inside the helper would only leave the helper; the macro makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    BtlActionStateEntry* t = btlActionStateTable();
    // The state table is global, so the real entries are kept for TearDown. Were SetUp to stop
    // before this line, saved_ would be empty and the copy back would change nothing.
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), entered.clear(), calls.clear(), created = 0;
    // Static, because the table is installed by address and has to outlive SetUp. It is filled
    // anew for each test, and TearDown uninstalls it.
    static BtlActionSupportCalls c;
    c = standins();
    btlActionSupportUseCalls(&c);
    // Has to follow btl_fresh_battle_work(), which sets up the work that holds these slots. From
    // here on the slot an action chose can be read from the log, as in "fx 47".
    for (int k = 0; k < 60; ++k) btlWork()->formationSlots[k] = kSlotStates + k;
    std::memset(qz_g2h(kActorUnit), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(kDat), 0, sizeof(DatUnit));
    u_ = btl_unit_at(kActorUnit);
    u_->charId = 3;
    u_->datUnit = kDat;
    d_ = qz_guest_ptr<DatUnit>(kDat);
    a_ = qz_guest_ptr<BtlAction>(kActor);
    std::memset(a_, 0, sizeof *a_);
    a_->unit = kActorUnit;
    // Must not be 0: graph() recognises an owned packet by an actionUid other than 0.
    a_->uid = 0x77;
  }
  void TearDown() override {
    btlPacketDestroyAll();
    btlActionSupportUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  // Separates the cases within one test. It empties the logs and destroys the packets, but leaves
  // ans, created, the actor, its unit and its data unit as they are, so each case has to set the
  // fields it depends on.
  void fresh() { made.clear(), entered.clear(), calls.clear(), btlPacketDestroyAll(); }
  BtlAction* a_ = nullptr;
  BtlUnit* u_ = nullptr;
  DatUnit* d_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

TEST_F(BtlActionSupport, WaitShowsOnlyTheWaitCommandAndKindEightNeverTakesPoison) {
  struct Case {
    int16_t kind, message;
    int32_t poisoned;
    std::vector<std::string> graph;
    const char* next;
  };
  const std::vector<std::string> waitCmd = {"L0 look off 0 3 o", "L0 camera 9 o", "L3 command A 7 o",
                                            "L1 voice 26 0 o", "L1 bonus 0"};
  // Kind 7 shows the command name, or the cast message when a message id is set. Kinds 8 and 11
  // give only the bonus packet and differ under poison: 11 goes to state 25, while 8 still goes to
  // 30.
  const Case cases[] = {
      {7, 0, 0, waitCmd, "init 30"},
      {7, 0, 1, waitCmd, "init 25"},
      {7, 41, 0, {"L0 look off 0 3 o", "L0 camera 9 o", "L3 cast A 41 o", "L1 voice 26 0 o", "L1 bonus 0"}, "init 30"},
      {8, 0, 1, {"L1 bonus 0"}, "init 30"},
      {11, 0, 1, {"L1 bonus 0"}, "init 25"},
      {3, 0, 0, {"L1 bonus 0"}, "init 30"},  // any other kind: the assertion hook, nothing else
  };
  for (const Case& c : cases) {
    fresh();
    a_->command.kind = c.kind, a_->result.messageId = c.message, ans.poisoned = c.poisoned;
    btlActionUpdateStateWait(a_);
    EXPECT_EQ(graph(), c.graph) << "kind " << c.kind;
    EXPECT_EQ(entered, std::vector<std::string>{c.next}) << "kind " << c.kind << " poisoned " << c.poisoned;
  }
}

TEST_F(BtlActionSupport, EndureWithoutAnIdReturnsToStandbyWithoutPackets) {
  // Two bits are set so that the test can tell clearing 0x10 from wiping the whole field: 0x01 has
  // to survive.
  u_->flags = 0x11;
  btlActionInitStateEndure(a_);
  EXPECT_EQ(u_->flags, 0x01);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(entered, std::vector<std::string>{"init 1"});
}

TEST_F(BtlActionSupport, EndureFullRecoveryHealsTheMissingHpAndHoldsTheTurnOrder) {
  a_->endureId = 572;
  u_->side = kBtlSideParty;
  d_->hp = 1;
  btlActionInitStateEndure(a_);
  EXPECT_TRUE(entered.empty()) << "the update follows";
  EXPECT_EQ(d_->flags, 0x400);

  // 0xFF03 is the kind of the remove-flags packet, which endure itself makes at the end. While one
  // is alive the update must do nothing, not even hand over.
  ans.kindAlive[0] = 0xFF03;
  btlActionUpdateStateEndure(a_);
  EXPECT_TRUE(made.empty()) << "waits while a remove-flags packet lives";

  ans.kindAlive[0] = 0;
  btlActionUpdateStateEndure(a_);
  // Index 1 is the cast message and index 2 the idle wait. The recovery packets start on index 2,
  // while the flags are removed on index 1, so the removal is tied to the message and not to the
  // animation.
  EXPECT_EQ(graph(), (std::vector<std::string>{"L0 set flags 80000 o", "L3 cast A 66 d8 o", "L1 wait idle A o",
                                               "L1 result 1 1 w4:2 o", "L1 hp ratio A w4:2 o",
                                               "L3 popup A>A -1 w4:2 o", "L3 counter A 0 0 w4:2 o",
                                               "L2 fx 47 A,A a1 w4:2 o", "L0 remove flags 80000 w4:1 o"}));
  // The heal is the maximum less the present HP: 250 - 1 = 249. made[3] is the result packet in
  // the graph above.
  EXPECT_EQ(made[3].r.hpDelta, 249);
  EXPECT_EQ(made[3].r.attribute, 0xFF) << "a cleared resolution";
  EXPECT_EQ(entered, std::vector<std::string>{"init 1"});
}

TEST_F(BtlActionSupport, EndureMessagesAndTheSpentCharm) {
  struct Case {
    int16_t id;
    uint8_t side;
    int32_t items;
    const char* message;
    uint16_t datFlags;
    std::vector<std::string> calls;
  };
  // With id 438 one item 4039 is taken if any is held; with none the message is still shown. Ids
  // 571 and 572 leave their own bit in the data unit's flags and use a different message for each
  // side.
  const Case cases[] = {
      {438, kBtlSideParty, 2, "L3 cast A 223 d8 o", 0, {"item 3 4039 -1"}},
      {438, kBtlSideParty, 0, "L3 cast A 223 d8 o", 0, {}},
      {571, kBtlSideParty, 0, "L3 cast A 64 d8 o", 0x8, {}},
      {571, kBtlSideEnemy, 0, "L3 cast A 65 d8 o", 0x8, {}},
      {572, kBtlSideEnemy, 0, "L3 cast A 67 d8 o", 0x400, {}},
  };
  for (const Case& c : cases) {
    fresh();
    // fresh() does not touch the data unit, so without this a bit set by one case could still be
    // there in the next.
    d_->flags = 0;
    a_->endureId = c.id, u_->side = c.side, ans.items = c.items;
    btlActionInitStateEndure(a_);
    btlActionUpdateStateEndure(a_);
    EXPECT_EQ(d_->flags, c.datFlags) << c.id;
    // Stops the test before graph()[1] is read from a list that is too short.
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(graph()[1], c.message) << c.id << " side " << int(c.side);
    EXPECT_EQ(calls, c.calls) << c.id;
  }
}

TEST_F(BtlActionSupport, ErrorPlaysTheCastOfTheRefusedCommand) {
  struct Case {
    uint8_t side;
    int16_t kind;
    int32_t physical;
    std::vector<std::string> graph;
  };
  // The linger is a frame count plus the blend of 6: the enemy's is the impact, 14 + 6 = 20, and
  // the party's the length, 40 + 6 = 46. The physical answer chooses between animations 4 and 7
  // for the enemy. The cast message and the bonus both wait on the animation, index 1.
  const Case cases[] = {
      {kBtlSideEnemy, 2, 1,
       {"L3 caption 9 o", "L1 anim A 4 b6 m0 s100 l20 o", "L2 aura 33 A 0 f100 k1 o", "L0 camera 17 o",
        "L3 cast A 88 w4:1 o", "L1 bonus 0 w4:1 o"}},
      {kBtlSideEnemy, 2, 0,
       {"L3 caption 9 o", "L1 anim A 7 b6 m0 s100 l20 o", "L2 aura 33 A 0 f100 k1 o", "L0 camera 17 o",
        "L3 cast A 88 w4:1 o", "L1 bonus 0 w4:1 o"}},
      {kBtlSideParty, 3, 0,
       {"L3 item 12 o", "L1 anim A 21 b6 m0 s100 l46 o", "L2 aura 56 A 0 f100 k1 o", "L0 camera 16 o",
        "L3 cast A 88 w4:1 o", "L1 bonus 0 w4:1 o"}},
      {kBtlSideParty, 2, 0,
       {"L3 caption 9 o", "L1 anim A 12 b6 m0 s100 l46 o", "L2 aura 28 A 0 f100 k1 o", "L0 camera 16 o",
        "L3 cast A 88 w4:1 o", "L1 bonus 0 w4:1 o"}},
  };
  for (const Case& c : cases) {
    fresh();
    // Skill and item get different ids, so the caption shows which field was read: 9 for a skill,
    // 12 for an item.
    u_->side = c.side, a_->command.kind = c.kind, a_->command.skillId = 9, a_->command.itemId = 12;
    a_->result.messageId = 88, ans.physical = c.physical;
    btlActionUpdateStateError(a_);
    EXPECT_EQ(graph(), c.graph) << "side " << int(c.side) << " kind " << c.kind;
    EXPECT_EQ(calls, std::vector<std::string>{"flush"});
    EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  }
  fresh();
  // Side, kind and ids are still those of the last case; only the poison answer changes, and with
  // it the next state.
  ans.poisoned = 1;
  btlActionUpdateStateError(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 25"});
  // An animation of speed 0 counts 0x7FFFFFFF frames: its linger wraps as the console's add does,
  // to a negative count, which sets none.
  fresh();
  // 2147483647 + 6 wraps to -2147483643. The expected line therefore has no l at all.
  ans.impact = ans.length = INT32_MAX;
  btlActionUpdateStateError(a_);
  EXPECT_EQ(graph()[1], "L1 anim A 12 b6 m0 s100 o");
}

TEST_F(BtlActionSupport, AssistPicksAnOracleAndGoesToReadyOnceTheCommentEnds) {
  // Starts as an attack, so the check below proves that init itself turns the command into a
  // skill.
  a_->command.kind = kBtlCommandAttack;
  btlActionInitStateAssist(a_);
  EXPECT_EQ(a_->command.kind, kBtlCommandSkill);
  EXPECT_EQ(a_->command.skillId, 300);
  // "pick 300" shows that the oracle's id was already in the command when the targets were picked.
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "flag 4864 1", "pick 300", "flush"}));
  EXPECT_EQ(graph(), (std::vector<std::string>{"L0 reset 3 fff o", "L0 camera 37 o", "L1 comment 11 2 l100 o"}));
  EXPECT_TRUE(a_->flagsA & kBtlActADecided);
  EXPECT_FALSE(a_->flagsA & kBtlActAAssist);

  // These are the kinds of the comment and of the cast message. Either one alone must hold the
  // action in this state.
  for (int32_t alive : {0x800, 0x506}) {
    ans.kindAlive[0] = alive;
    btlActionUpdateStateAssist(a_);
    EXPECT_TRUE(entered.empty()) << std::hex << alive;
  }
  ans.kindAlive[0] = 0;
  btlActionUpdateStateAssist(a_);
  EXPECT_TRUE(a_->flagsA & kBtlActAAssist);
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
}

TEST_F(BtlActionSupport, EventPollsItsCallbackThroughTheRegistryUntilItAnswersZero) {
  static BtlActionSupportCalls c;
  c = standins();
  // Names the default call explicitly, so that the callback really runs through its guest address
  // and not through a recorder.
  c.call_event = btlActionSupportDefaultCalls().call_event;
  btlActionSupportUseCalls(&c);
  a_->eventCallback = qz_fn_h2g_sig(reinterpret_cast<const void*>(&event_answer), "i");
  a_->eventReturnState = kBtlActEnd;
  // The two polls with a nonzero answer must leave the state alone. The first 0 moves on to
  // eventReturnState, here kBtlActEnd, which is logged as 31.
  ans.event = 1;
  btlActionUpdateStateEvent(a_);
  btlActionUpdateStateEvent(a_);
  EXPECT_TRUE(entered.empty());
  ans.event = 0;
  btlActionUpdateStateEvent(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 31"});
}

TEST_F(BtlActionSupport, ReinforceBringsTheEnemyInFromBehindItsPlace) {
  u_->side = kBtlSideEnemy, u_->charId = 44;
  // Both low bits are set so that the check can show that init clears bit 0 only, leaving 0x2.
  btlWork()->turnTimerFlags = 0x3;
  btlActionInitStateReinforce(a_);
  EXPECT_EQ(u_->flags & 0x8, 0x8);
  EXPECT_EQ(btlWork()->turnTimerFlags, 0x2);

  struct Case {
    GuestAddress model;
    int32_t complete;
    std::vector<std::string> graph, calls;
  };
  const std::vector<std::string> head = {"L1 voice 20 0", "L1 comment 6 2 w4:0", "L0 camera 5 o"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Three ways to get the model. With none at hand, the model is loaded and then its resources,
  // which wait on it (index 3). A complete one needs no load, so the fade and the move start
  // without a wait. An incomplete one loads only the resources, and both wait on that.
  const Case cases[] = {
      {0, 1,
       with({"L1 model A 44 126 o", "L1 load A 44 16 w4:3", "L1 colour A ffffffff 12 0 m3 1 d1 w4:4 l45 o",
             "L1 move A -50,2,10 s50 m0 w4:4 o"}),
       {"search 2 44", "prepare A"}},
      {0x1F00000, 1, with({"L1 colour A ffffffff 12 0 m3 1 d1 l45 o", "L1 move A -50,2,10 s50 m0 o"}),
       {"search 2 44", "take A", "obstacle A", "show A", "prepare A"}},
      {0x1F00000, 0,
       with({"L1 load A 44 16 o", "L1 colour A ffffffff 12 0 m3 1 d1 w4:3 l45 o", "L1 move A -50,2,10 s50 m0 w4:3 o"}),
       {"search 2 44", "take A", "obstacle A", "show A", "prepare A"}},
  };
  for (const Case& c : cases) {
    fresh();
    ans.model = c.model, ans.complete = c.complete;
    btlActionUpdateStateReinforce(a_);
    EXPECT_EQ(graph(), c.graph) << "model " << c.model << " complete " << c.complete;
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(entered, std::vector<std::string>{"init 30"}) << "no poison test";
  }
  // Start 300 behind home, away from the reference, in the ground plane: (-50, 2, -290).
  uint32_t bits[3];
  // The bits are compared to demand exact floats. From the reference to home is -100 in z, so 300
  // further gives 10 - 300 = -290, and y stays 2. Had the height counted, z would come out near
  // -289.3 and y would change too.
  std::memcpy(bits, u_->pos, sizeof bits);
  EXPECT_EQ(bits[0], 0xC2480000u);
  EXPECT_EQ(bits[1], 0x40000000u);
  EXPECT_EQ(bits[2], 0xC3910000u);
}

TEST_F(BtlActionSupport, SummonCastsAndCallsItsEnemiesOneAfterAnother) {
  u_->side = kBtlSideEnemy;
  a_->command.skillId = 9;
  // The script packet's delay is this impact plus the blend of 6, which gives the d26 at index 9.
  ans.impact = 20;
  // The part common to each summon. Much of it waits on the animation, index 3, and the timer at
  // index 12 is what the first enemy waits for. Adding or moving a packet here shifts the indices
  // in all the expected graphs below.
  const std::vector<std::string> cast = {
      /* 0 */ "L3 caption 9 o", "L1 hit o", "L1 bonus 0 o", "L1 anim A 7 b6 m0 s100 o", "L0 camera 17 w4:3 o",
      /* 5 */ "L1 lerp 16 w4:3 o", "L1 work 16 w4:3 o", "L1 tint 16 w4:3 o", "L1 others out 16 w4:3 o",
      /* 9 */ "L1 named bed 0 d26 o", "L1 se 9 0 w4:9 o", "L2 fx 59 A,A a0 w4:9 v4:10 o",
      /* 12 */ "L1 timer d24 w4:9 o", "L1 aura 33 A 0 f100 k12 w4:3 o", "L1 cue 10 2 5 w4:3"};
  auto with = [&](std::vector<std::string> middle, std::vector<std::string> tail) {
    std::vector<std::string> all = cast;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };

  // A first id of 0: no enemy, but the cast, the comment and the closing fades.
  btlActionUpdateStateSummon(a_);
  // With no enemy, the comment and the fade-in have nothing to wait on. With enemies, both wait on
  // the last one's effect: index 24 for two, index 20 for one.
  EXPECT_EQ(graph(), with({}, {"L1 comment 5 0", "L1 timing 16 w4:3 o x", "L1 screen fade 16 0 w4:3 o x",
                               "L1 colour fade 16 w4:3 o x", "L0 fade in 8 o x"}));
  // The state taken for the effect is released and the panel rebuilt even when nobody joins.
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "alloc 1", "panel", "release 59"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});

  fresh();
  created = 0;
  a_->command.summonIds[0] = 61, a_->command.summonIds[1] = 62;
  ans.poisoned = 1;
  btlActionUpdateStateSummon(a_);
  // Each enemy adds four packets in a chain: the model, its resources, the effect, which also
  // waits on the sound at index 10, and the colour fade, which waits on the effect. The three at
  // 15 to 17 come once, before the first enemy.
  EXPECT_EQ(graph(),
            with({/* 15 */ "L0 replace 0 w4:12 o", "L0 release fx 8 w4:12 o", "L0 camera 38 w4:12 o",
                  /* 18 */ "L1 model N0 61 126 w4:12 o", "L1 load N0 61 16 w4:18", "L2 fx 59 A,N0 a1 w4:19 v4:10 o",
                  "L1 colour N0 e0ffffff 12 0 m3 1 d1 w4:19 v11:20 o",
                  /* 22: the second waits for the first one's resources */
                  "L1 model N1 62 126 w4:19 o", "L1 load N1 62 16 w4:22", "L2 fx 59 A,N1 a1 w4:23 v4:10 o",
                  "L1 colour N1 e0ffffff 12 0 m3 1 d1 w4:23 v11:24 o"},
                 {"L1 comment 5 0 w11:24", "L1 timing 16 w4:3 o x", "L1 screen fade 16 0 w4:3 o x",
                  "L1 colour fade 16 w4:3 o x", "L0 fade in 8 w4:24 o x"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "alloc 1", "create 1 61", "join 61", "init N0 61",
                                             "create 1 62", "join 62", "init N1 62", "panel", "release 59"}));
  EXPECT_EQ(btl_unit_at(kNewUnits)->datUnit, 0x1E38000u);
  EXPECT_EQ(entered, std::vector<std::string>{"init 25"});

  // An id past the enemy table (336, and -1 read as 65535) is left out with a line; the first
  // enemy that joins takes the re-placement, the release and the camera.
  // With animation 7 of speed 0 (0x7FFFFFFF frames) the script's delay wraps as the console's
  // add does.
  fresh();
  ans.impact = INT32_MAX;
  btlActionUpdateStateSummon(a_);
  EXPECT_EQ(graph()[9], "L1 named bed 0 d5 o");
  ans.impact = 20;

  fresh();
  created = 0;
  // 336 is the first id past the last row, 335. Neither bad id may end the list or use up an
  // address: 61 still becomes N0 and gets the packets reserved for the first enemy.
  a_->command.summonIds[0] = 336, a_->command.summonIds[1] = 61, a_->command.summonIds[2] = -1;
  testing::internal::CaptureStderr();
  btlActionUpdateStateSummon(a_);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "alloc 1", "create 1 61", "join 61", "init N0 61", "panel",
                                             "release 59"}));
  EXPECT_EQ(graph(),
            with({/* 15 */ "L0 replace 0 w4:12 o", "L0 release fx 8 w4:12 o", "L0 camera 38 w4:12 o",
                  /* 18 */ "L1 model N0 61 126 w4:12 o", "L1 load N0 61 16 w4:18", "L2 fx 59 A,N0 a1 w4:19 v4:10 o",
                  "L1 colour N0 e0ffffff 12 0 m3 1 d1 w4:19 v11:20 o"},
                 {"L1 comment 5 0 w11:20", "L1 timing 16 w4:3 o x", "L1 screen fade 16 0 w4:3 o x",
                  "L1 colour fade 16 w4:3 o x", "L0 fade in 8 w4:20 o x"}));
  for (const char* id : {"336", "65535"})
    EXPECT_NE(err.find(std::string("a summon calls enemy ") + id + ", past the enemy table's 336 rows"),
              std::string::npos)
        << err;
}

}  // namespace btl_action_support_test
