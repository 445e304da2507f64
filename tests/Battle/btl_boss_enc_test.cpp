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

#include "btl_work_fixture.h"
#include "../Kernel/engine_standin.h"
#include "Battle/btl_action.h"
#include "Battle/btl_boss.h"
#include "Battle/btl_boss_enc.h"
#include "Battle/btl_boss_rules.h"
#include "Battle/btl_camera.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_unit_anim.h"
#include "Battle/btl_unit_geom.h"
#include "Battle/btl_voice.h"
#include "Battle/btl_work.h"
#include "Event/evt_flags.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Graphics/Model/mdl_model.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/trap.h"

namespace btl_boss_enc_test {

constexpr GuestAddress kWork = 0x1D00000, kGenus = 0x1D01000, kActions = 0x1D10000, kUnits = 0x1D20000,
                       kDats = 0x1D40000, kResult = 0x1D50000, kState = 0xA000;

std::vector<std::string> log;
void say(const char* f, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
  char line[128];
  std::snprintf(line, sizeof line, f, a, b, c, d, e);
  log.push_back(line);
}

BtlBossEncCalls recording() {
  BtlBossEncCalls c{};
  c.alloc_state = [](uint16_t kind) {
    say("alloc %ld", kind);
    return kState;
  };
  c.copy_record = [](GuestAddress s, GuestAddress r) { say("copy %lx %lx", s, r); };
  c.pak_file = [](uint16_t m) { return GuestAddress{0xB000u + m}; };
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
  return c;
}

class Boss1B4 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(btl_fresh_battle_work(kWork));
    std::memset(qz_g2h(kGenus), 0, sizeof(DatUnitGenus));
    qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1B4;
    w()->request.enemies = kGenus;
    static BtlBossEncCalls c;
    c = recording();
    btlBossEncUseCalls(&c);
    log.clear();
    count_ = 0;
  }
  void TearDown() override {
    btlPacketDestroyAll();
    btlBossEncUseCalls(nullptr);
    qz_guest_write32(kBtlWorkPointer, 0);
    unsetenv("QZPC_TRAP_CONTINUE");
    qzpc_trap_configure();
  }
  static BtlWork* w() { return btlWork(); }
  static uint8_t* rec(uint32_t pos) { return reinterpret_cast<uint8_t*>(btlBossRecord()) + pos; }
  template <class T>
  static T get(uint32_t pos) {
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
    const int i = count_++;
    const GuestAddress ga = kActions + 0x800 * i, gu = kUnits + 0x1000 * i, gd = kDats + 0x100 * i;
    auto* a = qz_guest_ptr<BtlAction>(ga);
    std::memset(a, 0, sizeof *a);
    std::memset(qz_g2h(gu), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(gd), 0, sizeof(DatUnit));
    BtlUnit* u = btl_unit_at(gu);
    u->side = side;
    u->charId = id;
    u->datUnit = gd;
    u->drawColor[3] = 0xFF;
    qz_guest_ptr<DatUnit>(gd)->hp = 100;
    u->prev = w()->unitLists[side].newest;
    if (BtlUnit* older = btl_unit_at(u->prev)) older->next = gu;
    else w()->unitLists[side].oldest = gu;
    w()->unitLists[side].newest = gu;
    a->uid = 0x900 + static_cast<uint64_t>(i);
    a->unit = gu;
    a->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    GuestAddress* link = &w()->actionList;
    while (*link) link = &btl_action_at(*link)->next;
    *link = ga;
    return a;
  }
  static BtlUnit* unit(BtlAction* a) { return btl_unit_at(a->unit); }
  static DatUnit* dat(BtlAction* a) { return qz_guest_ptr<DatUnit>(unit(a)->datUnit); }
  static GuestAddress g(const void* p) { return qz_h2g(p); }
  static GuestAddress hit(int32_t hp, uint16_t flags) {
    std::memset(qz_g2h(kResult), 0, 28);
    std::memcpy(qz_g2h(kResult), &hp, 4);
    std::memcpy(qz_g2h(kResult + 26), &flags, 2);
    return kResult;
  }
  static GuestAddress scene_start() { return qz_fn_h2g_sig(reinterpret_cast<const void*>(&func_002f6840), "vp"); }
  static void clear_scene() { w()->sceneInit = w()->sceneUpdate = w()->sceneArg = 0; }
  static std::vector<BtlPacket*> packets(int list) {
    std::vector<BtlPacket*> out;
    for (GuestAddress p = w()->packetLists[list].head; p; p = qz_guest_ptr<BtlPacket>(p)->next)
      out.push_back(qz_guest_ptr<BtlPacket>(p));
    return out;
  }
  static inline int count_ = 0;
};

