// Guest state for the AI script commands' tests: the battle work with planted actions, units and
// data units (enemy-kind data units of id 10 + i), a running script record whose user data is the
// acting action, the commands' entries of the script command table bound through the binding
// tables, and recording stand-ins for the random roll, the skill-target collection, buff states,
// affinities, damage prediction, the attack-skill chooser and the boss rules.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Battle/btl_action.h"
#include "Battle/btl_ai.h"
#include "Battle/btl_ai_script.h"
#include "Battle/btl_target_select.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Script/scrScriptProcess.h"
#include "Script/scrTraceCode.h"
#include "battle_data_fixture.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/registry.h"

namespace ai_script_test {

constexpr GuestAddress kWork = 0x1B00000, kActions = 0x1B40000, kUnits = 0x1B50000, kDataUnits = 0x1B60000;
constexpr GuestAddress kRecord = 0x1B70000;
constexpr GuestAddress kCommandFns = 0x1E40000;  // where the command table's entries point: + 8 x id
constexpr int32_t kUnset = -12345;              // the result word before a command
constexpr uint32_t kWeak = 1u << 27;

struct Recorded {
  std::vector<int32_t> rolls;  // what the random roll gives, in order (0 when used up)
  std::vector<int32_t> asked;  // the n of each roll
  int32_t hitsAll = 0;         // what the skill-target collection answers
  std::vector<GuestAddress> stated;  // data units in the buff state of every mask
  std::vector<GuestAddress> weak;    // data units weak to the weak attribute
  int32_t weakAttribute = -2;        // -2: to every attribute
  std::vector<GuestAddress> nulled;  // data units that null every attribute
  std::vector<GuestAddress> reach;   // targets the attack-skill chooser finds a skill for
  int32_t predicted = 0;             // predicted HP change
  std::vector<std::string> log;      // boss rules called
  uint16_t encounter = 0;
  int32_t bossValue = 0;
};
inline Recorded& rec() {
  static Recorded r;
  return r;
}
inline bool in(const std::vector<GuestAddress>& v, GuestAddress a) {
  for (GuestAddress x : v)
    if (x == a) return true;
  return false;
}
inline int32_t roll(int32_t n) {
  Recorded& r = rec();
  r.asked.push_back(n);
  if (r.rolls.empty()) return 0;
  const int32_t v = r.rolls.front();
  r.rolls.erase(r.rolls.begin());
  return v;
}

class AiScriptTest : public battle_data_test::BattleDataTest {
 protected:
  void SetUp() override {
    BattleDataTest::SetUp();
    std::memset(qz_g2h(kWork), 0, sizeof(BtlWork));
    qz_guest_write32(kBtlWorkPointer, kWork);
    datClearCharIdBits();
    rec() = Recorded{};
    BtlAiCalls c = btlAiDefaultCalls();
    c.rand = roll;
    c.collect_for_skill = [](GuestAddress a, BtlTargetSelection* s, int32_t, int32_t) {
      btlTargetSelectionCollectUnits(a, s, kBtlTargetOtherSide, 0, 0);
      return rec().hitsAll;
    };
    c.buff_state = [](DatUnit* d, uint32_t) { return in(rec().stated, qz_h2g(d)) ? 1 : 0; };
    c.predict = [](int32_t, DatUnit*, DatUnit*, int32_t, int32_t, int32_t, uint32_t, int32_t) {
      return rec().predicted;
    };
    c.attack_skill_for = [](GuestAddress, GuestAddress t, int32_t, int32_t) { return in(rec().reach, t) ? 5 : -1; };
    btlAiUseCalls(&c);
    BtlAiCondCalls k = btlAiCondDefaultCalls();
    k.affinity = [](DatUnit* d, int32_t a) {
      const bool attr = rec().weakAttribute == -2 || a == rec().weakAttribute;
      if (in(rec().nulled, qz_h2g(d))) return 1u << 24;
      return attr && in(rec().weak, qz_h2g(d)) ? kWeak : 0u;
    };
    k.buff_state = c.buff_state;
    k.buff_level = [](DatUnit*, int32_t) { return 0; };
    k.element_known = [](GuestAddress, int32_t) { return 1; };
    btlAiCondUseCalls(&k);
    BtlAiScriptCalls b{};
    b.encounter = [] { return rec().encounter; };
    b.voice_104 = [](GuestAddress) { rec().log.push_back("voice104"); };
    b.voice_307 = [](GuestAddress) { rec().log.push_back("voice307"); };
    b.voice_a = [] { rec().log.push_back("voiceA"); };
    b.voice_b = [] { rec().log.push_back("voiceB"); };
    b.store_436 = [](int32_t v) { rec().log.push_back("store436 " + std::to_string(v)); };
    b.store_421 = [](int32_t v) { rec().log.push_back("store421 " + std::to_string(v)); };
    b.read_436 = [] { return rec().bossValue; };
    b.read_421 = [] { return rec().bossValue * 2; };
    b.word_432 = [] { return rec().bossValue + 100; };
    b.change_432 = [](GuestAddress) { rec().log.push_back("change432"); };
    b.store_flag = [](GuestAddress, int32_t v) {
      rec().log.push_back("flag " + std::to_string(v));
      return rec().bossValue;
    };
    b.boss_flag = [] { return static_cast<uint32_t>(rec().bossValue); };
    btlAiScriptUseCalls(&b);
    std::memset(qz_g2h(kRecord), 0, sizeof(ScrProcessRecord));
    qz_guest_write32(kScrCurrentScript, kRecord);
    for (uint32_t id = 0; id < 0x200; ++id) qz_guest_write32(kScrCommandTable + 8 * id, kCommandFns + 8 * id);
    qzpc_apply_patches();
  }
  void TearDown() override {
    btlAiUseCalls(nullptr);
    btlAiCondUseCalls(nullptr);
    btlAiScriptUseCalls(nullptr);
    qz_guest_write32(kScrCurrentScript, 0);
    qz_guest_write32(kBtlWorkPointer, 0);
  }

