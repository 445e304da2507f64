// Boss encounter 0x1B4: the boss enemy index, the result rule (arming, the damage budget, the
// scene it queues), the second form's fades frame by frame, the budget scene's two branches and
// its step, the action rule, the placement, the skill callback, the AI commands and the ENEMY
// DEAD staging. The work, genus, units and actions are planted in guest memory; the formations
// and the model display are recording stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle_data_fixture.h"
#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_ai_script.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_boss_event.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_effect_gauge.h"
#include "Battle/btl_flow_script.h"
#include "Battle/btl_formation.h"
#include "Battle/btl_main.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_order.h"
#include "Battle/btl_unit_model.h"
#include "Battle/btl_sound.h"
#include "Battle/btl_target.h"
#include "Battle/btl_main_state_calls.h"
#include "Battle/btl_result_packet.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_navi.h"
#include "Battle/btl_effect.h"
#include "Battle/btl_table.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/OpEd/bp_select.h"
#include "platform/runtime/ee_float.h"
#include "Battle/btl_flow_script.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Battle/btl_work.h"
#include "Event/evt_flags.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace btl_boss_enc_test {

// Guest memory is laid out by fixed strides: an action takes 0x800 bytes, a unit 0x1000 and a data
// unit 0x100. Between kActions and kUnits there is room for 0x10000 / 0x800 = 32 actions, and
// between kUnits and kDats for 32 units, so one test can plant at most 32 before the areas run
// into each other. kState is only a token: the recording calls print it as a000 and never read
// memory there.
constexpr GuestAddress kWork = 0x1D00000, kGenus = 0x1D01000, kActions = 0x1D10000, kUnits = 0x1D20000,
                       kDats = 0x1D40000, kResult = 0x1D50000, kState = 0xA000;

// One ordered list takes the lines of all recording calls, so a test can check the order of calls
// of different kinds and not only their arguments. SetUp empties it, and tests clear it again
// before the step they want to look at.
std::vector<std::string> log;
// The arguments travel as long, so the formats must use %ld or %lx, and guest addresses print as
// bare hex. Arguments the format doesn't name are ignored, which lets one function serve calls of
// zero to five values. A line longer than 127 characters is cut, not overrun.
void say(const char* f, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
  char line[128];
  std::snprintf(line, sizeof line, f, a, b, c, d, e);
  log.push_back(line);
}

// The scene's target choice (null: none) and the models' helper points of the stand-ins.
void (*pick)(GuestAddress action) = nullptr;
// One planted helper point of a model, looked up by the pair of model address and helper number.
// The wheel tests move the pointer by changing pos between two calls.
struct Helper {
  GuestAddress model;
  uint16_t helper;
  float pos[3];
};
std::vector<Helper> helpers;

// Builds the call table from an empty one, so an entry not named here stays null. The packet calls
// return real packets of kinds 0x301, 0x302 and 0x303: the code under test hangs waits and owners
// on them, and the tests count them in the work's lists.
BtlBossEncCalls recording() {
  BtlBossEncCalls c{};
  // The same state address comes back for each allocation, so two states of one scene can't be
  // told apart in the log. Tests tell them apart by the pack member in the copy line that follows
  // each alloc.
  c.alloc_state = [](uint16_t kind) {
    say("alloc %ld", kind);
    return kState;
  };
  c.copy_record = [](GuestAddress s, GuestAddress r) { say("copy %lx %lx", s, r); };
  // The pack member's number is put into the address, so the choice of member can be read from the
  // log: member 2 gives 0xB002 and the line "copy a000 b002".
  c.pak_file = [](uint16_t m) { return GuestAddress{0xB000u + m}; };
  // The line keeps the order state, from, to, mode, flags. "formation a000 X Y 0 512" is therefore
  // a play from unit X toward unit Y in mode 0 with flags 512.
  c.formation_packet = [](GuestAddress s, GuestAddress from, GuestAddress to, int32_t mode, int32_t flags) {
    say("formation %lx %lx %lx %ld %ld", s, from, to, mode, flags);
    return btlPacketCreate(0x301, 0);
  };
  c.reset_packet = [](int16_t side, int16_t mask) {
    say("reset %ld %ld", side, mask);
    return btlPacketCreate(0x303, 0);
  };
  c.release_state = [](GuestAddress s) { say("release %lx", s); };
  c.show_model = [](GuestAddress u) { say("show %lx", u); };
  c.hide_model = [](GuestAddress u) { say("hide %lx", u); };
  c.attach_copy = [](GuestAddress parent, uint16_t slot, GuestAddress source) {
    say("attach %lx %ld %lx", parent, slot, source);
    return GuestAddress{0};
  };
  // The line is logged before the test's own choice runs. That choice writes the targets and their
  // result blocks into the action, which the scene then reads; with pick null the action keeps the
  // targets it had.
  c.pick_targets = [](GuestAddress a, int32_t arg) {
    say("pick %lx %ld", a, arg);
    if (pick) pick(a);
    return 0;
  };
  c.calc_results = [](GuestAddress a) { say("calc %lx", a); };
  // The path is added to the last line by hand because say takes only numbers. The path may
  // therefore be longer than say's line buffer without being cut.
  c.named_packet = [](GuestAddress s, const char* path, int16_t mode) {
    say("named %lx %ld", s, mode);
    log.back() += std::string(" ") + path;
    return btlPacketCreate(0x302, 0);
  };
  // Answers 1 and copies three floats (12 bytes) for a planted helper. For an unknown pair it
  // answers 0 and leaves out as it was, so a caller has to look at the return value before it uses
  // the position.
  c.helper_position = [](GuestAddress model, uint16_t helper, float* out) {
    for (const Helper& h : helpers)
      if (h.model == model && h.helper == helper) {
        std::memcpy(out, h.pos, 12);
        return 1;
      }
    return 0;
  };
  return c;
}

// Base of the fixtures in this file: the derived ones run this SetUp first and then overwrite the
// encounter number. Its helpers are static, so lambdas and the static target choices of derived
// fixtures can use them without an object.
class Boss1B4 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure while the battle work is made ends SetUp here, before the lines below write
    // through a work that isn't there.
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    std::memset(qz_g2h(kGenus), 0, sizeof(DatUnitGenus));
    // The encounter number in the genus picks which boss rules run. Tests change this one field to
    // show that a rule keeps quiet in other encounters.
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1B4;
    w()->request.enemies = kGenus;
    // The table is static because the code under test is given its address and calls through it
    // long after SetUp has returned. It is filled anew for each test.
    static BtlBossEncCalls c;
    c = recording();
    btlBossEncUseCalls(&c);
    log.clear();
    pick = nullptr;
    helpers.clear();
    count_ = 0;
  }
  // The packets go first, while the battle work that holds their lists is still reachable. Only
  // then are the call table and the work pointer taken away.
  void TearDown() override {
    btlPacketDestroyAll();
    btlBossEncUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  // Positions in the boss record are plain byte offsets, and their meaning depends on the
  // encounter. Offset 52 is the armed flag in 0x1B4, the guard in 0x1A5 and the stage counter in
  // 0x1AD, so an offset can't be carried from one test to another.
  static uint8_t* rec(uint32_t pos) { return reinterpret_cast<uint8_t*>(btlBossRecord()) + pos; }
  template <class T>
  static T get(uint32_t pos) {
    // The copy through memcpy reads a field of any width at any offset without alignment or
    // aliasing trouble. The type given must match the field: reading 32 bits where two 16-bit
    // fields lie side by side would join them.
    T v;
    std::memcpy(&v, rec(pos), sizeof v);
    return v;
  }
  template <class T>
  static void set(uint32_t pos, T v) {
    std::memcpy(rec(pos), &v, sizeof v);
  }
  // An action with its unit of the side and id, the unit made its side's newest.
  static BtlAction* add(uint8_t side, uint16_t id) {
    // The running number fixes the three addresses and the uid. The first unit added in a test
    // therefore lies at kActions, kUnits and kDats, which the death test of 0x1B4 relies on to
    // find its boss again.
    const int i = count_++;
    const GuestAddress ga = kActions + 0x800 * i, gu = kUnits + 0x1000 * i, gd = kDats + 0x100 * i;
    auto* a = qz_guest_ptr<BtlAction>(ga);
    // The blocks are cleared because guest memory keeps what an earlier test wrote there; a
    // left-over option or wait would otherwise show up in a fresh unit.
    std::memset(a, 0, sizeof *a);
    std::memset(qz_g2h(gu), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(gd), 0, sizeof(DatUnit));
    BtlUnit* u = btl_unit_at(gu);
    u->side = side;
    u->charId = id;
    u->datUnit = gd;
    u->drawColor[3] = 0xFF;
    qz_guest_ptr<DatUnit>(gd)->hp = 100;
    // The unit is linked in front as the side's newest, and code that walks the list follows prev.
    // Adding 2 and then 3 therefore gives the walk 3, 2, and the placement expectations depend on
    // this.
    u->prev = w()->unitLists[side].newest;
    if (BtlUnit* older = btl_unit_at(u->prev)) older->next = gu;
    else w()->unitLists[side].oldest = gu;
    w()->unitLists[side].newest = gu;
    // The uid starts at 0x900 so that it is never 0: packets with an actionUid of 0 are the ones
    // the tests treat as owned by nobody.
    a->uid = 0x900 + static_cast<uint64_t>(i);
    a->unit = gu;
    a->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    // Unlike the unit list, the action list grows at its end. The walk goes over the links
    // themselves, so the first action needs no special case: the empty list's head is just the
    // first link that holds 0.
    GuestAddress* link = &w()->actionList;
    while (*link) link = &btl_action_at(*link)->next;
    *link = ga;
    return a;
  }
  static BtlUnit* unit(BtlAction* a) { return btl_unit_at(a->unit); }
  static DatUnit* dat(BtlAction* a) { return qz_guest_ptr<DatUnit>(unit(a)->datUnit); }
  static GuestAddress g(const void* p) { return qz_h2g(p); }
  // Fills the one shared 28-byte result: the HP change at 0, the flags at 26 and zero elsewhere.
  // Each call overwrites the previous result, so a result has to be used before the next one is
  // made.
  static GuestAddress hit(int32_t hp, uint16_t flags) {
    std::memset(qz_g2h(kResult), 0, 28);
    std::memcpy(qz_g2h(kResult), &hp, 4);
    std::memcpy(qz_g2h(kResult + 26), &flags, 2);
    return kResult;
  }
  // Scenes are stored in the work as guest function addresses. Translating the host function with
  // the same signature string gives the address to compare with sceneInit.
  static GuestAddress scene_start() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002f6840), "vp"); }
  static void clear_scene() { w()->sceneInit = w()->sceneUpdate = w()->sceneArg = 0; }
  // Copies the list in link order, and the tests index into that order. The pointers are good only
  // until btlPacketDestroyAll, while the vector itself doesn't follow packets added later.
  static std::vector<BtlPacket*> packets(int list) {
    std::vector<BtlPacket*> out;
    for (GuestAddress p = w()->packetLists[list].head; p; p = qz_guest_ptr<BtlPacket>(p)->next)
      out.push_back(qz_guest_ptr<BtlPacket>(p));
    return out;
  }
  // Static so that the static add can use it. SetUp puts it back to 0, which makes the addresses
  // start over for each test.
  static inline int count_ = 0;
};

TEST(BossIndex, EveryEnemyIdMapsToItsBossRowOrNone) {
  struct Case {
    int32_t id, want;
  };
  // The ids are picked at the edges of runs and at the exceptions. From 256 to 262 the row is id -
  // 256, but 263 gives 8 and 264 gives 14, while 265 to 269 follow id - 256 again (269 gives 13).
  // The cases with -1 are the ids just outside a run, such as 232, 242 and 270, and the invalid
  // ids 0 and -1.
  const Case cases[] = {{232, -1}, {233, 22}, {237, 26}, {241, 30}, {242, -1}, {255, -1}, {256, 0}, {262, 6},
                        {263, 8},  {264, 14}, {265, 9},  {269, 13}, {270, -1}, {271, 15}, {274, 18}, {275, -1},
                        {276, -1}, {277, 7},  {278, 20}, {280, 20}, {281, 21}, {282, 17}, {293, 17}, {294, 19},
                        {295, 21}, {296, 17}, {297, -1}, {-1, -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(func_002f6c50(c.id), c.want) << c.id;
}

TEST_F(Boss1B4, ABossHitWithFlag200ArmsTheBudgetAndFlag100QueuesTheScene) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* member = add(kBtlSideParty, 2);
  // The arguments are the acting action, the action hit and the result. Here the boss acts, so
  // flag 0x200 arms the budget; the HP change of -30 belongs to the party member and spends
  // nothing.
  func_002f5bf0(g(boss), g(member), hit(-30, 0x200));
  EXPECT_EQ(get<uint32_t>(52), 1u);
  EXPECT_EQ(get<uint32_t>(60), 0u) << "no second form: no fade";
  EXPECT_EQ(dat(boss)->flags & 0x40, 0x40);
  EXPECT_FALSE(btlVoiceHasQueuedScene()) << "without flag 0x100 no scene";

  BtlAction* second = add(kBtlSideEnemy, 242);
  // Offsets 64 and 66 are filled with ones in a single write. The values 0 and 10 read afterwards
  // must therefore have been written by the rule and can't be left over from the cleared record.
  set<uint32_t>(64, 0xFFFFFFFFu);
  // 0x300 is both flags in one hit: 0x200 arms and, now that unit 242 stands in the field, starts
  // its fade-in of 10 frames; 0x100 queues the scene in the same call.
  func_002f5bf0(g(boss), g(member), hit(-30, 0x300));
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(get<int16_t>(64), 0);
  EXPECT_EQ(get<uint16_t>(66), 10);
  EXPECT_EQ(get<uint16_t>(68), 0);
  EXPECT_EQ(w()->sceneInit, scene_start());
  EXPECT_EQ(w()->sceneArg, g(boss)) << "the boss's own hit: its action plays the scene";
  (void)second;
}

TEST_F(Boss1B4, DamageToTheArmedBossSpendsTheBudgetAndExhaustingItQueuesTheSceneOnce) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* member = add(kBtlSideParty, 2);
  // This call stores the budget at offset 56 but doesn't arm it. The hit of -40 two lines on
  // leaves it at 100, since damage counts only once offset 52 is set.
  func_002f6bf0(100);
  EXPECT_EQ(get<int32_t>(56), 100);
  func_002f5bf0(g(member), g(boss), hit(-40, 0));
  EXPECT_EQ(get<int32_t>(56), 100) << "disarmed: the budget stands";
  set<uint32_t>(52, 1);
  EXPECT_EQ(func_002f6c20(), 1);
  struct Step {
    int32_t hp, budget;
    bool scene;
  };
  // The budget starts at 100: -40 leaves 60, healing by 25 and a hit of 0 leave it alone, -59
  // leaves 1 and -1 reaches 0. Only the step that reaches 0 queues the scene, so one point left is
  // not yet exhausted.
  const Step steps[] = {{-40, 60, false}, {25, 60, false}, {0, 60, false}, {-59, 1, false}, {-1, 0, true}};
  for (const Step& s : steps) {
    func_002f5bf0(g(member), g(boss), hit(s.hp, 0));
    EXPECT_EQ(get<int32_t>(56), s.budget) << s.hp;
    EXPECT_EQ(btlVoiceHasQueuedScene() != 0, s.scene) << s.hp;
  }
  EXPECT_EQ(w()->sceneArg, g(boss)) << "the damaged boss's action plays the scene";
  // A scene already queued: an exhausted budget is set to 0 without another; once the slot is
  // free, the next damage queues it.
  w()->sceneInit = 0x1234, w()->sceneArg = 0;
  // The scene slot is taken by a marker value. The hit takes the budget from 10 to 0 but must not
  // overwrite the marker, because there is a single slot and the first scene keeps it.
  set<int32_t>(56, 10);
  func_002f5bf0(g(member), g(boss), hit(-10, 0));
  EXPECT_EQ(get<int32_t>(56), 0);
  EXPECT_EQ(w()->sceneInit, 0x1234u);
  clear_scene();
  // The budget is already 0 here, so the rule has to test for an exhausted budget after each
  // damaging hit, not for the moment it crosses 0. Otherwise a scene kept out by a busy slot would
  // never play.
  func_002f5bf0(g(member), g(boss), hit(-1, 0));
  EXPECT_EQ(w()->sceneInit, scene_start());
  // Other encounters: no rule.
  clear_scene();
  qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1B3;
  set<int32_t>(56, 0);
  func_002f5bf0(g(member), g(boss), hit(-1, 0));
  EXPECT_FALSE(btlVoiceHasQueuedScene());
  EXPECT_EQ(func_002f6c20(), 0);
  // The setter looks at the encounter too: 77 is not stored, and the 0 written above is still
  // there.
  func_002f6bf0(77);
  EXPECT_EQ(get<int32_t>(56), 0);
}

TEST_F(Boss1B4, TheSecondFormFadesInAndOutInStepWithTheBoss) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* second = add(kBtlSideEnemy, 242);
  const GuestAddress su = second->unit;
  // The colour is read as one little-endian word, so the alpha, byte 3 of baseColor, is the top
  // byte. The expected word is a << 24 with the three colour bytes at 255; the shift binds tighter
  // than the or.
  const auto colour = [&] {
    uint32_t c;
    std::memcpy(&c, unit(second)->baseColor, 4);
    return c;
  };
  // The log is cleared before the step, so what comes back is the work of this frame alone. The
  // callback is given the boss's unit, yet the show and hide lines name the second form.
  const auto frame = [&] {
    log.clear();
    func_002f5d80(boss->unit);
    return log;
  };
  char hideLine[32], showLine[32];
  std::snprintf(hideLine, sizeof hideLine, "hide %lx", static_cast<long>(su));
  std::snprintf(showLine, sizeof showLine, "show %lx", static_cast<long>(su));

  // Fade in over 10 frames: alpha = frame x 255 / 10, truncated; then opaque.
  set<uint32_t>(60, 1), set<int16_t>(64, 0), set<uint16_t>(66, 10), set<uint16_t>(68, 0);
  // Frame 1 gives 1 x 255 / 10 = 25, frame 2 gives 51 and frame 3 gives 76, each cut down. Frame
  // 10 gives 255, and the twelfth call still gives 255, so the counter running past the length
  // must not carry the alpha over the top.
  const uint32_t fadeIn[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
  for (uint32_t a : fadeIn) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine});
    EXPECT_EQ(colour(), a << 24 | 0xFFFFFF) << a;
  }
  // Hidden whenever the boss is hidden or its draw alpha is 0.
  unit(boss)->drawColor[3] = 0;
  // A draw alpha of 0 on the boss hides the second form even though its own fade is complete. At 1
  // the boss counts as visible again; it is the hidden option set next that stops the step before
  // it shows or hides anything.
  EXPECT_EQ(frame(), std::vector<std::string>{hideLine});
  unit(boss)->drawColor[3] = 1;
  unit(boss)->options |= kBtlUnitOptModelHidden;
  EXPECT_TRUE(frame().empty()) << "a hidden boss drives nothing";
  unit(boss)->options &= ~kBtlUnitOptModelHidden;

  // Fade out after 30 frames over 4: opaque while waiting, then 255 - frame x 255 / 4, then hidden.
  set<uint32_t>(60, 0), set<int16_t>(64, 30), set<uint16_t>(66, 4), set<uint16_t>(68, 0);
  // Offset 64 counts down the wait: for 30 calls the form stays fully opaque, and the fade counter
  // at 68 starts moving only afterwards.
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine}) << i;
    EXPECT_EQ(colour(), 0xFFFFFFFFu) << i;
  }
  // The product is cut before it is subtracted: frame 1 gives 255 - 63 = 192, frame 2 255 - 127 =
  // 128 and frame 3 255 - 191 = 64. Frame 4, the full length, doesn't draw at alpha 0 but hides
  // the model.
  for (uint32_t a : {255u, 192u, 128u, 64u}) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine});
    EXPECT_EQ(colour(), a << 24 | 0xFFFFFF) << a;
  }
  EXPECT_EQ(frame(), std::vector<std::string>{hideLine});
  // A show with frames still to wait keeps the form hidden (the skill callback's 40 frames hide).
  EXPECT_EQ(func_002f6bc0(nullptr), 1);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(get<int16_t>(64), 40);
  // While a fade-in waits, the form is hidden and not shown opaque as it is before a fade-out. The
  // wait goes from 2 to 1 in this one call.
  set<uint32_t>(60, 1), set<int16_t>(64, 2);
  EXPECT_EQ(frame(), std::vector<std::string>{hideLine});
  EXPECT_EQ(get<int16_t>(64), 1);
}

