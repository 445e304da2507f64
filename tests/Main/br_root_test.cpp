// The battle result root over the kernel's task system, stand-in engine memory, the data store
// with planted tables, and recording stand-ins for its sub-modules, the kernel's services, the
// card game and the experience formulas: the experience share and its application (hero level-up
// and stock-capacity flags, the hero's Semblans, the members, character 6's Semblan), the last
// growth step, the drops added at the end, the party ids, and the state machine over whole results
// without growth, with a hero level-up, with all growth steps and in card mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../Kernel/engine_standin.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_globals.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Kernel/game_heap.h"
#include "Kernel/h_pad.h"
#include "Kernel/h_snd.h"
#include "Kernel/process.h"
#include "Main/Battle/Result/br_root.h"
#include "Main/OpEd/op_draw.h"
#include "dat_fixture.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/update_rate.h"
#include "semblan_tables.h"

namespace dat_test {
namespace {

constexpr GuestAddress kTaskArena = 0x1800000;
constexpr uint32_t kTaskArenaSize = 640 * 1024;
constexpr GuestAddress kMessageFiles = 0x1E80000;  // stand-in message file images, 0x100 apart
constexpr GuestAddress kHeroCounts = 0x1E88000;    // the hero's item counts

// ---- The recorder ----

struct Rec {
  std::vector<std::string> log;
  std::map<std::string, int32_t> answer;  // poll results by name (0 when not given)
  std::vector<int> asserts;
  std::vector<std::string> asserts_source;
  KwlnTask* card = nullptr;
  int32_t won_ids[3] = {0, 0, 0};
  int32_t won_count = 0;
};
Rec& rec() {
  static Rec r;
  return r;
}
void note(const std::string& s) {
  // Per-frame window updates repeat while a message shows; one line stands for the run.
  if (s.rfind("update ", 0) == 0 && !rec().log.empty() && rec().log.back() == s) return;
  rec().log.push_back(s);
}
int32_t ask(const char* name) {
  auto it = rec().answer.find(name);
  return it == rec().answer.end() ? 0 : it->second;
}
std::string n(int64_t v) { return std::to_string(v); }
std::string prio() {
  KwlnTask* t = kwlnTaskGetUpdating();
  return t ? "@" + n(t->priority) : "@none";
}
std::string file_name(void* f) {
  const GuestAddress a = qz_h2g(f);
  return "file" + n((a - kMessageFiles) / 0x100);
}

void on_assert(const char* source, int line) {
  const std::string s(source);
  if (s == "src/Main/Battle/Result/br_root" || s == "br_root") rec().asserts.push_back(line);
}

// Experience formulas: the arguments coded into the result so a test sees which were passed.
int32_t adjust(int32_t level, int32_t ref, int32_t exp, int32_t enc, int32_t party) {
  note("adjust " + n(level) + " " + n(ref) + " " + n(exp) + " " + n(enc) + " " + n(party));
  return 100 * level + exp;
}
int32_t adjust_skill(int32_t level, int32_t ref, int32_t exp, int32_t skill, int32_t enc, int32_t party) {
  note("adjust skill " + n(level) + " " + n(ref) + " " + n(exp) + " " + n(skill) + " " + n(enc) + " " + n(party));
  return skill;
}

#define LOG0(name, label) [] { note(label); }
#define POLL(name) [] { return static_cast<decltype(ask(""))>(ask(name)); }

const BrRootCalls kRec = {
    // res
    [](BrResWork* r) { note("res init " + n(qz_h2g(r) - br_root_work_global())); }, [] {}, [] { note("res shutdown"); },
    LOG0(, "request base"), LOG0(, "request level"), LOG0(, "request lvh"),
    [] { return static_cast<uint32_t>(ask("base loading")); }, [] { return static_cast<uint32_t>(ask("level loading")); },
    [] { return static_cast<uint32_t>(ask("lvh loading")); },
    [](int32_t f) { return qz_g2h(kMessageFiles + 0x100 * static_cast<uint32_t>(f)); },
    // panel
    [](BrPanelWork*) { note("panel init"); }, [] {}, [] { note("panel draw" + prio()); }, [] { note("panel shutdown"); },
    [](const BrResultPanelData* d) {
      std::string s = "panel set up flags " + n(d->flags) + " exp " + n(d->heroExp) + " rows";
      for (int k = 0; k < d->rowCount; ++k)
        s += " " + n(d->rows[k].itemId) + "x" + n(d->rows[k].count) + (d->rows[k].isKeyItem ? "k" : "");
      note(s);
    },
    LOG0(, "panel show"), LOG0(, "panel hide"), [] { return static_cast<uint32_t>(ask("panel busy")); },
    // hero
    [](BrHeroWork*) { note("hero init"); }, [] {}, [] { note("hero draw" + prio()); }, [] { note("hero shutdown"); },
    LOG0(, "hero level up"), LOG0(, "hero release"),
    // semblan model
    [](BrSemblanWork*) { note("semblan init"); }, [] { note("semblan shutdown"); },
    [](int32_t id) { note("semblan load " + n(id)); }, [](int32_t id) { note("semblan set " + n(id)); },
    [] { return qz_guest_ptr<KwlnTask>(0x1E90000); }, LOG0(, "semblan destroy"),
    // growth sequence
    [](BrpSeqWork* s) { note("seq init " + n(qz_h2g(s) - br_root_work_global())); }, [] {},
    [] { note("seq shutdown"); },
    [](const BrpSeqStartArgs* a) { note("seq start " + n(a->options) + " " + n(a->semblanId)); },
    LOG0(, "seq level up message"), POLL("seq running"), POLL("seq waits preview"), [] { note("seq draw" + prio()); },
    // level-up panel
    [](BrLvpnlWork*) { note("lvpnl init"); }, [] {}, [] { note("lvpnl draw" + prio()); },
    [] { note("lvpnl shutdown"); }, LOG0(, "lvpnl set up"), LOG0(, "lvpnl entrance"),
    // preview and parameter panel
    [](BrpSemblanPreviewWork*) { note("preview init"); }, [] {}, [] { note("preview shutdown"); },
    [](KwlnTask* p, uint32_t id) { note("preview open " + n(qz_h2g(p)) + " " + n(id)); }, LOG0(, "preview show"),
    [](BrpParamWork*) { note("param init"); }, [] {}, [] { note("param draw" + prio()); },
    [] { note("param shutdown"); }, LOG0(, "param build"), LOG0(, "param reset"),
    // fades, sound, window, field
    [] { note("fade out"); return 1; }, [] { note("fade in"); return 1; }, POLL("fade done"),
    [](int16_t t) { note("fade type " + n(t)); }, [](int16_t f) { note("fade duration " + n(f)); },
    [](int32_t id) { note("bgm " + n(id)); return 1; },
    [](int32_t ch, const char* p) { note("play " + n(ch) + " " + p); return 1; },
    [](int32_t a, int32_t b, int32_t cc, int32_t d) { note("cue " + n(a) + " " + n(b) + " " + n(cc) + " " + n(d)); },
    [](void* f) { note("window open " + file_name(f)); return 1; },
    [](int32_t m) { note("message " + n(m)); return 1; },
    [](int32_t slot, int32_t kind, int32_t v) { note("value " + n(slot) + " " + n(kind) + " " + n(v)); },
    [](int32_t slot, const char* t) { note("string " + n(slot) + " " + t); },
    [](int32_t close) { note("update " + n(close)); }, POLL("window state"),
    [](int32_t close) { note("close " + n(close)); return 1; }, [] { note("window destroy"); return 1; },
    POLL("packs loaded"), LOG0(, "drop field archives"),
    // card game
    [](BrRootHandOver* b) {
      note("card create " + n(qz_h2g(b) - br_root_work_global()));
      return rec().card;
    },
    [](KwlnTask*) { note("card request ground"); }, [](KwlnTask*) { return ask("ground pending"); },
    [](KwlnTask*) { note("card intro"); }, [](KwlnTask*) { return ask("intro running"); },
    [](KwlnTask*) { return ask("round ready"); }, [](KwlnTask*) { note("card camera"); },
    [](KwlnTask*) { return ask("card running"); }, [] { return ask("reward percent"); },
    [](uint16_t* ids, int32_t* count) {
      for (int k = 0; k < rec().won_count; ++k) ids[k] = static_cast<uint16_t>(rec().won_ids[k]);
      *count = rec().won_count;
    },
    // formulas
    adjust, adjust_skill, [](int32_t m, int32_t e) { note("friend " + n(m) + " " + n(e)); },
};

// Draw calls of the backdrop.
void render_state(uint32_t s, uint32_t v) { note("rs " + n(s) + "=" + n(v)); }
int gs_state(int32_t s, uint32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "gs %d=0x%X", s, v);
  note(b);
  return 1;
}
void triangle(SgIm2DVertex*, int32_t, int32_t a, int32_t b, int32_t cc) { note("tri " + n(a) + n(b) + n(cc)); }
const OpDrawCalls kDraw = {render_state, gs_state, triangle};

// The hero's level is the unit's own; the other characters' come from the scripted map.
int32_t unit_level(DatUnit* u) { return u == datGetUnit(1) ? u->level : level_of(u); }

// The card game's task in the card-mode test.
constexpr GuestAddress kCardUpdate = 0x1F00020, kCardDestroy = 0x1F00030;
GuestAddress card_update(KwlnTask*) { return 0; }
void card_destroy(KwlnTask*) { note("card destroyed"); }

// ---- The fixture ----

class BrRootTest : public DatTest {
 protected:
  void SetUp() override {
    DatTest::SetUp();
    std::memset(&datGameData(), 0, sizeof(DatGameData));
    std::memset(qz_g2h(kHeroCounts), 0, 600);
    datGameData().heroCounts = kHeroCounts;
    outside_ = kStandIns;
    outside_.calc_get_level = unit_level;
    datUseOutsideCalls(&outside_);
    std::memset(qz_g2h(0x7CE040), 0, 0x100);
    std::memset(qz_g2h(kwln::kPads), 0, kwln::kPadArraySize);
    std::memset(qz_g2h(kwln::kWorkPads), 0, kwln::kPadArraySize);
    H_Malloc_Init(qz_g2h(kTaskArena), kTaskArenaSize);
    qz_dt_ticks = 1;
    engine_standin::install();
    tables = std::make_unique<SemblanTables>();
    rec() = Rec{};
    Q_AssertObserve(on_assert);
    brRootUseCalls(&kRec);
    opDrawUseCalls(&kDraw);
    qz_guest_write32(kSndBattleVoiceWord, 1);
  }
  void TearDown() override {
    if (br_root_work_global()) func_001f1c20(task_);
    for (int i = 0; i < 4; ++i) kwlnTaskMain();
    opDrawUseCalls(nullptr);
    brRootUseCalls(nullptr);
    Q_AssertObserve(nullptr);
    DatTest::TearDown();
  }

