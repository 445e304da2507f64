// Field skirmishes: creation into the three slots, the lookups and the combatant numbering, the
// start, the strike timing, the party's and the enemies' actions, the end of a fight won or lost,
// pausing, the destroy's fatigue roll, and the followers' HP condition lists. Party and enemy rows
// are planted in the unit block with planted unit groups and data units; every neighbour (random
// numbers, strikes, models, effects, panel, sound) is a recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../support/hang_guard.h"
#include "Harlow/Field/q_encount_battle.h"
#include "Harlow/Field/q_support.h"
#include "Kernel/process.h"
#include "platform/runtime/update_rate.h"
#include "sg/sg_math.h"
#include "unit_fixture.h"

namespace {

struct Rec {
  std::deque<uint32_t> randoms;
  std::set<GuestAddress> defeated;  // unit groups
  std::set<GuestAddress> heals;     // data units that heal instead of striking
  std::set<GuestAddress> down;      // data units whose HP a strike sets to 0
  std::map<GuestAddress, std::array<float, 3>> pos;
  std::map<GuestAddress, int32_t> anim;  // model -> current entry
  std::map<GuestAddress, SgMatrix> turned;  // scene resource -> matrix
  std::set<GuestAddress> near;
  std::map<int32_t, int32_t> hp, maxHp;
  std::map<int32_t, uint32_t> bad;
  std::set<int32_t> flags;
  int32_t semblan = 0;
  std::vector<std::string> lines;
};
Rec& rec() {
  static Rec r;
  return r;
}
void note(const std::string& s) { rec().lines.push_back(s); }
std::string n(long v) { return std::to_string(v); }
std::string f(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

void set_hp(GuestAddress dataUnit, uint16_t hp) { std::memcpy(qz_g2h(dataUnit + 8), &hp, 2); }

const FldSkirmishCalls kRec = {
    [] {
      if (rec().randoms.empty()) return 0u;
      const uint32_t v = rec().randoms.front();
      rec().randoms.pop_front();
      return v;
    },
    [](GuestAddress g) { return rec().defeated.count(g) ? 1 : 0; },
    [](GuestAddress d, int32_t) {
      uint16_t hp;
      std::memcpy(&hp, qz_g2h(d + 8), 2);
      return hp == 0 ? 1 : 0;
    },
    [](GuestAddress d) { return rec().heals.count(d) ? 1 : 0; },
    [](GuestAddress a, GuestAddress t) {
      note("strike " + n(a) + " " + n(t));
      if (rec().down.count(t)) set_hp(t, 0);
    },
    [](GuestAddress g) { note("fatigue " + n(g)); },
    [](int32_t) { return rec().semblan; },
    [](int32_t c) { return rec().hp[c]; },
    [](int32_t c) { return rec().maxHp[c]; },
    [](int32_t c) { return rec().bad[c]; },
    [](int32_t flag) { return rec().flags.count(flag) ? 1 : 0; },
    [] { return 0u; },
    [](GuestAddress row, float d) { return d == 2400.0f && rec().near.count(row) ? 1 : 0; },
    [](int32_t a, int32_t b, int32_t c, int32_t d) { note("cue " + n(a) + n(b) + n(c) + n(d)); },
    [](GuestAddress m, int32_t motion, int32_t loop) {
      rec().anim[m] = motion;
      note("anim " + n(m) + " " + n(motion) + " " + n(loop));
    },
    [](GuestAddress m) { return rec().anim[m]; },
    [](GuestAddress, float) {},
    [](GuestAddress mover) { note("clear " + n(mover)); },
    [](GuestAddress m, float* out) {
      const auto& p = rec().pos[m];
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    },
    [](GuestAddress res, const SgMatrix* m) { rec().turned[res] = *m; },
    [](int32_t k, const float* p) {
      note("effect " + n(k) + " " + f(p[0]) + " " + f(p[1]) + " " + f(p[2]));
      return 5;
    },
    [](int32_t k, int32_t slot) { note("stop " + n(k) + " " + n(slot)); },
    [](int32_t k, int32_t slot, int32_t status) { note("status " + n(k) + " " + n(slot) + " " + n(status)); },
    [](GuestAddress, int32_t c, int32_t mode) { note("panel " + n(c) + " " + n(mode)); },
    [](GuestAddress image, uint32_t size, int32_t proc) { note("script " + n(image) + " " + n(size) + " " + n(proc)); },
    [](GuestAddress row) { note("destroy " + n(row)); },
    [] { note("grid"); },
    [] { note("reset"); },
};

class Skirmish : public field_test::FieldUnits {
 protected:
  void SetUp() override {
    FieldUnits::SetUp();
    rec() = Rec{};
    Q_Encount_UseSkirmishCalls(&kRec);
    // The start's forward and up vectors of the executable's data.
    const float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    std::memcpy(qz_g2h(0x683B48), forward, 12);
    std::memcpy(qz_g2h(0x683B38), up, 12);
  }
  void TearDown() override {
    Q_Encount_UseSkirmishCalls(nullptr);
    FieldUnits::TearDown();
  }

  // Party row m (character 10 + m) at (x, 0, z) with a one-member group of the given HP.
  GuestAddress party(int m, float x, float z, uint16_t hp = 100) {
    FldUnit* u = fld_party_row(m);
    const GuestAddress dataUnit = zeroed(64);
    set_hp(dataUnit, hp);
    u->genus = group(1, dataUnit, 0);
    u->model = zeroed(16);
    u->sceneRes = zeroed(16);
    u->moverTask = zeroed(16);
    u->charId = static_cast<uint16_t>(10 + m);
    u->level = 5;
    u->scriptImage = 0x1234;
    u->scriptSize = 99;
    rec().pos[u->model] = {x, 0, z};
    return qz_h2g(u);
  }
  // Enemy row e at (x, 0, z) whose group has members of the given HP (0 in ids: an empty member).
  GuestAddress enemy(int e, float x, float z, std::vector<uint16_t> hps, uint16_t encounter = 7,
                     std::vector<uint16_t> ids = {}) {
    FldUnit* u = fld_enemy_row(e);
    const GuestAddress members = zeroed(60 * static_cast<uint32_t>(hps.size()));
    for (size_t k = 0; k < hps.size(); ++k) {
      const uint16_t id = ids.empty() ? 1 : ids[k];
      std::memcpy(qz_g2h(members + 60 * k + 2), &id, 2);
      set_hp(members + 60 * static_cast<uint32_t>(k), hps[k]);
    }
    u->genus = group(static_cast<uint16_t>(hps.size()), members, encounter);
    u->model = zeroed(16);
    u->sceneRes = zeroed(16);
    u->moverTask = zeroed(16);
    rec().pos[u->model] = {x, 0, z};
    return qz_h2g(u);
  }
  static GuestAddress group(uint16_t count, GuestAddress members, uint16_t encounter) {
    const GuestAddress g = zeroed(12);
    std::memcpy(qz_g2h(g + 2), &count, 2);
    qz_guest_write32(g + 4, members);
    std::memcpy(qz_g2h(g + 8), &encounter, 2);
    return g;
  }
  static GuestAddress data_unit(GuestAddress row) { return qz_guest_read32(qz_guest_ptr<FldUnit>(row)->genus + 4); }
  static GuestAddress slot(int k) { return qz_guest_read32(kFldSkirmishSlots + 4 * k); }

  KwlnTask* create(GuestAddress p, GuestAddress e) {
    KwlnTask* t = nullptr;
    run([&] { t = func_001d8b00(nullptr, p, e); });
    return t;
  }
  static GuestAddress update(KwlnTask* t) {
    GuestAddress r = 0;
    run([&] { r = Q_Encount_UpdateBattleTask(t); });
    return r;
  }
  // Updates until a line starting with `what` is recorded; the updates taken (-1 past the limit).
  int until(KwlnTask* t, const std::string& what, int limit = 400) {
    for (int k = 1; k <= limit; ++k) {
      const size_t before = rec().lines.size();
      update(t);
      for (size_t i = before; i < rec().lines.size(); ++i)
        if (rec().lines[i].rfind(what, 0) == 0) return k;
    }
    return -1;
  }
  // Task passes until an ending task's delay has run out.
  static void settle() {
    for (int k = 0; k < 4; ++k) pass();
  }
  bool has(const std::string& line) const {
    for (const auto& l : rec().lines)
      if (l == line) return true;
    return false;
  }
  int count(const std::string& prefix) const {
    int c = 0;
    for (const auto& l : rec().lines) c += l.rfind(prefix, 0) == 0;
    return c;
  }
};

TEST_F(Skirmish, CreationTakesTheFreeSlotsAndLookupsFindTheUnits) {
  const GuestAddress p1 = party(1, 0, 0), p2 = party(2, 0, 0), e0 = enemy(0, 0, 100, {5}), e1 = enemy(1, 0, 0, {5});
  const GuestAddress reaper = enemy(2, 0, 0, {5}, 506), e3 = enemy(3, 0, 0, {5});
  KwlnTask* a = create(p1, e0);
  KwlnTask* b = create(p2, reaper);
  KwlnTask* c = create(party(3, 0, 0), e1);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(slot(0), qz_h2g(a));
  EXPECT_EQ(slot(1), qz_h2g(b));
  EXPECT_EQ(slot(2), qz_h2g(c));
  EXPECT_EQ(fld_skirmish(a)->waitLimit, 120);
  EXPECT_EQ(fld_skirmish(a)->reaper, 0);
  EXPECT_EQ(fld_skirmish(b)->reaper, 1);
  // A fourth: the table is full; it is reported and no skirmish is made.
  static std::vector<int> asserts;
  asserts.clear();
  Q_AssertObserve([](const char* source, int line) {
    if (std::string(source) == "src/Harlow/q_battle") asserts.push_back(line);
  });
  const int tasksBefore = task_count("battle(harlow)");
  KwlnTask* d = create(party(0, 0, 0), e3);
  Q_AssertObserve(nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(asserts, std::vector<int>{668});
  EXPECT_EQ(task_count("battle(harlow)"), tasksBefore);

  EXPECT_EQ(func_001d8d80(p2), b);
  EXPECT_EQ(func_001d8d80(e1), c);
  EXPECT_EQ(func_001d8d80(e3), nullptr);  // in no skirmish
  EXPECT_EQ(func_001d8d50(a), 1);
  EXPECT_EQ(func_001d8d60(a, 0), p1);
  EXPECT_EQ(func_001d8d60(a, 1), 0u);

  // Ending them all clears every slot through the destroy function.
  run([] { Q_Encount_DestroyTasks(); });
  settle();
  EXPECT_EQ(slot(0) | slot(1) | slot(2), 0u);
  EXPECT_EQ(func_001d8d80(p1), nullptr);
  run([d] { kwlnTaskDestroyWithHierarchy(d); });
  settle();
}

TEST_F(Skirmish, CombatantNumberingCountsOnlyMembersWithAnId) {
  const GuestAddress p = party(1, 0, 0);
  const GuestAddress e0 = enemy(0, 0, 0, {4, 5, 6}, 7, {3, 0, 9});
  const GuestAddress e1 = enemy(1, 0, 0, {7});
  KwlnTask* t = create(p, e0);
  run([&] { EXPECT_EQ(func_001d8e60(t, 0, e1), 1); });
  const GuestAddress m0 = data_unit(e0), m1 = data_unit(e1);
  const struct {
    int32_t n;
    GuestAddress unit, row;
  } cases[] = {{0, data_unit(p), p}, {1, m0, e0}, {2, m0 + 120, e0}, {3, m1, e1}, {4, 0, 0}, {-1, 0, 0}};
  for (const auto& k : cases) {
    EXPECT_EQ(Q_Encount_GetCombatantUnit(t, k.n), k.unit) << k.n;
    EXPECT_EQ(Q_Encount_GetCombatantFldUnit(t, k.n), k.row) << k.n;
  }
  // The enemy members are the sum of the member counts.
  EXPECT_EQ(fld_skirmish(t)->enemyMembers, 4);
  EXPECT_EQ(fld_skirmish(t)->combatants, 5);
  EXPECT_EQ(func_001d8e60(t, 0, 0), 0);
  // The enemy list holds four units: a fifth is left out.
  GuestAddress more[3];
  for (int k = 0; k < 3; ++k) more[k] = enemy(2 + k, 0, 0, {1});
  run([&] {
    for (GuestAddress e : more) func_001d8e60(t, 0, e);
  });
  EXPECT_EQ(fld_skirmish(t)->enemyCount, 4);
  EXPECT_EQ(fld_skirmish(t)->combatants, 7);
  EXPECT_EQ(func_001d8d80(more[1]), t);
  EXPECT_EQ(func_001d8d80(more[2]), nullptr);
  EXPECT_FALSE(has("anim " + n(fld_enemy_row(4)->model) + " 3 1"));
}

TEST_F(Skirmish, AddingUnitsFacesThemAndRaisesTheCountAtOnce) {
  const GuestAddress p = party(1, 0, 0), e0 = enemy(0, 0, 100, {5});
  // The second enemy stands to the -x side of the party unit, the second member to +x of e0.
  const GuestAddress e1 = enemy(1, -100, 0, {5, 6}), p2 = party(2, 100, 100);
  fld_state()->partyPanelTask = 0x4000;
  KwlnTask* t = create(p, e0);
  run([&] { func_001d8e60(t, p2, e1); });
  EXPECT_EQ(fld_skirmish(t)->partyCount, 2);
  EXPECT_EQ(fld_skirmish(t)->enemyCount, 2);
  EXPECT_EQ(fld_skirmish(t)->combatants, 5);
  EXPECT_TRUE(has("panel 12 1"));
  EXPECT_TRUE(has("anim " + n(fld_party_row(2)->model) + " 4 1"));
  EXPECT_TRUE(has("anim " + n(fld_enemy_row(1)->model) + " 3 1"));
  EXPECT_TRUE(has("clear " + n(fld_enemy_row(1)->moverTask)));
  // The new enemy faces the first party unit (+x from it): its forward turns to +x.
  const SgMatrix& me = rec().turned[fld_enemy_row(1)->sceneRes];
  EXPECT_NEAR(me.at.x, 1.0f, 1e-5);
  EXPECT_NEAR(me.at.z, 0.0f, 1e-5);
  // The new party member faces the first enemy unit (-x from it).
  const SgMatrix& mp = rec().turned[fld_party_row(2)->sceneRes];
  EXPECT_NEAR(mp.at.x, -1.0f, 1e-5);
}

TEST_F(Skirmish, StartPlacesTheEffectAndStrikesComeAfter122ThenEvery24Updates) {
  const GuestAddress p = party(1, 0, 0), e = enemy(0, 200, 40, {5, 5});
  rec().near = {p, e};
  KwlnTask* t = create(p, e);
  rec().randoms = {7};  // 7 % 3 = 1: the first enemy member acts first
  update(t);
  EXPECT_TRUE(has("effect 3 100 3 20"));
  EXPECT_TRUE(has("status 3 5 3"));
  EXPECT_EQ(fld_skirmish(t)->state, 1);
  EXPECT_EQ(fld_skirmish(t)->acting, 1);
  // The facing at the start: the party unit turns towards +x, the enemy towards -x.
  EXPECT_GT(rec().turned[fld_party_row(1)->sceneRes].at.x, 0.9f);
  EXPECT_LT(rec().turned[fld_enemy_row(0)->sceneRes].at.x, -0.9f);
  EXPECT_EQ(until(t, "strike"), 122);
  EXPECT_TRUE(has("strike " + n(data_unit(e)) + " " + n(data_unit(p))));
  EXPECT_TRUE(has("cue 1830"));
  EXPECT_EQ(fld_skirmish(t)->acting, 2);
  EXPECT_EQ(fld_skirmish(t)->waitLimit, 22);
  EXPECT_EQ(until(t, "strike"), 24);
  EXPECT_EQ(until(t, "strike"), 24);
  EXPECT_EQ(fld_skirmish(t)->acting, 1);  // wrapped past the end (0 is the party member)
}

TEST_F(Skirmish, PartyActionHealsOrDrawsUntilATargetHasHpAndRaisesTheLevel) {
  const GuestAddress p = party(1, 0, 0), e = enemy(0, 0, 0, {0, 9, 0});
  rec().near = {p};
  fld_state()->partyPanelTask = 0x4000;
  KwlnTask* t = create(p, e);
  rec().randoms = {0};
  update(t);
  ASSERT_EQ(fld_skirmish(t)->acting, 0);
  // A heal is the whole action.
  rec().heals = {data_unit(p)};
  rec().lines.clear();
  EXPECT_EQ(until(t, "effect 6"), 122);
  EXPECT_TRUE(has("cue 1831"));
  EXPECT_EQ(count("strike"), 0);
  // Without the heal: draws 0 and 2 name members with no HP, 1 the living one.
  rec().heals.clear();
  rec().randoms = {0, 2, 4};  // the acting number (after the heal) goes round to 0 again
  fld_skirmish(t)->acting = 0;
  rec().semblan = 6;
  rec().lines.clear();
  EXPECT_EQ(until(t, "strike"), 24);
  EXPECT_TRUE(has("strike " + n(data_unit(p)) + " " + n(data_unit(e) + 60)));
  EXPECT_TRUE(rec().randoms.empty());
  EXPECT_EQ(fld_party_row(1)->level, 6);
  EXPECT_TRUE(has("panel 11 3"));
  EXPECT_TRUE(has("script 4660 99 8"));
}

TEST_F(Skirmish, AgainstTheReaperThePartyNeverActs) {
  const GuestAddress p = party(1, 0, 0), reaper = enemy(0, 0, 0, {50}, 506);
  rec().heals = {data_unit(p)};
  KwlnTask* t = create(p, reaper);
  rec().randoms = {0};
  update(t);
  for (int k = 0; k < 600; ++k) update(t);
  int strikes = count("strike " + n(data_unit(reaper)));
  EXPECT_EQ(count("strike"), strikes);
  EXPECT_GE(strikes, 5);
  EXPECT_EQ(count("effect 6"), 0);
}

TEST_F(Skirmish, TheLastEnemyFallingEndsTheFightWon) {
  const GuestAddress p1 = party(1, 0, 0), p2 = party(2, 0, 0), e = enemy(0, 10, 0, {9});
  rec().near = {p1};
  fld_state()->partyPanelTask = 0x4000;
  KwlnTask* t = create(p1, e);
  run([&] { func_001d8e60(t, p2, 0); });
  rec().randoms = {0};
  update(t);
  rec().defeated = {qz_guest_ptr<FldUnit>(p2)->genus};
  rec().anim[fld_party_row(2)->model] = 21;
  rec().down = {data_unit(e)};
  rec().lines.clear();
  // The strike takes the enemy's last HP; its group counts as defeated from then on.
  const GuestAddress enemyGenus = fld_enemy_row(0)->genus;
  for (int k = 0; k < 122; ++k) {
    if (k == 121) rec().defeated.insert(enemyGenus);
    update(t);
  }
  EXPECT_TRUE(has("panel 12 2"));
  EXPECT_EQ(count("anim " + n(fld_party_row(2)->model)), 0);  // keeps entry 21
  EXPECT_TRUE(has("effect 4 10 100 0"));
  EXPECT_TRUE(has("cue 1828"));
  EXPECT_TRUE(has("destroy " + n(e)));
  EXPECT_TRUE(has("grid"));
  EXPECT_TRUE(has("anim " + n(fld_party_row(1)->model) + " 0 1"));
  EXPECT_TRUE(has("stop 3 5"));
  EXPECT_EQ(fld_skirmish(t)->enemyCount, 0);
  EXPECT_EQ(update(t), kKwlnTaskEnd);
}

TEST_F(Skirmish, ThePartyDefeatedEndsTheFightLost) {
  const GuestAddress p = party(1, 0, 0), e0 = enemy(0, 0, 0, {9}), e1 = enemy(1, 0, 0, {9});
  KwlnTask* t = create(p, e0);
  run([&] { func_001d8e60(t, 0, e1); });
  rec().randoms = {1};
  update(t);
  rec().defeated = {fld_party_row(1)->genus};
  rec().lines.clear();
  EXPECT_EQ(until(t, "stop 3"), 122);
  EXPECT_TRUE(has("anim " + n(fld_party_row(1)->model) + " 21 0"));
  EXPECT_TRUE(has("anim " + n(fld_enemy_row(0)->model) + " 0 1"));
  EXPECT_TRUE(has("anim " + n(fld_enemy_row(1)->model) + " 0 1"));
  EXPECT_EQ(count("destroy"), 0);
}

TEST_F(Skirmish, ASideWithNobodyToStrikeEndsTheSkirmish) {
  // The only target is a party unit at HP 0 whose group is not defeated: the enemy's draw finds
  // nobody, and the skirmish ends rather than running on.
  const GuestAddress p = party(1, 0, 0, 0), e = enemy(0, 0, 0, {9});
  KwlnTask* t = create(p, e);
  rec().randoms = {1};  // the enemy member acts first
  update(t);
  ASSERT_EQ(fld_skirmish(t)->state, 1);
  int updates = 0;
  {
    test_support::HangGuard guard("a skirmish whose only target has HP 0");
    while (fld_skirmish(t)->state != 2) {
      update(t);
      ++updates;
    }
  }
  EXPECT_EQ(updates, 122);
  EXPECT_EQ(count("strike"), 0);
  EXPECT_TRUE(has("stop 3 5"));
  EXPECT_EQ(update(t), kKwlnTaskEnd);
  // The same for a party member whose every enemy target has HP 0.
  rec().lines.clear();
  const GuestAddress p2 = party(2, 0, 0), e2 = enemy(1, 0, 0, {0, 0});
  KwlnTask* t2 = create(p2, e2);
  rec().randoms = {0};  // the party member acts first
  update(t2);
  {
    test_support::HangGuard guard("a skirmish whose enemies all have HP 0");
    while (fld_skirmish(t2)->state != 2) update(t2);
  }
  EXPECT_EQ(count("strike"), 0);
}

TEST_F(Skirmish, StrikesCountTicksAlsoWithUpdatesWithoutTicksBetween) {
  // Through the task pass: at the raised rate every tick is followed by an update without one,
  // which the skirmish does not take part in.
  struct Restore {
    ~Restore() { qz_dt_active = 0, qz_dt_ticks = 1; }
  } restore;
  std::vector<int> first;
  for (bool raised : {false, true}) {
    SCOPED_TRACE(raised);
    clear_field_globals();
    rec().lines.clear();
    const GuestAddress p = party(1, 0, 0), e = enemy(0, 0, 0, {50});
    KwlnTask* t = create(p, e);
    ASSERT_NE(t, nullptr);
    qz_dt_active = raised ? 1 : 0;
    int ticks = 0, fighting = -1;
    std::vector<int> strikes;
    for (int k = 0; k < 4000 && strikes.size() < 3; ++k) {
      const bool tick = !raised || k % 2 == 0;
      qz_dt_ticks = tick ? 1 : 0;
      const size_t before = rec().lines.size();
      pass();
      ticks += tick;
      if (fighting < 0 && fld_skirmish(t)->state == 1) fighting = ticks;
      for (size_t i = before; i < rec().lines.size(); ++i)
        if (rec().lines[i].rfind("strike", 0) == 0) strikes.push_back(ticks);
    }
    qz_dt_active = 0, qz_dt_ticks = 1;
    ASSERT_EQ(strikes.size(), 3u);
    EXPECT_EQ(strikes[0] - fighting, 122);
    EXPECT_EQ(strikes[1] - strikes[0], 24);
    EXPECT_EQ(strikes[2] - strikes[1], 24);
    run([&] { kwlnTaskDestroy(t); });
    settle();
  }
}

TEST_F(Skirmish, APausedSkirmishKeepsItsCounter) {
  const GuestAddress p = party(1, 0, 0), e = enemy(0, 0, 0, {9});
  KwlnTask* t = create(p, e);
  update(t);
  for (int k = 0; k < 50; ++k) update(t);
  run([] { Q_Encount_SetPaused(1); });
  for (int k = 0; k < 500; ++k) update(t);
  EXPECT_EQ(fld_skirmish(t)->counter, 50);
  run([] { Q_Encount_SetPaused(0); });
  EXPECT_EQ(until(t, "strike"), 72);
}

TEST_F(Skirmish, DestroyRollsTheFatigueAndFreesTheSlot) {
  const GuestAddress p1 = party(1, 0, 0), p2 = party(2, 0, 0), e = enemy(0, 0, 0, {9});
  fld_state()->partyPanelTask = 0x4000;
  struct Case {
    bool flag;
    std::deque<uint32_t> randoms;
    int fatigues;
  } cases[] = {{false, {49, 50}, 1}, {false, {149, 0}, 2}, {true, {0, 0}, 0}};
  for (auto& c : cases) {
    rec().lines.clear();
    rec().flags.clear();
    if (c.flag) rec().flags.insert(3106);
    KwlnTask* t = create(p1, e);
    run([&] { func_001d8e60(t, p2, 0); });
    rec().defeated = {fld_party_row(2)->genus};
    rec().randoms = c.randoms;
    rec().lines.clear();
    fld_skirmish(t)->paused = 1;  // the passes below only end it
    run([&] { kwlnTaskDestroyWithHierarchy(t); });
    settle();
    EXPECT_EQ(count("fatigue"), c.fatigues);
    EXPECT_TRUE(has("panel 11 0"));
    EXPECT_FALSE(has("panel 12 0"));
    EXPECT_EQ(slot(0), 0u);
  }
}

TEST_F(Skirmish, FieldStartClearsTheSlots) {
  KwlnTask* t = create(party(1, 0, 0), enemy(0, 0, 0, {9}));
  ASSERT_EQ(slot(0), qz_h2g(t));
  run([] { func_001d8cb0(); });
  EXPECT_EQ(slot(0), 0u);
  EXPECT_TRUE(has("reset"));
  run([t] { kwlnTaskDestroyWithHierarchy(t); });
  settle();
}

TEST_F(Skirmish, ConditionListsTakeFollowersByHpRatio) {
  struct Row {
    int hp;
    uint32_t bad;
    bool defeated, present;
  };
  const struct {
    std::vector<Row> rows;  // followers 1 to 3 (max HP 100)
    std::vector<int32_t> below30, poisoned, mid;
  } cases[] = {
      {{{29, 0, false, true}, {30, 0x80, false, true}, {59, 0, false, true}}, {11}, {12}, {12, 13}},
      {{{10, 0x80, true, true}, {60, 0x80, false, true}, {0, 0, false, false}}, {}, {12}, {}},
      {{{0, 0, false, true}, {45, 0x80000, false, true}, {20, 0x80, false, true}}, {11, 13}, {}, {12}},
  };
  for (const auto& c : cases) {
    rec().defeated.clear();
    for (int m = 1; m <= 3; ++m) {
      const Row& r = c.rows[m - 1];
      const GuestAddress row = party(m, 0, 0);
      if (!r.present) fld_party_row(m)->sceneRes = 0;
      rec().hp[10 + m] = r.hp;
      rec().maxHp[10 + m] = 100;
      rec().bad[10 + m] = r.bad;
      if (r.defeated) rec().defeated.insert(qz_guest_ptr<FldUnit>(row)->genus);
    }
    const auto check = [](int32_t (*fn)(SupportMemberList*), const std::vector<int32_t>& want) {
      SupportMemberList out;
      std::memset(&out, 0xEE, sizeof out);
      int32_t r = 0;
      field_test::FieldUnits::run([&] { r = fn(&out); });
      EXPECT_EQ(r, want.empty() ? 0 : 1);
      ASSERT_EQ(out.count, static_cast<int32_t>(want.size()));
      for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(out.ids[k], want[k]);
      for (size_t k = want.size(); k < 3; ++k) EXPECT_EQ(out.ids[k], 0);
    };
    check(Q_Encount_ListPartyBelow30PercentHp, c.below30);
    check(func_001d94d0, c.poisoned);
    check(Q_Encount_ListPartyBetween30And60PercentHp, c.mid);
  }
}

}  // namespace