TEST_F(Boss1B4, TheBudgetSceneTakesItsBranchByTheBudgetAndItsStepHandsBackTheBattle) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  add(kBtlSideEnemy, 242);
  const GuestAddress u = boss->unit;
  // Budget left: member 2, the second form left alone, no cue, no caption.
  set<int32_t>(56, 5);
  set<uint32_t>(60, 1);
  func_002f6840(boss);
  char f0[64], f1[64];
  std::snprintf(f0, sizeof f0, "formation %lx %lx %lx 0 512", static_cast<long>(kState), static_cast<long>(u), static_cast<long>(u));
  std::snprintf(f1, sizeof f1, "formation %lx %lx %lx 1 512", static_cast<long>(kState), static_cast<long>(u), static_cast<long>(u));
  // The state is filled once and used for two plays, mode 0 and mode 1, both from the boss toward
  // itself. The release comes last because the formation packets are built from the state.
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b002", "reset 1 4095", f0, f1, "release a000"}));
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(packets(1).size(), 1u);
  ASSERT_EQ(packets(0).size(), 1u);
  EXPECT_EQ(packets(0)[0]->kindId, kBtlPacketKindCameraSetState);
  // The scene's step waits for packets owned by the boss's action. A packet without that uid would
  // not hold the battle, so the owner is checked in each of the lists 0 to 2.
  for (int l = 0; l < 3; ++l)
    for (BtlPacket* p : packets(l)) EXPECT_EQ(p->actionUid, boss->uid) << l;
  EXPECT_EQ(func_002f6ab0(boss), 1) << "its packets still live";
  // The packets are removed by hand instead of being played. To the scene's step this looks like
  // their natural end, and later scene tests use the same shortcut.
  btlPacketDestroyAll();
  set<uint32_t>(52, 1);
  // 0x44 is the flag 0x40 that arming had set plus an unrelated bit 0x4. After the step 0x4 must
  // be left, so only the scene's own bit is cleared.
  dat(boss)->flags = 0x44;
  EXPECT_EQ(func_002f6ab0(boss), 0);
  EXPECT_EQ(get<uint32_t>(52), 0u);
  EXPECT_EQ(dat(boss)->flags, 0x4);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  EXPECT_EQ(packets(1).size(), 3u) << "timing, fade and colour fade";
  btlPacketDestroyAll();

  // Budget spent: member 3, the second form fades out after 30 frames over 4, the pack's cue 4
  // after 30 frames, and the caption once (flag 5631).
  log.clear();
  // A budget of 0 takes the other branch: pack member 3, and a fade-out set up as wait 30 and
  // length 4. Those are the same numbers that the fade test plays frame by frame.
  set<int32_t>(56, 0);
  // The caption depends on a saved event flag that outlives a battle work. It is cleared first, so
  // the result doesn't depend on what ran before.
  datClearFlag(5631);
  func_002f6840(boss);
  EXPECT_EQ(log[1], "copy a000 b003");
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(get<int16_t>(64), 30);
  EXPECT_EQ(get<uint16_t>(66), 4);
  const std::vector<BtlPacket*> l1 = packets(1);
  ASSERT_EQ(l1.size(), 4u) << "reset, cue, caption close and caption";
  EXPECT_EQ(l1[1]->startDelay, 30);
  EXPECT_TRUE(datIsFlagSet(5631));
  // The caption shows once: with the flag set a second spent scene shows none.
  btlPacketDestroyAll();
  // The second run with the flag set has only the reset and the cue in list 1. The caption and the
  // packet that closes an earlier caption come or stay away together.
  func_002f6840(boss);
  EXPECT_EQ(packets(1).size(), 2u);
}

TEST_F(Boss1B4, TheSecondFormLeavesTheFightAndThePartyTakesItsPlaces) {
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  BtlAction* m2 = add(kBtlSideParty, 2);
  BtlAction* m3 = add(kBtlSideParty, 3);  // newest: first in list order
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* second = add(kBtlSideEnemy, 242);
  // The unit starts on the field with one unrelated option, 0x1. Afterwards 0x1 is still there and
  // the on-field option is gone: the rule adds and removes single bits and doesn't overwrite the
  // word.
  unit(second)->options = kBtlUnitOptOnField | 0x1;
  set<uint32_t>(60, 1);
  EXPECT_EQ(btlBossOnActionCreate1B4(g(second)), 0);
  EXPECT_EQ(unit(second)->options, 0x1u | 0x140u | 0x400u | 0x2000u);
  // The in-battle flag is gone while the unit flag stays. The second form still has a unit to draw
  // but no longer counts as a combatant.
  EXPECT_EQ(second->flagsB, kBtlActBHasUnit);
  EXPECT_EQ(dat(second)->flags & 0x40, 0x40);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(btlBossOnActionCreate1B4(g(boss)), 0);
  EXPECT_EQ(unit(boss)->options, 0x2540u);

  btlBossPlaceUnits1B4();
  struct Want {
    BtlAction* a;
    float x, z;
    int8_t slot;
  };
  // The hero has a fixed place, while the others take rows in list order. Member 3 was added last,
  // so it is met first and gets slot 0 at x -450; member 2 follows with slot 1 at x -150.
  for (const Want& c : {Want{hero, 150, 500, 2}, Want{m3, -450, 400, 0}, Want{m2, -150, 500, 1}}) {
    EXPECT_EQ(unit(c.a)->pos[0], c.x);
    EXPECT_EQ(unit(c.a)->pos[2], c.z);
    EXPECT_EQ(unit(c.a)->formationSlot, c.slot);
  }
  for (BtlAction* e : {boss, second}) EXPECT_EQ(unit(e)->pos[2], -500.0f);
  EXPECT_NE(unit(hero)->cellX, unit(m3)->cellX) << "each unit gets its grid cell";
}

TEST_F(Boss1B4, TheBossDeathPlaysItsStreamAnimationAndFormation) {
  add(kBtlSideEnemy, 241);
  BtlAction* last = add(kBtlSideEnemy, 300);
  (void)last;
  // The boss is the first action added, so it lies at kActions. A newer enemy, 300, heads the list
  // on purpose: the staging has to find the boss by its id and not take the list's head.
  BtlAction* boss = btl_action_at(kActions);  // the only 241
  btlBossEnemyDead1B4();
  const std::vector<BtlPacket*> l1 = packets(1);
  ASSERT_EQ(l1.size(), 5u) << "stream, animation, reset, rotation, effect fade";
  EXPECT_EQ(l1[1]->startDelay, 3);
  // Reset and rotation are tied to the end of the animation by its uid, not by a frame count, so
  // they follow an animation of any length. The camera packet in list 0 waits for the same uid.
  for (int k : {2, 3}) {
    EXPECT_EQ(l1[k]->startWaits[0].kind, kBtlWaitUidGone);
    EXPECT_EQ(l1[k]->startWaits[0].param, l1[1]->uid);
  }
  EXPECT_EQ(l1[4]->startDelay, 200);
  ASSERT_EQ(packets(0).size(), 1u);
  EXPECT_EQ(packets(0)[0]->startWaits[0].param, l1[1]->uid);
  char f[64];
  std::snprintf(f, sizeof f, "formation %lx %lx %lx 0 512", static_cast<long>(kState), static_cast<long>(boss->unit),
                static_cast<long>(boss->unit));
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b004", "reset 3 4095", f, "release a000"}));
}

// ---- 0x1A5, the charging boss ----

class Boss1A5 : public Boss1B4 {
 protected:
  void SetUp() override {
    Boss1B4::SetUp();
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1A5;
  }
};

TEST_F(Boss1A5, DamageWearsTheGuardAndAKnockDownOrTheBossesOwnFlagEndsTheCharge) {
  BtlAction* boss = add(kBtlSideEnemy, 263);
  BtlAction* member = add(kBtlSideParty, 2);
  // The word at offset 8 is written after hit has cleared and filled the result, so the order of
  // the two steps matters. Both work on the same shared block.
  const auto hit2 = [](int32_t hp, uint32_t word, uint16_t flags) {
    const GuestAddress r = hit(hp, flags);
    std::memcpy(qz_g2h(r + 8), &word, 4);
    return r;
  };
  EXPECT_EQ(func_002ec590(), 0);
  // Starting the charge stores the guard at offset 52 and sets the charging flag at 48, which the
  // query before and after it reads.
  func_002ec560(100);
  EXPECT_EQ(func_002ec590(), 1);
  struct Step {
    int32_t hp;
    uint32_t word;
    int32_t guard;
    uint32_t charging;
  };
  // The guard starts at 100: -60 leaves 40, healing does nothing and -50 stops at 0 instead of
  // going to -10. The empty guard alone doesn't end the charge, as -5 shows; the bit 0x100000 in
  // the hit's word does.
  const Step steps[] = {{-60, 0, 40, 1}, {30, 0, 40, 1}, {-50, 0, 0, 1}, {-5, 0, 0, 1}, {-10, 0x100000, 0, 0}};
  for (const Step& st : steps) {
    func_002ec190(g(member), g(boss), hit2(st.hp, st.word, 0));
    EXPECT_EQ(get<int32_t>(52), st.guard) << st.hp;
    EXPECT_EQ(get<uint32_t>(48), st.charging) << st.hp;
  }
  func_002ec560(10);
  // 0x7F sets each flag bit below 0x80, so none of them may end the charge. With 0x80 alone it
  // ends, and only because the boss is the acting side of this hit.
  func_002ec190(g(boss), g(member), hit2(-10, 0, 0x7F));
  EXPECT_EQ(get<uint32_t>(48), 1u) << "without flag 0x80 the charge goes on";
  EXPECT_EQ(get<int32_t>(52), 10) << "damage the boss deals is no guard matter";
  func_002ec190(g(boss), g(member), hit2(-10, 0, 0x80));
  EXPECT_EQ(get<uint32_t>(48), 0u);
  // Outside 0x1A5 the commands do nothing.
  qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1A4;
  func_002ec560(5);
  EXPECT_EQ(func_002ec590(), 0);
}

TEST_F(Boss1A5, TheChargeEffectRisesByThirtyTwoToFullAndFallsBackAfterTheCharge) {
  BtlAction* boss = add(kBtlSideEnemy, 263);
  constexpr GuestAddress kModel = 0x1D60000;
  std::memset(qz_g2h(kModel), 0, 1072);
  unit(boss)->model = kModel;
  set<uint32_t>(56, 1);
  btlBossOnUnitLoad1A5();
  EXPECT_EQ(get<uint32_t>(56), 0u);
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(kModel + 904), 0x08);
  // The reference points straight into guest memory, so each check below reads the byte the model
  // has at that moment.
  uint8_t& fade = *qz_guest_ptr<uint8_t>(kModel + 1053);
  // The unit has a model address but not the flag that says the model is there. The step must
  // check the flag, since the address alone isn't enough.
  func_002ec4b0(boss->unit);
  EXPECT_EQ(fade, 0) << "no model shown: nothing moves";
  unit(boss)->flags |= kBtlUnitHasModel;
  set<uint32_t>(56, 1);
  // The value climbs by 32, and 224 + 32 = 256 would wrap to 0 in a byte. It is held at 255
  // instead, and the repeated last value shows that it stays there.
  for (int want : {32, 64, 96, 128, 160, 192, 224, 255, 255}) {
    func_002ec4b0(boss->unit);
    EXPECT_EQ(fade, want);
  }
  set<uint32_t>(56, 0);
  // On the way down 255 - 32 = 223 and so on to 31; the next step would go below 0 and is held
  // there. The values differ from those on the way up because the start is 255 and not 256.
  for (int want : {223, 191, 159, 127, 95, 63, 31, 0, 0}) {
    func_002ec4b0(boss->unit);
    EXPECT_EQ(fade, want);
  }
}

TEST_F(Boss1A5, ThePlacementNamesTheBossAndTheDeathScenePlaysItsStream) {
  // Enemies are walked newest first, so this older unit is met after 263. It has no place of its
  // own and takes over the -400 written just before it.
  BtlAction* other = add(kBtlSideEnemy, 300);  // oldest: placed last
  BtlAction* boss = add(kBtlSideEnemy, 263);
  BtlAction* hero = add(kBtlSideParty, 1);
  BtlAction* m4 = add(kBtlSideParty, 4);
  btlBossPlaceUnits1A5();
  EXPECT_EQ(unit(m4)->pos[0], -350.0f);
  EXPECT_EQ(unit(m4)->formationSlot, 0);
  EXPECT_EQ(unit(hero)->pos[2], 450.0f);
  EXPECT_EQ(unit(hero)->formationSlot, 2);
  EXPECT_EQ(unit(boss)->pos[2], -400.0f);
  EXPECT_EQ(unit(other)->pos[2], -400.0f) << "an enemy no rule names keeps the position written last";
  btlBossEnemyDead1A5();
  ASSERT_EQ(packets(1).size(), 4u) << "stream, fall, reset, rotation";
  // The log was not cleared after the placement, so index 1 also shows that placing units makes no
  // recorded calls: the death scene's alloc is still the first line.
  EXPECT_EQ(log[1], "copy a000 b002");
}

// ---- The bosses with a Semblan of their own ----

class BossSemblan : public Boss1B4 {
 protected:
  // Lets one test go through several encounters on the same battle work. Units planted for an
  // earlier number stay in the lists, so later steps call the rules for one given action.
  void encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }
};

TEST_F(BossSemblan, ActionRulesMarkTheBossesAndSilenceThePartyIn1AF) {
  encounter(0x1AE);
  BtlAction* boss = add(kBtlSideEnemy, 294);
  BtlAction* loose = add(kBtlSideEnemy, 294);
  loose->flagsB = 0;  // no unit flag: left alone
  // The rule runs twice for the same boss to show that its parts differ: the flag and the options
  // come out the same, while each run adds one more entry to the order. The loop below counts 2
  // because add itself puts nothing into the order.
  btlBossOnActionCreate1AE(g(boss));
  btlBossOnActionCreate1AE(g(boss));
  btlBossOnActionCreate1AE(g(loose));
  EXPECT_EQ(boss->flagsB & kBtlActBSemblan, kBtlActBSemblan);
  EXPECT_EQ(unit(boss)->options & 0x1C0u, 0x1C0u);
  EXPECT_EQ(loose->flagsB, 0);
  EXPECT_EQ(unit(loose)->options, 0u);
  int inOrder = 0;
  for (GuestAddress a : w()->order) inOrder += a == g(boss);
  EXPECT_EQ(inOrder, 2) << "the boss's action stands in the order once more per creation";

  encounter(0x1A7);
  BtlAction* b268 = add(kBtlSideEnemy, 268);
  btlBossOnActionCreate1A7(g(b268));
  EXPECT_EQ(dat(b268)->flags & 0x40, 0x40);
  EXPECT_EQ(b268->flagsB & kBtlActBSemblan, kBtlActBSemblan);

  encounter(0x1AF);
  BtlAction* member = add(kBtlSideParty, 3);
  BtlAction* quiet = add(kBtlSideParty, 4);
  // Without the unit flag the action is passed over, just as the enemy was in 0x1AE. The cut-in
  // flag set on the other member is therefore missing here.
  quiet->flagsB = 0;
  btlBossOnActionCreate1AF(g(member));
  btlBossOnActionCreate1AF(g(quiet));
  EXPECT_EQ(member->flagsA & kBtlActACutInVoice, kBtlActACutInVoice);
  EXPECT_EQ(member->flagsB & kBtlActBSemblan, 0) << "a party action gets no Semblan";
  EXPECT_EQ(quiet->flagsA, 0);
}

TEST_F(BossSemblan, The1AFPlacementNamesOnlyTheHeroAndTheBoss) {
  encounter(0x1AF);
  BtlAction* m2 = add(kBtlSideParty, 2);  // oldest: after the hero
  BtlAction* hero = add(kBtlSideParty, 1);
  BtlAction* m3 = add(kBtlSideParty, 3);  // newest: before anything was written
  BtlAction* boss = add(kBtlSideEnemy, 233);
  unit(m2)->formationSlot = 7;
  // The walk over the party is 3, 1, 2. The position is carried from one unit to the next and
  // begins at the origin, so member 3 gets (0, 0), the hero sets z 300, and member 2 takes that
  // 300 over without a slot.
  btlBossPlaceUnits1AF();
  EXPECT_EQ(unit(m3)->pos[0], 0.0f);
  EXPECT_EQ(unit(m3)->pos[2], 0.0f) << "the origin while nothing was written";
  EXPECT_EQ(unit(hero)->pos[2], 300.0f);
  EXPECT_EQ(unit(hero)->formationSlot, 0);
  EXPECT_EQ(unit(m2)->pos[2], 300.0f) << "the position written last";
  EXPECT_EQ(unit(m2)->formationSlot, 7) << "slot byte untouched";
  EXPECT_EQ(unit(boss)->pos[2], -300.0f);
}

TEST_F(BossSemblan, TheStrikePointAppliesOnlyToTheBossesSingleTargetMeleeSkill) {
  encounter(0x1A7);
  constexpr GuestAddress kSkills = 0x1D70000;
  // The table is 464 rows of 44 bytes, all zero except row 300, whose first byte gets the bit
  // 0x02. That makes skill 300 the one row with this bit, 301 a valid row without it, and 464 the
  // first number past the end.
  std::memset(qz_g2h(kSkills), 0, 464 * 44);
  qz_guest_write32(kDatSkillRowsWord, kSkills);
  *qz_guest_ptr<uint8_t>(kSkills + 44 * 300) = 0x02;
  BtlAction* boss = add(kBtlSideEnemy, 268);
  BtlAction* target = add(kBtlSideParty, 2);
  unit(boss)->scale = unit(target)->scale = 1.0f;
  // Both units stand in the same cell column, 50 cells apart along z. The strike point therefore
  // differs from the target's sphere centre only in z, which keeps the expected value simple.
  unit(boss)->cellX = 70, unit(boss)->cellZ = 40;
  unit(target)->cellX = 70, unit(target)->cellZ = 90;
  unit(target)->pos[2] = 500.0f;
  unit(target)->radius = 20.0f;
  constexpr GuestAddress kAnims = 0x1D80000;
  const int16_t reach = 30;  // every row: whichever the boss's animation map picks
  // Each row of the animation table is 10 bytes with the reach at offset 6. All 256 rows get 30,
  // so the test doesn't need to know which row the boss's mapping chooses.
  for (int k = 0; k < 256; ++k) {
    std::memset(qz_g2h(kAnims + 10 * k), 0, 10);
    std::memcpy(qz_g2h(kAnims + 10 * k + 6), &reach, 2);
  }
  unit(boss)->animTable = kAnims, unit(boss)->animCount = 256;
  boss->command.kind = 2, boss->command.skillId = 300, boss->command.targetCount = 1;
  boss->command.targets[0] = g(target);
  // The point is filled with -1 so that the last check can tell a written result from an untouched
  // one.
  float p[3] = {-1, -1, -1};
  EXPECT_EQ(func_002eee20(g(boss), p), 0) << "not a boss battle";
  w()->flags |= kBtlOptionBossBattle;
  struct Gate {
    const char* what;
    int16_t kind;
    uint16_t skill, count;
  };
  // Each case changes one condition of the valid command: its kind, the number of targets, the
  // skill's bit or the table's limit. A refusal can then come only from that condition.
  for (const Gate& c : {Gate{"plain attack", 1, 300, 1}, Gate{"two targets", 2, 300, 2},
                        Gate{"no melee bit", 2, 301, 1}, Gate{"past the table", 2, 464, 1}}) {
    boss->command.kind = c.kind, boss->command.skillId = c.skill, boss->command.targetCount = c.count;
    EXPECT_EQ(func_002eee20(g(boss), p), 0) << c.what;
  }
  // The valid command is put back, since the loop left the past-the-table one behind. The function
  // of encounter 0x1AA must still refuse it, because it works for boss 271 and this one is 268.
  boss->command.kind = 2, boss->command.skillId = 300, boss->command.targetCount = 1;
  EXPECT_EQ(func_002f1b60(g(boss), p), 0) << "0x1AA's point is 271's";
  ASSERT_EQ(func_002eee20(g(boss), p), 1);
  float t[3], gpos[3];
  btlUnitGetGridSphereCenterTowardTarget(target->unit, boss->unit, t);
  btlUnitGetGridSphereCenter(boss->unit, gpos);
  // The reach is 30 from the animation plus the target's radius of 20. It is asserted before it is
  // used, because a reach of 0 would make the check on p[2] hold without showing any offset.
  const float r = btlUnitGetAnimReach(boss->unit, target->unit, 4);
  ASSERT_EQ(r, 50.0f) << "the animation's reach 30 and the target's radius 20";
  EXPECT_FLOAT_EQ(p[0], t[0]);
  EXPECT_FLOAT_EQ(p[1], t[1]);
  // The point lies on the boss's side of the target: with the boss at the smaller z, 50 is taken
  // off the target's z, otherwise it is added.
  EXPECT_FLOAT_EQ(p[2], t[2] + (gpos[2] < t[2] ? -r : r)) << "the reach away from the target, toward the boss";
  EXPECT_NE(p[2], -1.0f);
}