  // A summary: the hero and the given members alive, `party` units in all.
  static BtlResultRecord summary(int32_t exp, int32_t party, std::initializer_list<int16_t> alive = {1},
                                 uint8_t flags = 0) {
    BtlResultRecord r{};
    r.resultFlags = flags;
    r.experience = exp;
    int k = 0;
    for (int16_t id : alive) r.aliveIds[k++] = id;
    r.aliveCount = k;
    r.partyCount = party;
    r.topDefeatedLevel = 14;
    r.defeatedLevel = 11;
    r.encounterId = 321;
    r.defeatedCount = 3;
    return r;
  }
  void create(BtlResultRecord s) {
    summary_ = s;
    testing::internal::CaptureStdout();
    task_ = brRootStartBattleResult(&summary_);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(task_, nullptr);
    w_ = qz_guest_ptr<BrRootWork>(task_->work);
  }
  // The experience computed and the panels shown, as state 0 does it.
  void compute() {
    testing::internal::CaptureStdout();
    func_001f1c90(task_);
    stdout_ = testing::internal::GetCapturedStdout();
  }
  // One kernel pass; what was logged during it.
  std::vector<std::string> pass() {
    rec().log.clear();
    testing::internal::CaptureStdout();
    kwlnTaskMain();
    stdout_ += testing::internal::GetCapturedStdout();
    return rec().log;
  }
  // Passes until `done` holds (at most `limit`); every line logged meanwhile.
  template <typename F>
  std::vector<std::string> run_until(F done, int limit = 60) {
    std::vector<std::string> all;
    for (int i = 0; i < limit && !done(); ++i)
      for (const std::string& s : pass()) all.push_back(s);
    return all;
  }
  // Port 0 as the pad service leaves it for the next pass.
  static void press(uint16_t pressed, uint16_t held = 0) {
    auto* p = qz_guest_ptr<HPadRecord>(kwln::kWorkPads);
    p->pressed = pressed;
    p->held = held;
  }
  // Hero Semblan in stock slot k.
  static DatSemblan& stock(int k, int id, int level, uint32_t exp, std::initializer_list<int16_t> skills = {}) {
    DatSemblan& s = datGameData().stock[k];
    std::memset(&s, 0, sizeof s);
    s.flags = 1;
    s.id = static_cast<uint16_t>(id);
    s.level = static_cast<uint8_t>(level);
    s.exp = exp;
    int i = 0;
    for (int16_t v : skills) s.skills[i++] = v;
    return s;
  }
  static void hero(int level, uint32_t exp) {
    datGameData().heroUnit.level = static_cast<uint8_t>(level);
    datGameData().heroUnit.exp = exp;
  }
  // A hero at level 30 whose 3000 (plus a share below 1000) keeps it at level 30.
  static void steady_hero() { hero(30, 38603); }
  // A line of the draw tasks.
  static bool is_draw(const std::string& s) {
    return s.find("draw") != std::string::npos || s.rfind("rs ", 0) == 0 || s.rfind("gs ", 0) == 0 ||
           s.rfind("tri ", 0) == 0;
  }
  static std::vector<std::string> only(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }

