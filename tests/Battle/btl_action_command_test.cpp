// The decision action states: COMMAND's entry turns and its polling of the calculation task with
// the overview camera and refusals, TARGET's all-candidate and cursor roads with cancel and
// confirm, ANALYZE's steps, AI and AUTO, READY's waits and routing with the knock-down flag, and
// the idle behaviour of waiting units. Actions, units, data units and the skill table are planted
// in guest memory; the providers are recording stand-ins that make real packets of their kinds,
// and the other states of the table are recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_action_command.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/h_pad.h"
#include "Main/dat_record.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"
#include "sg/sg_math.h"

namespace {

// Fixed guest addresses with room between them: 16 unit slots of 0x1000 bytes fit before the data
// units begin at 0x1E30000, which is the tightest limit. A test that plants a slot of 16 or above
// would write its unit over the data units.
constexpr GuestAddress kWork = 0x1E00000;
constexpr GuestAddress kActions = 0x1E10000;  // 0x800 apart
constexpr GuestAddress kUnits = 0x1E20000;    // 0x1000 apart
constexpr GuestAddress kDats = 0x1E30000;     // 0x100 apart
constexpr GuestAddress kSkills = 0x1E40000;

// One packet a provider hook handed out, with the label the expectations compare. The pointer is
// not owned here and dangles once the packets are destroyed, so this list has to be emptied
// together with them. The point holds the destination for moves and stays zero for the rest.
struct Made {
  std::string what;
  BtlPacket* p;
  float point[3];
};
// The hooks are captureless lambdas stored as plain function pointers, so whatever they record or
// answer has to live in globals like these. SetUp empties them for each test.
std::vector<Made> made;
std::vector<std::string> calls;
std::vector<std::string> entered;  // "init N" of the recorder states
std::vector<long> bossIdle;         // slots handed to the boss idle hook

// What the query hooks reply, changed by a test between two updates to steer the state machine.
// The defaults describe a quiet battle: input ready, nothing selected (-1), no analysis line (-1),
// units idle and the AI script releasable. SetUp assigns a fresh copy, so a changed answer lasts
// to the end of its test but no further.
struct Answers {
  int32_t inputReady = 1, tutorial = 0, selected = -1, busy = 0, shown = 0, rush = 0, usable = 0, preload = 0;
  uint16_t calc = 0;
  int32_t moving = 0, idle = 1, frame = 0, lowHp = 0, rand = 0, cameraState = 0, flag320 = 0, line = -1;
  int32_t pending = 0, release = 1, shouldMove = 0, attackSkill = 0;
  uint32_t effRand = 0;
  float effRandFloat = 0.5f;
  GuestAddress cursor = 0, remembered = 0;
  uint32_t foundUnit = 0;
  std::vector<GuestAddress> candidates;
} ans;

// Builds the labels that the expectations compare literally. Arguments the format does not use are
// ignored, and a label longer than 95 characters would be cut off.
std::string fmt(const char* f, long a = 0, long b = 0, long c = 0) {
  char line[96];
  std::snprintf(line, sizeof line, f, a, b, c);
  return line;
}
// Creates a real packet but does not register it; list and action uid are filled in by the state
// under test, which is why the tests can check them through the kept pointer. The point is copied
// because the caller's array may be a local that is gone by the time the test looks.
BtlPacket* mk(uint32_t kind, const std::string& what, const float* point = nullptr) {
  BtlPacket* p = btlPacketCreate(kind, 0);
  Made m{what, p, {0, 0, 0}};
  if (point) std::memcpy(m.point, point, sizeof m.point);
  made.push_back(m);
  return p;
}
// Returns the first packet with the label, so after two identical requests the older one is found.
// The result points into the vector and is invalid after the next packet is made or the list is
// cleared.
const Made* find(const std::string& what) {
  for (const Made& m : made)
    if (m.what == what) return &m;
  return nullptr;
}
// Labels in order of creation, which is the order the state asked for the packets and not
// necessarily the order in which it registered them.
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Made& m : made) out.push_back(m.what);
  return out;
}
void call(const std::string& s) { calls.push_back(s); }
// Ignores position and count; tests that care about order compare the whole list of calls instead.
bool called(const std::string& s) {
  for (const std::string& c : calls)
    if (c == s) return true;
  return false;
}
// The unit of a planted action, by unit address: slot = (unit - kUnits) / 0x1000.
long slot_of(GuestAddress unit) { return unit ? static_cast<long>((unit - kUnits) / 0x1000) : -1; }

// Fills a selection from the planted answer as both collecting hooks do. The whole array is zeroed
// first so that a shorter second collection leaves no stale candidates behind. The number of
// planted candidates is not checked against the array size.
int32_t collect(BtlTargetSelection* s) {
  std::memset(s->candidates, 0, sizeof s->candidates);
  for (size_t i = 0; i < ans.candidates.size(); ++i) s->candidates[i] = ans.candidates[i];
  s->count = static_cast<uint16_t>(ans.candidates.size());
  return s->count;
}