TEST_F(BossSemblan, The1A7DeathSceneHoldsTheBattleUntilItsPacketsEndThenKillsTheBoss) {
  encounter(0x1A7);
  BtlAction* boss = add(kBtlSideEnemy, 268);
  func_002ef000(boss);
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  EXPECT_EQ(log[1], "copy a000 b003");
  EXPECT_EQ(log[2], "reset 1 4095");
  const std::vector<BtlPacket*> l1 = packets(1);
  ASSERT_EQ(l1.size(), 4u) << "voice line, fall, reset, rotation";
  EXPECT_EQ(l1[0]->startDelay, 3);
  // The step answers 1 as long as packets of the scene are alive. The answer 0 is given by the
  // same call that releases the hold and sets the boss's HP to 0, so the boss must not be found
  // dead any earlier.
  EXPECT_EQ(func_002ef250(boss), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002ef250(boss), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  EXPECT_EQ(dat(boss)->hp, 0) << "killed";
  // The list was empty after the packets were destroyed, so these three were made by the step
  // itself. They are its closing packets and don't hold the scene.
  EXPECT_EQ(packets(1).size(), 3u);
}

// ---- 0x1A6 ----

TEST_F(BossSemblan, TheStrengthLivesWhileEnemy266IsAliveAndTheWheelBossFadesWhileOffTheField) {
  encounter(0x1A6);
  EXPECT_EQ(btlBoss1A6IsStrengthAlive(), 0);
  BtlAction* strength = add(kBtlSideEnemy, 266);
  EXPECT_EQ(btlBoss1A6IsStrengthAlive(), 1);
  // The unit stays in the list with 0 HP, so the query has to look at life and not only at whether
  // enemy 266 is present.
  dat(strength)->hp = 0;
  EXPECT_EQ(btlBoss1A6IsStrengthAlive(), 0);

  BtlAction* wheel = add(kBtlSideEnemy, 265);
  constexpr GuestAddress kModel = 0x1D60000;
  std::memset(qz_g2h(kModel), 0, sizeof(MdlModel));
  auto* m = qz_guest_ptr<MdlModel>(kModel);
  m->mat_anim_table = 1;  // slot 0 has tables: its animation id is read
  m->slots[0].anim_id = 6;
  unit(wheel)->model = kModel;
  unit(wheel)->flags = kBtlUnitHasModel;
  unit(wheel)->fadeColor[3] = 17;
  // The return value 1 tells the callback packet that its work is done. The call marks 265 as off
  // the field at offset 60 and takes away its in-battle flag; func_002ecc20 undoes both.
  EXPECT_EQ(func_002ecbe0(unit(wheel)), 1);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(wheel->flagsB & kBtlActBInBattle, 0) << "off the field: no combatant";
  struct Step {
    int alpha;
    bool changed;
  };
  // From 17 the alpha goes down by 8 to 9 and then to 1. The floor is 1, and once there the colour
  // isn't marked as changed, so a unit at rest causes no further update.
  for (const Step& st : {Step{9, true}, Step{1, true}, Step{1, false}}) {
    // The flag word is set back to the model flag alone before each step. A changed-colour bit
    // seen afterwards must then come from this step.
    unit(wheel)->flags = kBtlUnitHasModel;
    func_002ec990(wheel->unit);
    EXPECT_EQ(unit(wheel)->fadeColor[3], st.alpha);
    EXPECT_EQ(m->flags & 0x80, 0x80);
    EXPECT_EQ((unit(wheel)->flags & kBtlUnitColourChanged) != 0, st.changed) << st.alpha;
  }
  // Offset 60 still says off the field, yet the alpha rises from 1 to 9. Fading out needs both
  // that mark and animation 6; if either is missing the unit comes back.
  m->slots[0].anim_id = 5;  // another animation: it comes back
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->fadeColor[3], 9);
  EXPECT_EQ(m->flags & 0x80, 0);
  EXPECT_EQ(func_002ecc20(unit(wheel)), 1);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(wheel->flagsB & kBtlActBInBattle, kBtlActBInBattle);
  // 250 + 8 = 258 would wrap to 2 in a byte, so the step has to stop at 255.
  unit(wheel)->fadeColor[3] = 250;
  unit(wheel)->flags = kBtlUnitHasModel;
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->fadeColor[3], 255);
  unit(wheel)->flags = kBtlUnitHasModel;
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->flags & kBtlUnitColourChanged, 0) << "255 is left alone";
  // Eight a frame down to 1 and up to 255: 16 gives 8, then 1 (never 0); 240 gives 248, then 255
  // (never a wrap to 0).
  struct Fade {
    uint32_t off;
    int from;
    std::vector<int> alphas;
  };
  // Both rows use animation 6, so here only the mark at offset 60 decides the direction. From 16
  // the second step would reach 0 and gives 1; from 240 the second step would reach 256 and gives
  // 255.
  for (const Fade& f : {Fade{1, 16, {8, 1, 1}}, Fade{0, 240, {248, 255, 255}}}) {
    set<uint32_t>(60, f.off);
    m->slots[0].anim_id = 6;
    unit(wheel)->fadeColor[3] = static_cast<uint8_t>(f.from);
    std::vector<int> got;
    for (size_t i = 0; i < f.alphas.size(); ++i) {
      func_002ec990(wheel->unit);
      got.push_back(unit(wheel)->fadeColor[3]);
    }
    EXPECT_EQ(got, f.alphas) << "from " << f.from;
  }
}

TEST_F(BossSemblan, TheStrengthsDeathBringsTheWheelBossBackAndItsStepKillsIt) {
  encounter(0x1A6);
  BtlAction* wheel = add(kBtlSideEnemy, 265);
  BtlAction* strength = add(kBtlSideEnemy, 266);
  unit(strength)->options = 0x10;  // left enduring at 1 HP
  func_002ee640(strength);
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  EXPECT_EQ(log[1], "copy a000 b007");
  char h[64];
  std::snprintf(h, sizeof h, "formation %lx %lx %lx 1 512", static_cast<long>(kState), static_cast<long>(wheel->unit),
                static_cast<long>(wheel->unit));
  // The line is looked for anywhere in the log because only its presence matters here. It concerns
  // 265, the survivor, while the scene itself belongs to 266.
  EXPECT_NE(std::find(log.begin(), log.end(), std::string(h)), log.end()) << "the survivor's formation";
  ASSERT_EQ(packets(1).size(), 7u) << "stream, fall, reset, rotation, model sound, callback, animation";
  for (int k : {4, 5, 6}) EXPECT_EQ(packets(1)[k]->startWaits[0].kind, kBtlWaitUidRunning) << k;
  EXPECT_EQ(packets(1)[4]->startDelay, 150);
  EXPECT_EQ(packets(1)[6]->actionUid, 0u) << "the survivor's animation is not owned";
  // The step has two gates. The first holds while 266 endures and another action stands at the
  // front of the order; the second holds while the scene's packets live. The lines below open them
  // one at a time.
  EXPECT_EQ(func_002eea10(strength), 1) << "still enduring while another action plays";
  unit(strength)->options = 0;
  EXPECT_EQ(func_002eea10(strength), 1) << "its packets live";
  btlPacketDestroyAll();
  // Destroying the packets leaves a count of 1 on the unit: the scene itself took a hold on it, so
  // that it can't be removed before the step has killed it. The step gives that hold back, and the
  // count reaches 0.
  EXPECT_EQ(unit(strength)->packetCount, 1) << "the scene holds the unit";
  EXPECT_EQ(func_002eea10(strength), 0);
  EXPECT_EQ(dat(strength)->hp, 0);
  EXPECT_EQ(unit(strength)->packetCount, 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
}

// ---- 0x1A6's wheel trigger ----

TEST_F(BossSemblan, TheWheelTriggerQueuesTheWheelSceneOrUnderAilment4MakesAPlainAttack) {
  encounter(0x1A6);
  battle_data_test::BattleDataTest::plant_tables();
  // The attack skill comes from the enemy's table row and not from the unit. 77 is planted there
  // so that the plain attack's skill can be traced back to its source.
  battle_data_test::BattleDataTest::enemy(265).attackSkill = 77;
  EXPECT_EQ(btlAiScriptDefaultCalls().store_flag, &func_002ecb30) << "the AI script command reaches it";
  BtlAction* wheel = add(kBtlSideEnemy, 265);
  dat(wheel)->charId = 265;
  dat(wheel)->flags |= kDatUnitEnemy;

  // Under ailment 0x4: a plain attack with the unit's attack skill, no scene.
  dat(wheel)->badStatus = 0x4;
  clear_scene();
  // Both branches store the skill number at offset 64, but the answer differs: 0 means an ordinary
  // command was made, 1 that a scene was queued.
  EXPECT_EQ(func_002ecb30(g(wheel), 369), 0);
  EXPECT_EQ(get<int16_t>(64), 369);
  EXPECT_EQ(wheel->command.kind, 1);
  EXPECT_EQ(wheel->command.skillId, 77);
  EXPECT_EQ(w()->sceneInit, 0u);

  // Otherwise the wheel scene, whose start puts its controller at the set-up state.
  dat(wheel)->badStatus = 0x2;
  wheel->command.kind = 0;
  EXPECT_EQ(func_002ecb30(g(wheel), 366), 1);
  EXPECT_EQ(get<int16_t>(64), 366);
  EXPECT_EQ(wheel->command.kind, 0) << "the AI command marks the scene command";
  EXPECT_EQ(w()->sceneInit, qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlVoiceResetFadeElapsed), "vp"));
  EXPECT_EQ(w()->sceneUpdate, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002ed360), "ip"));
  EXPECT_EQ(w()->sceneArg, g(wheel));
  // Offset 68 is the scene controller's state. It is set to 3, the last state, so the start
  // function has to bring it back to 0; otherwise a second wheel scene would begin at its end.
  set<int16_t>(68, 3);
  btlVoiceResetFadeElapsed(wheel);
  EXPECT_EQ(get<int16_t>(68), 0);
}

// ---- 0x1C8 and 0x1A0 to 0x1A3: placement, opening, one party action and one enemy turn, the
// boss's fall and the end check, through the encounter table's hooks ----

class BossSimple : public Boss1B4 {
 protected:
  void SetUp() override {
    Boss1B4::SetUp();
    // These rules draw nothing: a roll left armed must still be untaken at the end.
    battle_data_test::arm_rolls({{100, 7}});
    // The mode packet's formation calls record into the same log.
    static BtlBossCalls boss;
    boss = btlBossDefaultCalls();
    const BtlBossEncCalls enc = recording();
    boss.alloc_state = enc.alloc_state;
    boss.copy_record = enc.copy_record;
    boss.pak_file = enc.pak_file;
    boss.formation_packet = enc.formation_packet;
    boss.release_state = enc.release_state;
    btlBossUseCalls(&boss);
    qzpc_pending_probe_begin();
  }
  void TearDown() override {
    // The probe and the number of draws are read before the rolls are disarmed and the calls are
    // put back. A test that expects draws sets rolls_ to their number; at the default of 0 a
    // single draw makes it fail.
    EXPECT_FALSE(qzpc_pending_probe_end()) << "a trap body was reached";
    EXPECT_EQ(qzpc_rng_injection().position, rolls_) << "the random draws taken";
    battle_data_test::disarm_rolls();
    btlBossUseCalls(nullptr);
    Boss1B4::TearDown();
  }
  void encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }
  // The draws of datCalcRand the test expects to have been taken by its end.
  int rolls_ = 0;
  // Adds the units so that the list (newest first) runs in the order given.
  static std::vector<BtlAction*> in_list_order(uint8_t side, std::initializer_list<uint16_t> ids) {
    std::vector<BtlAction*> out(ids.size());
    // The units are added from the last id to the first, because add makes each one the newest.
    // For {3, 1, 4} the calls are 4, 1, 3, so the walk meets 3 first, while out keeps the order
    // written. The action list ends up the other way round.
    for (size_t i = ids.size(); i-- > 0;) out[i] = add(side, ids.begin()[i]);
    return out;
  }
  // A slot of -1 means that the slot isn't checked. It is used for enemies and for members whose
  // slot doesn't matter in that test.
  struct Where {
    float x, z;
    int slot;
  };
  static void expect_at(BtlAction* a, Where want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(unit(a)->pos[0], want.x);
    EXPECT_EQ(unit(a)->pos[1], 0.0f);
    EXPECT_EQ(unit(a)->pos[2], want.z);
    if (want.slot >= 0) {
      EXPECT_EQ(unit(a)->formationSlot, want.slot);
    }
  }
  static const BtlResultPacketPayload* result_of(const BtlPacket* p) {
    return qz_guest_ptr<BtlResultPacketPayload>(p->payload);
  }
  // The payload starts with guest addresses of 4 bytes each, so entry i lies at 4 x i. An entry of
  // 0 stands for an unused place.
  static GuestAddress dispatched(const BtlPacket* p, int i) {
    GuestAddress a;
    std::memcpy(&a, qz_g2h(p->payload + 4 * i), 4);
    return a;
  }
  // The party's action and then an enemy's turn, each through the action-creation hook.
  static void one_round(BtlAction* party, BtlAction* enemy) {
    btlBossOnActionCreate(g(party));
    btlBossOnActionCreate(g(enemy));
  }
};

TEST_F(BossSimple, The1C8PlacementPutsTheHeroApartAndEveryOtherMemberAtTheCentre) {
  encounter(0x1C8);
  auto party = in_list_order(kBtlSideParty, {3, 1, 4});
  auto enemies = in_list_order(kBtlSideEnemy, {300, 301, 302});
  // The slots get values that no rule here writes. The checks for 5 and 6 then tell a slot left
  // alone from one set to 0, which the hero gets.
  unit(party[0])->formationSlot = 5;
  unit(party[2])->formationSlot = 6;
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {0, 0, 5}, "member 3: the centre, its slot untouched");
  expect_at(party[1], {-300, 200, 0}, "hero");
  expect_at(party[2], {0, 0, 6}, "member 4");
  expect_at(enemies[0], {0, -250, -1}, "first enemy");
  expect_at(enemies[1], {200, 150, -1}, "second enemy");
  expect_at(enemies[2], {200, 150, -1}, "a third keeps the position written last");
  // The opening is the mode packet of member 0; no death scene, no end rule.
  EXPECT_EQ(btlBossStart(), 1);
  // The mode packet's four lines are alloc, copy, formation and release. Their number is asserted
  // first, since the next line reads index 1.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "copy a000 b000");
  // The rules of this encounter do nothing at an action's creation, and the death of its first
  // enemy runs neither a hook nor an end rule. The answers of 0 tell the caller to carry on as in
  // an ordinary battle.
  one_round(party[1], enemies[0]);
  EXPECT_EQ(unit(enemies[0])->options, 0u);
  dat(enemies[0])->hp = 0;
  EXPECT_EQ(btlBossRunEnemyDeadHook(), 0);
  EXPECT_EQ(FUN_002fd660(), 0);
}

TEST_F(BossSimple, The1A0BattleOpensOnItsBossMarksItAndIsWonWhenTheBossFalls) {
  encounter(0x1A0);
  // Character 5 missing: 2 still goes to its place, member 9 takes the place of the unit before it.
  auto party = in_list_order(kBtlSideParty, {1, 2, 9});
  auto enemies = in_list_order(kBtlSideEnemy, {256, 276, 275, 300});
  // Member 9 has no place in this encounter. It is walked after character 2, takes over (250, 500)
  // and keeps its own slot 7 instead of getting slot 2 as well.
  unit(party[2])->formationSlot = 7;
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-250, 500, 0}, "hero");
  expect_at(party[1], {250, 500, 2}, "character 2");
  expect_at(party[2], {250, 500, 7}, "member 9");
  expect_at(enemies[0], {0, -400, -1}, "256");
  expect_at(enemies[1], {200, 100, -1}, "276");
  expect_at(enemies[2], {-200, 100, -1}, "275");
  expect_at(enemies[3], {-200, 100, -1}, "300");

  EXPECT_EQ(btlBossStart(), 1);
  const GuestAddress hero = party[0]->unit, boss = enemies[0]->unit;
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "copy a000 b001");
  char want[96];
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)hero, (long)boss);
  EXPECT_EQ(log[2], want) << "from the hero toward 256";
  EXPECT_EQ(log[3], "release a000");
  const auto l1 = packets(1), l2 = packets(2);
  ASSERT_EQ(l1.size(), 2u);
  ASSERT_EQ(l2.size(), 1u);
  // The first dispatch has fixed places: character 2, character 5, then the other member. With 5
  // absent its place stays 0 and the others don't move up.
  EXPECT_EQ(dispatched(l1[0], 0), party[1]->unit) << "character 2";
  EXPECT_EQ(dispatched(l1[0], 1), 0u) << "no character 5";
  EXPECT_EQ(dispatched(l1[0], 2), party[2]->unit) << "the other member";
  // The second dispatch is empty and waits on the uid of the opening's formation packet in list 2,
  // so it can't undo the first one too early.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dispatched(l1[1], i), 0u);
  EXPECT_EQ(l1[1]->startWaits[0].kind, 4);
  EXPECT_EQ(l1[1]->startWaits[0].param, l2[0]->uid) << "the empty dispatch waits for the opening";
  btlPacketDestroyAll();
  log.clear();

  one_round(party[0], enemies[0]);
  EXPECT_EQ(unit(party[0])->options, 0u);
  EXPECT_EQ(unit(enemies[0])->options & 0x540u, 0x540u) << "256 is the boss";
  btlBossOnActionCreate(g(enemies[2]));
  EXPECT_EQ(unit(enemies[2])->options, 0u);
  EXPECT_EQ(FUN_002fd660(), 0) << "256 lives";

  // Boss and companion 276 are both put at 0 HP. The end rule must then leave 276 out, which is
  // why only two companions get results below.
  dat(enemies[0])->hp = 0;
  dat(enemies[1])->hp = 0;
  ASSERT_EQ(btlBossRunEnemyDeadHook(), 1);
  EXPECT_EQ(log[1], "copy a000 b002");
  EXPECT_EQ(log[2], "reset 3 4095");
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)boss, (long)boss);
  EXPECT_EQ(log[3], want);
  auto fall = packets(1);
  ASSERT_EQ(fall.size(), 4u) << "stream, fall, reset, rotation";
  EXPECT_EQ(fall[1]->startDelay, 3);
  EXPECT_EQ(fall[2]->startWaits[0].param, fall[1]->uid);
  EXPECT_EQ(packets(0).size(), 1u) << "the camera's NOP state";
  btlPacketDestroyAll();

  // 256 dead: the living companions 275 and 300 fall with it (276 is dead already).
  EXPECT_EQ(FUN_002fd660(), 1);
  const auto end = packets(1);
  // Each living companion takes two packets, and the result is the first of the pair, hence the
  // indexes 0 and 2. Companion 276 was dead already and adds nothing.
  ASSERT_EQ(end.size(), 4u);
  for (int i : {0, 2}) {
    ASSERT_EQ(end[i]->kindId, kBtlPacketKindResult);
    const BtlResultPacketPayload* r = result_of(end[i]);
    EXPECT_EQ(r->source, r->target);
    // The damage is 0xFFFFF = 1048575, far above the HP of 100 the units have here. Source and
    // target are the same action, so no other unit is credited with the kill.
    EXPECT_EQ(r->hit.hpDelta, -1048575);
    EXPECT_EQ(r->hit.attribute, 0xFF);
  }
  // In the order of the action list (300 was added first).
  EXPECT_EQ(result_of(end[0])->source, g(enemies[3]));
  EXPECT_EQ(result_of(end[2])->source, g(enemies[2]));
}

TEST_F(BossSimple, The1A2And1A3BattlesPlaceByTheirTablesAndTheirBossesFallWithTheirStreams) {
  struct Case {
    uint16_t encounter, boss;
    std::initializer_list<uint16_t> party;
    std::vector<Where> want;
  };
  // The rows of want stand in the order of the ids. In 0x1A2 the fifth member has no row of its
  // own: it repeats (350, 250) and keeps the 9 planted in the slot.
  const Case cases[] = {
      {0x1A2, 259, {3, 2, 1, 4, 6}, {{-350, 250, 0}, {-150, 450, 1}, {150, 450, 2}, {350, 250, 3}, {350, 250, 9}}},
      {0x1A3, 260, {3, 1, 4, 6}, {{-350, 250, 0}, {150, 450, 2}, {-150, 450, 1}, {350, 250, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encounter);
    // The base class's functions are named outright, so only the battle work, the units and the
    // encounter calls are made anew. The roll, the boss calls and the probe of BossSimple stay in
    // force over both cases and are checked once at the end.
    Boss1B4::TearDown();
    Boss1B4::SetUp();
    encounter(c.encounter);
    auto party = in_list_order(kBtlSideParty, c.party);
    for (BtlAction* a : party) unit(a)->formationSlot = 9;
    auto enemies = in_list_order(kBtlSideEnemy, {c.boss, 300});
    ASSERT_EQ(btlBossPlaceUnits(), 1);
    for (size_t i = 0; i < party.size(); ++i) expect_at(party[i], c.want[i], "member");
    expect_at(enemies[0], {0, -300, -1}, "boss");
    expect_at(enemies[1], {0, -300, -1}, "companion");
    EXPECT_EQ(btlBossStart(), 1);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1], "copy a000 b001") << "the mode packet of member 1";
    btlPacketDestroyAll();
    one_round(party[0], enemies[0]);
    EXPECT_EQ(unit(enemies[0])->options & 0x540u, 0x540u);
    dat(enemies[0])->hp = 0;
    // The log still holds the opening's four lines. Without the clear, index 1 would show the
    // opening's member 1 and not the death's member 2.
    log.clear();
    ASSERT_EQ(btlBossRunEnemyDeadHook(), 1);
    EXPECT_EQ(log[1], "copy a000 b002");
    EXPECT_EQ(packets(1).size(), 4u);
    EXPECT_EQ(FUN_002fd660(), 0) << "only 0x1A0 has an end rule";
  }
}