  DatOutsideCalls outside_{};
  std::unique_ptr<SemblanTables> tables;
  BtlResultRecord summary_{};
  KwlnTask* task_ = nullptr;
  BrRootWork* w_ = nullptr;
  std::string stdout_;
};

// Non-party Semblans of base level 0 need 947 experience for level 6 (1.4 x 6^3 x 3.1 + 10).
constexpr uint32_t kExpLevel6 = 947;

// ---- Creation ----

TEST_F(BrRootTest, CreationBuildsTheTaskWithItsDrawTasksSubModulesAndBaseRequest) {
  BtlResultRecord s = summary(40, 2, {1, 4});
  s.resultFlags = 0x2;  // bit 1 only: no card game
  s.dropCount = 2;
  s.drops[0] = {4010, {}, 2};
  s.drops[1] = {5003, {}, 1};
  create(s);
  EXPECT_STREQ(task_->name, "battle result");
  EXPECT_EQ(task_->priority, 10u);
  // The draw tasks are the result task's children in creation order, at their priorities.
  std::vector<std::pair<std::string, uint32_t>> children;
  for (GuestAddress a = task_->child; a; a = qz_guest_ptr<KwlnTask>(a)->sibling)
    children.push_back({qz_guest_ptr<KwlnTask>(a)->name, qz_guest_ptr<KwlnTask>(a)->priority});
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"battle result draw", 4207}, {"battle result draw", 5256}, {"battle result draw", 6335},
      {"battle result draw", 6315}};
  EXPECT_EQ(children, want);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(qz_guest_ptr<KwlnTask>(w_->drawTasks[i])->work, task_->work);
  // Sub-modules on their records inside the work, then the base archive.
  const std::vector<std::string> log = {"res init " + n(offsetof(BrRootWork, res)),
                                        "panel init",
                                        "hero init",
                                        "semblan init",
                                        "seq init " + n(offsetof(BrRootWork, seqWork)),
                                        "lvpnl init",
                                        "preview init",
                                        "param init",
                                        "request base"};
  EXPECT_EQ(rec().log, log);
  EXPECT_EQ(br_root_work_global(), task_->work);
  EXPECT_EQ(w_->flags, 0u);
  EXPECT_EQ(w_->pending, kBrRootBaseArchive);
  EXPECT_EQ(w_->loaded, 0u);
  EXPECT_EQ(w_->state, kBrRootStart);
  EXPECT_EQ(w_->rewardPercent, 100);
  EXPECT_EQ(w_->wonCount, 0);
  EXPECT_EQ(qz_guest_read32(kSndBattleVoiceWord), 0u);
  // The summary copy: drops, members without the hero, the hand-over block.
  EXPECT_EQ(w_->dropCount, 2);
  EXPECT_EQ(w_->drops[1].item, 5003);
  EXPECT_EQ(w_->memberCount, 1);
  EXPECT_EQ(w_->memberIds[0], 4);
  EXPECT_EQ(w_->handOver.flagBit1, 1);
  EXPECT_EQ(w_->handOver.encounter, 321);
  EXPECT_EQ(w_->handOver.killed, 3);
  EXPECT_EQ(w_->handOver.topLevel, 14);
  EXPECT_EQ(w_->handOver.averageLevel, 11);
  // The backdrop: the whole screen in (0, 120, 180, 255) at depth 0.
  const BpQuad& q = w_->backdrop;
  EXPECT_EQ(q.v[0].x, 0.0f);
  EXPECT_EQ(q.v[2].x, 640.0f);
  EXPECT_EQ(q.v[2].y, 448.0f);
  EXPECT_EQ(q.v[3].z, 0.0f);
  EXPECT_EQ(int(q.v[1].r), 0);
  EXPECT_EQ(int(q.v[1].g), 120);
  EXPECT_EQ(int(q.v[1].b), 180);
  EXPECT_EQ(int(q.v[1].a), 255);
}

