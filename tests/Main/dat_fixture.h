// Guest state for the game data store's tests: guest memory with the record filled with a
// pattern, recording stand-ins for the battle layer, the calendar and the script interpreter,
// and helpers that compare the record with a copy taken before an operation.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Main/dat.h"
#include "platform/runtime/guest_memory.h"
#include "platform/runtime/trap.h"

namespace dat_test {

// What the stand-ins answer and what they saw.
struct Outside {
  int32_t week_day = 3;
  int32_t holiday = 0;
  int32_t floor = 0;
  std::vector<int32_t> params;          // the running command's integer parameters
  std::vector<int32_t> returns;         // values set as the command's return
  std::map<DatUnit*, int32_t> levels;   // level by unit (default 1)
  std::map<DatUnit*, int32_t> max_hp, max_sp;
  std::vector<std::string> calls;
  std::vector<int32_t> draws;             // scripted results of the random draws, in order
  std::vector<int32_t> draw_ranges;       // the n of each draw taken
  std::map<std::pair<int32_t, int32_t>, int32_t> effect_counts;  // (character, effect) -> count
  std::map<int32_t, int32_t> attributes;  // skill -> attribute (default -1)
  int32_t skill_result = 0;               // what the battle layer's skill calls answer
};
inline Outside& outside() {
  static Outside o;
  return o;
}

inline int32_t level_of(DatUnit* u) {
  auto it = outside().levels.find(u);
  return it == outside().levels.end() ? 1 : it->second;
}
inline int32_t max_hp_of(DatUnit* u) { return outside().max_hp.count(u) ? outside().max_hp[u] : 0; }
inline int32_t max_sp_of(DatUnit* u) { return outside().max_sp.count(u) ? outside().max_sp[u] : 0; }
inline uint32_t bad_no_down(DatUnit* u) { return u->badStatus & 0xFFFFF; }
inline uint32_t set_bad(DatUnit* u, uint32_t bits) {
  if (bits & 0xFFFFF) u->badStatus = (u->badStatus & ~0xFFFFFu) | (bits & 0xFFFFF);
  u->badStatus |= bits & 0xFFF00000u;
  return u->badStatus;
}
inline uint32_t clear_bad(DatUnit* u, uint32_t bits) { return u->badStatus &= ~bits; }
inline int32_t week_day() { return outside().week_day; }
inline int32_t holiday() { return outside().holiday; }
inline int32_t int_para(int32_t i) {
  outside().calls.push_back("para " + std::to_string(i));
  return i >= 0 && static_cast<size_t>(i) < outside().params.size() ? outside().params[i] : 0;
}
inline void set_return(int32_t v) { outside().returns.push_back(v); }
inline int32_t current_floor() { return outside().floor; }
inline int32_t rand_draw(int32_t n) {
  Outside& o = outside();
  o.draw_ranges.push_back(n);
  const size_t k = o.draw_ranges.size() - 1;
  return k < o.draws.size() ? o.draws[k] : 0;
}
// A recognisable word for a packed affinity: the flag in bit 31, the packed value below.
inline uint32_t unpack_affinity(int32_t flag, int32_t packed) {
  return (flag ? 0x80000000u : 0) | 0x10000u | static_cast<uint16_t>(packed);
}
inline int32_t effect_count(int32_t character, int32_t effect) {
  auto it = outside().effect_counts.find({character, effect});
  return it == outside().effect_counts.end() ? 0 : it->second;
}
inline std::string unit_name(DatUnit* u) { return u ? std::to_string(u->charId) : "none"; }
inline int32_t usable_in_camp(int32_t skill) {
  outside().calls.push_back("camp " + std::to_string(skill));
  return outside().skill_result;
}
inline int32_t skill_cost_type(DatUnit* u, int32_t skill) {
  outside().calls.push_back("cost type " + unit_name(u) + " " + std::to_string(skill));
  return outside().skill_result;
}
inline int32_t skill_cost(DatUnit* u, int32_t skill) {
  outside().calls.push_back("cost " + unit_name(u) + " " + std::to_string(skill));
  return outside().skill_result;
}
inline int32_t skill_usability(DatUnit* u, int32_t skill) {
  outside().calls.push_back("usability " + unit_name(u) + " " + std::to_string(skill));
  return outside().skill_result;
}
inline int32_t apply_skill(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra) {
  outside().calls.push_back("apply " + std::to_string(skill) + " " + unit_name(user) + " " + unit_name(target) +
                            " " + std::to_string(extra));
  return outside().skill_result;
}
inline int32_t would_have_effect(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra) {
  outside().calls.push_back("effect " + std::to_string(skill) + " " + unit_name(user) + " " + unit_name(target) +
                            " " + std::to_string(extra));
  return outside().skill_result;
}
inline int32_t preview_skill(int32_t skill, DatUnit* user, DatUnit* target, int32_t extra, int32_t* hp, int32_t* sp,
                             int32_t* buffs) {
  outside().calls.push_back("preview " + std::to_string(skill) + " " + unit_name(user) + " " + unit_name(target) +
                            " " + std::to_string(extra));
  *hp = 11;
  *sp = 22;
  *buffs = 33;
  return outside().skill_result;
}
inline int32_t skill_attribute(DatUnit* u, int32_t skill) {
  outside().calls.push_back("attribute " + unit_name(u) + " " + std::to_string(skill));
  auto it = outside().attributes.find(skill);
  return it == outside().attributes.end() ? -1 : it->second;
}
inline int32_t arrival_message(int32_t id) { return 7000 + id; }

inline const DatOutsideCalls kStandIns = {level_of,        max_hp_of,       max_sp_of,         bad_no_down,
                                          set_bad,         clear_bad,       week_day,          holiday,
                                          int_para,        set_return,      current_floor,     rand_draw,
                                          unpack_affinity, effect_count,    usable_in_camp,    skill_cost_type,
                                          skill_cost,      skill_usability, apply_skill,       would_have_effect,
                                          preview_skill,   skill_attribute, arrival_message};

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kPattern = 0xA5;

// The store's steps of a new game (the kernel's set-up interleaves the other blocks' own steps).
// A character's starting fields after datInitUnit: HP, SP and social points 0, condition and bad
// status 0, equipment slots empty, both fatigue counters 32.
inline void starting_fields(int id) {
  datSetHp(id, 0);
  datSetSp(id, 0);
  datSetAcademicPoint(id, 0);
  datSetCharmPoint(id, 0);
  datSetCouragePoint(id, 0);
  datSetPhysicalCondition(id, 0);
  datSetBadStatus(id, 0);
  for (int slot = 0; slot < 4; ++slot) datSetEquipmentIdx(id, slot, -1);
  datSetFatigueCounter(id, 32);
  datSetOldFatigueCounter(id, 32);
}

inline void store_steps_of_a_new_game(bool epilogue) {
  datSetMoney(0);
  datSemblanClearHeroName();
  for (int id = 1; id <= 10; ++id) {
    datInitUnit(id);
    if (id == 1) {
      datSetLevel(1, epilogue ? 20 : 1);
      datSetExp(1, epilogue ? 11210 : 0);
    }
    starting_fields(id);
  }
  datClearFlagAll();
  datClearAuxData();
  datInitDefaultOptions();
  datSetTime(epilogue ? 1 : 0);
  datSetDaysSinceApr5(epilogue ? 360 : 2);
  datSetFlag(5149, !epilogue);
  datSetFlag(4101, epilogue);
  datSetFlag(4102, !epilogue);
  datSetFlag(2563, 1);
  datSetSkipToTarget(0);
  for (int slot = 0; slot < 4; ++slot) datSetPartyId(slot, 0);
}


class DatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QZPC_TRAP_CONTINUE", "1", 1);  // the game printf asks the input layer, not built yet
    qzpc_trap_configure();
    ASSERT_EQ(qz_guest_init(), 0);
    std::memset(&datGameData(), kPattern, sizeof(DatGameData));
    datSetScenarioMode(0);
    outside() = Outside{};
    datUseOutsideCalls(&kStandIns);
  }
  void TearDown() override { datUseOutsideCalls(nullptr); }

  // A copy of the whole record, to compare with after an operation.
  static std::vector<uint8_t> snapshot() {
    const auto* p = reinterpret_cast<const uint8_t*>(&datGameData());
    return {p, p + sizeof(DatGameData)};
  }
  // The guest addresses of the record's bytes that differ from the copy, as [first, last] runs.
  static std::vector<std::pair<GuestAddress, GuestAddress>> changed(const std::vector<uint8_t>& before) {
    std::vector<std::pair<GuestAddress, GuestAddress>> runs;
    const auto* p = reinterpret_cast<const uint8_t*>(&datGameData());
    for (size_t i = 0; i < before.size(); ++i) {
      if (p[i] == before[i]) continue;
      const GuestAddress a = kDatGameDataAddress + static_cast<GuestAddress>(i);
      if (!runs.empty() && runs.back().second + 1 == a) runs.back().second = a;
      else runs.push_back({a, a});
    }
    return runs;
  }
};

}  // namespace dat_test