// Starts from the default hooks and replaces entries one by one, so a hook not assigned here keeps
// its real behaviour. The action hooks append a label to the call log, the query hooks mostly
// reply from the planted answers, and the packet hooks return a new packet with a label.
BtlActionCommandCalls standins() {
  BtlActionCommandCalls c = btlActionCommandDefaultCalls();
  c.input_ready = [] { return ans.inputReady; };
  c.suspend_input = [] { call("suspend"); };
  c.resume_input = [] { call("resume"); };
  c.markers_on = [] {};
  c.markers_off = [] { call("markers off"); };
  c.update_strip = [] { call("strip"); };
  c.tutorial_pending = [] { return ans.tutorial; };
  c.add_selected = [](int32_t id) {
    call(fmt("add %ld", id));
    return 0;
  };
  c.begin_target = [](int32_t s) { call(fmt("begin target %ld", s)); };
  c.selected_target = [] { return ans.selected; };
  // Writes the id back into the answer, so the next query reports it as selected. That feedback is
  // what lets a test see that the panel is switched once per cursor change and not on every
  // update.
  c.select_target = [](int32_t id) {
    call(fmt("select %ld", id));
    ans.selected = id;
    return 0;
  };
  c.close_cursor = [] { call("close cursor"); };
  c.confirm_target = [] { call("confirm"); };
  c.analysis_open_full = [](int32_t id) { call(fmt("open full %ld", id)); };
  c.analysis_open_short = [](int32_t id) { call(fmt("open short %ld", id)); };
  c.analysis_close = [] { call("close analysis"); };
  c.analysis_busy = [] { return ans.busy; };
  c.analysis_shown = [] { return ans.shown; };
  c.complete_analyze = [] { call("complete analyze"); };
  c.rush_hide = [] { call("rush hide"); };
  c.rush_show = [] { call("rush show"); };
  // Only the request is logged and no task comes into being; the calculation state the tests poll
  // is whatever they put into the answer.
  c.calc_create = [](GuestAddress) -> GuestAddress {
    call("calc create");
    return 0;
  };
  c.calc_state = [] { return ans.calc; };
  c.calc_destroy = [] { call("calc destroy"); };
  c.reopen_input = [] { call("reopen"); };
  c.return_selection = [](GuestAddress t) { call(fmt("return %ld", slot_of(btl_action_at(t)->unit))); };
  c.usable_command = [](GuestAddress, int32_t s, int32_t item) {
    call(fmt("usable command %ld %ld", s, item));
    return ans.usable;
  };
  c.usable_targets = [](GuestAddress, int32_t s, int32_t item) {
    call(fmt("usable targets %ld %ld", s, item));
    return ans.usable;
  };
  // Reason 2 is the one refusal with a message, number 200. Tests that expect a refusal to be
  // shown therefore plant 2 as the usable answer.
  c.unusable_message = [](int32_t r) { return r == 2 ? 200 : 0; };
  // Two pieces are joined because the label helper takes three numbers at most and this call has
  // four.
  c.stream = [](int32_t a, int32_t b, int32_t s, int32_t n) { call(fmt("stream %ld %ld ", a, b) + fmt("%ld %ld", s, n)); };
  c.show_message = [](GuestAddress, int32_t m) { call(fmt("message %ld", m)); };
  c.disarm_timer = [](int32_t m) { call(fmt("disarm %ld", m)); };
  c.start_rush = [] { call("start rush"); };
  c.rush_possible = [] { return ans.rush; };
  c.collect_units = [](GuestAddress, BtlTargetSelection* s, int32_t sides, int32_t filter, int32_t) {
    call(fmt("collect units %ld %ld", sides, filter));
    return collect(s);
  };
  c.collect_for_skill = [](GuestAddress, BtlTargetSelection* s, int32_t skill, int32_t) {
    call(fmt("collect for skill %ld", skill));
    return collect(s);
  };
  c.select_by_uid = [](BtlTargetSelection*) {
    call("select by uid");
    return 0;
  };
  // The two cursor hooks leave the selection untouched. The entry under the cursor comes from the
  // planted cursor answer, so a test moves the cursor by changing that answer.
  c.place_cursor = [](GuestAddress, BtlTargetSelection*) { call("place cursor"); };
  c.move_cursor = [](GuestAddress, BtlTargetSelection*) { call("move cursor"); };
  c.current_entry = [](BtlTargetSelection*) { return ans.cursor; };
  c.set_selected = [](BtlTargetSelection*, GuestAddress t) { call(fmt("remember %ld", slot_of(btl_action_at(t)->unit))); };
  c.remembered = [](BtlTargetSelection*) { return ans.remembered; };
  // Really clears the three fields besides logging, since entry code and later checks read the
  // command after the reset.
  c.reset = [](BtlCommand* cmd) {
    call("reset");
    cmd->kind = 0, cmd->skillId = 0, cmd->targetCount = 0;
  };
  c.save_pair = [](BtlCommand*) { call("save pair"); };
  c.calc_results = [](GuestAddress) { call("results"); };
  c.should_move = [](GuestAddress) { return ans.shouldMove; };
  c.ai_pending = [](BtlCommand*) { return ans.pending; };
  c.ai_decide = [](GuestAddress, BtlCommand*) {
    call("decide");
    return 0;
  };
  c.ai_release = [](BtlCommand*) { return ans.release; };
  c.preload_target = [] { return ans.preload; };
  c.find_unit = [](uint32_t) { return ans.foundUnit; };
  c.stop_comment = [] { call("stop comment"); };
  c.fade_voice = [] { call("fade voice"); };
  c.analysis_line = [](GuestAddress) { return ans.line; };
  c.play_line = [](int32_t l) { call(fmt("line %ld", l)); };
  c.stop_line = [] { call("stop line"); };
  // Any output the caller passes as null is skipped, and the third pointer is left unwritten.
  // Putting the slot into the focus's y makes the rotation labels show whose focus was used.
  c.home = [](GuestAddress u, float* home, float*, float* focus) {
    // Home 100 along x from a focus at the origin, for every unit; the slot marks the focus's y.
    if (home) home[0] = 100, home[1] = 0, home[2] = 0;
    if (focus) focus[0] = 0, focus[1] = static_cast<float>(slot_of(u)), focus[2] = 0;
  };
  c.is_moving = [](GuestAddress) { return ans.moving; };
  c.idle_anim = [](GuestAddress) { return ans.idle; };
  c.anim_frame = [](GuestAddress) { return ans.frame; };
  c.boss_idle = [](GuestAddress a) { bossIdle.push_back(slot_of(btl_action_at(a)->unit)); };
  c.attack_skill = [](DatUnit*) { return ans.attackSkill; };
  c.low_hp = [](DatUnit*) { return ans.lowHp; };
  c.rand = [](int32_t n) {
    call(fmt("rand %ld", n));
    return ans.rand;
  };
  c.eff_rand = [] { return ans.effRand; };
  c.eff_rand_float = [] { return ans.effRandFloat; };
  c.event_flag = [](int32_t f) { return f == 320 ? ans.flag320 : 0; };
  c.camera_state = [] { return ans.cameraState; };
  c.assert_hook = [](const char* s, int l) { call(std::string("assert ") + s + fmt(" %ld", l)); };
  c.camera = [](GuestAddress, uint16_t s) { return mk(0x200, fmt("camera %ld", s)); };
  c.comment = [](GuestAddress, int32_t i, int32_t, int32_t, int32_t) { return mk(0x800, fmt("comment %ld", i)); };
  c.voice = [](GuestAddress, int32_t k, int32_t, int32_t) { return mk(0xA01, fmt("voice %ld", k)); };
  // The second value is a signed 16-bit number; the mask drops the sign extension, so a negative
  // one prints as 8001 and not with leading f digits.
  c.formation_reset = [](int16_t a, int16_t b) { return mk(0xB03, fmt("formation reset %ld %lx", a, b & 0xFFFF)); };
  c.anim = [](GuestAddress u, int16_t an, int16_t b, float, int32_t) {
    return mk(0x100, fmt("anim %ld %ld %ld", slot_of(u), an, b));
  };
  // The speed is logged in hundredths and truncated, so a speed of 0.4 reads as 40. The
  // destination is kept with the packet for the side-step test, which checks its coordinates.
  c.move = [](GuestAddress u, const float* p, float speed, int32_t m) {
    return mk(0x10A, fmt("move %ld %ld %ld", slot_of(u), static_cast<long>(speed * 100), m), p);
  };
  // The middle number is the y of the target point, which the home hook sets to the slot. "rotate
  // 2 to 2" thus means unit 2 was turned to its own focus and not to another unit's.
  c.rotate = [](GuestAddress u, const float* p, int32_t m) {
    return mk(0x10D, fmt("rotate %ld to %ld mode %ld", slot_of(u), static_cast<long>(p[1]), m));
  };
  c.look_at_point = [](GuestAddress u, const float*, int32_t m) { return mk(0x117, fmt("look %ld %ld", slot_of(u), m)); };
  // A null unit prints as slot -1, so "look at -1 0 2" is a request without a single unit that
  // names slot 0 as the target.
  c.look_at = [](GuestAddress u, GuestAddress t, int32_t m) {
    return mk(0x118, fmt("look at %ld %ld %ld", slot_of(u), slot_of(t), m));
  };
  c.look_at_off = [](GuestAddress u, int32_t m) { return mk(0x119, fmt("look off %ld %ld", slot_of(u), m)); };
  return c;
}