TEST_F(BossSimple, The1A6BattlePlacesItsPairAndOpensWithTheStrengthCalling265OnAtFrame140) {
  encounter(0x1A6);
  // The hero second in the list: the members before and after it take the rows in list order.
  auto party = in_list_order(kBtlSideParty, {3, 1, 4, 6});
  auto enemies = in_list_order(kBtlSideEnemy, {265, 266, 300});
  // 9 is a slot that no row uses, so each expected slot from 0 to 3 must have been written by the
  // placement.
  for (BtlAction* a : party) unit(a)->formationSlot = 9;
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-400, 400, 0}, "member 3: the first row");
  expect_at(party[1], {150, 550, 2}, "hero");
  // The hero stands second in the list but uses up no row: the members at the first, third and
  // fourth place get rows one, two and three. A rule that counted the hero would give member 4 the
  // third row.
  expect_at(party[2], {-150, 550, 1}, "member 4: the second row");
  expect_at(party[3], {400, 400, 3}, "member 6: the third row");
  expect_at(enemies[0], {-400, -300, -1}, "265");
  expect_at(enemies[1], {400, -300, -1}, "266");
  expect_at(enemies[2], {400, -300, -1}, "another enemy keeps the position written last");

  EXPECT_EQ(btlBossStart(), 1);
  const GuestAddress wheel = enemies[0]->unit, strength = enemies[1]->unit;
  char want[96];
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)strength, (long)wheel);
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b001", want, "release a000"}))
      << "member 1 from 266 toward 265";
  const auto l1 = packets(1), l2 = packets(2);
  ASSERT_EQ(l2.size(), 1u);
  ASSERT_EQ(l1.size(), 4u) << "two model sounds of 266, 265's callback and its animation";
  struct Cue {
    int16_t delay, slot, sequence;
  };
  // Each cue is the delay in frames, the sound slot and the sequence. They are compared as one
  // list together with the set, which is 0 for both, so a failure shows all four values at once.
  const Cue cues[] = {{64, 10, 6}, {132, 12, 7}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(l1[i]->kindId, kBtlPacketKindModelCue);
    const auto* m = qz_guest_ptr<BtlSoundModelCuePayload>(l1[i]->payload);
    EXPECT_EQ(m->unit, strength);
    EXPECT_EQ((std::vector<int>{l1[i]->startDelay, m->slot, m->set, m->sequence}),
              (std::vector<int>{cues[i].delay, cues[i].slot, 0, cues[i].sequence}));
  }
  ASSERT_EQ(l1[2]->kindId, kBtlPacketKindCallback);
  // The payload's first word is the function and the second its argument. This is the callback
  // that takes 265 off the field, run at frame 140 together with the animation.
  EXPECT_EQ(qz_guest_read32(l1[2]->payload),
            qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002ecbe0), "ip"));
  EXPECT_EQ(qz_guest_read32(l1[2]->payload + 4), wheel) << "265 leaves the field";
  ASSERT_EQ(l1[3]->kindId, kBtlPacketUnitAnim);
  EXPECT_EQ(qz_guest_read32(l1[3]->payload), wheel);
  for (int i : {2, 3}) EXPECT_EQ(l1[i]->startDelay, 140) << i;
  // The delays count from the start of the opening formation, so all four packets wait for the
  // same uid. They belong to no action, since nobody is acting while the battle opens.
  for (const BtlPacket* p : l1) {
    EXPECT_EQ(p->startWaits[0].kind, kBtlWaitUidRunning);
    EXPECT_EQ(p->startWaits[0].param, l2[0]->uid) << "after the opening formation starts";
    EXPECT_EQ(p->actionUid, 0u);
  }
}

TEST_F(BossSimple, The1A1BossesFallInVoiceScenesThatHoldTheBattleAndTheSecondGetsTheCaption) {
  encounter(0x1A1);
  auto party = in_list_order(kBtlSideParty, {1, 7, 5, 3});
  auto enemies = in_list_order(kBtlSideEnemy, {257, 258});
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-300, 250, 0}, "hero");
  expect_at(party[1], {0, 350, 1}, "character 7");
  expect_at(party[2], {300, 250, 2}, "character 5");
  expect_at(party[3], {300, 250, -1}, "member 3");
  expect_at(enemies[0], {-250, -350, -1}, "257");
  expect_at(enemies[1], {250, -350, -1}, "258");

  EXPECT_EQ(btlBossStart(), 1);
  char want[96];
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)party[0]->unit, (long)party[0]->unit);
  EXPECT_EQ(log[2], want) << "from the hero toward the hero";
  const auto l1 = packets(1);
  ASSERT_EQ(l1.size(), 2u);
  // The dispatch order is fixed by character: 5, then 7, then the remaining member. It differs
  // from the list order 7, 5, 3, so the two members have to be found by id.
  EXPECT_EQ(dispatched(l1[0], 0), party[2]->unit) << "character 5";
  EXPECT_EQ(dispatched(l1[0], 1), party[1]->unit) << "character 7";
  EXPECT_EQ(dispatched(l1[0], 2), party[3]->unit) << "the other member";
  btlPacketDestroyAll();

  one_round(party[0], enemies[0]);
  EXPECT_EQ(unit(enemies[0])->options & 0x100u, 0x100u) << "257 is a retainer";
  EXPECT_EQ(*qz_guest_ptr<uint8_t>(unit(enemies[0])->datUnit) & 0x40, 0x40);

  struct Fall {
    int who;
    const char* member;
    size_t list1;  // stream, fall, reset, rotation (+ empty and caption for the last boss)
  };
  for (const Fall& f : {Fall{0, "copy a000 b002", 4}, Fall{1, "copy a000 b003", 6}}) {
    SCOPED_TRACE(f.who);
    BtlAction* a = enemies[f.who];
    dat(a)->hp = 1;
    // The two lines put the boss in the condition a lethal blow leaves when it is endured: 1 HP
    // and the enduring option. The 1 passed to the registration below says the same.
    unit(a)->options |= kBtlUnitOptEnduring;
    clear_scene();
    log.clear();
    w()->flags = 0;
    w()->pendingResets = 0;
    btlBossRegisterVoiceScene(g(a), 1);
    ASSERT_EQ(w()->sceneInit, qz_fn_h2g_sig(reinterpret_cast<const void*>(&btlBossVoiceScene1A1Init), "vp"));
    btlBossVoiceScene1A1Init(a);
    EXPECT_EQ(log[1], f.member);
    // 0x480000 is the hold 0x80000 together with 0x400000, which goes with the reset bits in
    // pendingResets. Both words were zeroed above, so the bits seen are the scene's own.
    EXPECT_EQ(w()->flags & 0x480000u, 0x480000u) << "hold and pending resets";
    EXPECT_EQ(w()->pendingResets & 0x07, 0x07);
    const auto p = packets(1);
    ASSERT_EQ(p.size(), f.list1);
    EXPECT_EQ(p[0]->actionUid, 0u) << "the stream is nobody's";
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i]->actionUid, a->uid);
    EXPECT_EQ(p[1]->startDelay, 2);
    if (f.list1 == 6) {
      EXPECT_EQ(p[4]->startDelay, 45);
      EXPECT_EQ(p[5]->startDelay, 45);
    }
    // Held while another action plays and the boss still endures.
    EXPECT_EQ(btlBossVoiceScene1A1Update(a), 1);
    // With the boss's action at the front of the order the first gate opens. The step then clears
    // the enduring option but still answers 1, because the scene's packets are alive.
    w()->order[0] = g(a);
    EXPECT_EQ(btlBossVoiceScene1A1Update(a), 1) << "its packets live";
    EXPECT_EQ(unit(a)->options & kBtlUnitOptEnduring, 0u);
    btlPacketDestroyAll();
    // The order entry is taken out again before the last step. The enduring option is already gone
    // by then, so the front of the order no longer matters and the step finishes.
    w()->order[0] = 0;
    EXPECT_EQ(btlBossVoiceScene1A1Update(a), 0);
    EXPECT_EQ(w()->flags & 0x80000u, 0u);
    EXPECT_EQ(dat(a)->hp, 0) << "killed";
    EXPECT_EQ(packets(1).size(), 3u) << "pause, fade, colour fade";
    btlPacketDestroyAll();
  }
}

// ---- 0x1AD, the scripted duel ----

class BossDuel : public BossSimple {
 protected:
  void SetUp() override {
    BossSimple::SetUp();
    // The whole block is copied, not single fields, since the hooks under test change the hero's
    // Semblan stock and the analysis bits deep inside it.
    saved_.assign(static_cast<uint8_t*>(qz_g2h(kDatGameDataAddress)),
                  static_cast<uint8_t*>(qz_g2h(kDatGameDataAddress)) + sizeof(DatGameData));
  }
  void TearDown() override {
    // The hero's Semblan stock and the analysed-enemy bits are game state: put them back, and
    // the executable's data a test planted.
    std::memcpy(qz_g2h(kDatGameDataAddress), saved_.data(), saved_.size());
    // The saved pieces go back in reverse order. If two of them overlap, the older copy is written
    // last and its original bytes win.
    for (auto k = kept_.rbegin(); k != kept_.rend(); ++k) std::memcpy(qz_g2h(k->first), k->second.data(), k->second.size());
    kept_.clear();
    BossSimple::TearDown();
  }
  // Keeps the bytes at a guest address to put them back after the test.
  void keep(GuestAddress at, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(qz_g2h(at));
    kept_.emplace_back(at, std::vector<uint8_t>(p, p + bytes));
  }
  std::vector<std::pair<GuestAddress, std::vector<uint8_t>>> kept_;
  // The scene's target: the first enemy of the list, with the hits given by their reactions.
  static inline std::vector<int8_t> reactions_;
  // Does what the real target choice would leave behind: one target, and a result block with one
  // entry for each planned reaction. Entry j takes -10 x (j + 1), so two hits give -10 and -20 and
  // can't be mixed up.
  static void pick_boss(GuestAddress action) {
    BtlAction* a = btl_action_at(action);
    // The newest enemy unit is the list's first, and its action is looked up from the unit. In
    // these tests this is boss 274, because in_list_order puts the first id at the head.
    const GuestAddress boss = btlActionFindByUnit(btlWork()->unitLists[kBtlSideEnemy].newest);
    a->command.targetCount = 1;
    a->command.targets[0] = boss;
    BtlResultBlock& r = btl_action_at(boss)->result;
    r.entryCount = static_cast<uint8_t>(reactions_.size());
    r.outcome = 1, r.hitKind = 2;
    for (size_t j = 0; j < reactions_.size(); ++j) {
      btlActionResolutionReset(&r.entries[j]);
      r.entries[j].reaction = reactions_[j];
      r.entries[j].hpDelta = -10 * static_cast<int32_t>(j + 1);
    }
  }
  static void pick_none(GuestAddress action) { btl_action_at(action)->command.targetCount = 0; }
  static GuestAddress fn(const void* f, const char* sig) { return qz_fn_h2g_sig(f, sig); }
  std::vector<uint8_t> saved_;
};

TEST_F(BossDuel, TheDuelForcesTheHerosSemblanStagesTheBossTurnsAndEndsWithoutResultScreens) {
  encounter(0x1AD);
  auto party = in_list_order(kBtlSideParty, {3, 1});
  auto enemies = in_list_order(kBtlSideEnemy, {274, 300});
  BtlAction* hero = party[1];
  BtlAction* boss = enemies[0];
  w()->heroAction = g(hero);
  unit(party[0])->formationSlot = 6;
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {0, 0, 6}, "member 3: the centre, its slot untouched");
  expect_at(hero, {0, 500, 0}, "hero");
  expect_at(boss, {0, -500, -1}, "274");
  expect_at(enemies[1], {0, -500, -1}, "every enemy");
  EXPECT_EQ(btlBossStart(), 1);
  EXPECT_EQ(log[1], "copy a000 b001") << "the mode packet of member 1";
  btlPacketDestroyAll();

  // The party's action: the hero's stock becomes Semblan 191 alone, equipped, its status clear.
  datSemblanAddHeroSemblan(12);
  datSemblanAddHeroSemblan(40);
  dat(hero)->badStatus = 0x12345678;
  EXPECT_EQ(btlBossOnActionCreate(g(hero)), 1);
  EXPECT_EQ(datSemblanCountHeroSemblans(), 1);
  EXPECT_EQ(datSemblanGetEquippedHeroSemblanId(), 191);
  // The low 24 bits of the status are cleared and the top byte stays: 0x12345678 becomes
  // 0x12000000.
  EXPECT_EQ(dat(hero)->badStatus, 0x12000000u);
  // The boss's first turn stages nothing and starts the counter.
  EXPECT_EQ(btlBossOnActionCreate(g(boss)), 1);
  EXPECT_EQ(unit(boss)->options & 0x540u, 0x540u);
  // The rule is called at the end of the hero's action but looks at the front of the order to see
  // who is playing. The boss is put there to stand for its turn.
  w()->order[0] = g(boss);
  func_002f39b0(g(hero));
  EXPECT_EQ(get<int16_t>(52), 1);
  EXPECT_FALSE(btlVoiceHasQueuedScene());
  // Its next turn queues the special attack on the hero's action.
  func_002f39b0(g(hero));
  EXPECT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f3a80), "vp"));
  EXPECT_EQ(w()->sceneUpdate, fn(reinterpret_cast<const void*>(&func_002f43a0), "ip"));
  EXPECT_EQ(w()->sceneArg, g(hero));
  EXPECT_EQ(get<int16_t>(52), 1) << "the scene's start counts the stage";
  // The hero's action end plays it through the voice layer and steps it until its packets end.
  reactions_ = {3};
  pick = pick_boss;
  // From here the scene runs through the voice layer and not by direct calls. The start runs
  // sceneInit, each update runs sceneUpdate, and an answer of 0 frees the slot.
  ASSERT_EQ(btlVoiceStartActionEndEvent(g(hero)), 1);
  EXPECT_EQ(get<int16_t>(52), 2);
  EXPECT_EQ(hero->command.skillId, 97) << "the stage-1 special attack";
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 0);
  EXPECT_FALSE(btlVoiceHasQueuedScene()) << "the scene is over";

  // Skill 343 played by anyone queues the kill scene, whatever the stage.
  clear_scene();
  // Skill 343 is given to member 3, not to the hero or the boss. The kill scene therefore depends
  // on the skill of the playing action, whoever it belongs to.
  party[0]->command.skillId = 343;
  w()->order[0] = g(party[0]);
  func_002f39b0(g(hero));
  EXPECT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f4410), "vp"));
  func_002f4410(hero);
  EXPECT_EQ(dat(boss)->hp, 0) << "274 killed at once";
  EXPECT_EQ(func_002f4480(hero), 0) << "the kill scene ends on its first step";
  w()->order[0] = 0;
  clear_scene();
  // With no action at the front of the order there is nothing to read a skill from. The rule must
  // leave early here and not use the 0 as an address.
  func_002f39b0(g(hero));
  EXPECT_FALSE(btlVoiceHasQueuedScene()) << "no playing action: nothing";

  // The ENEMY DEAD staging: member 3 from the hero toward the boss, the effect faded out.
  log.clear();
  ASSERT_EQ(btlBossRunEnemyDeadHook(), 1);
  char want[96];
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)hero->unit, (long)boss->unit);
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b003", "reset 3 4095", want, "release a000"}));
  const auto l1 = packets(1), l0 = packets(0);
  ASSERT_EQ(l1.size(), 2u) << "reset and effect fade";
  EXPECT_EQ(l1[0]->startDelay, 3);
  EXPECT_EQ(l1[1]->startDelay, 229);
  ASSERT_EQ(l0.size(), 1u);
  EXPECT_EQ(l0[0]->kindId, kBtlPacketKindCameraSetState);
  EXPECT_EQ(l0[0]->startDelay, 3);
  EXPECT_EQ(w()->flags & kBtlOptionResultScreens, 0u) << "set-up: no result screens for 0x1AD";
}