// ---- Experience ----

TEST_F(BrRootTest, ShareOfExperiencePerPartyUnit) {
  struct Case {
    int32_t exp, party;
    bool card;
    int32_t percent, share;
    uint32_t panelFlags;
  };
  const Case cases[] = {
      {0, 3, false, 100, 0, 0},   // nothing to share
      {2, 3, false, 100, 1, 0},   // a positive share below 1 is 1
      {10, 4, false, 100, 2, 0},  // 2.5 truncated
      {7, 3, true, 150, 3, 1},    // 7 x 150 / 100 = 10.5, / 3 = 3.5
      {7, 3, true, 100, 2, 0},    // the card game's 100 is no bonus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exp * 1000 + c.percent);
    if (br_root_work_global()) {
      func_001f1c20(task_);
      for (int i = 0; i < 3; ++i) kwlnTaskMain();
    }
    rec().card = nullptr;
    create(summary(c.exp, c.party, {1}, c.card ? 0x1 : 0));
    w_->rewardPercent = c.percent;
    hero(5, 436);
    rec().log.clear();
    compute();
    EXPECT_EQ(w_->expPerMember, c.share);
    ASSERT_FALSE(rec().log.empty());
    // The hero: its level, the average killed level, the share, the encounter and the party size.
    EXPECT_EQ(rec().log[0], "adjust 5 11 " + n(c.share) + " 321 " + n(c.party));
    EXPECT_EQ(w_->heroExp, 500 + c.share);
    EXPECT_EQ(only(rec().log, "panel set up").at(0),
              "panel set up flags " + n(c.panelFlags) + " exp " + n(500 + c.share) + " rows");
    EXPECT_EQ(w_->flags & kBrRootExpComputed, kBrRootExpComputed);
    EXPECT_EQ(w_->flags & kBrRootPanelsShown, kBrRootPanelsShown);
  }
  // Computing twice is reported.
  compute();
  EXPECT_EQ(rec().asserts, std::vector<int>{1539});
}

TEST_F(BrRootTest, HeroLevelUpSetsTheStockCapacityFlagsOnce) {
  struct Case {
    int level;
    uint32_t exp;
    bool flag4620Before;
    int after;
    bool grew;
    std::vector<int> setFlags;
  };
  // The stand-in pays 100 x level (the share is 0).
  const Case cases[] = {
      {9, 2068, false, 12, true, {4620, 4621}},         // 2068 + 900 = 2968: level 12
      {9, 2068, true, 12, true, {4620, 4621}},          // 4620 held already: only 4621 is new
      {9, 600, false, 9, false, {}},                    // 600 + 900 = 1500: still 9, no flag touched
      {19, 9310, false, 20, true, {4620, 4621, 4609}},  // 9310 + 1900 = 11210: level 20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100000 + int(c.exp));
    if (br_root_work_global()) {
      func_001f1c20(task_);
      for (int i = 0; i < 3; ++i) kwlnTaskMain();
    }
    create(summary(0, 1));
    hero(c.level, c.exp);
    for (int f : {4620, 4621, 4609, 4610}) datSetFlag(f, 0);
    if (c.flag4620Before) datSetFlag(4620, 1);
    compute();
    EXPECT_EQ(datGameData().heroUnit.level, c.after);
    EXPECT_EQ(w_->heroLevelBefore, c.level);
    EXPECT_EQ(w_->heroLevelAfter, c.after);
    EXPECT_NE(stdout_.find("player lv " + n(c.level) + " -> " + n(c.after) + "\n"), std::string::npos);
    EXPECT_EQ((w_->flags & kBrRootHeroLevelUp) != 0, c.after != c.level);
    EXPECT_EQ((w_->flags & kBrRootCapacityGrew) != 0, c.grew);
    std::vector<int> set;
    for (int f : {4620, 4621, 4609, 4610})
      if (datGetFlag(f)) set.push_back(f);
    EXPECT_EQ(set, c.setFlags);
    EXPECT_EQ(w_->lastStep, c.after != c.level ? kBrRootLastHero : kBrRootLastNone);
  }
}