// Takes the place of a state's entry function and logs the number found in the action. This works
// because the state change stores the new state before it calls the entry, so "init 12" names the
// state being entered.
void rec_init(BtlAction* a) { entered.push_back(fmt("init %ld", a->state)); }
void rec_update(BtlAction*) {}

// Gives each test a zeroed battle work, an empty skill table, idle pads and one acting party
// member in slot 0. Tests call the entry and update functions under test directly, while state
// changes made inside them go through the table and end in the recorders, so one state is observed
// at a time.
class BtlActionCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qz_guest_init(), 0);
    engine_standin::install();
    // The variable is set before the configure call and removed before the second one in TearDown,
    // so the setting applies while a test runs and is withdrawn afterwards.
    setenv("QZPC_TRAP_CONTINUE", "1", 1);
    qzpc_trap_configure();
    // The work is cleared before its address is published, and both come before the first unit is
    // planted, because planting links into the lists held in this block.
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    // A skill row is 44 bytes. An all-zero table means a test has to set only the bytes that
    // matter to it.
    std::memset(qz_g2h(kSkills), 0, 44 * kDatSkillRows);
    qz_guest_write32(kDatSkillRowsWord, kSkills);
    std::memset(qz_g2h(kwln::kPads), 0, 2 * kwln::kPadRecordSize);
    // The real table is saved before every entry is overwritten. TearDown copies it back, and the
    // test of the real table does so halfway through, so the saved copy must stay unchanged.
    BtlActionStateEntry* t = btlActionStateTable();
    saved_.assign(t, t + kBtlActStateCount);
    const GuestAddress init = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_init), "vp");
    const GuestAddress update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&rec_update), "vp");
    for (int s = 0; s < kBtlActStateCount; ++s) t[s].init = init, t[s].update = update;
    ans = Answers{};
    made.clear(), calls.clear(), entered.clear(), bossIdle.clear();
    // Static storage keeps the address handed over valid after SetUp returns. The contents are
    // assigned anew for each test.
    static BtlActionCommandCalls c;
    c = standins();
    btlActionCommandUseCalls(&c);
    a_ = plant(0, kBtlSideParty, 1);
  }
  // Undoes the process-wide changes: packets, hooks, state table, the two guest pointers and the
  // trap setting. The recorded packet pointers are stale from here on until the next SetUp empties
  // the list.
  void TearDown() override {
    btlPacketDestroyAll();
    btlActionCommandUseCalls(nullptr);
    std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
    qz_guest_write32(kBtlWorkPointer, 0);
    qz_guest_write32(kDatSkillRowsWord, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // An action in slot n with a placed, living unit of the side (unit id 10 + n), appended to the
  // action list and to its side's unit list (oldest first).
  static BtlAction* plant(int n, uint8_t side, uint16_t charId) {
    // The three records of a slot are zeroed and then linked. Planting the same slot twice in one
    // test would break the action list: its next link is cleared, the walk below ends on it, and
    // the action would be made to point to itself.
    const GuestAddress u = kUnits + 0x1000 * n, d = kDats + 0x100 * n, ag = kActions + 0x800 * n;
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, sizeof(DatUnit));
    std::memset(qz_g2h(ag), 0, sizeof(BtlAction));
    BtlUnit* unit = btl_unit_at(u);
    // Two different numbers identify a slot and the expectations use both: the unit id, 10 + n,
    // appears in the target panel labels such as "add 12", while the action uid, 0x70 + n, appears
    // in packets and in the remembered target.
    unit->side = side, unit->charId = charId, unit->id = 10 + n;
    unit->datUnit = d;
    unit->options = kBtlUnitOptOnField;
    qz_guest_ptr<DatUnit>(d)->hp = 100;
    // Units are appended at the newest end, with the previous newest linked forward. The oldest is
    // set once, by the first unit of the side, so a walk from it visits the units in planting
    // order.
    auto& list = w()->unitLists[side];
    unit->prev = list.newest;
    if (list.newest) btl_unit_at(list.newest)->next = u;
    list.newest = u;
    if (!list.oldest) list.oldest = u;
    BtlAction* a = btl_action_at(ag);
    a->uid = 0x70 + n;
    a->unit = u;
    a->state = kBtlActStandBy;
    a->decisionState = kBtlActCommand;
    a->idleAnimTimer = 5;  // mid-count: no idle animation unless a test asks
    a->idleShuffleCountdown = 9;
    // Walks the links themselves and not the nodes, so an empty list and a list with entries are
    // extended by the same store.
    GuestAddress* link = &w()->actionList;
    while (*link) link = &btl_action_at(*link)->next;
    *link = ag;
    return a;
  }
  static GuestAddress ga(const BtlAction* a) { return qz_h2g(a); }
  static uint8_t* skill(int id) { return qz_guest_ptr<uint8_t>(kSkills + 44 * id); }
  static HPadRecord* pad() { return qz_guest_ptr<HPadRecord>(kwln::kPads); }
  // Destroys the packets and forgets the records of them in one step, since the records hold raw
  // pointers. Clearing the records alone, as one test does, merely hides earlier packets from the
  // comparison and leaves them in the battle's lists.
  static void drop_packets() {
    btlPacketDestroyAll();
    made.clear();
  }
  BtlAction* a_ = nullptr;
  std::vector<BtlActionStateEntry> saved_;
};