TEST_F(BossDuel, EachSpecialAttackStagePlaysItsSkillChainCameraAndHits) {
  encounter(0x1AD);
  auto party = in_list_order(kBtlSideParty, {1});
  auto enemies = in_list_order(kBtlSideEnemy, {274});
  BtlAction* hero = party[0];
  w()->heroAction = g(hero);
  w()->naviVoiceSlot = 7;
  // The saved range runs from the first vector to the end of the third rate: 0x69A458 + 3 x 4 =
  // 0x69A464. It must be saved before the loops below write into it.
  keep(0x69A3A0, 0x69A464 - 0x69A3A0);
  // The camera tables: vector k of each array holds (10 a + k, 0, 0); rate k is 60 (k + 1).
  for (int arr = 0; arr < 4; ++arr)
    for (int k = 0; k < 3; ++k) {
      // The tens digit of x gives the array and the units digit the stage, so a wrong table or a
      // wrong row shows at once. The end eye of the second stage, for example, is 10 x 2 + 1 = 21.
      const float v[3] = {10.0f * arr + k, 0.0f, 0.0f};
      std::memcpy(qz_g2h(0x69A3A0 + 0x30 * arr + 12 * k), v, 12);
    }
  for (int k = 0; k < 3; ++k) {
    const float rate = 60.0f * (k + 1);
    std::memcpy(qz_g2h(0x69A458 + 4 * k), &rate, 4);
  }
  struct Stage {
    int16_t counter;
    uint16_t skill;
    int32_t cast;
    std::vector<int32_t> chain;  // messages; -1: the voice line
    bool getsUp;
    std::vector<int8_t> hits;
  };
  // The counter picks the row, and anything above 3 uses the third one, as counter 7 shows. That
  // last row also has no hits, so there the scene must do without a target formation, hit reports
  // and cast message.
  const Stage stages[] = {{1, 97, 282, {468, 467, 465}, true, {3, 5}},
                          {2, 98, 283, {463, 471, 466}, false, {4}},
                          {3, 108, 284, {470, 464, -1}, false, {6}},
                          {7, 108, 284, {470, 464, -1}, false, {}}};
  for (const Stage& st : stages) {
    SCOPED_TRACE(st.counter);
    btlPacketDestroyAll();
    log.clear();
    reactions_ = st.hits;
    pick = st.hits.empty() ? pick_none : pick_boss;
    set<int16_t>(52, st.counter);
    // The hold is set by hand so that the step's clearing of it at the end of each round can be
    // seen.
    w()->flags |= 0x80000u;
    func_002f3a80(hero);
    EXPECT_EQ(get<int16_t>(52), st.counter + 1);
    EXPECT_EQ(hero->command.kind, 2);
    EXPECT_EQ(hero->command.skillId, st.skill);
    const GuestAddress hu = hero->unit, bu = enemies[0]->unit;
    char f0[64], ft[64];
    std::snprintf(f0, sizeof f0, "formation a000 %lx %lx 0 0", (long)hu, (long)hu);
    std::snprintf(ft, sizeof ft, "formation a000 %lx %lx 1 0", (long)bu, (long)bu);
    char pk[32], ck[32];
    std::snprintf(pk, sizeof pk, "pick %lx 0", (long)g(hero));
    std::snprintf(ck, sizeof ck, "calc %lx", (long)g(hero));
    char bedPath[64] = {};
    // The expected path comes from the game's own formatter. The check is thus about the scene
    // asking for the bed of the right skill, not about how such a path is spelled.
    btlEffectFormatSkillBedPath(st.skill, bedPath);
    std::vector<std::string> want = {pk, ck, "alloc 1", "reset 3 4095", std::string("named a000 0 ") + bedPath, f0};
    if (!st.hits.empty()) want.push_back(ft);
    want.push_back("release a000");
    EXPECT_EQ(log, want);

    // List 0: the reset, the camera path of the stage, the chain and the closing fade-in.
    const auto l0 = packets(0);
    // List 0 holds two packets before the chain and one after it. With a chain of three that makes
    // six, and chain step i lies at index 2 + i.
    ASSERT_EQ(l0.size(), 2 + st.chain.size() + 1);
    const int k = st.counter <= 1 ? 0 : st.counter == 2 ? 1 : 2;
    const auto* cam = qz_guest_ptr<BtlCameraMoveToPayload>(l0[1]->payload);
    EXPECT_EQ(cam->param, g(hero));
    EXPECT_EQ(cam->fromCurrent, 0u);
    EXPECT_EQ(cam->startEye[0], 0.0f + k);
    EXPECT_EQ(cam->startAt[0], 10.0f + k);
    EXPECT_EQ(cam->endEye[0], 20.0f + k);
    EXPECT_EQ(cam->endAt[0], 30.0f + k);
    // The planted rates are 60, 120 and 180. Divided by 30 they give camera lengths of 2, 4 and 6,
    // a different one for each stage.
    EXPECT_EQ(cam->length, 2.0f * (k + 1)) << "the rate over 30";
    for (size_t i = 0; i < st.chain.size(); ++i) {
      const BtlPacket* p = l0[2 + i];
      // The first step of the chain has no predecessor, so the link is checked from the second on.
      // The packet before index 2 + i lies at 1 + i.
      if (i > 0) {
        EXPECT_EQ(p->startWaits[0].kind, kBtlWaitUidGone);
        EXPECT_EQ(p->startWaits[0].param, l0[1 + i]->uid) << "each step after the one before";
      }
      if (st.chain[i] == -1) {
        ASSERT_EQ(p->kindId, kBtlPacketKindVoiceEntry);
        const auto* v = qz_guest_ptr<BtlVoiceEntryPayload>(p->payload);
        EXPECT_EQ(v->slot, 7);
        EXPECT_EQ(v->channel, 2);
        EXPECT_EQ(v->entry, 902);
        EXPECT_EQ(v->wait, 1);
      } else {
        ASSERT_EQ(p->kindId, kBtlPacketKindComment);
        const auto* m = qz_guest_ptr<BtlNaviRequestPayload>(p->payload);
        EXPECT_EQ(m->action, g(hero));
        EXPECT_EQ(m->situation, 31u);
        EXPECT_EQ(m->a, static_cast<uint32_t>(st.chain[i]));
        EXPECT_EQ(m->b, 0u);
        EXPECT_EQ(m->flags, 1u);
      }
    }
    // The uid of the chain's last packet, at index 2 + size - 1. The effect script and its sound
    // wait for it, so the attack begins only when all messages are over.
    const uint64_t chainEnd = l0[1 + st.chain.size()]->uid;
    // List 1: four colours, the effect script and its sound after the chain, the cue of F0, then
    // per target the gauge, the cue and per hit reaction and result; the get-up; the closing.
    const auto l1 = packets(1), l2 = packets(2), l3 = packets(3);
    const size_t hits = st.hits.size();
    const size_t targets = hits ? 1 : 0;
    // The count for the first stage: 7 fixed packets, 2 for the target, 4 for two hits, 2 for the
    // get-up and 3 to close, 18 in all. The last stage has no target and only 7 + 3 = 10.
    ASSERT_EQ(l1.size(), 7 + targets * 2 + hits * 2 + (st.getsUp ? 2 : 0) + 3);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(l1[i]->startWaits[0].kind, kBtlWaitUidGone) << i;
      EXPECT_EQ(l1[i]->startWaits[0].param, chainEnd) << i;
    }
    const uint64_t bed = l1[4]->uid, sound = l1[5]->uid;
    ASSERT_EQ(l2.size(), 1 + targets);
    // The formations wait for both the effect script and the sound. Either one may be the later to
    // load, so waiting for one alone could start the play without the other.
    for (const BtlPacket* p : l2) {
      EXPECT_EQ(p->startWaits[0].param, bed);
      EXPECT_EQ(p->startWaits[1].param, sound);
    }
    EXPECT_EQ(l1[6]->startWaits[0].kind, kBtlWaitUidRunning);
    EXPECT_EQ(l1[6]->startWaits[0].param, l2[0]->uid) << "cue 0 once F0 runs";
    // The last formation is the one on the target if there is one, otherwise the one on the hero.
    // The closing packets wait on it in both cases, so a stage without targets still comes to an
    // end.
    const uint64_t last = l2.back()->uid;
    for (size_t i = l1.size() - 3; i < l1.size(); ++i) {
      EXPECT_EQ(l1[i]->startWaits[0].kind, kBtlWaitUidQuery);
      EXPECT_EQ(l1[i]->startWaits[0].param, last) << "the closing waits on the last formation's query";
    }
    EXPECT_EQ(l0.back()->startWaits[0].param, last);
    // List 3: the hit reports and, on the first hit, the stage's cast message.
    ASSERT_EQ(l3.size(), hits + (hits ? 1 : 0));
    if (hits) {
      const uint64_t ft_uid = l2[1]->uid;
      for (size_t j = 0; j < hits; ++j) {
        // Indexes 0 to 6 are the fixed packets, 7 and 8 the target's gauge and cue. Hit j
        // therefore has its reaction at 9 + 2j and its result at 10 + 2j.
        const BtlPacket* reaction = l1[9 + 2 * j];
        EXPECT_EQ(reaction->startWaits[0].kind, kBtlWaitUidQuery);
        EXPECT_EQ(reaction->startWaits[0].param, ft_uid);
        const BtlPacket* result = l1[10 + 2 * j];
        ASSERT_EQ(result->kindId, kBtlPacketKindResult);
        EXPECT_EQ(result->startWaits[0].kind, kBtlWaitUidRunning);
        EXPECT_EQ(result->startWaits[0].param, reaction->uid);
        EXPECT_EQ(result_of(result)->hit.hpDelta, -10 * static_cast<int32_t>(j + 1));
        EXPECT_EQ(result_of(result)->source, g(hero));
        EXPECT_EQ(result_of(result)->target, g(enemies[0]));
      }
      EXPECT_EQ(l3[0]->startWaits[0].kind, kBtlWaitUidQuery) << "the cast message on FT's query";
    }
    if (st.getsUp) {
      // Counted from the end: the three closing packets are last and the get-up pair stands right
      // before them. The result at size - 4 cures the bit 0x100000 once the animation at size - 5
      // has started.
      const BtlPacket* fall = l1[l1.size() - 5];
      EXPECT_EQ(fall->startDelay, 161);
      EXPECT_EQ(fall->startWaits[0].kind, kBtlWaitUidRunning);
      const BtlPacket* up = l1[l1.size() - 4];
      ASSERT_EQ(up->kindId, kBtlPacketKindResult);
      EXPECT_EQ(result_of(up)->hit.cured, 0x100000u);
      EXPECT_EQ(up->startWaits[0].param, fall->uid);
    }
    for (int l = 0; l < 4; ++l)
      for (BtlPacket* p : packets(l)) EXPECT_EQ(p->actionUid, hero->uid) << l;
    // The step holds the battle while the scene's packets live.
    EXPECT_EQ(func_002f43a0(hero), 1);
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f43a0(hero), 0);
    EXPECT_EQ(w()->flags & 0x80000u, 0u);
  }
}

// ---- 0x1B0, the mimic, and 0x1B1 to 0x1B3, the paired duels ----

TEST_F(BossDuel, TheMimicCopiesTheLeastCopiedMembersAtRandomAndFallsInTheEnemyDeadState) {
  encounter(0x1B0);
  keep(0x7CC9E8, 6);
  // Only the bytes 0, 2 and 4 count, and they give the slots 3, 0 and 2. The 0xEE bytes between
  // them would turn up as a wild slot if the table were read without the step of two.
  const uint8_t slots[6] = {3, 0xEE, 0, 0xEE, 2, 0xEE};
  std::memcpy(qz_g2h(0x7CC9E8), slots, 6);
  auto party = in_list_order(kBtlSideParty, {2, 1, 9, 4, 5});
  auto enemies = in_list_order(kBtlSideEnemy, {234});
  BtlAction* boss = enemies[0];
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-350, 50, 3}, "member 2: the first other place, slot byte 0");
  expect_at(party[1], {-130, 200, 1}, "hero");
  expect_at(party[2], {130, 200, 0}, "member 9: slot byte 2");
  expect_at(party[3], {350, 50, 2}, "member 4: slot byte 4");
  expect_at(party[4], {350, 50, -1}, "a fifth keeps the position written last");
  expect_at(boss, {0, -300, -1}, "234");
  EXPECT_EQ(btlBossStart(), 1);
  EXPECT_EQ(log[1], "copy a000 b001") << "the mode packet of member 1";
  btlPacketDestroyAll();

  // The party's action changes nothing; the boss's creation sets the mimic up.
  EXPECT_EQ(btlBossOnActionCreate(g(party[1])), 0);
  EXPECT_EQ(unit(party[1])->options, 0u);
  // Offset 80 is the counter of member 4, since the counters start at 72 with 2 bytes for each id.
  // The set-up must wipe it, or member 4 wouldn't count as uncopied in the first draw.
  set<uint16_t>(80, 5);  // a stale counter of member 4
  EXPECT_EQ(btlBossOnActionCreate(g(boss)), 0);
  EXPECT_EQ(boss->flagsB & kBtlActBSemblan, kBtlActBSemblan);
  EXPECT_EQ(unit(boss)->options & 0x1C0u, 0x1C0u);
  EXPECT_EQ(get<uint32_t>(64), 1u);
  EXPECT_EQ(get<uint32_t>(68), 225u);
  // The hero's counter starts at 1 and all others at 0: the mimic begins as a copy of the hero,
  // with member 1 at offset 64 and Semblan 225 at 68.
  for (int id = 0; id <= 10; ++id) EXPECT_EQ(get<uint16_t>(72 + 2 * id), id == 1 ? 1 : 0) << id;
  EXPECT_EQ(func_002f5320(), 225);

  // The boss's turns: each pick draws among the least-copied members but the last and member 9.
  struct Pick {
    uint16_t max, roll;  // the draw: datCalcRand(max) gives roll
    uint32_t member, semblan;
    int16_t affinity;
    bool first;
  };
  // The party list is 2, 1, 9, 4, 5, and a roll is an index among the candidates in that order.
  // Roll 1 of {2, 4, 5} gives 4, and roll 1 of {2, 5} gives 5. Then 2 is alone at 0 and a draw
  // from 1 still happens. At last {1, 4, 5} stand at 1 and roll 1 gives 4 again.
  const Pick picks[] = {
      {3, 1, 4, 226, 299, true},   // 2, 4, 5 never copied: the second of them
      {2, 1, 5, 227, 300, true},   // 2 and 5 (4 copied last)
      {1, 0, 2, 224, 298, true},   // 2 alone at 0
      {3, 1, 4, 226, 299, false},  // 1, 4, 5 at 1 (2 copied last): the second of them
  };
  battle_data_test::arm_rolls({{3, 1}, {2, 1}, {1, 0}, {3, 1}});
  rolls_ = 4;
  dat(boss)->secondId = 17;
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.member);
    // The analysis bit and the cut-in flag are set anew before each pick, so a first copy can be
    // seen clearing both and a repeated copy leaving both.
    FUN_0017b1e0(234);
    boss->flagsA = kBtlActACutInVoice;
    func_002f5030(g(boss));
    EXPECT_EQ(get<uint32_t>(64), p.member);
    EXPECT_EQ(get<uint32_t>(68), p.semblan);
    EXPECT_EQ(func_002f5320(), static_cast<int32_t>(p.semblan));
    EXPECT_EQ(dat(boss)->secondId, p.affinity);
    EXPECT_EQ((boss->flagsA & kBtlActACutInVoice) == 0, p.first) << "a first copy speaks its skill line";
    EXPECT_EQ(datIsCharIdBitSet(234) == 0, p.first) << "and is to be analysed anew";
  }
  EXPECT_EQ(get<uint16_t>(74), 1);
  EXPECT_EQ(get<uint16_t>(76), 1);
  // Member 4 was picked twice, hence 2 at offset 80. The offsets 74, 76 and 82 are the hero,
  // member 2 and member 5, each at 1.
  EXPECT_EQ(get<uint16_t>(80), 2);
  EXPECT_EQ(get<uint16_t>(82), 1);
  EXPECT_EQ(get<uint16_t>(90), 0) << "member 9 is never copied";

  // Outside 0x1B0 the command does nothing and the value is 7.
  encounter(0x1B1);
  func_002f5030(g(boss));
  EXPECT_EQ(func_002f5320(), 7);
  encounter(0x1B0);

  // The boss falls in the ENEMY DEAD state with member 2.
  dat(boss)->hp = 0;
  log.clear();
  ASSERT_EQ(btlBossRunEnemyDeadHook(), 1);
  EXPECT_EQ(log[1], "copy a000 b002");
  EXPECT_EQ(log[2], "reset 3 4095");
  const auto l1 = packets(1);
  ASSERT_EQ(l1.size(), 3u) << "fall, reset, rotation: no stream";
  EXPECT_EQ(l1[0]->startDelay, 3);
  EXPECT_EQ(packets(0).size(), 1u);
  EXPECT_EQ(packets(2).size(), 1u);
  EXPECT_EQ(FUN_002fd660(), 0);
}

TEST_F(BossDuel, AMimicWithoutCandidatesOrCopyingMember3ChangesNeitherSemblanNorAffinity) {
  encounter(0x1B0);
  auto hero = in_list_order(kBtlSideParty, {1, 9});
  auto enemies = in_list_order(kBtlSideEnemy, {234});
  BtlAction* boss = enemies[0];
  btlBossOnActionCreate(g(boss));
  dat(boss)->secondId = 17;
  // The hero is the member copied last and member 9 is left out, so nobody remains. The function
  // must return before it draws, since a draw from an empty range would have no valid index; the
  // fixture's count of draws checks this.
  func_002f5030(g(boss));
  EXPECT_EQ(get<uint32_t>(64), 1u) << "the hero alone (and 9): no candidate, no draw";
  EXPECT_EQ(get<uint16_t>(74), 1);

  // Member 3 joins as the only candidate. One roll is still drawn from a range of 1, and the
  // member and the counter at 72 + 2 x 3 = 78 change while Semblan and affinity stay.
  BtlAction* m3 = add(kBtlSideParty, 3);
  battle_data_test::arm_rolls({{1, 0}});
  rolls_ = 1;
  func_002f5030(g(boss));
  EXPECT_EQ(get<uint32_t>(64), 3u);
  EXPECT_EQ(get<uint16_t>(78), 1);
  EXPECT_EQ(get<uint32_t>(68), 225u) << "member 3 changes no Semblan";
  EXPECT_EQ(dat(boss)->secondId, 17);
  (void)hero;
  (void)m3;
}

TEST_F(BossDuel, TheDuelsPlaceTheHeroAndMember9TheirBossesFallInVoiceScenes) {
  struct Case {
    uint16_t encounter;
    Where hero, nine;
  };
  for (const Case& c : {Case{0x1B1, {-150, 300, 0}, {150, 300, 1}}, Case{0x1B2, {150, 300, 1}, {-150, 300, 0}},
                        Case{0x1B3, {-150, 300, 0}, {150, 300, 1}}}) {
    SCOPED_TRACE(c.encounter);
    // Here the complete TearDown and SetUp run, so the saved game data, the probe and the count of
    // draws are closed and checked for each encounter. The encounter number has to be set again
    // afterwards.
    BossDuel::TearDown();
    BossDuel::SetUp();
    encounter(c.encounter);
    auto party = in_list_order(kBtlSideParty, {9, 1, 4});
    auto enemies = in_list_order(kBtlSideEnemy, {235, 236, 237, 238, 239, 240, 300});
    ASSERT_EQ(btlBossPlaceUnits(), 1);
    expect_at(party[0], c.nine, "member 9");
    expect_at(party[1], c.hero, "hero");
    expect_at(party[2], {c.hero.x, c.hero.z, -1}, "member 4 keeps the position written last");
    // The six duelists belong to three pairs, one for each encounter, but all are placed in each
    // of the three runs. The rule goes by id alone and doesn't check that the id belongs to the
    // encounter.
    const float xs[6] = {-150, 150, 150, -150, -150, 150};
    for (int i = 0; i < 6; ++i) expect_at(enemies[i], {xs[i], -300, -1}, "duelist");
    expect_at(enemies[6], {150, -300, -1}, "another enemy keeps the position written last");
    EXPECT_EQ(btlBossStart(), 1);
    EXPECT_EQ(log[1], "copy a000 b001");
    btlPacketDestroyAll();

    // One party action and one enemy turn of each boss: their Semblan units.
    EXPECT_EQ(btlBossOnActionCreate(g(party[1])), 0);
    EXPECT_EQ(party[1]->flagsB & kBtlActBSemblan, 0);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(btlBossOnActionCreate(g(enemies[i])), 0);
      EXPECT_EQ(enemies[i]->flagsB & kBtlActBSemblan, kBtlActBSemblan) << i;
      EXPECT_EQ(unit(enemies[i])->options & 0x1C0u, 0x1C0u) << i;
      EXPECT_EQ(dat(enemies[i])->flags & 0x40, 0x40) << i;
    }
    btlBossOnActionCreate(g(enemies[6]));
    EXPECT_EQ(enemies[6]->flagsB & kBtlActBSemblan, 0);

    // Two bosses take killing blows from one action: only the first queues its scene.
    clear_scene();
    // The last argument tells an endured blow from a plain kill. With 0 no scene is queued; with 1
    // the first boss takes the slot, and the second must not replace it.
    btlBossRegisterVoiceScene(g(enemies[1]), 0);
    EXPECT_FALSE(btlVoiceHasQueuedScene()) << "a kill, not an endure";
    btlBossRegisterVoiceScene(g(enemies[1]), 1);
    btlBossRegisterVoiceScene(g(enemies[2]), 1);
    EXPECT_EQ(w()->sceneInit, qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002f5660), "vp"));
    EXPECT_EQ(w()->sceneArg, g(enemies[1]));
    // 236's scene: record 3, the held battle, its fall owned by its action.
    BtlAction* dying = enemies[1];
    dat(dying)->hp = 1;
    log.clear();
    func_002f5660(dying);
    EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
    EXPECT_EQ(log[1], "copy a000 b003");
    EXPECT_EQ(log[2], "reset 1 4095");
    const auto l1 = packets(1);
    ASSERT_EQ(l1.size(), 3u);
    EXPECT_EQ(l1[0]->startDelay, 3);
    for (int l = 0; l < 3; ++l)
      for (BtlPacket* p : packets(l)) EXPECT_EQ(p->actionUid, dying->uid) << l;
    EXPECT_EQ(func_002f5870(dying), 1) << "its packets live";
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f5870(dying), 0);
    EXPECT_EQ(dat(dying)->hp, 0) << "killed";
    EXPECT_EQ(w()->flags & 0x80000u, 0u);
    EXPECT_EQ(packets(1).size(), 3u) << "pause, fade, colour fade";
    btlPacketDestroyAll();
    log.clear();
    // 236 used record 3 and 239 uses record 2, though both run the same function. The record
    // follows from the id of the dying boss.
    func_002f5660(enemies[4]);
    EXPECT_EQ(log[1], "copy a000 b002") << "239's record";
    btlPacketDestroyAll();
  }
}

// ---- 0x1A6's wheel of chance ----

