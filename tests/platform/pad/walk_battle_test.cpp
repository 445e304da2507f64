// The walker's battles: rule selection over unit views, the affinity word, cursor moves in a list
// and their error text over planted records; the driver where every foreign read yields 0 (this
// game) and over a synthetic battle, frame by frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Kernel/Kwln/kwln_task.h"
#include "Main/Battle/Cmd/bcm_main.h"
#include "Main/Battle/Data/datUnit.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat_record.h"
#include "platform/pad/walk_script.h"
#include "walk_fixture.h"

using ::testing::HasSubstr;

namespace {

using namespace walk_test;


QzwalkBattleRule rule(const char* text) {
  QzwalkBattleRule r;
  EXPECT_TRUE(qzwalk_battle_rule_parse(text, &r)) << text;
  return r;
}

QzwalkUnitView unit(uint32_t id, uint32_t hp, uint32_t status = 0) {
  QzwalkUnitView v{};
  v.id = id, v.hp = hp, v.sp = 50, v.status = status;
  return v;
}

// ---- Rules ----

TEST(WalkBattleRules, SelectionByCharacterHealthDeathAndAffliction) {
  QzwalkRuleRequest q{};
  q.character = 2;
  q.party[0] = unit(1, 30);
  q.party[1] = unit(2, 20, 0x4);
  q.party[2] = unit(3, 0, 0x4);
  q.party[3] = unit(4, 20);
  q.party_count = 4;
  q.enemies[0] = unit(300, 10);
  q.enemy_count = 1;
  uint32_t ally = 9, enemy = 9;
  struct Case {
    std::vector<const char*> rules;
    uint32_t skip;
    int index;
    uint32_t ally, enemy;
  };
  const Case cases[] = {
      {{"enemy:300@1=cross", "enemy:300=circle"}, 0, 1, 0, 300},  // for character 1 only: passed over
      {{"enemy:300=cross", "enemy:300=circle"}, 1, 1, 0, 300},    // in the skip mask
      {{"hp<40=cross"}, 0, 0, 2, 0},                              // 20 and 20 below 30: the earlier
      {{"hp<25=cross"}, 0, 0, 2, 0},
      {{"dead=cross"}, 0, 0, 3, 0},
      {{"afflicted:4=cross"}, 0, 0, 2, 0},  // the dead member 3 is afflicted too
      {{"sp<51=cross"}, 0, 0, 0, 0},
      {{"enemy:301=cross", "status:0x8=cross"}, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<QzwalkBattleRule> rules;
    for (const char* t : c.rules) rules.push_back(rule(t));
    q.skip_mask = c.skip;
    SCOPED_TRACE(c.rules[0]);
    EXPECT_EQ(qzwalk_battle_rule_select(rules.data(), int(rules.size()), &q, &ally, &enemy), c.index);
    EXPECT_EQ(ally, c.ally);
    EXPECT_EQ(enemy, c.enemy);
  }
  // "hp<" picks the lower of two living members below N; no dead member: "dead" does not match.
  q.party[3].hp = 15;
  q.party[2].hp = 5;
  const QzwalkBattleRule hp = rule("hp<40=cross"), dead = rule("dead=cross"), afflicted = rule("afflicted:4=cross");
  EXPECT_EQ(qzwalk_battle_rule_select(&hp, 1, &q, &ally, &enemy), 0);
  EXPECT_EQ(ally, 3u);
  EXPECT_EQ(qzwalk_battle_rule_select(&dead, 1, &q, &ally, &enemy), -1);
  q.party[1].hp = 0;  // only a dead member is afflicted now
  q.party[2].status = 0;
  EXPECT_EQ(qzwalk_battle_rule_select(&afflicted, 1, &q, &ally, &enemy), -1);
  q.character = 9;
  EXPECT_EQ(qzwalk_battle_rule_select(&hp, 1, &q, &ally, &enemy), -1);
}

TEST(WalkBattleRules, EnemyAffinityWord) {
  struct Case {
    uint32_t word, passives;
    int guard, broken, wall;
    uint32_t result;
  };
  const Case cases[] = {
      {0x0800, 0, 0, 0, 0, 0x08000000 + 125},        // low byte 0, bit 11: weak, 125 percent
      {0x0100, 0, 0, 0, 0, 0x01000000 + 100},        // blocked
      {0x1000, 0, 0, 0, 0, 0x10000000 + 50},         // resisted
      {0x0014, 0, 0, 0, 0, 100},                     // 20 x 5
      {0x0800, 0, 1, 0, 0, 100},                     // weakness guarded
      {0x0014, 1, 0, 0, 0, 0x10000032},              // first passive: resist
      {0x0014, 8, 0, 0, 0, 0x04000064},              // fourth passive
      {0x0100, 0, 0, 1, 0, 100},                     // broken
      {0x0014, 0, 0, 0, 1, 0x10000032},              // wall
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzwalk_enemy_affinity(c.word, c.passives, c.guard, c.broken, c.wall), c.result) << std::hex << c.word;
}

// "weak:" and "hits:" name an element 0 to 7: a script line with more is refused at its parse,
// and a rule that names one of 32 or more (built by its caller) matches no enemy, where the
// shift by it was undefined (on this machine the element's low five bits were taken).
TEST(WalkBattleRules, AnElementPastTheMasksMatchesNothing) {
  QzwalkBattleRule r;
  for (const char* text : {"weak:8=cross", "weak:32=cross", "hits:40=cross", "hits:4294967304=cross"})
    EXPECT_EQ(qzwalk_battle_rule_parse(text, &r), 0) << text;
  QzwalkRuleRequest q{};
  q.character = 1;
  q.party[0] = unit(1, 30);
  q.party_count = 1;
  q.enemies[0] = unit(300, 10);
  q.enemies[0].weak_mask = 1u << 8;
  // Nothing blocked or resisted: every element below 32 "hits".
  q.enemy_count = 1;
  uint32_t ally = 9, enemy = 9;
  for (const char* text : {"weak:7=cross", "hits:7=cross"}) {
    SCOPED_TRACE(text);
    r = rule(text);
    for (const uint32_t element : {40u, 0xFFFFFFFFu}) {
      r.value = element;
      EXPECT_EQ(qzwalk_battle_rule_select(&r, 1, &q, &ally, &enemy), -1) << element;
      EXPECT_EQ(enemy, 0u);
    }
  }
  q.enemies[0].weak_mask = 1u << 7;
  r = rule("weak:7=cross");
  EXPECT_EQ(qzwalk_battle_rule_select(&r, 1, &q, &ally, &enemy), 0);
  EXPECT_EQ(enemy, 300u);
}

// Offsets of the battle records the planting writes.
constexpr uint32_t kMainState = offsetof(BtlWork, stateBlock.state), kPlaying = offsetof(BtlWork, order);
constexpr uint32_t kPartyOldest = offsetof(BtlWork, unitLists[0].oldest), kEnemyOldest = offsetof(BtlWork, unitLists[1].oldest);
constexpr uint32_t kActUnit = offsetof(BtlAction, unit), kActState = offsetof(BtlAction, state);
constexpr uint32_t kActSelection = offsetof(BtlAction, selection.count),
                   kActCandidates = offsetof(BtlAction, selection.candidates);
constexpr uint32_t kUnitChar = offsetof(BtlUnit, charId), kUnitData = offsetof(BtlUnit, datUnit);
constexpr uint32_t kDataHp = offsetof(DatUnit, hp);

// Planted battle records: the work record, one acting hero, the skill, item and list tables.
struct Battle : Field {
  static constexpr uint32_t kTask = 0x380000, kWork = 0x381000, kAction = 0x382000, kHeroUnit = 0x383000,
                            kHeroData = 0x384000, kPanelTask = 0x385000, kPanel = 0x3C0000, kSkills = 0x390000,
                            kItems = 0x3A0000, kEnemyEntry = 0x3B0000, kEnemyUnit = 0x3B1000, kEnemyData = 0x3B2000;
  explicit Battle(bool task = true) {
    if (task) {
      Memory::task(kwln::kEndingHead, kTask, "battle");
    }
    set(kQzwalkBattleWorkWord, kWork);
    set(kWork + kMainState, 8);
    set(kWork + kPlaying, kAction);
    set(kAction + kActUnit, kHeroUnit);
    set(kAction + kActState, 5);
    set(kWork + kPartyOldest, kHeroUnit);
    set(kHeroUnit + kUnitChar, 1);  // character 1 in the low half
    set(kHeroUnit + kUnitData, kHeroData);
    set(kHeroData, 1u << 16);
    set(kHeroData + kDataHp, 40);
    // The command menu's list cursors in the battle panel task's work; the battle work's word
    // 1008 (another layout's) holds a decoy.
    set(kBpRootTask, kPanelTask);
    set(kPanelTask + offsetof(KwlnTask, work), kPanel);
    set(kWork + 1008, 0x387000);
    set(0x387000 + 4, 5u << 16);
    set(0x387000 + 8, 5u << 16);
    set(0x83A220, 0x10000000);
    set(0x7644A8, kSkills);
    set(0x7642A0, kItems);
  }
  // The cursor of the command menu's skill list (0) or item list (1).
  static uint32_t list_cursor(uint32_t list) {
    return kPanel + bp_root::kBcm + bcm::kLists + uint32_t(sizeof(BpList)) * list + offsetof(BpList, cursor);
  }
  void half_at(uint32_t a, uint32_t v) {
    uint32_t& w = words[a & ~3u];
    w = (a & 2) ? (w & 0xFFFF) | v << 16 : (w & 0xFFFF0000) | v;
  }
  void byte_at(uint32_t a, uint32_t v) {
    uint32_t& w = words[a & ~3u];
    w = (w & ~(0xFFu << 8 * (a & 3))) | v << 8 * (a & 3);
  }
  // The hero's skill list (character 1) with its cursor.
  void skills(const std::vector<uint32_t>& ids, uint32_t cursor) {
    for (size_t i = 0; i < ids.size(); ++i) {
      half_at(0x797F8C + 12 + 2 * uint32_t(i), ids[i]);
      set(kSkills + 40 * ids[i], 0x200);
    }
    set(list_cursor(0), cursor);
  }
  // Owned items 769 onward, each with a usable skill.
  void items(int count, uint32_t cursor) {
    for (int i = 0; i < count; ++i) {
      const uint32_t id = 769 + uint32_t(i), skill = 100 + uint32_t(i);
      byte_at(0x79757A + id, 1);
      half_at(kItems + 52328 + 68 * (id - 769), skill);
      set(kSkills + 40 * skill, 0x200);
    }
    set(list_cursor(1), cursor);
  }
  void enemy(uint32_t id, uint32_t hp, uint32_t word20) {
    set(kWork + kEnemyOldest, kEnemyUnit);
    set(kEnemyEntry + kActUnit, kEnemyUnit);  // the enemy's action
    set(kEnemyUnit + kUnitData, kEnemyData);
    set(kEnemyData, id << 16 | 4);
    set(kEnemyData + kDataHp, hp);
    set(kEnemyData + 20, word20);
  }
};

TEST(WalkBattleRules, ListMovesAndTheirErrorText) {
  const uint32_t values[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  int moves = 0;
  EXPECT_EQ(qzwalk_battle_list_moves(values, 10, 1, 19, &moves), 1);
  EXPECT_EQ(moves, -2);
  EXPECT_EQ(qzwalk_battle_list_moves(values, 10, 1, 16, &moves), 1);
  EXPECT_EQ(moves, 5);
  EXPECT_EQ(qzwalk_battle_list_moves(values, 10, 1, 20, &moves), 0);

  Battle b;
  b.items(10, 1);
  const QzwalkHost h = b.host();
  char error[256] = {};
  ASSERT_EQ(qzwalk::battle_list_key_moves(&h, Battle::kWork, 778 | kQzwalkStepItem, &moves, error, 256), 1);
  EXPECT_EQ(moves, -2);
  EXPECT_EQ(qzwalk::battle_list_key_moves(&h, Battle::kWork, 900 | kQzwalkStepItem, &moves, error, 256), 0);
  EXPECT_STREQ(error,
               "item:0x384 is not in character 1's Item list (10 entries: 0x301 0x302 0x303 0x304 0x305 0x306 0x307 "
               "0x308 ...)");
  b.skills({0x11, 0x12}, 0);
  EXPECT_EQ(qzwalk::battle_list_key_moves(&h, Battle::kWork, 0x13 | kQzwalkStepSkill, &moves, error, 256), 0);
  EXPECT_STREQ(error, "skill:0x13 is not in character 1's Skill list (2 entries: 0x11 0x12)");
}

// ---- The driver ----

TEST(WalkBattleDriver, ThisSystemNeverPressesAndWaitbtlWaitsToItsTimeout) {
  const uint32_t cross = 1u << kQzwalkCross;
  struct Case {
    const char* script;
    std::vector<uint32_t> pressed;
  };
  const Case cases[] = {
      {"battle:plan=cross;delay=0\nwait:60", {}},
      {"battle:plan=cross\ntimeout:40\nwaitbtl:menu", {0, 1, 2, 24, 25, 26}},
      {"battle:plan=cross\ntimeout:40\nwaitbtl:dead:5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ThisSystem m;
    const QzwalkHost h = m.host();
    const Script s = parse_ok(c.script);
    std::vector<uint32_t> pressed;
    uint32_t e = 0;
    for (; e < 70 && qzwalk_status(s.get()) == 0; ++e) {
      const uint32_t b = qzwalk_frame(s.get(), &h, 1000 + e);
      if (b) {
        EXPECT_EQ(b, cross);
        pressed.push_back(e);
      }
    }
    EXPECT_EQ(pressed, c.pressed);
    if (c.pressed.empty() && strstr(c.script, "wait:")) {
      EXPECT_EQ(qzwalk_status(s.get()), 1);
    } else {
      EXPECT_EQ(e, 42u);
      EXPECT_THAT(m.lines.back(), HasSubstr("': timeout;"));
    }
  }
}

// The presses of a script over `frames` frames from 1000: {first frame of a press, its mask, frames}.
struct Press {
  uint32_t at, mask, frames;
  bool operator==(const Press& o) const { return at == o.at && mask == o.mask && frames == o.frames; }
};
void PrintTo(const Press& p, std::ostream* os) { *os << "{" << p.at << ", " << p.mask << ", " << p.frames << "}"; }

std::vector<Press> presses(Battle& b, const std::string& text, uint32_t frames, QzwalkScript** keep = nullptr) {
  static Script s;
  s = parse_ok(text);
  const QzwalkHost h = b.host();
  std::vector<Press> out;
  for (uint32_t e = 0; e < frames; ++e) {
    const uint32_t mask = qzwalk_frame(s.get(), &h, 1000 + e);
    if (!mask) continue;
    if (!out.empty() && out.back().mask == mask && out.back().at + out.back().frames == e) ++out.back().frames;
    else out.push_back({e, mask, 1});
  }
  if (keep) *keep = s.get();
  return out;
}

TEST(WalkBattleDriver, TypesPlansSkillsDelaysAndGuardsOverASyntheticBattle) {
  const uint32_t up = 1, down = 2, right = 8, cross = 16, circle = 32, square = 128;
  {
    Battle b;
    EXPECT_EQ(presses(b, "battle:plan=cross,circle,square;delay=0\nwait:200", 100),
              (std::vector<Press>{{0, cross, 5}, {14, circle, 5}, {28, square, 5}}));
  }
  {
    Battle b;
    b.skills({0x11, 0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}, 4);  // 0x10 three above the cursor
    EXPECT_EQ(presses(b, "battle:plan=skill:0x10,cross;delay=0\nwait:200", 100),
              (std::vector<Press>{{0, up, 5}, {14, up, 5}, {28, up, 5}, {56, cross, 5}}));
    b.skills({0x11, 0x12, 0x10}, 0);
    EXPECT_EQ(presses(b, "battle:plan=skill:0x10;delay=0\nwait:200", 30),
              (std::vector<Press>{{0, down, 5}, {14, down, 5}}));
  }
  {
    Battle b;
    EXPECT_EQ(presses(b, "battle:plan=cross;delay=20;skip=0\nwait:200", 100), (std::vector<Press>{{20, cross, 5}}));
  }
  {
    Battle b;
    b.enemy(7, 30, 1u << 18);
    QzwalkScript* s = nullptr;
    EXPECT_EQ(presses(b, "battle:plan=square;delay=0;guard=7\nwait:200", 100, &s),
              (std::vector<Press>{{0, circle, 5}, {14, up, 5}, {28, cross, 5}}));
    EXPECT_EQ(s->driver.first_done[0], 0);
    // Not charged: the first-turn plan, which marks the slot.
    b.enemy(7, 30, 0);
    EXPECT_EQ(presses(b, "battle:plan=square;delay=0;guard=7\nwait:200", 20, &s), (std::vector<Press>{{0, square, 5}}));
    EXPECT_EQ(s->driver.first_done[0], 1);
  }
  {
    // Choosing a target: the selector is moved right until it points at the rule's enemy.
    Battle b;
    b.enemy(300, 30, 0);
    b.set(Battle::kAction + kActState, 6);
    b.set(Battle::kAction + kActSelection, 2);  // two candidates, the cursor on the first
    b.set(Battle::kAction + kActCandidates, 0x3C0000);
    b.set(0x3C0000 + kActUnit, 0x3C1000);
    b.set(0x3C1000 + kUnitData, 0x3C2000);
    b.set(0x3C2000, 301u << 16 | 4);
    b.set(0x3C2000 + kDataHp, 5);
    b.set(Battle::kAction + kActCandidates + 4, Battle::kEnemyEntry);
    QzwalkScript* s = nullptr;
    // The menu is not ready at action state 6 without a turn: the out-of-menu cross every 24 frames.
    EXPECT_EQ(presses(b, "battle:plan=cross;delay=0\nbattlerule:enemy:300=cross\nwait:200", 30, &s),
              (std::vector<Press>{{0, cross, 5}, {24, cross, 5}}));
    b.set(Battle::kAction + kActState, 5);
    const Script t = parse_ok("battle:plan=square;delay=0\nbattlerule:enemy:300=circle,cross\nwait:200");
    const QzwalkHost h = b.host();
    std::vector<Press> out;
    for (uint32_t e = 0; e < 60 && qzwalk_status(t.get()) == 0; ++e) {
      if (e == 1) b.set(Battle::kAction + kActState, 6);             // the menu asks for a target
      if (e == 20) b.set(Battle::kAction + kActSelection, 1u << 16 | 2);  // the selector moved to the second entry
      const uint32_t mask = qzwalk_frame(t.get(), &h, 1000 + e);
      if (!mask) continue;
      if (!out.empty() && out.back().mask == mask && out.back().at + out.back().frames == e) ++out.back().frames;
      else out.push_back({e, mask, 1});
    }
    EXPECT_EQ(out, (std::vector<Press>{{0, circle, 5}, {14, right, 5}, {28, cross, 5}}));
    EXPECT_THAT(b.lines, ::testing::Contains("battle rule 1 for character 1 (ally 0, enemy 300)"));
  }
}

TEST(WalkBattleDriver, ScriptedAndHostTurnsAndTheirFailures) {
  const uint32_t circle = 32, triangle = 64;
  Battle b;
  QzwalkScript* s = nullptr;
  EXPECT_EQ(presses(b, "battle:plan=cross;delay=0\nbattleturn:circle\nwait:200", 10, &s),
            (std::vector<Press>{{0, circle, 5}}));
  EXPECT_THAT(b.lines, ::testing::Contains("battle turn 1 for character 1"));
  // Without the driver, and beyond the limits.
  b.lines.clear();
  presses(b, "battlerule:dead=cross\n", 2);
  EXPECT_THAT(b.lines.back(), HasSubstr("battlerule: needs an active battle: driver"));
  std::string many = "battle:plan=cross\n";
  for (int i = 0; i < 17; ++i) many += "battlerule:dead=cross\n";
  presses(b, many, 4);
  EXPECT_THAT(b.lines.back(), HasSubstr("more than 16 battlerule: lines"));
  // The host's turns follow the scripted ones; a text that is not a turn fails.
  struct Host {
    static int turn(uint64_t, int line, char* buffer, int size) {
      snprintf(buffer, size_t(size), line == 0 ? "battleturn:triangle" : "frobnicate");
      return 1;
    }
  };
  Script t = parse_ok("battle:plan=cross;delay=0\nwait:2000");
  QzwalkHost h = b.host();
  h.battle_turn = Host::turn;
  std::vector<uint32_t> masks;
  for (uint32_t e = 0; e < 10; ++e) masks.push_back(qzwalk_frame(t.get(), &h, 1000 + e));
  EXPECT_EQ(masks[0], triangle);
  EXPECT_EQ(b.lines.back(), "battle turn 1 for character 1");
  b.set(Battle::kWork + kPlaying, Battle::kAction + 0x100);  // a new acting action
  b.set(Battle::kAction + 0x100 + kActUnit, Battle::kHeroUnit);
  b.set(Battle::kAction + 0x100 + kActState, 5);
  for (uint32_t e = 10; e < 20 && qzwalk_status(t.get()) == 0; ++e) qzwalk_frame(t.get(), &h, 1000 + e);
  EXPECT_EQ(qzwalk_status(t.get()), -1);
  EXPECT_THAT(b.lines.back(), HasSubstr("the host's battle turn is not a battleturn: line"));
}

}  // namespace

namespace {

// An enemy's passive skills come from its row of the enemy data table (62-byte rows): a first
// passive of element 0 turns the element's weakness into a resistance.
TEST(WalkBattleUnits, EnemyPassivesComeFromTheirEnemyTableRow) {
  constexpr uint32_t kTable = 0x3D0000, kAffinity = 0x3D8000;
  Battle b;
  b.set(kDatEnemyTableWord, kTable);
  b.set(0x7644B8, kAffinity);
  b.half_at(kAffinity, 0x0800);  // type 0, element 0: weak
  // Enemy 3's second skill lies at byte 202 of the table, half a word in.
  static_assert(sizeof(DatEnemyRow) * 3 + offsetof(DatEnemyRow, skills) + 2 == 202);
  b.half_at(kTable + uint32_t(sizeof(DatEnemyRow)) * 3 + uint32_t(offsetof(DatEnemyRow, skills)) + 2, 440);
  const QzwalkHost h = b.host();
  for (const uint32_t id : {2u, 3u}) {
    b.enemy(id, 30, 0);
    QzwalkUnitView v{};
    ASSERT_EQ(qzwalk::battle_unit(&h, Battle::kEnemyUnit, 1, &v), 1);
    EXPECT_EQ(v.id, id);
    EXPECT_EQ(v.weak_mask & 1, id == 2 ? 1 : 0) << id;
    EXPECT_EQ(v.resist_mask & 1, id == 3 ? 1 : 0) << id;
  }
}

}  // namespace