// Covers which packets the entry makes for each way of arriving, and in what order. The turns,
// formation reset and comment belong to a fresh entry; the look-at and the camera are made in
// every case tried.
TEST_F(BtlActionCommand, CommandEntryTurnsTheSidesOnlyOnAFreshEntry) {
  // The enemies are busy elsewhere: none of them shows idle behaviour here.
  for (int n = 1; n <= 3; ++n) plant(n, kBtlSideEnemy, static_cast<uint16_t>(29 + n))->state = kBtlActEnd;
  a_->prevState = kBtlActStart;
  // Leftovers are planted in the command and the work words so that the zeroes checked below prove
  // that the entry cleared them.
  a_->command.kind = 2, a_->command.skillId = 7;
  a_->work[0] = 5, a_->work[1] = 1;
  btlActionInitStateCommand(a_);
  // The acting unit, then each enemy oldest first, then the reset and the comment; the look-at
  // of the enemies at the member; camera 28.
  EXPECT_EQ(names(), (std::vector<std::string>{"rotate 0 to 0 mode 2", "rotate 1 to 1 mode 2", "rotate 2 to 2 mode 2",
                                               "rotate 3 to 3 mode 2", "formation reset 3 8001", "comment 29",
                                               "look at -1 0 2", "look off 0 0", "camera 28"}));
  EXPECT_EQ(find("rotate 0 to 0 mode 2")->p->list, 0);
  EXPECT_EQ(find("comment 29")->p->list, 1);
  // The comment is tied to the acting action, whose uid is 0x70 for slot 0, while the look-at
  // release carries uid 0 and belongs to no action.
  EXPECT_EQ(find("comment 29")->p->actionUid, 0x70u);
  EXPECT_EQ(find("look off 0 0")->p->actionUid, 0u);
  EXPECT_EQ(find("camera 28")->p->list, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "calc create"}));
  EXPECT_EQ(a_->command.kind, 0);
  EXPECT_EQ(a_->work[0], 0u);
  EXPECT_EQ(a_->work[1], 0u);

  // Back from the target cursor, the menu or a formation change, or with the camera still in
  // ENCOUNT: only the look-at and the camera. An enemy actor releases the enemies' look-at.
  const struct {
    uint16_t prev;
    int32_t camera;
  } again[] = {{kBtlActTarget, 0}, {kBtlActCommand, 0}, {kBtlActChangeFormation, 0}, {kBtlActStart, 2}};
  // The first three rows are not fresh because of the previous state. The last one comes from
  // START, as the fresh entry did, and differs by the camera state 2 alone.
  for (const auto& c : again) {
    drop_packets();
    a_->prevState = c.prev;
    ans.cameraState = c.camera;
    btlActionInitStateCommand(a_);
    EXPECT_EQ(names(), (std::vector<std::string>{"look at -1 0 2", "look off 0 0", "camera 28"})) << c.prev;
  }
  drop_packets();
  // Only the side in the unit changes; the unit stays in the party's list. The camera state is
  // still 2 from the last row, so no turns are expected here either.
  btl_unit_at(a_->unit)->side = kBtlSideEnemy;
  btlActionInitStateCommand(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"look off -1 2", "look off 0 0", "camera 28"}));

  // A moving enemy is not turned, and a pending tutorial suppresses the comment.
  drop_packets();
  btl_unit_at(a_->unit)->side = kBtlSideParty;
  // The camera state goes back to 0 so that the entry counts as fresh again; otherwise the missing
  // enemy turn and comment would prove nothing.
  ans.cameraState = 0, ans.tutorial = 1, ans.moving = 1;
  a_->prevState = kBtlActStart;
  btlActionInitStateCommand(a_);
  EXPECT_EQ(names()[0], "rotate 0 to 0 mode 2") << "the stand-in reports every unit moving; the actor turns anyway";
  EXPECT_EQ(find("rotate 1 to 1 mode 2"), nullptr);
  EXPECT_EQ(find("comment 29"), nullptr);
}

// While the overview is shown, the decided command is held back: state 5 of the calculation waits
// and no recorder is entered. Flag 0x20000 marks the overview as on, which is how the second
// update knows not to make another camera packet.
TEST_F(BtlActionCommand, TheOverviewButtonSwitchesTheCameraOnceAndRestoresItOnRelease) {
  a_->state = kBtlActCommand;
  ans.calc = 5;  // a decided command would leave for READY if the polling ran
  pad()->dir = 0x8;  // the second held word
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"suspend"});
  EXPECT_EQ(names(), std::vector<std::string>{"camera 34"});
  EXPECT_TRUE(w()->flags & 0x20000);
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(names().size(), 1u) << "held on: no second switch";
  EXPECT_TRUE(entered.empty());

  pad()->dir = 0;
  // Set back to 0 before the release, because the update that restores the camera might otherwise
  // go on to the decided command and enter READY.
  ans.calc = 0;
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"suspend", "resume"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 34", "camera 28"}));
  EXPECT_FALSE(w()->flags & 0x20000);

  // Held while the input is not ready: nothing, and the polling goes on.
  calls.clear(), made.clear();
  // Uses the first held word this time, so both words are covered. With the input not ready the
  // button is ignored and state 5 takes the action to READY, state 12.
  pad()->held = 0x8;
  ans.inputReady = 0;
  ans.calc = 5;
  btlActionUpdateStateCommand(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
}

// The update maps the number reported by the calculation task to a transition. States 0 and 2
// leave the action waiting, while 5 and 8 also end the task; only 5 marks the action as decided.
TEST_F(BtlActionCommand, CommandFollowsTheCalculationStateAndRefusesAnUnusableSkill) {
  const struct {
    uint16_t calc;
    std::vector<std::string> entered, calls;
    uint16_t decided;
  } cases[] = {
      {0, {}, {}, 0},
      {2, {}, {}, 0},
      {3, {"init 6"}, {"usable command 7 0"}, 0},
      {5, {"init 12"}, {"markers off", "strip", "calc destroy"}, kBtlActADecided},
      {7, {"init 7"}, {"disarm 2"}, 0},
      {8, {"init 9"}, {"start rush", "markers off", "strip", "calc destroy"}, 0},
  };
  for (const auto& c : cases) {
    entered.clear(), calls.clear();
    // Cleared in each round, since a decided flag left from row 5 would make the later rows fail.
    a_->flagsA = 0;
    a_->command.kind = kBtlCommandSkill, a_->command.skillId = 7;
    ans.calc = c.calc;
    btlActionUpdateStateCommand(a_);
    EXPECT_EQ(entered, c.entered) << c.calc;
    EXPECT_EQ(calls, c.calls) << c.calc;
    EXPECT_EQ(a_->flagsA & kBtlActADecided, c.decided) << c.calc;
  }

  // Items test with the item flag; other kinds are not tested at all.
  calls.clear(), entered.clear();
  a_->command.kind = kBtlCommandItem;
  ans.calc = 3;
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"usable command 7 1"});
  calls.clear();
  // The calculation state is still 3, so the empty call list shows that the command kind alone
  // skips the usability test.
  a_->command.kind = kBtlCommandSelect;
  btlActionUpdateStateCommand(a_);
  EXPECT_TRUE(calls.empty());

  // A refusal: the sound and the message, then 24 frames of waiting and the input re-opened.
  calls.clear(), entered.clear();
  a_->command.kind = kBtlCommandSkill;
  ans.usable = 2;
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"usable command 7 0", "stream 0 15 0 8", "message 200"}));
  EXPECT_TRUE(entered.empty());
  EXPECT_EQ(a_->work[0], 24u);
  EXPECT_EQ(a_->work[1], 1u);
  calls.clear();
  // The counter starts at 24 and these updates use it up. The calculation state is still 3 and the
  // skill still unusable, so any polling in between would log another "usable command". The 25th
  // update re-opens the input and clears the message mark in the second work word.
  for (int i = 0; i < 24; ++i) btlActionUpdateStateCommand(a_);
  EXPECT_TRUE(calls.empty()) << "the calculation state is not read while the message shows";
  btlActionUpdateStateCommand(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"reopen"});
  EXPECT_EQ(a_->work[1], 0u);
}