class BossWheel : public BossDuel {
 protected:
  void SetUp() override {
    BossDuel::SetUp();
    encounter(0x1A6);
    // The loader gives no textures, so the selection quad works through its states without any
    // picture data.
    bpSelectUseTextures([](int32_t) -> BpTexSet* { return nullptr; });
    bpSelectInit(qz_g2h(kQuad));
    // The display table: unit 232 at 150 percent.
    std::memset(qz_g2h(kDisplayRows), 0, 233 * 232);
    const uint16_t percent = 150;
    // Rows are 232 bytes long and the row number is the unit id. Unit 232 therefore has the last
    // of the 233 rows, and its percentage lies at offset 20 of it. 150 gives the scale 1.5
    // expected later.
    std::memcpy(qz_g2h(kDisplayRows + 232 * 232 + 20), &percent, 2);
    savedRows_ = qz_guest_read32(kBtlEnemyModelTableWord);
    qz_guest_write32(kBtlEnemyModelTableWord, kDisplayRows);
    // The acceleration and wheel 227's sectors: a quarter from +x to +z (300, caption 55), the
    // next quarter to -x (301, no caption).
    keep(0x7CAFEC, 4);
    keep(0x699EB0, 24);
    keep(kwln::kPads, 2 * kwln::kPadRecordSize);
    const float accel = 0.75f;
    std::memcpy(qz_g2h(0x7CAFEC), &accel, 4);
    // Each sector takes four numbers: the helpers at its two edges, the skill and the caption. The
    // first runs from helper 1 to 2 with skill 300 and caption 55, the second from helper 3 to 4
    // with skill 301 and -1 for no caption.
    const int16_t table[12] = {1, 2, 300, 55, 3, 4, 301, -1, 0, 0, -1, 0};
    std::memcpy(qz_g2h(0x699EB0), table, sizeof table);
    // The pads as the running task reads them: nothing pressed.
    std::memset(qz_g2h(kwln::kPads), 0, 2 * kwln::kPadRecordSize);
  }
  // The quad is shut down before its texture loader is removed, and the table pointer goes back
  // before the base class restores the kept bytes and ends the battle work.
  void TearDown() override {
    bpSelectShutdown();
    bpSelectUseTextures(nullptr);
    qz_guest_write32(kBtlEnemyModelTableWord, savedRows_);
    BossDuel::TearDown();
  }
  static void pick_hero(GuestAddress action) {
    BtlAction* a = btl_action_at(action);
    const GuestAddress hero = btlWork()->heroAction;
    a->command.targetCount = 1;
    a->command.targets[0] = hero;
    BtlResultBlock& r = btl_action_at(hero)->result;
    r.entryCount = 1;
    btlActionResolutionReset(&r.entries[0]);
    r.entries[0].reaction = 3;
    r.entries[0].hpDelta = -25;
  }
  static BtlUnit* scene(uint32_t pos) { return btl_unit_at(get<uint32_t>(pos)); }
  static constexpr GuestAddress kQuad = 0x1DA0000, kDisplayRows = 0x1DB0000, kWheelModel = 0x1DE0000,
                                kPointerModel = 0x1DE1000;
  GuestAddress savedRows_ = 0;
};

TEST_F(BossWheel, TheWheelSceneSpinsStopsOnCrossRestsOnASectorAndPlaysItsSkill) {
  auto party = in_list_order(kBtlSideParty, {1});
  auto enemies = in_list_order(kBtlSideEnemy, {265, 266});
  BtlAction* wheel = enemies[0];
  w()->heroAction = g(party[0]);
  const GuestAddress actor = wheel->unit;

  // The AI's wheel command queues the scene; its start sets the controller to the set-up.
  ASSERT_EQ(func_002ecb30(g(wheel), 366), 1);
  // The state is set to 3 beforehand, so the 0 read after the start shows that the scene's start
  // function really ran.
  set<int16_t>(68, 3);
  ASSERT_EQ(btlVoiceStartActionEndEvent(g(wheel)), 1) << "the action's end starts the scene";
  EXPECT_EQ(get<int16_t>(68), 0);

  // State 0 (the voice layer steps the controller): the three display units at the origin, the
  // set-up's packets, the hold.
  ASSERT_EQ(btlVoiceUpdateActionEndEvent(), 1);
  // One step goes from state 0 to state 2: the set-up is done at once and the controller then
  // waits for its packets. The spin runs in a callback packet, not in the controller's states.
  EXPECT_EQ(get<int16_t>(68), 2);
  EXPECT_EQ(get<int16_t>(66), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  const uint16_t ids[3] = {227, 231, 232};
  const float scales[3] = {0.5f, 0.5f, 1.5f};
  for (int i = 0; i < 3; ++i) {
    BtlUnit* u = scene(48 + 4 * i);
    ASSERT_NE(u, nullptr) << i;
    EXPECT_EQ(u->side, kBtlSideEnemy);
    EXPECT_EQ(u->charId, ids[i]);
    EXPECT_EQ(u->scale, scales[i]) << i;
    EXPECT_EQ(u->pos[0], 0.0f);
    EXPECT_EQ(u->pos[2], 0.0f);
  }
  EXPECT_EQ(scene(48)->animSpeed, 0.0f);
  EXPECT_EQ(scene(52)->animSpeed, 0.0f);
  EXPECT_EQ(get<uint32_t>(84), 1u) << "the first wheel use's caption";
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b002", "alloc 0", "copy a000 b003", "alloc 0",
                                           "copy a000 b004", "reset 3 4095",
                                           [&] {
                                             char f[64];
                                             std::snprintf(f, sizeof f, "formation a000 %lx %lx 0 512", (long)actor,
                                                           (long)actor);
                                             return std::string(f);
                                           }(),
                                           log[8], log[9], "release a000", "release a000", "release a000"}));
  const auto l0 = packets(0), l1 = packets(1), l2 = packets(2), l3 = packets(3);
  EXPECT_EQ(l0.size(), 3u) << "reset, the NOP and the recite camera";
  ASSERT_EQ(l1.size(), 23u);
  ASSERT_EQ(l2.size(), 3u) << "U, V, Y";
  ASSERT_EQ(l3.size(), 1u) << "the skill's name";
  EXPECT_EQ(l1[0]->kindId, kBtlPacketKindCallback) << "266 lives: 265 comes onto the field";
  const uint64_t q = l1[1]->uid, pa = l1[2]->uid;
  const BtlPacket* ma = l1[7];
  EXPECT_EQ(ma->startWaits[0].param, pa);
  EXPECT_EQ(ma->startWaits[1].param, q) << "the wheel's model after the animation and the sound";
  // The delay comes from the length of the actor's animation 24 plus 6 frames. It is computed with
  // the same function here, so it holds for whatever length the unit reports.
  EXPECT_EQ(ma->startDelay, btlUnitGetModelAnimFrameCount(actor, 24, 1.0f) + 6);
  const BtlPacket* x = l1[19];
  EXPECT_EQ(x->kindId, kBtlPacketKindCallback);
  EXPECT_EQ(x->startDelay, 26);
  EXPECT_EQ(x->linger, 30);
  EXPECT_EQ(x->startWaits[0].param, l1[18]->uid) << "the spin after the camera move";
  for (int i : {14, 15, 16, 17}) EXPECT_EQ(l1[i]->actionUid, 0u) << "cues and captions are nobody's: " << i;
  EXPECT_EQ(l1[16]->startDelay, 40) << "caption 38";
  EXPECT_EQ(l1[20]->kindId, kBtlPacketKindCallback);
  EXPECT_EQ(l1[20]->startWaits[0].param, x->uid) << "265 leaves the field after the spin";
  EXPECT_EQ(func_002ed360(wheel), 1) << "state 2 waits for the set-up's packets";
  EXPECT_EQ(get<int16_t>(68), 2);

  // The spin: speed up by 0.75 a frame to 3.0, wait for Cross, slow down by 0.025 to a sector.
  BtlUnit* pointer = scene(52);
  // The set-up left the display units without models to measure. Giving them addresses lets the
  // helper lookup find the planted points.
  scene(48)->model = kWheelModel;
  pointer->model = kPointerModel;
  // Seen from the origin the wheel's helpers stand at +x, +z and -x, and 2 and 3 share one point.
  // The pointer's helper 21 at (50, 50) lies halfway between +x and +z, inside the first sector.
  helpers = {{kWheelModel, 1, {100, 0, 0}},   {kWheelModel, 2, {0, 0, 100}}, {kWheelModel, 3, {0, 0, 100}},
             {kWheelModel, 4, {-100, 0, 0}}, {kPointerModel, 21, {50, 0, 50}}};
  auto* quad = qz_guest_ptr<BpSelectWork>(kQuad);
  struct Frame {
    int16_t sub;
    float speed;
  };
  // The first call only moves from sub-state 0 to 1, so the speed is still 0. Four steps of 0.75
  // bring it to 3.0, and the call after that enters sub-state 2.
  const Frame up[] = {{1, 0.0f}, {1, 0.75f}, {1, 1.5f}, {1, 2.25f}, {1, 3.0f}, {2, 3.0f}};
  for (const Frame& f : up) {
    // Cross held down while speeding up is ignored.
    std::memset(qz_g2h(kwln::kPads + 14), 0x40, 1);
    EXPECT_EQ(func_002ecf80(wheel), 0);
    EXPECT_EQ(get<int16_t>(66), f.sub);
    EXPECT_EQ(get<float>(72), f.speed);
  }
  EXPECT_EQ(get<int16_t>(76), -1);
  EXPECT_EQ(quad->flags & kBpSelectActive, kBpSelectActive) << "the selection quad shows";
  EXPECT_EQ(quad->position[0], 405.0f);
  EXPECT_EQ(quad->position[1], 347.0f);
  // The model's speed is one step behind the record: it was given 2.25 before the record reached
  // 3.0, and the call that changed the sub-state gave it nothing new.
  EXPECT_EQ(scene(48)->animSpeed, 2.25f) << "the speed given before the last step";
  std::memset(qz_g2h(kwln::kPads + 14), 0, 2);
  EXPECT_EQ(func_002ecf80(wheel), 0);
  EXPECT_EQ(get<int16_t>(66), 2) << "no Cross: it spins on";
  const size_t before = packets(1).size();
  const uint16_t cross = 0x40;
  // The word at offset 24 of the pad record stops the wheel, not the one at 14 that was used while
  // speeding up. It is cleared right after the call, so the press lasts one frame.
  std::memcpy(qz_g2h(kwln::kPads + 24), &cross, 2);
  EXPECT_EQ(func_002ecf80(wheel), 0);
  std::memset(qz_g2h(kwln::kPads + 24), 0, 2);
  EXPECT_EQ(get<int16_t>(66), 3);
  EXPECT_EQ(quad->flags & kBpSelectHiding, kBpSelectHiding);
  EXPECT_EQ(packets(1).size(), before + 1) << "the stop cue";
  int frames = 0, stopped = 0;
  float expect = 3.0f;
  // The limit of 400 keeps the loop from running for ever if the wheel never stops. From 3.0 in
  // steps of 0.025 it needs about 120 frames, which is why more than 100 are expected below.
  while (frames < 400 && !(stopped = func_002ecf80(wheel))) {
    ++frames;
    // The expected speed is worked out with the same console subtraction as the code, so the
    // values can be compared exactly over all frames. A speed of 0.025 or less goes straight to 0
    // and never below.
    expect = expect > 0.025f ? qzpc_ee_sub(expect, 0.025f) : 0.0f;
    ASSERT_EQ(get<float>(72), expect) << frames;
    EXPECT_EQ(scene(52)->animSpeed, expect);
  }
  ASSERT_EQ(stopped, 1) << "the wheel rests on a sector";
  EXPECT_EQ(get<float>(72), 0.0f);
  EXPECT_EQ(get<int16_t>(76), 300);
  EXPECT_EQ(get<int16_t>(78), 55);
  EXPECT_GT(frames, 100);

  // The sector test: an edge belongs to the first sector in table order; no sector elsewhere or
  // for a wheel without a table.
  int16_t first = 0, second = 0;
  // The pointer stands exactly on +z, the edge shared by both sectors. The table is searched from
  // its start, so the first sector wins and the answer is 300 with caption 55.
  helpers[4].pos[0] = 0, helpers[4].pos[2] = 100;
  EXPECT_EQ(func_002ecc60(&first, &second), 55);
  EXPECT_EQ(first, 300);
  // At (-50, 100) the pointer is past the edge and in the second sector. The return value -1 is
  // only the missing caption; whether a sector was hit has to be read from the skill, which is
  // 301.
  helpers[4].pos[0] = -50;
  EXPECT_EQ(func_002ecc60(&first, &second), -1);
  EXPECT_EQ(first, 301) << "the second sector, which has no caption";
  helpers[4].pos[0] = 0, helpers[4].pos[2] = -100;
  EXPECT_EQ(func_002ecc60(&first, &second), -1);
  EXPECT_EQ(first, -1);
  // With id 0 the wheel has no sector table, so even a pointer inside the first sector finds
  // nothing. The id is put back afterwards because the scene goes on with this unit.
  scene(48)->charId = 0;  // skill 368's wheel
  helpers[4].pos[0] = 50, helpers[4].pos[2] = 50;
  EXPECT_EQ(func_002ecc60(&first, &second), -1);
  EXPECT_EQ(first, -1);
  scene(48)->charId = 227;

  // State 2: the sector's skill on the AI's target, its caption on the first hit.
  btlPacketDestroyAll();
  log.clear();
  pick = pick_hero;
  // The set-up's packets are gone, so state 2 plays the skill stored at offset 76. It becomes an
  // ordinary skill command with targets chosen by pick, and the state moves on to 3.
  ASSERT_EQ(func_002ed360(wheel), 1);
  EXPECT_EQ(get<int16_t>(68), 3);
  EXPECT_EQ(wheel->command.kind, 2);
  EXPECT_EQ(wheel->command.skillId, 300);
  char pk[32], t[64];
  std::snprintf(pk, sizeof pk, "pick %lx 0", (long)g(wheel));
  std::snprintf(t, sizeof t, "formation a000 %lx %lx 1 512", (long)actor, (long)party[0]->unit);
  EXPECT_EQ(log[0], pk);
  EXPECT_EQ(log[3], "copy a000 b005");
  EXPECT_EQ(log[5], "copy a000 b006");
  EXPECT_EQ(log[7], t);
  const auto r1 = packets(1), r2 = packets(2), r3 = packets(3), r0 = packets(0);
  ASSERT_EQ(r2.size(), 3u) << "P1, T, P6";
  ASSERT_EQ(r1.size(), 9u) << "colour fade, gauge, reaction, result, record, cue 2 and the closing";
  ASSERT_EQ(r3.size(), 2u) << "the caption and the hit report";
  ASSERT_EQ(r0.size(), 1u);
  EXPECT_EQ(r1[2]->startWaits[0].kind, kBtlWaitUidQuery);
  EXPECT_EQ(r1[2]->startWaits[0].param, r2[1]->uid);
  EXPECT_EQ(result_of(r1[3])->hit.hpDelta, -25);
  // The closing packets lack the counted flag, so waits for the end of the scene's packets don't
  // see them. Without that the screen's return would delay the very step that ends the scene.
  for (const BtlPacket* p : {r1[6], r1[7], r1[8], r0[0]}) {
    EXPECT_EQ(p->flags & kBtlPacketCounted, 0) << "the closing is invisible to waits";
    EXPECT_EQ(p->startWaits[0].param, r2[2]->uid) << "after P6";
  }

  // State 3: once its packets are gone the display units are released and the battle goes on.
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(btlVoiceUpdateActionEndEvent(), 0);
  EXPECT_FALSE(btlVoiceHasQueuedScene()) << "the scene is over";
  for (uint32_t pos : {48u, 52u, 56u}) EXPECT_EQ(get<uint32_t>(pos), 0u);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  // The three display units had been added to the enemy list as its newest. Once they are
  // released, 265 must head the list again, or walks over the enemies would still meet the wheel.
  EXPECT_EQ(w()->unitLists[kBtlSideEnemy].newest, enemies[0]->unit) << "the display units left the list";

  // The next use of 370: its own caption once, no caption 38 again.
  set<int16_t>(64, 370);
  set<int16_t>(68, 0);
  btlPacketDestroyAll();
  ASSERT_EQ(func_002ed360(wheel), 1);
  EXPECT_EQ(get<uint32_t>(92), 1u);
  EXPECT_EQ(packets(1)[17]->startDelay, 52) << "caption 41";
  EXPECT_EQ(scene(48)->charId, 230);
  btlPacketDestroyAll();
  // The state is set to 3 by hand to skip the spin. With no packets alive the next step then only
  // cleans up, which brings the scene back to its start for the next case.
  set<int16_t>(68, 3);
  EXPECT_EQ(func_002ed360(wheel), 0);

  // Skill 368's wheel has no sector table: it comes to rest anyway and the scene plays no skill.
  set<int16_t>(64, 368);
  set<int16_t>(68, 0);
  btlPacketDestroyAll();
  ASSERT_EQ(func_002ed360(wheel), 1);
  EXPECT_EQ(scene(48)->charId, 0);
  scene(48)->model = kWheelModel, scene(52)->model = kPointerModel;
  set<int16_t>(66, 3);
  // 0.05 - 0.025 leaves 0.025, and the next step goes to 0, so exactly two calls are needed. At
  // rest the function answers 1 even though offset 76 still holds -1; waiting for a sector would
  // never end here.
  set<float>(72, 0.05f);
  set<int16_t>(76, -1);
  EXPECT_EQ(func_002ecf80(wheel), 0);
  EXPECT_EQ(func_002ecf80(wheel), 1) << "at rest without a sector";
  btlPacketDestroyAll();
  log.clear();
  ASSERT_EQ(func_002ed360(wheel), 1);
  EXPECT_EQ(get<int16_t>(68), 3);
  EXPECT_TRUE(log.empty()) << "no skill, no formations";
  EXPECT_EQ(func_002ed360(wheel), 0);

  // With 266 dead the scene neither brings 265 onto the field nor takes it off again.
  dat(enemies[1])->hp = 0;
  set<int16_t>(68, 0);
  ASSERT_EQ(func_002ed360(wheel), 1);
  const auto l = packets(1);
  EXPECT_EQ(l.size(), 19u) << "no caption, no callbacks but the spin";
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const BtlPacket* p) { return p->kindId == kBtlPacketKindCallback; }),
            1);
  btlPacketDestroyAll();
  set<int16_t>(68, 3);
  EXPECT_EQ(func_002ed360(wheel), 0);
}

// ---- 0x1AC: the arcana phases and the shield ----

// Enemies with enemy data units whose rows give their HP and SP maxima (id + 100, id - 200).
class BossForms : public BossSimple {
 protected:
  static constexpr GuestAddress kModels = 0x1D60000;
  void SetUp() override {
    BossSimple::SetUp();
    savedEnemyTable_ = qz_guest_read32(kDatEnemyTableWord);
    qz_guest_write32(kDatEnemyTableWord, battle_data_test::kEnemyTable);
    // The maxima are derived from the id so that each form has its own: 261 gets 361 HP and 61 SP,
    // 282 gets 382 and 82. A unit filled from the wrong row is then seen in its HP.
    for (int id : {261, 262, 269, 273, 277, 278, 279, 280, 281, 282, 283, 295, 300}) {
      std::memset(&battle_data_test::BattleDataTest::enemy(id), 0, sizeof(DatEnemyRow));
      using battle_data_test::BattleDataTest;
      BattleDataTest::plant_enemy(id, static_cast<uint16_t>(id + 100), static_cast<uint16_t>(id - 200));
    }
  }
  void TearDown() override {
    qz_guest_write32(kDatEnemyTableWord, savedEnemyTable_);
    BossSimple::TearDown();
  }
  GuestAddress savedEnemyTable_ = 0;
  // An enemy of the encounter with its enemy data unit.
  static BtlAction* enemy(uint16_t id) {
    // add gives a plain unit of 100 HP. Here the flags are overwritten with the enemy bit and the
    // data unit gets the id, so that lookups of its maxima go to the enemy table.
    BtlAction* a = add(kBtlSideEnemy, id);
    dat(a)->flags = kDatUnitEnemy;
    dat(a)->charId = static_cast<int16_t>(id);
    return a;
  }
  // A model for the unit, shown.
  static uint8_t* give_model(BtlAction* a, int i) {
    // The models lie 0x800 bytes apart, and i must differ for each unit of a test or two units
    // would share one glow byte. Address and flag are set together, since the steps check the
    // flag.
    const GuestAddress m = kModels + 0x800u * i;
    std::memset(qz_g2h(m), 0, 1072);
    unit(a)->model = m;
    unit(a)->flags |= kBtlUnitHasModel;
    return qz_guest_ptr<uint8_t>(m);
  }
  static GuestAddress fn(const void* f, const char* sig) { return qz_fn_h2g_sig(f, sig); }
  static const BtlPacket* find_kind(int list, uint32_t kind, int nth = 0) {
    // nth is counted down only when the kind matches, because the comparison on the left is
    // evaluated first. nth 0 is the first packet of that kind; null comes back if there are too
    // few.
    for (BtlPacket* p : packets(list))
      if (p->kindId == kind && nth-- == 0) return p;
    return nullptr;
  }
  static int count_kind(int list, uint32_t kind) {
    int n = 0;
    for (BtlPacket* p : packets(list)) n += p->kindId == kind;
    return n;
  }
  static int order_count(BtlAction* a) {
    // An action may stand in the order several times: once for its turn and again for an extra
    // one. The tests therefore compare the number and not just its presence.
    int n = 0;
    for (GuestAddress o : w()->order) n += o == g(a);
    return n;
  }
};