TEST_F(BrRootTest, HeroSemblansArePaidByLevelOrGrowthSkillAndListedWhenTheyCanLevelUp) {
  create(summary(30, 3));  // share 10
  steady_hero();
  datGameData().equippedStockSlot = 1;
  stock(0, 20, 5, 10, {100, 553, 555});  // 555 before 553 whatever their order
  stock(1, 21, 5, kExpLevel6 - 510);     // equipped: 100 x 5 + 10 brings it to level 6's total
  stock(2, 22, 5, 10, {100, 101});       // no growth skill: nothing
  stock(3, 23, 7, 10, {554});
  compute();
  EXPECT_EQ(only(rec().log, "adjust"),
            (std::vector<std::string>{"adjust 30 11 10 321 3", "adjust skill 5 11 10 555 321 3",
                                      "adjust 5 11 10 321 3", "adjust skill 7 11 10 554 321 3"}));
  EXPECT_EQ(datGameData().stock[0].exp, 10u + 555u);
  EXPECT_EQ(datGameData().stock[1].exp, kExpLevel6);
  EXPECT_EQ(datGameData().stock[2].exp, 10u);
  EXPECT_EQ(datGameData().stock[3].exp, 10u + 554u);
  // Only the equipped Semblan reached its next level.
  EXPECT_EQ(w_->semblanCount, 1);
  EXPECT_EQ(w_->semblanList[0], 21);
  EXPECT_TRUE(w_->flags & kBrRootSemblanLevelUp);
  EXPECT_EQ(w_->lastStep, kBrRootLastSemblans);
}

TEST_F(BrRootTest, MembersAndCharacterSixSemblanGrow) {
  create(summary(40, 4, {3, 1, 6, 2}));  // share 10
  steady_hero();
  outside().levels[datGetUnit(3)] = 7;
  outside().levels[datGetUnit(6)] = 9;
  outside().levels[datGetUnit(2)] = 4;
  // Character 6's party Semblan 197 at level 8, two skills learned at 9 and one at 10.
  tables->set_party(197, 6, {{8, 1, 60}, {9, 1, 61}, {9, 2, 40}, {10, 1, 62}, {12, 1, 63}});
  for (int l = 2; l <= 99; ++l) tables->set_party_exp(6, l, 1000u * static_cast<uint32_t>(l));
  DatSemblan& s6 = datGameData().members[6 - 2].semblan;
  std::memset(&s6, 0, sizeof s6);
  s6.flags = 1, s6.id = 197, s6.level = 8, s6.exp = 8000 + 2000 - 910;
  datSetFlag(320, 1);
  compute();
  // Members in summary order without the hero, each with its own level; then character 6 with
  // its character's level (9), not its Semblan's.
  EXPECT_EQ(only(rec().log, "friend"), (std::vector<std::string>{"friend 3 710", "friend 6 910", "friend 2 410"}));
  EXPECT_EQ(only(rec().log, "adjust").back(), "adjust 9 11 10 321 4");
  EXPECT_EQ(s6.level, 10);
  EXPECT_EQ(s6.exp, 10000u);
  // The skills learned at 9 and 10 (the forgotten entry is not one).
  ASSERT_EQ(w_->char6Count, 2);
  EXPECT_EQ(w_->char6Skills[0], 61);
  EXPECT_EQ(w_->char6Skills[1], 62);
  EXPECT_TRUE(w_->flags & kBrRootChar6Skills);
  EXPECT_EQ(w_->lastStep, kBrRootLastChar6);
  // Written into the Semblan only at the step that shows them.
  EXPECT_EQ(datSemblanFindSkillIdx(&s6, 61), -1);
  w_->flags |= kBrRootChar6Step;
  func_001f0eb0(task_);
  EXPECT_GE(datSemblanFindSkillIdx(&s6, 61), 0);
  EXPECT_GE(datSemblanFindSkillIdx(&s6, 62), 0);
  EXPECT_FALSE(w_->flags & kBrRootChar6Step);

  // Without flag 320 character 6's Semblan gets nothing.
  func_001f1c20(task_);
  for (int i = 0; i < 3; ++i) kwlnTaskMain();
  create(summary(40, 4, {1}));
  datSetFlag(320, 0);
  const uint32_t before = s6.exp;
  rec().log.clear();
  compute();
  EXPECT_EQ(s6.exp, before);
  EXPECT_EQ(only(rec().log, "adjust").size(), 1u);
}

// ---- The end ----

TEST_F(BrRootTest, DropsAndSemblansWonAreAddedAtTheEnd) {
  BtlResultRecord s = summary(0, 1);
  s.dropCount = 3;
  s.drops[0] = {4010, {}, 7};
  s.drops[1] = {5003, {}, 4};
  s.drops[2] = {4011, {}, 2};
  create(s);
  datSetItemCount(1, 4010, 95);
  datSetItemCount(1, 4011, 3);
  w_->won[0] = 30, w_->won[1] = 31, w_->wonCount = 2;
  w_->flags |= kBrRootRunning;
  brRootAddRewardItems(task_);
  EXPECT_EQ(datGetItemCount(1, 4010), 99);
  EXPECT_EQ(datGetItemCount(1, 4011), 5);
  EXPECT_EQ(datGetFlag(5003 - 4488), 1);
  EXPECT_NE(datSemblanGetHeroSemblanById(30), nullptr);
  EXPECT_NE(datSemblanGetHeroSemblanById(31), nullptr);
  EXPECT_EQ(w_->state, kBrRootFinished);
  EXPECT_EQ(brRootIsResultActive(task_), 0);
}

TEST_F(BrRootTest, PartyIdsAreTheHeroAndTheSurvivingMembers) {
  create(summary(0, 3, {5, 1, 8}));
  uint16_t ids[5] = {};
  int32_t count = 0;
  brRootGetPartyIds(ids, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 5);
  EXPECT_EQ(ids[2], 8);
}

// ---- Whole results ----