// The all-candidate road: every collected unit is marked at entry and copied into the command by
// the update, with no cursor involved.
TEST_F(BtlActionCommand, TargetTakesEveryCandidateForAnAllScopeSkill) {
  BtlAction* e1 = plant(1, kBtlSideEnemy, 30);
  BtlAction* e2 = plant(2, kBtlSideEnemy, 31);
  e1->state = e2->state = kBtlActEnd;  // no idle behaviour in the way
  // The 5 in byte 10 comes back as the filter in "collect units 2 5".
  skill(40)[8] = 2, skill(40)[9] = 2, skill(40)[10] = 5;
  a_->command.kind = kBtlCommandSkill, a_->command.skillId = 40;
  // Deliberately the reverse of planting order. Ids 12 and 11 and the two command targets must
  // follow the collector's order and not that of the unit list.
  ans.candidates = {ga(e2), ga(e1)};
  btlActionInitStateTarget(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"collect units 2 5", "select by uid", "add 12", "add 11",
                                             "begin target 40"}));
  EXPECT_EQ(names(), std::vector<std::string>{"camera 29"});
  calls.clear();
  btlActionUpdateStateTarget(a_);
  EXPECT_FALSE(called("move cursor"));
  EXPECT_EQ(a_->command.targetCount, 2);
  EXPECT_EQ(a_->command.targets[0], ga(e2));
  EXPECT_EQ(a_->command.targets[1], ga(e1));

  // Confirmed: READY with the calculation task ended.
  calls.clear();
  // The confirm bit in the first pressed word. The usability test on the targets comes before
  // anything is closed, so a refusal can still leave the selection open.
  pad()->pressed = 0x40;
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"usable targets 40 0", "markers off", "strip", "confirm", "calc destroy"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
  EXPECT_TRUE(a_->flagsA & kBtlActADecided);
}

// The cursor road of one action through several updates: place, move, refused confirm, cancel, and
// then a selection request. The answers and pad words carry over from step to step, so the order
// of the blocks matters.
TEST_F(BtlActionCommand, TargetCursorSelectsCancelsAndConfirmsSelectionRequests) {
  BtlAction* e1 = plant(1, kBtlSideEnemy, 30);
  BtlAction* e2 = plant(2, kBtlSideEnemy, 31);
  e1->state = e2->state = kBtlActEnd;  // no idle behaviour in the way
  // Row 3 is all zero, which takes the road that collects by skill and places a cursor.
  a_->command.kind = kBtlCommandSkill, a_->command.skillId = 3;
  ans.candidates = {ga(e1), ga(e2)};
  ans.cursor = ga(e1);
  btlActionInitStateTarget(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"collect for skill 3", "select by uid", "place cursor", "add 11",
                                             "begin target 3"}));
  // Everyone looks at the unit under the cursor, and that unit's own look-at is released right
  // after so that it does not look at itself.
  EXPECT_EQ(names(), (std::vector<std::string>{"camera 29", "look at -1 1 1", "look off 1 0"}));
  EXPECT_EQ(find("look at -1 1 1")->p->actionUid, 0u);

  // The cursor moves onto the second enemy: it becomes the target and the panel follows once.
  drop_packets(), calls.clear();
  // Neither marking a target nor beginning the selection changes the planted answer, so the test
  // states that id 11 is selected. The cursor then sits on id 12, the two differ, and the panel is
  // switched; the hook stores 12 and the next update finds them equal.
  ans.selected = 11;
  ans.cursor = ga(e2);
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"move cursor", "remember 2", "select 12"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"look at -1 2 1", "look off 2 0"}));
  EXPECT_EQ(a_->command.targets[0], ga(e2));
  EXPECT_EQ(a_->command.targetCount, 1);
  drop_packets(), calls.clear();
  btlActionUpdateStateTarget(a_);
  EXPECT_TRUE(made.empty());

  // A refused confirm stays; cancel goes back to the command input.
  pad()->pressed = 0x40;
  // The refusal here starts no waiting period, unlike in the command state: the very next update
  // already accepts the cancel.
  ans.usable = 2;
  btlActionUpdateStateTarget(a_);
  EXPECT_TRUE(called("message 200"));
  EXPECT_TRUE(entered.empty());
  calls.clear();
  // Cancel arrives through the second pressed word. The cursor is still moved and remembered in
  // that update before the cancel is handled, and the look-at of all is released.
  pad()->pressed = 0, pad()->dirPressed = 0x20;
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(names(), std::vector<std::string>{"look off -1 1"});
  EXPECT_EQ(calls, (std::vector<std::string>{"move cursor", "remember 2", "close cursor", "reopen"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 5"});

  // A selection request (kind 4) collects the enemies and hands the confirmed target back.
  entered.clear(), calls.clear();
  drop_packets();
  a_->command.kind = kBtlCommandSelect, a_->command.skillId = 0;
  btlActionInitStateTarget(a_);
  EXPECT_EQ(calls[0], "collect units 2 0");
  EXPECT_TRUE(called("begin target -1"));
  calls.clear();
  ans.usable = 0;
  // Confirm in the second pressed word; the all-candidate test uses the first. The target goes
  // back to the calculation task, so the task is not destroyed, the action is not decided, and
  // control returns to COMMAND, state 5.
  pad()->dirPressed = 0x40;
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"move cursor", "remember 2", "confirm", "return 2"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 5"});
  EXPECT_FALSE(a_->flagsA & kBtlActADecided);
}

// The first work word is the step counter: 1 after entry, 2 while the screen is busy, 3 while
// waiting for a button, 5 while the screen is still shown after the button, and 0 on leaving. Flag
// 0x4000 is cleared when the screen opens and set again by the button.
TEST_F(BtlActionCommand, AnalyzeShowsTheScreenForALivingUnitAndOnlyCommentsOtherwise) {
  BtlAction* e1 = plant(1, kBtlSideEnemy, 30);
  ans.foundUnit = e1->unit;
  ans.flag320 = 1, ans.rush = 1, ans.line = 44;
  w()->flags = 0x4000;
  btlActionInitStateAnalyze(a_);
  EXPECT_EQ(a_->work[0], 1u);
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"open full 11", "stop comment", "fade voice", "rush hide"}));
  EXPECT_EQ(names(), (std::vector<std::string>{"formation reset 3 fff", "camera 3"}));
  EXPECT_EQ(find("camera 3")->p->actionUid, 0x70u);
  EXPECT_FALSE(w()->flags & 0x4000);
  calls.clear();
  // A busy screen holds the state in step 2. The line is played once, by the first update that
  // finds it no longer busy.
  ans.busy = 1;
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(a_->work[0], 2u);
  ans.busy = 0;
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(calls, std::vector<std::string>{"line 44"});
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(a_->work[0], 3u) << "waits for a button";
  pad()->dirPressed = 0x20;
  btlActionUpdateStateAnalyze(a_);
  EXPECT_TRUE(w()->flags & 0x4000);
  ans.shown = 1;
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(a_->work[0], 5u);
  ans.shown = 0;
  btlActionUpdateStateAnalyze(a_);
  calls.clear();
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"stop line", "complete analyze", "reopen"}));
  EXPECT_EQ(entered, std::vector<std::string>{"init 5"});
  EXPECT_EQ(a_->work[0], 0u);

  // A dead unit: the support comment, which the state then waits out; an out-of-turn turn ends
  // in PACKET with the crossfade and camera resets.
  drop_packets(), calls.clear(), entered.clear();
  // The unit is still found, so it is the zero hit points that choose the comment over the screen.
  // The pad still reports the button from before, which does not end the wait for the comment.
  qz_guest_ptr<DatUnit>(btl_unit_at(e1->unit)->datUnit)->hp = 0;
  a_->flagsA = kBtlActAOutOfTurn;
  btlActionInitStateAnalyze(a_);
  btlActionUpdateStateAnalyze(a_);
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(names(), std::vector<std::string>{"comment 10"});
  EXPECT_EQ(find("comment 10")->p->actionUid, 0u);
  btlActionUpdateStateAnalyze(a_);
  EXPECT_TRUE(entered.empty()) << "the comment is still there";
  drop_packets();
  btlActionUpdateStateAnalyze(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 30"});
  EXPECT_TRUE(w()->flags & kBtlFlagResetsPending);
  EXPECT_EQ(w()->pendingResets, kBtlResetCrossfade | kBtlResetCamera);
  // The out-of-turn road leaves through PACKET and leaves the calculation task's analysis request
  // alone.
  EXPECT_FALSE(called("complete analyze"));
}

