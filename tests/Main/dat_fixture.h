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

#include "Kernel/h_cdvd.h"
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
  std::vector<uint32_t> engine_draws;          // scripted values of the engine random generator
  size_t engine_draws_taken = 0;
  std::map<std::string, std::string> files;    // loose files by game path
  std::map<std::string, std::string> members;  // members of loaded archives by game path
  std::vector<std::pair<int32_t, GuestAddress>> handles;  // message handles installed
  GuestAddress scratch = 0x1E00000;     // guest memory of the file stand-ins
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

// The next scripted draw; running out of them is a failure of the test.
inline uint32_t random_draw() {
  Outside& o = outside();
  if (o.engine_draws_taken >= o.engine_draws.size()) {
    ADD_FAILURE() << "more random draws than scripted (" << o.engine_draws.size() << ")";
    ++o.engine_draws_taken;
    return 0;
  }
  return o.engine_draws[o.engine_draws_taken++];
}

// A zeroed block of guest memory for the file stand-ins, 64-byte aligned.
inline GuestAddress scratch(uint32_t bytes) {
  const GuestAddress a = outside().scratch;
  std::memset(qz_g2h(a), 0, bytes);
  outside().scratch = (a + bytes + 63u) & ~63u;
  return a;
}
// A request whose data is the file's bytes (loaded at once), or one that never loads.
inline HCdvdRequest* file_request(const char* path, int32_t archive) {
  outside().calls.push_back(std::string("request ") + path + " " + std::to_string(archive));
  auto* r = qz_guest_ptr<HCdvdRequest>(scratch(sizeof(HCdvdRequest)));
  auto it = outside().files.find(path);
  if (it == outside().files.end()) return r;  // state 0: the file cannot be opened
  r->data = r->buffer = scratch(static_cast<uint32_t>(it->second.size()) + 64);
  std::memcpy(qz_g2h(r->data), it->second.data(), it->second.size());
  r->size = r->size2 = static_cast<uint32_t>(it->second.size());
  r->state = kCdvdDone;
  return r;
}
inline void file_read_sync(HCdvdRequest* r) { outside().calls.push_back("read " + std::to_string(qz_h2g(r))); }
inline int32_t file_destroy(HCdvdRequest* r) {
  outside().calls.push_back("destroy " + std::to_string(qz_h2g(r)));
  return 1;
}
inline void* file_find(const char* path, uint32_t* size) {
  outside().calls.push_back(std::string("find ") + path);
  auto it = outside().members.find(path);
  if (it == outside().members.end()) return nullptr;
  const GuestAddress a = scratch(static_cast<uint32_t>(it->second.size()) + 64);
  std::memcpy(qz_g2h(a), it->second.data(), it->second.size());
  if (size) *size = static_cast<uint32_t>(it->second.size());
  return qz_g2h(a);
}
inline void install_handle(int32_t slot, void* image) { outside().handles.push_back({slot, qz_h2g(image)}); }

inline const DatOutsideCalls kStandIns = {level_of,        max_hp_of,       max_sp_of,         bad_no_down,
                                          set_bad,         clear_bad,       week_day,          holiday,
                                          int_para,        set_return,      current_floor,     rand_draw,
                                          unpack_affinity, effect_count,    usable_in_camp,    skill_cost_type,
                                          skill_cost,      skill_usability, apply_skill,       would_have_effect,
                                          preview_skill,   skill_attribute, arrival_message,   random_draw,
                                          file_request,    file_read_sync,  file_destroy,      file_find,
                                          install_handle};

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