TEST_F(BrRootTest, ResultWithoutGrowthEndsOnTheFirstConfirm) {
  BtlResultRecord s = summary(0, 1);
  s.dropCount = 1;
  s.drops[0] = {4010, {}, 1};
  create(s);
  steady_hero();
  rec().answer["base loading"] = 1;
  // Before the gate opens nothing happens but the archive polling.
  EXPECT_TRUE(only(pass(), "panel s").empty());
  EXPECT_EQ(w_->state, kBrRootStart);
  rec().answer["base loading"] = 0;
  func_001f1b20(task_);
  EXPECT_NE(func_001f1b40(task_), 0);
  auto log = pass();
  EXPECT_EQ(only(log, "panel s"), (std::vector<std::string>{"panel set up flags 0 exp 3000 rows 4010x1", "panel show"}));
  EXPECT_EQ(only(log, "bgm"), std::vector<std::string>{"bgm 60"});
  EXPECT_EQ(w_->state, kBrRootGate);
  // The gate stays open while the panels enter.
  rec().answer["panel busy"] = 1;
  pass();
  EXPECT_NE(func_001f1b40(task_), 0);
  rec().answer["panel busy"] = 0;
  pass();
  EXPECT_EQ(func_001f1b40(task_), 0);
  EXPECT_EQ(w_->state, kBrRootWaitBegin);
  // No growth: the battle may request the field archives at once.
  EXPECT_EQ(func_001f1f40(), 1);
  brRootBeginResult(task_);
  EXPECT_NE(brRootIsResultActive(task_), 0);
  // The first update after the begin skips the state machine, even with Cross pressed.
  press(0x40);
  log = pass();
  EXPECT_TRUE(only(log, "fade").empty());
  EXPECT_EQ(w_->state, kBrRootConfirm);
  // Now the press fades out over one frame and hides the panels.
  log = pass();
  EXPECT_EQ(only(log, "fade"), (std::vector<std::string>{"fade out", "fade type 5", "fade duration 1"}));
  EXPECT_EQ(only(log, "panel hide").size(), 1u);
  EXPECT_FALSE(w_->flags & kBrRootPanelsShown);
  press(0);
  rec().answer["panel busy"] = 1;
  pass();
  EXPECT_NE(brRootIsResultActive(task_), 0);
  rec().answer["panel busy"] = 0;
  pass();
  EXPECT_EQ(brRootIsResultActive(task_), 0);
  EXPECT_EQ(w_->state, kBrRootFinished);
  EXPECT_EQ(datGetItemCount(1, 4010), 1);
  // The battle ends the result: the global goes at once, the sub-modules with the task.
  const GuestAddress work = task_->work;
  func_001f1c20(task_);
  EXPECT_EQ(br_root_work_global(), 0u);
  log = run_until([&] {
    const auto& f = engine_standin::state().freed;
    return std::find(f.begin(), f.end(), work) != f.end();
  });
  std::vector<std::string> shutdowns;
  for (const std::string& s : log)
    if (s.find("shutdown") != std::string::npos) shutdowns.push_back(s);
  EXPECT_EQ(shutdowns, (std::vector<std::string>{"semblan shutdown", "hero shutdown", "panel shutdown",
                                                     "res shutdown", "seq shutdown", "lvpnl shutdown",
                                                     "preview shutdown", "param shutdown"}));
  EXPECT_TRUE(rec().asserts.empty());
}

TEST_F(BrRootTest, HeroLevelUpWithNewCapacityShowsThreeMessages) {
  create(summary(0, 1));
  hero(9, 2068);  // 900 more: level 12, flags 4620 and 4621 new
  func_001f1b20(task_);
  pass();
  pass();
  ASSERT_EQ(w_->state, kBrRootWaitBegin);
  EXPECT_EQ(func_001f1f40(), 0);  // growth to show: the field archives wait for the exit
  EXPECT_EQ(w_->lastStep, kBrRootLastHero);
  brRootBeginResult(task_);
  pass();
  press(0, 0x10);  // a held Triangle confirms too
  auto log = pass();
  press(0);
  // With growth there is no fade: straight into the hero's level-up, which needs the level archive.
  EXPECT_TRUE(only(log, "fade").empty());
  EXPECT_EQ(only(log, "request"), std::vector<std::string>{"request level"});
  EXPECT_EQ(w_->state, kBrRootHeroStep);
  rec().answer["lvh loading"] = 1;
  pass();
  EXPECT_EQ(w_->heroStep, 0);
  rec().answer["lvh loading"] = 0;
  rec().answer["fade done"] = 1;
  log = run_until([&] { return w_->state == kBrRootFinished; });
  const std::vector<std::string> want = {
      "window open file0", "value 0 0 12", "message 2", "panel hide", "hero level up", "lvpnl set up",
      "play 3 SOUND2\\EVENT\\EVE_530.ADX", "lvpnl entrance", "update 0", "close 0", "message 3", "update 0",
      "close 0", "value 0 0 8", "message 4", "cue 1 0 8 0", "update 1", "close 1", "fade out", "fade type 2",
      "hero release"};
  std::vector<std::string> seen;
  for (const std::string& s : log)
    if (!is_draw(s)) seen.push_back(s);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(w_->windowOwner, kBrRootOwnerFile0);
  EXPECT_EQ(brRootIsResultActive(task_), 0);
  EXPECT_TRUE(rec().asserts.empty());
}