// In the enemy's AI turn the quick attack needs both bit 0x2000 and bit 0x4000000. In the hero's
// AUTO turn at the end it is set with 0x4000000 alone.
TEST_F(BtlActionCommand, AiAndAutoDecideAndMarkTheQuickAttack) {
  // A party member on tactic 7 whose remembered target is gone falls back to tactic 1.
  DatUnit* d = qz_guest_ptr<DatUnit>(btl_unit_at(a_->unit)->datUnit);
  d->aiTactic = 7;
  btlActionInitStateAI(a_);
  EXPECT_EQ(d->aiTactic, 1);
  EXPECT_EQ(names(), std::vector<std::string>{"voice 11"});
  EXPECT_EQ(calls, std::vector<std::string>{"reset"});

  BtlAction* e = plant(1, kBtlSideEnemy, 30);
  w()->flags = 0x2000 | 0x4000000;
  e->command.kind = kBtlCommandAttack;
  // The decision is taken but the script does not release the action, so no state is entered. The
  // next update reports the decision as pending and released, and then leaves for READY.
  ans.release = 0;
  calls.clear();
  btlActionUpdateStateAI(e);
  EXPECT_EQ(calls, std::vector<std::string>{"decide"});
  EXPECT_TRUE(entered.empty()) << "the AI script still runs";
  ans.pending = 1, ans.release = 1;
  calls.clear();
  btlActionUpdateStateAI(e);
  EXPECT_TRUE(calls.empty()) << "a pending decision is not taken again";
  EXPECT_EQ(e->flagsA, kBtlActAQuick | kBtlActADecided);
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
  // Without the rush mode, or without the quick attack option, no quick attack.
  for (uint32_t flags : {0x4000000u, 0x2000u}) {
    e->flagsA = 0;
    w()->flags = flags;
    btlActionUpdateStateAI(e);
    EXPECT_EQ(e->flagsA, kBtlActADecided) << flags;
  }

  // AUTO: the attack skill on the current candidate; the hero's support comment.
  entered.clear(), calls.clear();
  drop_packets();
  w()->flags = 0x4000000;
  ans.candidates = {ga(e)};
  ans.cursor = ga(e);
  // Already 5 at entry, yet the collection is logged for skill 0: the entry collects with the
  // command it has just reset, and the attack skill is put in by the update.
  ans.attackSkill = 5;
  btlActionInitStateAuto(a_);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "collect for skill 0", "select by uid"}));
  btlActionUpdateStateAuto(a_);
  EXPECT_EQ(a_->command.kind, kBtlCommandAttack);
  EXPECT_EQ(a_->command.skillId, 5);
  EXPECT_EQ(a_->command.targets[0], ga(e));
  EXPECT_EQ(a_->command.targetCount, 1);
  EXPECT_EQ(names(), std::vector<std::string>{"comment 1"});
  EXPECT_EQ(a_->flagsA & (kBtlActADecided | kBtlActAQuick), kBtlActADecided | kBtlActAQuick);
  EXPECT_EQ(entered, std::vector<std::string>{"init 12"});
}

// First the two things that hold READY back, a living target that is not at stand-by and a cast
// message on the packet list; then the state chosen for each command kind.
TEST_F(BtlActionCommand, ReadyWaitsForTargetsAtStandByAndRoutesByCommandKind) {
  BtlAction* e = plant(1, kBtlSideEnemy, 30);
  a_->command.kind = kBtlCommandAttack;
  a_->command.targets[0] = ga(e), a_->command.targetCount = 1;
  e->state = kBtlActMoveHome;  // still walking home
  btlActionUpdateStateReady(a_);
  EXPECT_TRUE(calls.empty() && entered.empty());
  qz_guest_ptr<DatUnit>(btl_unit_at(e->unit)->datUnit)->hp = 0;  // a dead target does not hold it
  mk(0x506, "cast");
  // Making the packet does not put it on a list, so the test registers it itself; otherwise READY
  // could not see it.
  btlPacketRegister(made.back().p, 3);
  btlActionUpdateStateReady(a_);
  EXPECT_TRUE(entered.empty()) << "a cast message holds it";
  drop_packets();
  qz_guest_ptr<DatUnit>(btl_unit_at(e->unit)->datUnit)->hp = 10;
  e->state = kBtlActStandBy;

  const struct {
    const char* what;
    int16_t kind;
    uint16_t charId;
    uint8_t execClass;
    int32_t cannotUse, move;
    std::string entered;
  } cases[] = {
      {"attack, walks up", 1, 1, 0, 0, 1, "init 13"}, {"skill from home", 2, 1, 0, 0, 0, "init 14"},
      {"item refused", 3, 1, 0, 1, 1, "init 21"},     {"class 10", 2, 1, 10, 1, 1, "init 30"},
      {"summon", 9, 1, 0, 0, 1, "init 13"},           {"semblan", 5, 1, 0, 0, 0, "init 24"},
      {"escape, member", 6, 2, 0, 0, 0, "init 26"},   {"escape, hero", 6, 1, 0, 0, 0, "init 27"},
      {"enemy escape", 12, 1, 0, 0, 0, "init 27"},    {"wait 7", 7, 1, 0, 0, 0, "init 23"},
      {"wait 8", 8, 1, 0, 0, 0, "init 23"},           {"wait 11", 11, 1, 0, 0, 0, "init 23"},
      {"analyze", 10, 1, 0, 0, 0, "init 7"},
  };
  for (const auto& c : cases) {
    entered.clear(), calls.clear();
    // The no-approach flag starts as the opposite of what is expected. With a move wanted it
    // begins set and must be cleared on the way to state 13; without one it begins clear and must
    // be set for state 14. The two other flags begin set and must be gone, as no target has a
    // result entry.
    a_->flagsA = kBtlActADecided | kBtlActAKnockDown | (c.move ? kBtlActANoApproach : 0);
    a_->command.kind = c.kind, a_->command.skillId = 20;
    // Written in every round, so the 10 of the "class 10" row does not last into the next. That
    // row also has the refusal and the move set, which shows that the class takes precedence over
    // both.
    skill(20)[36] = c.execClass;
    btl_unit_at(a_->unit)->charId = c.charId;
    a_->result.cannotUse = c.cannotUse;
    ans.shouldMove = c.move;
    btlActionUpdateStateReady(a_);
    EXPECT_EQ(entered, std::vector<std::string>{c.entered}) << c.what;
    EXPECT_EQ(calls[0], "save pair") << c.what;
    EXPECT_EQ(a_->flagsA & (kBtlActADecided | kBtlActAKnockDown), 0) << c.what;
    if (c.entered == "init 13" || c.entered == "init 14") {
      EXPECT_EQ((a_->flagsA & kBtlActANoApproach) != 0, c.entered == "init 14") << c.what;
    }
  }

  // An out-of-turn action keeps its saved pair; an unrouted kind stays in READY.
  for (int16_t kind : {0, 4, 13}) {
    entered.clear(), calls.clear();
    // The assertion is the only call logged, so "save pair" was skipped for an out-of-turn action.
    // The knock-down flag is still cleared although no state is entered.
    a_->flagsA = kBtlActAOutOfTurn | kBtlActAKnockDown;
    a_->command.kind = kind;
    btlActionUpdateStateReady(a_);
    EXPECT_EQ(calls, std::vector<std::string>{"assert Battle/btlAction 2796"}) << kind;
    EXPECT_TRUE(entered.empty()) << kind;
    EXPECT_EQ(a_->flagsA, kBtlActAOutOfTurn) << kind;
  }
}