  static BtlWork* work() { return qz_guest_ptr<BtlWork>(kWork); }
  // Action i: a unit of `side` on the field whose data unit is enemy 10 + i at `hp` of 100 and
  // the level; running id 100 + i; joins the head of the action list.
  static GuestAddress action(int i, uint8_t side, uint16_t hp = 100, uint8_t level = 7) {
    const GuestAddress a = kActions + 1200 * i, u = kUnits + 2616 * i, d = kDataUnits + 80 * i;
    std::memset(qz_g2h(a), 0, 1200);
    std::memset(qz_g2h(u), 0, sizeof(BtlUnit));
    std::memset(qz_g2h(d), 0, 80);
    plant_enemy(10 + i, 100, 50).level = level;
    datUnitInit(qz_guest_ptr<DatUnit>(d), 1, 10 + i);
    qz_guest_ptr<DatUnit>(d)->hp = hp;
    BtlAction* r = btl_action_at(a);
    r->flagsB = kBtlActBHasUnit | kBtlActBInBattle;
    r->unit = u;
    r->uid = 900 + i;
    r->runningId = 100 + i;
    BtlUnit* un = qz_guest_ptr<BtlUnit>(u);
    un->side = side;
    un->datUnit = d;
    un->options = kBtlUnitOptOnField;
    r->next = work()->actionList;
    work()->actionList = a;
    return a;
  }
  static DatUnit* data(GuestAddress a) {
    return qz_guest_ptr<DatUnit>(qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit);
  }
  static GuestAddress data_addr(GuestAddress a) { return qz_guest_ptr<BtlUnit>(btl_action_at(a)->unit)->datUnit; }
  static BtlCommand& cmd(GuestAddress a) { return btl_action_at(a)->command; }
  static std::vector<GuestAddress> targets(GuestAddress a) {
    const BtlCommand& c = cmd(a);
    return {c.targets, c.targets + c.targetCount};
  }
  static int32_t handle(GuestAddress a) { return static_cast<int32_t>(0x80000000u | btl_action_at(a)->runningId); }
  static ScrProcessRecord* record() { return qz_guest_ptr<ScrProcessRecord>(kRecord); }
  // Runs command `id` through its table entry for the acting action with the parameters
  // (parameter 0 first); returns what the command returned.
  static int32_t run(uint32_t id, GuestAddress actor, std::vector<int32_t> params = {}) {
    ScrProcessRecord* r = record();
    r->userData = actor;
    r->depth = static_cast<int32_t>(params.size());
    for (size_t n = 0; n < params.size(); ++n) {
      r->types[params.size() - 1 - n] = kScrTypeInt;
      r->values[params.size() - 1 - n] = params[n];
    }
    r->types[27] = kScrTypeInt;
    r->values[27] = kUnset;
    const GuestAddress fn = qz_guest_read32(kScrCommandTable + 8 * id);
    return qz_fn_call_target<int32_t()>(fn, qz_fn_sig_parse("i"))();
  }
  static int32_t result() { return record()->values[27]; }
  // Runs the command and gives its result.
  static int32_t ask(uint32_t id, GuestAddress actor, std::vector<int32_t> params = {}) {
    EXPECT_NE(run(id, actor, std::move(params)), 0) << std::hex << id;
    return result();
  }
};

}  // namespace ai_script_test