TEST(BossIndex, EveryEnemyIdMapsToItsBossRowOrNone) {
  struct Case {
    int32_t id, want;
  };
  const Case cases[] = {{232, -1}, {233, 22}, {237, 26}, {241, 30}, {242, -1}, {255, -1}, {256, 0}, {262, 6},
                        {263, 8},  {264, 14}, {265, 9},  {269, 13}, {270, -1}, {271, 15}, {274, 18}, {275, -1},
                        {276, -1}, {277, 7},  {278, 20}, {280, 20}, {281, 21}, {282, 17}, {293, 17}, {294, 19},
                        {295, 21}, {296, 17}, {297, -1}, {-1, -1}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(func_002f6c50(c.id), c.want) << c.id;
}

TEST_F(Boss1B4, ABossHitWithFlag200ArmsTheBudgetAndFlag100QueuesTheScene) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* member = add(kBtlSideParty, 2);
  func_002f5bf0(g(boss), g(member), hit(-30, 0x200));
  EXPECT_EQ(get<uint32_t>(52), 1u);
  EXPECT_EQ(get<uint32_t>(60), 0u) << "no second form: no fade";
  EXPECT_EQ(dat(boss)->flags & 0x40, 0x40);
  EXPECT_FALSE(btlVoiceHasQueuedScene()) << "without flag 0x100 no scene";

  BtlAction* second = add(kBtlSideEnemy, 242);
  set<uint32_t>(64, 0xFFFFFFFFu);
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
  set<int32_t>(56, 10);
  func_002f5bf0(g(member), g(boss), hit(-10, 0));
  EXPECT_EQ(get<int32_t>(56), 0);
  EXPECT_EQ(w()->sceneInit, 0x1234u);
  clear_scene();
  func_002f5bf0(g(member), g(boss), hit(-1, 0));
  EXPECT_EQ(w()->sceneInit, scene_start());
  // Other encounters: no rule.
  clear_scene();
  qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = 0x1B3;
  set<int32_t>(56, 0);
  func_002f5bf0(g(member), g(boss), hit(-1, 0));
  EXPECT_FALSE(btlVoiceHasQueuedScene());
  EXPECT_EQ(func_002f6c20(), 0);
  func_002f6bf0(77);
  EXPECT_EQ(get<int32_t>(56), 0);
}