// The result depends on the actor's side: a party actor looks for bit 0x100000 in what was
// inflicted, an enemy actor for bit 0x4 in the entry's flags.
TEST_F(BtlActionCommand, TheKnockDownFlagFollowsTheTargetsResultsButNeverForASummon) {
  BtlAction* e = plant(1, kBtlSideEnemy, 30);
  a_->command.targets[0] = ga(e), a_->command.targetCount = 1;
  // The marked entry has index 1, so a count of 2 includes it and a count of 1 must not.
  e->result.entryCount = 2;
  e->result.entries[1].inflicted = 0x100000;
  EXPECT_EQ(btlActionHasKnockdownOrStumble(a_), 1);
  e->result.entryCount = 1;
  EXPECT_EQ(btlActionHasKnockdownOrStumble(a_), 0) << "entries past the count are not read";
  // An enemy actor looks for the stumble flag instead.
  a_->command.targets[0] = ga(a_);
  a_->result.entryCount = 1;
  a_->result.entries[0].inflicted = 0x100000;
  e->command.targets[0] = ga(a_), e->command.targetCount = 1;
  EXPECT_EQ(btlActionHasKnockdownOrStumble(e), 0);
  a_->result.entries[0].flags = 0x4;
  EXPECT_EQ(btlActionHasKnockdownOrStumble(e), 1);

  a_->command.targets[0] = ga(e);
  // The marked entry counts again, so both kinds meet a target that was knocked down, and only the
  // attack may keep the flag.
  e->result.entryCount = 2;
  for (int16_t kind : {kBtlCommandAttack, kBtlCommandSummon}) {
    a_->command.kind = kind;
    a_->flagsA = 0;
    btlActionUpdateStateReady(a_);
    EXPECT_EQ((a_->flagsA & kBtlActAKnockDown) != 0, kind == kBtlCommandAttack) << kind;
  }
}

// A timer of -1 asks for a new delay of the random number modulo 240 plus 119. The samples give 0
// -> 119, 239 -> 358, and 257 -> 17 + 119 = 136, which shows the wrap.
TEST_F(BtlActionCommand, TheIdleWeaponTimerRestartsBetween119And358AndPlaysAtZero) {
  for (uint32_t r : {0u, 239u, 240u + 17u}) {
    a_->idleAnimTimer = -1;
    ans.effRand = r;
    EXPECT_EQ(btlActionIdleWeaponAnim(a_), 0);
    EXPECT_EQ(a_->idleAnimTimer, static_cast<int32_t>(r % 240 + 119)) << r;
  }
  // The step from 1 to 0 still returns 0; the animation is considered on the next call. At 0 the
  // return value 1 means the unit is occupied, whether the animation is started now or frame 4
  // delays it, and the timer stays at 0 until it starts.
  a_->idleAnimTimer = 1;
  EXPECT_EQ(btlActionIdleWeaponAnim(a_), 0);
  EXPECT_EQ(a_->idleAnimTimer, 0);
  ans.frame = 4;
  EXPECT_EQ(btlActionIdleWeaponAnim(a_), 1) << "past frame 3: still in the animation";
  EXPECT_TRUE(made.empty());
  ans.frame = 3;
  EXPECT_EQ(btlActionIdleWeaponAnim(a_), 1);
  EXPECT_EQ(names(), std::vector<std::string>{"anim 0 16 4"});
  EXPECT_EQ(made[0].p->actionUid, 0u);
  EXPECT_EQ(a_->idleAnimTimer, -1);
  a_->idleAnimTimer = 0;
  // The timer is at 0 and the frame would allow the animation, so low hit points alone stop it.
  ans.lowHp = 1;
  EXPECT_EQ(btlActionIdleWeaponAnim(a_), 0);
}