TEST_F(BrRootTest, AllGrowthStepsRunInOrderWithTheirWindowsAndDraws) {
  create(summary(0, 1));
  steady_hero();
  datGameData().equippedStockSlot = 0;
  stock(0, 40, 5, kExpLevel6 - 500);
  stock(1, 41, 5, kExpLevel6 - 555, {555});
  // Character 6 learns two skills; its Semblan's learnable positions pick the messages.
  tables->set_party(197, 6, {{6, 1, 70}, {6, 1, 71}});
  for (int l = 2; l <= 99; ++l) tables->set_party_exp(6, l, 1000u * static_cast<uint32_t>(l));
  DatSemblan& s6 = datGameData().members[6 - 2].semblan;
  std::memset(&s6, 0, sizeof s6);
  s6.flags = 1, s6.id = 197, s6.level = 5, s6.exp = 5400;
  outside().levels[datGetUnit(6)] = 6;
  datSetFlag(320, 1);
  tables->set_name(40, "Alpha");
  tables->set_name(41, "Beta");
  func_001f1b20(task_);
  pass();
  pass();
  ASSERT_EQ(w_->state, kBrRootWaitBegin);
  ASSERT_EQ(w_->char6Count, 2);
  ASSERT_EQ(w_->semblanCount, 2);
  EXPECT_EQ(w_->lastStep, kBrRootLastSemblans);
  brRootBeginResult(task_);
  pass();
  press(0x20);  // Circle
  pass();
  press(0);
  EXPECT_EQ(w_->state, kBrRootChar6);
  EXPECT_TRUE(w_->flags & kBrRootChar6Step);
  // During the skill step the panels draw from draw task 1, before the level-up panel.
  auto log = pass();
  EXPECT_EQ(only(log, "panel draw"), std::vector<std::string>{"panel draw@5256"});
  std::vector<std::string> seen;
  for (const std::string& s : log)
    if (!is_draw(s)) seen.push_back(s);
  log = run_until([&] { return w_->state == kBrRootSemblanStep && w_->semblanStep == 4; });
  for (const std::string& s : log)
    if (!is_draw(s)) seen.push_back(s);
  const std::vector<std::string> want_skills = {
      "window open file1", "value 0 5 70", "message 0", "update 1", "close 1", "value 0 5 70", "message 6",
      "update 1", "close 1", "value 0 5 71", "message 1", "update 1", "close 1", "value 0 5 71", "message 6",
      "update 1", "close 1",
      // twelve updates of waiting, then the skills go in and the window opens on file 0
      "window destroy", "window open file0",
      // the Semblans' step starts at once on the open window
      "string 0 Alpha", "message 1", "update 1", "close 1", "window destroy", "lvpnl set up", "semblan load 40",
      "seq start 0 40", "preview open " + n(0x1E90000) + " 40"};
  EXPECT_EQ(seen, want_skills);
  EXPECT_GE(datSemblanFindSkillIdx(&s6, 71), 0);
  EXPECT_EQ(w_->windowOwner, kBrRootOwnerGrowth);
  EXPECT_TRUE(w_->flags & kBrRootBackdrop);
  // The level-up panel was never set up before: the Semblans' step sets it up.
  EXPECT_TRUE(w_->flags & kBrRootLvpnlSetUp);
  EXPECT_EQ(only(log, "lvpnl set up").size(), 1u);
  EXPECT_EQ(only(log, "panel draw").back(), "panel draw@6335");
  // The backdrop draws behind the growth with its render states.
  log = pass();
  const std::vector<std::string> backdrop = {"rs 8=0", "rs 6=0", "rs 9=2", "gs 3=0x717FB", "gs 2=0x44",
                                             "rs 1=0", "tri 012", "tri 023", "hero draw@4207", "seq draw@4207"};
  const auto at = std::find(log.begin(), log.end(), "rs 8=0");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 10), backdrop);
  // Step 4 built the preview and the panel; the panels were shown, so they hide instead of a fade-in.
  EXPECT_EQ(only(log, "p"), (std::vector<std::string>{"preview show", "param build", "panel hide",
                                                       "play 3 SOUND2\\EVENT\\EVE_530.ADX", "param draw@6315",
                                                       "panel draw@6335"}));
  EXPECT_EQ(w_->semblanStep, 5);
  rec().answer["fade done"] = 1;
  rec().answer["seq running"] = 1;
  EXPECT_EQ(only(pass(), "seq level"), std::vector<std::string>{"seq level up message"});
  pass();
  EXPECT_EQ(w_->semblanStep, 6);
  rec().answer["seq running"] = 0;
  log = pass();
  EXPECT_EQ(only(log, "s"), (std::vector<std::string>{"seq start 0 41", "semblan set 41", "seq draw@4207"}));
  EXPECT_EQ(only(log, "param reset").size(), 1u);
  // The second Semblan: no panels any more, so a fade-in of type 2.
  log = pass();
  EXPECT_EQ(only(log, "fade"), (std::vector<std::string>{"fade type 2", "fade in"}));
  pass();  // level-up message
  log = pass();  // the sequence has ended: the backdrop goes and the screen fades out
  EXPECT_FALSE(w_->flags & kBrRootBackdrop);
  EXPECT_EQ(only(log, "fade"), (std::vector<std::string>{"fade out", "fade type 2"}));
  log = pass();
  EXPECT_EQ(only(log, "semblan destroy").size(), 1u);
  EXPECT_EQ(only(log, "close"), std::vector<std::string>{"close 1"});
  EXPECT_EQ(w_->state, kBrRootFinished);
  EXPECT_TRUE(rec().asserts.empty());
}