class Boss1AC : public BossForms {
 protected:
  static constexpr GuestAddress kPhases = 0x69A1D0, kPoses = 0x69A250, kRate = 0x7CAFCC;
  void SetUp() override {
    BossForms::SetUp();
    encounter(0x1AC);
    // Forms 273 -> 282 (change skill 400) -> 283 (skill 401) -> the final death.
    const int16_t phases[6] = {282, 400, 283, 401, 0, 0};
    std::memcpy(qz_g2h(kPhases), phases, sizeof phases);
    // The shield scenes' poses: the vector at address a holds (t, t + 0.5, -t), t = (a - kPoses) / 4;
    // the shield-down tables have a second vector 12 bytes on.
    for (GuestAddress a : {0x69A250u, 0x69A270u, 0x69A290u, 0x69A2B0u, 0x69A2D0u, 0x69A2DCu, 0x69A2F0u, 0x69A2FCu,
                           0x69A310u, 0x69A31Cu, 0x69A330u, 0x69A33Cu}) {
      // The numbers follow from the address: 0x69A270 is 0x20 bytes in, so t = 8 and the vector is
      // (8, 8.5, -8). A camera that reads the wrong table then shows a different t.
      const float t = static_cast<float>((a - kPoses) / 4);
      const float v[3] = {t, t + 0.5f, -t};
      std::memcpy(qz_g2h(a), v, sizeof v);
    }
    const float rate = 12.5f;
    std::memcpy(qz_g2h(kRate), &rate, 4);
  }
  void TearDown() override {
    std::memset(qz_g2h(kPhases), 0, 12);
    std::memset(qz_g2h(kPoses), 0, 240);
    std::memset(qz_g2h(kRate), 0, 4);
    BossForms::TearDown();
  }
  static const BtlCameraMoveToPayload* camera_move() {
    const BtlPacket* p = find_kind(0, kBtlPacketKindCameraMoveTo);
    return p ? qz_guest_ptr<BtlCameraMoveToPayload>(p->payload) : nullptr;
  }
  // The vector planted at the guest address.
  static void expect_pose(const float* v, GuestAddress at, const char* what) {
    SCOPED_TRACE(what);
    const float t = static_cast<float>((at - kPoses) / 4);
    EXPECT_EQ(v[0], t);
    EXPECT_EQ(v[1], t + 0.5f);
    EXPECT_EQ(v[2], -t);
  }
  // The shield goes up through the AI's command and its scene; the scene's packets played.
  void shield_up(BtlAction* boss, uint32_t turns) {
    boss->turnCount = turns;
    // A scene still queued would keep the AI's request out, so the slot is emptied first. The
    // ASSERT lines leave only this helper and not the test that called it.
    clear_scene();
    func_002f2450(g(boss));
    ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f2550), "vp"));
    ASSERT_EQ(w()->sceneArg, g(boss));
    func_002f2550(boss);
    EXPECT_EQ(func_002f2840(boss), 1) << "its packets live";
    // The callback is called by hand because the packets are destroyed and never played. It runs
    // while they are still alive, as it would in a battle.
    EXPECT_EQ(func_002f23d0(unit(boss)), 1);
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f2840(boss), 0);
  }
  void shield_down(BtlAction* boss) {
    clear_scene();
    func_002f2490(g(boss));
    ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f2890), "vp"));
    func_002f2890(boss);
    EXPECT_EQ(func_002f2410(unit(boss)), 1);
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f2b40(boss), 0);
  }
};

TEST_F(Boss1AC, TheShieldUpSceneStagesItsSkillAndItsCallbackRaisesBuffElevenAndTheFlag) {
  BtlAction* boss = enemy(273);
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  // The turn count is copied to offset 56 when the shield is requested, not when it goes up. The
  // turns since then are counted from this mark.
  boss->turnCount = 5;
  func_002f2450(g(boss));
  EXPECT_EQ(get<uint32_t>(56), 5u) << "the turn mark";
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f2550), "vp"));
  EXPECT_EQ(w()->sceneUpdate, fn(reinterpret_cast<const void*>(&func_002f2840), "ip"));
  func_002f2550(boss);
  EXPECT_EQ(log[1], "copy a000 b003") << "pack member 3";
  EXPECT_EQ(log.back(), "release a000");
  const uint64_t own = boss->uid;
  // List 0: reset, effect release and the camera move, each 3 frames late.
  const auto l0 = packets(0);
  ASSERT_EQ(l0.size(), 3u);
  for (const BtlPacket* p : l0) {
    EXPECT_EQ(p->startDelay, 3);
    EXPECT_EQ(p->actionUid, own);
  }
  const BtlCameraMoveToPayload* cam = camera_move();
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->param, g(hero));
  expect_pose(cam->startEye, 0x69A250, "from");
  expect_pose(cam->startAt, 0x69A270, "from, look");
  expect_pose(cam->endEye, 0x69A290, "to");
  expect_pose(cam->endAt, 0x69A2B0, "to, look");
  EXPECT_EQ(cam->length, 6.6666665f);
  // List 2: the two formation plays wait for the skill sound.
  const BtlPacket* se = find_kind(1, kBtlPacketKindSkillSE);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->actionUid, own);
  const auto l2 = packets(2);
  ASSERT_EQ(l2.size(), 2u);
  for (const BtlPacket* p : l2) {
    EXPECT_EQ(p->startWaits[0].kind, 4);
    EXPECT_EQ(p->startWaits[0].param, se->uid);
  }
  for (int mode = 0; mode < 2; ++mode) {
    char want[96];
    std::snprintf(want, sizeof want, "formation a000 %lx %lx %d 512", (long)boss->unit, (long)boss->unit, mode);
    EXPECT_EQ(log[3 + mode], want) << "after the reset's log line";
  }
  // The cues start with their formations, nobody's.
  for (int i = 0; i < 2; ++i) {
    const BtlPacket* cue = find_kind(1, kBtlPacketKindCueQueue, i);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(*qz_guest_ptr<int16_t>(cue->payload), i);
    EXPECT_EQ(cue->startWaits[0].kind, 5);
    EXPECT_EQ(cue->startWaits[0].param, l2[i]->uid);
    EXPECT_EQ(cue->actionUid, 0u);
  }
  // List 3: the caption of skill 102 and cast message 69, which lasts until the second play starts.
  const BtlPacket* caption = find_kind(3, kBtlPacketSkillName);
  const BtlPacket* cast = find_kind(3, kBtlPacketCastMessage);
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(cast, nullptr);
  EXPECT_EQ(cast->startDelay, 155);
  EXPECT_EQ(cast->endWaits[0].kind, 5);
  EXPECT_EQ(cast->endWaits[0].param, l2[1]->uid);
  const BtlPacket* cb = find_kind(1, kBtlPacketKindCallback);
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->startWaits[0].kind, 5);
  EXPECT_EQ(cb->startWaits[0].param, cast->uid);
  // The callback: buff 11 up, the shield flag set; the AI's query sees it on the list's head.
  EXPECT_EQ(func_002f24d0(), 0);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(func_002f23d0(unit(boss)), 1);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(datCalcGetBuffLevel(dat(boss), 11), 1);
  EXPECT_EQ(func_002f24d0(), 1);
  EXPECT_EQ(func_002f2840(boss), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f2840(boss), 0);
}

TEST_F(Boss1AC, TheShieldDownCameraTakesItsPathByOneRollAndTheCallbackDropsBuffEleven) {
  BtlAction* boss = enemy(273);
  BtlAction* hero = add(kBtlSideParty, 1);
  w()->heroAction = g(hero);
  // 49 takes the second pose of each table, 50 the first.
  battle_data_test::arm_rolls({{100, 49}, {100, 50}});
  rolls_ = 2;
  struct Case {
    uint32_t second;
  };
  for (const Case c : {Case{12}, Case{0}}) {
    SCOPED_TRACE(c.second);
    log.clear();
    // The shield is put up directly through the buff call and the flag, without its scene. The
    // callback then has something to drop in both rounds.
    FUN_00302380(unit(boss)->datUnit, 0x4000000, 1);
    set<uint32_t>(60, 1);
    clear_scene();
    func_002f2490(g(boss));
    ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f2890), "vp"));
    EXPECT_EQ(w()->sceneUpdate, fn(reinterpret_cast<const void*>(&func_002f2b40), "ip"));
    func_002f2890(boss);
    EXPECT_EQ(log[1], "copy a000 b004") << "pack member 4";
    const BtlCameraMoveToPayload* cam = camera_move();
    ASSERT_NE(cam, nullptr);
    expect_pose(cam->startEye, 0x69A2D0 + c.second, "from");
    expect_pose(cam->startAt, 0x69A2F0 + c.second, "from, look");
    expect_pose(cam->endEye, 0x69A310 + c.second, "to");
    expect_pose(cam->endAt, 0x69A330 + c.second, "to, look");
    EXPECT_EQ(cam->length, 12.5f) << "the rate of the executable's data";
    const auto l2 = packets(2);
    ASSERT_EQ(l2.size(), 1u) << "one formation play";
    const BtlPacket* cast = find_kind(3, kBtlPacketCastMessage);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->startDelay, 40);
    EXPECT_EQ(cast->endWaits[0].param, l2[0]->uid);
    EXPECT_EQ(func_002f2410(unit(boss)), 1);
    EXPECT_EQ(get<uint32_t>(60), 0u);
    EXPECT_EQ(datCalcGetBuffLevel(dat(boss), 11), 0);
    EXPECT_EQ(func_002f24d0(), 0);
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f2b40(boss), 0);
  }
}

TEST_F(Boss1AC, TurnsSinceTheMarkAreNeverNegativeAndTheBuffQueryAsksTheListsHeadOnly) {
  BtlAction* boss = enemy(273);
  boss->turnCount = 6;
  func_002f2450(g(boss));
  clear_scene();
  struct Step {
    uint32_t turns;
    int32_t want;
    uint32_t mark;
  };
  // With the mark at 6, turn 9 gives 3. Turn 4 lies before the mark, so the mark is moved back to
  // 4 and the answer is 0; turn 5 then gives 1, counted from the new mark.
  for (const Step st : {Step{6, 0, 6}, Step{9, 3, 6}, Step{4, 0, 4}, Step{5, 1, 4}}) {
    boss->turnCount = st.turns;
    EXPECT_EQ(func_002f2510(g(boss)), st.want) << st.turns;
    EXPECT_EQ(get<uint32_t>(56), st.mark) << st.turns;
  }
  // A newer enemy of another id heads the list: its buff is the one asked, whatever its id.
  BtlAction* other = enemy(300);
  // The boss has the buff but is no longer the newest enemy, so the answer is 0. Only after 300
  // gets the buff does it become 1, which pins down that the head alone is asked.
  FUN_00302380(unit(boss)->datUnit, 0x4000000, 1);
  EXPECT_EQ(func_002f24d0(), 0);
  FUN_00302380(unit(other)->datUnit, 0x4000000, 1);
  EXPECT_EQ(func_002f24d0(), 1);
  // Outside a battle (a script asks with no battle work) no enemy heads a list: the answer is 0.
  qz_guest_write32(kBtlWorkPointer, 0);
  EXPECT_EQ(func_002f24d0(), 0);
  qz_guest_write32(kBtlWorkPointer, kWork);
  // A scene already queued: the killing blow queues no phase scene.
  func_002f2490(g(boss));
  const GuestAddress queued = w()->sceneInit;
  btlBossRegisterVoiceScene(g(boss), 0);
  EXPECT_EQ(w()->sceneInit, queued);
}

TEST_F(Boss1AC, AWholeBattleGoesThroughEveryFormAndEndsInVictory) {
  auto party = in_list_order(kBtlSideParty, {3, 1, 2, 4, 5});
  BtlAction* boss = enemy(273);
  w()->heroAction = g(party[1]);
  uint8_t* model = give_model(boss, 0);
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-450, 400, 0}, "member 3");
  expect_at(party[1], {150, 500, 2}, "hero");
  expect_at(party[2], {-150, 500, 1}, "member 2");
  expect_at(party[3], {450, 400, 3}, "member 4");
  expect_at(party[4], {450, 400, -1}, "member 5 keeps the position written last");
  expect_at(boss, {0, -500, -1}, "boss");

  // Left-over values are planted in the shield flag and the glow byte. The unit load must clear
  // both, or a battle would begin with a glowing boss.
  set<uint32_t>(60, 1);
  model[1053] = 99;
  btlBossOnUnitLoad();
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(model[904], 0x08);
  EXPECT_EQ(model[1053], 0);

  EXPECT_EQ(btlBossStart(), 1);
  EXPECT_EQ(log[1], "copy a000 b001") << "the mode packet of member 1";
  btlPacketDestroyAll();
  log.clear();

  // One party action and one enemy turn.
  one_round(party[1], boss);
  EXPECT_EQ(unit(party[1])->options, 0u);
  EXPECT_EQ(unit(boss)->options & 0x540u, 0x540u);
  EXPECT_EQ(dat(boss)->flags & 0x40, 0x40);
  EXPECT_EQ(order_count(boss), 1) << "the boss acts once more each round";
  EXPECT_EQ(btlCheckBattleEnd(), 0);

  // The boss raises its shield: every shown enemy model glows, up by 32 a frame.
  shield_up(boss, 2);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  BtlAction* helper = enemy(300);
  uint8_t* helperModel = give_model(helper, 1);
  for (int want : {32, 64, 96, 128, 160, 192, 224, 255, 255}) {
    FUN_002fd520(boss->unit);
    FUN_002fd520(helper->unit);
    EXPECT_EQ(model[1053], want);
    EXPECT_EQ(helperModel[1053], want);
  }
  FUN_002fd520(party[1]->unit);
  // The helper is finished off here so that the boss is the only enemy left to beat. The glow
  // falling below is then checked on the boss's model alone.
  dat(helper)->hp = 0;
  boss->turnCount = 5;
  EXPECT_EQ(func_002f2510(g(boss)), 3);
  // And drops it: the glow falls back.
  battle_data_test::arm_rolls({{100, 70}});
  rolls_ = 1;
  shield_down(boss);
  for (int want : {223, 191, 159, 127, 95, 63, 31, 0, 0}) {
    FUN_002fd520(boss->unit);
    EXPECT_EQ(model[1053], want);
  }

  // Killing blows: the first is taken, the second endured; each changes the form.
  struct Change {
    int32_t endure;
    uint16_t form;
    int32_t skill;
  };
  // The first blow leaves 0 HP and no enduring option, the second 1 HP and the option. Both queue
  // the same change scene, so the form change doesn't depend on the blow having been endured.
  for (const Change c : {Change{0, 282, 400}, Change{1, 283, 401}}) {
    SCOPED_TRACE(c.form);
    dat(boss)->hp = c.endure ? 1 : 0;
    dat(boss)->badStatus = 0x80001;
    if (c.endure) unit(boss)->options |= kBtlUnitOptEnduring;
    clear_scene();
    log.clear();
    // The hold is set beforehand and the reset bit cleared. The scene must set 0x400000 itself,
    // and its step must release the hold.
    w()->flags = (w()->flags & ~0x480000u) | 0x80000u;
    w()->pendingResets = 0;
    btlBossRegisterVoiceScene(g(boss), c.endure);
    ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f2b90), "vp"));
    ASSERT_EQ(w()->sceneArg, g(boss));
    func_002f2b90(boss);
    EXPECT_EQ(log[0], "alloc 0");
    EXPECT_EQ(log[1], "copy a000 b005") << "pack member 5";
    EXPECT_EQ(log[2], "alloc 1");
    EXPECT_EQ(w()->flags & 0x400000u, 0x400000u);
    EXPECT_EQ(w()->pendingResets & 0x07, 0x07);
    const BtlPacket* sp = find_kind(0, kBtlPacketKindActionProc);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->startDelay, 30);
    EXPECT_EQ(sp->actionUid, boss->uid);
    EXPECT_EQ(qz_guest_ptr<BtlActionProcPayload>(sp->payload)->action, g(boss));
    const BtlPacket* caption = find_kind(3, kBtlPacketSkillName);
    ASSERT_NE(caption, nullptr) << "the change skill's caption";
    const BtlPacket* se = find_kind(1, kBtlPacketKindSkillSE);
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->actionUid, 0u);
    // E1 and H wait for the effect script and its sound.
    const auto l2 = packets(2);
    ASSERT_EQ(l2.size(), 3u) << "the 0x302 play, E1, H";
    EXPECT_EQ(l2[0]->kindId, kBtlPacketFormationFollow);
    for (int i : {1, 2}) {
      EXPECT_EQ(l2[i]->startWaits[1].kind, 4);
      EXPECT_EQ(l2[i]->startWaits[1].param, se->uid);
    }
    EXPECT_EQ(func_002f3190(boss), 1) << "its packets live";
    // The new form comes only in the step that finds the packets gone. Until then the unit keeps
    // the id of the form before, which is 273 in the first round and 282 in the second.
    EXPECT_EQ(unit(boss)->charId, c.form == 282 ? 273 : 282) << "no change yet";
    btlPacketDestroyAll();
    EXPECT_EQ(func_002f3190(boss), 0);
    EXPECT_EQ(w()->flags & 0x80000u, 0u);
    EXPECT_EQ(unit(boss)->charId, c.form);
    EXPECT_EQ(dat(boss)->charId, static_cast<int16_t>(c.form));
    EXPECT_EQ(dat(boss)->secondId, static_cast<int16_t>(c.form));
    EXPECT_EQ(dat(boss)->badStatus & 0xFFFFFFu, 0u);
    // The unit is filled anew from the row of its new id, so the maximum is the new form's: 382
    // for form 282 and 383 for 283. The low 24 bits of the status go at the same time.
    EXPECT_EQ(dat(boss)->hp, datCalcGetMaxHp(dat(boss)));
    EXPECT_FALSE(datCalcIsDead(unit(boss)->datUnit, 0)) << "re-initialised, not killed";
    EXPECT_EQ(get<int16_t>(52), c.form == 282 ? 1 : 2);
    unit(boss)->options &= ~kBtlUnitOptEnduring;
    EXPECT_EQ(btlCheckBattleEnd(), 0) << "the new form fights on";
  }

  // The table names no next form: the final death.
  dat(boss)->hp = 1;
  unit(boss)->options |= kBtlUnitOptEnduring;
  clear_scene();
  log.clear();
  btlBossRegisterVoiceScene(g(boss), 1);
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f3320), "vp"));
  func_002f3320(boss);
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  EXPECT_EQ(log[1], "copy a000 b006") << "pack member 6";
  EXPECT_EQ(log[2], "reset 1 4095");
  const BtlPacket* stream = find_kind(1, kBtlPacketKindStream);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->actionUid, 0u);
  EXPECT_EQ(func_002f3520(boss), 1) << "held while another action plays and the boss endures";
  // Putting the boss's action at the front opens the first gate, as in the other death scenes. The
  // count of 0 further down shows that the step also takes this entry out again.
  w()->order[0] = g(boss);
  EXPECT_EQ(func_002f3520(boss), 1) << "its packets live";
  EXPECT_EQ(unit(boss)->options & kBtlUnitOptEnduring, 0u);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f3520(boss), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  EXPECT_EQ(dat(boss)->hp, 0) << "killed";
  EXPECT_EQ(order_count(boss), 0) << "out of the order";
  EXPECT_EQ(packets(1).size(), 3u) << "pause, fade, colour fade";
  btlPacketDestroyAll();
  EXPECT_EQ(btlBossRunEnemyDeadHook(), 0) << "0x1AC has no ENEMY DEAD staging";
  EXPECT_EQ(FUN_002fd660(), 0);
  ASSERT_EQ(btlCheckBattleEnd(), 1);
  EXPECT_EQ(w()->outcome, 1) << "victory";
}

// ---- 0x1A4: the boss that splits in two ----

class Boss1A4 : public BossForms {
 protected:
  void SetUp() override {
    BossForms::SetUp();
    encounter(0x1A4);
    // The flag for the split's caption is part of the saved event flags. It is cleared before and
    // after, so neither an earlier test nor this one decides whether a later split shows the
    // caption.
    datClearFlag(5616);
  }
  void TearDown() override {
    datClearFlag(5616);
    BossForms::TearDown();
  }
  // A half is fighting only if three things agree: the in-battle flag, the on-field option and
  // exactly one entry in the order. out asks for the opposite of all three, so a unit left in
  // between fails both checks.
  static bool fighting(BtlAction* a) {
    return (a->flagsB & kBtlActBInBattle) && (unit(a)->options & kBtlUnitOptOnField) && order_count(a) == 1;
  }
  static bool out(BtlAction* a) {
    return !(a->flagsB & kBtlActBInBattle) && !(unit(a)->options & kBtlUnitOptOnField) && order_count(a) == 0;
  }
};