// One call walks all waiting units on behalf of the actor. It ties together the side step, the
// idle weapon animation, which blocks a step while it runs, and the boss hook, which gets the
// enemy.
TEST_F(BtlActionCommand, WaitingMembersSideStepInTurnAndNeverTheActorOrCharacterFour) {
  qzsg__sgVectorSetMultFn(nullptr, nullptr, nullptr, nullptr);  // the engine's vector module, as at start-up
  const float axis[3] = {0, 1, 0};
  // The rotation axis is read from guest memory and has to be planted before the first step is
  // computed.
  std::memcpy(qz_g2h(kBtlSideStepAxis), axis, sizeof axis);
  BtlAction* m1 = plant(1, kBtlSideParty, 3);
  BtlAction* m2 = plant(2, kBtlSideParty, 4);
  plant(3, kBtlSideEnemy, 30);
  // All three countdowns have run out, so whoever stays still does so by rule and not because its
  // time has not come.
  m1->idleShuffleCountdown = 0, m2->idleShuffleCountdown = 0, a_->idleShuffleCountdown = 0;
  a_->state = kBtlActCommand;
  ans.rand = 7;

  // Without the side-step flag nobody moves; the enemy goes to the boss hook.
  FUN_00289b50(a_);
  EXPECT_EQ(bossIdle, std::vector<long>{3});
  EXPECT_TRUE(made.empty() && calls.empty());

  w()->flags = 0x10000;
  calls.clear();
  FUN_00289b50(a_);
  ASSERT_EQ(names(), (std::vector<std::string>{"move 1 40 8", "rotate 1 to 1 mode 0"}));
  EXPECT_EQ(calls, std::vector<std::string>{"rand 180"});
  // The new countdown is the planted random 7 plus 60.
  EXPECT_EQ(m1->idleShuffleCountdown, 67);
  EXPECT_EQ(m1->idleShuffleCount, 1);
  EXPECT_EQ(m2->idleShuffleCount, 0) << "character 4 never steps";
  EXPECT_EQ(a_->idleShuffleCount, 0) << "the actor never steps";
  const BtlPacket* rot = find("rotate 1 to 1 mode 0")->p;
  // The turn back to the focus may start only when the move packet is gone, so the member does not
  // turn while still stepping aside.
  EXPECT_EQ(rot->startWaits[0].kind, kBtlWaitUidGone);
  EXPECT_EQ(rot->startWaits[0].param, find("move 1 40 8")->p->uid);
  EXPECT_EQ(rot->actionUid, m1->uid);
  // The first step (count 0, random float 0.5) turns by +10 degrees about +y, from (100, 0, 0) around
  // the origin: 100 x (1, 0, 0) turned, whose z is the rotation's right.z = -sin 10 degrees.
  const float z1 = find("move 1 40 8")->point[2];
  // 100 x cos 10 degrees = 98.48 and 100 x sin 10 degrees = 17.36, so the step keeps the distance
  // of 100 from the focus.
  EXPECT_NEAR(find("move 1 40 8")->point[0], 98.48f, 0.05f);
  EXPECT_NEAR(z1, -17.36f, 0.05f);

  // The countdown runs down first; the next step turns the other way.
  drop_packets(), calls.clear();
  // A countdown of 1 costs one call without a step, and the call that finds 0 makes the step. The
  // count is then 1 and turns the other way, to z = +17.36; the mirrored value shows that steps
  // start from home and do not add up.
  m1->idleShuffleCountdown = 1;
  FUN_00289b50(a_);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(m1->idleShuffleCountdown, 0);
  FUN_00289b50(a_);
  ASSERT_NE(find("move 1 40 8"), nullptr);
  EXPECT_NEAR(find("move 1 40 8")->point[2], -z1, 0.05f);
  EXPECT_EQ(m1->idleShuffleCount, 2);

  // A member that is not waiting, or is knocked down, stays still; so does one in its idle animation.
  for (int variant = 0; variant < 3; ++variant) {
    drop_packets();
    m1->idleShuffleCountdown = 0;
    m1->state = variant == 0 ? kBtlActMoveTarget : kBtlActStandBy;
    qz_guest_ptr<DatUnit>(btl_unit_at(m1->unit)->datUnit)->badStatus = variant == 1 ? 0x100000 : 0;
    m1->idleAnimTimer = variant == 2 ? 0 : 5;
    FUN_00289b50(a_);
    EXPECT_EQ(find("move 1 40 8"), nullptr) << variant;
  }

  // The look-at of the waiting units at their focus, skipping the actor.
  drop_packets();
  m1->state = kBtlActStandBy, m1->idleAnimTimer = 5;
  qz_guest_ptr<DatUnit>(btl_unit_at(m1->unit)->datUnit)->badStatus = 0;
  // Character 4 and the enemy are included here, although neither takes side steps.
  FUN_002899e0(a_);
  EXPECT_EQ(names(), (std::vector<std::string>{"look 1 0", "look 2 0", "look 3 0"}));
}

TEST_F(BtlActionCommand, TestEntersCommandAndTheTableReachesTheRealStates) {
  btlActionUpdateStateTest(a_);
  EXPECT_EQ(entered, std::vector<std::string>{"init 5"});
  // Puts the real states back for the rest of this test, so the state change below runs COMMAND's
  // own entry and its packets and calls appear in place of an "init 5" record.
  std::copy(saved_.begin(), saved_.end(), btlActionStateTable());
  // START's hand-over reaches COMMAND's real entry through the table.
  a_->prevState = kBtlActStart;
  btlActionSetState(ga(a_), kBtlActCommand);
  EXPECT_EQ(a_->state, kBtlActCommand);
  EXPECT_NE(find("camera 28"), nullptr);
  EXPECT_TRUE(called("calc create"));
}

// Runs the target state with the real collecting, cursor and remembering functions in place of the
// recording ones, so the entries checked below are worked out from the planted units, skill bytes
// and pad.
TEST_F(BtlActionCommand, TargetRunsOnTheRealSelectionAndRemembersTheTargetForTheNextTurn) {
  static BtlActionCommandCalls c;
  c = standins();
  c.collect_units = btlTargetSelectionCollectUnits;
  c.collect_for_skill = btlTargetSelectionCollectForSkill;
  c.select_by_uid = btlTargetSelectionSelectByUid;
  c.place_cursor = func_002c0ac0;
  c.move_cursor = func_002c0070;
  c.current_entry = btlFormationCurrentEntry;
  c.set_selected = btlFormationEntrySetSelected;
  btlActionCommandUseCalls(&c);
  BtlAction* m1 = plant(1, kBtlSideParty, 2);
  BtlAction* e1 = plant(2, kBtlSideEnemy, 30);
  BtlAction* e2 = plant(3, kBtlSideEnemy, 31);
  // Planting leaves these flags zero. The real selection reads the actions themselves, so they are
  // marked as having a unit and being in the battle, the actor included.
  for (BtlAction* x : {m1, e1, e2}) x->state = kBtlActEnd, x->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
  a_->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
  qz_guest_ptr<DatUnit>(btl_unit_at(m1->unit)->datUnit)->hp = 40;

  // A healing skill on the own side: the cursor starts on the weaker member; up walks the party.
  skill(50)[9] = 1, skill(50)[17] = 2;
  a_->command.kind = kBtlCommandSkill, a_->command.skillId = 50;
  btlActionInitStateTarget(a_);
  EXPECT_EQ(a_->selection.count, 2);
  // Id 11 is the member with 40 hit points against the actor's 100. The collecting calls are
  // absent from the log because the real functions do not record.
  EXPECT_EQ(calls, (std::vector<std::string>{"add 11", "begin target 50"}));
  calls.clear();
  // Both the repeat and the pressed word carry the direction. The cursor moves from the member to
  // the actor, whose uid is then remembered and whose id, 10, is selected.
  pad()->repeat = pad()->pressed = 0x1000;
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(a_->command.targets[0], ga(a_));
  EXPECT_EQ(a_->selection.rememberedUid, a_->uid);
  EXPECT_EQ(calls, std::vector<std::string>{"select 10"});

  // An enemy chosen once is where the cursor starts the next time.
  pad()->repeat = pad()->pressed = 0;
  skill(51)[9] = 2;
  a_->command.skillId = 51;
  // Plants the second enemy's uid, 0x73, over the one remembered from the healing skill. Of the
  // two enemies it has index 1, so a cursor there and the mark on id 13 show that the uid was
  // looked up and the first entry was not simply taken.
  a_->selection.rememberedUid = e2->uid;
  calls.clear();
  btlActionInitStateTarget(a_);
  EXPECT_EQ(a_->selection.current, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"add 13", "begin target 51"}));
  btlActionUpdateStateTarget(a_);
  EXPECT_EQ(a_->command.targets[0], ga(e2));
  EXPECT_EQ(a_->command.targetCount, 1);
}

}  // namespace