TEST_F(Boss1B4, TheSecondFormFadesInAndOutInStepWithTheBoss) {
  BtlAction* boss = add(kBtlSideEnemy, 241);
  BtlAction* second = add(kBtlSideEnemy, 242);
  const GuestAddress su = second->unit;
  const auto colour = [&] {
    uint32_t c;
    std::memcpy(&c, unit(second)->baseColor, 4);
    return c;
  };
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
  const uint32_t fadeIn[] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255};
  for (uint32_t a : fadeIn) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine});
    EXPECT_EQ(colour(), a << 24 | 0xFFFFFF) << a;
  }
  // Hidden whenever the boss is hidden or its draw alpha is 0.
  unit(boss)->drawColor[3] = 0;
  EXPECT_EQ(frame(), std::vector<std::string>{hideLine});
  unit(boss)->drawColor[3] = 1;
  unit(boss)->options |= kBtlUnitOptModelHidden;
  EXPECT_TRUE(frame().empty()) << "a hidden boss drives nothing";
  unit(boss)->options &= ~kBtlUnitOptModelHidden;

  // Fade out after 30 frames over 4: opaque while waiting, then 255 - frame x 255 / 4, then hidden.
  set<uint32_t>(60, 0), set<int16_t>(64, 30), set<uint16_t>(66, 4), set<uint16_t>(68, 0);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine}) << i;
    EXPECT_EQ(colour(), 0xFFFFFFFFu) << i;
  }
  for (uint32_t a : {255u, 192u, 128u, 64u}) {
    EXPECT_EQ(frame(), std::vector<std::string>{showLine});
    EXPECT_EQ(colour(), a << 24 | 0xFFFFFF) << a;
  }
  EXPECT_EQ(frame(), std::vector<std::string>{hideLine});
  // A show with frames still to wait keeps the form hidden (the skill callback's 40 frames hide).
  EXPECT_EQ(func_002f6bc0(nullptr), 1);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(get<int16_t>(64), 40);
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
  EXPECT_EQ(log, (std::vector<std::string>{"alloc 0", "copy a000 b002", "reset 1 4095", f0, f1, "release a000"}));
  EXPECT_EQ(w()->flags & 0x80000u, 0x80000u);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(packets(1).size(), 1u);
  ASSERT_EQ(packets(0).size(), 1u);
  EXPECT_EQ(packets(0)[0]->kindId, kBtlPacketKindCameraSetState);
  for (int l = 0; l < 3; ++l)
    for (BtlPacket* p : packets(l)) EXPECT_EQ(p->actionUid, boss->uid) << l;
  EXPECT_EQ(func_002f6ab0(boss), 1) << "its packets still live";
  btlPacketDestroyAll();
  set<uint32_t>(52, 1);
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
  set<int32_t>(56, 0);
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
  unit(second)->options = kBtlUnitOptOnField | 0x1;
  set<uint32_t>(60, 1);
  EXPECT_EQ(btlBossOnActionCreate1B4(g(second)), 0);
  EXPECT_EQ(unit(second)->options, 0x1u | 0x140u | 0x400u | 0x2000u);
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
  BtlAction* boss = btl_action_at(kActions);  // the only 241
  btlBossEnemyDead1B4();
  const std::vector<BtlPacket*> l1 = packets(1);
  ASSERT_EQ(l1.size(), 5u) << "stream, animation, reset, rotation, effect fade";
  EXPECT_EQ(l1[1]->startDelay, 3);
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
  const auto hit2 = [](int32_t hp, uint32_t word, uint16_t flags) {
    const GuestAddress r = hit(hp, flags);
    std::memcpy(qz_g2h(r + 8), &word, 4);
    return r;
  };
  EXPECT_EQ(func_002ec590(), 0);
  func_002ec560(100);
  EXPECT_EQ(func_002ec590(), 1);
  struct Step {
    int32_t hp;
    uint32_t word;
    int32_t guard;
    uint32_t charging;
  };
  const Step steps[] = {{-60, 0, 40, 1}, {30, 0, 40, 1}, {-50, 0, 0, 1}, {-5, 0, 0, 1}, {-10, 0x100000, 0, 0}};
  for (const Step& st : steps) {
    func_002ec190(g(member), g(boss), hit2(st.hp, st.word, 0));
    EXPECT_EQ(get<int32_t>(52), st.guard) << st.hp;
    EXPECT_EQ(get<uint32_t>(48), st.charging) << st.hp;
  }
  func_002ec560(10);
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
  uint8_t& fade = *qz_guest_ptr<uint8_t>(kModel + 1053);
  func_002ec4b0(boss->unit);
  EXPECT_EQ(fade, 0) << "no model shown: nothing moves";
  unit(boss)->flags |= kBtlUnitHasModel;
  set<uint32_t>(56, 1);
  for (int want : {32, 64, 96, 128, 160, 192, 224, 255, 255}) {
    func_002ec4b0(boss->unit);
    EXPECT_EQ(fade, want);
  }
  set<uint32_t>(56, 0);
  for (int want : {223, 191, 159, 127, 95, 63, 31, 0, 0}) {
    func_002ec4b0(boss->unit);
    EXPECT_EQ(fade, want);
  }
}