TEST_F(Boss1A4, TheBossSplitsOnALethalBlowJoinsAndSplitsByItsAIAndIsWonWhenBothHalvesFall) {
  auto party = in_list_order(kBtlSideParty, {1, 2, 3, 4});
  // The enemy list runs 261, 277, 262.
  BtlAction* b = enemy(262);
  BtlAction* j = enemy(277);
  BtlAction* a = enemy(261);
  give_model(a, 0);
  give_model(b, 1);
  give_model(j, 2);
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {-150, 450, 1}, "hero");
  expect_at(party[1], {-350, 250, 0}, "member 2");
  expect_at(party[2], {150, 450, 2}, "member 3");
  expect_at(party[3], {350, 250, 3}, "member 4");
  expect_at(a, {-300, -400, -1}, "261");
  expect_at(j, {0, -400, -1}, "277");
  expect_at(b, {300, -500, -1}, "262");

  // Action creation: the halves leave the fight, the joined form is the boss.
  for (BtlAction* e : {a, b, j}) {
    btlOrderAddAction(g(e));
    // 0x208 is given to all three units before the rule runs. The joined form ends with 0x608 and
    // has kept it, while the halves end with 0x740 and 0x340 and have lost the 0x8.
    unit(e)->options = 0x208;
    e->flagsB |= kBtlActBInBattle;
  }
  for (BtlAction* e : {party[0], a, b, j}) EXPECT_EQ(btlBossOnActionCreate(g(e)), 1);
  EXPECT_EQ(unit(party[0])->options, 0u);
  EXPECT_EQ(unit(a)->options, 0x740u);
  EXPECT_EQ(unit(b)->options, 0x340u);
  EXPECT_EQ(unit(j)->options, 0x608u);
  EXPECT_EQ(dat(j)->flags & 0x40, 0x40);
  EXPECT_TRUE(out(a) && out(b));
  EXPECT_EQ(order_count(j), 1);

  // Unit load: the halves' models ride on the joined form's; its idle starts at a random frame,
  // the one draw of this battle (its animation has no frames here: a range of 0).
  battle_data_test::arm_rolls({{0, 0}});
  rolls_ = 1;
  log.clear();
  btlBossOnUnitLoad();
  char want[96];
  std::snprintf(want, sizeof want, "attach %lx 0 %lx", (long)unit(j)->model, (long)unit(a)->model);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], want);
  std::snprintf(want, sizeof want, "attach %lx 1 %lx", (long)unit(j)->model, (long)unit(b)->model);
  EXPECT_EQ(log[1], want);
  EXPECT_EQ(btlBossStart(), 1);
  EXPECT_EQ(log[3], "copy a000 b001") << "the mode packet of member 1";
  btlPacketDestroyAll();
  one_round(party[0], j);

  // A lethal blow on 277: it endures at 1 HP and splits; a dead half comes back with h = 1.
  dat(j)->hp = 1;
  unit(j)->options |= kBtlUnitOptEnduring;
  // One half is made dead and given ailments before the split. It must come back with its status
  // cleared and the HP of the joined form, because a dead half could not fight.
  dat(a)->hp = 0;
  dat(a)->badStatus = 0x80001;
  btlBossRegisterVoiceScene(g(j), 1);
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002eabf0), "vp"));
  ASSERT_EQ(w()->sceneArg, g(j));
  log.clear();
  func_002eabf0(j);
  EXPECT_TRUE(datIsFlagSet(5616));
  EXPECT_EQ(w()->flags & 0x480000u, 0x480000u);
  EXPECT_EQ(w()->pendingResets & 0x07, 0x07);
  EXPECT_TRUE(fighting(a) && fighting(b));
  EXPECT_TRUE(out(j));
  EXPECT_EQ(dat(a)->badStatus, 0u) << "revived";
  // The joined form's HP is copied to each half and not shared out between them: 1 HP gives 1 and
  // 1.
  EXPECT_EQ(dat(a)->hp, 1);
  EXPECT_EQ(dat(b)->hp, 1);
  EXPECT_EQ(w()->sceneArg, g(j));
  EXPECT_EQ(get<uint32_t>(48), 1u);
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 0", (long)a->unit, (long)b->unit);
  EXPECT_EQ(log[0], "alloc 1");
  EXPECT_EQ(log[1], want) << "from 261 toward 262";
  EXPECT_EQ(count_kind(1, kBtlPacketKindStopComment), 1) << "caption 31 the first time: the caption close";
  const BtlPacket* hide = find_kind(0, kBtlPacketUnitHide);
  ASSERT_NE(hide, nullptr);
  EXPECT_EQ(hide->startDelay, 3);
  EXPECT_EQ(hide->startWaits[0].kind, 5);
  EXPECT_EQ(count_kind(0, kBtlPacketUnitShow), 2);
  for (BtlPacket* p : packets(0)) EXPECT_EQ(p->actionUid, j->uid);
  EXPECT_EQ(func_002eb250(j), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002eb250(j), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  unit(j)->options &= ~kBtlUnitOptEnduring;

  // The AI joins: 261 at 0 HP and 262 at 41 give the joined form 20.
  dat(a)->hp = 0;
  dat(b)->hp = 41;
  clear_scene();
  func_002eabb0();
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002eb2c0), "vp"));
  EXPECT_EQ(w()->sceneArg, 0u) << "the AI's scene finds its action itself";
  log.clear();
  // The AI's request stores no action for the scene, so it starts with null and has to find 277's
  // action by itself. It then writes that action into the slot, where later code expects the
  // owner.
  func_002eb2c0(nullptr);
  EXPECT_EQ(w()->sceneArg, g(j));
  EXPECT_EQ(dat(j)->hp, 20);
  EXPECT_TRUE(fighting(j));
  EXPECT_TRUE(out(a) && out(b));
  EXPECT_EQ(log[1], want) << "the formation on the halves";
  const BtlPacket* reset = nullptr;
  for (BtlPacket* p : packets(0))
    if (p->kindId == kBtlPacketKindCameraSetState && p->linger == 30) reset = p;
  ASSERT_NE(reset, nullptr) << "camera RESET lingering 30 frames";
  EXPECT_EQ(count_kind(0, kBtlPacketUnitHide), 2);
  EXPECT_EQ(func_002eb9e0(nullptr), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002eb9e0(nullptr), 0);

  // The AI splits again: HP from 277 up to each half's maximum, no caption this time.
  dat(j)->hp = 600;
  clear_scene();
  func_002eab70();
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002eabf0), "vp"));
  func_002eabf0(nullptr);
  EXPECT_EQ(dat(a)->hp, 361);
  EXPECT_EQ(dat(b)->hp, 362);
  EXPECT_EQ(count_kind(1, kBtlPacketKindStopComment), 0);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002eb250(nullptr), 0);

  // 262 falls while 261 lives: member 4 and E1A4_99; the battle goes on.
  struct Death {
    BtlAction* killed;
    const char* member;
    int falls;
    int32_t won;
  };
  // 262 falls first, while 261 still lives: one fall, and the battle isn't won. When 261 follows,
  // both halves play their fall, the formation runs from 261 toward 262, and the end rule answers
  // 1.
  for (const Death d : {Death{b, "copy a000 b004", 1, 0}, Death{a, "copy a000 b002", 2, 1}}) {
    SCOPED_TRACE(d.member);
    dat(d.killed)->hp = 0;
    clear_scene();
    log.clear();
    btlBossRegisterVoiceScene(g(d.killed), 0);
    ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002eba50), "vp"));
    ASSERT_EQ(w()->sceneArg, g(d.killed));
    func_002eba50(d.killed);
    EXPECT_EQ(log[1], d.member);
    const GuestAddress other = d.falls == 2 ? b->unit : d.killed->unit;
    std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)d.killed->unit, (long)other);
    if (d.falls == 2) std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)a->unit, (long)b->unit);
    EXPECT_EQ(log[3], want);
    EXPECT_EQ(count_kind(1, kBtlPacketUnitAnim), d.falls);
    EXPECT_EQ(count_kind(1, kBtlPacketKindStream), 1);
    EXPECT_EQ(func_002ebec0(d.killed), 1) << "the formation is the scene's";
    btlPacketDestroyAll();
    EXPECT_EQ(func_002ebec0(d.killed), 0);
    EXPECT_EQ(w()->flags & 0x80000u, 0u);
    EXPECT_EQ(packets(1).size(), 3u) << "pause, fade, colour fade";
    btlPacketDestroyAll();
    EXPECT_EQ(FUN_002fd660(), d.won);
  }
  ASSERT_EQ(btlCheckBattleEnd(), 1);
  EXPECT_EQ(w()->outcome, 1) << "won with 277 alive";
}

// ---- 0x1A8: the guarded summoner ----

class Boss1A8 : public BossForms {
 protected:
  void SetUp() override {
    BossForms::SetUp();
    encounter(0x1A8);
  }
  static BtlAction* newest_enemy(uint16_t id) {
    // Walks the actions from the list's head and returns the first enemy with the id, or null.
    // Actions without a unit are passed over, since a battle may hold some.
    for (GuestAddress a = w()->actionList; a; a = btl_action_at(a)->next) {
      BtlAction* act = btl_action_at(a);
      const BtlUnit* u = btl_unit_at(act->unit);
      if (u && u->side == kBtlSideEnemy && u->charId == id) return act;
    }
    return nullptr;
  }
  static int count_enemies(uint16_t id) {
    int n = 0;
    for (BtlUnit* u = btl_unit_at(w()->unitLists[kBtlSideEnemy].newest); u; u = btl_unit_at(u->prev))
      n += u->charId == id;
    return n;
  }
};

TEST_F(Boss1A8, TheRetainersFallInSharedScenesTheBossIsExposedSummonsHidesAgainAndItsDeathWins) {
  auto party = in_list_order(kBtlSideParty, {1, 2, 3, 4});
  // The enemy list runs 269, 278, 279, 280.
  BtlAction* r3 = enemy(280);
  BtlAction* r2 = enemy(279);
  BtlAction* r1 = enemy(278);
  BtlAction* boss = enemy(269);
  uint8_t* model = give_model(boss, 0);
  ASSERT_EQ(btlBossPlaceUnits(), 1);
  expect_at(party[0], {150, 500, 2}, "hero");
  expect_at(party[1], {-450, 400, 0}, "member 2");
  expect_at(party[2], {-150, 500, 1}, "member 3");
  expect_at(party[3], {450, 400, 3}, "member 4");
  expect_at(boss, {0, -500, -1}, "269");
  expect_at(r1, {-250, -450, -1}, "278");
  expect_at(r2, {0, -200, -1}, "279");
  expect_at(r3, {250, -450, -1}, "280");

  btlBossOnUnitLoad();
  // 0xA0 is made of 0x80 and 0x20. Exposure later leaves 0x80 and hiding brings back 0xA0, so 0x20
  // is the bit that goes with the guard.
  EXPECT_EQ(model[904], 0xA0) << "guarded and marked";

  EXPECT_EQ(btlBossStart(), 1);
  char want[96];
  std::snprintf(want, sizeof want, "formation a000 %lx %lx 0 512", (long)party[0]->unit, (long)party[0]->unit);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "copy a000 b001");
  EXPECT_EQ(log[2], want);
  const auto l1 = packets(1);
  ASSERT_EQ(l1.size(), 2u);
  // The dispatch takes the other members from last to first: members 4, 3 and 2 in its three
  // places, the reverse of the list.
  EXPECT_EQ(dispatched(l1[0], 0), party[3]->unit) << "slot 1: the third other member";
  EXPECT_EQ(dispatched(l1[0], 1), party[2]->unit);
  EXPECT_EQ(dispatched(l1[0], 2), party[1]->unit) << "slot 3: the first";
  EXPECT_EQ(l1[1]->startWaits[0].param, packets(2)[0]->uid);
  btlPacketDestroyAll();

  // One party action and one enemy turn: the boss is off the field, the retainers guard it.
  for (BtlAction* a : {boss, r1, r2, r3}) btlOrderAddAction(g(a));
  one_round(party[0], boss);
  for (BtlAction* r : {r1, r2, r3}) btlBossOnActionCreate(g(r));
  EXPECT_EQ(boss->flagsB & kBtlActBInBattle, 0);
  EXPECT_EQ(unit(boss)->options & 0x540u, 0x540u);
  EXPECT_EQ(unit(r1)->options & 0x100u, 0x100u);
  EXPECT_EQ(dat(r1)->flags & 0x40, 0x40);
  EXPECT_EQ(btlGetBossFlag(), 0u);
  EXPECT_EQ(FUN_002fd660(), 0);

  // Two retainers fall in one action: one scene (member 3), the boss stays guarded.
  for (BtlAction* r : {r1, r2}) {
    dat(r)->hp = 1;
    unit(r)->options |= kBtlUnitOptEnduring;
    btlBossRegisterVoiceScene(g(r), 1);
  }
  EXPECT_EQ(get<int16_t>(60), 2);
  EXPECT_EQ(get<uint32_t>(48), g(r1));
  EXPECT_EQ(get<uint32_t>(52), g(r2));
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f0ea0), "vp"));
  log.clear();
  w()->flags = 0;
  // The scene is started with the second retainer's action but stages the recorded list. The step
  // is called with the same action below.
  func_002f0ea0(r2);
  EXPECT_EQ(log[1], "copy a000 b003") << "several retainers";
  EXPECT_EQ(log[3], "copy a000 b004") << "the boss stays guarded";
  EXPECT_EQ(w()->flags & 0x480000u, 0x480000u);
  EXPECT_EQ(count_kind(1, kBtlPacketKindCallback), 0) << "no exposure";
  EXPECT_EQ(count_kind(1, kBtlPacketUnitAnim), 2) << "two falls";
  EXPECT_EQ(func_002f14a0(r2), 1) << "the retainers still endure";
  // Each retainer is let go only while its own action is at the front of the order. With 278
  // there, 279 still endures and holds the scene; with 279 there, only the packets are left to
  // wait for.
  w()->order[0] = g(r1);
  EXPECT_EQ(func_002f14a0(r2), 1) << "278 plays, 279 endures";
  w()->order[0] = g(r2);
  EXPECT_EQ(func_002f14a0(r2), 1) << "the scene's packets live";
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f14a0(r2), 0);
  EXPECT_EQ(dat(r1)->hp, 0);
  EXPECT_EQ(dat(r2)->hp, 0);
  EXPECT_EQ(order_count(r1) + order_count(r2), 0);
  EXPECT_EQ(get<int16_t>(60), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  btlPacketDestroyAll();

  // The last retainer: the boss is exposed, caption 49 the first time.
  dat(r3)->hp = 1;
  unit(r3)->options |= kBtlUnitOptEnduring;
  clear_scene();
  btlBossRegisterVoiceScene(g(r3), 1);
  log.clear();
  func_002f0ea0(r3);
  EXPECT_EQ(log[1], "copy a000 b002") << "one retainer";
  EXPECT_EQ(log[3], "copy a000 b005") << "the boss exposed";
  const BtlPacket* expose = find_kind(1, kBtlPacketKindCallback);
  ASSERT_NE(expose, nullptr);
  EXPECT_EQ(expose->startWaits[0].kind, 4);
  EXPECT_EQ(count_kind(1, kBtlPacketKindStopComment), 1);
  EXPECT_EQ(get<uint32_t>(76), 1u);
  // The callback is called by hand while its packet waits in the list. It brings the boss onto the
  // field, sets the status bit 0x100000 and takes 0x20 off the model's byte.
  EXPECT_EQ(func_002efdb0(unit(boss)), 1);
  EXPECT_EQ(btlGetBossFlag(), 1u);
  EXPECT_NE(boss->flagsB & kBtlActBInBattle, 0);
  EXPECT_EQ(dat(boss)->badStatus & 0x100000u, 0x100000u);
  EXPECT_EQ(model[904], 0x80);
  w()->order[0] = g(r3);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f14a0(r3), 0);
  EXPECT_EQ(dat(r3)->hp, 0);
  btlPacketDestroyAll();
  w()->order[0] = 0;

  // Scene A: one summon of 281, placed away until its model appears; its glow follows 0x400.
  // Each new action draws its idle countdown: one draw here, three in scene B, nothing else.
  battle_data_test::arm_rolls({{60, 1}, {60, 2}, {60, 3}, {60, 4}});
  rolls_ = 4;
  boss->command.skillId = 104;
  boss->command.summonIds[0] = 281;
  clear_scene();
  func_002efc90(g(boss));
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002efe50), "vp"));
  log.clear();
  func_002efe50(boss);
  EXPECT_EQ(log[1], "copy a000 b007") << "the summon of 281";
  BtlAction* s281 = newest_enemy(281);
  ASSERT_NE(s281, nullptr);
  EXPECT_EQ(unit(s281)->pos[1], -1000.0f);
  EXPECT_EQ(func_002f0580(boss), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f0580(boss), 0);
  // The summon has no model yet and is kept far below the field at y -1000. Once the test gives it
  // one, the glow step has a byte to work on.
  uint8_t* glow = give_model(s281, 1);
  dat(s281)->badStatus |= 0x400;
  // With status bit 0x400 set the glow rises by 32 a frame. When the bit goes it falls again, from
  // 64 to 32 in one step, and the mark at offset 68 follows the bit at once and not the glow.
  for (int want : {32, 64}) {
    FUN_002fd520(s281->unit);
    EXPECT_EQ(glow[1053], want);
  }
  EXPECT_EQ(get<uint32_t>(68), 1u);
  dat(s281)->badStatus &= ~0x400u;
  FUN_002fd520(s281->unit);
  EXPECT_EQ(glow[1053], 32);
  EXPECT_EQ(get<uint32_t>(68), 0u);

  // Scene B: three summons; 120 frames in the boss hides again.
  boss->command.skillId = 307;
  // The same id appears twice among the three summons, and 281 is already on the field from the
  // first scene. Each entry must make a unit of its own, so the counts are 2 and 2.
  boss->command.summonIds[0] = 295;
  boss->command.summonIds[1] = 281;
  boss->command.summonIds[2] = 295;
  clear_scene();
  func_002efcd0(g(boss));
  ASSERT_EQ(w()->sceneInit, fn(reinterpret_cast<const void*>(&func_002f05f0), "vp"));
  log.clear();
  func_002f05f0(boss);
  EXPECT_EQ(log[1], "copy a000 b006");
  EXPECT_EQ(count_enemies(295), 2);
  EXPECT_EQ(count_enemies(281), 2);
  const BtlPacket* hideAgain = find_kind(1, kBtlPacketKindCallback);
  ASSERT_NE(hideAgain, nullptr);
  EXPECT_EQ(hideAgain->startDelay, 120);
  EXPECT_EQ(hideAgain->startWaits[0].kind, 5);
  // The hiding callback is the reverse of the exposure: the flag and the status bit go, the boss
  // is no combatant again, and the model's byte is back at 0xA0.
  EXPECT_EQ(func_002efd20(unit(boss)), 1);
  EXPECT_EQ(btlGetBossFlag(), 0u);
  EXPECT_EQ(boss->flagsB & kBtlActBInBattle, 0);
  EXPECT_EQ(dat(boss)->badStatus & 0x100000u, 0u);
  EXPECT_EQ(model[904], 0xA0);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002f0e30(boss), 0);

  // The boss dies: its fall and stream, and the end check finishes the four summons.
  dat(boss)->hp = 0;
  log.clear();
  ASSERT_EQ(btlBossRunEnemyDeadHook(), 1);
  EXPECT_EQ(log[1], "copy a000 b009");
  const BtlPacket* fall = find_kind(1, kBtlPacketUnitAnim);
  ASSERT_NE(fall, nullptr);
  EXPECT_EQ(fall->startDelay, 2);
  btlPacketDestroyAll();
  // The end rule fires on the boss's death although four summons still live. It gives each of them
  // a killing result, while the three retainers, already dead, get none.
  EXPECT_EQ(FUN_002fd660(), 1);
  EXPECT_EQ(count_kind(1, kBtlPacketKindResult), 4) << "one killing result per living summon";
  btlPacketDestroyAll();
  ASSERT_EQ(btlCheckBattleEnd(), 1);
  EXPECT_EQ(w()->outcome, 1);
}

TEST_F(Boss1A8, ALaterExposureShowsNoCaptionAndABossAlreadyDeadIsNotStaged) {
  BtlAction* r = enemy(279);
  BtlAction* boss = enemy(269);
  // Offset 76 says that the caption was shown. Setting it before the first exposure separates the
  // two effects: the exposing callback is still there, the caption is not.
  set<uint32_t>(76, 1);
  dat(r)->hp = 1;
  unit(r)->options |= kBtlUnitOptEnduring;
  btlBossRegisterVoiceScene(g(r), 1);
  log.clear();
  func_002f0ea0(r);
  EXPECT_EQ(log[3], "copy a000 b005") << "the last living retainer exposes the boss";
  EXPECT_EQ(count_kind(1, kBtlPacketKindCallback), 1);
  EXPECT_EQ(count_kind(1, kBtlPacketKindStopComment), 0) << "caption 49 was shown before";
  btlPacketDestroyAll();
  // With the boss dead the scene stages only the retainer's fall.
  clear_scene();
  // The scene's step was not run, so the count of fallen retainers has to be emptied by hand.
  // Otherwise the same retainer would be recorded a second time.
  set<int16_t>(60, 0);
  dat(boss)->hp = 0;
  btlBossRegisterVoiceScene(g(r), 1);
  log.clear();
  func_002f0ea0(r);
  EXPECT_EQ(count_kind(1, kBtlPacketKindCallback), 0);
  EXPECT_EQ(packets(2).size(), 2u) << "the retainer's two plays, nothing on the boss";
}

}  // namespace btl_boss_enc_test