TEST_F(BrRootTest, SecondScenarioRenumbersCharacterSixSkillMessages) {
  create(summary(0, 1));
  steady_hero();
  datSetScenarioMode(1);
  // Learnable positions 0 and 1 are known; the step shows positions 2, 3 and 4.
  tables->set_party(197, 6, {{2, 1, 80}, {3, 1, 81}, {6, 1, 82}, {6, 1, 83}, {6, 1, 84}});
  for (int l = 2; l <= 99; ++l) tables->set_party_exp(6, l, 1000u * static_cast<uint32_t>(l));
  DatSemblan& s6 = datGameData().members[6 - 2].semblan;
  std::memset(&s6, 0, sizeof s6);
  s6.flags = 1, s6.id = 197, s6.level = 5, s6.exp = 5400;
  outside().levels[datGetUnit(6)] = 6;
  datSetFlag(320, 1);
  func_001f1b20(task_);
  pass();
  pass();
  ASSERT_EQ(w_->char6Count, 3);
  EXPECT_EQ(w_->lastStep, kBrRootLastChar6);
  brRootBeginResult(task_);
  pass();
  press(0x40);
  pass();
  press(0);
  rec().answer["panel busy"] = 0;
  const auto log = run_until([&] { return w_->state == kBrRootFinished; });
  EXPECT_EQ(only(log, "message"), (std::vector<std::string>{"message 7", "message 6", "message 3", "message 6",
                                                             "message 8", "message 6"}));
  // The skill step is the last: it fades out over one frame and hides the panels itself.
  EXPECT_EQ(only(log, "fade"), (std::vector<std::string>{"fade out", "fade type 5", "fade duration 1"}));
  EXPECT_EQ(only(log, "panel hide").size(), 1u);
  EXPECT_TRUE(only(log, "window open file0").empty());
  datSetScenarioMode(0);
}

TEST_F(BrRootTest, CardModeHandsOverToTheCardGameAndDropsTheFieldArchives) {
  qz_fn_register_sig(kCardUpdate, reinterpret_cast<const void*>(&card_update), "ip");
  qz_fn_register_sig(kCardDestroy, reinterpret_cast<const void*>(&card_destroy), "vp");
  rec().card = kwlnTaskCreate(nullptr, "shuffle root", 11, card_update, card_destroy, nullptr);
  ASSERT_NE(rec().card, nullptr);
  const GuestAddress card = qz_h2g(rec().card);
  create(summary(9, 3, {1}, 0x1));
  hero(9, 2068);
  EXPECT_EQ(only(rec().log, "card"),
            (std::vector<std::string>{"card create " + n(offsetof(BrRootWork, handOver)), "card request ground"}));
  EXPECT_TRUE(only(rec().log, "request base").empty());
  EXPECT_EQ(w_->pending, kBrRootGroundArchive);
  EXPECT_EQ(w_->cardTask, card);
  rec().answer["ground pending"] = 1;
  func_001f1b20(task_);
  pass();
  EXPECT_EQ(w_->state, kBrRootStart);
  rec().answer["ground pending"] = 0;
  auto log = pass();
  EXPECT_EQ(only(log, "c"), (std::vector<std::string>{"cue 1 0 6 14", "card intro"}));
  EXPECT_EQ(only(log, "bgm"), std::vector<std::string>{"bgm 78"});
  EXPECT_TRUE(only(log, "panel s").empty());  // no experience before the card game
  rec().answer["intro running"] = 1;
  pass();
  EXPECT_EQ(w_->state, kBrRootGate);
  rec().answer["intro running"] = 0;
  pass();
  EXPECT_EQ(w_->state, kBrRootWaitBegin);
  log.clear();
  rec().log.clear();
  brRootBeginResult(task_);
  EXPECT_EQ(rec().log, (std::vector<std::string>{"card camera", "request base"}));
  EXPECT_TRUE(w_->flags & kBrRootCardTaskAlive);
  // While the card game runs the battle asks the card game whether its round is ready.
  rec().answer["round ready"] = 1;
  EXPECT_EQ(func_001f1f40(), 1);
  rec().answer["round ready"] = 0;
  EXPECT_EQ(func_001f1f40(), 0);
  rec().answer["card running"] = 1;
  pass();
  pass();
  EXPECT_EQ(w_->state, kBrRootCardRuns);
  // The game's end: the reward's Semblans and percentage, then the experience with the bonus.
  rec().answer["card running"] = 0;
  rec().answer["reward percent"] = 150;
  rec().won_ids[0] = 50, rec().won_count = 1;
  log = pass();
  EXPECT_EQ(w_->rewardPercent, 150);
  EXPECT_EQ(w_->expPerMember, 4);  // 9 x 150 / 100 / 3 = 4.5
  EXPECT_EQ(only(log, "panel set up"), std::vector<std::string>{"panel set up flags 1 exp 904 rows"});
  EXPECT_TRUE(only(log, "request lvh").empty());  // in card mode state 5 requests it
  EXPECT_EQ(w_->state, kBrRootDropField);
  // The field archives requested during the card game are waited for and dropped.
  pass();
  rec().answer["packs loaded"] = 1;
  log = pass();
  EXPECT_EQ(only(log, "drop"), std::vector<std::string>{"drop field archives"});
  log = pass();
  EXPECT_EQ(only(log, "request"), std::vector<std::string>{"request lvh"});
  log = pass();
  EXPECT_EQ(w_->state, kBrRootConfirm);
  EXPECT_EQ(w_->cardTask, 0u);
  EXPECT_FALSE(w_->flags & kBrRootCardTaskAlive);
  log = run_until([] { return false; }, 4);
  EXPECT_EQ(only(log, "card destroyed").size(), 1u);
  EXPECT_EQ(func_001f1f40(), 0);
  // The won Semblan joins the stock at the end.
  w_->flags &= ~kBrRootGrowthMask;
  w_->lastStep = kBrRootLastNone;
  brRootAddRewardItems(task_);
  EXPECT_NE(datSemblanGetHeroSemblanById(50), nullptr);
}

}  // namespace
}  // namespace dat_test