TEST_F(Boss1A5, ThePlacementNamesTheBossAndTheDeathScenePlaysItsStream) {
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
  EXPECT_EQ(log[1], "copy a000 b002");
}

// ---- The bosses with a Semblan of their own ----

class BossSemblan : public Boss1B4 {
 protected:
  void encounter(uint16_t id) { qz_guest_ptr<DatUnitGenus>(kGenus)->encounter = id; }
};

TEST_F(BossSemblan, ActionRulesMarkTheBossesAndSilenceThePartyIn1AF) {
  encounter(0x1AE);
  BtlAction* boss = add(kBtlSideEnemy, 294);
  BtlAction* loose = add(kBtlSideEnemy, 294);
  loose->flagsB = 0;  // no unit flag: left alone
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
  std::memset(qz_g2h(kSkills), 0, 464 * 44);
  qz_guest_write32(kDatSkillRowsWord, kSkills);
  *qz_guest_ptr<uint8_t>(kSkills + 44 * 300) = 0x02;
  BtlAction* boss = add(kBtlSideEnemy, 268);
  BtlAction* target = add(kBtlSideParty, 2);
  unit(boss)->scale = unit(target)->scale = 1.0f;
  unit(boss)->cellX = 70, unit(boss)->cellZ = 40;
  unit(target)->cellX = 70, unit(target)->cellZ = 90;
  unit(target)->pos[2] = 500.0f;
  unit(target)->radius = 20.0f;
  constexpr GuestAddress kAnims = 0x1D80000;
  const int16_t reach = 30;  // every row: whichever the boss's animation map picks
  for (int k = 0; k < 256; ++k) {
    std::memset(qz_g2h(kAnims + 10 * k), 0, 10);
    std::memcpy(qz_g2h(kAnims + 10 * k + 6), &reach, 2);
  }
  unit(boss)->animTable = kAnims, unit(boss)->animCount = 256;
  boss->command.kind = 2, boss->command.skillId = 300, boss->command.targetCount = 1;
  boss->command.targets[0] = g(target);
  float p[3] = {-1, -1, -1};
  EXPECT_EQ(func_002eee20(g(boss), p), 0) << "not a boss battle";
  w()->flags |= kBtlOptionBossBattle;
  struct Gate {
    const char* what;
    int16_t kind;
    uint16_t skill, count;
  };
  for (const Gate& c : {Gate{"plain attack", 1, 300, 1}, Gate{"two targets", 2, 300, 2},
                        Gate{"no melee bit", 2, 301, 1}, Gate{"past the table", 2, 464, 1}}) {
    boss->command.kind = c.kind, boss->command.skillId = c.skill, boss->command.targetCount = c.count;
    EXPECT_EQ(func_002eee20(g(boss), p), 0) << c.what;
  }
  boss->command.kind = 2, boss->command.skillId = 300, boss->command.targetCount = 1;
  EXPECT_EQ(func_002f1b60(g(boss), p), 0) << "0x1AA's point is 271's";
  ASSERT_EQ(func_002eee20(g(boss), p), 1);
  float t[3], gpos[3];
  btlUnitGetGridSphereCenterTowardTarget(target->unit, boss->unit, t);
  btlUnitGetGridSphereCenter(boss->unit, gpos);
  const float r = btlUnitGetAnimReach(boss->unit, target->unit, 4);
  ASSERT_EQ(r, 50.0f) << "the animation's reach 30 and the target's radius 20";
  EXPECT_FLOAT_EQ(p[0], t[0]);
  EXPECT_FLOAT_EQ(p[1], t[1]);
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
  EXPECT_EQ(func_002ef250(boss), 1);
  btlPacketDestroyAll();
  EXPECT_EQ(func_002ef250(boss), 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
  EXPECT_EQ(dat(boss)->hp, 0) << "killed";
  EXPECT_EQ(packets(1).size(), 3u);
}

// ---- 0x1A6 ----

TEST_F(BossSemblan, TheStrengthLivesWhileEnemy266IsAliveAndTheWheelBossFadesWhileOffTheField) {
  encounter(0x1A6);
  EXPECT_EQ(btlBoss1A6IsStrengthAlive(), 0);
  BtlAction* strength = add(kBtlSideEnemy, 266);
  EXPECT_EQ(btlBoss1A6IsStrengthAlive(), 1);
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
  EXPECT_EQ(func_002ecbe0(unit(wheel)), 1);
  EXPECT_EQ(get<uint32_t>(60), 1u);
  EXPECT_EQ(wheel->flagsB & kBtlActBInBattle, 0) << "off the field: no combatant";
  struct Step {
    int alpha;
    bool changed;
  };
  for (const Step& st : {Step{9, true}, Step{1, true}, Step{1, false}}) {
    unit(wheel)->flags = kBtlUnitHasModel;
    func_002ec990(wheel->unit);
    EXPECT_EQ(unit(wheel)->fadeColor[3], st.alpha);
    EXPECT_EQ(m->flags & 0x80, 0x80);
    EXPECT_EQ((unit(wheel)->flags & kBtlUnitColourChanged) != 0, st.changed) << st.alpha;
  }
  m->slots[0].anim_id = 5;  // another animation: it comes back
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->fadeColor[3], 9);
  EXPECT_EQ(m->flags & 0x80, 0);
  EXPECT_EQ(func_002ecc20(unit(wheel)), 1);
  EXPECT_EQ(get<uint32_t>(60), 0u);
  EXPECT_EQ(wheel->flagsB & kBtlActBInBattle, kBtlActBInBattle);
  unit(wheel)->fadeColor[3] = 250;
  unit(wheel)->flags = kBtlUnitHasModel;
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->fadeColor[3], 255);
  unit(wheel)->flags = kBtlUnitHasModel;
  func_002ec990(wheel->unit);
  EXPECT_EQ(unit(wheel)->flags & kBtlUnitColourChanged, 0) << "255 is left alone";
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
  EXPECT_NE(std::find(log.begin(), log.end(), std::string(h)), log.end()) << "the survivor's formation";
  ASSERT_EQ(packets(1).size(), 7u) << "stream, fall, reset, rotation, model sound, callback, animation";
  for (int k : {4, 5, 6}) EXPECT_EQ(packets(1)[k]->startWaits[0].kind, kBtlWaitUidRunning) << k;
  EXPECT_EQ(packets(1)[4]->startDelay, 150);
  EXPECT_EQ(packets(1)[6]->actionUid, 0u) << "the survivor's animation is not owned";
  EXPECT_EQ(func_002eea10(strength), 1) << "still enduring while another action plays";
  unit(strength)->options = 0;
  EXPECT_EQ(func_002eea10(strength), 1) << "its packets live";
  btlPacketDestroyAll();
  EXPECT_EQ(unit(strength)->packetCount, 1) << "the scene holds the unit";
  EXPECT_EQ(func_002eea10(strength), 0);
  EXPECT_EQ(dat(strength)->hp, 0);
  EXPECT_EQ(unit(strength)->packetCount, 0);
  EXPECT_EQ(w()->flags & 0x80000u, 0u);
}

}  // namespace btl_boss_enc_test
